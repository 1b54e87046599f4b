#pragma once
// The directory picker: a framed window listing one directory in columns, with a moving bar,
// subdirectories, the drive root, the parent, drive change with Alt+letter, and a file chosen with
// Enter. All listing, filtering and sorting goes through dir_util and dir_sort.
#include <cstddef>
#include <functional>
#include <string>

#include "files/dir_sort.h"
#include "files/dir_util.h"
#include "forms/window.h"
#include "screen/screeni.h"

// Indices of the colour table.
enum : int {
    pick_border = 0,
    pick_title = 1,
    pick_directory = 2,
    pick_file = 3,
    pick_readonly = 4,
    pick_hidden = 5,  // hidden or system
    pick_filler = 6,
    pick_bar = 7,
    pick_path = 8,
    pick_color_count = 9,
};

// The picker's own colours (defaults 2F 2F 2F 2E 2A 2C 2F 70 7A) and their names in the colour
// setup. They are not stored in the settings; changes last until the program ends.
extern attribute dir_pick_colors[pick_color_count];
extern const char* const dir_pick_color_names[pick_color_count];

// Flags a key hook returns.
enum : unsigned {
    pick_redraw = 0x01,   // draw the grid again
    pick_reread = 0x02,   // read the directory again from the path (the hook may have changed it)
    pick_as_esc = 0x04,   // take the key as Esc
    pick_end = 0x08,      // end the picker and return the key
    pick_handled = 0x10,  // skip the picker's own handling of the key (special_key included)
};

// Gets the list head after every read; may set display words, mark and prune.
using dir_read_hook = std::function<void(dir_entry** head)>;
// Sees every key first. `path` is the picker's work buffer of path_buf_size characters (directory
// part and mask); `entry` is the entry under the bar, or null when the list is empty.
using dir_key_hook = std::function<unsigned(key_code key, char* path, dir_entry* entry)>;
// Gets the colour table the picker draws with.
using dir_special_hook = std::function<void(attribute* colors)>;
// Called while the picker waits for a key: adds clickable labels of the caller's own (a hint line
// outside the picker's window) with mouse_zone.
using dir_clicks_hook = std::function<void()>;
// Called each time a full-height picker has taken the screen's height (as it opens and after a
// resize), before its window is drawn: draws what the caller shows beside it (a hint on the last row).
using dir_layout_hook = std::function<void()>;

// The default hooks, for callers that put their own in front of them.
// Display word: 2 directory, 5 hidden or system, 4 read-only, else 3.
void dir_pick_assign_colors(dir_entry** head);
// Alt+letter: lists the current directory of that drive (pick_handled | pick_reread), swallows the
// key when the drive does not exist (pick_handled), else 0.
unsigned dir_pick_drive_key(key_code key, char* path, dir_entry* entry);
// The colour setup of a picker's colour table (null: dir_pick_colors).
void dir_pick_color_setup(attribute* colors);

// What one picker shows and which hooks it calls; each call gets its own, so a picker opened from
// a hook has nothing to put back. Date column modes: 0 none, 1 date, 2 time and date. Size column
// modes: 0 none, 1 rounded kilobytes, 2 bytes, 3 automatic unit.
struct dir_pick_options {
    int date_mode = 0;
    int size_mode = 0;
    int path_line = 2;  // 0 none, 1 first line inside the frame, 2 line below the grid
    int left = 10;      // screen column of the left frame
    int top = 3;        // screen row of the top frame
    int rows = 15;      // entries per column
    int columns = 4;
    int column_width = 14;
    attribute* colors = dir_pick_colors;
    dir_read_hook read_hook = dir_pick_assign_colors;
    dir_compare compare_hook = nullptr;  // none: cmp_by_name
    dir_key_hook key_hook = dir_pick_drive_key;
    key_code special_key = color_key;
    dir_special_hook special_hook = dir_pick_color_setup;
    bool preview = false;  // the map preview key works on .MAP and .ZIP files; its label is on the frame
    dir_clicks_hook clicks_hook;
    // The picker takes the terminal's height, its rows growing by what the screen has more than 25,
    // and follows resizes; the default geometry always does.
    bool full_height = false;
    dir_layout_hook layout_hook;
    std::string select;  // the name of the entry the bar starts on, when the first listing holds it

    // Sets the column modes and the geometry that follows from them; returns the column width.
    // Modes 0, 0: 4 columns of 14 at column 10.
    int set_columns(int date_mode, int size_mode);
};

// Shows the picker on `path` (directory and mask or name) with `mask` (at most 12 characters) and
// the dir_read attribute classes (0: dir_class_all). Returns 13 with the chosen file's full path,
// 27 after Esc with the last directory and mask, the ending key when a hook ended it, and -1 when
// the directory cannot be read (bad drive or path, unusable mask) or memory ran out. The path is
// written back only when the result fits `path_size`; a file whose full path would not fit
// cannot be chosen. Whatever list the caller had (dir_list) is set aside meanwhile and given back.
int dir_pick(const char* title, char* path, size_t path_size, const char* mask, unsigned classes, help_topic topic,
             const dir_pick_options& options = {});
template <size_t N> int dir_pick(const char* title, char (&path)[N], const char* mask, unsigned classes,
                                 help_topic topic, const dir_pick_options& options = {}) {
    return dir_pick(title, path, N, mask, classes, topic, options);
}

// Where the innermost open picker shows the preview key's label (absolute row and columns, both
// ends included), for a click on it to act as the key; false when no open picker offers it.
bool dir_pick_preview_label_area(int* row, int* first_column, int* last_column);

// The text of one entry's cell as the grid shows it (column width characters), for the column
// modes of `options`.
void dir_pick_format_entry(const dir_pick_options& options, const dir_entry* entry, char* out, size_t size);

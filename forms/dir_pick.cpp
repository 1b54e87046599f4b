/*
 * Runs a modal directory picker: dir_pick sets the caller's listing aside, opens a frame, then
 * loops over reading the directory, drawing the grid and waiting for a key until a file is chosen
 * or Esc, a hook or an error ends it. A picker object holds the state of one call. Key handling
 * mostly moves the cursor or rewrites the path and raises redraw or reread, and the top of the
 * loop acts on them. The entries live in the shared dir_list and the picker's index points into
 * it, so the two must be dropped and rebuilt together. The place of the preview label is shared
 * too, and is saved and restored around a nested picker.
 */
#include "forms/dir_pick.h"

#include <strings.h>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "forms/defcolor.h"
#include "forms/map_preview.h"
#include "forms/window.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/putatb.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=DIR_PICK";

// The order follows the pick_ indices, and the names below run in step with it. The colour setup
// edits this table in place, so a change shows in later pickers that use the default colours.
attribute dir_pick_colors[pick_color_count] = {0x2F, 0x2F, 0x2F, 0x2E, 0x2A, 0x2C, 0x2F, 0x70, 0x7A};
const char* const dir_pick_color_names[pick_color_count] = {"Border",        "Title",  "Directory", "File", "ReadOnly",
                                                            "Hidden/System", "Filler", "Bar",       "Path"};

namespace {

// Characters per date mode, trailing blank included: "%2u/%2u-%4u " makes 11, and "%2u:%02u " adds
// 6 for 17. A changed format in format_date needs a changed width here.
constexpr int date_widths[3] = {0, 11, 17};
// Characters per size mode, matching the formats in format_size: six digits, K and a blank make 8,
// nine digits and a blank 10, four digits, a unit and a blank 6.
constexpr int size_widths[4] = {0, 8, 10, 6};
constexpr int name_width = 13;
constexpr int mask_size = 13;  // 12 characters and the NUL

// An unknown mode counts as 0, column off, which keeps the width tables from being indexed out of
// range.
int date_mode_of(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }
int size_mode_of(int mode) { return mode >= 0 && mode <= 3 ? mode : 0; }

// Writes `text` into out[at..at+width), cut or padded with blanks.
void put_field(char* out, int at, int width, const char* text) {
    int i = 0;
    for (; i < width && text[i]; ++i) out[at + i] = text[i];
    for (; i < width; ++i) out[at + i] = ' ';
}

// Writes the size with its trailing blanks. The sums are done in 64 bits, so adding the rounding
// half cannot wrap at the top of the 32-bit range.
void format_size(const dir_entry* e, int mode, char* field, size_t size) {
    if (e->attribute & dos_attr_directory) {
        snprintf(field, size, "<DIR>");
        return;
    }
    // The platform clamps sizes to 32 bits; a negative size never comes from DOS.
    const uint64_t bytes = static_cast<uint32_t>(e->size);
    switch (mode) {
    // Rounds to the nearest thousand: 1499 gives 1K and 1500 gives 2K.
    case 1: snprintf(field, size, "%6" PRIu64 "K ", (bytes + 500) / 1000); break;
    // A ten-digit size outgrows the nine places and makes 11 characters; put_field then cuts the
    // trailing blank and keeps the digits.
    case 2: snprintf(field, size, "%9" PRIu64 " ", bytes); break;
    default:
        // The limits keep the number to four digits after rounding: 9998 is shown as it is, 9999
        // becomes 10K, 9998999 becomes 9999K and 9999000 becomes 10M.
        if (bytes <= 9998)
            snprintf(field, size, "%4" PRIu64 "  ", bytes);
        else if (bytes < 9999000)
            snprintf(field, size, "%4" PRIu64 "K ", (bytes + 500) / 1000);
        else
            snprintf(field, size, "%4" PRIu64 "M ", (bytes + 500000) / 1000000);
        break;
    }
}

// Unpacks the DOS words: hours sit above bit 11 and minutes above bit 5 of the time, the day in
// the low five bits of the date, then four bits of month and the years since 1980. Date 0x5A21
// gives " 1/ 1-2025 " and time 0x6BC0 gives "13:30 ".
void format_date(const dir_entry* e, int mode, char* field, size_t size) {
    // An entry without a stamp leaves an empty string, which put_field turns into a blank column.
    field[0] = 0;
    if (e->time == 0 && e->date == 0) return;  // the pseudo entries
    int n = 0;
    if (mode == 2) n = snprintf(field, size, "%2u:%02u ", e->time >> 11, (e->time >> 5) & 0x3Fu);
    snprintf(field + n, size - n, "%2u/%2u-%4u ", e->date & 0x1Fu, (e->date >> 5) & 0x0Fu, 1980u + (e->date >> 9));
}

// One entry's cell: marker, name, then the size and date columns that are on.
void format_entry(const dir_entry* e, int date_mode, int size_mode, char* out, size_t size) {
    const int dm = date_mode_of(date_mode), sm = size_mode_of(size_mode);
    const int width = name_width + 1 + date_widths[dm] + size_widths[sm];
    if (size == 0) return;
    // The cell needs width characters and the NUL. A smaller buffer gets an empty string, not a
    // cut cell: with both columns off the width is 14, so 15 bytes are needed.
    if (static_cast<size_t>(width) >= size) {
        out[0] = 0;
        return;
    }
    char field[32];
    out[0] = ' ';
    // A 12-character name leaves one blank of the 13, which parts it from the next column.
    put_field(out, 1, name_width, e->name);
    int at = 1 + name_width;
    if (sm) {
        format_size(e, sm, field, sizeof field);
        put_field(out, at, size_widths[sm], field);
        at += size_widths[sm];
    }
    if (dm) {
        format_date(e, dm, field, sizeof field);
        put_field(out, at, date_widths[dm], field);
        at += date_widths[dm];
    }
    out[at] = 0;
}

// What one call keeps. The options are a copy, fitted to the screen.
struct picker {
    dir_pick_options cfg;
    char path[path_buf_size] = {};
    char mask[mask_size] = {};
    const char* caller_mask;
    unsigned classes;
    // An array owned by the picker; the entries it points to belong to dir_list and must not be
    // freed through it.
    dir_entry** index = nullptr;
    int count = 0;
    // Index of the entry in the top left cell. It moves by single entries, so scrolling by one
    // shifts the whole grid by one place.
    int first = 0;
    int cursor = 0;
    bool redraw = false;
    bool reread = true;
    bool error = false;

    int per_screen() const { return cfg.rows * cfg.columns; }
    int grid_top() const { return cfg.path_line == 1 ? 2 : 1; }
    attribute color(int i) const { return cfg.colors[i]; }

    void drop_index() {
        delete[] index;
        index = nullptr;
        count = 0;
    }

    // Lists the directory named by path and leaves path and mask in their full, merged form. A
    // failure sets error, which ends the main loop.
    void read() {
        reread = false;
        // The index goes first, since its pointers would dangle once the list is freed.
        drop_index();
        dir_free(dir_list);

        char dir[path_buf_size], name[path_buf_size];
        if (path_split(path, dir, sizeof dir, name, sizeof name) != 0 || mask_merge(mask, name, sizeof name) != 0 ||
            strlen(name) >= mask_size || strlen(dir) + strlen(name) >= path_buf_size) {
            error = true;
            return;
        }
        // The lengths were checked above, so the name fits the mask buffer and both parts together
        // fit the path.
        const size_t dir_length = strlen(dir), name_length = strlen(name);
        memcpy(mask, name, name_length + 1);
        memcpy(path, dir, dir_length);
        memcpy(path + dir_length, name, name_length + 1);
        if (path_full(path, sizeof path) != 0 || dir_read(&dir_list, path, caller_mask, classes) < 0) {
            error = true;
            return;
        }
        // The hook may prune entries and the sort reorders them, so both run before the entries
        // are counted and indexed.
        if (cfg.read_hook) cfg.read_hook(&dir_list);
        dir_sort(cfg.compare_hook);

        int n = 0;
        for (const dir_entry* e = dir_list; e; e = e->next) ++n;
        if (n > 0) {
            index = new (std::nothrow) dir_entry*[n];
            if (!index) {
                error = true;
                return;
            }
            int i = 0;
            for (dir_entry* e = dir_list; e; e = e->next) index[i++] = e;
        }
        count = n;
        first = 0;
        // Starts past a root entry at the head of the list. If that is the sole entry, the cursor
        // is one too far until the main loop clamps it.
        cursor = n > 0 && index[0]->name[0] == '\\' ? 1 : 0;
        redraw = true;
    }

    void draw_entry(const dir_entry* e) {
        char cell[path_buf_size];
        format_entry(e, cfg.date_mode, cfg.size_mode, cell, sizeof cell);
        // A read hook may set a display word outside the colour table; such an entry is drawn as a
        // plain file.
        const attribute a = e->display < pick_color_count ? color(e->display) : color(pick_file);
        // The caller may set a column width that differs from the cell text, so the text is
        // limited to the column and the rest filled with blanks.
        int i = screen_emit_string(cell, cfg.column_width, a);
        for (; i < cfg.column_width; ++i) screen_emit(' ', a);
    }

    void draw_grid() {
        for (int k = 0; k < cfg.columns; ++k)
            for (int n = 0; n < cfg.rows; ++n) {
                goto_xy(1 + k * cfg.column_width, grid_top() + n);
                // Entries run down a column before going on to the next: with 15 rows and first at
                // 0, row 3 of column 2 shows entry 33.
                const int i = first + k * cfg.rows + n;
                if (i < count)
                    draw_entry(index[i]);
                else
                    for (int c = 0; c < cfg.column_width; ++c) screen_emit(' ', color(pick_filler));
            }
        redraw = false;
    }

    // The path, and the host name behind the entry under the bar when it has an alias.
    void draw_path_line() {
        if (cfg.path_line != 1 && cfg.path_line != 2) return;
        std::string text = path;
        // The count test comes first because an empty listing has no index to look into.
        if (count > 0 && index[cursor]->name[0] != '\\' && strcmp(index[cursor]->name, "..") != 0) {
            char full[path_buf_size];
            if (entry_full_path(index[cursor], full) == 0)
                if (const std::string host = dos_host_name(full); !host.empty()) text += "  \x1A " + host;
        }
        goto_xy(1, cfg.path_line == 1 ? 1 : cfg.rows + 1);
        screen_emit(' ', color(pick_path));
        // One less than the inner width, for the leading blank: 4 columns of 14 leave 55
        // characters.
        const int width = cfg.columns * cfg.column_width - 1;
        int i = screen_emit_string(text.c_str(), width, color(pick_path));
        for (; i < width; ++i) screen_emit(' ', color(pick_path));
    }

    // Puts the bar on the entry named `name` (no case), when the listing holds it.
    void select_name(const std::string& name) {
        for (int i = 0; i < count; ++i)
            if (strcasecmp(index[i]->name, name.c_str()) == 0) {
                cursor = i;
                return;
            }
    }

    // The bar is a window of its own, so closing it gives the cell its colours back.
    key_code read_key_under_bar(help_topic topic, resize_watch& watch) {
        // Has to come before the bar is opened, while the picker's frame is still the top window.
        draw_path_line();
        // The reverse of the grid order: offset 33 with 15 rows is column 2, row 3. It needs the
        // cursor to be on the visible page, which the main loop sees to.
        const int offset = cursor - first;
        // Taken before open_window, which makes the bar the top window.
        const window_rec* frame = top_window;
        const int x = frame->x + 1 + offset / cfg.rows * cfg.column_width;
        const int y = frame->y + grid_top() + offset % cfg.rows;
        open_window(x, y, cfg.column_width, 1, nullptr, save_under | no_clear, 0, color(pick_bar), color(pick_bar));
        paint_attr_at(0, 0, color(pick_bar), cfg.column_width);
        mouse_take_clicks(true);
        mouse_wheel_keys(key_up, key_down);
        if (cfg.clicks_hook) cfg.clicks_hook();
        int label_row, label_first, label_last;
        if (dir_pick_preview_label_area(&label_row, &label_first, &label_last))
            mouse_zone(label_first, label_row, label_last - label_first + 1, 1, map_preview_key);
        const key_code key = get_key_help(topic, watch);
        // Closed before the key is handled, because clicked and the resize step expect the
        // picker's frame on top again.
        close_window();
        return key;
    }

    // A click on an entry moves the bar there (0); the second press of a double click is Enter.
    key_code clicked() {
        const mouse_click& c = mouse_last_click();
        const window_rec* frame = top_window;
        // Counts from 0 inside the frame. With 15 rows, columns of 14 and first at 0, column 30
        // and row 2 give entry 30 / 14 * 15 + 2 = 32.
        const int column = c.x - frame->x - 1, n = c.y - frame->y - grid_top();
        if (column < 0 || column >= cfg.columns * cfg.column_width || n < 0 || n >= cfg.rows) return 0;
        const int i = first + column / cfg.column_width * cfg.rows + n;
        if (i >= count) return 0;
        cursor = i;
        return c.double_click ? key_enter : 0;
    }

    // Enter on a directory: its path with the current mask must still fit a work buffer.
    void enter_directory(const dir_entry* e) {
        char next[path_buf_size];
        // The root entry keeps the first three characters of the path, such as "C:\"; the next
        // read adds the mask again.
        if (e->name[0] == '\\') {
            snprintf(next, sizeof next, "%.3s", path);
        } else {
            if (entry_full_path(e, next) != 0) {
                reread = true;  // the directory table went away under us: read it again
                return;
            }
            // Too long a path leaves the picker where it is, with the old listing still valid.
            if (strlen(next) + 1 + strlen(mask) >= path_buf_size) return;
            strcat(next, "\\");
        }
        strcpy(path, next);
        reread = true;
    }

    // Enter on a file: 13 once the path holds its full path.
    bool choose_file(const dir_entry* e, size_t caller_size) {
        char full[path_buf_size];
        if (entry_full_path(e, full) != 0) {
            reread = true;
            return false;
        }
        // The same limit as the final copy back to the caller, so a chosen path can be returned; a
        // longer one makes Enter do nothing.
        if (strlen(full) >= caller_size) return false;
        strcpy(path, full);
        return true;
    }

    // Looks from the entry after the bar and wraps round, so pressing a letter again steps through
    // its matches. With 5 entries and the bar on 3 the order is 4, 0, 1, 2, 3. An empty listing
    // skips the loop and with it the division by count.
    void search_letter(key_code key) {
        const int c = toupper(static_cast<unsigned char>(key));
        for (int step = 1; step <= count; ++step) {
            const int i = (cursor + step) % count;
            if (static_cast<unsigned char>(index[i]->name[0]) == c) {
                cursor = i;
                return;
            }
        }
    }
};

// Keeps the picker on screen while the limits of the geometry are odd: at least one row and
// column, and a window that fits the screen.
void fit_geometry(dir_pick_options& c) {
    if (c.column_width < 1) c.column_width = 1;
    if (c.column_width > 78) c.column_width = 78;
    if (c.left < 0) c.left = 0;
    if (c.top < 0) c.top = 0;
    if (c.columns < 1) c.columns = 1;
    while (c.columns > 1 && c.left + c.columns * c.column_width + 2 > screen_columns()) --c.columns;
    // By now one column is left, so the window itself has to move left.
    if (c.left + c.columns * c.column_width + 2 > screen_columns()) c.left = screen_columns() - c.column_width - 2;
    // The lines that are not grid rows: top and bottom frame, and the path line when there is one.
    const int extra = c.path_line == 1 || c.path_line == 2 ? 3 : 2;
    if (c.rows > screen_rows() - extra) c.rows = screen_rows() - extra;
    if (c.rows < 1) c.rows = 1;
    // Comes after the rows are limited, as it relies on them fitting. A top of 10 with 15 rows and
    // a path line on 25 lines moves up to 7.
    if (c.top + c.rows + extra > screen_rows()) c.top = screen_rows() - c.rows - extra;
    if (c.colors == nullptr) c.colors = dir_pick_colors;
}

// The preview key's label on the bottom frame, where it was last drawn.
struct label_place {
    bool shown = false;
    int row = 0, first = 0, last = 0;
};
// Describes the innermost picker; dir_pick clears it on entry and puts the outer picker's value
// back on return.
label_place preview_label;

void draw_preview_label(const dir_pick_options& c) {
    if (!c.preview) return;
    const window_rec* frame = top_window;
    const std::string label = std::string(" ") + map_preview_key_name + ":Preview ";
    // A frame too narrow for the label and two columns on either side goes without it.
    if (frame->width < label.size() + 4) return;
    const attribute was = get_attr();
    set_attr(c.colors[pick_border]);
    put_string_at(2, frame->height - 1, label.c_str());
    set_attr(was);
    preview_label = {true, frame->y + frame->height - 1, frame->x + 2,
                     frame->x + 2 + static_cast<int>(label.size()) - 1};
}

// The geometry for the screen as it is, from the caller's: a full-height picker takes the terminal's
// height first.
void lay_out(dir_pick_options& c, const dir_pick_options& asked, bool full_height) {
    // Starts again from what the caller asked. fit_geometry shrinks these fields and the rows grow
    // below, so working on the previous result would add up over several resizes.
    c.left = asked.left;
    c.top = asked.top;
    c.rows = asked.rows;
    c.columns = asked.columns;
    c.column_width = asked.column_width;
    if (full_height) {
        set_screen_rows(tall_screen_rows());
        // Uses the height just set: 15 rows asked on a 50-line screen become 40.
        c.rows += screen_rows() - 25;
        if (c.layout_hook) c.layout_hook();
    }
    fit_geometry(c);
}

void open_frame(const dir_pick_options& c, const char* title) {
    const int height = c.rows + 2 + (c.path_line == 1 || c.path_line == 2 ? 1 : 0);
    open_window(c.left, c.top, c.columns * c.column_width + 2, height, title, save_under, 3, c.colors[pick_border],
                c.colors[pick_title]);
    show_cursor(0);
    // Needs the new window on top, since the label's place is worked out from it.
    draw_preview_label(c);
}

// The preview key on a map or package file under the bar.
void preview_entry(const dir_pick_options& c, const dir_entry* entry) {
    // The entry is null when the listing is empty. Directories and names the preview does not take
    // are passed over silently.
    if (!c.preview || !entry || (entry->attribute & dos_attr_directory) || !map_preview_offered(entry->name)) return;
    char full[path_buf_size];
    if (entry_full_path(entry, full) == 0) map_preview(full);
}

}  // namespace

bool dir_pick_preview_label_area(int* row, int* first_column, int* last_column) {
    if (!preview_label.shown) return false;
    *row = preview_label.row;
    *first_column = preview_label.first;
    *last_column = preview_label.last;
    return true;
}

void dir_pick_format_entry(const dir_pick_options& options, const dir_entry* e, char* out, size_t size) {
    format_entry(e, options.date_mode, options.size_mode, out, size);
}

// The order of the tests decides between attributes: a hidden directory counts as a directory, and
// a hidden read-only file as hidden.
void dir_pick_assign_colors(dir_entry** head) {
    for (dir_entry* e = *head; e; e = e->next) {
        if (e->attribute & dos_attr_directory)
            e->display = pick_directory;
        else if (e->attribute & (dos_attr_hidden | dos_attr_system))
            e->display = pick_hidden;
        else if (e->attribute & dos_attr_readonly)
            e->display = pick_readonly;
        else
            e->display = pick_file;
    }
}

unsigned dir_pick_drive_key(key_code key, char* path, dir_entry*) {
    static const char letters[] = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
    // Alt+letter comes with a zero low byte and the scan code above it. The string is indexed by
    // scan code from 0x10, its blanks being keys that are not letters: 0x2E00 gives index 30,
    // which is C.
    const unsigned scan = key >> 8;
    if ((key & 0xFF) != 0 || scan < 0x10 || scan > 0x32) return 0;
    const char letter = letters[scan - 0x10];
    if (letter == ' ') return 0;
    uint64_t free_bytes;
    // The call serves as a test that the drive answers; the free space itself is not used.
    if (dos_diskfree(letter - 'A' + 1, &free_bytes) != 0) return pick_handled;
    // The drive alone is enough, as the next read merges the mask in and completes the path.
    path[0] = letter;
    path[1] = ':';
    path[2] = 0;
    return pick_handled | pick_reread;
}

void dir_pick_color_setup(attribute* colors) {
    color_setup(pick_color_count, "Directory", colors ? colors : dir_pick_colors, dir_pick_color_names);
}

int dir_pick_options::set_columns(int date, int size) {
    date_mode = date_mode_of(date);
    size_mode = size_mode_of(size);
    column_width = name_width + 1 + date_widths[date_mode] + size_widths[size_mode];
    // Fits as many columns as 60 characters hold and centres them about column 40. Modes 2 and 3
    // give a width of 37, one column and a left edge of 20.
    columns = 60 / column_width;
    for (;;) {
        left = 40 - (columns * column_width + 4) / 2;
        if (left >= 0 || columns <= 1) break;
        --columns;
    }
    return column_width;
}

int dir_pick(const char* title, char* caller_path, size_t path_size, const char* mask, unsigned classes,
             help_topic topic, const dir_pick_options& options) {
    if (!caller_path || path_size == 0) return -1;
    // The list below stays whole: the caller's, or the one of a picker whose hook opened this one.
    dir_state* below = dir_state_save();
    if (!below) return -1;
    auto* p = new (std::nothrow) picker;
    if (!p) {
        dir_state_restore(below);
        return -1;
    }
    p->cfg = options;
    // The default geometry grows with a tall terminal; a caller's own only when it asks to.
    const dir_pick_options standard;
    const bool full_height = options.full_height || (options.top == standard.top && options.rows == standard.rows);
    // Remembered before lay_out, which may change the screen height.
    const int rows_before = screen_rows();
    lay_out(p->cfg, options, full_height);
    resize_watch watch;
    // The fitted copy, not the caller's options: its geometry follows a resize and its colour
    // table is not null.
    const dir_pick_options& c = p->cfg;
    p->classes = classes ? classes : dir_class_all;
    p->caller_mask = mask ? mask : "";
    // Too long a path or mask skips the loop but still passes through the clean-up below.
    if (strlen(caller_path) >= sizeof p->path || strlen(p->caller_mask) >= mask_size)
        p->error = true;
    else {
        strcpy(p->path, caller_path);
        strcpy(p->mask, p->caller_mask);
    }

    const label_place label_below = preview_label;
    preview_label = {};
    open_frame(c, title);

    int result = -1;
    while (!p->error) {
        if (p->reread) {
            p->read();
            if (p->error) break;
            // The first listing opens on the caller's file.
            if (!p->cfg.select.empty()) p->select_name(p->cfg.select);
            // Cleared so that later listings keep the start position set by read.
            p->cfg.select.clear();
        }
        // Key handling may push the cursor past either end, and it is put right here. The order
        // matters for an empty listing: count - 1 gives -1, then the next line makes it 0.
        if (p->cursor >= p->count) p->cursor = p->count - 1;
        if (p->cursor < 0) p->cursor = 0;
        if (p->cursor < p->first) {
            p->first = p->cursor;
            p->redraw = true;
        } else if (p->cursor >= p->first + p->per_screen()) {
            // Scrolls just far enough to show the bar in the last cell: with 60 entries on screen,
            // moving to 60 makes first 1.
            p->first = p->cursor - p->per_screen() + 1;
            p->redraw = true;
        }
        if (p->redraw) p->draw_grid();

        key_code key = p->read_key_under_bar(topic, watch);
        if (key == key_resize) {
            // Drawn again at the new height; the bar stays on its entry.
            if (!full_height) continue;
            // The bar is already closed, so this closes the frame. The cursor is kept, and the
            // checks above scroll to it for the new page size.
            close_window();
            lay_out(p->cfg, options, true);
            open_frame(c, title);
            p->redraw = true;
            continue;
        }
        if (key == key_mouse && (key = p->clicked()) == 0) continue;
        // Looked up after the click, which may have moved the cursor.
        dir_entry* entry = p->count ? p->index[p->cursor] : nullptr;
        unsigned flags = c.key_hook ? c.key_hook(key, p->path, entry) : 0;
        if (flags & pick_redraw) p->redraw = true;
        if (flags & pick_reread) p->reread = true;
        // Comes before the test for pick_end, so a hook that returns both flags ends the picker
        // with Esc as the result.
        if (flags & pick_as_esc) key = key_esc;
        if (flags & pick_end) {
            result = key;
            break;
        }
        if (!(flags & pick_handled)) {
            // A break inside the switch leaves just the switch, so this flag carries the choice
            // out to end the loop.
            bool chosen = false;
            switch (key) {
            case key_enter:
                if (!entry) break;
                if (entry->attribute & dos_attr_directory)
                    p->enter_directory(entry);
                else
                    chosen = p->choose_file(entry, path_size);
                break;
            case key_home: p->cursor = 0; break;
            case key_end: p->cursor = p->count - 1; break;
            case key_up: --p->cursor; break;
            case key_down: ++p->cursor; break;
            case key_left: p->cursor -= c.rows; break;
            case key_right: p->cursor += c.rows; break;
            case key_pgup: p->cursor -= p->per_screen(); break;
            case key_pgdn: p->cursor += p->per_screen(); break;
            // Kept out of the letter search in the default case.
            case key_space:
            case '+':
            case '-': break;
            case map_preview_key: preview_entry(c, entry); break;
            default:
                if (key >= 0x21 && key <= 0xFF && p->count) p->search_letter(key);
                break;
            }
            if (chosen) {
                result = key_enter;
                break;
            }
            // Tested apart from the switch because the key is the caller's choice and may also
            // have a case there.
            if (key == c.special_key && c.special_hook) {
                c.special_hook(c.colors);
                redraw_window(no_clear, c.colors[pick_border], c.colors[pick_title]);
                draw_preview_label(c);
                p->redraw = true;
            }
        }
        // Outside the test for pick_handled, so Esc ends the picker even when the hook has dealt
        // with it.
        if (key == key_esc) {
            result = key_esc;
            break;
        }
    }
    if (p->error) result = -1;

    // The index goes before the list it points into, and this picker's list before the caller's is
    // restored at the end.
    p->drop_index();
    dir_free(dir_list);
    close_window();
    set_screen_rows(rows_before);
    preview_label = label_below;
    // After Esc or a hook's end the path may be longer than the caller's buffer; the caller's text
    // then stays as it was and the result is still returned.
    if (result != -1 && strlen(p->path) < path_size) strcpy(caller_path, p->path);
    delete p;
    dir_state_restore(below);
    return result;
}

#pragma once
// The help file MUVO.HLP and its topics.
//
// Layout (little-endian): 2 bytes N, the highest topic number; for topic t = 1..N at 2 + 3 (t - 1)
// the 24-bit offset of its record, 0 for none. A record is the text up to a NUL (lines end with a
// line feed, the first line is the title), one byte R, and R references of 2 bytes target topic
// and a NUL-terminated label. Target 0 closes the help.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "screen/screeni.h"

constexpr int help_record_size = 3000;  // a whole record: text, count and references
constexpr int help_max_references = 20;
constexpr int help_max_label = 19;
constexpr int help_text_columns = 46;  // the window's width minus 4
constexpr int help_text_rows = 7;      // the window's height minus 3

struct help_reference {
    uint16_t topic;
    char label[help_max_label + 1];
};

// One topic as read from the file.
struct help_entry {
    help_topic number = 0;
    bool defined = false;
    char text[help_record_size] = {};  // always NUL-terminated
    int reference_count = 0;           // at most help_max_references
    help_reference references[help_max_references] = {};
};

// Reads a topic from the open help file. A topic that is 0, beyond the highest number, without an
// index entry or whose record lies past the end of the file gets the text "Undefined entry",
// a blank line and "Number %4u", and no references. Whatever the file holds, at most 20
// references are taken, and the text and every label end within their arrays. Returns whether
// the topic is defined.
bool help_read_topic(FILE* file, help_topic topic, help_entry& entry);

// Facts of this run that the help quotes: a topic line that reads "{this copy}" is replaced by
// this text (lines of at most help_text_columns, set by the program at start-up: where this copy
// keeps its settings, the drive letters its folders were given). Null: the line stays as written.
extern const char* help_this_copy;
constexpr const char* help_this_copy_line = "{this copy}";
// Puts help_this_copy in place of each "{this copy}" line of a topic, within its buffer.
void help_fill_in(help_entry& entry);

// One plus the number of line feeds.
int help_line_count(const char* text);
// The first line, cut at `width` characters (at most 80), into a buffer of at least width + 1.
void help_title(const char* text, char* title, int width);
// The first line of the text area when it shows its last page (the title line is not text).
int help_last_first_line(int lines, int rows);

// What an open viewer holds besides its window: the topic, the scroll position, the references
// on show (slot 0 leads back while there is a way back) and the way back.
constexpr int help_history_size = 50;
constexpr const char* help_back_label = "Last entry";

struct help_viewer_state {
    help_entry entry;
    int lines = 1;       // of the topic's text, its title line included
    int first_line = 0;  // first text line shown, counted from the line after the title
    int last_first_line = 0;
    int rows = help_text_rows;  // of text on show; a tall terminal gives more
    int reference_count = 0;    // on show, the back reference included
    help_reference references[help_max_references + 1] = {};
    int selected = 0;
    int first_reference = 0;  // first one shown in the reference row
    int history_count = 0;
    help_topic history[help_history_size] = {};
};

// Starts a viewer at a topic, with no way back.
void help_state_start(help_viewer_state& state, FILE* file, help_topic topic);
// Loads a topic into the viewer (reading it from the open file) and puts the text and the
// reference row back to their starts.
void help_state_load(help_viewer_state& state, FILE* file, help_topic topic);
// A moving key: Up, Down, PgUp, PgDn, Home for the text, Left and Right for the references.
// Returns whether it was one.
bool help_state_key(help_viewer_state& state, key_code key);
// Enter: follows the selected reference, going back along the way for the back reference.
// Returns the topic loaded, or 0 when the help is to close.
help_topic help_state_follow(help_viewer_state& state, FILE* file);

// Moves the first shown reference so that the selected label is shown whole in a row of that
// many columns (or is the first shown): labels follow each other with three blanks between.
void help_fit_references(help_viewer_state& state, int columns);

// --- The viewer's window ---

// The frame's corner and outer size; the text area is width - 4 by height - 3.
constexpr int help_window_left = 20;
constexpr int help_window_top = 5;
constexpr int help_window_width = help_text_columns + 4;
constexpr int help_window_height = help_text_rows + 3;

// The viewer's colours: [0] "Border", [1] "Title", [2] "Arrow heads", [3] "Text",
// [4] "Cross-reference", [5] "Bar".
constexpr int help_color_count = 6;
extern const char* const help_color_names[help_color_count];
// The module's own table (2F 2E 2F 79 7E 3E); help_colors points to it until the front end points
// it into its colour table.
extern attribute builtin_help_colors[help_color_count];
extern attribute* help_colors;
// The help file, a DOS path; the front end hands its help_path down at start-up. None: no help.
extern const char* help_file_path;
// What the colour key does in the help: by default the colour setup of help_colors ("Help").
extern void (*help_color_setup)();
void help_default_color_setup();

// Shows the help window at the topic until the user leaves it. Does nothing while the viewer is
// already open, or when the help file cannot be opened.
void help_show(help_topic topic);
// Whether the viewer is open.
bool help_busy();

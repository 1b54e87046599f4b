#pragma once
// A text file as a doubly linked list of lines, and the text area of the viewer that shows it.
#include <cstdint>

#include "screen/screeni.h"

struct text_line {
    uint16_t number;  // line number in the file, from 1
    uint8_t flags;    // bit 0: the line matches the search string
    text_line* next;
    text_line* previous;
    char* text;  // after tab expansion, NUL-terminated; lies in the same allocation as the line
};

// The viewer's text area.
struct text_view {
    int left = 1;
    int top = 3;
    int width = 78;
    int height = 21;            // screen rows minus 4, set when a view opens
    int horizontal_offset = 0;  // characters skipped at the start of every line
    help_topic topic = 440;     // shown by F1
    attribute marker = 0;       // colour of marked lines
};

// A line that reaches this length ends the loading; it and the rest of the file are not shown.
constexpr int lines_max_length = 500;
// Line numbers are 16 bits; a file with more lines does not fit, like one that runs out of memory.
constexpr long lines_max_count = 65535;
// Right stops here; End may go further to show the end of a long line.
constexpr int lines_max_offset = 250;

// The help topic of the error box of a file that does not fit.
constexpr help_topic lines_too_large_topic = 999;

// Reads the DOS file into a new list and returns its first line; none when it cannot be opened,
// holds no line, or does not fit (then the error box "File to large: %s" is shown first).
text_line* lines_load(const char* path);
// Frees the list that holds the line.
void lines_free(text_line* line);
// The line with that number reached from the given line (the nearest end when there is none);
// number 0: the given line.
text_line* lines_goto(text_line* line, unsigned number);

// Draws the text area from the first shown line in the current colour, marked lines in the
// marker colour, rows without a line blank.
void lines_draw(const text_view& view, const text_line* first);
// Applies a scrolling key to the top line and the horizontal offset; F1 shows the view's help
// topic. Returns whether the key was one of these.
bool lines_key(key_code key, text_view& view, text_line*& top);

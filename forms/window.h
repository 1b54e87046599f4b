#pragma once
// The one stack of overlapping text windows every dialog of both programs sits on.
#include <cstdint>

#include "screen/border.h"
#include "screen/screeni.h"

// window_rec flags.
constexpr uint8_t save_under = 1;  // the screen under the window is saved at open, restored at close
constexpr uint8_t no_clear = 2;    // drawing leaves the interior as it is

// The key that opens the colour setup of the dialog on screen, in every box, form and list.
constexpr key_code color_key = key_alt_f7;

constexpr int window_title_size = 80;  // at most 79 characters

struct window_rec {
    uint8_t x, y;           // absolute top-left corner, frame included
    uint8_t width, height;  // outer size, frame included
    uint8_t flags;
    attribute border_attr;  // the frame; the interior is cleared in it too
    attribute title_attr;
    uint8_t frame_style;  // border_style; 0 = no frame
    // The driver's state while this window was on top, stored when another opens over it.
    uint8_t saved_column, saved_row;  // absolute
    attribute saved_attr;
    uint8_t saved_cursor_shown;
    char title[window_title_size];  // empty = no title
    window_rec* next;               // the window below
    screen_cell* save_buffer;       // width x height cells with save_under, else none
};

// The topmost window, or none.
extern window_rec* top_window;

// Creates and draws a window on top of the stack; afterwards the origin is its corner. No memory
// for it ends the program with exit code 1.
void open_window(int x, int y, int width, int height, const char* title, uint8_t flags, border_style style,
                 attribute border_attr, attribute title_attr);
// Closes the top window (nothing if there is none) and gives the one below its drawing state back.
void close_window();
// Draws the top window again; each 0 argument takes the window's own value. The colours given are
// for this drawing only.
void redraw_window(uint8_t flags, attribute border_attr, attribute title_attr);
// Clears the interior of the top window in the current attribute.
void clear_window();
// A given non-empty title replaces the top window's; the frame style always does; then the
// window is drawn again without clearing.
void retitle_window(const char* title, border_style style, attribute border_attr, attribute title_attr);
// A click anywhere on the top window (frame included) means key.
void window_click_means(key_code key);
// A row of a box laid out for the 25-row screen, moved down by half of what the screen has more
// (a full-height dialog under it), so that the box sits in the middle of the screen as it is.
int centred_row(int row);
// The same for a column laid out for the 80-column screen: moved right by half of what a widened
// screen (the map preview's) has more.
int centred_column(int column);

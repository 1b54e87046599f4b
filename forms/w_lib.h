#pragma once
// The two standard boxes: the yes/no prompt and the message box.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screeni.h"

// Shared by both boxes: [0] border, [1] title, [2] text.
extern attribute box_colors[3];

// What color_key calls in a box; the title is the box's ("Accept", "*** Error ***").
using box_color_setup_function = void (*)(const char* title);
extern box_color_setup_function box_color_setup;
// The default hook: the colour setup of box_colors as "Border", "Title", "Text".
void default_box_color_setup(const char* title);

// The "Accept" box (its text wrapped as message_box's): 1 for Y/y/J/j, 0 for N/n, the default answer for Enter, the escape answer
// for Esc (both as signed 8-bit values).
int ask_yes_no(const char* message, int default_answer, int escape_answer, help_topic topic);

// Levels of message_box.
constexpr int box_warning = 0;
constexpr int box_error = 1;
constexpr int box_fatal = 2;

// The widest text line a box holds: the box then spans the 80 columns.
constexpr int box_text_width = 77;

// The text as lines of at most width columns: a new line at each '\n', else after the last blank
// or path separator that fits, else the word is cut at the width. Blanks at a break are dropped.
std::vector<std::string> wrap_lines(std::string_view text, int width);

// Shows the formatted text (at most 399 characters, wrapped at the box's width, the box as high as
// its lines) until Esc; level 2 or more then ends the program with the level as exit code.
void message_box(help_topic topic, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

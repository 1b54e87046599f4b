#pragma once
// Frames around rectangles.
#include <cstdint>

// 0 no frame, 1 blanks, 2 single line, 3 double line, 4 full block, 5..7 light to dark shade.
using border_style = int;

// Per style 1..7: top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
extern const uint16_t border_chars[7][6];

// The frame of the w x h rectangle at (x, y) in the current attribute; nothing when w < 2, h < 2
// or the style is not 1..7.
void draw_border(int x, int y, int w, int h, border_style style);

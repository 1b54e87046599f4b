/*
 * Draws a rectangular frame through the screen's write position: each horizontal edge is placed
 * once at its left corner and the writes after it continue from there, while the two sides are
 * placed by absolute coordinates.
 */
#include "screen/border.h"

#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=BORDER";

const uint16_t border_chars[7][6] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}, {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}, {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0}, {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
};

void draw_border(int x, int y, int w, int h, border_style style) {
    if (w < 2 || h < 2 || style < 1 || style > 7) return;
    // Style 1 is the first row, so style 2 picks 0xDA, 0xBF and so on.
    const uint16_t* c = border_chars[style - 1];
    auto ch = [](uint16_t v) { return static_cast<uint8_t>(v); };
    put_char_at(x, y, ch(c[0]));
    repeat_char(ch(c[4]), w - 2);
    put_char(ch(c[1]));
    put_char_at(x, y + h - 1, ch(c[2]));
    repeat_char(ch(c[4]), w - 2);
    put_char(ch(c[3]));
    // The corners' rows are left out: h = 5 gives 3 cells a side, from y + 1 to y + 3.
    repeat_char_down_at(x, y + 1, ch(c[5]), h - 2);
    repeat_char_down_at(x + w - 1, y + 1, ch(c[5]), h - 2);
}

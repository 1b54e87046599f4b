// The terminal emulator of the tests.
#include "tests/unit/support/term_emulator.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/video.h"

// PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round, so the table
// swaps the two bits: PC 1 (blue) becomes 4, PC 3 (cyan) becomes 6.
const int ansi_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

emulator::emulator(int rows, int cols, bool bold_bright) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // With bold_bright set, libvterm shows bold text in colours 0 to 7 as 8 to 15.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt), bold_bright);
}

emulator::~emulator() { vterm_free(vt); }

VTermScreenCell emulator::cell(int row, int col) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
    return c;
}

VTermPos emulator::cursor() {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p;
}

// Gives up after five wrong cells, so that a shifted frame doesn't flood the test log.
void expect_shown(emulator& term, const uint8_t* cells, int rows, const char* when, int top, int left, int columns) {
    int wrong = 0;
    for (int row = 0; row < rows && wrong < 5; ++row)
        for (int col = 0; col < columns && wrong < 5; ++col) {
            uint8_t ch = cells[video_offset(col, row)], attr = cells[video_offset(col, row) + 1];
            VTermScreenCell c = term.cell(top + row, left + col);
            // libvterm reports a cell never written to as character 0, which looks the same as a
            // blank.
            uint32_t glyph = c.chars[0] ? c.chars[0] : ' ';
            // For attribute 0x9E the foreground must be 11 (ansi_order[6] + 8), the background 4
            // (ansi_order[1]) and blink on.
            bool ok = glyph == cp437_to_unicode(ch) && VTERM_COLOR_IS_INDEXED(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.bg) &&
                c.fg.indexed.idx == ansi_order[attr & 7] + (attr & 8) &&
                c.bg.indexed.idx == ansi_order[(attr >> 4) & 7] && c.attrs.blink == ((attr & 0x80) != 0);
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << when << ": cell " << col << "," << row << " shows U+" << std::hex << glyph << " fg "
                              << int(c.fg.indexed.idx) << " bg " << int(c.bg.indexed.idx) << ", wanted byte " << int(ch)
                              << " attr " << int(attr);
            }
        }
}

#pragma once
// A terminal emulator (libvterm) that reads what the frame writer sends, to compare what a
// terminal shows with the video memory it came from.
#include <vterm.h>

#include <cstdint>
#include <string>

extern const int ansi_order[8];  // the ANSI colour number of each PC colour

struct emulator {
    VTerm* vt;
    VTermScreen* screen;
    emulator(int rows, int cols, bool bold_bright = false);
    ~emulator();
    emulator(const emulator&) = delete;
    emulator& operator=(const emulator&) = delete;
    void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
    VTermScreenCell cell(int row, int col);
    VTermPos cursor();
};

// Every cell of rows x columns of `cells` (rows video_stride cells apart) shown with its glyph and
// the terminal's 16 colours, the frame's top left at (left, top) of the terminal.
void expect_shown(emulator& term, const uint8_t* cells, int rows, const char* when, int top = 0, int left = 0,
                  int columns = 80);

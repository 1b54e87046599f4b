// Video memory and the BIOS video services of a colour text adapter.
#include "platform/video.h"

#include <cstring>

// Keeps the screen as plain state behind free functions: callers write character and attribute
// bytes straight into the cell array, and the setters keep rows, columns and cursor in step with
// it. Nothing here draws; video_present calls the registered presenter, and the one in
// terminal.cpp reads cells, size, cursor and wide glyphs back through the getters. The terminal's
// own size is only stored, and affects the rows when the 8x8 font is loaded.
[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=VIDEO";

namespace {

constexpr uint16_t default_cursor_shape = 0x0607;

struct video_state {
    uint8_t cells[video_stride * video_max_rows * 2];
    uint8_t mode = 3;
    int rows = 25;
    int columns = video_mode_columns;
    uint16_t cursor_shape = default_cursor_shape;
    int cursor_column = 0;
    int cursor_row = 0;
    int terminal_lines = 25;
    int terminal_columns = 80;
    unsigned resizes = 0;
    wide_glyph wide[video_stride * video_max_rows];
    // Entries of wide with a nonzero code point; at 0 the table is neither cleared nor handed out.
    int wide_count = 0;
    void (*presenter)() = nullptr;

    video_state() { clear(); }
    void clear() {
        for (size_t i = 0; i < sizeof cells; i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 7;
        }
    }
};

// Reached through a function so other modules' static initialisers may use it.
video_state& state() {
    static video_state s;
    return s;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

uint8_t* video_memory() { return state().cells; }

uint8_t bios_video_mode() { return state().mode; }

void bios_set_video_mode(uint8_t mode) {
    video_state& s = state();
    // Every mode we offer is an 80 x 25 text mode; setting one clears the whole memory.
    s.mode = mode;
    s.rows = 25;
    s.columns = video_mode_columns;
    s.cursor_shape = default_cursor_shape;
    s.cursor_column = 0;
    s.cursor_row = 0;
    s.clear();
    // Needed besides the blanking: an entry recorded over a blank on 7 would still match its
    // cleared cell and show again.
    video_clear_wide_glyphs();
}

int bios_rows() { return state().rows; }

int bios_columns() { return state().columns; }

// A terminal of 60 lines gives 60 rows, one of 120 gives 100, and one of 42 leaves the rows as
// they were.
void bios_load_8x8_font() {
    video_state& s = state();
    // The 8-line font fits 50 rows on a VGA (43 on an EGA); the terminal stands in for the adapter,
    // and a taller one gives all its lines.
    if (s.terminal_lines >= 43) s.rows = s.terminal_lines < video_max_rows ? s.terminal_lines : video_max_rows;
    if (s.cursor_row >= s.rows) s.cursor_row = s.rows - 1;
}

int bios_font_rows() { return state().rows; }

void bios_alt_print_screen() {
    // Only selects which print-screen routine the BIOS uses; nothing to emulate.
}

uint16_t bios_get_cursor_shape() { return state().cursor_shape; }

void bios_set_cursor_shape(uint16_t shape) { state().cursor_shape = shape; }

void bios_set_cursor_pos(int column, int row) {
    video_state& s = state();
    s.cursor_column = clamp(column, 0, s.columns - 1);
    // Held to the memory's 100 rows, not to the rows shown, unlike the column.
    s.cursor_row = clamp(row, 0, video_max_rows - 1);
}

void bios_get_cursor_pos(int* column, int* row) {
    if (column) *column = state().cursor_column;
    if (row) *row = state().cursor_row;
}

void bios_set_rows(int rows) {
    video_state& s = state();
    rows = clamp(rows, 25, video_max_rows);
    // Going from 25 to 50 rows blanks bytes 12800 to 25599; when rows shrink the loop does not run
    // and the dropped cells keep their contents.
    for (int i = video_offset(0, s.rows); i < video_offset(0, rows); i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = 7;
    }
    s.rows = rows;
    if (s.cursor_row >= s.rows) s.cursor_row = s.rows - 1;
}

void bios_set_columns(int columns) {
    video_state& s = state();
    columns = clamp(columns, video_mode_columns, video_max_columns);
    // Covers hidden rows too; from 80 to 100 columns, row 1 has bytes 672 to 711 blanked.
    for (int row = 0; row < video_max_rows; ++row)
        for (int i = video_offset(s.columns, row); i < video_offset(columns, row); i += 2) {
            s.cells[i] = ' ';
            s.cells[i + 1] = 7;
        }
    s.columns = columns;
    if (s.cursor_column >= s.columns) s.cursor_column = s.columns - 1;
}

void video_set_wide_glyph(int column, int row, uint32_t code_point) {
    if (column < 0 || row < 0 || column >= video_max_columns || row >= video_max_rows) return;
    video_state& s = state();
    const int i = row * video_stride + column;
    wide_glyph& g = s.wide[i];
    // Only a change between none and some moves the count; replacing one glyph by another leaves
    // it.
    if (g.code_point == 0 && code_point != 0) ++s.wide_count;
    if (g.code_point != 0 && code_point == 0) --s.wide_count;
    g = {code_point, s.cells[i * 2], s.cells[i * 2 + 1]};
}

void video_clear_wide_glyphs() {
    video_state& s = state();
    if (s.wide_count == 0) return;
    for (wide_glyph& g : s.wide) g = wide_glyph();
    s.wide_count = 0;
}

const wide_glyph* video_wide_glyphs() { return state().wide_count ? state().wide : nullptr; }

void video_set_terminal_lines(int lines) { state().terminal_lines = lines; }

int video_terminal_lines() { return state().terminal_lines; }

void video_set_terminal_columns(int columns) { state().terminal_columns = columns; }

int video_terminal_columns() { return state().terminal_columns; }

// The count is unsigned and wraps to 0, so compare it for difference, not for order.
void bios_note_resize() { ++state().resizes; }

unsigned bios_resize_count() { return state().resizes; }

void video_present() {
    if (state().presenter) state().presenter();
}

void video_set_presenter(void (*presenter)()) { state().presenter = presenter; }

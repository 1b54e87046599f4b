#pragma once
// Video memory and BIOS video services: up to 255 x 100 cells of character byte and attribute byte
// (a tall or wide terminal's cells beyond 80 x 50 serve the full-screen dialogs).
#include <cstdint>

constexpr int video_stride = 256;       // cells from one row to the next
constexpr int video_max_columns = 255;  // the screen driver and the windows keep columns in a byte
constexpr int video_max_rows = 100;
constexpr int video_mode_columns = 80;  // what every text mode shows

// The cells, row after row: (row * video_stride + column) * 2 is the character, + 1 its attribute.
// A row's cells beyond the columns shown are kept but not shown.
uint8_t* video_memory();
constexpr int video_offset(int column, int row) { return (row * video_stride + column) * 2; }

uint8_t bios_video_mode();               // the byte at 0x449; 3 after start
void bios_set_video_mode(uint8_t mode);  // mode 3: clears to blanks on 7, 25 rows, shape 0x0607
int bios_rows();                         // rows of the current text mode
int bios_columns();                      // columns of the current text mode; 80 after a mode set
void bios_load_8x8_font();               // every line of a terminal of 43 lines or more (at most 100), else no change
int bios_font_rows();                    // font information: DL + 1
void bios_alt_print_screen();
uint16_t bios_get_cursor_shape();            // start line high byte, end line low byte
void bios_set_cursor_shape(uint16_t shape);  // bit 0x2000 hides the cursor
void bios_set_cursor_pos(int column, int row);
void bios_get_cursor_pos(int* column, int* row);

// Sets the rows of the text mode without clearing (a full-height dialog over the 25-row screen);
// rows the mode gains are blanks on 7. Clamped to 25..video_max_rows.
void bios_set_rows(int rows);
// The same for the columns (a full-width dialog); clamped to 80..video_max_columns.
void bios_set_columns(int columns);

// Cells shown as a Unicode character of their own (the braille dots of the map preview): video
// memory holds a CP437 stand-in, and the entry counts only while the cell still holds the character
// and attribute it held when the entry was set, so whatever is drawn over it later shows as itself.
struct wide_glyph {
    uint32_t code_point = 0;  // 0: none
    uint8_t ch = 0;
    uint8_t attr = 0;
};
void video_set_wide_glyph(int column, int row, uint32_t code_point);
void video_clear_wide_glyphs();
// The table (video_stride x video_max_rows entries), nullptr while it holds none.
const wide_glyph* video_wide_glyphs();

// How many lines and columns the terminal offers (the terminal sets them; tests set them by hand).
void video_set_terminal_lines(int lines);
int video_terminal_lines();
void video_set_terminal_columns(int columns);
int video_terminal_columns();

// A resize is no key: the terminal counts each change of its size once it has read the new one, and
// a dialog that lays itself out by the size compares the count with the one it last drew at.
void bios_note_resize();
unsigned bios_resize_count();

// Shows the video memory on the terminal; does nothing while no presenter is registered.
void video_present();
void video_set_presenter(void (*presenter)());

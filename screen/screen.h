#pragma once
// The text screen driver: one global state, direct writes into video memory, the hardware cursor,
// and the key poll and keyboard mode.
#include <cstdint>

#include "screen/screeni.h"

struct screen_state_rec {
    uint16_t video_segment = 0xB800;
    uint16_t bios_data_segment = 0;
    uint16_t write_offset = 0;  // byte offset of the next cell, always matching column and row
    uint8_t column = 0;         // absolute
    uint8_t row = 0;            // absolute
    attribute attr = default_attribute;
    uint16_t origin_x = 0;
    uint16_t origin_y = 0;
    uint16_t columns = 80;  // shown; rows lie video_stride cells apart whatever it is
    uint16_t rows = 25;
    uint16_t saved_cursor_shape = 0x0607;
    uint8_t cursor_shown = 1;
};

extern screen_state_rec screen_state;

// Bit 0: enhanced keyboard services; bit 1: keep the 0xE0 marker of gray keys.
extern uint8_t keyboard_flags;

void screen_init(uint16_t video_segment, uint16_t bios_data_segment);
void set_origin(int x, int y);
void goto_xy(int x, int y);
void place_cursor(int x, int y);
int where_x();
int where_y();
void show_cursor(int flag);
int cursor_shown();
void set_attr(attribute a);
attribute get_attr();
int screen_rows();
int screen_columns();

void clear_screen();
void put_char(uint8_t ch);
void put_char_at(int x, int y, uint8_t ch);
void put_cell(uint16_t cell);  // character in the low byte, attribute in the high byte
void repeat_char(uint8_t ch, int count);
void repeat_char_at(int x, int y, uint8_t ch, int count);
void repeat_char_down_at(int x, int y, uint8_t ch, int count);
void put_string(const char* s);
void put_string_at(int x, int y, const char* s);

// Keyboard.
key_code poll_key();
uint8_t set_keyboard_mode(uint8_t mode);

// For the other modules of the library: writes one cell at the write position with the given
// attribute and advances; a cell outside video memory is dropped.
void screen_emit(uint8_t ch, attribute a);
// Writes at most limit characters of s ; returns how many it wrote.
int screen_emit_string(const char* s, int limit, attribute a);
// Changes only the attribute of the cell at the write position and advances.
void screen_emit_attr(attribute a);
// Byte offset of (x, y) relative to the origin, as goto_xy computes it.
uint16_t screen_offset_of(int x, int y);
// Bytes of video memory the driver may touch: 100 rows of 256 cells (the row stride), of which
// the first `columns` are shown.
constexpr int video_bytes = 256 * 100 * 2;

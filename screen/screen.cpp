/*
 * Draws text by storing character and attribute bytes in video memory at one shared write
 * position, and reads keys from the keyboard buffer. goto_xy turns coordinates relative to the
 * origin into an absolute column, row and byte offset; the output calls store from that offset and
 * move it on. Writing leaves the hardware cursor where it is, and place_cursor moves both. Runs
 * are not clipped at the shown width, so callers must limit their length.
 */
#include "screen/screen.h"

#include <climits>

#include "platform/keyboard.h"
#include "platform/video.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SCREEN";

// The bounds checks use video_bytes while offsets come from the video layer's stride, so the two
// must agree.
static_assert(video_bytes == video_stride * video_max_rows * 2);

screen_state_rec screen_state;
uint8_t keyboard_flags = 0;

// The driver does no range checks of its own; cells that would fall outside the emulated video
// memory are dropped instead of landing in whatever lies behind it.
static inline void store_cell(uint8_t* vram, uint16_t offset, uint8_t ch, attribute a) {
    // The attribute goes to offset + 1, so of 51200 bytes the last offset accepted is 51198.
    if (offset < video_bytes - 1) {
        vram[offset] = ch;
        vram[offset + 1] = a;
    }
}

static inline void advance_right() {
    screen_state.write_offset = static_cast<uint16_t>(screen_state.write_offset + 2);
    ++screen_state.column;
}

void screen_init(uint16_t video_segment, uint16_t bios_data_segment) {
    screen_state.video_segment = video_segment;
    screen_state.bios_data_segment = bios_data_segment;
    // show_cursor puts this shape back, so it has to be read while the cursor is still visible.
    screen_state.saved_cursor_shape = bios_get_cursor_shape();
    screen_state.cursor_shown = 1;
    screen_state.attr = default_attribute;
    screen_state.write_offset = 0;
    screen_state.column = 0;
    screen_state.row = 0;
}

void set_origin(int x, int y) {
    screen_state.origin_x = static_cast<uint16_t>(x);
    screen_state.origin_y = static_cast<uint16_t>(y);
}

uint16_t screen_offset_of(int x, int y) {
    // With the origin at (10, 5), the point (2, 3) is column 12, row 8.
    int column = x + screen_state.origin_x;
    int row = y + screen_state.origin_y;
    return static_cast<uint16_t>(video_offset(column, row));
}

void goto_xy(int x, int y) {
    screen_state.column = static_cast<uint8_t>(x + screen_state.origin_x);
    screen_state.row = static_cast<uint8_t>(y + screen_state.origin_y);
    screen_state.write_offset = screen_offset_of(x, y);
}

void place_cursor(int x, int y) {
    goto_xy(x, y);
    bios_set_cursor_pos(screen_state.column, screen_state.row);
}

int where_x() { return screen_state.column; }
int where_y() { return screen_state.row; }

void show_cursor(int flag) {
    if (flag) {
        bios_set_cursor_shape(screen_state.saved_cursor_shape);
        screen_state.cursor_shown = 1;
    } else {
        // Hiding only swaps the shape and leaves saved_cursor_shape alone, so hiding twice still
        // restores the right one. Mode 7 is the monochrome text mode.
        bios_set_cursor_shape(bios_video_mode() == 7 ? 0x4000 : 0x2000);
        screen_state.cursor_shown = 0;
    }
}

int cursor_shown() { return screen_state.cursor_shown; }
void set_attr(attribute a) { screen_state.attr = a; }
attribute get_attr() { return screen_state.attr; }
int screen_rows() { return screen_state.rows; }
int screen_columns() { return screen_state.columns; }

void screen_emit(uint8_t ch, attribute a) {
    store_cell(video_memory(), screen_state.write_offset, ch, a);
    advance_right();
}

// The runs work on local copies of the position: stores into video memory (bytes) could alias
// the state record, which would otherwise be reloaded for every cell.
int screen_emit_string(const char* s, int limit, attribute a) {
    uint8_t* vram = video_memory();
    uint16_t offset = screen_state.write_offset;
    int i = 0;
    // The limit is tested before s[i], so a text without a terminator is not read beyond limit
    // characters. Dropped cells still count in the result.
    for (; i < limit && s[i]; ++i, offset = static_cast<uint16_t>(offset + 2))
        store_cell(vram, offset, static_cast<uint8_t>(s[i]), a);
    screen_state.write_offset = offset;
    screen_state.column = static_cast<uint8_t>(screen_state.column + i);
    return i;
}

void screen_emit_attr(attribute a) {
    uint16_t offset = screen_state.write_offset;
    if (offset < video_bytes - 1) video_memory()[offset + 1] = a;
    advance_right();
}

void clear_screen() {
    uint8_t* vram = video_memory();
    // Covers the shown cells from absolute (0, 0), whatever the origin is.
    for (int row = 0; row < screen_state.rows; ++row)
        for (int column = 0; column < screen_state.columns; ++column)
            store_cell(vram, static_cast<uint16_t>(video_offset(column, row)), ' ', screen_state.attr);
    screen_state.write_offset = 0;
    screen_state.column = 0;
    screen_state.row = 0;
}

void put_char(uint8_t ch) { screen_emit(ch, screen_state.attr); }

void put_char_at(int x, int y, uint8_t ch) {
    goto_xy(x, y);
    put_char(ch);
}

void put_cell(uint16_t cell) { screen_emit(static_cast<uint8_t>(cell & 0xFF), static_cast<attribute>(cell >> 8)); }

void repeat_char(uint8_t ch, int count) {
    // A negative count would write nothing yet pull the column back, out of step with the offset.
    if (count <= 0) return;
    uint8_t* vram = video_memory();
    uint16_t offset = screen_state.write_offset;
    const attribute a = screen_state.attr;
    for (int i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) store_cell(vram, offset, ch, a);
    screen_state.write_offset = offset;
    screen_state.column = static_cast<uint8_t>(screen_state.column + count);
}

void repeat_char_at(int x, int y, uint8_t ch, int count) {
    goto_xy(x, y);
    repeat_char(ch, count);
}

void repeat_char_down_at(int x, int y, uint8_t ch, int count) {
    goto_xy(x, y);
    uint8_t* vram = video_memory();
    for (int i = 0; i < count; ++i) {
        store_cell(vram, screen_state.write_offset, ch, screen_state.attr);
        // One row down is a full stride of two-byte cells, however few columns are shown. The
        // position ends below the last cell, in the same column.
        screen_state.write_offset = static_cast<uint16_t>(screen_state.write_offset + video_stride * 2);
        ++screen_state.row;
    }
}

void put_string(const char* s) { screen_emit_string(s, INT_MAX, screen_state.attr); }

void put_string_at(int x, int y, const char* s) {
    goto_xy(x, y);
    put_string(s);
}

key_code poll_key() {
    bool enhanced = keyboard_flags & 1;
    if (!bios_key_ready(enhanced)) return 0;
    uint16_t word = bios_read_key(enhanced);
    uint8_t ch = static_cast<uint8_t>(word & 0xFF);
    // A zero low byte marks an extended key, which keeps its scan code: F1 stays 0x3B00, while a
    // typed 'a', 0x1E61, comes back as 0x61.
    if (ch == 0) return word;
    // Without bit 1 a gray key looks like its keypad twin: 0x48E0 becomes 0x4800.
    if (ch == gray_key_marker) return (keyboard_flags & 2) ? word : static_cast<key_code>(word & 0xFF00);
    return ch;
}

uint8_t set_keyboard_mode(uint8_t mode) {
    if (mode == 0) return keyboard_flags = 0;
    // The enhanced services count as working when a marker stored with service 05h comes back
    // through service 10h.
    if (!bios_store_key(0xFFFF)) return keyboard_flags = 0;
    // Keys already waiting come out before the marker and are thrown away. If the buffer runs
    // empty first, the marker did not come back and the flags stay 0.
    for (int i = 0; i < 16; ++i) {
        if (!bios_key_ready(true)) return keyboard_flags = 0;
        if (bios_read_key(true) == 0xFFFF) return keyboard_flags = mode;
    }
    return keyboard_flags = mode;
}

// The text screen driver: positions, cell output, cursor, rectangles and line modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/screen.h"
#include "screen/wgetput.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"

namespace {

// Each test runs on this fixture, drawing through the driver and then checking the result by two
// routes: the driver's own reports (where_x, get_attr, screen_state) and the bytes in video memory
// or the BIOS cursor. The driver keeps its origin, write position and attribute in the global
// screen_state, so SetUp has to bring both that record and the video mode to a known start before
// a test draws anything.
struct screen_driver : ::testing::Test {
    void SetUp() override {
        video_set_terminal_lines(25);
        bios_set_video_mode(3);
        // This must come before screen_init, which keeps the origin it finds: an origin set by an
        // earlier test would otherwise shift the relative coordinates of the next one.
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
    }
    // The copy takes in the cells that are not shown and the attribute bytes, so comparing two of
    // them also catches a stray write outside the visible screen.
    static std::vector<uint8_t> memory() { return std::vector<uint8_t>(video_memory(), video_memory() + video_bytes); }
    // Coordinates here are absolute, so a test with an origin set must add it itself. The
    // attribute is the byte after this one.
    static uint8_t char_at(int x, int y) { return video_memory()[video_offset(x, y)]; }
};

TEST_F(screen_driver, init_homes_position_and_resets_attribute_and_cursor_but_keeps_origin) {
    set_origin(10, 5);
    goto_xy(3, 4);
    set_attr(0x1F);
    show_cursor(0);
    // The shape is changed behind the driver's back, so saved_cursor_shape can only hold 0x0D0E
    // afterwards if screen_init reads it from the BIOS.
    bios_set_cursor_shape(0x0D0E);
    screen_init(0xB800, 0);
    EXPECT_EQ(where_x(), 0);
    EXPECT_EQ(where_y(), 0);
    EXPECT_EQ(get_attr(), 7);
    EXPECT_EQ(cursor_shown(), 1);
    EXPECT_EQ(screen_state.origin_x, 10);
    EXPECT_EQ(screen_state.origin_y, 5);
    EXPECT_EQ(screen_state.saved_cursor_shape, 0x0D0E);
    // The write position is absolute (0, 0), not the origin.
    put_char('Q');
    EXPECT_EQ(char_at(0, 0), 'Q');
}

TEST_F(screen_driver, positions_are_relative_to_origin_and_reported_absolute) {
    set_attr(0x4E);
    set_origin(10, 5);
    goto_xy(2, 1);
    EXPECT_EQ(where_x(), 12);
    EXPECT_EQ(where_y(), 6);
    put_string("abc");
    EXPECT_EQ(where_x(), 15);
    EXPECT_EQ(where_y(), 6);
    EXPECT_EQ(screen_row(6, 12, 3), "abc");
    for (int x = 12; x < 15; ++x) EXPECT_EQ(screen_attr(x, 6), 0x4E);
    // write_offset and the reported position must move together: after three characters from
    // column 12, both name column 15, the next cell to be written.
    EXPECT_EQ(screen_state.write_offset, video_offset(15, 6));
}

TEST_F(screen_driver, only_place_cursor_moves_the_hardware_cursor) {
    int column = -1, row = -1;
    // Parks the hardware cursor at a spot that none of the writes below use, so any movement
    // shows.
    bios_set_cursor_pos(1, 1);
    set_origin(4, 2);
    goto_xy(5, 5);
    put_string("text");
    put_char_at(0, 0, 'x');
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    // Arguments are column, row relative to the origin: (3, 7) from origin (4, 2) gives (7, 9),
    // for the hardware cursor and the write position alike.
    place_cursor(3, 7);
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(where_x(), 7);
    EXPECT_EQ(where_y(), 9);
}

TEST_F(screen_driver, repeats_right_and_down_advance_the_write_position) {
    repeat_char_down_at(0, 0, '#', 3);
    EXPECT_EQ(screen_text(4), "#\n#\n#\n");
    EXPECT_EQ(where_x(), 0);
    EXPECT_EQ(where_y(), 3);

    repeat_char_at(10, 10, '=', 4);
    // Reads one cell more on each side of the four, so a run that starts early or is too long
    // fails.
    EXPECT_EQ(screen_row(10, 9, 6), " ==== ");
    EXPECT_EQ(where_x(), 14);

    auto before = memory();
    // A count of zero draws nothing but still moves the write position to the given cell, which is
    // why (30, 20) is expected at the end.
    repeat_char_at(20, 20, 'z', 0);
    repeat_char_down_at(30, 20, 'z', 0);
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(where_x(), 30);
    EXPECT_EQ(where_y(), 20);
}

TEST_F(screen_driver, control_characters_are_glyphs) {
    put_string_at(0, 0, "\n\t\x01\x1B");
    EXPECT_EQ(screen_row(0, 0, 5), std::string("\n\t\x01\x1B "));
    EXPECT_EQ(where_x(), 4);
    EXPECT_EQ(where_y(), 0);
}

TEST_F(screen_driver, put_cell_carries_its_own_attribute) {
    set_attr(0x17);
    goto_xy(1, 1);
    // The high byte is the attribute (0x4F) and the low byte the character (0x41, 'A'). The
    // position moves on one cell, and the current attribute stays 0x17 for the 'B' that follows.
    put_cell(0x4F41);
    put_char('B');
    EXPECT_EQ(char_at(1, 1), 'A');
    EXPECT_EQ(screen_attr(1, 1), 0x4F);
    EXPECT_EQ(screen_attr(2, 1), 0x17);
    EXPECT_EQ(get_attr(), 0x17);
}

// Rows lie video_stride cells apart whatever the columns shown: what runs past the last column
// lands in the row's unseen cells, not on the next row.
TEST_F(screen_driver, writing_past_the_right_edge_lands_in_the_rows_unseen_cells) {
    put_string_at(79, 0, "ab");
    EXPECT_EQ(char_at(79, 0), 'a');
    EXPECT_EQ(char_at(80, 0), 'b');
    EXPECT_EQ(char_at(0, 1), ' ');
    EXPECT_EQ(where_x(), 81);
    EXPECT_EQ(where_y(), 0);
}

TEST_F(screen_driver, cells_outside_video_memory_are_dropped) {
    auto before = memory();
    put_string_at(0, 100, "beyond");
    put_string_at(-3, 0, "xy");  // the offset wraps far past the end
    // Memory ends after row 99, so of the ten rows from 98 on only two are written and the other
    // eight are dropped.
    repeat_char_down_at(5, 98, '|', 10);
    EXPECT_EQ(char_at(5, 98), '|');
    EXPECT_EQ(char_at(5, 99), '|');
    // Only the character bytes need patching, because the cells already held attribute 7, the one
    // drawn with.
    before[video_offset(5, 98)] = '|';
    before[video_offset(5, 99)] = '|';
    EXPECT_EQ(memory(), before);
    std::vector<uint8_t> saved(4 * 3 * 2, 0);
    // Four cells by three rows at two bytes a cell fill the 24-byte buffer; row 50 therefore
    // starts at byte 2 * 4 * 2 = 16.
    save_rect(78, 48, 4, 3, saved.data());
    EXPECT_EQ(saved[0], ' ');
    EXPECT_EQ(saved[3 * 2], ' ');      // (81, 48) lies in the row's unseen cells
    EXPECT_EQ(saved[2 * 4 * 2], ' ');  // row 50 is blank
    EXPECT_EQ(saved[2 * 4 * 2 + 1], 7);
}

TEST_F(screen_driver, clear_screen_ignores_origin_and_homes_position) {
    // Fills one row more than the 25 shown, so that the last check can tell whether the clear
    // stops at the visible rows.
    for (int y = 0; y < 26; ++y) put_string_at(0, y, "garbage here");
    set_origin(10, 5);
    set_attr(0x1E);
    clear_screen();
    EXPECT_EQ(where_x(), 0);
    EXPECT_EQ(where_y(), 0);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(char_at(x, y), ' ') << x << "," << y;
            ASSERT_EQ(screen_attr(x, y), 0x1E) << x << "," << y;
        }
    EXPECT_EQ(screen_row(25, 0, 12), "garbage here");  // only rows x columns cells
}

TEST_F(screen_driver, hidden_cursor_shape_depends_on_video_mode) {
    struct shape_case {
        uint8_t mode;
        uint16_t hidden;
    };
    for (shape_case c : {shape_case{3, 0x2000}, shape_case{7, 0x4000}, shape_case{2, 0x2000}}) {
        bios_set_video_mode(c.mode);
        // The shape has to be set before screen_init, which saves it; show_cursor(1) brings back
        // that saved shape.
        bios_set_cursor_shape(0x0B0C);
        screen_init(0xB800, 0);
        show_cursor(0);
        EXPECT_EQ(bios_get_cursor_shape(), c.hidden) << int(c.mode);
        EXPECT_EQ(cursor_shown(), 0);
        show_cursor(1);
        EXPECT_EQ(bios_get_cursor_shape(), 0x0B0C) << int(c.mode);
        EXPECT_EQ(cursor_shown(), 1);
    }
}

TEST_F(screen_driver, save_and_restore_rect_round_trip_exactly) {
    for (int y = 0; y < 25; ++y) {
        // Each row gets its own attribute and neighbouring characters differ, so a restore that is
        // off by a row or a column cannot pass unnoticed.
        set_attr(static_cast<attribute>(y * 7 + 1));
        for (int x = 0; x < 80; ++x) put_char_at(x, y, static_cast<uint8_t>('A' + (x + y) % 50));
    }
    set_origin(5, 5);
    auto before = memory();
    std::vector<uint8_t> buffer(10 * 4 * 2);
    // With origin (5, 5) this covers columns 8 to 17 and rows 7 to 10 of the screen.
    save_rect(3, 2, 10, 4, buffer.data());
    // Layout: character then attribute, row after row.
    EXPECT_EQ(buffer[0], char_at(8, 7));
    EXPECT_EQ(buffer[1], screen_attr(8, 7));
    // The second row starts at byte 10 * 2, and 2 more bytes skip its first cell, giving (9, 8).
    EXPECT_EQ(buffer[10 * 2 + 2], char_at(9, 8));
    set_attr(0x70);
    // Clears columns 5 to 34 and rows 5 to 14, a larger area around the saved one, so the
    // restore's edges can be checked on every side.
    clear_rect(0, 0, 30, 10);
    put_string_at(3, 2, "scribble");
    restore_rect(3, 2, 10, 4, buffer.data());
    std::vector<uint8_t> restored(video_memory(), video_memory() + video_bytes);
    // Inside the rectangle everything is back; outside, the clear stays.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            bool inside = x >= 8 && x < 18 && y >= 7 && y < 11;
            bool cleared = x >= 5 && x < 35 && y >= 5 && y < 15;
            size_t i = video_offset(x, y);
            if (inside || !cleared) {
                ASSERT_EQ(restored[i], before[i]) << x << "," << y;
                ASSERT_EQ(restored[i + 1], before[i + 1]) << x << "," << y;
            } else {
                ASSERT_EQ(restored[i], ' ');
                ASSERT_EQ(restored[i + 1], 0x70);
            }
        }
}

TEST_F(screen_driver, clear_rect_fills_rows_in_current_attribute) {
    for (int y = 0; y < 5; ++y) put_string_at(0, y, "XXXXXXXXXX");
    set_origin(1, 1);
    set_attr(0x2F);
    // From origin (1, 1) this is columns 2 to 4 of rows 1 and 2. The write position ends just
    // after the last cell filled, at (5, 2).
    clear_rect(1, 0, 3, 2);
    EXPECT_EQ(screen_text(5), "XXXXXXXXXX\nXX   XXXXX\nXX   XXXXX\nXXXXXXXXXX\nXXXXXXXXXX");
    EXPECT_EQ(screen_attr(2, 1), 0x2F);
    EXPECT_EQ(screen_attr(5, 1), 7);
    EXPECT_EQ(where_x(), 5);
    EXPECT_EQ(where_y(), 2);
}

TEST_F(screen_driver, line_modes_follow_what_the_adapter_gives) {
    struct mode_case {
        int terminal_lines;
        int rows;
    };
    // Below 43 terminal lines the mode stays at 25 rows, from 43 on the rows follow the terminal,
    // and 100 is the ceiling: 42 gives 25, 49 gives 49, 120 gives 100.
    for (mode_case c : {mode_case{25, 25}, mode_case{42, 25}, mode_case{43, 43}, mode_case{49, 49}, mode_case{50, 50},
                        mode_case{60, 60}, mode_case{120, 100}}) {
        video_set_terminal_lines(c.terminal_lines);
        put_string_at(0, 0, "old");
        EXPECT_EQ(lines_43_50(), c.rows) << c.terminal_lines;
        EXPECT_EQ(screen_rows(), c.rows);
        EXPECT_EQ(screen_columns(), 80);
        EXPECT_EQ(bios_video_mode(), 3);
        EXPECT_EQ(bios_rows(), c.rows);
        EXPECT_EQ(screen_row(0, 0, 3), "   ");  // the mode set cleared the screen
        lines_25();
        EXPECT_EQ(screen_rows(), 25);
        EXPECT_EQ(bios_rows(), 25);
    }
}

// A full-width dialog widens the screen to the terminal's columns (80 to 255) and keeps what it
// shows; the columns it gains are blank, drawing reaches them, and every mode set gives 80 back.
TEST_F(screen_driver, a_wide_terminal_widens_the_screen_until_the_next_mode_set) {
    // Widths are held between 80 and 255: 60 gives 80 and 300 gives 255.
    const struct {
        int terminal_columns, columns;
    } cases[] = {{60, 80}, {80, 80}, {120, 120}, {200, 200}, {255, 255}, {300, 255}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.terminal_columns) + " columns";
        // Has to precede the two writes below, since a mode set clears the screen and would wipe
        // them.
        lines_25();
        put_string_at(0, 3, "kept");
        video_memory()[video_offset(100, 3)] = 'u';  // an unseen cell of the 80-column mode
        const terminal_size terminal(c.terminal_columns, 25);
        EXPECT_EQ(tall_screen_columns(), c.columns) << what;
        // The return value is the width before the call, here 80, and not the new one.
        EXPECT_EQ(set_screen_columns(tall_screen_columns()), 80) << what;
        EXPECT_EQ(screen_columns(), c.columns) << what;
        EXPECT_EQ(bios_columns(), c.columns) << what;
        EXPECT_EQ(screen_row(3, 0, 4), "kept") << what;
        if (c.columns > 100) { EXPECT_EQ(char_at(100, 3), ' ') << what << ": a gained column is blank"; }
        set_attr(0x1E);
        clear_screen();
        EXPECT_EQ(screen_attr(c.columns - 1, 24), 0x1E) << what;
        // The text ends exactly in the last column; column 0 of the next row must stay blank.
        put_string_at(c.columns - 2, 4, "ab");
        EXPECT_EQ(screen_row(4, c.columns - 2, 2), "ab") << what;
        EXPECT_EQ(char_at(0, 5), ' ') << what;
        // A column beyond the screen is held to the last one: at 120 columns, 130 becomes 119.
        bios_set_cursor_pos(c.columns + 10, 0);
        int column = 0;
        bios_get_cursor_pos(&column, nullptr);
        EXPECT_EQ(column, c.columns - 1) << what;
        EXPECT_EQ(set_screen_columns(80), c.columns) << what;
        EXPECT_EQ(screen_columns(), 80) << what;
        // Widened again so that it is lines_25, and not the call above, that brings the width back
        // to 80.
        set_screen_columns(c.columns);
        lines_25();
        EXPECT_EQ(screen_columns(), 80) << what << ": after a mode set";
        EXPECT_EQ(bios_columns(), 80) << what << ": after a mode set";
        set_attr(default_attribute);
    }
}

TEST_F(screen_driver, clear_screen_covers_all_rows_of_a_tall_mode) {
    video_set_terminal_lines(50);
    // Stops the test if the tall mode was not set, because row 49 is only cleared when it is one
    // of the mode's rows.
    ASSERT_EQ(lines_43_50(), 50);
    put_string_at(0, 49, "bottom");
    set_attr(0x1F);
    clear_screen();
    EXPECT_EQ(screen_row(49, 0, 6), "      ");
    EXPECT_EQ(screen_attr(79, 49), 0x1F);
    lines_25();
}

}  // namespace

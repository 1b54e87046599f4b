/*
 * Checks the emulated text-mode video: what a mode set resets, how many rows the 8x8 font gives,
 * the cursor, the presenter hook and the screen dump helpers. The video state is global, so the
 * fixture puts it into mode 3 before and after each test.
 */
#include <gtest/gtest.h>

#include "platform/video.h"
#include "tests/unit/support/screen_dump.h"

namespace {

struct video : ::testing::Test {
    void SetUp() override { bios_set_video_mode(3); }
    void TearDown() override {
        video_set_terminal_lines(25);
        bios_set_video_mode(3);
    }
};

TEST_F(video, mode_3_clears_all_rows_and_resets_cursor) {
    // Fifty rows are in use first, so the cell dirtied at row 49 lies below the 25 rows that mode
    // 3 shows.
    video_set_terminal_lines(50);
    bios_load_8x8_font();
    uint8_t* cells = video_memory();
    cells[0] = 'X';
    cells[1] = 0x1F;
    cells[video_offset(79, 49)] = 'Y';
    bios_set_cursor_shape(0x2000);
    bios_set_cursor_pos(10, 20);

    bios_set_video_mode(3);
    EXPECT_EQ(bios_video_mode(), 3);
    EXPECT_EQ(bios_rows(), 25);
    EXPECT_EQ(bios_get_cursor_shape(), 0x0607);
    // Goes through all of video memory, not just the 25 visible rows.
    for (int row = 0; row < video_max_rows; ++row) {
        EXPECT_EQ(screen_row(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(screen_attr(0, row), 7);
    }
    int column = -1, row = -1;
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

TEST_F(video, font_load_rows_follow_terminal_lines) {
    // Below 43 lines the screen stays at 25 rows, from 43 it follows the terminal, and 120 lines
    // are cut to 100 rows.
    struct {
        int lines;
        int rows;
    } cases[] = {{24, 25}, {25, 25}, {42, 25}, {43, 43}, {49, 49}, {50, 50}, {60, 60}, {120, 100}};
    for (auto c : cases) {
        // Undoes the row count the previous case left behind.
        bios_set_video_mode(3);
        video_set_terminal_lines(c.lines);
        bios_load_8x8_font();
        EXPECT_EQ(bios_rows(), c.rows) << c.lines << " lines";
        EXPECT_EQ(bios_font_rows(), c.rows) << c.lines << " lines";
    }
}

TEST_F(video, cursor_shape_and_position_round_trip) {
    bios_set_cursor_shape(0x2000);
    EXPECT_EQ(bios_get_cursor_shape(), 0x2000);
    bios_set_cursor_pos(79, 24);
    int column = 0, row = 0;
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 79);
    EXPECT_EQ(row, 24);
    // Out of range positions stay on the screen instead of pointing past the memory.
    bios_set_cursor_pos(200, -3);
    bios_get_cursor_pos(&column, &row);
    EXPECT_EQ(column, 79);
    EXPECT_EQ(row, 0);
}

int presented = 0;
void count_present() { ++presented; }

// Just the middle of the three calls has a presenter set, hence a count of one.
TEST_F(video, present_calls_the_registered_presenter_only) {
    presented = 0;
    video_present();
    EXPECT_EQ(presented, 0);
    video_set_presenter(count_present);
    video_present();
    video_set_presenter(nullptr);
    video_present();
    EXPECT_EQ(presented, 1);
}

TEST_F(video, screen_dump_reads_cells) {
    uint8_t* cells = video_memory();
    const char text[] = "Hello";
    for (int i = 0; i < 5; ++i) {
        cells[video_offset(3 + i, 2)] = static_cast<uint8_t>(text[i]);
        cells[video_offset(3 + i, 2) + 1] = 0x4E;
    }
    EXPECT_EQ(screen_row(2, 3, 5), "Hello");
    EXPECT_EQ(screen_attr(4, 2), 0x4E);
    // Rows 0 and 1 are blank and come out as empty lines, trailing blanks dropped; the three
    // leading blanks are columns 0 to 2.
    EXPECT_EQ(screen_text(3), "\n\n   Hello");
}

}  // namespace

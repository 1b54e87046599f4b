// Fixed-width fields, hot letters, attribute painting, formatted output and frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/border.h"
#include "screen/cprintf.h"
#include "screen/nputlin.h"
#include "screen/putatb.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"

namespace {

// screen_state is one global that outlasts a test, so every test starts from mode 3 and a
// default-constructed state before screen_init runs. Without this an origin or attribute set by
// one test would shift the results of the next.
struct screen_output : ::testing::Test {
    void SetUp() override {
        bios_set_video_mode(3);
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
    }
    // Returns a copy, so a picture taken before a call does not follow the writes of that call and
    // can be compared afterwards.
    static std::vector<uint8_t> memory() { return std::vector<uint8_t>(video_memory(), video_memory() + video_bytes); }
};

TEST_F(screen_output, put_padded_writes_exactly_n_cells) {
    struct pad_case {
        const char* text;
        int n;
        const char* cells;
    };
    // The text is padded, cut, replaced by blanks, left out, or fits exactly. A width of 0 must
    // write nothing and leave the write position at column 2.
    const pad_case cases[] = {
        {"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"", 4, "    "}, {"abc", 0, ""}, {"abc", 3, "abc"},
    };
    for (const pad_case& c : cases) {
        put_string_at(0, 1, "##########");
        set_attr(0x3F);
        goto_xy(2, 1);
        put_padded(c.text, c.n);
        // The next round writes its '#' cells in 7 again, which the check on the cell just behind
        // the field relies on.
        set_attr(7);
        // The '#' cells on both sides reveal a cell written too many. For "abc" in a field of 5
        // the row must read "##abc  ###", since 8 - 5 leaves three of them.
        std::string expected = std::string("##") + c.cells + std::string(8 - std::strlen(c.cells), '#');
        EXPECT_EQ(screen_row(1, 0, 10), expected) << c.text << "/" << c.n;
        EXPECT_EQ(where_x(), 2 + c.n) << c.text << "/" << c.n;
        for (int x = 2; x < 2 + c.n; ++x) EXPECT_EQ(screen_attr(x, 1), 0x3F);
        EXPECT_EQ(screen_attr(2 + c.n, 1), 7);
    }
}

TEST_F(screen_output, put_padded_at_is_relative_to_origin) {
    set_origin(10, 4);
    // The origin is added to both coordinates: 10 + 3 gives column 13 and 4 + 2 gives row 6. The
    // write position is read back in screen coordinates, so it ends at 13 + 6 = 19.
    put_padded_at(3, 2, "xy", 6);
    EXPECT_EQ(screen_row(6, 13, 7), "xy     ");
    EXPECT_EQ(where_x(), 19);
    EXPECT_EQ(where_y(), 6);
}

TEST_F(screen_output, hot_letter_is_highlighted_at_its_first_occurrence) {
    struct hot_case {
        const char* text;
        int n;
        const char* cells;
        int hot;  // index of the highlighted cell, -1 none
    };
    // The first character of text is the letter to look for and is not shown itself; the search
    // runs over the rest. In "vInventory items only" the v is found at index 2 of "Inventory", and
    // that single cell takes the attribute 0x4E.
    const hot_case cases[] = {
        {"NMatch (NoRespawn)", 20, "Match (NoRespawn)   ", 7},
        {"vInventory items only", 22, "Inventory items only  ", 2},
        {"YYes", 4, "Yes ", 0},
        {"eOn error", 8, "On error", 3},
        {"aabca", 5, "abca ", 0},     // a later occurrence stays plain
        {"xAbc", 5, "Abc  ", -1},     // the letter is not in the text
        {"aAbc", 4, "Abc ", -1},      // compared with case
        {"rOn error", 3, "On ", -1},  // the letter lies beyond the field
        {"", 4, "    ", -1},
        {"Z", 3, "   ", -1},
    };
    for (const hot_case& c : cases) {
        set_attr(0x1F);
        goto_xy(1, 2);
        put_hot_padded(c.text, c.n, 0x4E);
        EXPECT_EQ(screen_row(2, 1, c.n), c.cells) << c.text;
        EXPECT_EQ(where_x(), 1 + c.n) << c.text;
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(screen_attr(1 + i, 2), i == c.hot ? 0x4E : 0x1F) << c.text << " cell " << i;
        EXPECT_EQ(get_attr(), 0x1F);
    }
}

TEST_F(screen_output, paint_attr_changes_colours_not_characters) {
    set_origin(1, 1);
    put_string_at(0, 1, "the characters stay the same");
    auto before = memory();
    // Column 2 plus the origin's 1 gives column 3, so 21 cells cover columns 3 to 23 of row 2 and
    // the write position ends at 24.
    paint_attr_at(2, 1, 0x70, 21);
    EXPECT_EQ(where_x(), 24);
    EXPECT_EQ(where_y(), 2);
    auto after = memory();
    for (int x = 0; x < 80; ++x) {
        // A cell is two bytes, the character first and its attribute behind it.
        size_t i = video_offset(x, 2);
        EXPECT_EQ(after[i], before[i]) << x;
        EXPECT_EQ(after[i + 1], x >= 3 && x < 24 ? 0x70 : before[i + 1]) << x;
    }
    paint_attr_at(0, 0, 0x70, 0);
    EXPECT_EQ(memory(), after);
}

TEST_F(screen_output, printf_conversions_of_the_callers) {
    struct printed {
        int n;
        std::string expected;
    };
    std::vector<printed> rows;
    // The call passed as n has already printed when its row is stored, and the loop below takes
    // the index as the screen row. An added call must therefore print on the next y.
    auto row = [&](int n, std::string expected) { rows.push_back({n, std::move(expected)}); };
    row(screen_printf_at(0, 0, "%s|%-6s|", "ab", "cd"), "ab|cd    |");
    row(screen_printf_at(0, 1, "%2i/%2i", 5, -3), " 5/-3");
    row(screen_printf_at(0, 2, "%4u %02u", 42u, 7u), "  42 07");
    row(screen_printf_at(0, 3, "%6lu%9lu", 123456ul, 4000000ul), "123456  4000000");
    row(screen_printf_at(0, 4, "[%*li]", 6, -1234l), "[ -1234]");
    row(screen_printf_at(0, 5, "%2u/%2u-%4u ", 7u, 3u, 1997u), " 7/ 3-1997 ");
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].n, static_cast<int>(rows[i].expected.size())) << i;
        EXPECT_EQ(screen_row(static_cast<int>(i), 0, static_cast<int>(rows[i].expected.size())), rows[i].expected) << i;
    }
    // Continues at the write position, control characters as glyphs.
    goto_xy(10, 10);
    // The line feed and the tab take one cell each and count as characters, so the result is 4 and
    // the position stays on row 10.
    EXPECT_EQ(screen_printf("a\nb\t"), 4);
    EXPECT_EQ(screen_row(10, 10, 4), "a\nb\t");
    EXPECT_EQ(where_x(), 14);
    EXPECT_EQ(where_y(), 10);
}

TEST_F(screen_output, printf_cuts_an_overlong_line_at_255_characters) {
    std::string line(300, 'x');
    // If the text ran on at 80 columns a row, 255 characters from row 2 would fill rows 2 to 4 and
    // 15 cells of row 5, and so overwrite the digits from column 10.
    put_string_at(10, 5, "0123456789");
    EXPECT_EQ(screen_printf_at(0, 2, "%s", line.c_str()), 255);
    EXPECT_EQ(where_x(), 255);
    EXPECT_EQ(screen_row(2, 0, 255), line.substr(0, 255));  // in the row, shown or not
    EXPECT_EQ(screen_row(3, 0, 20), std::string(20, ' '));
    EXPECT_EQ(screen_row(5, 10, 11), "0123456789 ");
}

TEST_F(screen_output, border_styles) {
    struct style_case {
        int style;
        uint8_t tl, tr, bl, br, h, v;
    };
    const style_case cases[] = {
        {1, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {2, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
        {3, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}, {4, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
        {5, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0}, {6, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
        {7, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    };
    for (const style_case& c : cases) {
        set_attr(7);
        for (int y = 0; y < 8; ++y) put_string_at(0, y, "..........");
        set_origin(1, 1);
        set_attr(0x1B);
        // With the origin at 1, 1 the frame's corners lie at columns 2 and 6 and rows 2 and 5: 1 +
        // 1 + 5 - 1 = 6 and 1 + 1 + 4 - 1 = 5.
        draw_border(1, 1, 5, 4, c.style);
        // The next round's dots are placed relative to the origin, so it has to be back at 0, 0.
        set_origin(0, 0);
        // Where char is signed, 0xDA would compare as a negative number; the cast keeps it a byte.
        auto cell = [](int x, int y) { return static_cast<uint8_t>(screen_row(y, x, 1)[0]); };
        EXPECT_EQ(cell(2, 2), c.tl) << c.style;
        EXPECT_EQ(cell(6, 2), c.tr) << c.style;
        EXPECT_EQ(cell(2, 5), c.bl) << c.style;
        EXPECT_EQ(cell(6, 5), c.br) << c.style;
        for (int x = 3; x <= 5; ++x) {
            EXPECT_EQ(cell(x, 2), c.h) << c.style;
            EXPECT_EQ(cell(x, 5), c.h) << c.style;
        }
        for (int y = 3; y <= 4; ++y) {
            EXPECT_EQ(cell(2, y), c.v) << c.style;
            EXPECT_EQ(cell(6, y), c.v) << c.style;
            EXPECT_EQ(screen_row(y, 3, 3), "...") << c.style;  // the inside is left alone
            EXPECT_EQ(screen_attr(2, y), 0x1B);
        }
        EXPECT_EQ(screen_row(1, 0, 10), "..........");
        EXPECT_EQ(screen_row(6, 0, 10), "..........");
        EXPECT_EQ(screen_row(2, 7, 3), "...");
        EXPECT_EQ(where_x(), 6);  // one row below the last cell of the right side
        EXPECT_EQ(where_y(), 5);
    }
}

TEST_F(screen_output, smallest_border_is_four_corners) {
    // A width and height of 2 leave no cells between the corners, so neither side character may
    // appear.
    draw_border(0, 0, 2, 2, 3);
    EXPECT_EQ(screen_row(0, 0, 3), "\xC9\xBB ");
    EXPECT_EQ(screen_row(1, 0, 3), "\xC8\xBC ");
    EXPECT_EQ(screen_row(2, 0, 3), "   ");
}

TEST_F(screen_output, border_draws_nothing_when_too_small_or_no_style) {
    auto before = memory();
    // Styles run from 1 to 7, so 0, 8 and -1 lie just outside; a width or height of 1 has no room
    // for two corners.
    draw_border(0, 0, 5, 3, 0);
    draw_border(0, 0, 5, 3, 8);
    draw_border(0, 0, 5, 3, -1);
    draw_border(0, 0, 1, 3, 3);
    draw_border(0, 0, 5, 1, 3);
    EXPECT_EQ(memory(), before);
}

}  // namespace

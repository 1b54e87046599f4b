// The colour setup: the list of names, the palette and its marker, the refusal of unreadable colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/defcolor.h"
#include "forms/window.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"

namespace {

using cells = std::vector<uint8_t>;

// The two windows ask for help under different topics, which lets on_help tell whether the list or
// the palette is open when F1 is read.
constexpr help_topic list_topic = 1, palette_topic = 2;
const char* const names[] = {"Border", "Title", "Text", "Select char"};

struct colour_setup : dialog_test {
    void SetUp() override {
        dialog_test::SetUp();
        color_setup_topics[0] = list_topic;
        color_setup_topics[1] = palette_topic;
        fill_screen_pattern('A', 23, 0x1F);
    }
    void TearDown() override {
        dialog_test::TearDown();
        color_setup_topics[0] = color_setup_topics[1] = 0;
    }
    // Runs the setup with the keys; every key must be read and the screen left as it was.
    static void run(int n, attribute* table, std::initializer_list<key_code> keys, const char* title = "Accept") {
        // The copy is taken before the windows open. It holds the pattern from SetUp, so a cell
        // that is not put back on closing shows up as a difference.
        const cells before = memory();
        scripted_keys script(keys);
        color_setup(n, title, table, names);
        EXPECT_EQ(script.left(), 0u) << "the setup ended before its last key";
        EXPECT_EQ(memory(), before);
        // A window left on the stack or a busy mark left set would disturb the next call, so both
        // are checked after each run.
        EXPECT_EQ(top_window, nullptr);
        EXPECT_FALSE(color_setup_busy());
    }
};

TEST_F(colour_setup, palette_moves_and_what_enter_stores) {
    struct move_case {
        const char* what;
        attribute start;
        std::initializer_list<key_code> keys;
        attribute expected;
    };
    // The palette position is the colour value itself: Left and Right change it by 1 across row
    // ends, Up and Down by 16, all within 0x00 to 0x7F. From 0x7D three times Right stops at 0x7F
    // and Left gives 0x7E. Enter stores the value unless text and background are the same colour,
    // as in 0x77; then the old entry stays. An entry with the blink bit starts on the colour
    // without it, so 0x8F moved right becomes 0x10.
    const move_case cases[] = {
        {"enter at once keeps", 0x1E, {key_enter}, 0x1E},
        {"esc at once keeps", 0x1E, {key_esc}, 0x1E},
        {"esc after a move keeps", 0x1E, {key_right, key_esc}, 0x1E},
        {"right across the row end", 0x0F, {key_right, key_enter}, 0x10},
        {"left across the row start", 0x10, {key_left, key_enter}, 0x0F},
        {"up one row", 0x1E, {key_up, key_enter}, 0x0E},
        {"down one row", 0x1E, {key_down, key_enter}, 0x2E},
        {"down into the last row", 0x6F, {key_down, key_enter}, 0x7F},
        {"down from the last row stays", 0x70, {key_down, key_right, key_enter}, 0x71},
        {"up from the first row stays", 0x05, {key_up, key_right, key_enter}, 0x06},
        {"left stops at 0x00", 0x01, {key_left, key_left, key_right, key_right, key_enter}, 0x02},
        {"right stops at 0x7F", 0x7D, {key_right, key_right, key_right, key_left, key_enter}, 0x7E},
        {"white on grey is readable", 0x7E, {key_right, key_enter}, 0x7F},
        {"grey on grey refused", 0x76, {key_right, key_enter}, 0x76},
        {"black on black refused", 0x10, {key_up, key_enter}, 0x10},
        {"cyan on cyan refused", 0x32, {key_right, key_enter}, 0x32},
        {"other keys do nothing", 0x1E, {'x', key_home, key_pgdn, key_enter}, 0x1E},
        {"blink entry kept on enter", 0x8F, {key_enter}, 0x8F},
        {"blink entry kept on esc", 0xCE, {key_esc}, 0xCE},
        {"blink entry moved loses blink", 0x8F, {key_right, key_enter}, 0x10},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a single entry the palette opens at once, without the list, so one Enter or Esc
        // ends the setup.
        attribute table[1] = {c.start};
        run(1, table, c.keys);
        EXPECT_EQ(table[0], c.expected);
    }
}

// The marker around the sample of colour k, in absolute cells. An erased marker is checked
// without its right column, which the next sample's marker shares.
void expect_marker(attribute k, bool present) {
    // The low four bits choose the column and the rest the row. For 0x1E that is column 14 and row
    // 1, so the marker's corner is at 25 + 42 + 1 = 68, 4 + 2 + 1 = 7 and the sample lies at 69,
    // 8.
    const int x = 25 + (k & 15) * 3 + 1, y = 4 + (k / 16) * 2 + 1;
    if (present) {
        EXPECT_EQ(screen_row(y, x, 4), "\xDA\xC4\xC4\xBF") << std::hex << int(k);
        // The two middle cells are read from the screen itself, so this tests the side lines
        // alone; the letters are checked at the end for both cases.
        EXPECT_EQ(screen_row(y + 1, x, 4), "\xB3" + screen_row(y + 1, x + 1, 2) + "\xB3") << std::hex << int(k);
        EXPECT_EQ(screen_row(y + 2, x, 4), "\xC0\xC4\xC4\xD9") << std::hex << int(k);
    } else {
        EXPECT_EQ(screen_row(y, x, 3), "   ") << std::hex << int(k);
        EXPECT_EQ(screen_row(y + 1, x, 1), " ") << std::hex << int(k);
        EXPECT_EQ(screen_row(y + 2, x, 3), "   ") << std::hex << int(k);
    }
    EXPECT_EQ(screen_row(y + 1, x + 1, 2), "Xx");
}

TEST_F(colour_setup, palette_window_samples_and_marker) {
    int calls = 0;
    // F1 calls this while the palette is still on the screen, the one moment at which its drawing
    // can be examined; run() finds it closed again.
    on_help = [&](help_topic topic) {
        EXPECT_EQ(topic, palette_topic);
        ++calls;
        if (calls == 1) {
            EXPECT_EQ(screen_row(4, 25, 51),
                      "\xDA" + std::string(17, '\xC4') + " Select color " + std::string(18, '\xC4') + "\xBF");
            EXPECT_EQ(screen_row(22, 25, 1), "\xC0");
            EXPECT_EQ(screen_row(22, 75, 1), "\xD9");
            for (int b = 0; b < 8; ++b)
                for (int f = 0; f < 16; ++f) {
                    // Samples are three cells apart and two rows apart, which leaves a gap for the
                    // marker. The last one, 0x7F, starts at 72, 20 and its marker ends at 74, 21,
                    // just inside the frame at 75, 22.
                    const int x = 25 + 2 + 3 * f, y = 4 + 2 + 2 * b;
                    EXPECT_EQ(screen_row(y, x, 2), "Xx");
                    EXPECT_EQ(screen_attr(x, y), b * 16 + f);
                    EXPECT_EQ(screen_attr(x + 1, y), b * 16 + f);
                    EXPECT_EQ(screen_attr(x + 2, y), 0x0F);
                }
            expect_marker(0x1E, true);
            EXPECT_EQ(screen_attr(25 + 14 * 3 + 1, 7), 0x0F);
            EXPECT_EQ(cursor_shown(), 0);
        } else {
            // After Right the marker must be gone from 0x1E and stand on 0x1F; the two share a
            // column, which belongs to the new marker.
            expect_marker(0x1E, false);
            expect_marker(0x1F, true);
        }
    };
    attribute table[1] = {0x1E};
    run(1, table, {key_f1, key_right, key_f1, key_esc});
    EXPECT_EQ(calls, 2);
}

TEST_F(colour_setup, blink_entry_marker_stays_on_the_palette) {
    bool seen = false;
    on_help = [&](help_topic) {
        expect_marker(0x0F, true);
        seen = true;
    };
    // Taken with its blink bit, 0x8F would be row 8 of the palette, and the marker would cover
    // rows 21 to 23, across the bottom frame at row 22. Without the bit it is 0x0F on row 0.
    attribute table[1] = {0x8F};
    run(1, table, {key_f1, key_esc});
    EXPECT_TRUE(seen);  // and run() found nothing drawn outside the saved area
}

TEST_F(colour_setup, list_window_of_names) {
    bool seen = false;
    on_help = [&](help_topic topic) {
        EXPECT_EQ(topic, list_topic);
        seen = true;
        // 4 names: column 10, row 11 - 2, 25 wide, 7 high.
        EXPECT_EQ(screen_row(9, 10, 25),
                  "\xC9" + std::string(5, '\xCD') + " Color setup " + std::string(5, '\xCD') + "\xBB");
        EXPECT_EQ(screen_row(15, 10, 25), "\xC8" + std::string(23, '\xCD') + "\xBC");
        // The title is centred in the 23 cells inside the frame. "Accept" leaves 17 blanks, 8
        // before it and 9 behind, so its first letter stands at 10 + 1 + 8 = 19.
        EXPECT_EQ(screen_row(10, 10, 25), "\xBA        Accept         \xBA");
        EXPECT_EQ(screen_attr(19, 10), 0x0F);
        for (int i = 0; i < 4; ++i) {
            // Eleven is the length of the longest name, "Select char"; shorter names are compared
            // with blanks behind them.
            EXPECT_EQ(screen_row(11 + i, 12, 11), (std::string(names[i]) + "           ").substr(0, 11));
            // The bar is on the second name: 21 cells in 0x70. The first had it and is painted back
            // in 0x07; rows the bar never reached show 0x07 on the name only.
            const int name_end = 12 + static_cast<int>(std::string(names[i]).size());
            for (int x = 12; x < 33; ++x) {
                const int expected = i == 1 ? 0x70 : (i == 0 || x < name_end) ? 0x07 : 0x0F;
                EXPECT_EQ(screen_attr(x, 11 + i), expected) << x;
            }
            EXPECT_EQ(screen_attr(33, 11 + i), 0x0F);
        }
        EXPECT_EQ(cursor_shown(), 0);
    };
    attribute table[4] = {0x10, 0x20, 0x30, 0x40};
    run(4, table, {key_down, key_f1, key_esc});
    EXPECT_TRUE(seen);
}

TEST_F(colour_setup, title_is_cut_to_the_list_window) {
    std::string row;
    // The row is copied while the list is open. Three names put the list at row 11 - 3 / 2 = 10
    // and the title one below.
    on_help = [&](help_topic) { row = screen_row(11, 10, 25); };
    attribute table[3] = {0x10, 0x20, 0x30};
    run(3, table, {key_f1, key_esc}, "Warnings and errors of the system");  // nothing left beside it
    EXPECT_EQ(row, "\xBAWarnings and errors of \xBA");
}

TEST_F(colour_setup, list_keys_choose_the_entry_to_edit) {
    struct list_case {
        const char* what;
        std::initializer_list<key_code> keys;
        attribute expected[4];
    };
    // Closing the palette returns to the list with the bar where it was. In "two entries in one
    // run" the second Down therefore goes from entry 1 to entry 2, whose palette then moves from
    // 0x30 down to 0x40.
    const list_case cases[] = {
        {"first entry", {key_enter, key_left, key_enter, key_esc}, {0x0F, 0x20, 0x30, 0x40}},
        {"up at the top stays", {key_up, key_enter, key_left, key_enter, key_esc}, {0x0F, 0x20, 0x30, 0x40}},
        {"down stops at the last",
         {key_down, key_down, key_down, key_down, key_down, key_enter, key_left, key_enter, key_esc},
         {0x10, 0x20, 0x30, 0x3F}},
        {"two entries in one run",
         {key_down, key_enter, key_left, key_enter, key_down, key_enter, key_down, key_enter, key_esc},
         {0x10, 0x1F, 0x40, 0x40}},
        {"esc in the palette keeps, the list goes on",
         {key_down, key_enter, key_right, key_esc, key_esc},
         {0x10, 0x20, 0x30, 0x40}},
        {"refused colour",
         {key_down, key_down, key_enter, key_right, key_right, key_right, key_enter, key_esc},
         {0x10, 0x20, 0x30, 0x40}},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.what);
        attribute table[4] = {0x10, 0x20, 0x30, 0x40};
        run(4, table, c.keys);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(table[i], c.expected[i]) << i;
    }
}

TEST_F(colour_setup, the_chosen_name_keeps_its_bar_while_the_palette_is_open) {
    bool seen = false;
    on_help = [&](help_topic topic) {
        // Help asked for in the list would show the bar as well, so just the palette's call counts
        // for this test.
        if (topic != palette_topic) return;
        seen = true;
        // 3 names: the list is at row 10, names from row 12; the palette covers column 25 on.
        EXPECT_EQ(screen_attr(12, 14), 0x70);
        EXPECT_EQ(screen_attr(12, 12), 0x07);
    };
    attribute table[3] = {0x10, 0x20, 0x30};
    run(3, table, {key_down, key_down, key_enter, key_f1, key_esc, key_esc});
    EXPECT_TRUE(seen);
}

TEST_F(colour_setup, refuses_to_run_twice) {
    attribute inner[1] = {0x1E};
    bool busy_inside = false;
    on_help = [&](help_topic) {
        // Help is called from inside the running setup, so the call that follows is nested in it
        // and has to return without touching its table or reading a key.
        busy_inside = color_setup_busy();
        color_setup(1, "again", inner, names);  // would read the next key if it ran
    };
    attribute table[2] = {0x10, 0x20};
    run(2, table, {key_f1, key_esc});
    EXPECT_TRUE(busy_inside);
    EXPECT_EQ(inner[0], 0x1E);
    // Free again afterwards.
    run(1, inner, {key_right, key_enter});
    EXPECT_EQ(inner[0], 0x1F);
}

TEST_F(colour_setup, nothing_for_no_entries) {
    attribute table[1] = {0x1E};
    // The script is empty, so the setup must return before it asks for a key.
    run(0, table, {});
    EXPECT_EQ(table[0], 0x1E);
}

}  // namespace

// The palette: colour f on background b has its two cells at column 27 + 3f, row 6 + 2b.
TEST_F(colour_setup, a_click_on_the_palette_picks_a_colour) {
    // A click is turned back into a colour: 69, 8 gives f = (69 - 27) / 3 = 14 and b = (8 - 6) / 2
    // = 1, so 0x1E. Either of the two letters counts, but not the gap behind them or the row
    // between. A click at 30, 8 lands on 0x11, where text and background are equal.
    const struct {
        const char* what;
        std::vector<uint16_t> events;
        attribute expected;
    } cases[] = {
        {"click, then Enter", {click_at(69, 8), key_enter}, 0x1E},
        {"double click on the second cell", {click_at(70, 8), double_click_at(70, 8)}, 0x1E},
        {"the last colour", {click_at(73, 20), key_enter}, 0x7F},
        {"gap, row between, frame: nothing", {click_at(71, 8), click_at(69, 9), click_at(25, 8), key_enter}, 0x07},
        {"click, then Esc keeps", {click_at(69, 8), key_esc}, 0x07},
        {"an unreadable colour is refused", {click_at(30, 8), key_enter}, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        attribute entry = 0x07;
        scripted_keys script;
        for (uint16_t e : c.events) script.push(e);
        color_setup(1, "Accept", &entry, names);
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(entry, c.expected);
    }
}

TEST_F(colour_setup, a_double_click_on_a_name_opens_its_palette) {
    attribute table[4] = {0x07, 0x07, 0x07, 0x07};
    // The names start at row 11, so row 13 is the third. The single click moves the bar and the
    // double click opens the palette, where Right turns 0x07 into 0x08. The later click on row 11
    // just moves the bar again.
    run(4, table, {click_at(15, 13), double_click_at(15, 13), key_right, key_enter, click_at(15, 11), key_esc});
    EXPECT_EQ(table[2], 0x08);
    EXPECT_EQ(table[0], 0x07);
    EXPECT_EQ(table[1], 0x07);
}

namespace {

// Opened over a screen widened to the terminal (the map preview's), the list and the palette sit in
// its middle and take their clicks there.
std::vector<uint8_t> at_first_key;
// Keeps the screen at the first key read, when the list is drawn and no input has changed it, and
// hands the key on unchanged.
key_code keep_first_screen(key_code key) {
    if (at_first_key.empty()) at_first_key = dialog_test::memory();
    return key;
}

TEST_F(colour_setup, on_a_widened_screen_it_sits_in_the_middle) {
    const terminal_size terminal(200, 25);
    set_screen_columns(tall_screen_columns());
    // The windows keep their size and move right by half of the added width, 60 columns, so the
    // clicks must move by the same amount.
    constexpr int shift = (200 - 80) / 2;
    at_first_key.clear();
    key_filter_hook = keep_first_screen;
    attribute table[4] = {0x07, 0x07, 0x07, 0x07};
    run(4, table,
        {click_at(15 + shift, 13), double_click_at(15 + shift, 13), click_at(70 + shift, 8), key_enter, key_esc});
    key_filter_hook = nullptr;
    EXPECT_EQ(table[2], 0x1E) << "the name and the palette colour clicked where they are shown";
    ASSERT_FALSE(at_first_key.empty());
    // Four names start the list at row 11 - 2 = 9, and its left edge moves from column 10 to 70.
    EXPECT_EQ(at_first_key[static_cast<size_t>(video_offset(10 + shift, 11 - 4 / 2))], 0xC9) << "the list's corner";
    // The other tests here give their positions for a screen of 80 columns.
    set_screen_columns(80);
}

}  // namespace

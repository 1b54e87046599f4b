// The text viewer's loop: heading, keys, bookmarks and the way back, the search form and its
// marks, the remembered position and the 43/50-line mode.
#include "frontend/view_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/window.h"
#include "frontend/settings.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"

namespace {

constexpr attribute menu = 0x1F;
constexpr attribute heading_colour = 0x5F, text_colour = 0x2F, marker_colour = 0x70;  // the defaults
constexpr key_code alt_f = alt_letter_key('F'), alt_s = alt_letter_key('S'), alt_n = alt_letter_key('N'),
                   alt_a = alt_letter_key('A'), alt_c = alt_letter_key('C');
// Alt-1 to Alt-9 lie 0x100 apart and Alt-0 has a code of its own, so 3 gives key_alt_1 + 0x200.
constexpr key_code alt_digit(int k) { return static_cast<key_code>(k == 0 ? key_alt_0 : key_alt_1 + (k - 1) * 0x100); }

// F1 in the view is the test's eye: the help hook keeps what the screen shows at that moment.
struct look {
    help_topic topic;
    int rows, columns;
    std::string top;  // the text on the first text row
    std::vector<uint8_t> cells;
};
std::vector<look> looks;
void take_look(help_topic topic) {
    const uint8_t* v = video_memory();
    looks.push_back(
        {topic, screen_rows(), screen_columns(), screen_row(3, 1, 78), std::vector<uint8_t>(v, v + video_bytes)});
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Line n reads "line n", but for a few lines that the searches find.
std::string line_text(int n) {
    // The odd lines tell search rules apart: "levels" holds the word only as a part, "LEVEL"
    // differs in case, and the others have it at the start, in the middle and at the end.
    switch (n) {
    case 30: return "set level 3";
    case 60: return "levels";
    case 90: return "one level";
    case 120: return "LEVEL";
    case 150: return "level 150";
    default: return "line " + std::to_string(n);
    }
}

std::string numbered_file(int lines) {
    std::string s;
    // Lines count from 1 and end in CR LF, the last one too, so the number in a line's text is the
    // position the view should report for it.
    for (int n = 1; n <= lines; ++n) s += line_text(n) + "\r\n";
    return s;
}

struct view_loop : ::testing::Test {
    temp_tree tree;
    std::vector<uint8_t> before;
    void SetUp() override {
        mount_drives("C=" + tree.root());
        while (top_window) close_window();
        bios_flush_keys();
        video_set_terminal_lines(25);
        bios_set_video_mode(3);
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
        key_poll_hook = poll_key;
        key_filter_hook = nullptr;
        help_show_hook = take_look;
        looks.clear();
        settings_reset_defaults();
        tree.write("TEXT.TXT", numbered_file(200));
        std::snprintf(file_views[0].path, sizeof file_views[0].path, "C:\\TEXT.TXT");
        // The main screen the view opens over.
        open_window(0, 0, 80, 25, "", save_under, 3, menu, menu);
        set_attr(menu);
        for (int row = 3; row < 24; ++row) put_string_at(1, row, "main screen");
        before = screen25();
    }
    void TearDown() override {
        while (top_window) close_window();
        help_show_hook = nullptr;
        video_set_terminal_lines(25);
        settings_reset_defaults();
    }
    static std::vector<uint8_t> screen25() {
        return std::vector<uint8_t>(video_memory(), video_memory() + video_offset(0, 25));
    }
    // Runs the view with the keys; every key must be read and the main screen is back afterwards.
    int view(int number, std::initializer_list<key_code> keys, const char* path = nullptr) {
        scripted_keys script(keys);
        const int shown = view_file(number, path);
        EXPECT_EQ(script.left(), 0u) << "the view ended before its last key";
        EXPECT_EQ(screen25(), before) << "the screen under the view is restored";
        EXPECT_NE(top_window, nullptr);
        EXPECT_EQ(top_window->next, nullptr) << "the view's window is closed";
        return shown;
    }
    std::vector<std::string> tops() const {
        std::vector<std::string> t;
        for (const look& l : looks) t.push_back(trimmed(l.top));
        return t;
    }
};

using strings = std::vector<std::string>;

TEST_F(view_loop, heading_text_and_colours) {
    EXPECT_EQ(view(1, {key_f1, key_esc}), 1);
    ASSERT_EQ(looks.size(), 1u);
    const look& l = looks[0];
    EXPECT_EQ(l.topic, 440);
    auto text = [&](int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(l.cells[video_offset(x + i, y)]);
        return s;
    };
    auto attr = [&](int x, int y) { return l.cells[video_offset(x, y) + 1]; };
    std::string heading = " C:\\TEXT.TXT";
    heading.resize(78, ' ');
    EXPECT_EQ(text(1, 2, 78), heading);
    EXPECT_EQ(attr(1, 2), heading_colour);
    EXPECT_EQ(attr(78, 2), heading_colour);
    EXPECT_EQ(l.cells[video_offset(0, 2)], 0xBA) << "the main frame stays around the text";
    for (int row = 3; row < 24; ++row) {
        EXPECT_EQ(trimmed(text(1, row, 78)), "line " + std::to_string(row - 2));
        EXPECT_EQ(attr(1, row), text_colour);
    }
    EXPECT_EQ(l.cells[video_offset(1, 24)], 0xCD) << "the bottom frame is not written over";
}

TEST_F(view_loop, nothing_to_show_returns_at_once) {
    scripted_keys none;  // any key read would run it dry
    // Number 2 has a path but no file, while number 3 keeps its empty default path; both must end
    // without a key read.
    std::snprintf(file_views[1].path, sizeof file_views[1].path, "C:\\MISSING.TXT");
    const struct {
        const char* what;
        int number;
        const char* path;
    } cases[] = {
        {"view without a path", 3, nullptr},
        {"view of a missing file", 2, nullptr},
        {"no view 13", 13, nullptr},
        {"no view -1", -1, nullptr},
        {"empty path", 0, ""},
        {"no path", 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view_file(c.number, c.path), 0) << c.what;
        EXPECT_EQ(top_window->next, nullptr) << c.what;
    }
    EXPECT_EQ(screen25(), before);
    EXPECT_FALSE(settings_changed);
}

TEST_F(view_loop, the_position_is_kept_and_used_at_the_next_opening) {
    std::vector<key_code> keys(56, key_down);
    keys.push_back(key_esc);
    {
        scripted_keys script;
        // The keys are pushed one by one because view() takes an initializer list, which cannot be
        // made from a vector.
        for (key_code k : keys) script.push(k);
        EXPECT_EQ(view_file(1, nullptr), 1);
    }
    EXPECT_EQ(file_views[0].position, 57);
    EXPECT_TRUE(settings_changed);

    // Cleared so that the next check sees only what the second opening does.
    settings_changed = false;
    view(1, {key_f1, key_esc});
    EXPECT_EQ(tops(), strings{"line 57"});
    EXPECT_FALSE(settings_changed) << "an unchanged position is no change";

    // The file got shorter: the last line is at the top, and that is the new position.
    tree.write("TEXT.TXT", numbered_file(10));
    looks.clear();
    view(1, {key_f1, key_esc});
    EXPECT_EQ(tops(), strings{"line 10"});
    EXPECT_EQ(file_views[0].position, 10);
    EXPECT_TRUE(settings_changed);
}

TEST_F(view_loop, bookmarks_and_backspace_between_two_places) {
    file_views[0].position = 120;
    view(1, {alt_digit(3), key_ctrl_end, key_f1, '3', key_f1, key_backspace, key_f1, key_backspace, key_f1, key_esc});
    EXPECT_EQ(tops(), (strings{"line 200", "LEVEL", "line 200", "LEVEL"}));
    EXPECT_EQ(file_views[0].bookmarks[3], 120);
    EXPECT_TRUE(settings_changed);

    // The bookmark is kept for the next opening; an empty slot leaves the top where it is.
    looks.clear();
    file_views[0].position = 1;
    view(1, {'3', key_f1, '5', key_f1, key_backspace, key_f1, key_esc});
    EXPECT_EQ(tops(), (strings{"LEVEL", "LEVEL", "LEVEL"}));
    EXPECT_EQ(file_views[0].position, 120);
}

TEST_F(view_loop, alt_digits_store_and_digits_recall_their_own_slot) {
    for (int k = 0; k <= 9; ++k) {
        SCOPED_TRACE(k);
        // Clears the bookmark of the round before; otherwise the check that all other slots are 0
        // would fail from the second round on.
        settings_reset_defaults();
        std::snprintf(file_views[0].path, sizeof file_views[0].path, "C:\\TEXT.TXT");
        file_views[0].position = static_cast<uint16_t>(10 + k);
        looks.clear();
        view(1, {alt_digit(k), key_ctrl_home, static_cast<key_code>('0' + k), key_f1, key_esc});
        for (int slot = 0; slot <= 9; ++slot) EXPECT_EQ(file_views[0].bookmarks[slot], slot == k ? 10 + k : 0);
        EXPECT_EQ(tops(), strings{"line " + std::to_string(10 + k)});
    }
}

TEST_F(view_loop, the_way_back_starts_empty_at_each_opening) {
    file_views[0].position = 50;
    view(1, {key_backspace, key_f1, key_esc});            // nothing to go back to: the top stays
    view(1, {key_pgdn, key_backspace, key_f1, key_esc});  // scrolling is no jump
    EXPECT_EQ(tops(), (strings{"line 50", "line 70"}));
}

TEST_F(view_loop, search_marks_lines_and_the_next_keys_find_them) {
    view(1, {alt_f,  '_',   'l',    'e',   'v',    'e',   'l',    '_',           key_enter, key_f1, alt_n,
             key_f1, alt_a, key_f1, alt_c, key_f1, alt_n, key_f1, key_backspace, key_f1,    key_esc});
    EXPECT_STREQ(system_settings.Search_string, "_level_");
    EXPECT_TRUE(settings_changed);
    EXPECT_EQ(tops(), (strings{"set level 3", "one level", "LEVEL", "level 150", "level 150", "LEVEL"}));
    // Marked lines in the marker colour, the others in the text colour.
    const look& l = looks[0];
    auto attr = [&](int row) { return l.cells[video_offset(1, row) + 1]; };
    EXPECT_EQ(attr(3), marker_colour);  // 30
    EXPECT_EQ(attr(4), text_colour);    // 31
}

TEST_F(view_loop, a_search_string_marks_at_opening_and_a_failed_search_moves_nothing) {
    std::snprintf(system_settings.Search_string, sizeof system_settings.Search_string, "levels");
    file_views[0].position = 55;
    view(1, {key_f1, alt_s, 'z', 'z', 'z', key_enter, key_f1, alt_n, key_f1, key_esc});
    ASSERT_EQ(looks.size(), 3u);
    // Line 60 ("levels") is the sixth text row and marked at once; the form's search finds nothing.
    EXPECT_EQ(looks[0].cells[video_offset(1, 8) + 1], marker_colour);
    EXPECT_EQ(tops(), (strings{"line 55", "line 55", "line 55"}));
    EXPECT_EQ(looks[1].cells[video_offset(1, 8) + 1], text_colour) << "the new search clears the old marks";
    EXPECT_STREQ(system_settings.Search_string, "zzz");
}

TEST_F(view_loop, the_search_starts_at_the_top_itself) {
    file_views[0].position = 90;
    view(1, {alt_f, 'l', 'e', 'v', 'e', 'l', key_enter, key_f1, key_backspace, key_f1, key_esc});
    // Line 90 is marked and is the top already: nothing moves, so there is no way back either.
    EXPECT_EQ(tops(), (strings{"one level", "one level"}));
}

TEST_F(view_loop, a_plain_file_has_no_bookmarks_and_keeps_no_position) {
    tree.write("OTHER.TXT", numbered_file(40));
    view(0, {key_down, alt_digit(1), '1', key_f1, key_esc}, "C:\\OTHER.TXT");
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(trimmed(looks[0].top), "line 2");
    std::string heading;
    for (int i = 0; i < 12; ++i) heading += static_cast<char>(looks[0].cells[video_offset(1 + i, 2)]);
    EXPECT_EQ(heading, "C:\\OTHER.TXT");
    for (const file_view& v : file_views) {
        EXPECT_EQ(v.position, 0);
        EXPECT_EQ(v.bookmarks[1], 0);
    }
    EXPECT_FALSE(settings_changed);
    scripted_keys esc{key_esc};
    EXPECT_EQ(view_text_file("C:\\OTHER.TXT"), 1);
    EXPECT_EQ(view_text_file("C:\\NONE.TXT"), 0);
}

TEST_F(view_loop, alt_f10_leaves_like_esc) {
    EXPECT_EQ(view(1, {key_down, key_alt_f10}), 1);
    EXPECT_EQ(file_views[0].position, 2);
}

TEST_F(view_loop, many_lines_uses_what_the_terminal_offers) {
    system_settings.Many_lines = 1;
    const struct { int terminal, rows; } cases[] = {{50, 50}, {43, 43}, {30, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        video_set_terminal_lines(c.terminal);
        file_views[0].position = 0;
        looks.clear();
        view(1, {key_f1, key_pgdn, key_f1, key_esc});
        ASSERT_EQ(looks.size(), 2u);
        const look& l = looks[0];
        EXPECT_EQ(l.rows, c.rows);
        auto ch = [&](int x, int y) { return l.cells[video_offset(x, y)]; };
        EXPECT_EQ(ch(0, c.rows - 1), 0xC8) << "the main frame over all rows";
        EXPECT_EQ(ch(0, 1), 0xBA);
        EXPECT_EQ(ch(2, 1), 'M') << "with its banner";
        std::string last;
        for (int i = 0; i < 20; ++i) last += static_cast<char>(ch(1 + i, c.rows - 2));
        EXPECT_EQ(trimmed(last), "line " + std::to_string(c.rows - 4));
        EXPECT_EQ(trimmed(looks[1].top), "line " + std::to_string(c.rows - 4));  // PgDn: height - 1
        EXPECT_EQ(screen_rows(), 25);
        EXPECT_EQ(bios_rows(), 25);
    }
}

// A view opened from a wide screen (the map preview's) shows 80 columns and gives the columns and
// every cell back.
TEST_F(view_loop, a_wide_screen_gets_its_columns_back) {
    const terminal_size terminal(200, 25);
    set_screen_columns(tall_screen_columns());
    put_string_at(150, 5, "WIDE");
    before = screen25();
    view(1, {key_f1, key_esc});
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(looks[0].columns, 80) << "the view is 80 columns wide";
    EXPECT_EQ(screen_columns(), 200);
    EXPECT_EQ(screen_row(5, 150, 4), "WIDE");
    set_screen_columns(80);
}

std::vector<std::vector<std::string>> whole_screens;  // at each F1, every row of the screen
void take_whole_screen(help_topic) {
    std::vector<std::string> rows;
    for (int y = 0; y < screen_rows(); ++y) rows.push_back(screen_row(y));
    whole_screens.push_back(rows);
}

// A resize while a view is open gives it the rows a view opened at that size has (the 43/50-line
// mode from 43 lines up), the frame and heading drawn again and the top line kept; the main screen
// is back as it was afterwards.
TEST_F(view_loop, a_resize_redraws_it_at_the_new_height_with_the_top_line_kept) {
    help_show_hook = take_whole_screen;
    whole_screens.clear();
    const struct { int terminal, rows; } steps[] = {{60, 60}, {40, 25}, {25, 25}, {50, 50}};
    std::vector<key_code> keys = {key_pgdn};
    for (const auto& step : steps) keys.insert(keys.end(), {resize_to(step.terminal), key_f1});
    keys.push_back(key_esc);
    scripted_keys script;
    for (key_code k : keys) script.push(k);
    EXPECT_EQ(view_file(1, nullptr), 1);
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(screen25(), before) << "the screen under the view is restored";
    ASSERT_EQ(whole_screens.size(), std::size(steps));
    for (size_t i = 0; i < whole_screens.size(); ++i) {
        SCOPED_TRACE(steps[i].terminal);
        const std::vector<std::string>& shown = whole_screens[i];
        const int rows = steps[i].rows;
        ASSERT_EQ(static_cast<int>(shown.size()), rows);
        EXPECT_EQ(trimmed(shown[3].substr(1, 78)), "line 21") << "the top line stays";
        EXPECT_EQ(shown[rows - 1].substr(0, 1), "\xC8") << "the frame over all rows";
        EXPECT_EQ(shown[2].substr(1, 12), " C:\\TEXT.TXT") << "the heading";
        EXPECT_EQ(trimmed(shown[rows - 2].substr(1, 20)), "line " + std::to_string(21 + rows - 5))
            << "the last text row";
    }
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(bios_rows(), 25);
}

}  // namespace

// The pop-up list: layout, bar, hot letters, scrolling, wrapping keys and its colour setup.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/defcolor.h"
#include "forms/listsel.h"
#include "forms/window.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"

namespace {

using cells = std::vector<uint8_t>;

// Differs from the topics 1 and 2 given to the colour setup, so a help callback can tell whether
// the list or the setup asked for help.
constexpr help_topic list_topic = 77;
// In order: frame, title, text, hot letter and bar. Frame, title and text share one value here, so
// tests that must tell them apart pass their own table.
const attribute default_colours[list_color_count] = {0x2E, 0x2E, 0x2E, 0x2C, 0x70};
// The first character of an entry is its hot letter and is not shown: "NNo" appears as "No". The
// empty string ends the list.
const hot_key_string answers[] = {"NNo", "YYes", "AAll", ""};

// Twenty entries "AEntry 00" .. "TEntry 19": hot letters A..T, shown texts without them.
struct twenty_entries {
    std::vector<std::string> texts;
    std::vector<hot_key_string> list;
    twenty_entries() {
        for (int i = 0; i < 20; ++i)
            texts.push_back(std::string(1, static_cast<char>('A' + i)) + "Entry " + (i < 10 ? "0" : "") +
                            std::to_string(i));
        // A second loop, after all texts are in place: while the vector still grows, its strings
        // may move and pointers from c_str() would go stale.
        for (const std::string& t : texts) list.push_back(t.c_str());
        list.push_back("");
    }
};

// Runs the list against scripted keys on a patterned screen. The usual way to look at the open
// list is to script an F1: the on_help callback then runs while the window is still up and reads
// its cells.
struct list_selector : dialog_test {
    void SetUp() override {
        dialog_test::SetUp();
        // Two different non-zero topics for the colour setup, which the colour test uses to
        // recognise its help call. TearDown() sets them back to 0.
        color_setup_topics[0] = 1;
        color_setup_topics[1] = 2;
        // list_colors is global and one test edits it through the colour setup, so it is reset
        // both before and after each test.
        std::copy(default_colours, default_colours + list_color_count, list_colors);
        // On a patterned screen, cells that the list fails to restore differ from what was there;
        // on a blank one they could go unnoticed.
        fill_screen_pattern('a', 19, 0x07);
    }
    void TearDown() override {
        dialog_test::TearDown();
        std::copy(default_colours, default_colours + list_color_count, list_colors);
        color_setup_topics[0] = color_setup_topics[1] = 0;
    }
    // Runs the list with the keys; every key must be read and the screen left as it was.
    static key_code run(const char* title, int8_t& selection, const hot_key_string* list,
                        std::initializer_list<key_code> keys, attribute* colours = nullptr) {
        // Taken before the list opens, to be compared with the screen after it has closed.
        const cells before = memory();
        scripted_keys script(keys);
        key_code key = list_select(title, selection, list, list_topic, colours);
        // Left-over keys mean that the list returned too early, which the returned key alone might
        // not show.
        EXPECT_EQ(script.left(), 0u) << "the list ended before its last key";
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(top_window, nullptr);
        return key;
    }
};

// Space and Backspace wrap around at the ends, while Up and Down stop there. A hot letter answers
// with key_enter at once, without a further key. A start outside the list counts as the first
// entry, so start 3 and one Down give 1.
TEST_F(list_selector, short_list_keys) {
    struct key_case {
        const char* what;
        int8_t start;
        std::initializer_list<key_code> keys;
        key_code result;
        int8_t selection;
    };
    const key_case cases[] = {
        {"hot letter answers at once", 0, {'y'}, key_enter, 1},
        {"hot letter in upper case", 0, {'Y'}, key_enter, 1},
        {"hot letter of the last", 0, {'a'}, key_enter, 2},
        {"enter takes the start", 1, {key_enter}, key_enter, 1},
        {"backspace wraps to the last", 0, {key_backspace, key_enter}, key_enter, 2},
        {"backspace steps back", 2, {key_backspace, key_enter}, key_enter, 1},
        {"space wraps to the first", 2, {key_space, key_enter}, key_enter, 0},
        {"space steps on", 0, {key_space, key_enter}, key_enter, 1},
        {"up stops at the first", 0, {key_up, key_enter}, key_enter, 0},
        {"down stops at the last", 1, {key_down, key_down, key_down, key_enter}, key_enter, 2},
        {"page keys need more than 5 rows", 0, {key_pgdn, key_enter}, key_enter, 0},
        {"pgup neither", 2, {key_pgup, key_enter}, key_enter, 2},
        {"home and end", 1, {key_end, key_enter}, key_enter, 2},
        {"no hot letter match changes nothing", 1, {'z', '!', 0xE1, key_enter}, key_enter, 1},
        {"esc keeps the selection", 2, {key_up, key_up, key_esc}, key_esc, 2},
        {"a start past the end is the first", 3, {key_down, key_enter}, key_enter, 1},
        {"a negative start is the first", -4, {key_enter}, key_enter, 0},
        {"function keys do nothing", 1, {key_f2, key_ins, key_enter}, key_enter, 1},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because list_select() writes the answer back through the reference. Enter and
        // hot letters change it; after Esc it must still hold the start value.
        int8_t selection = c.start;
        EXPECT_EQ(run("", selection, answers, c.keys), c.result);
        EXPECT_EQ(selection, c.selection);
    }
}

TEST_F(list_selector, hot_letters_first_match_and_case) {
    // The first two entries share the letter A in different cases, so either key must find entry
    // 0.
    const hot_key_string twins[] = {"aAlpha", "AApple", "xeXit", ""};
    struct hot_case {
        key_code key;
        int8_t selection;
    };
    const hot_case cases[] = {{'A', 0}, {'a', 0}, {'X', 2}, {'x', 2}};
    for (const hot_case& c : cases) {
        // Starting on the second twin shows that the search begins at the top of the list and not
        // at the bar.
        int8_t selection = 1;
        EXPECT_EQ(run("", selection, twins, {c.key}), key_enter) << char(c.key);
        EXPECT_EQ(selection, c.selection) << char(c.key);
    }
}

// A page key moves by the 13 rows less two: from 0 to 11, and from 19 back to 8. The list scrolls
// just as far as needed to keep the bar visible, and the first visible entry is at most 20 - 13 =
// 7.
TEST_F(list_selector, long_list_scrolls_and_pages) {
    twenty_entries entries;
    // 20 entries of 9 letters, title "Pick": 13 rows, window at (48, 6), rows from (50, 7).
    struct scroll_case {
        const char* what;
        int8_t start;
        std::initializer_list<key_code> moves;
        // The chosen entry and the entry in the top row, both counted from 0. The bar's row is
        // their difference.
        int index, first_visible;
    };
    const scroll_case cases[] = {
        {"start", 0, {}, 0, 0},
        {"pgdn from the first", 0, {key_pgdn}, 11, 0},
        {"pgdn twice stops at the last", 0, {key_pgdn, key_pgdn}, 19, 7},
        {"end shows the last rows", 0, {key_end}, 19, 7},
        {"home from the end", 0, {key_end, key_home}, 0, 0},
        {"pgup from the last", 0, {key_end, key_pgup}, 8, 7},
        {"pgup twice stops at the first", 0, {key_end, key_pgup, key_pgup}, 0, 0},
        {"down past the last row scrolls one",
         0,
         {key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down,
          key_down, key_down},
         13,
         1},
        {"up past the first row scrolls one", 0, {key_end, key_pgup, key_up, key_up}, 6, 6},
        {"backspace wraps to the end", 0, {key_backspace}, 19, 7},
        {"space wraps to the start", 19, {key_space}, 0, 0},
        {"a start below the rows is their last", 15, {}, 15, 3},
    };
    for (const scroll_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both stay at -1 if the help callback never runs or finds no match, and the checks after
        // the run then fail.
        int first_row_entry = -1, bar_row = -1;
        on_help = [&](help_topic topic) {
            EXPECT_EQ(topic, list_topic);
            // The 8 cells of the top row's text, such as "Entry 07", compared below with the
            // entries less their hot letters.
            const std::string first = screen_row(7, 50, 8);
            for (int i = 0; i < 20; ++i)
                if (first == entries.texts[i].substr(1)) first_row_entry = i;
            // Column 49 is the blank before the text. The bar covers it too, so its colour gives
            // the bar's row whatever the entry's letters look like.
            for (int row = 0; row < 13; ++row)
                if (screen_attr(49, 7 + row) == 0x70) bar_row = row;
        };
        // The moves are copied into a vector so that two keys can follow: F1 to look at the open
        // list and Enter to take the entry.
        std::vector<key_code> keys(c.moves);
        keys.push_back(key_f1);
        keys.push_back(key_enter);
        const cells before = memory();
        int8_t selection = c.start;
        {
            scripted_keys script;
            for (key_code k : keys) script.push(k);
            EXPECT_EQ(list_select("Pick", selection, entries.list.data(), list_topic), key_enter);
            EXPECT_EQ(script.left(), 0u);
        }
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(selection, c.index);
        EXPECT_EQ(first_row_entry, c.first_visible);
        EXPECT_EQ(bar_row, c.index - c.first_visible);
    }
}

// All five colours differ, so each attribute check below points to exactly one element of the
// table.
TEST_F(list_selector, window_rows_hot_letters_and_bar) {
    attribute colours[list_color_count] = {0x1A, 0x1B, 0x1C, 0x1D, 0x5E};
    // The checks live in the callback; without this flag the test would pass even if the callback
    // were never called.
    bool seen = false;
    on_help = [&](help_topic) {
        seen = true;
        // Title "Answer" (6) is the widest: 10 wide, 5 high, at column 52 - 3, row 12 - 1.
        const window_rec* list = top_window->next;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->x, 49);
        EXPECT_EQ(list->y, 11);
        EXPECT_EQ(list->width, 10);
        EXPECT_EQ(list->height, 5);
        EXPECT_EQ(screen_row(11, 49, 10), "\xC9 Answer \xBB");
        EXPECT_EQ(screen_attr(49, 11), 0x1A);
        EXPECT_EQ(screen_attr(51, 11), 0x1B);
        const char* rows[] = {"No    ", "Yes   ", "All   "};
        for (int k = 0; k < 3; ++k) {
            // Entries are padded to the inner width of 6, with one blank on each side, which makes
            // 8 cells between the frame's sides.
            EXPECT_EQ(screen_row(12 + k, 50, 8), std::string(" ") + rows[k] + " ");
            EXPECT_EQ(screen_row(12 + k, 49, 1), "\xBA");
            EXPECT_EQ(screen_row(12 + k, 58, 1), "\xBA");
        }
        // The bar over the second row: N + 2 cells from column 1 of the window.
        for (int x = 50; x < 58; ++x) EXPECT_EQ(screen_attr(x, 13), 0x5E) << x;
        // The other rows: hot letter in its colour, the rest in the text colour.
        EXPECT_EQ(screen_attr(51, 12), 0x1D);
        EXPECT_EQ(screen_attr(52, 12), 0x1C);
        EXPECT_EQ(screen_attr(51, 14), 0x1D);
        EXPECT_EQ(screen_attr(52, 14), 0x1C);
        EXPECT_EQ(screen_attr(50, 14), 0x1A);  // the blank before the text is the cleared interior
        // The cursor stays hidden while the list is open; the bar shows the position.
        EXPECT_EQ(cursor_shown(), 0);
    };
    int8_t selection = 1;
    EXPECT_EQ(run("Answer", selection, answers, {key_f1, key_esc}, colours), key_esc);
    EXPECT_TRUE(seen);
}

// The width is the longest of title and entries plus 4, and the hot letter counts: "YYes" gives 4
// + 4 = 8. At most 50 characters count, so wider texts give 54.
TEST_F(list_selector, window_width_follows_title_and_entries) {
    const std::string long_entry = "x" + std::string(70, 'e');
    const hot_key_string long_list[] = {long_entry.c_str(), "aA", ""};
    struct width_case {
        const char* title;
        const hot_key_string* list;
        int width;
    };
    const width_case cases[] = {
        {"", answers, 8},
        {"A much longer title than entries", answers, 36},
        {"A title of sixty characters......................long title", answers, 54},
        {"", long_list, 54},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.title);
        int width = -1, x = -1;
        on_help = [&](help_topic) {
            width = top_window->next->width;
            x = top_window->next->x;
        };
        int8_t selection = 0;
        run(c.title, selection, c.list, {key_f1, key_esc});
        EXPECT_EQ(width, c.width);
        // The window is centred on column 52 by its text width: a width of 36 starts at 52 - 16 =
        // 36, and 54 starts at 27.
        EXPECT_EQ(x, 52 - (c.width - 4) / 2);
    }
}

TEST_F(list_selector, title_wider_than_the_window_is_cut_to_it) {
    const std::string title = "A title of sixty characters" + std::string(33, '.');
    std::string top;
    // The window is 54 wide at column 27: its right corner is past the 80 columns, as laid out.
    on_help = [&](help_topic) { top = screen_row(top_window->next->y, top_window->next->x, 53); };
    int8_t selection = 0;
    run(title.c_str(), selection, answers, {key_f1, key_esc});  // and nothing is left beside it
    EXPECT_EQ(top, "\xC9 " + title.substr(0, 50) + " ");
}

// The answer is 0, neither Enter nor Esc, and the selection stays as it was. The script holds no
// keys, so the list must not wait for one.
TEST_F(list_selector, empty_list_opens_nothing) {
    const hot_key_string empty[] = {""};
    int8_t selection = 5;
    EXPECT_EQ(run("Nothing", selection, empty, {}), 0);
    EXPECT_EQ(selection, 5);
}

// Without a table the list takes its colours from list_colors. The untitled window is 8 wide and
// starts at column 50, one further right than with the title "Answer".
TEST_F(list_selector, default_colours_when_none_given) {
    bool seen = false;
    on_help = [&](help_topic) {
        seen = true;
        EXPECT_EQ(screen_attr(50, 11), 0x2E);  // frame
        EXPECT_EQ(screen_attr(52, 12), 0x2C);  // hot letter of "No"
        EXPECT_EQ(screen_attr(53, 12), 0x2E);
        EXPECT_EQ(screen_attr(52, 13), 0x70);  // bar on "Yes"
    };
    int8_t selection = 1;
    run("", selection, answers, {key_f1, key_enter});
    EXPECT_TRUE(seen);
}

TEST_F(list_selector, colour_key_edits_the_list_colours_and_redraws) {
    // The caller's own table: the colour setup must edit this one and leave list_colors alone.
    attribute colours[list_color_count] = {0x1A, 0x1B, 0x1C, 0x1D, 0x5E};
    std::string setup_title;
    attribute bar = 0, text = 0;
    on_help = [&](help_topic topic) {
        // Both the setup and the list report help here, and the topic tells which of the two is on
        // the screen.
        if (topic == 1) setup_title = screen_row(10, 10, 25);  // 5 names: setup window from row 9
        if (topic == list_topic) {
            // Read after the setup has closed, so these two values show that the open list was
            // redrawn in the new colours.
            bar = screen_attr(50, 13);
            text = screen_attr(52, 12);
        }
    };
    // Alt-F7; in the setup: F1, Down to "Bar", Enter, Right, Enter, Up to "Text", Enter, Left,
    // Enter, Esc; then F1 in the list and Enter.
    int8_t selection = 1;
    EXPECT_EQ(run("Answer", selection, answers,
                  {color_key, key_f1, key_down, key_down, key_down, key_down, key_enter, key_right, key_enter, key_up,
                   key_up, key_enter, key_left, key_enter, key_esc, key_f1, key_enter},
                  colours),
              key_enter);
    // Right raises an attribute by one and Left lowers it by one: the bar goes from 0x5E to 0x5F,
    // the text from 0x1C to 0x1B.
    EXPECT_EQ(colours[4], 0x5F);
    EXPECT_EQ(colours[2], 0x1B);
    EXPECT_EQ(bar, 0x5F);
    EXPECT_EQ(text, 0x1B);
    // The setup takes over the list's title and centres it in 23 cells: 17 blanks remain, 8 on the
    // left and 9 on the right.
    EXPECT_EQ(setup_title, "\xBA" + std::string(8, ' ') + "Answer" + std::string(9, ' ') + "\xBA");
    EXPECT_EQ(list_colors[4], 0x70);  // the defaults are not the table that was given
}

// With no table given, the colour setup edits list_colors itself, so the new bar colour must still
// be there when the list is opened a second time.
TEST_F(list_selector, colour_changes_to_the_defaults_last) {
    int8_t selection = 0;
    run("", selection, answers,
        {color_key, key_down, key_down, key_down, key_down, key_enter, key_right, key_enter, key_esc, key_esc});
    EXPECT_EQ(list_colors[4], 0x71);
    bool seen = false;
    on_help = [&](help_topic) {
        seen = true;
        // The bar is on "No", and its colour also covers the hot letter's cell in column 52.
        EXPECT_EQ(screen_attr(52, 12), 0x71);
    };
    run("", selection, answers, {key_f1, key_esc});
    EXPECT_TRUE(seen);
}

}  // namespace

// The list "No", "Yes", "All" without a title: entries on rows 12-14, columns 51-56.
TEST_F(list_selector, a_click_moves_the_bar_and_a_double_click_chooses) {
    // A single click just moves the bar and still needs Enter, while a double click answers like
    // Enter. Clicks on the frame or outside the window, or with another button, leave the bar
    // alone.
    const struct {
        const char* what;
        std::vector<uint16_t> events;
        key_code result;
        int selection;
    } cases[] = {
        {"click, then Enter", {click_at(53, 13), key_enter}, key_enter, 1},
        {"double click", {click_at(56, 14), double_click_at(56, 14)}, key_enter, 2},
        {"wheel down, then Enter", {wheel_turn(false), key_enter}, key_enter, 1},
        {"the frame, outside, another button",
         {click_at(50, 13), click_at(10, 10), button_click_at(2, 53, 13), key_enter},
         key_enter,
         0},
        {"click, then Esc", {click_at(53, 14), key_esc}, key_esc, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With -1 the bar starts on the first entry, yet the value differs from every valid
        // answer. The Esc case can so show that the caller's selection is left untouched.
        int8_t selection = -1;
        scripted_keys script;
        for (uint16_t e : c.events) script.push(e);
        EXPECT_EQ(list_select("", selection, answers, list_topic), c.result);
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(selection, c.selection);
        EXPECT_EQ(top_window, nullptr);
    }
}

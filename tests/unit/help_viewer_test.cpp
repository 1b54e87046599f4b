// The help viewer's window: frame, title, text and arrows, the reference row, following references
// and the way back, the colour key, and the refusal to open twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "forms/window.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/hlp_builder.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"
#include "viewers/help.h"

namespace {

// The window's place on screen.
constexpr int wx = help_window_left, wy = help_window_top;
// The text area starts two columns in: the frame takes column wx and one blank column follows it.
constexpr int text_x = wx + 2;
// The window's last row is the bottom frame, so the row above it, the last one inside, holds the
// references. This holds for a 25-line terminal; the tests with taller ones work out the row from
// their own number of text rows.
constexpr int reference_y = wy + help_window_height - 2;
constexpr int right_x = wx + help_window_width - 1;

using cells = std::vector<uint8_t>;
// Copies the whole video memory, so a later change to the screen can't alter a snapshot already
// taken.
cells memory() { return cells(video_memory(), video_memory() + video_bytes); }

// A cell is two bytes, the character at video_offset and its attribute in the next byte, so this
// steps by cell and picks up characters alone. It checks no bounds: x + n has to stay within the
// row.
std::string text_of(const cells& c, int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(c[video_offset(x + i, y)]);
    return s;
}
uint8_t char_of(const cells& c, int x, int y) { return c[video_offset(x, y)]; }
uint8_t attr_of(const cells& c, int x, int y) { return c[video_offset(x, y) + 1]; }
// Strips blanks at the end only. Leading ones stay, so a position found in the result still counts
// from the column where the text was read.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The screen as it was when each key was read, before the key acted.
std::vector<cells> snapshots;
// Installed as key_filter_hook, so it runs when a key has been read but not yet acted on. Snapshot
// i therefore shows the effect of the keys before key i, and the first one shows the help as it
// opened. The key must be returned unchanged, since the filter's result replaces it.
key_code snapshot_filter(key_code key) {
    snapshots.push_back(memory());
    return key;
}

std::string labels_on(const cells& c) { return trimmed(text_of(c, text_x, reference_y, help_text_columns)); }
std::string title_on(const cells& c) { return trimmed(text_of(c, wx + 1, wy, help_window_width - 2)); }

// Every test here gets a drive C with a small help file of its own, a patterned screen and a
// filter that records the screen at each key. Hooks, colours and the file path are globals, so
// SetUp gives them known values and TearDown puts them back for the tests that follow.
struct help_window : ::testing::Test {
    temp_tree tree;
    void SetUp() override {
        mount_drives("C=" + tree.root());
        reset_text_screen();
        key_poll_hook = poll_key;
        key_filter_hook = snapshot_filter;
        snapshots.clear();
        help_colors = builtin_help_colors;
        help_color_setup = help_default_color_setup;
        help_file_path = "C:\\MUVO.HLP";
        // A pattern rather than a blank screen, so that a cell the help fails to restore shows up
        // when the memory is compared.
        fill_screen_pattern('a', 26, 0x1F);

        // In a record the first line of the text is the title and the rest is the body; the pairs
        // are the references, a topic number and its label. A reference to topic 0 closes the
        // help. Topics not added here, such as 7, are undefined.
        hlp_builder f(60);
        f.add(10, hlp_record("Ten\nText of ten", {{20, "Twenty"}, {40, "Forty"}}));
        f.add(20, hlp_record("Twenty", {{30, "Thirty"}}));
        f.add(30, hlp_record("Thirty", {{0, "Close"}}));
        f.add(40, hlp_record("Forty\nno way on", {}));
        f.add(5, hlp_record("Five\n1\n2\n3\n4\n5\n6\n7", {{10, "Ten"}}));
        f.add(6, hlp_record("Six\n1\n2\n3\n4\n5\n6\n7\n8", {{10, "Ten"}}));
        // The two-digit numbers give all twelve labels the same 19 characters and keep a search
        // for one label from matching inside another, as "number 1" would in "number 10".
        std::vector<std::pair<unsigned, std::string>> many;
        for (int i = 1; i <= 12; ++i)
            many.push_back({10, "Reference number " + std::string(i < 10 ? "0" : "") + std::to_string(i)});
        f.add(50, hlp_record("Many", many));
        f.add(3, hlp_record("", {{10, "Ten"}}));
        // Sixty body lines, each holding its own number, so the text found in a row tells which
        // line was scrolled there. That is more than the tallest window tested can show, 42 rows.
        std::string long_text = "Long";
        for (int i = 1; i <= 60; ++i) long_text += "\n" + std::to_string(i);
        f.add(8, hlp_record(long_text, {{10, "Ten"}}));
        tree.write("MUVO.HLP", f.bytes);
    }
    // A test that ends early can leave windows open; they are closed first so the next test starts
    // with an empty window stack.
    void TearDown() override {
        while (top_window) close_window();
        key_filter_hook = nullptr;
        help_colors = builtin_help_colors;
        help_color_setup = help_default_color_setup;
        help_file_path = nullptr;
    }
    // Shows the topic with the keys; every key must be read, and the screen and the window stack
    // are as they were afterwards.
    void show(help_topic topic, std::initializer_list<key_code> keys) {
        const cells before = memory();
        scripted_keys script(keys);
        // Returns when the help has closed, so the keys must include one that closes it. Too few
        // keys would leave it waiting on an empty script, and too many show up in script.left().
        help_show(topic);
        EXPECT_EQ(script.left(), 0u) << "the help closed before its last key";
        EXPECT_EQ(memory(), before) << "the screen under the help is restored";
        EXPECT_EQ(top_window, nullptr);
        EXPECT_FALSE(help_busy());
    }
};

TEST_F(help_window, frame_title_text_and_reference_row) {
    show(10, {key_esc});
    ASSERT_EQ(snapshots.size(), 1u);
    const cells& c = snapshots[0];
    EXPECT_EQ(char_of(c, wx, wy), 0xC9);  // double frame
    EXPECT_EQ(char_of(c, right_x, wy + help_window_height - 1), 0xBC);
    EXPECT_EQ(attr_of(c, wx, wy), 0x2F);
    // title_on starts at wx + 1, so position 21 is column wx + 22. That is the blank before the
    // name, and the T of "Ten" stands at wx + 23, where the next check reads its colour.
    EXPECT_EQ(title_on(c).find(" Ten "), 21u);  // centred on the top frame
    EXPECT_EQ(attr_of(c, wx + 23, wy), 0x2E);   // the title's colour
    // The 11 characters of the text and 35 blanks fill the 46 text columns, which shows that the
    // rest of the row is cleared and no pattern from below shines through.
    EXPECT_EQ(text_of(c, text_x, wy + 1, help_text_columns), "Text of ten" + std::string(35, ' '));
    EXPECT_EQ(attr_of(c, text_x, wy + 1), 0x79);
    EXPECT_EQ(trimmed(text_of(c, text_x, wy + 2, help_text_columns)), "");
    EXPECT_EQ(labels_on(c), "Twenty   Forty");
    EXPECT_EQ(attr_of(c, text_x, reference_y), 0x3E);      // selected
    // "Twenty" takes offsets 0 to 5 and three blanks take 6 to 8, so "Forty" starts at offset 9.
    EXPECT_EQ(attr_of(c, text_x + 9, reference_y), 0x7E);  // another reference
    EXPECT_EQ(attr_of(c, text_x + 6, reference_y), 0x79);  // the blanks between
    // Only a reference to the right: the right arrow head, the frame's line on the left.
    EXPECT_EQ(char_of(c, right_x, reference_y), 0x10);
    EXPECT_EQ(attr_of(c, right_x, reference_y), 0x2F);
    EXPECT_EQ(char_of(c, wx, reference_y), 0xBA);
    EXPECT_FALSE(screen_state.cursor_shown);
}

TEST_F(help_window, undefined_topics_show_the_fallback) {
    // Three ways to have nothing to show: 3 is defined but has an empty title, 7 was not added,
    // and 61 lies beyond the 60 given to the builder. The last two get the fallback text, while 3
    // still shows its reference.
    for (help_topic t : {help_topic{3}, help_topic{7}, help_topic{61}}) {
        snapshots.clear();
        show(t, {key_esc});
        ASSERT_EQ(snapshots.size(), 1u);
        if (t == 3) {
            // Topic 3 is defined with an empty title line: no title at all.
            EXPECT_EQ(title_on(snapshots[0]), std::string(help_window_width - 2, '\xCD')) << t;
            EXPECT_EQ(labels_on(snapshots[0]), "Ten");
        } else {
            EXPECT_NE(title_on(snapshots[0]).find(" Undefined entry "), std::string::npos) << t;
            char number[16];
            // The number is right-aligned in four places, so topic 7 reads "Number    7" and 61
            // reads "Number   61".
            std::snprintf(number, sizeof number, "Number %4u", t);
            EXPECT_EQ(trimmed(text_of(snapshots[0], text_x, wy + 2, help_text_columns)), number);
            EXPECT_EQ(labels_on(snapshots[0]), "") << "no references without a way back";
        }
    }
}

TEST_F(help_window, text_scrolls_with_arrow_heads_only_where_there_is_more) {
    // Index 2, 0x2C, is the colour of the scroll arrow heads and differs from the frame's 0x2F, so
    // the two can be told apart below. help_colors refers to this local array until TearDown
    // points it back at the built-in colours.
    attribute colours[help_color_count] = {0x2F, 0x2E, 0x2C, 0x79, 0x7E, 0x3E};
    help_colors = colours;
    // Seven body lines just fill the seven text rows. Down must then change nothing, so the same
    // checks hold for both snapshots.
    show(5, {key_down, key_esc});  // a title and 7 lines: all on show
    ASSERT_EQ(snapshots.size(), 2u);
    for (const cells& c : snapshots) {
        EXPECT_EQ(char_of(c, right_x, wy + 1), 0xBA);
        EXPECT_EQ(char_of(c, right_x, wy + help_text_rows), 0xBA);
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + 1, 5)), "1");
    }
    snapshots.clear();
    show(6, {key_down, key_down, key_up, key_esc});  // 8 lines: one step
    ASSERT_EQ(snapshots.size(), 4u);
    const struct {
        const char* first_row;
        uint8_t up, down;
    } expected[] = {{"1", 0xBA, 0x1F}, {"2", 0x1E, 0xBA}, {"2", 0x1E, 0xBA}, {"1", 0xBA, 0x1F}};
    for (size_t i = 0; i < 4; ++i) {
        const cells& c = snapshots[i];
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + 1, 5)), expected[i].first_row) << i;
        EXPECT_EQ(char_of(c, right_x, wy + 1), expected[i].up) << i;
        EXPECT_EQ(attr_of(c, right_x, wy + 1), expected[i].up == 0x1E ? 0x2C : 0x2F) << i;
        EXPECT_EQ(char_of(c, right_x, wy + help_text_rows), expected[i].down) << i;
        EXPECT_EQ(attr_of(c, right_x, wy + help_text_rows), expected[i].down == 0x1F ? 0x2C : 0x2F) << i;
    }
    EXPECT_EQ(trimmed(text_of(snapshots[1], text_x, wy + help_text_rows, 5)), "8");
}

TEST_F(help_window, last_entry_leads_back_the_way_the_user_came) {
    // 10 -> 20 -> 30, then back along "Last entry" twice, then Esc.
    show(10, {key_enter, key_right, key_enter, key_enter, key_enter, key_esc});
    ASSERT_EQ(snapshots.size(), 6u);
    const struct {
        const char* title;
        const char* labels;
    } expected[] = {
        {"Ten", "Twenty   Forty"},        {"Twenty", "Last entry   Thirty"}, {"Twenty", "Last entry   Thirty"},
        {"Thirty", "Last entry   Close"}, {"Twenty", "Last entry   Thirty"}, {"Ten", "Twenty   Forty"},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NE(title_on(snapshots[i]).find(std::string(" ") + expected[i].title + " "), std::string::npos) << i;
        EXPECT_EQ(labels_on(snapshots[i]), expected[i].labels) << i;
    }
    // Right moved the bar to "Thirty"; on the new topic it starts on the first reference again.
    EXPECT_EQ(attr_of(snapshots[2], text_x + 13, reference_y), 0x3E);
    // The left arrow head means that there is a reference left of the bar, even when the row
    // itself has not moved and that label is in full view.
    EXPECT_EQ(char_of(snapshots[2], wx, reference_y), 0x11);
    EXPECT_EQ(attr_of(snapshots[3], text_x, reference_y), 0x3E);
}

TEST_F(help_window, closing_references_and_topics_without_any_close_the_help) {
    show(30, {key_enter});                                              // a reference to topic 0
    // Reached by way of 20, topic 30 has "Last entry" as its first reference, so Right is needed
    // to get to "Close". Opened directly in the line above, it has "Close" first and Enter is
    // enough.
    show(10, {key_enter, key_right, key_enter, key_right, key_enter});  // 10 -> 20 -> 30 -> Close
    show(40, {key_enter});                                              // no references at all
    show(10, {key_f1, key_esc});                                        // F1 does nothing here
    // One snapshot for each key read, added up over the four calls, since show does not clear the
    // list.
    EXPECT_EQ(snapshots.size(), 1u + 5u + 1u + 2u);
}

TEST_F(help_window, the_reference_row_always_shows_the_selected_label_whole) {
    // Twelve labels need eleven steps from end to end. The twelfth press in each direction checks
    // that the bar stops at the end and does not wrap round.
    std::vector<key_code> keys(12, key_right);
    keys.insert(keys.end(), 12, key_left);
    keys.push_back(key_esc);
    const cells before = memory();
    {
        // The keys are in a vector, which show can't take, so its checks on the screen and the
        // script are repeated here.
        scripted_keys script;
        for (key_code k : keys) script.push(k);
        help_show(50);
        EXPECT_EQ(script.left(), 0u);
    }
    EXPECT_EQ(memory(), before);
    ASSERT_EQ(snapshots.size(), keys.size());
    // Follows the bar as the keys should move it. It is updated at the end of each pass because
    // snapshot i was taken before key i acted: at i = 11 it is 11, and the twelfth Right leaves it
    // there.
    int selected = 0;
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const cells& c = snapshots[i];
        char label[32];
        std::snprintf(label, sizeof label, "Reference number %02d", selected + 1);
        const std::string row = text_of(c, text_x, reference_y, help_text_columns);
        const size_t at = row.find(label);
        ASSERT_NE(at, std::string::npos) << i << ": " << row;
        for (size_t k = 0; k < std::strlen(label); ++k)
            EXPECT_EQ(attr_of(c, text_x + static_cast<int>(at + k), reference_y), 0x3E) << i;
        // The arrow heads depend on the bar and not on which labels are cut: with the second label
        // selected the first is still whole on the row, yet the left head shows.
        EXPECT_EQ(char_of(c, wx, reference_y), selected > 0 ? 0x11 : 0xBA) << i;
        EXPECT_EQ(char_of(c, right_x, reference_y), selected < 11 ? 0x10 : 0xBA) << i;
        if (i < 12)
            selected = std::min(selected + 1, 11);
        else
            selected = std::max(selected - 1, 0);
    }
    // The first screen: two labels whole and the start of the third in the last two columns.
    EXPECT_EQ(text_of(snapshots[0], text_x, reference_y, help_text_columns),
              "Reference number 01   Reference number 02   Re");
}

// Checks the row's arithmetic on a hand-made state, with no window or file. Labels are three
// blanks apart and the selected one must end before the last column: 8 + 3 + 8 = 19 fits in 20
// columns, but 8 + 3 + 9 = 20 does not, so the row then starts at the second label. A selected
// label that is already first stays there, even if it is too long for the row.
TEST(help_fit_references, moves_the_row_until_the_selected_label_fits) {
    const struct {
        const char* what;
        std::vector<std::string> labels;
        int columns, selected, first, expected_first;
    } cases[] = {
        {"fits after another", {"AAAAAAAA", "BBBBBBBB"}, 20, 1, 0, 0},
        {"exactly the room left is not enough", {"AAAAAAAA", "BBBBBBBBB"}, 20, 1, 0, 1},
        {"out of room before it", {"AAAAAAAAAAAAAAAAAAA", "B", "C"}, 20, 2, 0, 1},
        {"first shown counts even when cut", {"AAAAAAAAAAAAAAAAAAA"}, 10, 0, 0, 0},
        {"a selection left of the row starts it", {"A", "B", "C"}, 20, 0, 2, 0},
        {"a shown selection keeps the row", {"A", "B", "C", "D"}, 20, 3, 1, 1},
    };
    for (const auto& c : cases) {
        help_viewer_state state;
        state.reference_count = static_cast<int>(c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i)
            std::snprintf(state.references[i].label, sizeof state.references[i].label, "%s", c.labels[i].c_str());
        // The state before the call: the label under the bar and the label the row starts with.
        // help_fit_references changes first_reference in place.
        state.selected = c.selected;
        state.first_reference = c.first;
        help_fit_references(state, c.columns);
        EXPECT_EQ(state.first_reference, c.expected_first) << c.what;
    }
}

TEST_F(help_window, colour_key_reopens_the_window_in_the_new_colours) {
    // Static, so that the lambda can count without a capture; set to zero separately so that a
    // repeated run of the test starts afresh.
    static int setups;
    setups = 0;
    help_color_setup = [] {
        ++setups;
        help_colors[0] = 0x1E;
        help_colors[3] = 0x17;
    };
    // help_colors points at the built-in table here, so the setup above writes into the table
    // itself. Without this copy the new colours would stay for the tests that run later, because
    // TearDown resets the pointer and not the contents.
    attribute saved[help_color_count];
    std::memcpy(saved, builtin_help_colors, sizeof saved);
    show(10, {key_alt_f7, key_esc});
    std::memcpy(builtin_help_colors, saved, sizeof saved);
    EXPECT_EQ(setups, 1);
    // One snapshot at the colour key, in the old colours, and one at Esc, after the window was
    // opened again on the same topic.
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(attr_of(snapshots[1], wx, wy), 0x1E);
    EXPECT_EQ(attr_of(snapshots[1], wx + 1, wy + 1), 0x1E);  // the interior outside the text area
    EXPECT_EQ(attr_of(snapshots[1], text_x, wy + 1), 0x17);
    EXPECT_EQ(labels_on(snapshots[1]), "Twenty   Forty");
}

TEST_F(help_window, opens_once_and_not_without_its_file) {
    // Help asked for while the help is open (as the colour setup's own F1 would): nothing happens.
    help_color_setup = [] {
        EXPECT_TRUE(help_busy());
        const cells before = memory();
        // Must return at once. If a second help opened here it would read the Esc meant for the
        // first, which would then run out of keys.
        help_show(20);
        EXPECT_EQ(memory(), before);
    };
    show(10, {key_alt_f7, key_esc});
    EXPECT_EQ(snapshots.size(), 2u);

    const cells before = memory();
    scripted_keys none;  // any key read would run it dry
    // A file that does not exist, an empty path and no path at all. The cast is needed because a
    // bare nullptr has a type of its own, and the list could not settle on one element type.
    for (const char* path : {"C:\\NONE.HLP", "", static_cast<const char*>(nullptr)}) {
        help_file_path = path;
        help_show(10);
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(top_window, nullptr);
        EXPECT_FALSE(help_busy());
    }
}

TEST_F(help_window, the_help_key_of_any_dialog_opens_its_topic) {
    // Links get_key_help to the real viewer. F1 opens topic 20 inside the call, the help reads Esc
    // and closes, and the same call then goes on to read and return 'x'.
    help_show_hook = help_show;
    scripted_keys script{key_f1, key_esc, 'x'};
    EXPECT_EQ(get_key_help(20), 'x');
    help_show_hook = nullptr;
    ASSERT_EQ(snapshots.size(), 3u);  // F1 and 'x' by get_key_help, Esc by the help
    EXPECT_NE(title_on(snapshots[1]).find(" Twenty "), std::string::npos);
    EXPECT_EQ(top_window, nullptr);
}

}  // namespace

// A click on a reference follows it; the wheel scrolls; other clicks do nothing.
TEST_F(help_window, clicks_follow_references_and_the_wheel_scrolls) {
    // Offsets are those of topic 10's row: "Twenty" at 0 to 5, blanks at 6 to 8, "Forty" from 9.
    // reference_y + 2 is the first row below the frame. Topic 6 can scroll by one line, so its
    // second turn down changes nothing. Topic 20 has a title and no text, hence the empty first
    // line.
    const struct {
        const char* what;
        help_topic topic;
        std::vector<uint16_t> events;  // then Esc
        const char* title;             // shown when Esc is read
        const char* first_line;        // of the text then
    } cases[] = {
        {"second label", 10, {click_at(text_x + 9, reference_y)}, "Forty", "no way on"},
        {"first label, last letter", 10, {click_at(text_x + 5, reference_y)}, "Twenty", ""},
        {"blanks between labels", 10, {click_at(text_x + 7, reference_y)}, "Ten", "Text of ten"},
        {"the text", 10, {click_at(text_x + 1, wy + 1)}, "Ten", "Text of ten"},
        {"outside the window", 10, {click_at(2, 2), click_at(text_x, reference_y + 2)}, "Ten", "Text of ten"},
        {"right button", 10, {button_click_at(2, text_x + 9, reference_y)}, "Ten", "Text of ten"},
        {"second press of a double click", 10, {double_click_at(text_x + 9, reference_y)}, "Ten", "Text of ten"},
        {"wheel down", 6, {wheel_turn(false), wheel_turn(false)}, "Six", "2"},
        {"wheel down and up", 6, {wheel_turn(false), wheel_turn(true)}, "Six", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots.clear();
        scripted_keys script;
        for (uint16_t e : c.events) script.push(e);
        script.push(key_esc);
        help_show(c.topic);
        EXPECT_EQ(script.left(), 0u);
        ASSERT_FALSE(snapshots.empty());
        // The last snapshot is the one at Esc. Its index is not fixed, because a click that hits
        // nothing gives no key and so leaves no snapshot.
        const cells& at_esc = snapshots.back();
        EXPECT_NE(title_on(at_esc).find(std::string(" ") + c.title + " "), std::string::npos) << title_on(at_esc);
        EXPECT_EQ(trimmed(text_of(at_esc, text_x, wy + 1, help_text_columns)), c.first_line);
        EXPECT_EQ(top_window, nullptr);
    }
}

// Over a screen widened to the terminal (the map preview's) the help sits in its middle, and a click
// on a reference there follows it.
TEST_F(help_window, on_a_widened_screen_it_sits_in_the_middle) {
    const terminal_size terminal(200, 25);
    set_screen_columns(tall_screen_columns());
    // The help keeps its place within an 80-column block, and the block is centred: 60 columns are
    // left free on each side, so every column moves right by 60.
    constexpr int shift = (200 - 80) / 2;
    snapshots.clear();
    {
        scripted_keys script{click_at(text_x + shift + 9, reference_y), key_esc};
        help_show(10);
        EXPECT_EQ(script.left(), 0u);
    }
    // Set back before the assertions, so a failing one can't leave the wide screen to later tests.
    // The snapshots are wide ones read at 80 columns, which relies on a cell having the same
    // offset at both widths.
    set_screen_columns(80);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(char_of(snapshots[0], wx + shift, wy), 0xC9) << "the frame's corner";
    EXPECT_EQ(trimmed(text_of(snapshots[0], text_x + shift, wy + 1, help_text_columns)), "Text of ten");
    EXPECT_EQ(trimmed(text_of(snapshots[1], text_x + shift, wy + 1, help_text_columns)), "no way on")
        << "the click followed the second reference";
}

// A tall terminal gives the text its extra lines: the last text row, the reference row and the
// frame move down with them; afterwards the screen is 25 rows again and as it was.
TEST_F(help_window, takes_the_height_of_the_terminal) {
    // Each line beyond 25 becomes a text row: 40 lines give 7 + 15 = 22 rows and 60 give 7 + 35 =
    // 42.
    const struct {
        int lines, rows;
    } sizes[] = {{25, help_text_rows}, {40, help_text_rows + 15}, {60, help_text_rows + 35}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.lines);
        video_set_terminal_lines(size.lines);
        snapshots.clear();
        const cells before = memory();
        {
            scripted_keys script{key_esc};
            help_show(8);
        }
        EXPECT_EQ(screen_rows(), 25) << "the screen is 25 rows again";
        const cells after = memory();
        // Just the first 25 rows are compared, the ones that belong to the screen beneath; the
        // memory after them was used by the taller window.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + video_offset(0, 25), after.begin()))
            << "the screen beneath";
        ASSERT_EQ(snapshots.size(), 1u);
        const cells& c = snapshots[0];
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + size.rows, 5)), std::to_string(size.rows)) << "the last text row";
        EXPECT_EQ(char_of(c, right_x, wy + size.rows), 0x1F) << "more below";
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + size.rows + 1, help_text_columns)), "Ten") << "the reference row";
        EXPECT_EQ(char_of(c, right_x, wy + size.rows + 2), 0xBC) << "the frame's corner";
    }
    video_set_terminal_lines(25);
}

// A resize while the help is open gives the text the new height; the line at the top stays there
// where the new height lets it scroll that far.
TEST_F(help_window, a_resize_redraws_it_at_the_new_height_with_the_top_line_kept) {
    snapshots.clear();
    {
        // A resize redraws the help but leaves no snapshot, so the four come from the two PgDn
        // keys, 'x' and Esc. The 'x' does nothing to the help; it is there to record the screen at
        // 40 lines.
        scripted_keys script{key_pgdn, resize_to(40), 'x', resize_to(60), key_pgdn, resize_to(25), key_esc};
        help_show(8);
        EXPECT_EQ(script.left(), 0u);
    }
    const struct {
        int rows, first_line;
    } expected[] = {{help_text_rows, 1}, {help_text_rows + 15, 11}, {help_text_rows + 35, 11}, {help_text_rows, 19}};
    ASSERT_EQ(snapshots.size(), std::size(expected));
    for (size_t i = 0; i < snapshots.size(); ++i) {
        SCOPED_TRACE(i);
        const cells& c = snapshots[i];
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + 1, 5)), std::to_string(expected[i].first_line));
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + expected[i].rows, 5)),
                  std::to_string(expected[i].first_line + expected[i].rows - 1))
            << "the last text row";
        EXPECT_EQ(trimmed(text_of(c, text_x, wy + expected[i].rows + 1, help_text_columns)), "Ten");
        EXPECT_EQ(char_of(c, right_x, wy + expected[i].rows + 2), 0xBC) << "the frame's corner";
    }
    EXPECT_EQ(screen_rows(), 25);
    video_set_terminal_lines(25);
}

// The yes/no prompt and the message box: layout, answers, help and colour keys, the fatal exit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "forms/defcolor.h"
#include "forms/w_lib.h"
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

// 25 letters make a box of 30 columns from column 25. The final Y is plain text for the prompt;
// the answer to Enter comes from the argument, whatever letter stands here.
constexpr char keep_question[] = "Keep DUKE stuff (Y/N) ?>Y";

struct boxes : dialog_test {
    void SetUp() override {
        dialog_test::SetUp();
        // Border, title and text colour, in this order.
        box_colors[0] = 0x4F, box_colors[1] = 0x4F, box_colors[2] = 0x4E;
        box_color_setup = default_box_color_setup;
        color_setup_topics[0] = color_setup_topics[1] = 0;
        // The pattern puts the last digit of the column in each cell, so a test can tell from a
        // single character that a cell beside the box is untouched.
        fill_screen_pattern('0', 10, 0x07);
    }
    void TearDown() override {
        dialog_test::TearDown();
        // The tests replace this global hook with their own.
        box_color_setup = default_box_color_setup;
    }
    // Runs one prompt over a script; d answers Enter and e answers Esc. Checking that no key is
    // left catches a prompt that closed on a key it should have passed over.
    static int ask(const char* message, int d, int e, std::initializer_list<key_code> keys, help_topic topic = 640) {
        scripted_keys script(keys);
        int answer = ask_yes_no(message, d, e, topic);
        EXPECT_EQ(script.left(), 0u) << "the prompt ended before its last key";
        return answer;
    }
};

TEST_F(boxes, yes_no_answers) {
    struct answer_case {
        std::initializer_list<key_code> keys;
        int default_answer, escape_answer, expected;
    };
    // J and j count as yes besides Y and y. Default and escape answers pass through a signed byte:
    // 300 - 256 = 44, and 255 becomes -1, so callers get back unchanged only values from -128 to
    // 127.
    const answer_case cases[] = {
        {{key_enter}, 1, 0, 1},
        {{key_enter}, 0, 0, 0},
        {{'n'}, 1, 0, 0},
        {{'N'}, 1, 0, 0},
        {{key_esc}, 1, 0, 0},
        {{key_esc}, 0, 1, 1},
        {{'J'}, 0, 0, 1},
        {{'j'}, 0, 0, 1},
        {{'Y'}, 0, 0, 1},
        {{'y'}, 0, 0, 1},
        {{'x', key_space, key_f2, key_up, 'y'}, 0, 0, 1},  // other keys wait on
        {{key_enter}, -1, 0, -1},                          // the answers are signed bytes
        {{key_enter}, 300, 0, 44},
        {{key_esc}, 0, 255, -1},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first key " << *c.keys.begin() << " d=" << c.default_answer);
        const cells before = memory();
        EXPECT_EQ(ask(keep_question, c.default_answer, c.escape_answer, c.keys), c.expected);
        // The prompt closes its own window and restores both characters and colours, whichever key
        // ended it.
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(top_window, nullptr);
    }
}

TEST_F(boxes, yes_no_box_layout_and_cursor) {
    std::string seen;
    int cursor_column = -1, cursor_row = -1, shown = -1;
    help_topic topic_seen = 0;
    // The help hook is the one place where test code runs while the prompt is open, so F1 is
    // scripted at the moment to look at and the values are checked after the prompt is gone.
    on_help = [&](help_topic topic) {
        topic_seen = topic;
        seen = screen_row(10, 25, 30) + "|" + screen_row(11, 25, 30) + "|" + screen_row(12, 25, 30);
        bios_get_cursor_pos(&cursor_column, &cursor_row);
        shown = cursor_shown();
        EXPECT_EQ(screen_attr(25, 10), 0x4F);
        EXPECT_EQ(screen_attr(26, 11), 0x4E);
        EXPECT_EQ(screen_attr(27, 11), 0x4E);
        // Columns 24 and 55 are the neighbours of the box, which spans 25 to 54.
        EXPECT_EQ(screen_row(10, 24, 1), "4");  // just left of the box: untouched
        EXPECT_EQ(screen_row(10, 55, 1), "5");
    };
    EXPECT_EQ(ask(keep_question, 1, 0, {key_f1, key_enter}), 1);
    EXPECT_EQ(topic_seen, 640);
    // Each row has 30 cells. The top is a corner, 10 lines, " Accept " with its blanks, 10 lines
    // and a corner; the text row has one blank before the 25 letters and two behind, the first of
    // which holds the cursor.
    EXPECT_EQ(seen,
              "\xC9" + std::string(10, '\xCD') + " Accept " + std::string(10, '\xCD') + "\xBB|" + "\xBA " +
                  keep_question + "  \xBA|" + "\xC8" + std::string(28, '\xCD') + "\xBC");
    EXPECT_EQ(cursor_column, 25 + 27);  // right after the default letter
    EXPECT_EQ(cursor_row, 11);
    EXPECT_EQ(shown, 1);
}

TEST_F(boxes, box_geometry_follows_the_longer_of_title_and_text) {
    struct geometry_case {
        const char* message;
        int width, column;
    };
    // The width is the longer of title and text plus 5, and the column is 40 - width / 2. 28
    // letters give 33 and 40 - 16 = 24; 73 letters give 78 and 40 - 39 = 1. Short texts fall back
    // on the 6 letters of the title.
    const geometry_case cases[] = {
        {"", 11, 35},  // "Accept" + 5
        {"Do it?", 11, 35},
        {"Do automatic setup (Y/N) ?>Y", 33, 24},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123", 78, 1},
    };
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(c.message);
        int left = -1, right = -1;
        on_help = [&](help_topic) {
            // The whole row is read, so a position in the string is also the screen column.
            const std::string top = screen_row(10);
            left = static_cast<int>(top.find('\xC9'));
            right = static_cast<int>(top.find('\xBB'));
        };
        ask(c.message, 0, 0, {key_f1, key_esc});
        EXPECT_EQ(left, c.column);
        EXPECT_EQ(right - left + 1, c.width);
    }
}

// Over a full-height dialog the boxes sit in the middle of the screen as it is, not at its top: a
// one-line box on rows 10 to 12 of 25, its rows shifted by half of what a taller screen has more.
TEST_F(boxes, boxes_are_centred_on_the_screen_as_it_is) {
    // The top is 10 + (rows - 25) / 2, rounded down: 40 rows give 10 + 7 = 17, and 100 rows give
    // 10 + 37 = 47.
    const struct { int rows, top; } cases[] = {{25, 10}, {40, 17}, {60, 27}, {100, 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        video_set_terminal_lines(c.rows);
        set_screen_rows(c.rows);
        int question_top = -1, message_top = -1;
        // Makes a help hook that stores the first row with a top left corner. It holds the pointer
        // by value, so it stays usable after top_of_box returns; the variable pointed to must
        // outlive the box.
        auto top_of_box = [&](int* top) {
            return [top](help_topic) {
                for (int y = 0; y < screen_rows() && *top < 0; ++y)
                    if (screen_row(y).find('\xC9') != std::string::npos) *top = y;
            };
        };
        on_help = top_of_box(&question_top);
        ask(keep_question, 0, 0, {key_f1, key_esc});
        on_help = top_of_box(&message_top);
        {
            scripted_keys script{key_f1, key_esc};
            message_box(640, box_warning, "%s", "It is done.");
        }
        EXPECT_EQ(question_top, c.top);
        EXPECT_EQ(message_top, c.top);
        // The number of rows is global, and later tests expect boxes from row 10 on a screen of
        // 25.
        set_screen_rows(25);
    }
    video_set_terminal_lines(25);
}

TEST_F(boxes, colour_key_runs_the_hook_and_redraws_in_new_colours) {
    // Changes all three colours at once, so a part of the box that was not redrawn keeps an old
    // value and shows up.
    box_color_setup = [](const char*) { box_colors[0] = 0x1F, box_colors[1] = 0x1E, box_colors[2] = 0x1A; };
    attribute border = 0, title_colour = 0, text = 0;
    on_help = [&](help_topic) {
        border = screen_attr(25, 10);
        // Column 36 is the blank before "Accept", which already belongs to the title and has its
        // colour.
        title_colour = screen_attr(36, 10);
        text = screen_attr(27, 11);
    };
    // F1 comes after the colour key, so the hook samples the redrawn box; 'n' then shows that the
    // prompt still takes answers.
    EXPECT_EQ(ask(keep_question, 1, 0, {color_key, key_f1, 'n'}), 0);
    EXPECT_EQ(border, 0x1F);
    EXPECT_EQ(title_colour, 0x1E);
    EXPECT_EQ(text, 0x1A);
}

TEST_F(boxes, colour_key_names_the_box_in_the_hook) {
    // The hook is a lambda without captures, which can reach a static but not a local variable. A
    // static survives repeated runs of the test, hence the clear.
    static std::vector<std::string> titles;
    titles.clear();
    box_color_setup = [](const char* title) { titles.push_back(title); };
    ask(keep_question, 1, 0, {color_key, key_enter});
    {
        scripted_keys script({color_key, key_esc});
        message_box(1, 0, "warn");
    }
    // The prompt passes its own title. The message box passes "*** Error ***" here although its
    // level is 0.
    EXPECT_EQ(titles, (std::vector<std::string>{"Accept", "*** Error ***"}));
}

TEST_F(boxes, default_colour_hook_edits_box_colours) {
    // Alt-F7, then in the setup: Down to "Title", Enter, Right in the palette, Enter, Esc.
    std::string list_title;
    on_help = [&](help_topic topic) {
        // Topic 1 belongs to the list of colour names and topic 2 to the palette; the test on the
        // topic keeps the row from being taken in the wrong window.
        if (topic == 1) list_title = screen_row(11, 10, 25);
    };
    color_setup_topics[0] = 1;
    color_setup_topics[1] = 2;
    // The first Esc closes the colour setup, the second the message box underneath.
    scripted_keys script({color_key, key_f1, key_down, key_enter, key_right, key_enter, key_esc, key_esc});
    message_box(5, 1, "Auto setup failed");
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(box_colors[0], 0x4F);
    // Right moves to the next attribute, 0x4F to 0x50. The neighbours keep their values, so the
    // entry picked by Down was the title alone.
    EXPECT_EQ(box_colors[1], 0x50);
    EXPECT_EQ(box_colors[2], 0x4E);
    EXPECT_EQ(list_title, "\xBA     *** Error ***     \xBA");
}

TEST_F(boxes, message_box_titles_text_and_only_esc_closes) {
    struct level_case {
        int level;
        const char* title;
    };
    // Level 1 is an error; 0 and anything below are warnings. Neither ends the program, unlike
    // levels from 2 up.
    const level_case cases[] = {{0, "*** Warning ***"}, {1, "*** Error ***"}, {-3, "*** Warning ***"}};
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.level);
        std::string row10, row11;
        int shown = -1;
        help_topic topic_seen = 0;
        on_help = [&](help_topic topic) {
            topic_seen = topic;
            row10 = screen_row(10);
            row11 = screen_row(11);
            shown = cursor_shown();
        };
        const cells before = memory();
        // Keys that would answer a prompt are in front to show that a message box passes over
        // them. Were one of them to close it, keys would be left in the script.
        scripted_keys script({key_enter, 'y', key_space, key_f1, key_up, key_esc});
        // The format is handled as in printf, so %li needs long arguments; a plain 1 would not
        // match it.
        message_box(480, c.level, "Value out of range (%li..%li)", 1L, 999L);
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(memory(), before);
        EXPECT_EQ(topic_seen, 480);
        // A message takes no input, so the cursor is hidden; the yes/no prompt shows it.
        EXPECT_EQ(shown, 0);
        const std::string text = "Value out of range (1..999)";  // 27 letters: the box is 32 wide at 24
        EXPECT_EQ(row11.substr(24, 32), "\xBA " + text + "  \xBA");
        const std::string t = std::string(" ") + c.title + " ";
        // The title is centred over the width, and its leading blank lies one cell before. 15
        // letters in 32 columns start at offset (32 - 15) / 2 = 8, so the blank is at 7.
        EXPECT_EQ(row10.substr(24 + (32 - static_cast<int>(std::strlen(c.title))) / 2 - 1, t.size()), t);
    }
}

TEST_F(boxes, wrap_lines_breaks_at_blanks_then_separators_then_the_width) {
    using lines = std::vector<std::string>;
    // "one two three" at 8 breaks at the second blank, which is dropped. Where no blank fits, a
    // separator stays at the end of its line: 10 characters of the path, then "DUKE.RTS". A blank
    // wins over a separator nearer the start. A line feed always breaks and keeps empty lines, and
    // width 0 works as 1, so each line takes at least one character.
    const struct {
        const char* text;
        int width;
        lines expected;
    } cases[] = {
        {"", 10, {""}},
        {"fits", 4, {"fits"}},
        {" Run failed", 20, {" Run failed"}},  // a leading blank stays
        {"one two three", 8, {"one two", "three"}},
        {"one   two", 4, {"one", "two"}},  // the blanks at a break go
        {"one two ", 7, {"one two"}},
        {"C:\\DUKE3D\\DUKE.RTS", 12, {"C:\\DUKE3D\\", "DUKE.RTS"}},
        {"/home/me/My Maps/x", 12, {"/home/me/My", "Maps/x"}},
        {"/home/me/games", 9, {"/home/me/", "games"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"top\nC:\\A.MAP: gone", 40, {"top", "C:\\A.MAP: gone"}},
        {"a\n\nb", 40, {"a", "", "b"}},
        {"xy", 0, {"x", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_lines(c.text, c.width), c.expected) << c.text << " at " << c.width;
}

TEST_F(boxes, long_text_wraps_in_a_taller_box) {
    const std::string long_text(150, 'm');
    std::vector<std::string> rows;
    on_help = [&](help_topic) {
        rows.clear();
        // Entry i is screen row 9 + i, one row above the box to one row below it.
        for (int r = 9; r <= 14; ++r) rows.push_back(screen_row(r));
    };
    scripted_keys script({key_f1, key_esc});
    message_box(1, 1, "%s", long_text.c_str());
    // Two lines: the box spans the screen on rows 10 to 13 and the rows around it are untouched.
    EXPECT_EQ(rows[0].substr(0, 3), "012");
    EXPECT_EQ(rows[1].substr(0, 3), "\xC9\xCD\xCD");
    // At full width the two blanks behind the text are given up: frame, blank, 77 letters and
    // frame fill the 80 columns. The remaining 150 - 77 = 73 letters go to the second line, padded
    // with 4 blanks.
    EXPECT_EQ(rows[2], "\xBA " + std::string(77, 'm') + "\xBA");
    EXPECT_EQ(rows[3], "\xBA " + std::string(73, 'm') + std::string(4, ' ') + "\xBA");
    EXPECT_EQ(rows[4].substr(0, 1), "\xC8");
    EXPECT_EQ(rows[5].substr(0, 3), "012");
}

TEST_F(boxes, a_second_line_names_the_file_and_the_reason) {
    const char first[] = "Can't make a backup of DUKE check \"backup path\"";
    const char second[] = "C:\\DUKE3D\\DUKE.RTS: No such file or directory";
    std::string row10, row11, row12, row13;
    on_help = [&](help_topic) {
        row10 = screen_row(10), row11 = screen_row(11), row12 = screen_row(12), row13 = screen_row(13);
    };
    scripted_keys script({key_f1, key_esc});
    // The texts are arguments of %s and not the format itself, so a percent sign in a file name
    // would be shown as it is.
    message_box(590, 1, "%s\n%s", first, second);
    // The box is as wide as the longer line (48 + 5) and two lines high, from row 10.
    const int width = static_cast<int>(std::strlen(first)) + 5, left = 40 - width / 2;
    EXPECT_EQ(row11.substr(left, width), "\xBA " + std::string(first) + "  \xBA");
    // The shorter line is padded to the right frame; the 3 taken off are the left frame, its blank
    // and the right frame.
    EXPECT_EQ(row12.substr(left, width),
              "\xBA " + std::string(second) + std::string(width - 3 - std::strlen(second), ' ') + "\xBA");
    EXPECT_EQ(row10.substr(left, 1), "\xC9");
    EXPECT_EQ(row13.substr(left, 1), "\xC8");
}

TEST_F(boxes, a_wrapped_question_keeps_the_cursor_after_its_last_line) {
    // The text is 101 letters long and must wrap. It breaks at the blank after the 60 q's, not
    // inside the r's, so the first line sets the box width.
    const std::string question = std::string(60, 'q') + " " + std::string(30, 'r') + " (Y/N) ?>Y";
    int column = -1, row = -1;
    on_help = [&](help_topic) { bios_get_cursor_pos(&column, &row); };
    EXPECT_EQ(ask(question.c_str(), 1, 0, {key_f1, key_enter}), 1);
    const int width = 60 + 5;
    // The box starts at 40 - 32 = 8 and its text at 10, so the cursor is at column 50, behind the
    // 40 letters of the second line.
    EXPECT_EQ(column, 40 - width / 2 + 2 + 40);  // "rrr... (Y/N) ?>Y" is 40 letters
    EXPECT_EQ(row, 12);
}

TEST_F(boxes, fatal_box_ends_the_program_with_its_level) {
    struct fatal_case {
        int level, exit_code;
    };
    // The level becomes the exit code, held at 255. An exit status has 8 bits on POSIX systems, so
    // 256 passed on as it is would come out as 0, which means success.
    const fatal_case cases[] = {{2, 2}, {3, 3}, {255, 255}, {256, 255}};
    // In this style the child runs the test program anew up to this statement instead of going on
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.level);
        auto fatal = [&] {
            // Enter is passed over even in a fatal box; Esc closes it, and message_box then exits
            // instead of returning.
            scripted_keys script({key_enter, key_esc});
            message_box(1, c.level, "Out of %s", "luck");
        };
        EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(c.exit_code), "");
    }
}

TEST_F(boxes, fatal_box_shows_its_title_and_the_cursor_at_the_end) {
    // In the child: a wrong title or a hidden cursor at the end changes the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fatal = [] {
        on_help = [](help_topic) {
            // _Exit runs no atexit handlers, so the code 10 reaches the parent unchanged.
            if (screen_row(10).find(" *** Fatal error *** ") == std::string::npos) std::_Exit(10);
        };
        // Runs during the normal exit from message_box, after the box has given up the cursor: 9
        // means that the cursor was still hidden.
        std::atexit([] {
            if (!cursor_shown()) std::_Exit(9);
        });
        scripted_keys script({key_f1, key_esc});
        message_box(1, 2, "Disk gone");
        // Reached only if message_box returns, so 8 tells that case from the two above.
        std::_Exit(8);
    };
    EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(2), "");
}

}  // namespace

namespace {

// The box of keep_question spans columns 25-54 on rows 10-12.
TEST_F(boxes, a_click_on_a_box_is_enter_in_a_prompt_and_esc_in_a_message) {
    // With 1 for Enter and 0 for Esc, the answer 1 proves that a click on the prompt counts as
    // Enter. Columns 24 and 55 and row 13 lie just outside the box, and button 2 is ignored even
    // on it, so those cases go on to 'n' and give 0.
    const struct {
        const char* what;
        std::initializer_list<key_code> events;  // for the prompt, which then reads 'n'
        int answer;
    } cases[] = {
        {"on the text", {click_at(30, 11)}, 1},
        {"on the frame's corners", {click_at(25, 10)}, 1},
        {"beside the box, other buttons",
         {click_at(24, 11), click_at(55, 11), click_at(40, 13), button_click_at(2, 30, 11), 'n'},
         0},
        {"the second press of a double click alone", {double_click_at(30, 11), 'n'}, 0},
    };
    // ask also checks that the script is used up, so a click that is ignored is read and dropped,
    // and one that answers does so at once.
    for (const auto& c : cases) EXPECT_EQ(ask(keep_question, 1, 0, c.events), c.answer) << c.what;

    // "warn" gives a box of 15 columns: 33-47.
    scripted_keys script({click_at(20, 11), click_at(47, 12)});
    message_box(1, 0, "warn");
    // The first click lies left of the box and is passed over; the second, on its bottom frame,
    // closes it. Had the first one closed it, an event would be left.
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(top_window, nullptr);
}

}  // namespace

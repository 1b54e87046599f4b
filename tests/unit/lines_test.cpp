// Loading text files into lines, walking them, and the text area's drawing and scrolling keys.
#include "viewers/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// Each test gets a fresh temporary tree mounted as drive C and a newly initialised 25-line screen,
// so files and screen contents do not leak from one test to the next. The fixture owns the loaded
// list through first, and load() replaces it.
struct lines_fixture : ::testing::Test {
    temp_tree tree;
    // Head of the list from the latest load(), or null. A test that frees the list itself must set
    // this back to null, because TearDown() frees it again.
    text_line* first = nullptr;
    void SetUp() override {
        mount_drives("C=" + tree.root());
        video_set_terminal_lines(25);
        bios_set_video_mode(3);
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
    }
    // A test that loaded nothing arrives here with null, which lines_free() has to accept, as it
    // does on the first load().
    void TearDown() override { lines_free(first); }
    // Loads a file of that content and returns its lines' texts.
    std::vector<std::string> load(const std::string& content) {
        tree.write("TEXT.TXT", content);
        // The previous list dies here, so any text_line pointer a test kept from an earlier load()
        // is dangling and has to be set from first again.
        lines_free(first);
        first = lines_load("C:\\TEXT.TXT");
        std::vector<std::string> texts;
        for (const text_line* l = first; l; l = l->next) texts.push_back(l->text);
        return texts;
    }
};

using strings = std::vector<std::string>;

// Tabs fill up to the next multiple of 8 columns: after "abc" a tab gives 5 blanks, while after 8
// characters it gives a full 8, never zero. Ctrl-Z stops the reading even in the middle of a line,
// and the text before it still counts as a line.
TEST_F(lines_fixture, tabs_line_ends_and_the_end_of_the_file) {
    const struct {
        const char* name;
        std::string content;
        strings expected;
    } cases[] = {
        {"tab in column 0", "\tx\n", {"        x"}},
        {"tab after 3", "abc\tx\n", {"abc     x"}},
        {"tab after 8", "12345678\tx\n", {"12345678        x"}},
        {"two tabs", "a\t\tb\n", {"a               b"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"lone CR dropped", "a\rb\n", {"ab"}},
        {"empty lines", "\n\nx\n", {"", "", "x"}},
        {"last line without LF", "one\ntwo", {"one", "two"}},
        {"Ctrl-Z ends the text",
         "one\ntwo\x1a"
         "three\n",
         {"one", "two"}},
        {"control characters kept",
         "a\x01"
         "b\n",
         {"a\x01"
          "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(load(c.content), c.expected) << c.name;
    // Both line end styles must give the same texts, so a stray CR at a line's end would show up
    // here.
    EXPECT_EQ(load("one\r\ntwo\r\n"), load("one\ntwo\n"));
}

TEST_F(lines_fixture, lines_are_numbered_and_linked_both_ways) {
    // The last line has no LF on purpose: it must be numbered and linked like the others.
    load("a\nb\nc");
    ASSERT_NE(first, nullptr);
    const text_line* l = first;
    EXPECT_EQ(l->previous, nullptr);
    for (unsigned n = 1; n <= 3; ++n) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->number, n);
        EXPECT_EQ(l->flags, 0);
        if (l->next) { EXPECT_EQ(l->next->previous, l); }
        // The step is left out on the third round, so that l still points to the last line for the
        // check of its null next pointer below.
        if (n < 3) l = l->next;
    }
    EXPECT_EQ(l->next, nullptr);
}

// The longest line that loads has 499 characters. A longer one is dropped together with everything
// after it, so "b" is missing too, while the lines before it stay loaded.
TEST_F(lines_fixture, a_line_of_500_characters_ends_the_loading_before_it) {
    EXPECT_EQ(load("a\n" + std::string(499, 'x') + "\nb\n"), (strings{"a", std::string(499, 'x'), "b"}));
    EXPECT_EQ(load("a\n" + std::string(500, 'x') + "\nb\n"), strings{"a"});
    // The limit also holds for a last line that no LF ends.
    EXPECT_EQ(load("a\nb\n" + std::string(600, 'x')), (strings{"a", "b"}));
    // Tabs count as the blanks they become.
    EXPECT_EQ(load("a\n" + std::string(62, '\t') + "123\nb\n"), (strings{"a", std::string(496, ' ') + "123", "b"}));
    // 62 tabs make 496 blanks, so three more characters reach the allowed 499 and a fourth makes
    // 500.
    EXPECT_EQ(load("a\n" + std::string(62, '\t') + "1234\nb\n"), strings{"a"});
    // Here the tab itself crosses the limit: from column 499 it would fill up to column 504.
    EXPECT_EQ(load("a\n" + std::string(499, 'x') + "\tb\n"), strings{"a"});
}

// Answers every key wait with Esc and keeps the screen as it was at the first one.
struct error_box_watch {
    // Static, because the hook is a lambda without captures and can reach no members of an
    // instance. The constructor resets both values, since they outlive each watch.
    static inline int waits = 0;
    static inline std::string screen;
    // Member initialisers run before the constructor's body, so this saves the hook that was in
    // place before the body replaces it.
    key_poll_function old = key_poll_hook;
    error_box_watch() {
        waits = 0;
        screen.clear();
        key_poll_hook = []() -> key_code {
            // Just the first wait copies the screen, so a later one cannot overwrite the picture
            // of the box.
            if (waits++ == 0) screen = screen_text();
            return key_esc;
        };
    }
    ~error_box_watch() { key_poll_hook = old; }
};

TEST_F(lines_fixture, nothing_to_show_gives_none_without_a_message) {
    error_box_watch watch;
    EXPECT_EQ(lines_load("C:\\MISSING.TXT"), nullptr);
    EXPECT_EQ(lines_load(""), nullptr);
    EXPECT_EQ(lines_load(nullptr), nullptr);
    tree.write("EMPTY.TXT", "");
    EXPECT_EQ(lines_load("C:\\EMPTY.TXT"), nullptr);
    // An error box waits for a key, so no waits means that none of the five calls opened one.
    EXPECT_EQ(watch.waits, 0);
}

// Line numbers go up to 65535, the largest 16-bit value. One line more rejects the whole file with
// an error box, unlike an over-long line, which keeps the lines before it.
TEST_F(lines_fixture, more_lines_than_numbers_do_not_fit) {
    error_box_watch watch;
    std::string content;
    for (long i = 0; i < lines_max_count; ++i) content += "x\n";
    EXPECT_EQ(load(content).size(), 65535u);
    EXPECT_EQ(watch.waits, 0);
    EXPECT_EQ(load(content + "one too many").size(), 0u);
    EXPECT_EQ(watch.waits, 1);
    EXPECT_NE(watch.screen.find("File to large: C:\\TEXT.TXT"), std::string::npos) << watch.screen;
    EXPECT_NE(watch.screen.find("*** Error ***"), std::string::npos) << watch.screen;
    EXPECT_EQ(screen_text().find("File to large"), std::string::npos);  // the box is gone again
}

TEST_F(lines_fixture, goto_finds_a_number_from_any_line) {
    std::string content;
    for (int i = 1; i <= 200; ++i) content += "line " + std::to_string(i) + "\n";
    load(content);
    text_line* l120 = lines_goto(first, 120);
    ASSERT_NE(l120, nullptr);
    EXPECT_EQ(l120->number, 120);
    EXPECT_STREQ(l120->text, "line 120");
    // No line has the number 0, and the call returns the line it was given.
    EXPECT_EQ(lines_goto(l120, 0), l120);
    EXPECT_EQ(lines_goto(l120, 7)->number, 7);
    EXPECT_EQ(lines_goto(l120, 1), first);
    EXPECT_EQ(lines_goto(first, 57)->number, 57);
    EXPECT_EQ(lines_goto(l120, 5000)->number, 200);  // beyond the end: the last line
    EXPECT_EQ(lines_goto(nullptr, 3), nullptr);
    // Any line of a list frees the whole list.
    lines_free(l120);
    // The list is already gone, and without this TearDown() would free it a second time.
    first = nullptr;
}

struct text_area : lines_fixture {
    text_view view;
    void SetUp() override {
        lines_fixture::SetUp();
        view.height = 21;
        view.marker = 0x4E;
    }
};

// With a height of 21 the text area covers rows 3 to 23 and columns 1 to 78. Note the argument
// orders: screen_row() takes the row first, screen_attr() the column first.
TEST_F(text_area, draws_from_the_offset_marks_and_blank_rows) {
    load("first line\n" + std::string(100, 'a') + "b\nmarked\n");
    // Bit 0 of the flags marks a line, which is then drawn in view.marker instead of the current
    // attribute.
    first->next->next->flags |= 1;
    set_attr(0x17);
    view.horizontal_offset = 3;
    lines_draw(view, first);
    EXPECT_EQ(screen_row(3, 1, 78), std::string("st line") + std::string(71, ' '));
    EXPECT_EQ(screen_row(4, 1, 78), std::string(78, 'a'));
    EXPECT_EQ(screen_row(5, 1, 78), "ked" + std::string(75, ' '));
    EXPECT_EQ(screen_attr(1, 3), 0x17);
    // The marker colour reaches the last column, far beyond the three letters left of "marked".
    EXPECT_EQ(screen_attr(78, 5), 0x4E);
    EXPECT_EQ(screen_row(6, 1, 78), std::string(78, ' '));
    EXPECT_EQ(screen_attr(40, 23), 0x17);
    EXPECT_EQ(screen_row(24, 0, 80), std::string(80, ' '));  // below the text area
    EXPECT_EQ(screen_row(3, 0, 1), " ");                     // left of it
    // Drawing the marked line uses another attribute, so the caller's one must be back afterwards.
    EXPECT_EQ(get_attr(), 0x17);
    // An offset past the end of a line shows it blank.
    view.horizontal_offset = 50;
    lines_draw(view, first);
    EXPECT_EQ(screen_row(3, 1, 78), std::string(78, ' '));
    // That line has 101 characters; from offset 50 on, 50 times "a" and the "b" remain.
    EXPECT_EQ(screen_row(4, 1, 51), std::string(50, 'a') + "b");
}

// A page moves by the height less one, so one line stays visible: from 2, PgDn goes to 22.
// Ctrl-End puts the last line itself at the top, and from there Down and PgDn do not move.
TEST_F(text_area, scrolling_keys_move_the_top_within_the_list) {
    std::string content;
    for (int i = 1; i <= 100; ++i) content += std::to_string(i) + "\n";
    load(content);
    text_line* top = first;
    const struct {
        key_code key;
        unsigned top;
    } steps[] = {
        {key_up, 1},         {key_down, 2},   {key_pgdn, 22},  {key_pgup, 2}, {key_pgup, 1},
        {key_ctrl_end, 100}, {key_down, 100}, {key_pgdn, 100}, {key_up, 99},  {key_ctrl_home, 1},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(lines_key(s.key, view, top));
        EXPECT_EQ(top->number, s.top) << "key " << std::hex << s.key;
    }
    EXPECT_FALSE(lines_key('x', view, top));
    EXPECT_EQ(top->number, 1);
}

// A view may hold more lines than a 16-bit signed count reaches.
TEST_F(text_area, ctrl_end_and_ctrl_home_reach_the_ends_of_65000_lines_in_one_press) {
    // Each LF alone makes an empty line, so this gives 65000 lines, well past 32767.
    load(std::string(65000, '\n'));
    text_line* top = first;
    ASSERT_TRUE(lines_key(key_ctrl_end, view, top));
    EXPECT_EQ(top->number, 65000);
    EXPECT_EQ(top->next, nullptr);
    ASSERT_TRUE(lines_key(key_ctrl_home, view, top));
    EXPECT_EQ(top, first);
}

TEST_F(text_area, sideways_keys_keep_the_offset_in_range) {
    load("short\n" + std::string(400, 'x') + "\n");
    text_line* top = first;
    // More presses than the limit of 250 allows, so the offset must stop there.
    for (int i = 0; i < 300; ++i) lines_key(key_right, view, top);
    EXPECT_EQ(view.horizontal_offset, 250);
    lines_key(key_home, view, top);
    EXPECT_EQ(view.horizontal_offset, 0);
    lines_key(key_left, view, top);
    EXPECT_EQ(view.horizontal_offset, 0);
    // End shows the end of the longest line of the page, even past the Right limit.
    lines_key(key_end, view, top);
    // This is 323: the window then shows the last 77 characters and one blank column after them.
    EXPECT_EQ(view.horizontal_offset, 400 - 78 + 1);
    lines_key(key_right, view, top);
    // Beyond its own limit Right neither moves on nor pulls the offset back to 250.
    EXPECT_EQ(view.horizontal_offset, 400 - 78 + 1);
    lines_key(key_left, view, top);
    EXPECT_EQ(view.horizontal_offset, 400 - 78);
    // A page whose lines all fit goes back to 0.
    lines_key(key_down, view, top);
    lines_key(key_down, view, top);
    EXPECT_EQ(top->number, 2);
    // The offset is still 322 from before, so the 0 expected below comes from End itself. A line
    // of 77 characters gives 77 - 78 + 1 = 0, and one of 78 gives 1.
    load("a\n" + std::string(77, 'y') + "\n");
    top = first;
    lines_key(key_end, view, top);
    EXPECT_EQ(view.horizontal_offset, 0);
    load(std::string(78, 'y') + "\n");
    top = first;
    lines_key(key_end, view, top);
    EXPECT_EQ(view.horizontal_offset, 1);
}

TEST_F(text_area, f1_shows_the_views_help_topic) {
    // Static, so that the lambda can set it without a capture. F1 must count as a handled key and
    // pass on the topic 440.
    static help_topic shown = 0;
    auto* old = help_show_hook;
    help_show_hook = [](help_topic topic) { shown = topic; };
    load("x\n");
    text_line* top = first;
    EXPECT_TRUE(lines_key(key_f1, view, top));
    EXPECT_EQ(shown, 440);
    // The hook is global and has to be put back for the tests that follow. The EXPECT checks above
    // do not end the test on failure, so this line is still reached.
    help_show_hook = old;
}

}  // namespace

// The line editor: first-key-clears, insert and overwrite, every editing key, scrolling, exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/getlin.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/text_screen.h"

namespace {

// The line editor runs on scripted keys, and the tests compare the text left in the buffer, the
// key that ended the edit, and the field and cursor on the screen. Bytes behind the permitted
// length hold a sentinel, so a write too far shows up. Insert mode and other settings live in the
// global line_edit_state and outlast an edit, which is why it is reset around each test. Key
// filters double as probes, because they run after a key is read and before it takes effect.
constexpr uint8_t sentinel = 0x55;

struct line_editor : ::testing::Test {
    // Larger than the longest text of 250 characters and its NUL, so there is room behind it to
    // notice an overrun.
    char buffer[300];

    void SetUp() override {
        reset_text_screen();
        key_poll_hook = poll_key;
        key_filter_hook = nullptr;
        line_edit_state = line_edit_state_rec{};
    }
    void TearDown() override { line_edit_state = line_edit_state_rec{}; }

    // Edits text with the keys; the buffer beyond max_length is filled with a sentinel.
    key_code edit(const std::string& text, std::initializer_list<key_code> keys, int max_length = 40, int width = 20,
                  int x = 2, int y = 3) {
        std::memset(buffer, sentinel, sizeof buffer);
        // The extra byte is the terminating NUL; without it the editor would read on into the
        // sentinels.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        scripted_keys script(keys);
        key_code key = get_line_fresh(x, y, width, max_length, buffer);
        // Keys left over mean that an earlier key ended the edit, so the test did not exercise
        // what it lists.
        EXPECT_EQ(script.left(), 0u) << "the edit ended before its last key";
        int limit = max_length > line_max_length ? line_max_length : max_length;
        // The text may fill limit characters plus a NUL, so the check starts one past that. With a
        // maximum of 5 and the text "abcde", indexes 0 to 5 may change and 6 is the first that may
        // not. A starting text longer than the limit moves the start up, since its own bytes are
        // there already.
        for (int i = std::max<int>(limit, static_cast<int>(text.size())) + 1; i < static_cast<int>(sizeof buffer); ++i)
            if (static_cast<uint8_t>(buffer[i]) != sentinel) {
                ADD_FAILURE() << "written beyond the maximum length at " << i;
                break;
            }
        return key;
    }
    static int cursor_column() {
        int column = 0, row = 0;
        bios_get_cursor_pos(&column, &row);
        return column;
    }
};

TEST_F(line_editor, editing_keys) {
    // The last two fields have defaults, so a row names a length or overwrite mode only where it
    // matters.
    struct edit_case {
        const char* what;
        const char* text;
        std::vector<key_code> keys;  // Enter is appended
        const char* result;
        int max_length = 40;
        uint8_t insert_mode = 1;
    };
    // Each edit starts at column 0 with first-key-clears armed, so rows that type into existing
    // text first move the cursor. In "ctrl-t on blanks", End goes to 9, word left to 6 and two
    // Lefts to 4; Ctrl-T removes the blanks at 4 and 5 and leaves "one two". From the middle of
    // "one two", at 1, it removes "ne " and leaves "otwo".
    const edit_case cases[] = {
        {"first key clears", "hello", {'x'}, "x"},
        {"first key after a move does not clear", "hello", {key_right, 'x'}, "hxello"},
        {"insert", "hello", {key_end, key_left, 'x'}, "hellxo"},
        {"overwrite", "hello", {key_end, key_left, 'x'}, "hellx", 40, 0},
        {"overwrite at the end extends", "ab", {key_end, 'x', 'y'}, "abxy", 40, 0},
        {"insert pushes the last character out", "abcde", {key_home, 'X'}, "Xabcd", 5},
        {"full text ignores characters at the end", "abc", {key_end, 'x'}, "abc", 3},
        {"typing stops at the maximum", "", {'a', 'b', 'c', 'd'}, "abc", 3},
        {"backspace", "abc", {key_end, key_backspace}, "ab"},
        {"backspace in the middle", "abc", {key_right, key_right, key_backspace}, "ac"},
        {"backspace at 0 does nothing but ends first-key-clears", "abc", {key_backspace, 'x'}, "xabc"},
        {"del", "abc", {key_del}, "bc"},
        {"ctrl-g", "abc", {key_right, key_ctrl_g}, "ac"},
        {"del at the end", "abc", {key_end, key_del}, "abc"},
        {"left at 0", "abc", {key_left, 'x'}, "xabc"},
        {"ctrl-s", "abc", {key_end, key_ctrl_s, key_ctrl_s, 'x'}, "axbc"},
        {"right stops at the end", "ab", {key_right, key_right, key_right, 'x'}, "abx"},
        {"ctrl-d", "ab", {key_ctrl_d, 'x'}, "axb"},
        {"home", "abc", {key_end, key_home, 'x'}, "xabc"},
        {"ctrl-y", "hello", {key_ctrl_y, 'x'}, "x"},
        {"ins toggles to overwrite", "abc", {key_ins, 'x'}, "xbc"},
        {"ins toggles back", "abc", {key_ins, 'x', key_ins, 'y'}, "xybc"},
        {"word right", "one two  three", {key_ctrl_right, 'x'}, "one xtwo  three"},
        {"word right over several blanks", "one two  three", {key_ctrl_right, key_ctrl_right, 'x'}, "one two  xthree"},
        {"word right stops at the end", "one two", {key_ctrl_f, key_ctrl_f, key_ctrl_f, 'x'}, "one twox"},
        {"word right from a blank", "ab   cd", {key_right, key_right, key_ctrl_f, 'x'}, "ab   xcd"},
        {"word left from the end", "one two  three", {key_end, key_ctrl_left, 'x'}, "one two  xthree"},
        {"word left twice", "one two  three", {key_end, key_ctrl_left, key_ctrl_left, 'x'}, "one xtwo  three"},
        {"word left from a word start", "one two", {key_ctrl_right, key_ctrl_a, 'x'}, "xone two"},
        {"word left over trailing blanks", "abc   ", {key_end, key_ctrl_a, 'x'}, "xabc   "},
        {"word left at 0", "abc", {key_ctrl_a, 'x'}, "xabc"},
        {"ctrl-t deletes the word and its blanks", "one two  three", {key_ctrl_t}, "two  three"},
        {"ctrl-t from the middle of a word", "one two", {key_right, key_ctrl_t}, "otwo"},
        {"ctrl-t on blanks", "one   two", {key_end, key_ctrl_left, key_left, key_left, key_ctrl_t}, "one two"},
        {"ctrl-t on the last word", "one two", {key_ctrl_f, key_ctrl_t}, "one "},
        {"other control characters are ignored", "abc", {2, 0x0A, 0x1F, 'x'}, "xabc"},
    };
    for (const edit_case& c : cases) {
        // Set for each case, because the rows with Ins toggle the mode and the change would carry
        // over to the next row.
        line_edit_state.insert_mode = c.insert_mode;
        std::memset(buffer, sentinel, sizeof buffer);
        std::strcpy(buffer, c.text);
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        script.push(key_enter);
        EXPECT_EQ(get_line_fresh(2, 3, 20, c.max_length, buffer), key_enter) << c.what;
        EXPECT_STREQ(buffer, c.result) << c.what;
        // The appended Enter must be the key that ended the edit, with nothing left in the script.
        EXPECT_EQ(script.left(), 0u) << c.what;
        for (int i = std::max<int>(c.max_length, static_cast<int>(std::strlen(c.text))) + 1; i < 60; ++i)
            ASSERT_EQ(static_cast<uint8_t>(buffer[i]), sentinel) << c.what << " wrote at " << i;
    }
}

TEST_F(line_editor, insert_mode_is_kept_between_edits) {
    edit("abc", {key_ins, key_enter});
    EXPECT_EQ(line_edit_state.insert_mode, 0);
    // Right moves to 1 and 'x' replaces the 'b'. Had the second edit gone back to insert mode, the
    // text would be "axbc".
    edit("abc", {key_right, 'x', key_enter});
    EXPECT_STREQ(buffer, "axc");
}

TEST_F(line_editor, every_edit_starts_at_the_start_of_the_text) {
    edit("abcdef", {key_end, key_enter});
    // The cursor is left at 6 on purpose. If the next edit took it over, 'x' would land at the end
    // and not after the 'a'.
    EXPECT_EQ(line_edit_state.cursor, 6);
    edit("abcdef", {key_right, 'x', key_enter});
    EXPECT_STREQ(buffer, "axbcdef");
}

TEST_F(line_editor, keys_that_end_the_edit) {
    const key_code enders[] = {key_enter, key_esc, key_tab,   key_up,     key_down,      key_pgup,     key_pgdn,
                               key_f1,    key_f10, key_alt_x, key_alt_f7, key_shift_tab, key_ctrl_pgdn};
    for (key_code k : enders) {
        // Each key comes first in its edit, while first-key-clears is still armed; the text must
        // survive that as well.
        EXPECT_EQ(edit("text", {k}), k) << std::hex << k;
        EXPECT_STREQ(buffer, "text") << std::hex << k;
    }
}

TEST_F(line_editor, trim_on_exit_removes_trailing_blanks) {
    // The option stays in force for both edits below, showing that Esc trims just as Enter does
    // and that leading blanks stay.
    set_line_options(trim_on_exit);
    EXPECT_EQ(edit("abc   ", {key_enter}), key_enter);
    EXPECT_STREQ(buffer, "abc");
    edit("  a b  ", {key_esc});
    EXPECT_STREQ(buffer, "  a b");
    set_line_options(0);
    edit("abc   ", {key_enter});
    EXPECT_STREQ(buffer, "abc   ");
}

TEST_F(line_editor, maximum_length_is_clamped_to_250) {
    // The buffer is prepared by hand so that the 260 keys can be generated in a loop. The limit
    // asked for is 400; 250 characters are kept, the NUL goes to index 250, and 251 is the first
    // byte that must be untouched.
    std::memset(buffer, sentinel, sizeof buffer);
    buffer[0] = 0;
    scripted_keys script;
    for (int i = 0; i < 260; ++i) script.push('a' + i % 26);
    script.push(key_enter);
    EXPECT_EQ(get_line_fresh(0, 0, 70, 400, buffer), key_enter);
    EXPECT_EQ(std::strlen(buffer), 250u);
    for (size_t i = 251; i < sizeof buffer; ++i) ASSERT_EQ(static_cast<uint8_t>(buffer[i]), sentinel) << i;
}

TEST_F(line_editor, field_shows_the_text_padded_in_the_current_attribute) {
    // Field coordinates count from this origin. Position (3, 1) with width 8 is therefore screen
    // row 3, columns 13 to 20, inside the X characters that start at column 10.
    set_origin(10, 2);
    put_string_at(0, 1, "XXXXXXXXXXXXXXXXXXXX");
    // Set after the X characters are written, so they keep attribute 7 and the edge of the field
    // can be told by its colour.
    set_attr(0x1E);
    edit("abc", {key_right, key_enter}, 40, 8, 3, 1);
    EXPECT_EQ(screen_row(3, 10, 20), "XXXabc     XXXXXXXXX");
    for (int x = 13; x < 21; ++x) EXPECT_EQ(screen_attr(x, 3), 0x1E) << x;
    EXPECT_EQ(screen_attr(21, 3), 7);
    EXPECT_EQ(cursor_column(), 14);  // relative to the origin, after one Right
}

// Notes the hardware cursor and the field each time the editor reads a key.
std::vector<int> cursor_columns;
// Entry i of both lists shows the screen after i keys have taken effect, because the filter sees a
// key before the editor acts on it.
std::vector<std::string> fields;
// A filter receives nothing but the key, so the position of the field has to reach note_display
// through globals.
int field_x, field_y, field_w;
key_code note_display(key_code k) {
    int column = 0, row = 0;
    bios_get_cursor_pos(&column, &row);
    cursor_columns.push_back(column);
    fields.push_back(screen_row(field_y, field_x, field_w));
    return k;
}

TEST_F(line_editor, narrow_field_keeps_a_margin_of_three) {
    cursor_columns.clear();
    fields.clear();
    field_x = 5, field_y = 4, field_w = 10;
    set_line_key_filter(note_display);
    std::string typed = "abcdefghijklmnopqrst";
    scripted_keys script;
    script.push_text(typed);
    script.push(key_home);
    script.push(key_enter);
    std::memset(buffer, 0, sizeof buffer);
    get_line_fresh(field_x, field_y, field_w, 40, buffer);
    // One note for each of the 20 letters, one for Home and one for Enter.
    ASSERT_EQ(cursor_columns.size(), typed.size() + 2);
    for (size_t i = 0; i <= typed.size(); ++i) {
        // A width of 10 less the margin of 3 lets the cursor go 7 cells into the field. From then
        // on the text moves instead: after 20 letters the first 13 are scrolled out and the field
        // starts with 'n'.
        int expected = field_x + static_cast<int>(i < 7 ? i : 7);  // never past the eighth cell
        EXPECT_EQ(cursor_columns[i], expected) << i;
    }
    EXPECT_EQ(fields[8], "bcdefgh   ");  // each further character scrolls by one
    EXPECT_EQ(fields[20], "nopqrst   ");
    EXPECT_EQ(fields[21], "abcdefghij");  // Home scrolls back
    EXPECT_EQ(cursor_columns[21], field_x);
    EXPECT_STREQ(buffer, typed.c_str());
}

TEST_F(line_editor, full_width_field_has_no_margin) {
    struct margin_case {
        int width, max_length, cursor_limit;
    };
    // With 40 of 40 the whole text fits and the cursor may stand just behind the field. Width 4
    // has no margin either, although the text is longer, while width 5 keeps three cells free and
    // stops at 2.
    for (margin_case c : {margin_case{40, 40, 40}, margin_case{4, 10, 4}, margin_case{5, 10, 2}}) {
        cursor_columns.clear();
        fields.clear();
        field_x = 1, field_y = 2, field_w = c.width;
        set_line_key_filter(note_display);
        scripted_keys script;
        for (int i = 0; i < c.max_length; ++i) script.push('a' + i);
        script.push(key_enter);
        std::memset(buffer, 0, sizeof buffer);
        get_line_fresh(field_x, field_y, c.width, c.max_length, buffer);
        int highest = 0;
        for (int col : cursor_columns) highest = std::max(highest, col - field_x);
        EXPECT_EQ(highest, c.cursor_limit) << c.width << "/" << c.max_length;
        // The last note is taken at Enter, after all characters. It must equal the highest column,
        // so the cursor stays at its limit while the text scrolls.
        EXPECT_EQ(cursor_columns.back() - field_x, c.cursor_limit) << c.width << "/" << c.max_length;
    }
}

key_code swallow_q(key_code k) {
    if (k == 'q') {
        // The editor must not redraw before the next key: leave a mark in the field.
        put_char_at(2, 3, '#');
        return 0;
    }
    // If the mark is still there when the next key arrives, the swallowed key caused no redraw.
    // The mark stands at (2, 3), the default field position of edit.
    if (screen_row(3, 2, 1) == "#") fields.push_back("mark kept");
    return k;
}

TEST_F(line_editor, a_filter_that_swallows_a_key_leaves_no_trace) {
    fields.clear();
    set_line_key_filter(swallow_q);
    // The first 'q' leaves a mark that is still there at 'x'; handling 'x' redraws the field and
    // removes it. The second 'q' marks it again and Enter finds that mark, so there are two
    // entries.
    EXPECT_EQ(edit("hello", {'q', 'x', 'q', key_enter}), key_enter);
    EXPECT_STREQ(buffer, "x");  // the swallowed key did not end first-key-clears
    EXPECT_EQ(fields, (std::vector<std::string>{"mark kept", "mark kept"}));
}

key_code blank_to_ctrl_t(key_code k) { return k == ' ' ? key_ctrl_t : k; }

TEST_F(line_editor, filter_replaces_keys) {
    set_line_key_filter(blank_to_ctrl_t);
    edit("one two", {key_home, ' ', key_enter});
    EXPECT_STREQ(buffer, "two");
    set_line_key_filter(nullptr);
    // Without the filter the blank is typed as text. Home has already ended first-key-clears, so
    // it goes in front and the old text stays.
    edit("one two", {key_home, ' ', key_enter});
    EXPECT_STREQ(buffer, " one two");
}

TEST_F(line_editor, edit_keys) {
    // The plain numbers are control characters, for example 1 for Ctrl-A and 0x14 for Ctrl-T.
    // Enter counts as an edit key here although it ends an edit.
    const key_code edit_keys[] = {8, key_del, key_left, key_right, key_home,      key_end,       13, 1, 0x13, 4,
                                  6, 0x19,    7,        0x14,      key_ctrl_left, key_ctrl_right};
    for (key_code k : edit_keys) EXPECT_EQ(is_edit_key(k), k) << std::hex << k;
    // Ins is among the others even though the editor acts on it, and so are characters that would
    // be typed. The result is the key itself or 0.
    const key_code others[] = {'a', ' ', 27, 9, 2, key_ins, key_up, key_f1, key_shift_tab, key_pgdn};
    for (key_code k : others) EXPECT_EQ(is_edit_key(k), 0) << std::hex << k;
}

}  // namespace

// The general form items: text in a buffer and in an allocated string, numbers with a range, and
// choice lists; their widths, what they show and how they edit.
#include "forms/w_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/listsel.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/getlin.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Fixture around one form at a time: place() builds it and the tests read the result back through
// field(). SetUp puts the global hooks, colours, editor state and recorded frames back to known
// values, because they outlive a single test.
struct form_items : ::testing::Test {
    // Made by place() and deleted by TearDown. A test that must drop the form earlier deletes it
    // itself and sets this to null, or TearDown would delete it a second time.
    w_input* form = nullptr;

    void SetUp() override {
        reset_text_screen();
        key_poll_hook = text_frame_poll;
        key_filter_hook = nullptr;
        help_show_hook = nullptr;
        line_edit_state = line_edit_state_rec{};
        default_form_colors = builtin_form_colors;
        text_frames.clear();
    }
    void TearDown() override {
        delete form;
        while (top_window) close_window();
        key_poll_hook = poll_key;
    }

    // Puts the item alone into a drawn form of width 60 at the centre (row 11 of the screen, data
    // field from column 10 + 2 + prompt length + 1).
    w_i_item* place(w_i_item* item) {
        // The former form and its window go first, so that after another call the new form is
        // again the only window, which the top_window->next checks rely on.
        delete form;
        form = new w_input(0, 0, 60, 0, 0, "Form");
        form->add(item);
        form->draw_all();
        return item;
    }
    // Field text as the form shows it.
    std::string field(const w_i_item* item) const {
        // Row y + 1 lies just below the top border. The result has data_width characters, so
        // expected strings must include the padding blanks.
        return screen_row(form->y + 1, form->x + 2 + item->prompt_column, item->data_width);
    }
};

// --- Widths ---

TEST_F(form_items, text_length_rule) {
    // Lengths up to 4 get their own width, 5 gets the full 20, and from 6 on it is half the
    // length, rounded down and limited to 20: 39 gives 19, while 87 / 2 = 43 is cut to 20.
    const struct {
        int length, width;
    } cases[] = {{0, 0}, {1, 1}, {4, 4}, {5, 20}, {6, 3}, {30, 15}, {39, 19}, {40, 20}, {87, 20}, {250, 20}};
    for (const auto& c : cases) EXPECT_EQ(text_default_width(c.length), c.width) << c.length;
}

TEST_F(form_items, text_fields_in_a_form) {
    char buffer[31] = "";
    // With a requested width of 0 the form is sized from the default width: 3 columns for the
    // prompt and its blank, the default width, and 4 more. The field then takes the item's length,
    // at least 6 cells, as far as the row has room: length 30 gets 15 cells in a form of 22
    // columns.
    const struct {
        int length, requested_width, default_width, data_width, form_width;
    } cases[] = {
        // 5 asks for 20 cells, so the form is made wide enough, but its field is 6 cells.
        {5, 0, 20, 6, 3 + 20 + 4},   {4, 60, 4, 6, 60},
        {4, 0, 4, 4, 3 + 4 + 4},  // no room for 6: the row's width limits it
        {30, 60, 15, 30, 60},     // room for all 30
        {30, 0, 15, 15, 3 + 15 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        w_input f(0, 0, c.requested_width, 0, 0, "T");
        auto* item = new w_i_str(0, "P:", buffer, c.length);
        EXPECT_EQ(item->default_width(), c.default_width);
        f.add(item);
        f.layout();
        EXPECT_EQ(item->data_width, c.data_width);
        EXPECT_EQ(f.width, c.form_width);
        f.clear_items();
    }
}

// --- w_i_str ---

TEST_F(form_items, text_typed_longer_than_the_field_is_cut_at_its_buffer) {
    // Two char arrays have no padding between them, so guard starts at the byte after buffer and
    // an overrun by the editor changes one of its G's.
    struct {
        char buffer[6];
        char guard[10];
    } b;
    std::memset(&b, 'G', sizeof b);
    std::strcpy(b.buffer, "ab");
    auto* item = static_cast<w_i_str*>(place(new w_i_str(0, "Name:", b.buffer)));
    // No length is passed here: it comes from the array's size, 6 bytes less one for the closing
    // null.
    EXPECT_EQ(item->max_length, 5);
    scripted_keys keys;
    // The first letter typed replaces the old "ab". Of the twelve letters five fit, and after End
    // the field is still full, so xyz is dropped as well.
    keys.push_text("abcdefghijkl");
    keys.push(key_end);
    keys.push_text("xyz");
    keys.push(key_enter);
    EXPECT_EQ(item->edit(), key_enter);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_STREQ(b.buffer, "abcde");
    EXPECT_EQ(std::string(b.guard, sizeof b.guard), std::string(sizeof b.guard, 'G'));
    EXPECT_EQ(field(item), "abcde ");
}

TEST_F(form_items, a_text_item_shows_its_buffer_and_edits_it_in_place) {
    char buffer[88] = "C:\\DUKE3D";
    auto* item = place(new w_i_str(180, "Default path:", buffer));
    EXPECT_EQ(field(item).substr(0, 10), "C:\\DUKE3D ");
    // End first keeps the old text and sets the cursor behind it; a character typed at once would
    // replace the whole path. Down ends the edit and is handed back as the result.
    scripted_keys keys{key_end, '\\', key_down};
    EXPECT_EQ(item->edit(), key_down);
    EXPECT_STREQ(buffer, "C:\\DUKE3D\\");
    EXPECT_EQ(field(item).substr(0, 10), "C:\\DUKE3D\\");
    EXPECT_EQ(screen_attr(form->x + 2 + item->prompt_column, form->y + 1), 0x2F);  // no longer the bar
}

// --- w_i_astr ---

TEST_F(form_items, an_unset_allocated_text_becomes_empty) {
    char* text = nullptr;
    // The item takes the pointer itself by reference: a null one is given an allocated empty
    // string, which the test frees.
    auto* item = place(new w_i_astr(240, "Argument:", text, 250));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(item->default_width(), 20);
    // The item refers to text, so the form goes before the block is freed, and form is set to null
    // for TearDown.
    delete form;
    form = nullptr;
    std::free(text);
}

TEST_F(form_items, an_allocated_text_is_replaced_only_when_it_changes) {
    // The item may put another block in place of this one, so it has to come from malloc, and the
    // test frees whichever block text points to at the end.
    char* text = static_cast<char*>(std::malloc(4));
    std::strcpy(text, "abc");
    auto* item = place(new w_i_astr(240, "Argument:", text, 250));
    {
        scripted_keys keys{key_home, key_down};
        item->edit();
    }
    const char* same = text;
    EXPECT_STREQ(text, "abc");
    {
        scripted_keys keys{key_end};
        keys.push_text(" %m");
        keys.push(key_enter);
        item->edit();
    }
    EXPECT_STREQ(text, "abc %m");
    EXPECT_EQ(text == same, false);
    EXPECT_EQ(field(item).substr(0, 7), "abc %m ");
    // 250 characters fit; the 251st does not.
    {
        scripted_keys keys;
        keys.push_text(std::string(251, 'q'));
        keys.push(key_enter);
        item->edit();
    }
    EXPECT_EQ(std::string(text), std::string(250, 'q'));
    delete form;
    form = nullptr;
    std::free(text);
}

// --- Numbers ---

TEST_F(form_items, digit_count_and_parse_number) {
    // Zero counts as no digits at all, and a minus sign takes a place: -2147483647 has ten digits
    // and the sign, so 11.
    const struct {
        int32_t v;
        int digits;
    } counts[] = {{0, 0}, {7, 1}, {-5, 2}, {99, 2}, {500, 3}, {-2147483647, 11}};
    for (const auto& c : counts) EXPECT_EQ(digit_count(c.v), c.digits) << c.v;

    // Blanks and a sign may come first, and reading stops at the first character after them that
    // is no digit, or after n digits. Text without digits counts as 0, which then has to pass the
    // range check, so "" is valid in 0..99 and refused in 1..50.
    const struct {
        const char* text;
        int n;
        int32_t lowest, highest;
        int result;
        int32_t value;
    } cases[] = {
        {"12", 15, 0, 99, 0, 12},
        {"  -5", 15, -5, 5, 0, -5},
        {"+5", 15, -5, 5, 0, 5},
        {"12abc", 15, 0, 99, 0, 12},
        {"", 15, 0, 99, 0, 0},
        {"abc", 15, 0, 99, 0, 0},
        {"-", 15, 0, 99, 0, 0},
        {"", 15, 1, 50, -1, 0},  // empty is 0, below the range
        {"51", 15, 1, 50, -1, 0},
        {"-6", 15, -5, 5, -1, 0},
        {"1234", 2, 0, 9999, 0, 12},  // at most n digits
        {"2147483640", 15, 0, 2147483647, 0, 2147483640},
        {"2147483647", 15, 0, 2147483647, -1, 0},  // the overflow guard is conservative
        {"99999999999", 15, 0, 2147483647, -1, 0},
        {"-2147483640", 15, -2147483647 - 1, 0, 0, -2147483640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -99, so finding it afterwards shows that a refused text left the
        // variable alone.
        int32_t value = -99;
        EXPECT_EQ(parse_number(c.text, c.n, c.lowest, c.highest, value), c.result);
        if (c.result == 0)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(value, -99);  // untouched when invalid
    }
}

TEST_F(form_items, numbers_are_shown_right_aligned_or_as_question_marks) {
    struct var {
        uint8_t before = 0xAA;
        uint8_t u8 = 0;
        uint8_t after = 0xAA;
        int8_t s8 = 0;
        int16_t s16 = 0;
        uint16_t u16 = 0;
        int32_t s32 = 0;
    };
    // The default width is that of the longer bound, sign included: -500..500 needs 4. The field
    // itself has at least 6 cells. An int8_t of -56 is the byte 256 - 56 = 200, and with the range
    // 0..255 it is shown as 200, not as a negative number.
    const struct {
        const char* name;
        int kind;  // 0 u8, 1 s8, 2 s16, 3 u16, 4 s32
        int32_t value, lowest, highest;
        int default_width;
        const char* shown;
    } cases[] = {
        {"u8_out_of_range", 0, 7, 0, 3, 1, "??????"},
        {"u8_in_range", 0, 3, 0, 3, 1, "     3"},
        {"u8_is_unsigned", 0, 200, 0, 255, 3, "   200"},
        {"s8_signed_range", 1, -5, -5, 5, 2, "    -5"},
        {"s8_high_bit_not_signed", 1, -56, 0, 255, 3, "   200"},
        {"s16", 2, 500, 0, 500, 3, "   500"},
        {"s16_negative", 2, -300, -500, 500, 4, "  -300"},
        {"u16", 3, 40000, 0, 65535, 5, " 40000"},
        {"s32_wide", 4, -1234567, -2000000, 2000000, 8, "-1234567"},
        {"reversed_bounds", 2, 10, 50, 1, 2, "    10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        var v;
        w_i_num* item = nullptr;
        // The constructor is chosen by the variable's type, so each kind needs a call of its own
        // on the matching member.
        switch (c.kind) {
        case 0:
            v.u8 = static_cast<uint8_t>(c.value);
            item = new w_i_num(0, "N:", v.u8, c.lowest, c.highest);
            break;
        case 1:
            v.s8 = static_cast<int8_t>(c.value);
            item = new w_i_num(0, "N:", v.s8, c.lowest, c.highest);
            break;
        case 2:
            v.s16 = static_cast<int16_t>(c.value);
            item = new w_i_num(0, "N:", v.s16, c.lowest, c.highest);
            break;
        case 3:
            v.u16 = static_cast<uint16_t>(c.value);
            item = new w_i_num(0, "N:", v.u16, c.lowest, c.highest);
            break;
        default:
            v.s32 = c.value;
            item = new w_i_num(0, "N:", v.s32, c.lowest, c.highest);
            break;
        }
        EXPECT_EQ(item->default_width(), c.default_width);
        EXPECT_LE(item->lowest, item->highest);
        place(item);
        EXPECT_EQ(field(item), c.shown);
    }
}

struct num_edit_case {
    const char* name;
    int32_t start, lowest, highest;
    std::vector<key_code> keys;  // Enter follows
    int32_t stored;
    bool box;  // "Value out of range" shown
};

TEST_F(form_items, editing_numbers) {
    // A first digit replaces the shown number, so '5' after the refused 51 gives 5 and not 105. A
    // variable out of range starts as an empty field, hence 2 and not 72 after End. With the
    // cursor before the 3, a blank cuts 1234 to 12. A sign counts only at the start, and minus
    // only where the range reaches below zero.
    const num_edit_case cases[] = {
        {"out_of_range_replaced", 7, 0, 3, {'2'}, 2, false},
        {"out_of_range_starts_empty", 7, 0, 3, {key_end, '2'}, 2, false},
        {"empty_is_0", 42, 0, 99, {key_ctrl_y}, 0, false},
        {"letters_are_swallowed", 0, 0, 99, {'1', '2', 'a', 'b', 'c'}, 12, false},
        {"blank_deletes_the_rest_of_the_word", 1234, 0, 9999, {key_home, key_right, key_right, ' '}, 12, false},
        {"minus_at_the_start", 0, -5, 5, {'-', '3'}, -3, false},
        {"plus_at_the_start", 0, -5, 5, {'+', '4'}, 4, false},
        {"sign_after_a_digit_is_swallowed", 0, -50, 50, {'3', '4', key_left, '-'}, 34, false},
        {"sign_in_an_unsigned_field_is_swallowed", 0, 0, 9, {'-', '3'}, 3, false},
        {"alt_o_is_no_key_of_a_number", 5, 0, 9, {'7', alt_letter_key('O')}, 7, false},
        // 0 is refused with the box (Esc), the old value is edited again, Enter keeps it.
        {"below_the_range", 10, 1, 50, {'0', key_enter, key_esc}, 10, true},
        {"above_the_range_then_valid", 10, 1, 50, {'5', '1', key_enter, key_esc, '5'}, 5, true},
    };
    for (const num_edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames of the former case could still show its box: the last two cases share the range
        // 1..50 and so the same message.
        text_frames.clear();
        int16_t v = static_cast<int16_t>(c.start);
        auto* item = new w_i_num(195, "Auto speed:", v, c.lowest, c.highest);
        place(item);
        scripted_keys keys;
        for (key_code k : c.keys) keys.push(k);
        keys.push(key_enter);
        EXPECT_EQ(item->edit(), key_enter);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_EQ(v, c.stored);
        char message[64];
        std::snprintf(message, sizeof message, "Value out of range (%li..%li)", static_cast<long>(c.lowest),
                      static_cast<long>(c.highest));
        EXPECT_EQ(some_text_frame_shows(message), c.box);
        EXPECT_EQ(top_window->next, nullptr) << "the box is closed";
    }
}

TEST_F(form_items, after_a_refused_number_the_edit_starts_again_from_the_variable) {
    uint8_t v = 10;
    auto* item = place(new w_i_num(0, "Level:", v, 0, 11));
    scripted_keys keys{'1', '2', key_enter, key_esc, key_down};
    EXPECT_EQ(item->edit(), key_down);
    EXPECT_EQ(v, 10);
    // The frame at the key after the box: the field shows the old value again.
    ASSERT_EQ(text_frames.size(), 5u);
    // One frame is taken per key, so frame 3 is the screen while key_esc is awaited and frame 4
    // the one at key_down.
    EXPECT_NE(text_frames[3].find("*** Error ***"), std::string::npos);
    EXPECT_EQ(text_frame_line(text_frames[4], form->y + 1).substr(form->x + 2 + item->prompt_column, 2), "10");
    EXPECT_EQ(screen_row(form->y + 1, form->x + 2 + item->prompt_column, 6), "    10");
}

TEST_F(form_items, a_valid_number_is_stored_even_when_esc_ends_the_edit) {
    uint8_t v = 1;
    auto* item = place(new w_i_num(0, "Episode:", v, 0, 3));
    // Esc is returned to the caller but does not undo: the typed 3 is in range and goes into the
    // variable.
    scripted_keys keys{'3', key_esc};
    EXPECT_EQ(item->edit(), key_esc);
    EXPECT_EQ(v, 3);
}

TEST_F(form_items, numbers_write_only_their_own_bytes) {
    // The bytes around the numbers catch a store that is too wide: -99 written as more than one
    // byte would overwrite after, and -300 written as four bytes would overwrite last, which
    // follows wide directly.
    struct {
        uint8_t before = 0xAA;
        int8_t value = 0;
        uint8_t after = 0xAA;
        int16_t wide = 0;
        uint8_t last = 0xAA;
    } v;
    auto* item = place(new w_i_num(0, "N:", v.value, -100, 100));
    {
        scripted_keys keys{'-', '9', '9', key_enter};
        item->edit();
    }
    EXPECT_EQ(v.value, -99);
    auto* wide = place(new w_i_num(0, "N:", v.wide, -500, 500));
    {
        scripted_keys keys{'-', '3', '0', '0', key_enter};
        wide->edit();
    }
    EXPECT_EQ(v.wide, -300);
    EXPECT_EQ(v.before, 0xAA);
    EXPECT_EQ(v.after, 0xAA);
    EXPECT_EQ(v.last, 0xAA);
}

// --- Choice lists ---

const hot_key_string no_yes[] = {"NNo", "YYes", ""};
// The first character of an entry is its hot letter and is not shown: "MDuke Match" answers to M
// and reads Duke Match. The empty entry ends the list.
const hot_key_string mp_modes[] = {"DDefault", "MDuke Match", "CCo Op", "NMatch (NoRespawn)", ""};
const hot_key_string skills[] = {"DDefault", "PPiece of Cake", "LLet's Rock", "CCome Get Some", "DDamn I'm Good", ""};

struct list_case {
    const char* name;
    const hot_key_string* list;
    int start;
    key_code key;
    int selected;
    key_code result;
};

TEST_F(form_items, choice_list_keys) {
    // Space steps on and wraps round, while the arrows stop at either end. A letter is looked for
    // from the entry after the current one and round to the start, so D goes from 0 to 4 and from
    // 4 back to 0. A selection past the end, 5 in a list of two, becomes 0 with Space.
    const list_case cases[] = {
        {"space_next", no_yes, 0, key_space, 1, key_space},
        {"space_wraps", no_yes, 1, key_space, 0, key_space},
        {"hot_letter_upper_cased", no_yes, 0, 'y', 1, 'Y'},
        {"right_on_last_stays", no_yes, 1, key_right, 1, key_right},
        {"right", no_yes, 0, key_right, 1, key_right},
        {"left", no_yes, 1, key_left, 0, key_left},
        {"left_on_first_stays", no_yes, 0, key_left, 0, key_left},
        {"hot_m", mp_modes, 0, 'm', 1, 'M'},
        {"hot_n", mp_modes, 0, 'n', 3, 'N'},
        {"no_such_letter", mp_modes, 2, 'z', 2, 'Z'},
        {"shared_letter_from_first", skills, 0, 'd', 4, 'D'},
        {"shared_letter_cycles", skills, 4, 'd', 0, 'D'},
        {"other_keys_change_nothing", skills, 2, key_f2, 2, key_f2},
        {"out_of_range_space", no_yes, 5, key_space, 0, key_space},
        {"out_of_range_letter", no_yes, 5, 'n', 0, 'N'},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t selection = static_cast<uint8_t>(c.start);
        auto* item = place(new w_i_list(0, "Choice:", selection, c.list));
        scripted_keys keys{c.key};
        EXPECT_EQ(item->edit(), c.result);
        EXPECT_EQ(selection, c.selected);
        EXPECT_EQ(cursor_shown(), 1);
    }
}

TEST_F(form_items, a_choice_list_shows_the_entry_without_its_hot_letter) {
    int8_t selection = 1;
    auto* item = place(new w_i_list(360, "Multi Player mode:", selection, mp_modes));
    EXPECT_EQ(item->default_width(), 17);  // "Match (NoRespawn)"
    EXPECT_EQ(field(item), "Duke Match       ");
    // Index 9 lies past the four entries, so the field must come out blank instead of showing
    // something from beyond the array.
    selection = 9;  // as a damaged settings file may hold
    item->draw();
    EXPECT_EQ(field(item), std::string(17, ' '));
    const hot_key_string long_entries[] = {"AAn entry far longer than twenty", ""};
    int8_t s = 0;
    EXPECT_EQ(w_i_list(0, "L:", s, long_entries).default_width(), 20);
}

TEST_F(form_items, enter_on_a_choice_list_opens_the_pop_up_list) {
    // A letter chooses at once with no Enter after it, while the bar needs one: three times Down
    // goes from entry 0 to 3. Esc closes the list with 0 and leaves the selection alone, although
    // the bar had moved.
    const struct {
        const char* name;
        std::vector<key_code> keys;  // after Enter
        int selected;
        key_code result;
    } cases[] = {
        {"chosen_with_a_letter", {'c'}, 2, key_enter},
        {"chosen_with_the_bar", {key_down, key_down, key_down, key_enter}, 3, key_enter},
        {"left_with_esc", {key_down, key_esc}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text_frames.clear();
        uint8_t selection = 0;
        auto* item = place(new w_i_list(360, "Multi Player mode:", selection, mp_modes));
        scripted_keys keys{key_enter};
        for (key_code k : c.keys) keys.push(k);
        EXPECT_EQ(item->edit(), c.result);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_EQ(selection, c.selected);
        EXPECT_EQ(top_window->next, nullptr) << "the list is closed";
        // The pop-up list is titled with the prompt.
        ASSERT_GE(text_frames.size(), 2u);
        EXPECT_NE(text_frames[1].find("Multi Player mode:"), std::string::npos);
    }
}

TEST_F(form_items, a_choice_list_in_a_form_moves_on_after_a_choice) {
    uint8_t auto_run = 0, pause = 0;
    const hot_key_string pause_modes[] = {"NNo", "eOn error", "AAlways", ""};
    w_input f(0, 0, 60, 0, 0, "Setup");
    f.add(new w_i_list(100, "Auto run:", auto_run, no_yes));
    f.add(new w_i_list(130, "Pause after run:", pause, pause_modes));
    // y selects and edits the same item again; Enter opens the pop-up, where a letter chooses.
    scripted_keys keys{'y', key_enter, 'n', key_space, 'e', key_esc};
    // The y sets auto_run to 1; the n in the pop-up sets it back to 0 and the form moves to the
    // second item. There Space takes pause from 0 to 1, e leaves it at 1, and Esc ends the run
    // with the second item current.
    EXPECT_EQ(f.run(0), key_esc);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(auto_run, 0);
    EXPECT_EQ(pause, 1);
    EXPECT_EQ(f.current, 1);
    f.clear_items();
}

}  // namespace

// The form engine: layout, drawing, scrolling, moving between items, edit_text with Alt-O and F1,
// the colour setup of a form, and what a run leaves behind.
#include "forms/w_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forms/defcolor.h"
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

using cells = std::vector<uint8_t>;
// The copy holds the character bytes and the attribute bytes, so comparing two copies also catches
// a colour that was not put back.
cells memory() { return cells(video_memory(), video_memory() + video_bytes); }

// The screen as it stood each time a key was read.
std::vector<cells> frames;
// A poll that finds no key returns 0 and adds no frame, so frames[i] is the screen just before the
// i-th scripted key takes effect. With the keys 'x', 'y' and Esc, frames[2] shows what 'y' did.
key_code snapshot_poll() {
    key_code key = poll_key();
    if (key) frames.push_back(memory());
    return key;
}
// Reads the character byte of each cell; the attribute is the byte behind it. The row comes before
// the column here, while frame_attr takes the column first, so the two are easy to mix up.
std::string frame_row(const cells& c, int row, int column, int width) {
    std::string s;
    for (int x = column; x < column + width; ++x) s += static_cast<char>(c[video_offset(x, row)]);
    return s;
}
attribute frame_attr(const cells& c, int column, int row) { return c[video_offset(column, row) + 1]; }

std::vector<help_topic> helps_shown;
// Takes the place of the help display: F1 returns at once, and the topics stay in the order they
// were asked for.
void record_help(help_topic topic) { helps_shown.push_back(topic); }

// Hands every key on unchanged. What counts is its address, by which a test sees whether a run put
// the caller's filter back.
key_code key_filter_marker(key_code key) { return key; }

struct form_engine : ::testing::Test {
    // The item texts, alive for the whole test.
    std::vector<std::unique_ptr<std::array<char, 81>>> texts;

    // Hooks, colours and line editor state are globals shared by all tests in the program, so each
    // test starts by setting them to known values.
    void SetUp() override {
        reset_text_screen();
        key_poll_hook = snapshot_poll;
        key_filter_hook = nullptr;
        help_show_hook = record_help;
        helps_shown.clear();
        frames.clear();
        // A line_key_filter left behind by an earlier test would otherwise decide which keys reach
        // the editor here.
        line_edit_state = line_edit_state_rec{};
        default_form_colors = builtin_form_colors;
        // With a pattern instead of a blank screen, cells that a closed window failed to restore
        // differ from the copy taken before.
        fill_screen_pattern('a', 23, 0x07);
    }
    void TearDown() override {
        while (top_window) close_window();
        key_poll_hook = poll_key;
        key_filter_hook = nullptr;
        help_show_hook = nullptr;
        // The colour setup writes into builtin_form_colors itself, not into a copy. Without this
        // the border 0x30 chosen in the Alt-F7 test would carry over to the tests that expect
        // 0x2F.
        const attribute defaults[form_color_count] = {0x2F, 0x2F, 0x2E, 0x2F, 0x70};
        std::memcpy(builtin_form_colors, defaults, sizeof defaults);
    }

    // A text item over a fresh 80-character buffer holding `value`.
    w_i_str* text_item(const std::string& prompt, const std::string& value = "", int max_length = 80,
                       help_topic topic = 0) {
        // Each buffer is allocated on its own because the item edits it in place through the
        // pointer: growing the vector moves the unique_ptrs but not the arrays they point to.
        texts.push_back(std::make_unique<std::array<char, 81>>());
        char* buffer = texts.back()->data();
        // Byte 80 stays zero, so a value of 80 or more characters, which strncpy copies without an
        // end mark, is still terminated.
        std::memset(buffer, 0, 81);
        std::strncpy(buffer, value.c_str(), 80);
        return new w_i_str(topic, prompt.c_str(), buffer, max_length);
    }
    // The index counts calls of text_item since texts was last cleared, not positions in a form.
    // An item of another kind in between shifts the two apart.
    const char* text(size_t i) const { return texts[i]->data(); }

    // n items "Item 00:" .. with the values "v00" ...
    void add_items(w_input& form, int n) {
        // Two digits keep all prompts at 8 characters up to item 99, so the data starts 9 cells
        // after the prompt in every form filled this way.
        for (int i = 0; i < n; ++i) {
            char prompt[32], value[16];
            std::snprintf(prompt, sizeof prompt, "Item %02d:", i);
            std::snprintf(value, sizeof value, "v%02d", i);
            form.add(text_item(prompt, value, 80));
        }
    }
};

// --- Layout ---

struct layout_case {
    const char* name;
    int width, height;
    const char* title;
    std::vector<std::pair<std::string, int>> items;  // prompt, maximum text length
    // Expected results. The column is the longest prompt plus 1, and max_width is form_width -
    // column - 4: for the first case 60 - 13 - 4 = 43.
    int column, form_x, form_width, form_y, form_height, max_width;
};

TEST_F(form_engine, lays_out_prompt_column_widths_and_place) {
    const std::string twelve = "Twelve chars";  // 12 characters
    const layout_case cases[] = {
        // Prompts of at most 12 characters, no item wider than 40: the requested width holds.
        {"width_60", 60, 3, "Setup", {{twelve, 80}, {"Short:", 4}}, 13, 10, 60, 11, 3, 43},
        // Prompt column + widest default width + 4.
        {"widened", 20, 3, "T", {{twelve, 80}}, 13, 21, 37, 11, 3, 20},
        // The title with a blank each side.
        {"long_title", 10, 3, "A title much longer than the items are", {{"P:", 4}}, 3, 20, 40, 11, 3, 33},
        // Height 0: one row per item and the frame.
        {"height_0", 60, 0, "Setup", {{"A:", 4}, {"B:", 4}, {"C:", 4}}, 3, 10, 60, 10, 5, 53},
    };
    // The forms are centred on 80 by 25 cells with halves rounded down: width 37 gives x = (80 -
    // 37) / 2 = 21, and height 3 gives y = (25 - 3) / 2 = 11.
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Place 0, 0 asks for centring; a form given another place stays there.
        w_input form(0, 0, c.width, c.height, 0, c.title);
        for (const auto& [prompt, length] : c.items) form.add(text_item(prompt, "", length));
        form.layout();
        EXPECT_EQ(form.x, c.form_x);
        EXPECT_EQ(form.width, c.form_width);
        EXPECT_EQ(form.y, c.form_y);
        EXPECT_EQ(form.height, c.form_height);
        for (int i = 0; i < form.count; ++i) {
            EXPECT_EQ(form.items[i]->prompt_column, c.column);
            EXPECT_EQ(form.items[i]->max_width, c.max_width);
        }
        // layout() already opens the window, before anything is drawn in it. ASSERT stops the test
        // here, since the lines below would read through a null pointer.
        ASSERT_NE(top_window, nullptr);
        EXPECT_EQ(top_window->x, c.form_x);
        EXPECT_EQ(top_window->width, c.form_width);
        EXPECT_EQ(top_window->height, c.form_height);
        // clear_items also closes the window, so the next round starts without one and its check
        // of top_window is about its own form.
        form.clear_items();
        EXPECT_EQ(top_window, nullptr);
    }
}

TEST_F(form_engine, data_fields_start_in_one_column_and_fill_the_row) {
    w_input form(0, 0, 60, 0, 0, "Setup");
    form.add(text_item("Twelve chars", "first", 80));
    form.add(text_item("Name:", "second", 4));
    form.draw_all();
    // draw_all was called without layout(), so it does the layout itself; 2 is the state once the
    // items are drawn as well.
    EXPECT_EQ(form.layout_state, 2);
    // Window at column 10, row (25 - 4) / 2 = 10; data fields from window column 15.
    EXPECT_EQ(screen_row(11, 12, 13), "Twelve chars ");
    // Text starts 2 cells inside the window: prompts at 10 + 2 = 12, data at 12 + 13 = 25, where
    // 13 is the prompt column.
    EXPECT_EQ(screen_row(11, 25, 5), "first");
    EXPECT_EQ(screen_row(12, 12, 5), "Name:");
    EXPECT_EQ(screen_row(12, 25, 6), "second");
    // The data fields: 80 characters limited to 43 cells; 4 raised to 6.
    EXPECT_EQ(form.items[0]->data_width, 43);
    EXPECT_EQ(form.items[1]->data_width, 6);
    EXPECT_EQ(screen_attr(12, 11), 0x2E);  // prompt
    EXPECT_EQ(screen_attr(25, 11), 0x2F);  // data field
    // The last cell of the 43 wide field, column 67.
    EXPECT_EQ(screen_attr(25 + 42, 11), 0x2F);
    EXPECT_EQ(screen_attr(25 + 6, 12), 0x2E);  // the rest of the row, in the prompt colour
    // From the end of the short field at column 31 up to column 67, where the widest field ends:
    // 37 blanks.
    EXPECT_EQ(screen_row(12, 31, 37), std::string(37, ' '));
    // Frame in the border colour, title on it.
    EXPECT_EQ(screen_attr(10, 10), 0x2F);
    EXPECT_NE(screen_row(10, 10, 60).find("Setup"), std::string::npos);
}

TEST_F(form_engine, many_items_limit_the_height_to_twenty) {
    // Height is the item count plus 2 for the frame, but at most 20. So 13 items give 15 and y =
    // (25 - 15) / 2 = 5, while 18 and 25 items both give 20 with 18 rows and y = 2.
    const struct { int items, height, rows, y; } cases[] = {{13, 15, 13, 5}, {18, 20, 18, 2}, {25, 20, 18, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        w_input form(0, 0, 60, 0, 0, "Setup");
        add_items(form, c.items);
        form.draw_all();
        EXPECT_EQ(form.height, c.height);
        EXPECT_EQ(form.rows(), c.rows);
        EXPECT_EQ(form.y, c.y);
        // The last visible row holds the last visible item; nothing is drawn on the frame.
        char last[32];
        std::snprintf(last, sizeof last, "Item %02d:", c.rows - 1);
        // Item rows run from y + 1 to y + rows, and the bottom frame is the row after. With 25
        // items the last visible one is "Item 17:", on row 20.
        EXPECT_EQ(screen_row(c.y + c.rows, 12, 8), last);
        EXPECT_EQ(screen_row(c.y + c.rows + 1, 12, 4), std::string(4, '\xCD'));
        form.clear_items();
    }
}

TEST_F(form_engine, a_given_place_and_height_are_kept) {
    w_input form(3, 4, 60, 6, 0, "Placed");
    add_items(form, 10);
    form.draw_all();
    EXPECT_EQ(form.x, 3);
    EXPECT_EQ(form.y, 4);
    // A height of 6 includes the two frame rows, so 4 of the 10 items show, on rows 5 to 8.
    EXPECT_EQ(form.rows(), 4);
    EXPECT_EQ(screen_row(5, 5, 8), "Item 00:");
    EXPECT_EQ(screen_row(8, 5, 8), "Item 03:");
    form.clear_items();
}

// --- add, run, clear_items ---

TEST_F(form_engine, add_ignores_none_and_hands_out_colours_and_help) {
    attribute own[form_color_count] = {1, 2, 3, 4, 5};
    // The form takes up the default colours when it is constructed. Setting the pointer back right
    // after that shows that add uses the form's own colours, not the current default.
    default_form_colors = own;
    w_input form(0, 0, 60, 0, 440, "T");
    default_form_colors = builtin_form_colors;
    w_i_str* without = text_item("A:");
    w_i_str* with = text_item("B:", "", 80, 370);
    // Items point into the colour array from its third entry on; they don't copy the colours.
    EXPECT_EQ(without->colors, builtin_form_colors + 2);  // before add: the defaults
    form.add(nullptr);
    form.add(without);
    form.add(with);
    EXPECT_EQ(form.count, 2);
    EXPECT_EQ(form.capacity, 2);
    EXPECT_EQ(form.items[0], without);
    EXPECT_EQ(without->colors, own + 2);
    // An item with topic 0 inherits the topic of its form at add, while one with its own topic
    // keeps it.
    EXPECT_EQ(without->topic, 440);
    EXPECT_EQ(with->topic, 370);
    form.clear_items();
    EXPECT_EQ(form.count, 0);
    EXPECT_EQ(form.capacity, 0);
    EXPECT_EQ(form.items, nullptr);
}

TEST_F(form_engine, a_form_without_items_runs_to_0_and_opens_nothing) {
    w_input form(0, 0, 60, 0, 0, "Empty");
    const cells before = memory();
    EXPECT_EQ(form.run(0), 0);
    EXPECT_EQ(top_window, nullptr);
    // Equal memory shows that not even an empty frame was drawn.
    EXPECT_EQ(memory(), before);
}

TEST_F(form_engine, run_keeps_the_window_and_clear_items_gives_the_screen_back) {
    const cells before = memory();
    // A filter, a hidden cursor and unset line options before the run: run changes such settings
    // while it edits and must hand each back as it found it.
    key_filter_hook = key_filter_marker;
    show_cursor(0);
    {
        w_input form(0, 0, 60, 0, 0, "Setup");
        add_items(form, 3);
        scripted_keys keys{key_esc};
        EXPECT_EQ(form.run(0), key_esc);
        // Leaving the form does not close it. The caller may still read the screen or run the form
        // again, and clear_items or the destructor takes the window away.
        EXPECT_NE(top_window, nullptr);
        EXPECT_EQ(key_filter_hook, key_filter_marker);
        EXPECT_EQ(cursor_shown(), 0);
        EXPECT_EQ(line_edit_state.line_key_filter, nullptr);
        EXPECT_EQ(get_line_options(), 0);
        form.clear_items();
    }
    key_filter_hook = nullptr;
    EXPECT_EQ(top_window, nullptr);
    EXPECT_EQ(memory(), before);
}

TEST_F(form_engine, the_destructor_closes_the_window) {
    const cells before = memory();
    {
        // No clear_items here: leaving the block is what must restore the screen.
        w_input form(0, 0, 60, 0, 0, "Setup");
        add_items(form, 2);
        form.draw_all();
        EXPECT_NE(top_window, nullptr);
    }
    EXPECT_EQ(top_window, nullptr);
    EXPECT_EQ(memory(), before);
}

// --- Moving between items ---

struct move_case {
    const char* name;
    // start is the argument of run, and current and top are what the form holds after Esc.
    int items, start;
    std::vector<key_code> keys;  // Esc follows
    int current, top;
};

TEST_F(form_engine, moving_keys_and_scrolling) {
    // 25 items show 18 at a time, and the form scrolls just far enough. PgDn from 0 goes to 0 + 18
    // = 18, so top becomes 18 - 17 = 1. From 10 it would reach 28, is held at 24, and top is 24 -
    // 17 = 7. PgUp from 20 goes to 2, which becomes the first row. A start of 9 among 5 items
    // counts as 0, so Down ends on 1.
    const move_case cases[] = {
        {"pgdn_from_0", 25, 0, {key_pgdn}, 18, 1},
        {"down_to_17_shows_all", 25, 0, std::vector<key_code>(17, key_down), 17, 0},
        {"down_on_17_scrolls_by_one", 25, 17, {key_down}, 18, 1},
        {"pgdn_stops_at_the_last", 25, 10, {key_pgdn}, 24, 7},
        {"pgup_from_20", 25, 20, {key_pgup}, 2, 2},
        {"pgup_stops_at_0", 25, 5, {key_pgup}, 0, 0},
        {"ctrl_pgdn_then_up", 25, 0, {key_ctrl_pgdn, key_up}, 23, 7},
        {"ctrl_pgup", 25, 24, {key_ctrl_pgup}, 0, 0},
        {"up_on_0_stays", 5, 0, {key_up}, 0, 0},
        {"down_on_last_stays", 5, 4, {key_down}, 4, 0},
        {"enter_moves_on", 5, 1, {key_enter, key_enter}, 3, 0},
        {"tab_and_shift_tab_stay", 5, 2, {key_tab, key_shift_tab}, 2, 0},
        {"other_keys_stay", 5, 2, {key_f2, key_alt_x, key_left}, 2, 0},
        {"start_out_of_range_is_ignored", 5, 9, {key_down}, 1, 0},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        w_input form(0, 0, 60, 0, 0, "Setup");
        add_items(form, c.items);
        scripted_keys keys;
        for (key_code k : c.keys) keys.push(k);
        keys.push(key_esc);
        EXPECT_EQ(form.run(c.start), key_esc);
        // An empty script shows that no moving key ended the run early, since Esc comes last.
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_EQ(form.current, c.current);
        EXPECT_EQ(form.top, c.top);
        // The first row shows the top item.
        char first[32];
        std::snprintf(first, sizeof first, "Item %02d:", c.top);
        EXPECT_EQ(screen_row(form.y + 1, form.x + 2, 8), first);
        form.clear_items();
    }
}

TEST_F(form_engine, the_field_being_edited_is_always_on_screen_in_the_bar_colour) {
    w_input form(0, 0, 60, 0, 0, "Setup");
    add_items(form, 25);
    scripted_keys keys;
    for (int i = 0; i < 24; ++i) keys.push(key_down);
    for (int i = 0; i < 24; ++i) keys.push(key_up);
    keys.push(key_esc);
    form.run(0);
    // 24 times Down, 24 times Up and Esc make 49 keys with one frame each; the loop below indexes
    // by that count.
    ASSERT_EQ(frames.size(), 49u);
    for (size_t f = 0; f < frames.size(); ++f) {
        // Frame 24 shows item 24 after the last Down, and frame 25 shows item 23 after the first
        // Up. By then top is 7, so item 23 sits 16 rows below the first; from frame 41 on (item 7)
        // the item stays on the first row.
        const int item = f <= 24 ? static_cast<int>(f) : 48 - static_cast<int>(f);
        // Going down the item stays on the last row once it scrolls; going up it stays on the
        // first row once it reaches the top of the window.
        const int shown_row = f <= 24 ? form.y + 1 + (item < 18 ? item : 17) : form.y + 1 + (item >= 7 ? item - 7 : 0);
        char value[16];
        std::snprintf(value, sizeof value, "v%02d", item);
        SCOPED_TRACE(f);
        // The data begins after the 2 cells of margin and the prompt column of 9.
        EXPECT_EQ(frame_row(frames[f], shown_row, form.x + 2 + 9, 3), value);
        EXPECT_EQ(frame_attr(frames[f], form.x + 2 + 9, shown_row), 0x70);
    }
    form.clear_items();
}

TEST_F(form_engine, leaving_keys) {
    // Enter leaves only from the last item, here item 2 of 3; elsewhere it moves on. Esc and
    // Alt-F10 leave from any of the items tried. The key is the result, which tells the caller how
    // the form was left.
    const struct {
        const char* name;
        int start;
        key_code key, result;
    } cases[] = {
        {"enter_on_last", 2, key_enter, key_enter},
        {"esc", 0, key_esc, key_esc},
        {"alt_f10", 1, key_alt_f10, key_alt_f10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w_input form(0, 0, 60, 0, 0, "Setup");
        add_items(form, 3);
        scripted_keys keys{c.key};
        EXPECT_EQ(form.run(c.start), c.result);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_EQ(form.current, c.start);
        form.clear_items();
    }
}

// --- edit_text ---

TEST_F(form_engine, esc_keeps_the_text_being_edited) {
    w_input form(0, 0, 60, 0, 0, "Setup");
    form.add(text_item("Name:", "old"));
    scripted_keys keys;
    // The first letter typed into a fresh field replaces the old text, so the result is "new" and
    // not "oldnew".
    keys.push_text("new");
    keys.push(key_esc);
    EXPECT_EQ(form.run(0), key_esc);
    // Esc ends the run but takes nothing back: what was typed is already in the caller's buffer.
    EXPECT_STREQ(text(0), "new");
    form.clear_items();
}

TEST_F(form_engine, alt_o_brings_back_the_text_of_the_start_of_the_edit) {
    w_input form(0, 0, 60, 0, 0, "Setup");
    form.add(text_item("Name:", "hello"));
    scripted_keys keys;
    keys.push_text("xyz");
    keys.push(alt_letter_key('O'));
    // End puts the cursor behind the restored text, so '!' is appended to "hello".
    keys.push(key_end);
    keys.push('!');
    keys.push(key_enter);
    EXPECT_EQ(form.run(0), key_enter);
    EXPECT_STREQ(text(0), "hello!");
    // Right after Alt-O the old text is shown again.
    ASSERT_GE(frames.size(), 5u);
    // Frames 0 to 2 were taken before x, y and z, frame 3 before Alt-O, and frame 4 before End,
    // which makes it the first one with the restored text.
    EXPECT_EQ(frame_row(frames[4], form.y + 1, form.x + 2 + 6, 5), "hello");
    form.clear_items();
}

TEST_F(form_engine, f1_shows_the_item_help_and_the_edit_goes_on) {
    w_input form(0, 0, 60, 0, 20, "Setup");
    form.add(text_item("Group file:", "DUKE3D.GRP", 80, 370));
    form.add(text_item("Other:", "x"));
    scripted_keys keys{key_f1, key_down, key_f1, key_esc};
    EXPECT_EQ(form.run(0), key_esc);
    // The first item has its own topic 370; the second has none and shows the form's 20. Neither
    // F1 ends the edit nor alters the text.
    EXPECT_EQ(helps_shown, (std::vector<help_topic>{370, 20}));
    EXPECT_STREQ(text(0), "DUKE3D.GRP");
    EXPECT_EQ(form.current, 1);
    form.clear_items();
}

TEST_F(form_engine, edit_text_uses_trim_and_puts_the_line_options_back) {
    // A value other than 0 set before the run shows that edit_text restores the caller's options
    // instead of clearing them.
    set_line_options(0x80);
    w_input form(0, 0, 60, 0, 0, "Setup");
    form.add(text_item("Name:", ""));
    scripted_keys keys;
    keys.push_text("abc   ");
    keys.push(key_enter);
    form.run(0);
    EXPECT_STREQ(text(0), "abc");
    EXPECT_EQ(get_line_options(), 0x80);
    // The options are global and TearDown does not reset them.
    set_line_options(0);
    form.clear_items();
}

TEST_F(form_engine, form_line_filter_passes_the_moving_keys_and_asks_the_item_for_others) {
    // An item that swallows everything it is asked about.
    struct swallow_item : w_i_item {
        swallow_item() : w_i_item(0, "S:") {}
        std::vector<key_code> asked;
        // Returning 0 swallows a key, so the editor never sees it. The list records which keys
        // reach the item.
        key_code filter_key(key_code key) override {
            asked.push_back(key);
            return 0;
        }
        int default_width() const override { return 10; }
        void draw() override { draw_common(""); }
        key_code edit() override { return 0; }
    };
    auto* item = new swallow_item;
    w_input form(0, 0, 60, 0, 0, "Setup");
    form.add(item);
    // edit_text is called directly below, without run, so the form has to be laid out and drawn
    // first.
    form.draw_all();
    char buffer[11] = "";
    scripted_keys keys{'a', key_tab, alt_letter_key('O'), key_f1, key_up};
    EXPECT_EQ(w_input::edit_text(item, 10, buffer), key_up);
    // F1 and Up are missing from the list because the form handles them before asking the item.
    // Alt-O is in it: the item gets the first say, and a swallowed Alt-O restores nothing.
    EXPECT_EQ(item->asked, (std::vector<key_code>{'a', key_tab, alt_letter_key('O')}));
    EXPECT_STREQ(buffer, "");
    // Each of these ends the edit and comes back unchanged, although this item would swallow any
    // key it was asked about.
    for (key_code k : {key_enter, key_esc, key_alt_f10, key_up, key_down, key_pgup, key_pgdn, key_ctrl_pgdn,
                       key_ctrl_pgup, color_key}) {
        scripted_keys one{k};
        EXPECT_EQ(w_input::edit_text(item, 10, buffer), k);
    }
    form.clear_items();
}

// --- Colours ---

TEST_F(form_engine, alt_f7_recolours_the_form_in_place) {
    color_setup_topics[0] = color_setup_topics[1] = 0;
    w_input form(0, 0, 60, 0, 0, "Setup");
    add_items(form, 3);
    // In the colour setup: Enter on "Border", Right (0x2F -> 0x30), Enter, Esc.
    scripted_keys keys{key_down, color_key, key_enter, key_right, key_enter, key_esc, key_esc};
    EXPECT_EQ(form.run(0), key_esc);
    // Both Esc keys were used: the first closed the colour setup, the second left the form. The
    // edit of item 1 therefore went on after the colours changed.
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_EQ(builtin_form_colors[0], 0x30);
    EXPECT_EQ(form.current, 1);
    // The colour setup showed the form's names under the title "Input".
    ASSERT_GE(frames.size(), 3u);
    // Frame 2 was taken before the first key inside the colour setup. The rows are joined so that
    // the names are found wherever its window stands.
    std::string setup;
    for (int r = 0; r < 25; ++r) setup += frame_row(frames[2], r, 0, 80);
    EXPECT_NE(setup.find("Input"), std::string::npos);
    EXPECT_NE(setup.find("Data field"), std::string::npos);
    // Drawn again at the same place in the new border colour.
    EXPECT_EQ(top_window->x, 10);
    EXPECT_EQ(screen_attr(10, form.y), 0x30);
    EXPECT_EQ(screen_row(form.y + 2, 12, 8), "Item 01:");
    form.clear_items();
    EXPECT_EQ(top_window, nullptr);
}

}  // namespace

// A form at column 10, row 5: items on rows 6-10, their data from column 21, a choice list fourth.
TEST_F(form_engine, a_click_on_a_row_moves_there_and_a_double_click_opens_a_choice) {
    const hot_key_string choices[] = {"NNo", "YYes", ""};
    // click_at takes column, then row. Row 8 is item 2 and row 7 is item 1, while column 10 and
    // rows 5 and 11 are the frame. The typed Z replaces the text of the current item and so marks
    // where the clicks led.
    const struct {
        const char* what;
        std::vector<uint16_t> events;  // then "Z" typed into whatever item is current, then Esc
        const char* texts[3];
        int8_t choice;
    } cases[] = {
        {"a row", {click_at(30, 8)}, {"v00", "v01", "Z"}, 0},
        {"a row, then another", {click_at(30, 8), click_at(13, 7)}, {"v00", "Z", "v02"}, 0},
        {"frame, outside, status row: nothing",
         {click_at(10, 8), click_at(5, 7), click_at(30, 5), click_at(30, 11)},
         {"Z", "v01", "v02"},
         0},
        {"a double click on the choice opens its list",
         {click_at(22, 9), double_click_at(22, 9), key_down, key_enter, click_at(30, 6)},
         {"Z", "v01", "v02"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarts the numbering of text(i) for this round. The old buffers can go because
        // clear_items has already removed the items that used them.
        texts.clear();
        // The list item writes its choice into this variable, so it is declared before the form
        // and outlives it.
        int8_t choice = 0;
        w_input form(10, 5, 50, 0, 0, "Form");
        add_items(form, 3);
        form.add(new w_i_list(0, "Choice:", choice, choices));
        form.add(text_item("Last:", "v04"));
        scripted_keys script;
        // Clicks travel through the same script as keys, which keeps their order: after the double
        // click, Down and Enter go to the opened list and pick entry 1.
        for (uint16_t e : c.events) script.push(e);
        script.push('Z');
        script.push(key_esc);
        EXPECT_EQ(form.run(0), key_esc);
        EXPECT_EQ(script.left(), 0u);
        for (int i = 0; i < 3; ++i) EXPECT_STREQ(text(static_cast<size_t>(i)), c.texts[i]) << i;
        EXPECT_EQ(choice, c.choice);
        form.clear_items();
    }
}

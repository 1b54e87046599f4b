#pragma once
// Forms: a framed, titled window of rows, each a prompt and a data field, and the general item
// types edited in it. Items point to the caller's variables and change them while they are edited.
#include <cstddef>
#include <cstdint>

#include "screen/screeni.h"

// A form's colours: [0] "Border", [1] "Title", [2] "Prompt", [3] "Data field", [4] "Bar".
constexpr int form_color_count = 5;
using form_colors = attribute[form_color_count];
extern const char* const form_color_names[form_color_count];
// The built-in table (2F 2F 2E 2F 70), which default_form_colors points to until the front end
// points it into its own colour table.
extern form_colors builtin_form_colors;
// The table new forms (and new items, until added) take.
extern attribute* default_form_colors;

// The base of every form item. The form sets the position and the widths; each type draws itself
// and edits its own value.
class w_i_item {
public:
    // Copies the prompt; prompt_column = its length + 1.
    w_i_item(help_topic topic, const char* prompt);
    virtual ~w_i_item();
    w_i_item(const w_i_item&) = delete;
    w_i_item& operator=(const w_i_item&) = delete;

    // Line-editor filter while the item's text is edited: the key to use, or 0 to swallow it.
    virtual key_code filter_key(key_code key);
    virtual int prompt_length() const;
    // The data width the item would like.
    virtual int default_width() const = 0;
    virtual void draw() = 0;
    // Lets the user change the value; returns the key that ended the editing.
    virtual key_code edit() = 0;
    // The key a click (and the second press of a double click) on the data field stands for while
    // the item is the current one; 0: the click does nothing.
    virtual key_code click_key() const { return 0; }
    virtual key_code double_click_key() const { return 0; }

    int16_t x = 0, y = 0;   // the row, relative to the form window
    int16_t prompt_column;  // cells from x to the data field
    int16_t data_width = 0;
    int16_t max_width = 0;  // cells the row has for the data field
    char* prompt;           // owned copy
    help_topic topic;       // 0: the form's default
    attribute* colors;      // [0] prompt, [1] data field, [2] bar

protected:
    // The prompt over prompt_column cells, the value over data_width cells, blanks up to
    // max_width in the prompt colour.
    void draw_common(const char* value);
};

// The form. Construct, add items allocated on the heap, run, then clear_items (or destroy).
class w_input {
public:
    // x or y 0 centres the form on the 80 x 25 screen; height 0 gives one row per item.
    w_input(int x, int y, int width, int height, help_topic default_topic, const char* title);
    ~w_input();
    w_input(const w_input&) = delete;
    w_input& operator=(const w_input&) = delete;

    // Appends the item (the form owns it from now on); none is ignored.
    void add(w_i_item* item);
    // Edits the form from item `start` until Esc, Enter on the last item or Alt-F10, and returns
    // that key (0 for a form without items). The window stays on screen.
    key_code run(int start);
    // Closes the window if open; the next drawing lays the form out again.
    void close();
    // close, then deletes every item.
    void clear_items();

    // Computes prompt column, widths and place once, opening the window.
    void layout();
    void draw_all();
    // Rows of items the window shows.
    int rows() const { return height - 2; }
    // The colour setup of the form's colour table ("Input").
    void form_color_setup();

    // For items: edits buffer (at least max_length + 1 bytes) in the item's data field in the
    // bar colour; Alt-O brings back the text the edit started with. Returns the ending key.
    static key_code edit_text(w_i_item* item, int max_length, char* buffer);

    int16_t x, y, width, height;
    char* title;  // owned copy
    int16_t capacity = 0;
    int16_t count = 0;
    int16_t current = 0;
    int16_t top = 0;
    uint8_t layout_state = 0;  // 0 not laid out, 1 laid out, 2 drawn
    uint8_t window_state = 1;  // 1 window not open, 2 open
    w_i_item** items = nullptr;
    help_topic default_topic;
    attribute* colors;
};

// The line editor's filter while edit_text runs: F1 shows the item's help, the keys that move
// or leave the form end the edit, every other key goes through the item's filter_key.
key_code form_line_filter(key_code key);

// --- Text in a fixed buffer ---

// The data width a text of at most `max_length` characters would like.
int text_default_width(int max_length);

class w_i_str : public w_i_item {
public:
    // buffer holds at least max_length + 1 bytes.
    w_i_str(help_topic topic, const char* prompt, char* buffer, int max_length);
    template <size_t N> w_i_str(help_topic topic, const char* prompt, char (&buffer)[N])
        : w_i_str(topic, prompt, buffer, static_cast<int>(N) - 1) {}
    key_code filter_key(key_code key) override { return key; }
    int default_width() const override;
    void draw() override;
    key_code edit() override;

    char* buffer;
    int max_length;
};

// --- Text in an allocated string (malloc'd; the item replaces it when it changes) ---

class w_i_astr : public w_i_item {
public:
    // An empty pointer gets a newly allocated empty text.
    w_i_astr(help_topic topic, const char* prompt, char*& text, int max_length);
    key_code filter_key(key_code key) override { return key; }
    int default_width() const override;
    void draw() override;
    key_code edit() override;

    char*& text;
    int max_length;
};

// --- Whole numbers with a range ---

// Decimal digits of |v|, plus 1 for a minus; 0 for 0.
int digit_count(int32_t v);
// Blanks, an optional sign, at most n digits (anything after them ignored); no digits gives 0.
// 0 with the value when it is valid and within lowest..highest, else -1.
int parse_number(const char* text, int n, int32_t lowest, int32_t highest, int32_t& value);

class w_i_num : public w_i_item {
public:
    // The bounds may come in either order. The item is signed when the lower bound is negative;
    // the variable is read with or without its sign accordingly and written as its low bytes.
    w_i_num(help_topic topic, const char* prompt, int8_t& variable, int32_t lowest, int32_t highest);
    w_i_num(help_topic topic, const char* prompt, uint8_t& variable, int32_t lowest, int32_t highest);
    w_i_num(help_topic topic, const char* prompt, int16_t& variable, int32_t lowest, int32_t highest);
    w_i_num(help_topic topic, const char* prompt, uint16_t& variable, int32_t lowest, int32_t highest);
    w_i_num(help_topic topic, const char* prompt, int32_t& variable, int32_t lowest, int32_t highest);
    key_code filter_key(key_code key) override;
    int default_width() const override;
    void draw() override;
    key_code edit() override;

    int32_t value() const;
    bool in_range() const;

    int32_t lowest, highest;
    void* variable;
    uint8_t size;  // 1, 2 or 4 bytes
    bool is_signed;

private:
    w_i_num(help_topic topic, const char* prompt, void* variable, int size, int32_t lowest, int32_t highest);
    void store(int32_t v);
};

// --- A choice from a list of hot_key_strings ---

class w_i_list : public w_i_item {
public:
    // list ends with an empty string; the selection indexes it.
    w_i_list(help_topic topic, const char* prompt, int8_t& selection, const hot_key_string* list);
    w_i_list(help_topic topic, const char* prompt, uint8_t& selection, const hot_key_string* list);
    int default_width() const override;
    void draw() override;
    key_code edit() override;
    key_code double_click_key() const override { return key_enter; }  // opens the list

    // The shown text of the selected entry; "" when the selection is outside the list.
    const char* selected_text() const;

    int8_t& selection;
    const hot_key_string* list;
    int entries;
};

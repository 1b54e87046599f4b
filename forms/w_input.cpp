/*
 * Runs a framed form window in which the user moves between rows and edits the caller's variables
 * in place. w_input::run drives it: layout fixes the geometry and opens the window, draw_all
 * places and paints the visible rows, then a loop calls the current item's edit() and turns the
 * key it returns into a move, a scroll or the end. Text and number items edit through
 * w_input::edit_text, which lends the line editor the form's key filter and notes the item in
 * filter_item so that the filter can reach it. List items read single keys instead. Values are
 * written as each edit ends, so Esc leaves earlier changes in place.
 */
#include "forms/w_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/defcolor.h"
#include "forms/listsel.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "platform/ascii.h"
#include "screen/getch.h"
#include "screen/getlin.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=W_INPUT";

const char* const form_color_names[form_color_count] = {"Border", "Title", "Prompt", "Data field", "Bar"};
form_colors builtin_form_colors = {0x2F, 0x2F, 0x2E, 0x2F, 0x70};
attribute* default_form_colors = builtin_form_colors;

namespace {

constexpr int screen_width = 80;
// Counts the two frame rows, so at most 18 items show at once; longer forms scroll through top.
constexpr int max_form_height = 20;
constexpr int min_data_width = 6;
constexpr border_style form_frame = 3;

// A copy that never fails: without memory the text is empty (and needs no freeing).
char empty_text[1] = {0};
char* copy_text(const char* s) {
    if (!s) s = "";
    char* copy = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    if (!copy) return empty_text;
    std::strcpy(copy, s);
    return copy;
}
// copy_text may hand out the static empty_text, which must not reach free, so every text it made
// has to be released here.
void free_text(char* s) {
    if (s != empty_text) std::free(s);
}

// The item whose text edit_text is editing, for form_line_filter.
w_i_item* filter_item = nullptr;

// The form's window takes clicks: one on a row moves there, one on the current field is what
// that field makes of it.
void set_form_clicks(const w_input& form) {
    // The old zones have to go first, because the zone of the current field moves with each step
    // through the form.
    mouse_zones_clear();
    mouse_take_clicks(true);
    const w_i_item& item = *form.items[form.current];
    mouse_zone(form.x + item.x + item.prompt_column, form.y + item.y, item.data_width, 1, item.click_key(),
               item.double_click_key());
}

// The item on the clicked row, else the current one.
int item_clicked(const w_input& form) {
    // Turns screen coordinates into an item index: with form.y 5 and top 3, a click at y 8 gives
    // row 2 and item 5. The frame and rows without an item leave the current item selected.
    const mouse_click& c = mouse_last_click();
    const int row = c.y - form.y - 1;
    const int i = form.top + row;
    if (c.x <= form.x || c.x >= form.x + form.width - 1 || row < 0 || row >= form.rows() || i >= form.count)
        return form.current;
    return i;
}

}  // namespace

// --- w_i_item ---

w_i_item::w_i_item(help_topic topic_, const char* prompt_)
    : prompt(copy_text(prompt_)), topic(topic_), colors(default_form_colors + 2) {
    // Only provisional: layout() replaces it with one common column, so that the data fields of
    // all rows line up.
    prompt_column = static_cast<int16_t>(std::strlen(prompt) + 1);
}

w_i_item::~w_i_item() { free_text(prompt); }

key_code w_i_item::filter_key(key_code key) { return is_edit_key(key); }

int w_i_item::prompt_length() const { return static_cast<int>(std::strlen(prompt)); }

// The value is put right behind the prompt, so the prompt must be drawn first. prompt_column and
// max_width add up to width - 4 after layout(), which with x at 2 leaves one blank column inside
// the frame on either side.
void w_i_item::draw_common(const char* value) {
    set_attr(colors[0]);
    put_padded_at(x, y, prompt, prompt_column);
    set_attr(colors[1]);
    put_padded(value, data_width);
    if (max_width > data_width) {
        set_attr(colors[0]);
        repeat_char(' ', max_width - data_width);
    }
}

// --- w_input ---

w_input::w_input(int x_, int y_, int width_, int height_, help_topic default_topic_, const char* title_)
    : x(static_cast<int16_t>(x_)),
      y(static_cast<int16_t>(y_)),
      width(static_cast<int16_t>(width_)),
      height(static_cast<int16_t>(height_)),
      title(copy_text(title_)),
      default_topic(default_topic_),
      colors(default_form_colors) {}

w_input::~w_input() {
    clear_items();
    free_text(title);
}

void w_input::add(w_i_item* item) {
    if (!item) return;
    if (count >= capacity) {
        // For the first item items is null and realloc acts as malloc. On failure the old array is
        // still valid, which is why items is replaced only after the check.
        void* grown = std::realloc(items, sizeof(w_i_item*) * static_cast<size_t>(capacity + 1));
        if (!grown) {
            // No room to keep it: the item is left out like one whose allocation failed.
            delete item;
            return;
        }
        items = static_cast<w_i_item**>(grown);
        ++capacity;
    }
    items[count] = item;
    // Skips "Border" and "Title", so the item's colors[0] is the form's "Prompt". The item points
    // into the form's table and sees later changes to it.
    item->colors = colors + 2;
    if (item->topic == 0) item->topic = default_topic;
    ++count;
}

void w_input::layout() {
    // Runs once until close() resets the state. An item added in between gets no common column or
    // width limit, so add items before the first drawing or close the form first.
    if (layout_state != 0) return;
    int longest_prompt = 0, widest = 0;
    for (int i = 0; i < count; ++i) {
        if (items[i]->prompt_length() > longest_prompt) longest_prompt = items[i]->prompt_length();
        if (items[i]->default_width() > widest) widest = items[i]->default_width();
    }
    const int column = longest_prompt + 1;
    // The 4 covers the frame and one blank on each side. A longest prompt of 8 and a widest field
    // of 20 give column 9 and width 33; max_width below then comes back to 20.
    if (width < column + widest + 4) width = static_cast<int16_t>(column + widest + 4);
    if (height == 0) height = static_cast<int16_t>(count + 2);
    const int title_length = static_cast<int>(std::strlen(title));
    // Must come before the centring and max_width, which both use the final width. A title of 40
    // characters widens that form to 42 and max_width to 29.
    if (title_length + 2 > width) width = static_cast<int16_t>(title_length + 2);
    if (height > max_form_height) height = max_form_height;
    // The computed place and size overwrite the members, so a form that is closed and laid out
    // again keeps them instead of being centred or sized anew.
    if (x == 0) x = static_cast<int16_t>((screen_columns() - width) / 2);  // a widened screen too
    if (y == 0) y = static_cast<int16_t>((screen_rows() - height) / 2);    // the screen as it is: maybe a tall one
    for (int i = 0; i < count; ++i) {
        w_i_item* item = items[i];
        item->prompt_column = static_cast<int16_t>(column);
        item->max_width = static_cast<int16_t>(width - column - 4);
        // The minimum comes first so that the row's limit wins: a data_width of 3 with a max_width
        // of 4 is raised to 6 and then cut to 4.
        if (item->data_width < min_data_width) item->data_width = min_data_width;
        if (item->data_width > item->max_width) item->data_width = item->max_width;
    }
    layout_state = 1;
    if (window_state != 2) {
        open_window(x, y, width, height, title, save_under, form_frame, colors[0], colors[1]);
        window_state = 2;
    }
}

void w_input::draw_all() {
    if (layout_state == 0) layout();
    for (int r = 0; r < rows(); ++r) {
        const int i = top + r;
        if (i >= count) break;
        // Only visible items get a position. Items scrolled out keep a stale y, so run() scrolls
        // the current item into view before it is edited.
        items[i]->x = 2;
        items[i]->y = static_cast<int16_t>(r + 1);
        items[i]->draw();
    }
    layout_state = 2;
}

// Resetting layout_state even when no window is open makes the next draw_all() go through layout()
// again, which reopens the window.
void w_input::close() {
    if (window_state == 2) {
        close_window();
        window_state = 1;
    }
    layout_state = 0;
}

void w_input::clear_items() {
    close();
    for (int i = 0; i < count; ++i) delete items[i];
    std::free(items);
    // The members are reset so that the form can be filled again, and so that the destructor finds
    // nothing left to delete.
    items = nullptr;
    capacity = count = current = 0;
    top = 0;
}

void w_input::form_color_setup() { color_setup(form_color_count, "Input", colors, form_color_names); }

key_code w_input::run(int start) {
    if (count == 0) return 0;
    const int was_shown = cursor_shown();
    // A start outside the items is ignored, and the form resumes at the item that was current when
    // the last run ended.
    if (start >= 0 && start < count) current = static_cast<int16_t>(start);
    layout();
    draw_all();
    // The global key filter is off while the form runs and is put back on leaving; the early
    // return above happens before it is touched.
    const key_filter_function saved_filter = key_filter_hook;
    key_filter_hook = nullptr;

    key_code key;
    bool finished = false;
    do {
        const int visible = rows();
        if (current < top) {
            top = current;
            draw_all();
        }
        if (visible > 0 && current >= top + visible) {
            // Scrolls just far enough to make the current item the bottom row: with 5 visible rows
            // and current 7, top becomes 3 and rows 3 to 7 show.
            top = static_cast<int16_t>(current - visible + 1);
            draw_all();
        }
        show_cursor(1);
        set_form_clicks(*this);
        key = items[current]->edit();
        const int last = count - 1;
        int next = current;
        switch (key) {
        // The click only selects the item; the next pass of the loop edits it. Keys without a case
        // here leave current as it is, so the same item is edited again.
        case key_mouse: next = item_clicked(*this); break;
        case key_enter:
            if (current == last)
                finished = true;
            else
                next = current + 1;
            break;
        case key_up:
            if (current > 0) next = current - 1;
            break;
        case key_down:
            if (current < last) next = current + 1;
            break;
        case key_pgup:
            next = current - visible;
            if (next < 0) next = 0;
            break;
        case key_pgdn:
            next = current + visible;
            if (next > last) next = last;
            break;
        case key_ctrl_pgup: next = 0; break;
        case key_ctrl_pgdn: next = last; break;
        default: break;
        }
        current = static_cast<int16_t>(next);
        if (key == color_key) {
            form_color_setup();
            // The frame and title colours are handed over only when the window is opened, so it
            // must be closed and reopened to show new ones.
            close();
            draw_all();
        }
    } while (key != key_esc && !finished && key != key_alt_f10);

    set_line_key_filter(nullptr);
    key_filter_hook = saved_filter;
    show_cursor(was_shown);
    return key;
}

// The filter, its item and the line options are global to the line editor. The previous ones are
// saved and put back at the end, so an edit started while another is running leaves the outer one
// intact. The buffer must hold a terminated text on entry.
key_code w_input::edit_text(w_i_item* item, int max_length, char* buffer) {
    char* kept = static_cast<char*>(std::malloc(std::strlen(buffer) + 1));
    if (kept) std::strcpy(kept, buffer);
    set_attr(item->colors[2]);
    w_i_item* const outer_item = filter_item;
    const key_filter_function outer_filter = line_edit_state.line_key_filter;
    filter_item = item;
    set_line_key_filter(form_line_filter);
    const uint8_t saved_options = get_line_options();
    set_line_options(trim_on_exit);

    key_code key;
    for (;;) {
        key = get_line_fresh(item->x + item->prompt_column, item->y, item->data_width, max_length, buffer);
        if (key != key_alt_o) break;
        // Without the kept copy there is nothing to bring back; the edit just goes on.
        if (kept) std::strcpy(buffer, kept);
    }

    std::free(kept);
    set_line_options(saved_options);
    set_line_key_filter(outer_filter);
    filter_item = outer_item;
    return key;
}

// The keys that end the edit are returned before the item is asked, so an item's filter_key cannot
// block leaving the field. F1 returns 0 and so never reaches the line editor.
key_code form_line_filter(key_code key) {
    w_i_item* item = filter_item;
    switch (key) {
    case key_f1:
        if (item && item->topic != 0 && help_show_hook) help_show_hook(item->topic);
        return 0;
    case key_enter:
    case key_esc:
    case key_alt_f10:
    case key_up:
    case key_down:
    case key_pgup:
    case key_pgdn:
    case key_ctrl_pgdn:
    case key_ctrl_pgup:
    case color_key:
    case key_mouse: return key;
    default: return item ? item->filter_key(key) : key;
    }
}

// --- w_i_str ---

int text_default_width(int max_length) {
    // A length of 4 gives 4, 12 gives 6, 39 gives 19, and 40 or more gives 20. This is only the
    // wish that sizes the form; the field itself starts at max_length and is cut to the row by
    // layout().
    if (max_length < 5) return max_length;
    if (max_length == 5) return 20;
    if (max_length <= 39) return max_length / 2;
    return 20;
}

w_i_str::w_i_str(help_topic topic_, const char* prompt_, char* buffer_, int max_length_)
    : w_i_item(topic_, prompt_), buffer(buffer_), max_length(max_length_ < 0 ? 0 : max_length_) {
    data_width = static_cast<int16_t>(max_length);
}

int w_i_str::default_width() const { return text_default_width(max_length); }

void w_i_str::draw() { draw_common(buffer); }

key_code w_i_str::edit() {
    key_code key = w_input::edit_text(this, max_length, buffer);
    draw();
    return key;
}

// --- w_i_astr ---

w_i_astr::w_i_astr(help_topic topic_, const char* prompt_, char*& text_, int max_length_)
    : w_i_item(topic_, prompt_), text(text_), max_length(max_length_ < 0 ? 0 : max_length_) {
    data_width = static_cast<int16_t>(max_length);
    // The caller's own pointer is filled in. It stays null if the allocation fails, which is why
    // draw() and edit() test it again.
    if (!text) text = static_cast<char*>(std::calloc(1, 1));
}

int w_i_astr::default_width() const { return text_default_width(max_length); }

void w_i_astr::draw() { draw_common(text ? text : ""); }

key_code w_i_astr::edit() {
    // The line editor never edits more than line_max_length characters, so the work buffer is
    // never too small and needs no allocation.
    const int m = max_length < line_max_length ? max_length : line_max_length;
    char work[line_max_length + 1];
    const char* old_text = text ? text : "";
    std::strncpy(work, old_text, static_cast<size_t>(m));
    // strncpy adds no terminator when the text has m characters or more.
    work[m] = 0;
    key_code key = w_input::edit_text(this, m, work);
    if (std::strcmp(work, old_text) != 0) {
        // Without memory for the new text the old one stays.
        if (char* changed = static_cast<char*>(std::malloc(std::strlen(work) + 1))) {
            std::strcpy(changed, work);
            // Freed only after the comparison and the copy, because old_text points into the same
            // memory. Other pointers the caller holds to the old text are invalid from here on.
            std::free(text);
            text = changed;
        }
    }
    draw();
    return key;
}

// --- w_i_num ---

int digit_count(int32_t v) {
    if (v == 0) return 0;
    int n = v < 0 ? 1 : 0;
    // Widened to 64 bits because the lowest int32_t has no positive counterpart in 32 bits;
    // -2147483648 counts as 11, the minus and ten digits.
    int64_t magnitude = v < 0 ? -static_cast<int64_t>(v) : v;
    for (; magnitude > 0; magnitude /= 10) ++n;
    return n;
}

int parse_number(const char* text, int n, int32_t lowest, int32_t highest, int32_t& value) {
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    // Steps over either sign but remembers only the minus.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int32_t v = 0;
    for (int i = 0; i < n && *p >= '0' && *p <= '9'; ++i, ++p) {
        const int d = *p - '0';
        // Keeps v * 10 + d well inside 32 bits.
        if (v > 214748364 - d) return -1;
        // The check above lets this reach at most 2147483640 (v 214748364, d 0), so the negation
        // below cannot overflow either.
        v = v * 10 + d;
    }
    if (negative) v = -v;
    // value stays untouched on failure. An empty text arrives here as 0 and is refused when 0 lies
    // outside the bounds.
    if (v < lowest || v > highest) return -1;
    value = v;
    return 0;
}

// is_signed reads the member lowest, already swapped into order, and so relies on lowest being
// declared before it in the class.
w_i_num::w_i_num(help_topic topic_, const char* prompt_, void* variable_, int size_, int32_t lowest_, int32_t highest_)
    : w_i_item(topic_, prompt_),
      lowest(lowest_ <= highest_ ? lowest_ : highest_),
      highest(lowest_ <= highest_ ? highest_ : lowest_),
      variable(variable_),
      size(static_cast<uint8_t>(size_)),
      is_signed(lowest < 0) {
    data_width = static_cast<int16_t>(default_width());
}

// The size must match the type of the variable, since value() and store() copy that many bytes
// through an untyped pointer.
w_i_num::w_i_num(help_topic t, const char* p, int8_t& v, int32_t lo, int32_t hi) : w_i_num(t, p, &v, 1, lo, hi) {}
w_i_num::w_i_num(help_topic t, const char* p, uint8_t& v, int32_t lo, int32_t hi) : w_i_num(t, p, &v, 1, lo, hi) {}
w_i_num::w_i_num(help_topic t, const char* p, int16_t& v, int32_t lo, int32_t hi) : w_i_num(t, p, &v, 2, lo, hi) {}
w_i_num::w_i_num(help_topic t, const char* p, uint16_t& v, int32_t lo, int32_t hi) : w_i_num(t, p, &v, 2, lo, hi) {}
w_i_num::w_i_num(help_topic t, const char* p, int32_t& v, int32_t lo, int32_t hi) : w_i_num(t, p, &v, 4, lo, hi) {}

// The bounds, not the variable's type, decide the sign: a byte FF reads as -1 when lowest is
// negative and as 255 otherwise. An int8_t holding -1 under bounds 0..100 therefore counts as out
// of range.
int32_t w_i_num::value() const {
    switch (size) {
    case 1: {
        uint8_t b;
        std::memcpy(&b, variable, 1);
        return is_signed ? static_cast<int8_t>(b) : b;
    }
    case 2: {
        uint16_t w;
        std::memcpy(&w, variable, 2);
        return is_signed ? static_cast<int16_t>(w) : w;
    }
    default: {
        int32_t l;
        std::memcpy(&l, variable, 4);
        return l;
    }
    }
}

// Keeps only the low bytes, so the bounds must fit the variable: 300 stored in one byte would
// become 44.
void w_i_num::store(int32_t v) {
    const uint32_t bits = static_cast<uint32_t>(v);
    if (size == 1) {
        const uint8_t b = static_cast<uint8_t>(bits);
        std::memcpy(variable, &b, 1);
    } else if (size == 2) {
        const uint16_t w = static_cast<uint16_t>(bits);
        std::memcpy(variable, &w, 2);
    } else {
        std::memcpy(variable, &bits, 4);
    }
}

bool w_i_num::in_range() const {
    const int32_t v = value();
    return v >= lowest && v <= highest;
}

int w_i_num::default_width() const {
    // Every value in range fits the wider bound: -5..100 needs max(2, 3) = 3 cells. Bounds of 0..0
    // give 0, which layout() raises.
    const int a = digit_count(lowest), b = digit_count(highest);
    return a > b ? a : b;
}

void w_i_num::draw() {
    char shown[screen_width + 1];
    const int w = data_width < 0 ? 0 : data_width > screen_width ? screen_width : data_width;
    if (in_range()) {
        // Right-aligned over the whole field: 42 in a field of 6 is drawn after four blanks. A
        // variable outside the bounds shows as question marks instead of its value.
        std::snprintf(shown, sizeof shown, "%*li", w, static_cast<long>(value()));
    } else {
        std::memset(shown, '?', static_cast<size_t>(w));
        shown[w] = 0;
    }
    draw_common(shown);
}

key_code w_i_num::filter_key(key_code key) {
    if (key >= '0' && key <= '9') return key;
    if (key == ' ') return key_ctrl_t;
    // A sign is taken only at the start of the text, and only when negative values are possible.
    if ((key == '-' || key == '+') && is_signed && line_edit_state.cursor == 0) return key;
    return w_i_item::filter_key(key);
}

key_code w_i_num::edit() {
    const int m = data_width < 0 ? 0 : data_width > line_max_length ? line_max_length : data_width;
    // Whatever key ends the edit, the number must pass the check before the field is left. After a
    // refusal the text is built again from the variable, so the rejected input is gone; a variable
    // that is itself out of range starts as an empty field.
    for (;;) {
        char text[line_max_length + 1] = "";
        if (in_range()) std::snprintf(text, sizeof text, "%li", static_cast<long>(value()));
        text[m] = 0;
        const key_code key = w_input::edit_text(this, m, text);
        int32_t v;
        if (parse_number(text, 15, lowest, highest, v) != 0) {
            message_box(topic, box_error, "Value out of range (%li..%li)", static_cast<long>(lowest),
                        static_cast<long>(highest));
            continue;
        }
        store(v);
        draw();
        return key;
    }
}

// --- w_i_list ---

namespace {
// A null list, a null entry or an empty string ends the count, so a null list simply has no
// entries.
int count_entries(const hot_key_string* list) {
    int n = 0;
    while (list && list[n] && list[n][0]) ++n;
    return n;
}
}  // namespace

w_i_list::w_i_list(help_topic topic_, const char* prompt_, int8_t& selection_, const hot_key_string* list_)
    : w_i_item(topic_, prompt_), selection(selection_), list(list_), entries(count_entries(list_)) {
    data_width = static_cast<int16_t>(default_width());
}

// A selection of 0..127 reads the same through either type.
w_i_list::w_i_list(help_topic topic_, const char* prompt_, uint8_t& selection_, const hot_key_string* list_)
    : w_i_list(topic_, prompt_, reinterpret_cast<int8_t&>(selection_), list_) {}

int w_i_list::default_width() const {
    int widest = 0;
    for (int i = 0; i < entries; ++i) {
        const int n = static_cast<int>(std::strlen(list[i] + 1));
        if (n > widest) widest = n;
    }
    return widest > 20 ? 20 : widest;
}

const char* w_i_list::selected_text() const {
    if (selection < 0 || selection >= entries) return "";
    // The first character of an entry is its hot key and is not shown: "YYes" reads "Yes" and
    // answers to Y.
    return list[selection] + 1;
}

void w_i_list::draw() { draw_common(selected_text()); }

// Handles one key per call. Left, right, blank and hot keys have no case in w_input::run, which
// therefore stays on this item and calls edit() again.
key_code w_i_list::edit() {
    show_cursor(0);
    set_attr(colors[2]);
    put_padded_at(x + prompt_column, y, selected_text(), data_width);
    key_code key = get_key_help(topic);
    const int s = selection;
    if (key == key_enter) {
        // Leaving the list without Enter gives 0, so the form stays on this item; with Enter the
        // key goes on to move or finish the form.
        if (list_select(prompt, selection, list, topic) != key_enter) key = 0;
    } else if (key == key_left) {
        if (s > 0) selection = static_cast<int8_t>(s - 1);
    } else if (key == key_right) {
        if (s + 1 < entries) selection = static_cast<int8_t>(s + 1);
    } else if (key == key_space) {
        // Unlike left and right, which stop at the ends, the blank goes round: of 3 entries, 2 is
        // followed by 0. A selection outside the list also goes to 0.
        if (entries > 0) selection = static_cast<int8_t>(s + 1 < entries && s >= 0 ? s + 1 : 0);
    } else if (key >= 0x21 && key <= 0xFE) {
        key = static_cast<key_code>(static_cast<uint8_t>(ascii_upper(static_cast<char>(key))));
        // From the entry after the selection round to the selection itself.
        const int from = s >= 0 && s < entries ? s : entries - 1;
        // With 4 entries and selection 1 the order is 2, 3, 0, 1, so pressing a shared hot key
        // again steps through its entries. An invalid selection starts the search at 0, and an
        // empty list never reaches the modulo.
        for (int i = 1; i <= entries; ++i) {
            const int k = (from + i) % entries;
            if (ascii_upper(list[k][0]) == static_cast<char>(key)) {
                selection = static_cast<int8_t>(k);
                break;
            }
        }
    }
    draw();
    show_cursor(1);
    return key;
}

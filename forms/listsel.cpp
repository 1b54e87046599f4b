#include "forms/listsel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "forms/defcolor.h"
#include "forms/window.h"
#include "platform/ascii.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/putatb.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=LISTSEL";

attribute list_colors[list_color_count] = {0x2E, 0x2E, 0x2E, 0x2C, 0x70};
const char* const list_color_names[list_color_count] = {"Border", "Title", "Text", "Select char", "Bar"};

// The current list's title (a copy: the colour setup may be reached after the caller's text is
// gone) and colours.
static char current_title[window_title_size] = "";
static attribute* current_colors = list_colors;

namespace {

constexpr int max_text_width = 50;
constexpr int max_visible = 13;
constexpr int max_entries = 127;  // the index is a signed byte

// A click on an entry moves the bar there; the second press of a double click chooses it.
key_code clicked_entry(const window_rec& frame, int first, int visible, int count, int& index) {
    const mouse_click& c = mouse_last_click();
    const int k = c.y - frame.y - 1;
    if (k < 0 || k >= visible || first + k >= count || c.x <= frame.x || c.x >= frame.x + frame.width - 1) return 0;
    index = first + k;
    return c.double_click ? key_enter : 0;
}

}  // namespace

void list_color_setup() { color_setup(list_color_count, current_title, current_colors, list_color_names); }

key_code list_select(const char* title, int8_t& selection, const hot_key_string* list, help_topic topic,
                     attribute* colors) {
    if (!title) title = "";
    std::strncpy(current_title, title, window_title_size - 1);
    current_title[window_title_size - 1] = '\0';
    attribute* c = current_colors = colors ? colors : list_colors;

    int count = 0;
    while (list && count < max_entries && list[count] && list[count][0]) ++count;
    if (count == 0) return 0;
    int text_width = static_cast<int>(std::strlen(title));
    for (int i = 0; i < count; ++i) text_width = std::max(text_width, static_cast<int>(std::strlen(list[i])));
    if (text_width > max_text_width) text_width = max_text_width;
    const int visible = count < max_visible ? count : max_visible;
    // The frame shows at most as much of the title as the window is wide; a longer one would be
    // drawn beside the window and left on the screen after it closed.
    char shown_title[max_text_width + 1];
    std::snprintf(shown_title, sizeof shown_title, "%.*s", text_width, title);

    int index = selection < count ? selection : 0;
    open_window(centred_column(52 - text_width / 2), centred_row(12 - visible / 2), text_width + 4, visible + 2, shown_title,
                save_under, 3, c[0], c[1]);
    show_cursor(0);
    int first = 0;
    bool due = true;

    key_code key;
    do {
        if (index < 0) index = 0;
        if (index > count - 1) index = count - 1;
        if (index < first) {
            first = index;
            due = true;
        } else if (index >= first + visible) {
            first = index - visible + 1;
            due = true;
        }
        if (due) {
            set_attr(c[2]);
            for (int k = 0; k < visible; ++k) {
                goto_xy(2, k + 1);
                if (first + k < count)
                    put_hot_padded(list[first + k], text_width, c[3]);
                else
                    repeat_char(' ', text_width);
            }
            due = false;
        }

        // The bar is a window of its own, so closing it gives the row its colours back.
        const window_rec* frame = top_window;
        open_window(frame->x + 1, frame->y + index - first + 1, text_width + 2, 1, nullptr, save_under | no_clear, 0,
                    c[4], c[4]);
        paint_attr_at(0, 0, c[4], text_width + 2);
        mouse_take_clicks(true);
        mouse_wheel_keys(key_up, key_down);
        key = get_key_help(topic);
        close_window();
        if (key == key_mouse) key = clicked_entry(*frame, first, visible, count, index);

        switch (key) {
        case key_up: --index; break;
        case key_down: ++index; break;
        case key_backspace: index = index == 0 ? count - 1 : index - 1; break;
        case key_space: index = index == count - 1 ? 0 : index + 1; break;
        case key_home: index = 0; break;
        case key_end: index = count - 1; break;
        case key_pgup:
            if (visible > 5) index -= visible - 2;
            break;
        case key_pgdn:
            if (visible > 5) index += visible - 2;
            break;
        case color_key:
            list_color_setup();
            redraw_window(0, c[0], c[1]);
            due = true;
            break;
        default:
            if (key >= 0x21 && key <= 0xFF) {
                for (int i = 0; i < count; ++i)
                    if (ascii_upper(list[i][0]) == ascii_upper(static_cast<char>(key))) {
                        index = i;
                        key = key_enter;
                        break;
                    }
            }
            break;
        }
    } while (key != key_enter && key != key_esc);

    if (key == key_enter) selection = static_cast<int8_t>(index);
    close_window();
    return key;
}

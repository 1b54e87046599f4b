#include "forms/defcolor.h"

#include <algorithm>
#include <cstring>

#include "forms/window.h"
#include "screen/border.h"
#include "screen/getch.h"
#include "screen/putatb.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=DEFCOLOR";

help_topic color_setup_topics[2] = {0, 0};

static bool busy = false;

bool color_setup_busy() { return busy; }

namespace {

constexpr attribute frame_colour = 0x0F;
constexpr attribute name_colour = 0x07;
constexpr attribute bar_colour = 0x70;
constexpr int list_x = 10, list_width = 25, bar_width = 21;
constexpr int palette_x = 25, palette_y = 4, palette_width = 51, palette_height = 19;
constexpr attribute last_colour = 0x7F;  // the palette never offers the blink bit

// Cleared on every way out, so a setup ended early does not lock out the next one.
struct busy_guard {
    busy_guard() { busy = true; }
    ~busy_guard() { busy = false; }
};

bool same_fore_and_back(attribute a) { return (a & 0x0F) == ((a >> 4) & 0x07); }

void draw_palette() {
    for (int b = 0; b < 8; ++b) {
        goto_xy(2, 2 + 2 * b);
        for (int f = 0; f < 16; ++f) {
            const attribute a = static_cast<attribute>(b * 16 + f);
            screen_emit('X', a);
            screen_emit('x', a);
            screen_emit(' ', frame_colour);
        }
    }
}

void marker(attribute k, border_style style) {
    set_attr(frame_colour);
    draw_border((k & 15) * 3 + 1, (k / 16) * 2 + 1, 4, 3, style);
}

// A click on a colour of the palette moves the marker there; the second press of a double click
// takes it, as Enter does.
key_code palette_click(attribute& k) {
    const mouse_click& c = mouse_last_click();
    const int column = c.x - centred_column(palette_x) - 2, row = c.y - centred_row(palette_y) - 2;
    if (column < 0 || row < 0 || row % 2 != 0 || row / 2 >= 8 || column >= 16 * 3 || column % 3 == 2) return 0;
    k = static_cast<attribute>(row / 2 * 16 + column / 3);
    return c.double_click ? key_enter : 0;
}

// A click on a name moves the bar there; the second press of a double click opens its palette.
key_code name_click(int n, int& s) {
    const mouse_click& c = mouse_last_click();
    const int i = c.y - centred_row(11 - n / 2) - 2;
    const int left = centred_column(list_x);
    if (i < 0 || i >= n || c.x < left + 2 || c.x >= left + 2 + bar_width) return 0;
    s = i;
    return c.double_click ? key_enter : 0;
}

// The palette for one entry; Enter stores the chosen colour unless it would be unreadable.
void pick_colour(attribute& entry) {
    open_window(centred_column(palette_x), centred_row(palette_y), palette_width, palette_height, "Select color",
                save_under, 2, frame_colour, frame_colour);
    show_cursor(0);
    draw_palette();
    // An entry with the blink bit starts on its colours without blink, so the marker stays on the
    // palette; Enter without a move keeps the entry as it is.
    const attribute start = static_cast<attribute>(entry & last_colour);
    attribute k = start;
    key_code key;
    do {
        marker(k, 2);
        mouse_take_clicks(true);
        key = get_key_help(color_setup_topics[1]);
        marker(k, 1);
        if (key == key_mouse) key = palette_click(k);
        switch (key) {
        case key_up:
            if (k >= 16) k = static_cast<attribute>(k - 16);
            break;
        case key_down:
            if (k <= 0x6F) k = static_cast<attribute>(k + 16);
            break;
        case key_left:
            if (k > 0) --k;
            break;
        case key_right:
            if (k < last_colour) ++k;
            break;
        default: break;
        }
    } while (key != key_esc && key != key_enter);
    if (key == key_enter && !same_fore_and_back(k) && k != start) entry = k;
    close_window();
}

}  // namespace

void color_setup(int n, const char* title, attribute* table, const char* const* names) {
    if (busy || n < 1 || !table) return;
    busy_guard guard;
    if (!title) title = "";

    if (n > 1) {
        open_window(centred_column(list_x), centred_row(11 - n / 2), list_width, n + 3, "Color setup", save_under, 3,
                    frame_colour, frame_colour);
        show_cursor(0);
        // The title is cut to the interior: a longer one would be left beside the window.
        const int title_length = std::min(static_cast<int>(std::strlen(title)), list_width - 2);
        set_attr(frame_colour);
        goto_xy((list_width - title_length) / 2, 1);
        screen_emit_string(title, title_length, frame_colour);
        set_attr(name_colour);
        for (int i = 0; i < n; ++i) put_string_at(2, 2 + i, names && names[i] ? names[i] : "");
    }

    int s = 0;
    key_code key;
    do {
        if (n > 1) {
            paint_attr_at(2, s + 2, bar_colour, bar_width);
            mouse_take_clicks(true);
            key = get_key_help(color_setup_topics[0]);
            paint_attr_at(2, s + 2, name_colour, bar_width);
            if (key == key_mouse) key = name_click(n, s);
        } else {
            key = key_enter;
        }
        if (key == key_up && s > 0) --s;
        if (key == key_down && s < n - 1) ++s;
        if (key == key_enter) {
            if (n > 1) paint_attr_at(2, s + 2, bar_colour, bar_width);
            pick_colour(table[s]);
            if (n == 1) break;
        }
    } while (key != key_esc);

    if (n > 1) close_window();
}

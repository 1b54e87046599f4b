#include "forms/w_lib.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/defcolor.h"
#include "forms/window.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=W_LIB";

attribute box_colors[3] = {0x4F, 0x4F, 0x4E};

void default_box_color_setup(const char* title) {
    static const char* const names[] = {"Border", "Title", "Text"};
    color_setup(3, title, box_colors, names);
}

box_color_setup_function box_color_setup = default_box_color_setup;

namespace {

constexpr int box_row = 10;
constexpr int box_height = 3;
constexpr int screen_width = 80;

// The box of title and message: centred on the 80-column screen, one text line.
int open_box(const char* title, const char* message) {
    int longest = static_cast<int>(std::max(std::strlen(title), std::strlen(message)));
    int width = longest + 5;
    // A message too long for the screen is cut in the box rather than drawn across the rows.
    if (width > screen_width) width = screen_width;
    open_window(40 - width / 2, box_row, width, box_height, title, save_under, 3, box_colors[0], box_colors[1]);
    return width;
}

void draw_text_line(const char* message, int width) {
    set_attr(box_colors[2]);
    put_char_at(1, 1, ' ');
    put_padded(message, width - 3);
}

void color_key_pressed(const char* title) {
    if (box_color_setup) box_color_setup(title);
    redraw_window(0, box_colors[0], box_colors[1]);
}

}  // namespace

int ask_yes_no(const char* message, int default_answer, int escape_answer, help_topic topic) {
    static const char title[] = "Accept";
    if (!message) message = "";
    const int width = open_box(title, message);
    window_click_means(key_enter);
    show_cursor(1);
    int length = static_cast<int>(std::strlen(message));
    if (length > width - 3) length = width - 3;
    for (;;) {
        draw_text_line(message, width);
        place_cursor(length + 2, 1);
        key_code key = get_key_help(topic);
        int answer;
        switch (key) {
        case 'Y':
        case 'y':
        case 'J':
        case 'j': answer = 1; break;
        case 'N':
        case 'n': answer = 0; break;
        case key_enter: answer = static_cast<int8_t>(default_answer); break;
        case key_esc: answer = static_cast<int8_t>(escape_answer); break;
        case color_key: color_key_pressed(title); continue;
        default: continue;
        }
        close_window();
        return answer;
    }
}

void message_box(help_topic topic, int level, const char* format, ...) {
    char text[100] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }

    const char* title = level <= 0 ? "*** Warning ***" : level == 1 ? "*** Error ***" : "*** Fatal error ***";
    const int width = open_box(title, text);
    window_click_means(key_esc);
    show_cursor(0);
    for (;;) {
        draw_text_line(text, width);
        key_code key = get_key_help(topic);
        if (key == key_esc) break;
        if (key == color_key) color_key_pressed("*** Error ***");
    }
    close_window();
    if (level >= 2) {
        show_cursor(1);
        // Exit codes are one byte: a larger level must not wrap round to success.
        std::exit(level > 255 ? 255 : level);
    }
}

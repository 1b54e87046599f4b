/*
 * Shows a message in a framed box sized to its text and waits for a key that ends it. Both boxes
 * wrap the message and open their window through open_box, then loop: draw the text, read a key,
 * act on it. Drawing sits inside the loop because color_key repaints the window and clears its
 * interior. box_colors is shared state: the colour hook may change it while a box is open.
 */
#include "forms/w_lib.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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

// May be replaced or set to null; with null, color_key just repaints the box.
box_color_setup_function box_color_setup = default_box_color_setup;

namespace {

constexpr int box_row = 10;
constexpr int screen_width = 80;
constexpr int max_lines = 25 - 2;

// Where a line of at most width columns ends in text (longer than width), and where the next begins:
// after the last blank that fits, else after the last path separator, else at the width.
std::pair<size_t, size_t> line_break(std::string_view text, size_t width) {
    // One column past the width is searched, since a blank there still leaves a full line: "hello
    // world" at width 5 ends its line at 5 and goes on at 6.
    const size_t blank = text.substr(0, width + 1).find_last_of(' ');
    if (blank != std::string_view::npos && blank > 0) {
        size_t next = text.find_first_not_of(' ', blank);
        // If only blanks precede the break, find_last_not_of gives npos and the + 1 wraps it to 0:
        // an empty line.
        return {text.find_last_not_of(' ', blank) + 1, next == std::string_view::npos ? text.size() : next};
    }
    // The separator stays on its line, so it must fit within the width itself.
    const size_t separator = text.substr(0, width).find_last_of("\\/");
    if (separator != std::string_view::npos) return {separator + 1, separator + 1};
    return {width, width};
}

void wrap_paragraph(std::string_view text, size_t width, std::vector<std::string>& lines) {
    const size_t first = lines.size();
    // Ends because each break moves on by at least one character, which needs a width above 0;
    // wrap_lines sees to that.
    while (text.size() > width) {
        const auto [end, next] = line_break(text, width);
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(next);
    }
    // An empty paragraph is an empty line; blanks left after a break are none.
    if (!text.empty() || lines.size() == first) lines.emplace_back(text);
}

struct box_lines {
    std::vector<std::string> lines;
    int width;
};

// The box of title and message: centred on the 80-column screen, as high as the wrapped text; a
// one-line box sits on rows 10 to 12 of 25 (in the middle of a taller screen).
box_lines open_box(const char* title, const char* message) {
    box_lines box{wrap_lines(message, box_text_width), 0};
    // Text beyond 23 lines is dropped: with the two frame rows the box then fills 25 rows.
    if (box.lines.size() > max_lines) box.lines.resize(max_lines);
    size_t longest = std::strlen(title);
    for (const std::string& line : box.lines) longest = std::max(longest, line.size());
    // The 5 are two frame columns, one blank before the text and two after it. At the limit of 80
    // the trailing blanks go, and 80 - 3 still holds 77 columns of text.
    box.width = std::min(static_cast<int>(longest) + 5, screen_width);
    const int count = static_cast<int>(box.lines.size());
    // Extra lines spread up and down: five lines on 25 rows start at 10 - 2 = 8 and end at 14. The
    // outer min keeps the bottom frame on the screen.
    const int row = std::min(std::max(centred_row(box_row) - (count - 1) / 2, 0), screen_rows() - count - 2);
    open_window(centred_column(40 - box.width / 2), row, box.width, count + 2, title, save_under, 3, box_colors[0], box_colors[1]);
    return box;
}

void draw_text_lines(const box_lines& box) {
    set_attr(box_colors[2]);
    for (size_t i = 0; i < box.lines.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        // The column beside the frame is painted too, so that the whole row has the text colour,
        // not the border's.
        put_char_at(1, row, ' ');
        put_padded_at(2, row, box.lines[i].c_str(), box.width - 3);
    }
}

void color_key_pressed(const char* title) {
    if (box_color_setup) box_color_setup(title);
    // The window record keeps the colours it was opened with, so the new ones are passed here. The
    // text is gone afterwards until the caller draws it again.
    redraw_window(0, box_colors[0], box_colors[1]);
}

}  // namespace

std::vector<std::string> wrap_lines(std::string_view text, int width) {
    std::vector<std::string> lines;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 1;
    for (;;) {
        const size_t end = text.find('\n');
        wrap_paragraph(text.substr(0, end), w, lines);
        // Text after the last '\n' is a paragraph even when empty, so the result has at least one
        // line; ask_yes_no relies on that for back().
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

int ask_yes_no(const char* message, int default_answer, int escape_answer, help_topic topic) {
    static const char title[] = "Accept";
    if (!message) message = "";
    const box_lines box = open_box(title, message);
    // A click thus gives the default answer.
    window_click_means(key_enter);
    show_cursor(1);
    const int last = static_cast<int>(box.lines.size());
    const int length = std::min(static_cast<int>(box.lines.back().size()), box.width - 3);
    for (;;) {
        draw_text_lines(box);
        place_cursor(length + 2, last);
        key_code key = get_key_help(topic);
        int answer;
        switch (key) {
        case 'Y':
        case 'y':
        case 'J':
        case 'j': answer = 1; break;
        case 'N':
        case 'n': answer = 0; break;
        // The cast narrows to a signed byte: 255 comes back as -1.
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
    char text[400] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }

    const char* title = level <= 0 ? "*** Warning ***" : level == 1 ? "*** Error ***" : "*** Fatal error ***";
    const box_lines box = open_box(title, text);
    // Esc is the one key that closes this box, so a click must mean it.
    window_click_means(key_esc);
    show_cursor(0);
    for (;;) {
        draw_text_lines(box);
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

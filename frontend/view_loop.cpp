// The viewing loop of the text viewer: keys, search, bookmarks and the remembered position.
#include "frontend/view_loop.h"

#include <cstdio>

#include "forms/w_input.h"
#include "forms/window.h"
#include "frontend/main_frame.h"
#include "frontend/settings.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"
#include "viewers/lines.h"
#include "viewers/ssearch.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=VIEW_LOOP";

namespace {

constexpr help_topic search_topic = view_search_topic;

// The bookmark slot of an Alt-digit key, or -1.
int alt_digit_slot(key_code key) {
    const char digit = alt_key_digit(key);
    return digit ? digit - '0' : -1;
}

struct open_view {
    file_view* record;  // none for a plain file
    text_line* first;
    text_line* top;
    unsigned previous = 0;  // line number before the last jump, 0 = none
    text_view area;
    const char* heading;
    bool own_mode = false;  // the view set a text mode of its own (43/50 lines, or after a resize)

    // A line number as the new top, the old one remembered for Backspace.
    void jump_to(text_line* line) {
        previous = top->number;
        top = line;
    }
    // The first marked line from `from` on becomes the top, unless there is none or it is the top.
    void look_for(text_line* from) {
        text_line* line = from;
        if (!line) return;
        while (!(line->flags & 1) && line->next) line = line->next;
        if ((line->flags & 1) && line != top) jump_to(line);
    }
};

void edit_search_string(open_view& v) {
    w_input form(0, 0, 70, 3, search_topic, "Search string");
    form.add(new w_i_str(search_topic, "?>", system_settings.Search_string));
    form.run(0);
    form.clear_items();
    search_mark(v.first, system_settings.Search_string);
    settings_changed = true;
    v.look_for(v.top);
}

void draw_heading(const open_view& v) {
    set_attr(system_settings.Colors[color_view_heading]);
    put_padded_at(1, 2, v.heading, 78);
}

// The rows of the view for the terminal as it is: a taller one (or the setting) gives the 43/50-line
// mode with its frame drawn anew; `redraw` also draws the 25-row screen anew (after a resize, the
// main screen's frame under the view is no longer shown).
void take_rows(open_view& v, bool redraw) {
    int rows = 25;
    if (system_settings.Many_lines || video_terminal_lines() > 25) {
        rows = lines_43_50();
        v.own_mode = true;
        redraw = true;
    } else if (redraw) {
        lines_25();
        v.own_mode = true;
    }
    if (redraw) {
        show_cursor(0);
        main_frame(rows);
        draw_heading(v);
    }
    v.area.height = rows - 4;
}

void view_loop(open_view& v) {
    mouse_wheel_keys(key_up, key_down);  // the view's window: the wheel scrolls a line a notch
    resize_watch watch;
    for (;;) {
        set_attr(system_settings.Colors[color_view_text]);
        lines_draw(v.area, v.top);
        const key_code key = get_key(watch);
        if (key == key_esc || key == key_alt_f10) return;
        if (key == key_resize) {
            take_rows(v, true);  // the top line stays
        } else if (key == key_alt_f || key == key_alt_s) {
            edit_search_string(v);
        } else if (key == key_alt_a || key == key_alt_c || key == key_alt_n) {
            v.look_for(v.top->next);
        } else if (v.record && key >= '0' && key <= '9') {
            v.jump_to(lines_goto(v.top, v.record->bookmarks[key - '0']));
        } else if (v.record && alt_digit_slot(key) >= 0) {
            v.record->bookmarks[alt_digit_slot(key)] = v.top->number;
            settings_changed = true;
        } else if (key == key_backspace) {
            const unsigned here = v.top->number;
            v.top = lines_goto(v.top, v.previous);
            v.previous = here;
        } else {
            lines_key(key, v.area, v.top);
        }
    }
}

}  // namespace

int view_file(int number, const char* path) {
    file_view* record = nullptr;
    if (number != 0) {
        if (number < 1 || number > file_view_count) return 0;
        record = &file_views[number - 1];
    }
    // Settings may hold a path without its end; the field's size bounds it.
    char file[sizeof record->path + 1] = "";
    if (record)
        std::snprintf(file, sizeof file, "%.*s", static_cast<int>(sizeof record->path), record->path);
    else if (path)
        std::snprintf(file, sizeof file, "%s", path);
    if (!file[0]) return 0;
    text_line* first = lines_load(file);
    if (!first) return 0;

    const system_settings_t& s = system_settings;
    const attribute text_colour = s.Colors[color_view_text];
    // The whole screen is kept, so a full-screen dialog that opens a view gets all its cells back.
    const int rows_before = screen_rows(), columns_before = screen_columns();
    open_window(0, 0, columns_before, rows_before, "", save_under | no_clear, 0, text_colour, text_colour);
    set_screen_columns(video_mode_columns);

    char heading[sizeof file + 1];
    std::snprintf(heading, sizeof heading, "%s%s", record ? " " : "", file);
    open_view v{record, first, first, 0, text_view{}, heading};
    // A terminal taller than the screen gives the view all its lines, as the 43/50-line mode does.
    take_rows(v, false);
    v.area.marker = s.Colors[color_view_marker];
    if (record) v.top = lines_goto(first, record->position);
    if (s.Search_string[0]) search_mark(first, s.Search_string);
    draw_heading(v);

    view_loop(v);

    if (record && v.top->number != record->position) {
        record->position = v.top->number;
        settings_changed = true;
    }
    lines_free(first);
    if (v.own_mode) {
        lines_25();
        set_screen_rows(rows_before);
        show_cursor(0);
    }
    set_screen_columns(columns_before);
    close_window();
    return 1;
}

int view_text_file(const char* path) { return view_file(0, path); }

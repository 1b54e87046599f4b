/*
 * Keeps the open windows as a linked stack of heap records and draws the top one through the
 * screen driver. Opening a window stores the cursor and attribute in the record of the window it
 * covers, and closing it puts them back from there. Windows therefore close in reverse order of
 * opening. Frames and saved cells use absolute coordinates under origin (0, 0); titles and
 * interiors are relative to the window's corner, where open, redraw and close leave the origin.
 */
#include "forms/window.h"

#include <cstdlib>
#include <cstring>

#include "screen/getch.h"
#include "screen/screen.h"
#include "screen/wgetput.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=WINDOW";

window_rec* top_window = nullptr;

void open_window(int x, int y, int width, int height, const char* title, uint8_t flags, border_style style,
                 attribute border_attr, attribute title_attr) {
    set_origin(0, 0);
    // The record and its save-under cells are one block, freed together at close.
    size_t cells = (flags & save_under) ? static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) : 0;
    void* block = std::malloc(sizeof(window_rec) + cells * sizeof(screen_cell));
    if (!block) std::exit(1);
    window_rec* w = static_cast<window_rec*>(block);

    // Must run while top_window is still the covered window and the origin is (0, 0), so that the
    // stored position is absolute.
    if (top_window) {
        top_window->saved_column = static_cast<uint8_t>(where_x());
        top_window->saved_row = static_cast<uint8_t>(where_y());
        top_window->saved_attr = get_attr();
        top_window->saved_cursor_shown = static_cast<uint8_t>(cursor_shown());
    }
    w->next = top_window;
    top_window = w;
    mouse_layer_push();  // clicks go to this window's zones now
    w->x = static_cast<uint8_t>(x);
    w->y = static_cast<uint8_t>(y);
    w->width = static_cast<uint8_t>(width);
    w->height = static_cast<uint8_t>(height);
    w->flags = flags;
    w->border_attr = border_attr;
    w->title_attr = title_attr;
    w->frame_style = static_cast<uint8_t>(style);
    w->saved_column = w->saved_row = 0;
    w->saved_attr = default_attribute;
    w->saved_cursor_shown = 1;
    w->title[0] = '\0';
    if (title) {
        // strncpy writes no terminator when the title fills the count, hence the next line.
        std::strncpy(w->title, title, window_title_size - 1);
        w->title[window_title_size - 1] = '\0';
    }
    // The cells follow the record in the same block, so this pointer must not be freed by itself.
    w->save_buffer = cells ? reinterpret_cast<screen_cell*>(w + 1) : nullptr;
    // Has to come before the drawing, or the window would save its own frame.
    if (w->save_buffer) save_rect(w->x, w->y, w->width, w->height, w->save_buffer);
    redraw_window(0, 0, 0);
}

void redraw_window(uint8_t flags, attribute border_attr, attribute title_attr) {
    window_rec* w = top_window;
    if (!w) return;
    // As 0 selects the window's own value, a caller cannot ask for no flags or for attribute 0.
    if (!flags) flags = w->flags;
    if (!border_attr) border_attr = w->border_attr;
    if (!title_attr) title_attr = w->title_attr;

    set_origin(0, 0);
    set_attr(border_attr);
    if (w->frame_style) draw_border(w->x, w->y, w->width, w->height, w->frame_style);
    set_origin(w->x, w->y);
    // The border attribute is still set, so the interior is cleared in it.
    if (!(flags & no_clear)) {
        if (w->frame_style)
            clear_rect(1, 1, w->width - 2, w->height - 2);
        else
            clear_rect(0, 0, w->width, w->height);
    }
    if (w->title[0]) {
        set_attr(title_attr);
        int length = static_cast<int>(std::strlen(w->title));
        // Centres the title with its two blanks: 6 characters in width 20 start at (20 - 6) / 2 -
        // 1 = 6 and fill columns 6 to 13.
        goto_xy((w->width - length) / 2 - 1, 0);
        put_char(' ');
        put_string(w->title);
        put_char(' ');
    }
}

void close_window() {
    window_rec* w = top_window;
    if (!w) return;
    set_origin(0, 0);
    if (w->save_buffer) restore_rect(w->x, w->y, w->width, w->height, w->save_buffer);
    // The record is unlinked before it is freed, and its cells were put back above while they
    // still existed.
    top_window = w->next;
    std::free(w);
    mouse_layer_pop();

    window_rec* below = top_window;
    if (below) {
        goto_xy(below->saved_column, below->saved_row);  // absolute: the origin is still (0, 0)
        set_attr(below->saved_attr);
        show_cursor(below->saved_cursor_shown);
        set_origin(below->x, below->y);
    }
}

// Call it after open_window, which pushes the mouse layer that close_window pops.
void window_click_means(key_code key) {
    if (const window_rec* w = top_window) mouse_zone(w->x, w->y, w->width, w->height, key);
}

// Row 10 on a 43-row screen becomes 10 + 9 = 19; on 25 rows it stays.
int centred_row(int row) { return row + (screen_rows() - 25) / 2; }

int centred_column(int column) { return column + (screen_columns() - 80) / 2; }

// Relies on the origin being at the window's corner.
void clear_window() {
    window_rec* w = top_window;
    if (!w) return;
    if (w->frame_style)
        clear_rect(1, 1, w->width - 2, w->height - 2);
    else
        clear_rect(0, 0, w->width, w->height);
}

void retitle_window(const char* title, border_style style, attribute border_attr, attribute title_attr) {
    window_rec* w = top_window;
    if (!w) return;
    if (title && title[0]) {
        std::strncpy(w->title, title, window_title_size - 1);
        w->title[window_title_size - 1] = '\0';
    }
    w->frame_style = static_cast<uint8_t>(style);
    // no_clear replaces the window's flags for this drawing only, so the contents stay.
    redraw_window(no_clear, border_attr, title_attr);
}

/*
 * Changes the size of the text screen through the video layer and keeps the driver's row and
 * column counts in step. The mode switches start from mode 3, while the two setters resize in
 * place. The setters store the size reported afterwards, not the one asked for, and return the
 * previous one.
 */
#include "screen/ega43.h"

#include <algorithm>

#include "platform/video.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=EGA43";

int lines_43_50() {
    bios_set_video_mode(3);
    bios_load_8x8_font();
    bios_alt_print_screen();  // the print-screen routine that knows more than 25 lines
    int rows = bios_font_rows();
    screen_state.columns = static_cast<uint16_t>(bios_columns());
    if (rows >= 43) {
        screen_state.rows = static_cast<uint16_t>(rows);
    } else {
        // Fewer than 43 rows means the small font gave no tall screen, so the mode is set afresh.
        bios_set_video_mode(3);
        screen_state.rows = 25;
    }
    return screen_state.rows;
}

void lines_25() {
    bios_set_video_mode(3);
    screen_state.rows = 25;
    screen_state.columns = static_cast<uint16_t>(bios_columns());
}

int tall_screen_rows() { return std::clamp(video_terminal_lines(), 25, video_max_rows); }

int set_screen_rows(int rows) {
    const int before = screen_state.rows;
    if (rows != before) {
        bios_set_rows(rows);
        screen_state.rows = static_cast<uint16_t>(bios_rows());
    }
    return before;
}

int tall_screen_columns() { return std::clamp(video_terminal_columns(), video_mode_columns, video_max_columns); }

int set_screen_columns(int columns) {
    const int before = screen_state.columns;
    if (columns != before) {
        bios_set_columns(columns);
        screen_state.columns = static_cast<uint16_t>(bios_columns());
    }
    return before;
}

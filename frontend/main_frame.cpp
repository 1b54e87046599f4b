/*
 * Paints the frame in a fixed order: the window is cleared first, so that border, rule and banner
 * stay on top of it.
 */
#include "frontend/main_frame.h"

#include "forms/version.h"
#include "forms/window.h"
#include "frontend/settings.h"
#include "screen/border.h"
#include "screen/screen.h"

const char muvo_stamp[] = "P_V_N=1.06P_N=MUVO";

void main_frame(int lines) {
    set_attr(system_settings.Colors[color_menu]);
    clear_window();
    draw_border(0, 0, 80, lines, 3);
    repeat_char_at(1, 2, 196, 78);
    put_string_at(2, 1, version_banner("Muvora", muvo_stamp, 76));
}

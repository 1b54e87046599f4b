// The fresh text screen tests start from.
#include "tests/unit/support/text_screen.h"

#include "forms/window.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/screen.h"

void reset_text_screen() {
    while (top_window) close_window();
    bios_flush_keys();
    bios_set_video_mode(3);
    screen_state = screen_state_rec{};
    screen_init(0xB800, 0);
}

#include "screen/getch.h"

#include "platform/keyboard.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=GETCH";

key_poll_function key_poll_hook = poll_key;
key_filter_function key_filter_hook = nullptr;
key_code help_key = key_f1;
void (*help_show_hook)(help_topic topic) = nullptr;

key_code get_key() {
    key_code key;
    for (;;) {
        key = key_poll_hook ? key_poll_hook() : poll_key();
        if (key) break;
        // Keys only arrive through the wait, so it may sleep until one does.
        key_wait(key_wait_forever);
    }
    if (key_filter_hook) key = key_filter_hook(key);
    return key;
}

key_code get_key_help(help_topic topic) {
    for (;;) {
        key_code key = get_key();
        if (key == 0 || key != help_key) return key;
        if (help_show_hook) help_show_hook(topic);
    }
}

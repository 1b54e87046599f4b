/*
 * Writes text fields of exactly n cells at the write position, cutting long text and filling short
 * text with blanks in the current attribute.
 */
#include "screen/nputlin.h"

#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=NPUTLIN";

void put_padded(const char* s, int n) {
    int written = screen_emit_string(s, n, screen_state.attr);
    repeat_char(' ', n - written);
}

void put_padded_at(int x, int y, const char* s, int n) {
    goto_xy(x, y);
    put_padded(s, n);
}

void put_hot_padded(hot_key_string s, int n, attribute hot_attr) {
    int i = 0;
    if (s[0]) {
        const char hot = s[0];
        const char* text = s + 1;
        bool shown = false;
        // With "YYes" and n = 5, the first Y shown gets hot_attr and i ends at 3, leaving two
        // blanks.
        for (; i < n && text[i]; ++i) {
            bool is_hot = !shown && text[i] == hot;
            shown = shown || is_hot;
            screen_emit(static_cast<uint8_t>(text[i]), is_hot ? hot_attr : screen_state.attr);
        }
    }
    repeat_char(' ', n - i);
}

/*
 * Formats text into a local buffer and hands it to put_string, so both entry points share one
 * length limit and one return value; the positioned one only moves the write position first.
 */
#include "screen/cprintf.h"

#include <cstdarg>
#include <cstdio>

#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=CPRINTF";

// A result longer than the buffer is cut at 255 characters rather than written past it.
static int print_formatted(const char* format, va_list args) {
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return 0;
    // vsnprintf returns the length the whole text would have had: 300 becomes 255, what the buffer
    // really holds.
    if (n > static_cast<int>(sizeof buffer) - 1) n = sizeof buffer - 1;
    put_string(buffer);
    return n;
}

int screen_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = print_formatted(format, args);
    va_end(args);
    return n;
}

int screen_printf_at(int x, int y, const char* format, ...) {
    goto_xy(x, y);
    va_list args;
    va_start(args, format);
    int n = print_formatted(format, args);
    va_end(args);
    return n;
}

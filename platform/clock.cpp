// Delays and the millisecond clock. In virtual mode (tests) a delay only moves the clock on.
#include "platform/clock.h"

#include "platform/keyboard.h"
#include "platform/video.h"

#include <cerrno>
#include <ctime>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=CLOCK";

namespace {

bool virtual_mode = false;
uint64_t virtual_now = 0;

uint64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

}  // namespace

void delay_ms(unsigned ms) {
    video_present();  // what the program drew must be visible while it waits
    if (virtual_mode) {
        virtual_now += ms;
        return;
    }
    const uint64_t end = monotonic_ms() + ms;
    // Sleep on the keyboard until the first key is stored; then (or without one) on the clock.
    if (key_wait_available()) {
        for (uint64_t now = monotonic_ms(); now < end && !bios_key_ready(true); now = monotonic_ms())
            key_wait(static_cast<int>(end - now));
    }
    const uint64_t now = monotonic_ms();
    if (now >= end) return;
    const uint64_t rest = end - now;
    timespec left{time_t(rest / 1000), long(rest % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

uint64_t clock_ms() { return virtual_mode ? virtual_now : monotonic_ms(); }

void clock_set_virtual(bool on) {
    if (on && !virtual_mode) virtual_now = monotonic_ms();
    virtual_mode = on;
}

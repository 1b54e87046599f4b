// Delays: virtual ones only move the clock; real ones take their time and show the screen first.
#include "platform/clock.h"

#include "platform/video.h"

#include <gtest/gtest.h>

namespace {

int presented = 0;
void count_present() { ++presented; }

TEST(Clock, VirtualDelaysAdvanceTheClockExactly) {
    video_set_presenter(count_present);
    presented = 0;
    clock_set_virtual(true);
    uint64_t start = clock_ms();
    delay_ms(50);
    delay_ms(1000000);  // would take minutes if it were real
    EXPECT_EQ(clock_ms() - start, 1000050u);
    EXPECT_EQ(presented, 2);
    clock_set_virtual(false);
    video_set_presenter(nullptr);
}

TEST(Clock, RealDelaysWait) {
    clock_set_virtual(false);
    uint64_t start = clock_ms();
    delay_ms(30);
    EXPECT_GE(clock_ms() - start, 30u);
}

}  // namespace

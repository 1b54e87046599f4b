#pragma once
// Delays and the millisecond clock; tests may make them virtual (a delay then only advances the clock).
#include <cstdint>

void delay_ms(unsigned ms);  // presents the screen first
uint64_t clock_ms();         // milliseconds since an arbitrary start
void clock_set_virtual(bool on);

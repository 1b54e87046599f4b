#pragma once
// Delays and the millisecond clock; tests may make them virtual (a delay then only advances the clock).
#include <cstdint>

// Presents the screen first. As on the PC, where the keyboard is served during a delay, a key typed
// meanwhile reaches the keyboard buffer, so that a loop of delays and polls sees it.
void delay_ms(unsigned ms);
uint64_t clock_ms();  // milliseconds since an arbitrary start
void clock_set_virtual(bool on);

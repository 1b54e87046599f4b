#pragma once
// The BIOS keyboard buffer (15 keys) and its services. A key is the BIOS word: character in the
// low byte, scan code in the high byte.
#include <cstdint>

bool bios_key_ready(bool enhanced);      // service 01h / 11h; never waits
uint16_t bios_read_key(bool enhanced);   // service 00h / 10h; waits (key_wait, no limit) while empty
bool bios_store_key(uint16_t word);      // service 05h; false when the buffer is full
void bios_flush_keys();

// What a reader does while the buffer is empty: the terminal presents the screen and sleeps on its
// input for at most timeout_ms (key_wait_forever: until input or a signal), storing what arrives; a
// test's scripted keyboard stores its next key or fails the test when it has run dry. Without a
// handler key_wait fails loudly (no terminal, no script: nothing can ever arrive). A wait may end
// with nothing stored (a signal, a resize): callers look at the buffer and wait again.
constexpr int key_wait_forever = -1;
using key_wait_handler = void (*)(int timeout_ms);
key_wait_handler set_key_wait_handler(key_wait_handler handler);  // returns the previous one
bool key_wait_available();  // a handler is installed
void key_wait(int timeout_ms);

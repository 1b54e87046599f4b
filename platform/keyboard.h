#pragma once
// The BIOS keyboard buffer (15 keys) and its services. A key is the BIOS word: character in the
// low byte, scan code in the high byte.
#include <cstdint>

bool bios_key_ready(bool enhanced);     // service 01h / 11h; never waits
uint16_t bios_read_key(bool enhanced);  // service 00h / 10h; waits (key_wait, no limit) while empty
bool bios_store_key(uint16_t word);     // service 05h; false when the buffer is full
void bios_flush_keys();

// What a reader does while the buffer is empty: the terminal presents the screen and sleeps on its
// input for at most timeout_ms (key_wait_forever: until input or a signal), storing what arrives; a
// test's scripted keyboard stores its next key or fails the test when it has run dry. Without a
// handler key_wait fails loudly (no terminal, no script: nothing can ever arrive). A wait may end
// with nothing stored (a signal, a resize): callers look at the buffer and wait again.
constexpr int key_wait_forever = -1;
using key_wait_handler = void (*)(int timeout_ms);
key_wait_handler set_key_wait_handler(key_wait_handler handler);  // returns the previous one
bool key_wait_available();                                        // a handler is installed
void key_wait(int timeout_ms);

// Mouse clicks travel in the key stream, so that they keep their place among the keys: each is a
// word the PC keyboard never sends (character 0, scan code 0xC0-0xDF) naming a report kept here.
// Only the few reports that can wait at a time are kept; an older one is overwritten by then.
// Drags (the pointer moved with a button held) and releases come only while the terminal reports
// drags (terminal_report_drags).
struct mouse_report {
    enum kind_t : uint8_t { press, wheel_up, wheel_down, drag, release } kind = press;
    uint8_t button = 0;  // 0 left, 1 middle, 2 right
    uint8_t mods = 0;    // the key decoder's mod_shift, mod_alt, mod_ctrl
    bool double_click = false;
    int column = 0;  // screen cell, from 0 at the top left
    int row = 0;
};
constexpr int mouse_words_max = 32;
uint16_t mouse_word(const mouse_report& report);  // keeps the report; the word that names it
bool is_mouse_word(uint16_t word);
bool mouse_report_of(uint16_t word, mouse_report* report);  // false when it is no mouse word

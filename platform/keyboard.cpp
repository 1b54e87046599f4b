// The BIOS keyboard buffer: a ring of 16 words of which 15 can hold keys, as on the PC.
#include "platform/keyboard.h"

#include <cstdio>
#include <cstdlib>

#include "platform/key_codes.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=KEYBOARD";

namespace {

constexpr int ring_size = 16;
uint16_t ring[ring_size];
int head = 0;  // next word to read
int tail = 0;  // next free slot
key_wait_handler wait_handler = nullptr;

bool empty() { return head == tail; }

// The standard services only know the keys of the 84-key keyboard: the gray keys lose their
// 0xE0 marker there.
uint16_t standard_form(uint16_t word) {
    if ((word & 0xFF) == gray_key_marker && (word >> 8) != 0) return word & 0xFF00;
    return word;
}

}  // namespace

bool bios_key_ready(bool /*enhanced*/) { return !empty(); }

uint16_t bios_read_key(bool enhanced) {
    while (empty()) key_wait(key_wait_forever);
    uint16_t word = ring[head];
    head = (head + 1) % ring_size;
    return enhanced ? word : standard_form(word);
}

bool bios_store_key(uint16_t word) {
    int next = (tail + 1) % ring_size;
    if (next == head) return false;
    ring[tail] = word;
    tail = next;
    return true;
}

void bios_flush_keys() { head = tail = 0; }

key_wait_handler set_key_wait_handler(key_wait_handler handler) {
    key_wait_handler previous = wait_handler;
    wait_handler = handler;
    return previous;
}

bool key_wait_available() { return wait_handler != nullptr; }

void key_wait(int timeout_ms) {
    if (!wait_handler) {
        // Nothing can ever arrive: fail at once instead of hanging.
        std::fputs("key_wait: no terminal and no scripted keyboard; a key can never arrive\n", stderr);
        std::abort();
    }
    wait_handler(timeout_ms);
}

namespace {

constexpr uint16_t first_mouse_word = 0xC000;
mouse_report mouse_reports[mouse_words_max];
int next_mouse_report = 0;

}  // namespace

uint16_t mouse_word(const mouse_report& report) {
    const int n = next_mouse_report;
    next_mouse_report = (n + 1) % mouse_words_max;
    mouse_reports[n] = report;
    return static_cast<uint16_t>(first_mouse_word + (n << 8));
}

bool is_mouse_word(uint16_t word) {
    return (word & 0xFF) == 0 && word >= first_mouse_word && word < first_mouse_word + (mouse_words_max << 8);
}

bool mouse_report_of(uint16_t word, mouse_report* report) {
    if (!is_mouse_word(word)) return false;
    *report = mouse_reports[(word - first_mouse_word) >> 8];
    return true;
}

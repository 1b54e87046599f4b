// The scripted keyboard: answers each key wait by storing its next key in the BIOS buffer.
#include "tests/unit/support/scripted_keys.h"

#include <algorithm>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

// One script per live object; the newest one answers (scripts may nest).
struct script {
    const scripted_keys* owner;
    std::deque<uint16_t> keys;
    key_wait_handler previous;
};
std::vector<script> scripts;

script& script_of(const scripted_keys* owner) {
    auto it = std::find_if(scripts.begin(), scripts.end(), [owner](const script& s) { return s.owner == owner; });
    return *it;
}

// A key code as the BIOS word: a character gets its scan code, an extended key a zero character;
// anything else (0xE0 gray keys, 0xFFFF) is taken as the word itself.
uint16_t bios_word(uint16_t key_code) {
    if ((key_code >> 8) == 0 && key_code != 0)
        return static_cast<uint16_t>(scan_code_of_char(static_cast<uint8_t>(key_code)) << 8 | key_code);
    return key_code;
}

// A resize in a script: a word no key gives (scan code 0xFC), its low byte naming the size.
constexpr uint16_t resize_marker = 0xFC00;
std::vector<int> resize_sizes;

void answer_wait(int /*timeout_ms*/) {
    script& s = scripts.back();
    if (s.keys.empty()) throw keyboard_ran_dry();
    uint16_t key = s.keys.front();
    s.keys.pop_front();
    if (!take_scripted_resize(key)) bios_store_key(bios_word(key));
}

}  // namespace

scripted_keys::scripted_keys(std::initializer_list<uint16_t> keys) {
    scripts.push_back(script{this, std::deque<uint16_t>(keys), set_key_wait_handler(answer_wait)});
}

scripted_keys::~scripted_keys() {
    auto it = std::find_if(scripts.begin(), scripts.end(), [this](const script& s) { return s.owner == this; });
    set_key_wait_handler(it->previous);
    scripts.erase(it);
    // A key the test left unread must not leak into the next test.
    if (scripts.empty()) bios_flush_keys();
}

void scripted_keys::push(uint16_t key_code) { script_of(this).keys.push_back(key_code); }

void scripted_keys::push_text(const std::string& text) {
    for (unsigned char c : text) push(c);
}

size_t scripted_keys::left() const { return script_of(this).keys.size(); }

namespace {

uint16_t report(mouse_report::kind_t kind, int button, int x, int y, bool second = false) {
    mouse_report r;
    r.kind = kind;
    r.button = static_cast<uint8_t>(button);
    r.column = x;
    r.row = y;
    r.double_click = second;
    return mouse_word(r);
}

}  // namespace

uint16_t click_at(int x, int y) { return report(mouse_report::press, 0, x, y); }
uint16_t double_click_at(int x, int y) { return report(mouse_report::press, 0, x, y, true); }
uint16_t button_click_at(int button, int x, int y) { return report(mouse_report::press, button, x, y); }

uint16_t wheel_turn(bool up) {
    mouse_report r;
    r.kind = up ? mouse_report::wheel_up : mouse_report::wheel_down;
    return mouse_word(r);
}

uint16_t drag_to(int x, int y, int button) { return report(mouse_report::drag, button, x, y); }
uint16_t release_at(int x, int y) { return report(mouse_report::release, 0, x, y); }

uint16_t resize_to(int lines) {
    auto at = std::find(resize_sizes.begin(), resize_sizes.end(), lines);
    if (at == resize_sizes.end()) at = resize_sizes.insert(resize_sizes.end(), lines);
    return static_cast<uint16_t>(resize_marker | (at - resize_sizes.begin()));
}

bool take_scripted_resize(uint16_t word) {
    if ((word & 0xFF00) != resize_marker) return false;
    video_set_terminal_lines(resize_sizes.at(word & 0xFF));
    bios_note_resize();
    return true;
}

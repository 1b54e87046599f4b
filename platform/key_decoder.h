#pragma once
// Turns the bytes a terminal sends for keys into BIOS keyboard words, in two layers: a tokenizer
// that finds the keys and their modifiers in the byte stream, and one table from each key and its
// modifiers to the PC BIOS (character, scan code) pair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_codes.h"

enum class term_key : uint8_t {
    none,
    character,  // ch holds the code page 437 byte
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    center,
    tab,
    enter,
    keypad_enter,
    backspace,
    escape,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    mouse,  // a mouse report: see key_event::mouse
};

enum class mouse_action : uint8_t { press, release, drag, move, wheel_up, wheel_down };

// A mouse report of xterm's protocols: cells counted from 0 at the top left; button 0 left,
// 1 middle, 2 right (none for a release in the old protocol, a move or the wheel).
struct mouse_input {
    mouse_action action = mouse_action::press;
    uint8_t button = 0;
    int column = 0;
    int row = 0;
};

struct key_event {
    term_key key = term_key::none;
    uint8_t ch = 0;
    uint8_t mods = 0;
    mouse_input mouse = {};  // with term_key::mouse
};

// The SGR report's fields (CSI < b ; x ; y M or m) and the old three-byte form (CSI M b x y) as
// an event; none for what no mouse sends.
key_event sgr_mouse_event(long b, long x, long y, bool release);
key_event x10_mouse_event(uint8_t b, uint8_t x, uint8_t y);

// The BIOS word for a key: character in the low byte, scan code in the high byte; 0 when the PC
// keyboard has no such combination.
uint16_t bios_key_of(key_event event);
// The scan code the BIOS reports with a character typed on the US layout (0 when typed otherwise).
uint8_t scan_code_of_char(uint8_t ch);

class key_decoder {
public:
    // A string the terminal is declared to send for a key; it takes precedence over the generic
    // reading of the same bytes.
    void declare(const std::string& bytes, term_key key, uint8_t mods = 0);
    // Declares the key strings of the terminal set up with setupterm().
    void declare_terminfo_keys();

    // Adds bytes that arrived; appends the keys they complete.
    void feed(const char* data, size_t size, std::vector<key_event>& out);
    // Bytes wait that may be the start of a longer sequence (a lone Esc, half a sequence).
    bool pending() const { return !buffer_.empty(); }
    // Nothing more arrived within the short wait: what waits is taken as it stands.
    void timeout(std::vector<key_event>& out);
    void reset() { buffer_.clear(); }

private:
    struct step {
        size_t length = 0;  // bytes used; 0 means more bytes are needed
        key_event event;    // key none: the bytes are dropped
    };
    void run(bool final, std::vector<key_event>& out);
    step parse(size_t at, bool final) const;
    step parse_plain(size_t at, bool final) const;
    step parse_sequence(size_t esc, bool final) const;
    bool declared_prefix(size_t at) const;
    size_t declared_match(size_t at, key_event* event) const;

    std::string buffer_;
    std::vector<std::pair<std::string, key_event>> declared_;
};

// For tests and tools: the BIOS words for bytes that arrive together and are followed by silence.
std::vector<uint16_t> decode_bios_keys(key_decoder& decoder, const std::string& bytes);

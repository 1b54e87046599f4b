#pragma once
// Definitions shared by the whole screen and keyboard library and its users.
#include <cstdint>

// One colour byte: foreground bits 0-3, background bits 4-6, bit 7 blink.
using attribute = uint8_t;

// A cell as it lies in video memory: the character first, then its attribute.
struct screen_cell {
    uint8_t ch;
    attribute attr;
};
static_assert(sizeof(screen_cell) == 2, "a cell is two bytes, as in video memory");

// A character key is its code 1..255; an extended key its BIOS scan code times 256; 0 is no key.
using key_code = uint16_t;

// A topic number of the help file, passed with every dialog that reads keys.
using help_topic = uint16_t;

// A text whose first character is its hot letter and whose rest is shown ("YYes").
using hot_key_string = const char*;

constexpr attribute default_attribute = 7;

// Character keys.
constexpr key_code key_ctrl_a = 0x01;
constexpr key_code key_ctrl_d = 0x04;
constexpr key_code key_ctrl_f = 0x06;
constexpr key_code key_ctrl_g = 0x07;
constexpr key_code key_backspace = 0x08;
constexpr key_code key_tab = 0x09;
constexpr key_code key_enter = 0x0D;
constexpr key_code key_ctrl_s = 0x13;
constexpr key_code key_ctrl_t = 0x14;
constexpr key_code key_ctrl_y = 0x19;
constexpr key_code key_esc = 0x1B;
constexpr key_code key_space = 0x20;

// Function keys.
constexpr key_code key_f1 = 0x3B00;
constexpr key_code key_f2 = 0x3C00;
constexpr key_code key_f3 = 0x3D00;
constexpr key_code key_f4 = 0x3E00;
constexpr key_code key_f5 = 0x3F00;
constexpr key_code key_f6 = 0x4000;
constexpr key_code key_f7 = 0x4100;
constexpr key_code key_f8 = 0x4200;
constexpr key_code key_f9 = 0x4300;
constexpr key_code key_f10 = 0x4400;
constexpr key_code key_f11 = 0x8500;
constexpr key_code key_f12 = 0x8600;
constexpr key_code key_shift_f1 = 0x5400;
constexpr key_code key_ctrl_f1 = 0x5E00;
constexpr key_code key_alt_f1 = 0x6800;
constexpr key_code key_alt_f2 = 0x6900;
constexpr key_code key_alt_f7 = 0x6E00;
constexpr key_code key_alt_f10 = 0x7100;

// Cursor and editing keys.
constexpr key_code key_home = 0x4700;
constexpr key_code key_up = 0x4800;
constexpr key_code key_pgup = 0x4900;
constexpr key_code key_left = 0x4B00;
constexpr key_code key_right = 0x4D00;
constexpr key_code key_end = 0x4F00;
constexpr key_code key_down = 0x5000;
constexpr key_code key_pgdn = 0x5100;
constexpr key_code key_ins = 0x5200;
constexpr key_code key_del = 0x5300;
constexpr key_code key_ctrl_left = 0x7300;
constexpr key_code key_ctrl_right = 0x7400;
constexpr key_code key_ctrl_end = 0x7500;
constexpr key_code key_ctrl_pgdn = 0x7600;
constexpr key_code key_ctrl_home = 0x7700;
constexpr key_code key_ctrl_pgup = 0x8400;
constexpr key_code key_shift_tab = 0x0F00;

// Alt with a letter: the scan code of the letter's key times 256, 0 for anything but A-Z/a-z.
constexpr key_code alt_letter_key(char letter) {
    constexpr uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    return static_cast<key_code>(scan[letter - 'A'] << 8);
}

// The upper-case letter of an Alt-letter key, 0 when the key is none.
constexpr char alt_key_letter(key_code key) {
    for (char c = 'A'; c <= 'Z'; ++c)
        if (alt_letter_key(c) == key) return c;
    return 0;
}

constexpr key_code key_alt_q = alt_letter_key('Q');
constexpr key_code key_alt_x = alt_letter_key('X');
static_assert(key_alt_x == 0x2D00 && alt_letter_key('o') == 0x1800);

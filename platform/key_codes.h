#pragma once
// The PC keyboard's key codes, named once for the whole program: the terminal decoder's tables,
// the key names and every dispatch on keys use these.
#include <cstdint>

// A character key is its code 1..255; an extended key its BIOS scan code times 256; 0 is no key.
// The BIOS word of a key that types a character holds both: scan code high, character low.
using key_code = uint16_t;

// Modifier flags, as the decoder collects them and the key names spell them.
enum key_modifier : uint8_t { mod_none = 0, mod_shift = 1, mod_alt = 2, mod_ctrl = 4 };

// The BIOS word of a key from its scan code and the character it types (0 for none).
constexpr key_code bios_word(uint8_t scan, uint8_t ch) { return static_cast<key_code>(scan << 8 | ch); }

// Scan codes of the keys that also type a character; with the low byte 0 they are the Alt (or
// Shift) forms. The keypad's own Enter and slash carry 0xE0 as their scan code.
constexpr uint8_t scan_esc = 0x01;
constexpr uint8_t scan_backspace = 0x0E;
constexpr uint8_t scan_tab = 0x0F;
constexpr uint8_t scan_enter = 0x1C;
constexpr uint8_t scan_space = 0x39;
constexpr uint8_t scan_keypad = 0xE0;
// The enhanced services report the gray cursor keys with this in the character byte.
constexpr uint8_t gray_key_marker = 0xE0;

// Character keys.
constexpr key_code key_ctrl_a = 0x01;
constexpr key_code key_ctrl_d = 0x04;
constexpr key_code key_ctrl_f = 0x06;
constexpr key_code key_ctrl_g = 0x07;
constexpr key_code key_backspace = 0x08;
constexpr key_code key_tab = 0x09;
constexpr key_code key_ctrl_enter = 0x0A;
constexpr key_code key_enter = 0x0D;
constexpr key_code key_ctrl_s = 0x13;
constexpr key_code key_ctrl_t = 0x14;
constexpr key_code key_ctrl_y = 0x19;
constexpr key_code key_esc = 0x1B;
constexpr key_code key_space = 0x20;
constexpr key_code key_ctrl_backspace = 0x7F;

// Function keys, plain and with Shift, Ctrl and Alt.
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
constexpr key_code key_shift_f2 = 0x5500;
constexpr key_code key_shift_f3 = 0x5600;
constexpr key_code key_shift_f4 = 0x5700;
constexpr key_code key_shift_f5 = 0x5800;
constexpr key_code key_shift_f6 = 0x5900;
constexpr key_code key_shift_f7 = 0x5A00;
constexpr key_code key_shift_f8 = 0x5B00;
constexpr key_code key_shift_f9 = 0x5C00;
constexpr key_code key_shift_f10 = 0x5D00;
constexpr key_code key_shift_f11 = 0x8700;
constexpr key_code key_shift_f12 = 0x8800;
constexpr key_code key_ctrl_f1 = 0x5E00;
constexpr key_code key_ctrl_f2 = 0x5F00;
constexpr key_code key_ctrl_f3 = 0x6000;
constexpr key_code key_ctrl_f4 = 0x6100;
constexpr key_code key_ctrl_f5 = 0x6200;
constexpr key_code key_ctrl_f6 = 0x6300;
constexpr key_code key_ctrl_f7 = 0x6400;
constexpr key_code key_ctrl_f8 = 0x6500;
constexpr key_code key_ctrl_f9 = 0x6600;
constexpr key_code key_ctrl_f10 = 0x6700;
constexpr key_code key_ctrl_f11 = 0x8900;
constexpr key_code key_ctrl_f12 = 0x8A00;
constexpr key_code key_alt_f1 = 0x6800;
constexpr key_code key_alt_f2 = 0x6900;
constexpr key_code key_alt_f3 = 0x6A00;
constexpr key_code key_alt_f4 = 0x6B00;
constexpr key_code key_alt_f5 = 0x6C00;
constexpr key_code key_alt_f6 = 0x6D00;
constexpr key_code key_alt_f7 = 0x6E00;
constexpr key_code key_alt_f8 = 0x6F00;
constexpr key_code key_alt_f9 = 0x7000;
constexpr key_code key_alt_f10 = 0x7100;
constexpr key_code key_alt_f11 = 0x8B00;
constexpr key_code key_alt_f12 = 0x8C00;

// Cursor and editing keys; the Alt forms exist for the gray keys only.
constexpr key_code key_home = 0x4700;
constexpr key_code key_up = 0x4800;
constexpr key_code key_pgup = 0x4900;
constexpr key_code key_left = 0x4B00;
constexpr key_code key_center = 0x4C00;  // keypad 5 without NumLock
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
constexpr key_code key_ctrl_up = 0x8D00;
constexpr key_code key_ctrl_center = 0x8F00;
constexpr key_code key_ctrl_down = 0x9100;
constexpr key_code key_ctrl_ins = 0x9200;
constexpr key_code key_ctrl_del = 0x9300;
constexpr key_code key_alt_home = 0x9700;
constexpr key_code key_alt_up = 0x9800;
constexpr key_code key_alt_pgup = 0x9900;
constexpr key_code key_alt_left = 0x9B00;
constexpr key_code key_alt_right = 0x9D00;
constexpr key_code key_alt_end = 0x9F00;
constexpr key_code key_alt_down = 0xA000;
constexpr key_code key_alt_pgdn = 0xA100;
constexpr key_code key_alt_ins = 0xA200;
constexpr key_code key_alt_del = 0xA300;

// Tab, Esc, Backspace and Enter without their characters.
constexpr key_code key_shift_tab = bios_word(scan_tab, 0);
constexpr key_code key_ctrl_tab = 0x9400;
constexpr key_code key_alt_tab = 0xA500;
constexpr key_code key_alt_esc = bios_word(scan_esc, 0);
constexpr key_code key_alt_backspace = bios_word(scan_backspace, 0);
constexpr key_code key_alt_enter = bios_word(scan_enter, 0);
constexpr key_code key_ctrl_at = 0x0300;  // Ctrl-@ and Ctrl-2: the NUL character

// The keypad's operator keys.
constexpr key_code key_alt_keypad_star = 0x3700;
constexpr key_code key_alt_keypad_minus = 0x4A00;
constexpr key_code key_alt_keypad_plus = 0x4E00;
constexpr key_code key_ctrl_keypad_minus = 0x8E00;
constexpr key_code key_ctrl_keypad_plus = 0x9000;
constexpr key_code key_ctrl_keypad_slash = 0x9500;
constexpr key_code key_ctrl_keypad_star = 0x9600;
constexpr key_code key_alt_keypad_slash = 0xA400;
constexpr key_code key_alt_keypad_enter = 0xA600;
constexpr key_code key_ctrl_prtsc = 0x7200;

// Alt with the digit row: Alt-1 .. Alt-9 follow each other, then Alt-0, Alt-- and Alt-=.
constexpr key_code key_alt_1 = 0x7800;
constexpr key_code key_alt_2 = 0x7900;
constexpr key_code key_alt_3 = 0x7A00;
constexpr key_code key_alt_4 = 0x7B00;
constexpr key_code key_alt_5 = 0x7C00;
constexpr key_code key_alt_6 = 0x7D00;
constexpr key_code key_alt_7 = 0x7E00;
constexpr key_code key_alt_8 = 0x7F00;
constexpr key_code key_alt_9 = 0x8000;
constexpr key_code key_alt_0 = 0x8100;
constexpr key_code key_alt_minus = 0x8200;
constexpr key_code key_alt_equals = 0x8300;

// Alt with the punctuation keys of the US layout.
constexpr key_code key_alt_lbracket = 0x1A00;
constexpr key_code key_alt_rbracket = 0x1B00;
constexpr key_code key_alt_semicolon = 0x2700;
constexpr key_code key_alt_quote = 0x2800;
constexpr key_code key_alt_backquote = 0x2900;
constexpr key_code key_alt_backslash = 0x2B00;
constexpr key_code key_alt_comma = 0x3300;
constexpr key_code key_alt_period = 0x3400;
constexpr key_code key_alt_slash = 0x3500;

// Alt with a letter: the scan code of the letter's key times 256, 0 for anything but A-Z/a-z.
constexpr key_code alt_letter_key(char letter) {
    constexpr uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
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

// The digit of an Alt-digit key ('0'..'9'), 0 when the key is none.
constexpr char alt_key_digit(key_code key) {
    if (key == key_alt_0) return '0';
    if (key >= key_alt_1 && key <= key_alt_9 && (key & 0xFF) == 0)
        return static_cast<char>('1' + ((key - key_alt_1) >> 8));
    return 0;
}

constexpr key_code key_alt_a = alt_letter_key('A');
constexpr key_code key_alt_b = alt_letter_key('B');
constexpr key_code key_alt_c = alt_letter_key('C');
constexpr key_code key_alt_d = alt_letter_key('D');
constexpr key_code key_alt_e = alt_letter_key('E');
constexpr key_code key_alt_f = alt_letter_key('F');
constexpr key_code key_alt_g = alt_letter_key('G');
constexpr key_code key_alt_h = alt_letter_key('H');
constexpr key_code key_alt_i = alt_letter_key('I');
constexpr key_code key_alt_j = alt_letter_key('J');
constexpr key_code key_alt_k = alt_letter_key('K');
constexpr key_code key_alt_l = alt_letter_key('L');
constexpr key_code key_alt_m = alt_letter_key('M');
constexpr key_code key_alt_n = alt_letter_key('N');
constexpr key_code key_alt_o = alt_letter_key('O');
constexpr key_code key_alt_p = alt_letter_key('P');
constexpr key_code key_alt_q = alt_letter_key('Q');
constexpr key_code key_alt_r = alt_letter_key('R');
constexpr key_code key_alt_s = alt_letter_key('S');
constexpr key_code key_alt_t = alt_letter_key('T');
constexpr key_code key_alt_u = alt_letter_key('U');
constexpr key_code key_alt_v = alt_letter_key('V');
constexpr key_code key_alt_w = alt_letter_key('W');
constexpr key_code key_alt_x = alt_letter_key('X');
constexpr key_code key_alt_y = alt_letter_key('Y');
constexpr key_code key_alt_z = alt_letter_key('Z');
static_assert(key_alt_x == 0x2D00 && alt_letter_key('o') == 0x1800);
static_assert(alt_key_digit(key_alt_9) == '9' && alt_key_digit(key_alt_0) == '0' && alt_key_digit(key_f1) == 0);

/*
 * Converts key codes to readable names and typed names back to codes by linear search of three
 * tables, where a row with code 0 ends the search. The first row that fits wins in both
 * directions, so row order is part of the behaviour: key_name shows the first name listed for a
 * code, and later rows with the same code serve as further spellings for key_from_name. The tables
 * are constant; the one piece of shared state is the static buffer behind key_name.
 */
#include "screen/keynames.h"

#include <cstdio>
#include <cstring>

#include "platform/ascii.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=KEYNAMES";

namespace {
constexpr key_modifier N = mod_none;
constexpr key_modifier A = mod_alt;
constexpr key_modifier C = mod_ctrl;
constexpr key_modifier S = mod_shift;
}  // namespace

// Backspace has two rows: key_name stops at "BackSpace", while "BS" is just a second spelling for
// input. Code 0 cannot be given a name here, because it would end the list.
const key_name_entry key_names_chars[] = {
    {key_esc, N, "ESC"},      {key_enter, N, "Enter"}, {key_tab, N, "TAB"}, {key_backspace, N, "BackSpace"},
    {key_backspace, N, "BS"}, {0, N, nullptr},
};

// Names with code page 865 letters keep those single bytes: Å 0x8F, å 0x86, Æ 0x92, æ 0x91,
// Ø 0x9D, ø 0x9B, ½ 0xAB.
const key_name_entry key_names_extended[] = {
    {key_f1, N, "F1"},
    {key_f2, N, "F2"},
    {key_f3, N, "F3"},
    {key_f4, N, "F4"},
    {key_f5, N, "F5"},
    {key_f6, N, "F6"},
    {key_f7, N, "F7"},
    {key_f8, N, "F8"},
    {key_f9, N, "F9"},
    {key_f10, N, "F10"},
    {key_f11, N, "F11"},
    {key_f12, N, "F12"},
    {key_shift_f1, S, "F1"},
    {key_shift_f2, S, "F2"},
    {key_shift_f3, S, "F3"},
    {key_shift_f4, S, "F4"},
    {key_shift_f5, S, "F5"},
    {key_shift_f6, S, "F6"},
    {key_shift_f7, S, "F7"},
    {key_shift_f8, S, "F8"},
    {key_shift_f9, S, "F9"},
    {key_shift_f10, S, "F10"},
    {key_shift_f11, S, "F11"},
    {key_shift_f12, S, "F12"},
    {key_ctrl_f1, C, "F1"},
    {key_ctrl_f2, C, "F2"},
    {key_ctrl_f3, C, "F3"},
    {key_ctrl_f4, C, "F4"},
    {key_ctrl_f5, C, "F5"},
    {key_ctrl_f6, C, "F6"},
    {key_ctrl_f7, C, "F7"},
    {key_ctrl_f8, C, "F8"},
    {key_ctrl_f9, C, "F9"},
    {key_ctrl_f10, C, "F10"},
    {key_ctrl_f11, C, "F11"},
    {key_ctrl_f12, C, "F12"},
    {key_alt_f1, A, "F1"},
    {key_alt_f2, A, "F2"},
    {key_alt_f3, A, "F3"},
    {key_alt_f4, A, "F4"},
    {key_alt_f5, A, "F5"},
    {key_alt_f6, A, "F6"},
    {key_alt_f7, A, "F7"},
    {key_alt_f8, A, "F8"},
    {key_alt_f9, A, "F9"},
    {key_alt_f10, A, "F10"},
    {key_alt_f11, A, "F11"},
    {key_alt_f12, A, "F12"},
    {key_home, N, "Home (7)"},
    {key_up, N, "Up (8)"},
    {key_pgup, N, "PgUp (9)"},
    {key_left, N, "Left (4)"},
    {key_center, N, "5 (5)"},
    {key_right, N, "Right (6)"},
    {key_end, N, "End (1)"},
    {key_down, N, "Down (2)"},
    {key_pgdn, N, "PgDn (3)"},
    {key_ins, N, "Ins (0)"},
    {key_del, N, "Del (,)"},
    {key_home, N, "Home"},
    {key_up, N, "Up"},
    {key_pgup, N, "PgUp"},
    {key_left, N, "Left"},
    {key_right, N, "Right"},
    {key_end, N, "End"},
    {key_down, N, "Down"},
    {key_pgdn, N, "PgDn"},
    {key_ins, N, "Ins"},
    {key_del, N, "Del"},
    {key_shift_tab, S, "Tab"},
    {key_alt_esc, A, "ESC"},
    {key_alt_1, A, "1"},
    {key_alt_2, A, "2"},
    {key_alt_3, A, "3"},
    {key_alt_4, A, "4"},
    {key_alt_5, A, "5"},
    {key_alt_6, A, "6"},
    {key_alt_7, A, "7"},
    {key_alt_8, A, "8"},
    {key_alt_9, A, "9"},
    {key_alt_0, A, "0"},
    {key_alt_minus, A, "- (+)"},
    {key_alt_equals, A, "= (')"},
    {key_alt_minus, A, "+"},
    {key_alt_equals, A, "'"},
    {key_alt_equals, A, "="},
    {key_alt_backspace, A, "BackSpace"},
    {key_alt_backspace, A, "BS"},
    {key_alt_tab, A, "Tab"},
    {alt_letter_key('Q'), A, "Q"},
    {alt_letter_key('W'), A, "W"},
    {alt_letter_key('E'), A, "E"},
    {alt_letter_key('R'), A, "R"},
    {alt_letter_key('T'), A, "T"},
    {alt_letter_key('Y'), A, "Y"},
    {alt_letter_key('U'), A, "U"},
    {alt_letter_key('I'), A, "I"},
    {alt_letter_key('O'), A, "O"},
    {alt_letter_key('P'), A, "P"},
    {key_alt_lbracket, A, "[ (\x8F)"},
    {key_alt_rbracket, A, "] (^)"},
    {key_alt_lbracket, A, "["},
    {key_alt_rbracket, A, "]"},
    {key_alt_lbracket, A, "\x8F"},
    {key_alt_lbracket, A, "\x86"},
    {key_alt_rbracket, A, "^"},
    {key_alt_enter, A, "Enter"},
    {alt_letter_key('A'), A, "A"},
    {alt_letter_key('S'), A, "S"},
    {alt_letter_key('D'), A, "D"},
    {alt_letter_key('F'), A, "F"},
    {alt_letter_key('G'), A, "G"},
    {alt_letter_key('H'), A, "H"},
    {alt_letter_key('J'), A, "J"},
    {alt_letter_key('K'), A, "K"},
    {alt_letter_key('L'), A, "L"},
    {key_alt_semicolon, A, "; (\x92)"},
    {key_alt_quote, A, "' (\x9D)"},
    {key_alt_backquote, A, "` (\xAB)"},
    {key_alt_semicolon, A, ";"},
    {key_alt_quote, A, "'"},
    {key_alt_backquote, A, "`"},
    {key_alt_semicolon, A, "\x92"},
    {key_alt_quote, A, "\x9D"},
    {key_alt_semicolon, A, "\x91"},
    {key_alt_quote, A, "\x9B"},
    {key_alt_backquote, A, "\xAB"},
    {key_alt_backslash, A, "\\ (')"},
    {alt_letter_key('Z'), A, "Z"},
    {alt_letter_key('X'), A, "X"},
    {alt_letter_key('C'), A, "C"},
    {alt_letter_key('V'), A, "V"},
    {alt_letter_key('B'), A, "B"},
    {alt_letter_key('N'), A, "N"},
    {alt_letter_key('M'), A, "M"},
    {key_alt_comma, A, ","},
    {key_alt_period, A, "."},
    {key_alt_slash, A, "/ (-)"},
    {key_alt_slash, A, "/"},
    {key_alt_slash, A, "-"},
    {key_alt_ins, A, "Gray Ins"},
    {key_alt_home, A, "Gray Home"},
    {key_alt_pgup, A, "Gray PgUp"},
    {key_alt_del, A, "Gray Del"},
    {key_alt_end, A, "Gray End"},
    {key_alt_pgdn, A, "Gray PgDn"},
    {key_alt_up, A, "Gray Up"},
    {key_alt_left, A, "Gray Left"},
    {key_alt_down, A, "Gray Down"},
    {key_alt_right, A, "Gray Right"},
    {key_ctrl_ins, C, "Gray Ins"},
    {key_ctrl_home, C, "Gray Home"},
    {key_ctrl_pgup, C, "Gray PgUp"},
    {key_ctrl_del, C, "Gray Del"},
    {key_ctrl_end, C, "Gray End"},
    {key_ctrl_pgdn, C, "Gray PgDn"},
    {key_ctrl_up, C, "Gray Up"},
    {key_ctrl_left, C, "Gray Left"},
    {key_ctrl_down, C, "Gray Down"},
    {key_ctrl_right, C, "Gray Right"},
    {key_ctrl_center, C, "5 (5)"},
    {key_alt_keypad_plus, A, "Gray +"},
    {key_alt_keypad_minus, A, "Gray -"},
    {key_ctrl_keypad_plus, C, "Gray +"},
    {key_ctrl_keypad_minus, C, "Gray -"},
    {key_alt_keypad_enter, A, "Gray Enter"},
    {key_alt_keypad_star, A, "Gray *"},
    {key_ctrl_keypad_star, C, "Gray *"},
    {key_alt_keypad_slash, A, "Gray /"},
    {key_ctrl_keypad_slash, C, "Gray /"},
    {key_ctrl_tab, C, "Tab"},
    {key_ctrl_prtsc, C, "PrtSc"},
    {0, N, nullptr},
};

const key_name_entry key_names_ascii[] = {
    {0x01, N, "SOH"}, {0x02, N, "STX"}, {0x03, N, "ETX"}, {0x04, N, "EOT"}, {0x05, N, "ENQ"}, {0x06, N, "ACK"},
    {0x07, N, "BEL"}, {0x08, N, "BS"},  {0x09, N, "HT"},  {0x0A, N, "LF"},  {0x0B, N, "VT"},  {0x0C, N, "FF"},
    {0x0D, N, "CR"},  {0x0E, N, "SO"},  {0x0F, N, "SI"},  {0x10, N, "DLE"}, {0x11, N, "DC1"}, {0x12, N, "DC2"},
    {0x13, N, "DC3"}, {0x14, N, "DC4"}, {0x15, N, "NAK"}, {0x16, N, "SYN"}, {0x17, N, "ETB"}, {0x18, N, "CAN"},
    {0x19, N, "EM"},  {0x1A, N, "SUB"}, {0x1C, N, "FS"},  {0x1D, N, "GS"},  {0x1E, N, "RS"},  {0x1F, N, "US"},
    {0, N, nullptr},
};

// The prefixes begin with A, C and S, the letters key_from_name tests, and end in the dash it
// splits at, so changing them here can stop shown names from being read back.
static const char* modifier_text(key_modifier m) {
    switch (m) {
    case mod_alt: return "ALT-";
    case mod_ctrl: return "Ctrl-";
    case mod_shift: return "Shift-";
    default: return "";
    }
}

// The code is first reduced to either a bare character or an extended key with a zero low byte;
// the three branches then rely on that to tell control characters, other characters and extended
// keys apart by range alone.
const char* key_name(key_code code) {
    static char name[30];
    // Must come before the next step: 0x47E0 becomes 0x4700 and is looked up as an extended key,
    // where masking to the low byte first would leave the character 0xE0.
    if ((code & 0xFF) == gray_key_marker) code &= 0xFF00;
    if (code & 0xFF) code &= 0xFF;
    if (code < 32) {
        for (const key_name_entry* e = key_names_chars; e->code; ++e)
            if (e->code == code) return std::strcpy(name, e->name);
        // Adding 64 maps 1 to 'A' and 31 to '_', the inverse of the 0x1F mask in key_from_name.
        std::snprintf(name, sizeof name, "Ctrl-%c", code + 64);
    } else if (code < 256) {
        name[0] = static_cast<char>(code);
        name[1] = 0;
    } else {
        for (const key_name_entry* e = key_names_extended; e->code; ++e)
            if (e->code == code) {
                std::snprintf(name, sizeof name, "%s%s", modifier_text(e->modifier), e->name);
                return name;
            }
        // A code without a row still gets a usable name: if 0xFF00 is not listed it gives "$ff00",
        // the hexadecimal form key_from_name also parses.
        std::snprintf(name, sizeof name, "$%04x", code);
    }
    return name;
}

// Forms are tried from the most literal to the most general: one character, $ with hexadecimal
// digits, then an optional modifier and a name from the tables. The result 0 stands for
// unrecognised text as well as for "$0".
key_code key_from_name(const char* text) {
    while (*text == ' ') ++text;
    size_t length = std::strlen(text);
    // Leading blanks are already gone, but trailing ones still count towards the 29 characters
    // that fit in t with the terminator.
    if (length > 29) return 0;
    char t[30];
    std::memcpy(t, text, length + 1);
    while (length > 0 && t[length - 1] == ' ') t[--length] = 0;
    if (length == 0) return 0;
    // Returned before the upper-casing below, so "a" and "A" stay different keys. The cast keeps
    // code page letters positive: the byte 0x8F gives 0x8F, not 0xFF8F where char is signed.
    if (length == 1) return static_cast<uint8_t>(t[0]);
    if (t[0] == '$') {
        uint16_t value = 0;
        // Stops at the first character that is no hexadecimal digit, and the 16-bit value keeps
        // the last four digits: "$12345" gives 0x2345.
        for (const char* p = t + 1; digit_value(*p, 16) >= 0; ++p)
            value = static_cast<uint16_t>(value << 4 | digit_value(*p, 16));
        return value;
    }
    for (char* p = t; *p; ++p) *p = ascii_upper(*p);

    key_modifier modifier = mod_none;
    const char* name = t;
    // Splitting at the first dash leaves later ones in the name: "ALT--" looks for "-" and
    // "ALT-Gray -" for the gray minus.
    if (const char* dash = std::strchr(t, '-')) {
        // Only the first letter of the modifier word counts: ALT-, Alt- and A- are the same.
        switch (t[0]) {
        case 'A': modifier = mod_alt; break;
        case 'S': modifier = mod_shift; break;
        case 'C': modifier = mod_ctrl; break;
        default: return 0;
        }
        name = dash + 1;
        // "Ctrl-M" gives 0x4D & 0x1F = 0x0D without a table. The test for a single character lets
        // "Ctrl-F1" pass on to the extended keys.
        if (modifier == mod_ctrl && name[0] >= 0x41 && name[0] <= 0x5F && name[1] == 0)
            return static_cast<key_code>(name[0] & 0x1F);
    }

    // Skipped when a modifier was given, so "Alt-BS" reaches the ALT row of list 2 instead of
    // returning plain backspace.
    if (modifier == mod_none)
        for (const key_name_entry* e = key_names_chars; e->code; ++e)
            if (same_name(e->name, name)) return e->code;
    // The modifier has to match as well, since "F1" is listed once for each of the four modifiers.
    for (const key_name_entry* e = key_names_extended; e->code; ++e)
        if (e->modifier == modifier && same_name(e->name, name)) return e->code;
    if (modifier == mod_none)
        for (const key_name_entry* e = key_names_ascii; e->code; ++e)
            if (same_name(e->name, name)) return e->code;
    return 0;
}

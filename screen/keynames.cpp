#include "screen/keynames.h"

#include <cstdio>
#include <cstring>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=KEYNAMES";

namespace {
constexpr key_modifier N = mod_none;
constexpr key_modifier A = mod_alt;
constexpr key_modifier C = mod_ctrl;
constexpr key_modifier S = mod_shift;
}  // namespace

const key_name_entry key_names_chars[] = {
    {0x1B, N, "ESC"}, {0x0D, N, "Enter"}, {0x09, N, "TAB"}, {0x08, N, "BackSpace"}, {0x08, N, "BS"},
    {0, N, nullptr},
};

// Names with code page 865 letters keep those single bytes: Å 0x8F, å 0x86, Æ 0x92, æ 0x91,
// Ø 0x9D, ø 0x9B, ½ 0xAB.
const key_name_entry key_names_extended[] = {
    {0x3B, N, "F1"}, {0x3C, N, "F2"}, {0x3D, N, "F3"}, {0x3E, N, "F4"}, {0x3F, N, "F5"},
    {0x40, N, "F6"}, {0x41, N, "F7"}, {0x42, N, "F8"}, {0x43, N, "F9"}, {0x44, N, "F10"},
    {0x85, N, "F11"}, {0x86, N, "F12"},
    {0x54, S, "F1"}, {0x55, S, "F2"}, {0x56, S, "F3"}, {0x57, S, "F4"}, {0x58, S, "F5"},
    {0x59, S, "F6"}, {0x5A, S, "F7"}, {0x5B, S, "F8"}, {0x5C, S, "F9"}, {0x5D, S, "F10"},
    {0x87, S, "F11"}, {0x88, S, "F12"},
    {0x5E, C, "F1"}, {0x5F, C, "F2"}, {0x60, C, "F3"}, {0x61, C, "F4"}, {0x62, C, "F5"},
    {0x63, C, "F6"}, {0x64, C, "F7"}, {0x65, C, "F8"}, {0x66, C, "F9"}, {0x67, C, "F10"},
    {0x89, C, "F11"}, {0x8A, C, "F12"},
    {0x68, A, "F1"}, {0x69, A, "F2"}, {0x6A, A, "F3"}, {0x6B, A, "F4"}, {0x6C, A, "F5"},
    {0x6D, A, "F6"}, {0x6E, A, "F7"}, {0x6F, A, "F8"}, {0x70, A, "F9"}, {0x71, A, "F10"},
    {0x8B, A, "F11"}, {0x8C, A, "F12"},
    {0x47, N, "Home (7)"}, {0x48, N, "Up (8)"}, {0x49, N, "PgUp (9)"}, {0x4B, N, "Left (4)"},
    {0x4C, N, "5 (5)"}, {0x4D, N, "Right (6)"}, {0x4F, N, "End (1)"}, {0x50, N, "Down (2)"},
    {0x51, N, "PgDn (3)"}, {0x52, N, "Ins (0)"}, {0x53, N, "Del (,)"},
    {0x47, N, "Home"}, {0x48, N, "Up"}, {0x49, N, "PgUp"}, {0x4B, N, "Left"}, {0x4D, N, "Right"},
    {0x4F, N, "End"}, {0x50, N, "Down"}, {0x51, N, "PgDn"}, {0x52, N, "Ins"}, {0x53, N, "Del"},
    {0x0F, S, "Tab"},
    {0x01, A, "ESC"},
    {0x78, A, "1"}, {0x79, A, "2"}, {0x7A, A, "3"}, {0x7B, A, "4"}, {0x7C, A, "5"},
    {0x7D, A, "6"}, {0x7E, A, "7"}, {0x7F, A, "8"}, {0x80, A, "9"}, {0x81, A, "0"},
    {0x82, A, "- (+)"}, {0x83, A, "= (')"}, {0x82, A, "+"}, {0x83, A, "'"}, {0x83, A, "="},
    {0x0E, A, "BackSpace"}, {0x0E, A, "BS"}, {0xA5, A, "Tab"},
    {0x10, A, "Q"}, {0x11, A, "W"}, {0x12, A, "E"}, {0x13, A, "R"}, {0x14, A, "T"},
    {0x15, A, "Y"}, {0x16, A, "U"}, {0x17, A, "I"}, {0x18, A, "O"}, {0x19, A, "P"},
    {0x1A, A, "[ (\x8F)"}, {0x1B, A, "] (^)"}, {0x1A, A, "["}, {0x1B, A, "]"}, {0x1A, A, "\x8F"},
    {0x1A, A, "\x86"}, {0x1B, A, "^"},
    {0x1C, A, "Enter"},
    {0x1E, A, "A"}, {0x1F, A, "S"}, {0x20, A, "D"}, {0x21, A, "F"}, {0x22, A, "G"},
    {0x23, A, "H"}, {0x24, A, "J"}, {0x25, A, "K"}, {0x26, A, "L"},
    {0x27, A, "; (\x92)"}, {0x28, A, "' (\x9D)"}, {0x29, A, "` (\xAB)"}, {0x27, A, ";"},
    {0x28, A, "'"}, {0x29, A, "`"}, {0x27, A, "\x92"}, {0x28, A, "\x9D"}, {0x27, A, "\x91"},
    {0x28, A, "\x9B"}, {0x29, A, "\xAB"},
    {0x2B, A, "\\ (')"},
    {0x2C, A, "Z"}, {0x2D, A, "X"}, {0x2E, A, "C"}, {0x2F, A, "V"}, {0x30, A, "B"},
    {0x31, A, "N"}, {0x32, A, "M"},
    {0x33, A, ","}, {0x34, A, "."}, {0x35, A, "/ (-)"}, {0x35, A, "/"}, {0x35, A, "-"},
    {0xA2, A, "Gray Ins"}, {0x97, A, "Gray Home"}, {0x99, A, "Gray PgUp"}, {0xA3, A, "Gray Del"},
    {0x9F, A, "Gray End"}, {0xA1, A, "Gray PgDn"}, {0x98, A, "Gray Up"}, {0x9B, A, "Gray Left"},
    {0xA0, A, "Gray Down"}, {0x9D, A, "Gray Right"},
    {0x92, C, "Gray Ins"}, {0x77, C, "Gray Home"}, {0x84, C, "Gray PgUp"}, {0x93, C, "Gray Del"},
    {0x75, C, "Gray End"}, {0x76, C, "Gray PgDn"}, {0x8D, C, "Gray Up"}, {0x73, C, "Gray Left"},
    {0x91, C, "Gray Down"}, {0x74, C, "Gray Right"},
    {0x8F, C, "5 (5)"},
    {0x4E, A, "Gray +"}, {0x4A, A, "Gray -"},
    {0x90, C, "Gray +"}, {0x8E, C, "Gray -"},
    {0xA6, A, "Gray Enter"}, {0x37, A, "Gray *"},
    {0x96, C, "Gray *"},
    {0xA4, A, "Gray /"},
    {0x95, C, "Gray /"}, {0x94, C, "Tab"}, {0x72, C, "PrtSc"},
    {0, N, nullptr},
};

const key_name_entry key_names_ascii[] = {
    {0x01, N, "SOH"}, {0x02, N, "STX"}, {0x03, N, "ETX"}, {0x04, N, "EOT"}, {0x05, N, "ENQ"},
    {0x06, N, "ACK"}, {0x07, N, "BEL"}, {0x08, N, "BS"},  {0x09, N, "HT"},  {0x0A, N, "LF"},
    {0x0B, N, "VT"},  {0x0C, N, "FF"},  {0x0D, N, "CR"},  {0x0E, N, "SO"},  {0x0F, N, "SI"},
    {0x10, N, "DLE"}, {0x11, N, "DC1"}, {0x12, N, "DC2"}, {0x13, N, "DC3"}, {0x14, N, "DC4"},
    {0x15, N, "NAK"}, {0x16, N, "SYN"}, {0x17, N, "ETB"}, {0x18, N, "CAN"}, {0x19, N, "EM"},
    {0x1A, N, "SUB"}, {0x1C, N, "FS"},  {0x1D, N, "GS"},  {0x1E, N, "RS"},  {0x1F, N, "US"},
    {0, N, nullptr},
};

static const char* modifier_text(key_modifier m) {
    switch (m) {
    case mod_alt: return "ALT-";
    case mod_ctrl: return "Ctrl-";
    case mod_shift: return "Shift-";
    default: return "";
    }
}

const char* key_name(key_code code) {
    static char name[30];
    if ((code & 0xFF) == 0xE0) code &= 0xFF00;
    if (code & 0xFF) code &= 0xFF;
    if (code < 32) {
        for (const key_name_entry* e = key_names_chars; e->code; ++e)
            if (e->code == code) return std::strcpy(name, e->name);
        std::snprintf(name, sizeof name, "Ctrl-%c", code + 64);
    } else if (code < 256) {
        name[0] = static_cast<char>(code);
        name[1] = 0;
    } else {
        for (const key_name_entry* e = key_names_extended; e->code; ++e)
            if (e->code == code >> 8) {
                std::snprintf(name, sizeof name, "%s%s", modifier_text(e->modifier), e->name);
                return name;
            }
        std::snprintf(name, sizeof name, "$%04x", code);
    }
    return name;
}

static char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

static bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper_ascii(*a) != upper_ascii(*b)) return false;
    return *a == *b;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

key_code key_from_name(const char* text) {
    while (*text == ' ') ++text;
    size_t length = std::strlen(text);
    if (length > 29) return 0;
    char t[30];
    std::memcpy(t, text, length + 1);
    while (length > 0 && t[length - 1] == ' ') t[--length] = 0;
    if (length == 0) return 0;
    if (length == 1) return static_cast<uint8_t>(t[0]);
    if (t[0] == '$') {
        uint16_t value = 0;
        for (const char* p = t + 1; hex_digit(*p) >= 0; ++p)
            value = static_cast<uint16_t>(value << 4 | hex_digit(*p));
        return value;
    }
    for (char* p = t; *p; ++p) *p = upper_ascii(*p);

    key_modifier modifier = mod_none;
    const char* name = t;
    if (const char* dash = std::strchr(t, '-')) {
        // Only the first letter of the modifier word counts: ALT-, Alt- and A- are the same.
        switch (t[0]) {
        case 'A': modifier = mod_alt; break;
        case 'S': modifier = mod_shift; break;
        case 'C': modifier = mod_ctrl; break;
        default: return 0;
        }
        name = dash + 1;
        if (modifier == mod_ctrl && name[0] >= 0x41 && name[0] <= 0x5F && name[1] == 0)
            return static_cast<key_code>(name[0] & 0x1F);
    }

    if (modifier == mod_none)
        for (const key_name_entry* e = key_names_chars; e->code; ++e)
            if (same_name(e->name, name)) return e->code;
    for (const key_name_entry* e = key_names_extended; e->code; ++e)
        if (e->modifier == modifier && same_name(e->name, name)) return static_cast<key_code>(e->code << 8);
    if (modifier == mod_none)
        for (const key_name_entry* e = key_names_ascii; e->code; ++e)
            if (same_name(e->name, name)) return e->code;
    return 0;
}

#pragma once
// Case and digits of the bytes names, keys and settings are made of. Only a-z change case, as on
// DOS and whatever the host's locale says: code page letters above 127 keep their byte.

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a digit in `base` (at most 16, letters of either case), -1 when it is none.
constexpr int digit_value(char c, int base) {
    int v;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else
        return -1;
    return v < base ? v : -1;
}

// Whether two texts are equal but for the case of a-z.
constexpr bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
    return *a == *b;
}

static_assert(ascii_upper('q') == 'Q' && ascii_upper('\x86') == '\x86' && digit_value('f', 16) == 15 &&
              digit_value('8', 8) == -1 && same_name("Alt-F1", "ALT-f1") && !same_name("F1", "F10"));

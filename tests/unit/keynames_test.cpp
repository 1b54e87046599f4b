// Key names in both directions.
#include <gtest/gtest.h>

#include <string>

#include "screen/keynames.h"

namespace {

TEST(key_from_name, names_of_the_table) {
    struct name_case {
        const char* text;
        key_code code;
    };
    const name_case cases[] = {
        {"F1", 0x3B00},
        {"shift-f1", 0x5400},
        {"Shift-F12", 0x8800},
        {"ALT-X", 0x2D00},
        {"ALT-F1", 0x6800},
        {"Alt-F1", 0x6800},
        {"A-F1", 0x6800},
        {"alt-f10", 0x7100},
        {"Ctrl-F12", 0x8A00},
        {"Ctrl-A", 1},
        {"ctrl-a", 1},
        {"C-Z", 26},
        {"Ctrl-[", 27},
        {"Ctrl-_", 31},
        {"Ctrl-@", 0},     // below the range of Ctrl letters and no such name
        {"Ctrl-PgUp", 0},  // not in the table under that name
        {"Ctrl-Gray PgUp", 0x8400},
        {"Ctrl-Gray Left", 0x7300},
        {"Ctrl-5 (5)", 0x8F00},
        {"Ctrl-Tab", 0x9400},
        {"Ctrl-PrtSc", 0x7200},
        {"Enter", 13},
        {"ENTER", 13},
        {"CR", 13},
        {"esc", 27},
        {"TAB", 9},
        {"HT", 9},
        {"BackSpace", 8},
        {"BS", 8},
        {"SUB", 0x1A},
        {"US", 0x1F},
        {"LF", 0x0A},
        {"Shift-Tab", 0x0F00},
        {"ALT-Tab", 0xA500},
        {"ALT-ESC", 0x0100},
        {"ALT-Enter", 0x1C00},
        {"ALT-BS", 0x0E00},
        {"ALT-0", 0x8100},
        {"ALT-- (+)", 0x8200},
        {"ALT-+", 0x8200},
        {"ALT-=", 0x8300},
        {"ALT-'", 0x8300},  // the first entry with that name wins
        {"ALT-\\ (')", 0x2B00},
        {"ALT-/", 0x3500},
        {"ALT--", 0x3500},
        {"ALT-\x8F", 0x1A00},  // code page 865 letters are not changed in case
        {"ALT-\x86", 0x1A00},
        {"ALT-\x9B", 0x2800},
        {"ALT-\xAB", 0x2900},
        {"ALT-` (\xAB)", 0x2900},
        {"ALT-Gray /", 0xA400},
        {"ALT-Gray Enter", 0xA600},
        {"Home (7)", 0x4700},
        {"home", 0x4700},
        {"5 (5)", 0x4C00},
        {"Del", 0x5300},
        {"Del (,)", 0x5300},
        {"Gray Up", 0},
        {"Meta-X", 0},
        {"x", 0x78},
        {"X", 0x58},
        {"-", '-'},
        {"  Enter  ", 13},
        {"$1c0d", 0x1C0D},
        {"$FF", 0xFF},
        {"$", '$'},  // one character is that character, before any hex form
        {"$zz", 0},
        {"$12345", 0x2345},  // older digits shift out
        {"$3bzz", 0x3B},
        {"", 0},
        {"     ", 0},
        {"F13", 0},
        {"Ctrl-AB", 0},
        {"A-", 0},
        {"12345678901234567890123456789", 0},   // 29 characters: looked up, no such name
        {"F1                            ", 0},  // longer than 29 before trailing blanks go
        {"F1                           ", 0x3B00},
        {"                     F1", 0x3B00},
    };
    for (const name_case& c : cases) EXPECT_EQ(key_from_name(c.text), c.code) << '"' << c.text << '"';
}

TEST(key_name, names_of_codes) {
    struct code_case {
        key_code code;
        const char* name;
    };
    const code_case cases[] = {
        {0x3B00, "F1"},
        {0x5400, "Shift-F1"},
        {0x8C00, "ALT-F12"},
        {0x4700, "Home (7)"},
        {0x4C00, "5 (5)"},
        {0x5300, "Del (,)"},
        {0x48E0, "Up (8)"},  // the gray marker is ignored
        {0x0F00, "Shift-Tab"},
        {0x8200, "ALT-- (+)"},
        {0x1A00, "ALT-[ (\x8F)"},
        {0x2900, "ALT-` (\xAB)"},
        {0x8400, "Ctrl-Gray PgUp"},
        {0x9500, "Ctrl-Gray /"},
        {0x7200, "Ctrl-PrtSc"},
        {0xA600, "ALT-Gray Enter"},
        {1, "Ctrl-A"},
        {8, "BackSpace"},
        {9, "TAB"},
        {13, "Enter"},
        {27, "ESC"},
        {28, "Ctrl-\\"},
        {0x41, "A"},
        {0x20, " "},
        {0xE9, "\xE9"},
        {0x1C0D, "Enter"},  // a character ignores the high byte
        {0xFF00, "$ff00"},
        {0x0200, "$0200"},
        {0xE000, "$e000"},
        {0x00E0, "Ctrl-@"},  // a lone gray marker counts as no key at all
    };
    for (const code_case& c : cases) EXPECT_EQ(std::string(key_name(c.code)), c.name) << std::hex << c.code;
}

TEST(key_name, buffer_is_reused) {
    const char* first = key_name(0x3B00);
    const char* second = key_name(0x5400);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Shift-F1");
}

// Every key's name leads back to the key; not the blank, whose name is blank, nor the character
// 0xE0, which is named as a gray marker.
TEST(key_names, every_name_leads_back_to_its_key) {
    for (unsigned c = 1; c < 256; ++c) {
        if (c == ' ' || c == 0xE0) continue;
        EXPECT_EQ(key_from_name(key_name(static_cast<key_code>(c))), c) << c;
    }
    for (unsigned scan = 1; scan < 256; ++scan) {
        key_code code = static_cast<key_code>(scan << 8);
        EXPECT_EQ(key_from_name(key_name(code)), code) << key_name(code);
    }
}

TEST(key_names, list_sizes_as_tabled) {
    auto count = [](const key_name_entry* list) {
        int n = 0;
        while (list[n].code) ++n;
        return n;
    };
    EXPECT_EQ(count(key_names_chars), 5);
    EXPECT_EQ(count(key_names_extended), 172);
    EXPECT_EQ(count(key_names_ascii), 30);
}

}  // namespace

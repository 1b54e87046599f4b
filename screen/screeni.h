#pragma once
// Definitions shared by the whole screen and keyboard library and its users.
#include <cstdint>

#include "platform/key_codes.h"

// One colour byte: foreground bits 0-3, background bits 4-6, bit 7 blink.
using attribute = uint8_t;

// A cell as it lies in video memory: the character first, then its attribute.
struct screen_cell {
    uint8_t ch;
    attribute attr;
};
static_assert(sizeof(screen_cell) == 2, "a cell is two bytes, as in video memory");

// A topic number of the help file, passed with every dialog that reads keys.
using help_topic = uint16_t;

// A text whose first character is its hot letter and whose rest is shown ("YYes").
using hot_key_string = const char*;

constexpr attribute default_attribute = 7;

#pragma once
// Key names in both directions, from one fixed table.
#include <cstdint>

#include "screen/screeni.h"

struct key_name_entry {
    key_code code;  // a character (lists 1 and 3) or an extended key (list 2); 0 ends a list
    key_modifier modifier;
    const char* name;
};

// List 1: named characters; list 2: extended keys; list 3: ASCII control mnemonics.
extern const key_name_entry key_names_chars[];
extern const key_name_entry key_names_extended[];
extern const key_name_entry key_names_ascii[];

// The key's name in a static 30-byte buffer, overwritten by the next call.
const char* key_name(key_code code);
// The key named by the text, or 0.
key_code key_from_name(const char* text);

#pragma once
// The one-line text editor of every text field.
#include <cstdint>

#include "screen/getch.h"
#include "screen/screeni.h"

// line_options value: remove trailing blanks when the edit ends.
constexpr uint8_t trim_on_exit = 2;

struct line_edit_state_rec {
    uint8_t cursor = 0;                             // index into the buffer, 0 = before the first character
    uint8_t scroll = 0;                             // index of the first character shown in the field
    uint8_t options = 0;                            // line_options
    uint8_t insert_mode = 1;                        // 1 insert, 0 overwrite; toggled by Ins and kept between edits
    key_filter_function line_key_filter = nullptr;  // sees every key first; 0 swallows it
};

extern line_edit_state_rec line_edit_state;

constexpr int line_max_length = 250;

// Edits the zero-terminated buffer (at least max_length + 1 bytes) in a field of width cells at
// (x, y); the first character typed replaces the text. Returns the key that ended the edit.
key_code get_line_fresh(int x, int y, int width, int max_length, char* buffer);

// The key itself if it is one of the editor's editing keys, else 0.
key_code is_edit_key(key_code key);

void set_line_key_filter(key_filter_function filter);

// The options persist between edits: a caller saves them, sets its own and puts them back.
uint8_t get_line_options();
void set_line_options(uint8_t options);

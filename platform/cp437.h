#pragma once
// Code page 437, the character set of the PC text screen, and Unicode.
#include <cstdint>

// The Unicode character shown for a screen byte: 0x00 as a blank, 0x01-0x1F and 0x7F as the PC's
// graphic symbols.
uint32_t cp437_to_unicode(uint8_t byte);
extern const uint32_t cp437_unicode[256];  // the same, as a table
// The byte showing a Unicode character (the symbols of 0x01-0x1F and 0x7F included), or fallback.
uint8_t cp437_from_unicode(uint32_t code_point, uint8_t fallback);
// The byte for a typed Unicode character, or -1. Control characters (below 0x20, 0x7F) are their
// own bytes; the symbols the PC shows for them are not mapped back, so that pasting a smiley never
// types Ctrl-A.
int unicode_to_cp437(uint32_t code_point);
// UTF-8 of a code point into out (at least 4 bytes); returns the length.
int utf8_encode(uint32_t code_point, char* out);

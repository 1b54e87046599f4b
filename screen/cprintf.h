#pragma once
// printf onto the screen at the write position, one line at a time.

// Formats into a 256-byte buffer and writes it with put_string; returns the characters written.
int screen_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int screen_printf_at(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));

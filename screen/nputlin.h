#pragma once
// Fixed-width text fields, with or without a highlighted hot letter.
#include "screen/screeni.h"

// Exactly n cells: the first n characters of s, blanks after its end.
void put_padded(const char* s, int n);
void put_padded_at(int x, int y, const char* s, int n);
// As put_padded for the text after the hot letter; its first occurrence there gets hot_attr.
void put_hot_padded(hot_key_string s, int n, attribute hot_attr);

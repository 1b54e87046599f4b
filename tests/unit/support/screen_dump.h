#pragma once
// Reading the in-memory video memory in tests.
#include <cstdint>
#include <string>

std::string screen_row(int row, int column = 0, int width = 80);  // the characters, as bytes
uint8_t screen_attr(int column, int row);
std::string screen_text(int rows = 25, int columns = 80);  // every row, right-trimmed, joined with '\n'

#pragma once
// A PNG read into 8-bit RGB: enough for the pictures that saved games hold (Raze's savepic.png).
// Sizes are bounded before anything is allocated, so a hostile header costs nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// Decodes a non-interlaced PNG of 8 bits per sample (grey, RGB, palette, with or without alpha;
// alpha is dropped) of at most `max_side` pixels each way. False with the reason otherwise.
bool decode_png(const uint8_t* data, size_t size, rgb_image& out, std::string& why, int max_side = 1024);

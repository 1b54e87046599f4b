#pragma once
// The PC's sixteen text colours in the terms of a terminal: the ANSI colour numbers and the
// palette of the VGA text mode.
#include <array>
#include <cstdint>

// The ANSI number of each PC colour 0-7 (bit 0 blue, bit 1 green, bit 2 red), and the PC colour of
// each ANSI number: ANSI swaps red and blue, so the one table serves both ways.
inline constexpr uint8_t pc_ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct vga_rgb {
    uint8_t r, g, b;
};
// The VGA text palette by PC colour (brown where CGA's dark yellow would be).
inline constexpr vga_rgb vga_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The 256-colour palette beyond the terminal's own sixteen: a 6 x 6 x 6 cube (levels 0, 95, 135,
// 175, 215, 255) from entry 16, then 24 greys (8, 18, ... 238) from entry 232.
constexpr vga_rgb xterm256_entry(int index) {
    if (index >= 232) {
        const uint8_t v = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    const int i = index - 16;
    auto level = [](int n) { return static_cast<uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
    return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

// The entry of 16-255 nearest to a colour; the first sixteen are left out, as each terminal's
// theme redefines them.
constexpr int xterm256_nearest(vga_rgb c) {
    int best = 16;
    long best_distance = -1;
    for (int i = 16; i < 256; ++i) {
        const vga_rgb e = xterm256_entry(i);
        const long dr = e.r - c.r, dg = e.g - c.g, db = e.b - c.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}

// The PC colours as their nearest 256-colour entries.
inline constexpr std::array<uint8_t, 16> pc_xterm256 = [] {
    std::array<uint8_t, 16> entries{};
    for (int i = 0; i < 16; ++i) entries[i] = static_cast<uint8_t>(xterm256_nearest(vga_palette[i]));
    return entries;
}();
static_assert(pc_xterm256[1] == 19, "the PC's blue is the cube's 0,0,175");

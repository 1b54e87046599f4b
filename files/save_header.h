#pragma once
// The header of the DOS game's saved game (GAMEn.SAV), read as the game reads it: every field is a
// record of its own, compressed in blocks with the engine's LZW and stored as differences from the
// record before. And the palette of a group file (PALETTE.DAT inside DUKE3D.GRP) to draw its
// picture with.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int save_picture_width = 160, save_picture_height = 100;

struct save_header {
    bool ok = false;
    std::string why;  // what did not read, when !ok
    uint32_t version = 0;
    int32_t players = 0, episode = 0, level = 0, skill = 0;  // episode and level counted from 0
    std::string name;                                        // the name the player gave the save
    std::vector<uint8_t> picture;  // 160 x 100 palette indices, row by row; empty when not read
};

// Reads the header of a saved game held in memory (a whole file or its start).
save_header read_dos_save(const uint8_t* data, size_t size);

// Reads `count` bytes at `offset` of a file; false when they are not all there.
using read_at_function = std::function<bool(uint64_t offset, void* to, size_t count)>;
// The 256 colours (red, green, blue, 0..63 each) of PALETTE.DAT in a group file ("KenSilverman",
// a four-byte count, 16-byte entries of a 12-byte name and a 4-byte size, then the members in
// order); false when the group or the member does not read. Only the directory and the palette are
// read.
bool read_group_palette(const read_at_function& read, uint8_t (&palette)[768]);

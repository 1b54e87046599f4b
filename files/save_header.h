#pragma once
// The headers of saved games as each game reads them: the DOS game's GAMEn.SAV (every field a
// record of its own, compressed in blocks with the engine's LZW and stored as differences from the
// record before), EDuke32's .esv (one packed header record) and Raze's .dsave (a zip whose
// info.json describes the save and whose savepic.png shows it). And the palette of a group file
// (PALETTE.DAT inside DUKE3D.GRP) to draw the DOS picture with.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/png_image.h"

constexpr int save_picture_width = 160, save_picture_height = 100;

struct save_header {
    bool ok = false;
    std::string why;  // what did not read, when !ok
    uint32_t version = 0;
    // Episode and level counted from 0; -1 where the save does not say (then `map` does).
    int32_t players = 0, episode = 0, level = 0, skill = 0;
    std::string name;              // the name the player gave the save
    std::string map;               // the map file or label the save names, where it holds one
    std::string when;              // the time the save itself records (Raze), else ""
    std::vector<uint8_t> picture;  // DOS: 160 x 100 palette indices, row by row; empty when not read
    rgb_image photo;               // Raze: its savepic.png; empty when not read
    std::string no_picture;        // why neither picture is there
};

// Reads the header of a saved game held in memory (a whole file or its start).
save_header read_dos_save(const uint8_t* data, size_t size);

// Reads the header of an EDuke32 save (.esv) held in memory: its packed header of 328 bytes
// ("E32SAVEGAME", format 1.7). Its picture is LZ4-packed and not drawn.
save_header read_eduke32_save(const uint8_t* data, size_t size);

// Puts at most `limit` bytes of a zip's member into `bytes`; false with the reason otherwise.
using zip_member_reader =
    std::function<bool(const char* name, size_t limit, std::vector<uint8_t>& bytes, std::string& why)>;
// Reads a Raze save through its members: info.json ("Engine" Raze.Duke, "Save Version" from 21 on,
// "Title", "Map Label", "Map File", "Creation Time") and savepic.png.
save_header read_raze_save(const zip_member_reader& member);
// The same on a whole .dsave held in memory, or at a DOS path.
save_header read_raze_save_bytes(const uint8_t* data, size_t size);
save_header read_raze_save_file(const char* dos_path);

// Reads `count` bytes at `offset` of a file; false when they are not all there.
using read_at_function = std::function<bool(uint64_t offset, void* to, size_t count)>;
// The 256 colours (red, green, blue, 0..63 each) of PALETTE.DAT in a group file ("KenSilverman",
// a four-byte count, 16-byte entries of a 12-byte name and a 4-byte size, then the members in
// order); false when the group or the member does not read. Only the directory and the palette are
// read.
bool read_group_palette(const read_at_function& read, uint8_t (&palette)[768]);

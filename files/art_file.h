#pragma once
// The headers of the game's tile files (TILES000.ART, TILES001.ART, ...): which tile numbers each
// holds. Only the 16-byte header is read.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t art_header_bytes = 16;

struct art_header {
    int32_t version;     // 1 in every file the engine reads
    int32_t tile_count;  // as stored; the engine goes by the range below
    int32_t first_tile, last_tile;
};

// Reads and checks the header of one art file at a DOS path: version 1 and a range of tile numbers
// that can exist (0..32767, first not after last).
bool art_read_header(const char* dos_path, art_header& header);
// The same on the first `size` bytes of a file held in memory.
bool art_header_of(const uint8_t* bytes, size_t size, art_header& header);

// How many of `tiles` (the numbers a map uses) no readable TILESnnn.ART of the directory holds
// (`dir` a DOS directory path ending in a backslash). -1 when the directory has no readable art
// file at all, so that nothing can be said.
int art_tiles_missing(const char* dir, const std::vector<int>& tiles);

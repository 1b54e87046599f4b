#pragma once
// What the setup makes of one file found on the disks: a map, one of the programs it looks for,
// a map package or a text file about the game.
#include <cstdint>

#include "platform/dos_files.h"

// The search patterns, in the order the search tries them.
constexpr int setup_pattern_count = 9;
extern const char* const setup_patterns[setup_pattern_count];

// Judges the file `file` (as find-first listed it) in `directory` (ending in a backslash) and
// records it when it is wanted.
void classify_file(const char* directory, const dos_find_t* file);

// A package's verdict from its entries.
struct package_verdict {
    bool is_map_package;  // holds a map, a CON file or TILES art, and nothing that looks like a program
    char map_name[13];    // its first .MAP entry in archive order, "" when none
    uint16_t map_date;
};
// Reads the archive's directory and judges it.
package_verdict judge_package(const char* path);

// Whether a text file speaks of the game: more than 3 of its first 200 lines mention DUKE, and at
// least one each NUKEM and 3D (upper case compared). False when it cannot be opened.
bool text_about_game(const char* path);

#pragma once
// What the setup makes of one file found on the disks: a map, one of the programs it looks for,
// a map package or a text file about the game.
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

// The search patterns, in the order the search tries them.
constexpr int setup_pattern_count = 9;
extern const char* const setup_patterns[setup_pattern_count];

// Judges the file `file` (as find-first listed it) in `directory` (ending in a backslash) and
// records it when it is wanted.
void classify_file(const char* directory, const dos_find_t* file);

// Judges a host program found in one of the host's places for programs as a source port, whatever
// its name looks like in DOS (a Flatpak id has dots).
void classify_port(const char* directory, const dos_find_t* file);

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

// What a file named as the game's group file is.
struct group_verdict {
    bool is_group = false;  // begins as a group file does ("KenSilverman")
    bool full = false;      // the full game: a known full release, or an unknown one of more than 23,000,000 bytes
    std::string release;    // the known release by size and CRC-32, "" for an unknown one
};
// Reads the file `path` (a DOS path); the CRC-32 is taken only when its size is a known release's.
group_verdict judge_group(const char* path);
// Adds a release to the table of known ones (tests use a small generated file).
void add_known_group(int64_t size, uint32_t crc, const char* name, bool full);

// Takes the group file at `path` (a DOS path) when it is the full game and none was recorded yet;
// true when it was.
bool consider_group(const char* path);

// Whether the game recorded is a source port (it then reads maps of versions 8 and 9 too).
bool game_is_port();
// Registers the maps of versions 8 and 9 seen by the search when the game recorded is a port;
// a DOS game keeps version 7 only. Forgets them in any case.
void register_port_maps();

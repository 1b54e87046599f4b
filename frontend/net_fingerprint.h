#pragma once
// A short fingerprint of the files a networked play depends on, for the players to compare by voice
// or chat: every machine must load the same map, CON, art and sound files, or the games drift apart.
#include <string>
#include <vector>

#include "frontend/settings.h"

// One file the fingerprint covers: its name as the game finds it and the DOS path of its bytes.
struct fingerprint_file {
    std::string name;
    std::string path;
};

// Eight hexadecimal digits over the names (any case) and the bytes of the files, in any order. A
// file that cannot be read counts by its name alone, so a missing file changes the fingerprint.
std::string fingerprint_of(const std::vector<fingerprint_file>& files);

// What the game reads from the game directory `game_dir` (ending in a backslash) that a map may
// bring: the map played (`map_path`, "" none), the CON files, the loose art and the sounds.
std::vector<fingerprint_file> game_dir_files(const std::string& game_dir, const std::string& map_path);

// The same set as it will stand once the slot's files are installed: a .MAP slot's same-named
// companions replace what the game directory holds under their installed names. A package's files
// are known only once it is unpacked, so its set is the game directory's until then.
std::vector<fingerprint_file> planned_files(const map_slot& slot);

// The names of the set, sorted, separated by blanks.
std::string fingerprint_names(const std::vector<fingerprint_file>& files);

// Before the game starts: true when no fingerprint was typed or it is this machine's. Otherwise a
// warning lists the files the fingerprint covers and asks whether to play anyway.
bool fingerprint_accepted(const std::string& expected, const std::string& actual,
                          const std::vector<fingerprint_file>& files);

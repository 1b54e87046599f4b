#pragma once
// The walk over the drives and their directory trees, and the host's places outside them.
#include <string>

// What device control tells about a drive.
struct drive_facts {
    bool valid;
    bool removable;
    bool remote;
    bool substituted;
    bool no_direct_access;
};
// drive: 1 = A .. 26 = Z.
drive_facts drive_probe(int drive);

// Searches a directory (ending in a backslash) and every directory below it. A directory already
// searched in this run (the same host directory reached again, by a link or from another drive)
// is not searched again.
void disk_search(const char* directory);

// Searches the root of every valid drive from A to Y that is neither removable nor substituted
// (network drives included), starting a new run; then the host's own places (search_host_places),
// and takes the maps only a port reads when the game found is one.
void search_drives();

// The places outside the drives where Linux players have the game: the group file of a known
// release in the Steam and GOG libraries and the ports' data folders (looked at first, so a port
// found anywhere can use it), and the ports installed by the distribution or Flatpak. A place no
// drive covers gets a drive letter of its own (as the front end gives one to a program outside
// every drive), unless MUVO_DRIVES names the drives or the drive table would no longer fit the
// settings; `home` is the user's home directory.
void search_group_places(const std::string& home);
void search_port_places(const std::string& home);
// The directory of the group file for a port recorded away from it, as the settings' Game_dir.
void set_game_dir();

// Forgets which directories were searched (a new run).
void disk_search_reset();
// How many directories this run has searched.
unsigned long directories_searched();

#pragma once
// The walk over the drives and their directory trees.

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
// (network drives included), starting a new run.
void search_drives();

// Forgets which directories were searched (a new run).
void disk_search_reset();
// How many directories this run has searched.
unsigned long directories_searched();

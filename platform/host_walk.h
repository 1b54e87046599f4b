#pragma once
// Lists a DOS directory together with what the host calls each entry (its long name as it is), for
// the map library, which shows host names and walks whole trees.
#include <cstdint>
#include <string>
#include <vector>

struct host_walk_entry {
    std::string host_name;  // the host's name, any bytes
    std::string dos_name;   // the 8.3 name DOS lists it under
    bool directory = false;
    int64_t size = 0;
    int64_t mtime = 0;  // seconds
};

struct host_walk_dir {
    std::string host_path;  // of the directory itself
    uint64_t device = 0, inode = 0;
    std::vector<host_walk_entry> entries;  // in byte order of the host names
};

// Reads a DOS directory (links followed; links to an ancestor, pseudo file systems and what is
// neither file nor directory left out). False with errno set when it cannot be read.
bool host_walk_list(const char* dos_dir, host_walk_dir& out);

// The host's time now, in seconds.
int64_t host_walk_now();

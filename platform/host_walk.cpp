/*
 * Resolves a DOS path to its host directory and copies what host_dir_read lists there into
 * host_walk_entry records. Both work from one stat result, which also supplies device and inode.
 */
#include "platform/host_walk.h"

#include <sys/stat.h>
#include <cerrno>
#include <ctime>

#include "platform/drives.h"
#include "platform/host_dir.h"

bool host_walk_list(const char* dos_dir, host_walk_dir& out) {
    // Cleared first, so a failed call leaves no entries from an earlier one.
    out = host_walk_dir{};
    if (!dos_to_host(dos_dir, out.host_path)) return false;
    struct stat st {};
    if (stat(out.host_path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    host_dir_reading reading;
    if (!host_dir_read(out.host_path, st, reading) || !reading.data) return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    const host_listing& listing = *reading.data;
    out.entries.reserve(listing.entries.size());
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        // facts runs parallel to entries, so one index must serve both.
        const host_entry_facts& f = listing.facts[i];
        host_walk_entry e;
        e.host_name = listing.entries[i].host_name;
        e.dos_name = listing.entries[i].short_name;
        e.directory = S_ISDIR(f.mode);
        e.size = f.size;
        e.mtime = f.mtime;
        out.entries.push_back(std::move(e));
    }
    return true;
}

int64_t host_walk_now() { return static_cast<int64_t>(std::time(nullptr)); }

#pragma once
// When what the platform read of a host directory may still be taken for the truth: the rules of
// the listing cache (drives.cpp) and its readings (host_dir.cpp), each written here once.
// Internal to the platform.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>

// What tells later whether a directory is still as it was read.
struct listing_stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};    // the directory's, when read
    timespec read_at{};  // real time of the reading
};

timespec realtime_now();

// Rule 1, settled readings. A reading holds while its directory is the same one (device, inode)
// with the modification time it had when read, provided it was read well after that time: a
// change later in the same timestamp tick leaves the time as it was. "Well after" is 50 ms; 2.5 s
// for a time of whole seconds, which comes from a coarse filesystem.
bool listing_settled(const timespec& mtime, const timespec& read_at);
bool listing_holds(const listing_stamp& r, const struct stat& dir_stat);

// Rule 2, kept readings. A reading the platform brought up to date through its own changes (its
// mtime the directory's after the last of them) holds while the directory is unchanged since and
// that change has not settled at `now` (rule 1); once it has, the directory is read again, once,
// to see whatever else came in the same tick.
bool kept_listing_holds(const listing_stamp& r, const struct stat& dir_stat, const timespec& now);

// Rule 3, the change count. Every change made through the file services advances one count
// (host_changes); whatever was found at another count may be out of date: a resolution is made
// again from its drive's root, a cached listing is forgotten rather than brought up to date.
bool found_at_current(uint64_t found_at, uint64_t changes_now);

// Rule 4, facts. A file's contents, size and times change without changing its directory, so the
// facts of a listing (host_entry_facts) are current only when it was read from the host for the
// caller; a listing the cache serves under rules 1 and 2 has its names right and its facts
// possibly old.
enum class listing_source { read_now, cached };
bool facts_current(listing_source source);

// Rule 5, resolved folders. A resolution inside a folder resolved before starts there with one stat
// of it, not at its drive's root. The folder found for a DOS path holds while the folder count
// (host_folder_changes) is unchanged, the folder stats to the directory found (device, inode), and
// it was found less than 50 ms ago. The count advances when, through the services, a directory is
// removed, renamed or given new attributes, a change names other entries anew, an added name takes
// over another's match, a listing not at hand is forgotten, a child program runs, or the drive table
// is set; plain files added, removed or renamed leave it. What the age covers: a twin name or an
// alias made outside the program above the folder leads the path elsewhere within 50 ms. The
// folder's own listing is checked by rules 1 and 2 as any other.
struct folder_stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t folder_changes = 0;  // the folder count when found
    timespec found_at{};          // monotonic_now() when found
};
constexpr long long resolved_folder_life_ns = 50000000LL;
timespec monotonic_now();
// The count and the age alone: what was found from folders without a stat of its own (the
// program's own DOS path).
bool resolved_folder_current(const folder_stamp& f, uint64_t folder_changes_now, const timespec& now);
bool resolved_folder_holds(const folder_stamp& f, const struct stat& dir_stat, uint64_t folder_changes_now,
                           const timespec& now);

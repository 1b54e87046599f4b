#pragma once
// The host side of the drive table, for the platform's own services (and tests): DOS paths
// resolved to host paths with what was found on the way, the cached listings of host directories,
// the per-drive current directories. Code above the platform uses drives.h and dos_files.h.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_dir.h"

// What resolving one DOS path found, handed on to whoever acts on the path next (a search right
// after an identity, a service after its checks).
struct dos_resolution {
    std::string host;
    int drive = 0;  // 1 = A
    // With the names asked for: the DOS components of the result (8.3 names; a last component that
    // does not exist as given, upper-cased; none for a drive root), and the path as given.
    std::vector<std::string> components;
    bool exists = false;  // the last component names an existing host entry
    // With a stat asked for: the result's (links followed), when it exists and could be stat'ed
    // (errno from the host otherwise), and that of the directory it was found in (none for a root).
    bool have_stat = false;
    struct stat st {};
    bool have_parent = false;
    struct stat parent {};
    uint64_t changes = 0;  // host_changes() when resolved
    std::string dos_path;
};

enum : unsigned { resolve_stat = 1, resolve_names = 2 };

// DOS path -> host path as dos_to_host, with what was found on the way; `want` adds the stats and
// the names. False with errno set.
bool dos_resolve(const char* dos_path, dos_resolution& out, unsigned want = 0);

// dos_resolve of `dos_path` when it names an entry of the directory `dir` resolved (with names
// and stat) just before: the absolute `dir.dos_path` followed by one plain name, with or without a
// backslash. Only that name is looked up, in the listing `dir` was resolved with; no directory
// above is looked at again. Any other path, or one after a change made through the services, is
// resolved from its drive's root.
bool dos_resolve_near(const dos_resolution& dir, const char* dos_path, dos_resolution& out, unsigned want = 0);

// Advanced by every change made through the services: a resolution made before may be out of date.
uint64_t host_changes();

// The listed entries of a host directory as host_dir_read gives them, from the cache while the
// directory is unchanged. False with errno set when it cannot be read.
bool host_dir_list(const std::string& dir, std::vector<host_dir_entry>& entries);
// The same without copying, for a search of the directory. `dir_stat`, when given, is the
// directory's struct stat taken by the caller just before. `fresh` tells whether the listing was
// read from the host for this call: only then are its facts current; a listing served from the
// cache may have facts older than the files' contents (freshness.h, rule 4). Null with errno set
// on failure.
std::shared_ptr<const host_listing> host_dir_snapshot(const std::string& dir, const struct stat* dir_stat, bool* fresh);
// The platform itself added, removed or renamed the entry `name` of host directory `dir`, having
// resolved the path (dos_resolution::changes) at `resolved_at`: the cached listing is brought up
// to date instead of being read and sorted again, so a run of changes to one directory costs in
// proportion to the changes. A listing that was not looked at on that resolution is forgotten.
// `entry`, when given, is the new entry's stat (a created file's fstat): no stat of it is taken
// again. A move carries the entry's facts from the listing it leaves.
void host_dir_added(const std::string& dir, const std::string& name, uint64_t resolved_at,
                    const struct stat* entry = nullptr);
void host_dir_removed(const std::string& dir, const std::string& name, uint64_t resolved_at);
void host_dir_moved(const std::string& from_dir, const std::string& from_name, const std::string& to_dir,
                    const std::string& to_name, uint64_t resolved_at);
// Forgets the cached listing of a host directory (after a change made through the services).
void host_dir_forget(const std::string& dir);
// A file's contents, times or attributes were changed through the services: resolutions made
// before may no longer tell the truth about them (freshness.h, rule 3).
void host_files_changed();
// A folder may have moved or changed its name or match in a way no listing followed (a child
// program ran): resolved folders are found again from their drive's root (freshness.h, rule 5).
// Advances host_changes too.
void host_folders_changed();
// Advanced by host_folders_changed and by every change through the services that may move a
// folder or what a folder's name matches (freshness.h, rule 5).
uint64_t host_folder_changes();

// The 8.3 name under which the host entry `name` of host directory `dir` is listed ("" when it is
// not listed at all: a dangling link, a link to the directory itself or above it, anything but a
// file or directory, an entry on a pseudo filesystem).
std::string dos_short_name(const std::string& dir, const std::string& name);

// The current drive (1 = A) and the current directory of a mapped drive as DOS function 47h gives
// it ("GAMES\DUKE3D", "" for the root); the services of dos_files.h keep them.
int drive_current();
void drive_make_current(int drive);
const std::string& drive_cwd(int drive);
void drive_set_cwd(int drive, const std::string& cwd);

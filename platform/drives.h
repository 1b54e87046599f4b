#pragma once
// The drive table: which host directory stands behind each DOS drive letter, and the translation of
// DOS paths (drive letter, backslashes, 8.3 names) to host paths and back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stat;

enum class drive_kind { fixed, removable, remote, subst };

struct drive_info {
    char letter = 0;      // 'A'..'Z'
    std::string root;     // host directory, absolute, without trailing slash ("/" stays "/")
    drive_kind kind = drive_kind::fixed;
};

// Reads MUVO_DRIVES ("LETTER=HOSTDIR[,KIND];..."; unset or empty: "C=/"), invalid entries (a letter
// given twice, a host directory that is not absolute or does not exist, an unknown kind) are
// ignored with one line on standard error; when no entry is valid, "C=/" is used. Resets the
// per-drive current directories to the roots and makes the drive holding the host's working
// directory current (its directory too), else the first drive at its root (the host's working
// directory follows).
void drives_init();
// The same from a given text (tests). Returns the number of valid entries.
int drives_set(const std::string& drive_list);
// drive: 1 = A .. 26 = Z; null when that letter is not mapped.
const drive_info* drive_get(int drive);
std::vector<drive_info> drives_all();

// DOS path -> host path. Accepts full and relative DOS paths (relative to the current drive and its
// directory; "X:NAME" relative to X's directory), "." and ".." components, '/' as well as '\';
// trailing dots and blanks of a component are dropped ("NAME." is NAME).
// Components are matched without regard to case against host names and their 8.3 aliases; a last
// component that does not exist keeps the name as given, upper-cased (DOS stores names upper case),
// unless a host name equal but for case exists. Fails (false, errno set: ENODEV for an invalid
// drive, ENOENT for a path that climbs above the root, a missing directory on the way or a
// wildcard, ENOTDIR for a file on the way, ENAMETOOLONG when the path or its full form is over
// 127 characters).
bool dos_to_host(const char* dos_path, std::string& host);
// Host path -> full DOS path ("C:\GAMES\DUKE3D"), each component shown by its 8.3 name. Fails when
// the path lies outside every drive.
bool host_to_dos(const std::string& host, std::string& dos);

// The 8.3 name under which the host entry `name` of host directory `dir` is listed ("" when it is
// not listed at all: a name holding a backslash or a control character, a dangling link, a link to
// the directory itself or above it, anything but a file or directory, an entry on a pseudo
// filesystem).
std::string dos_short_name(const std::string& dir, const std::string& name);

// The program's own path in DOS form, from /proc/self/exe; "" when it lies outside every drive.
std::string dos_program_path();

// --- Used by the file services (platform only) ---

// One listed entry of a host directory: its host name and the 8.3 name it is listed under.
struct host_dir_entry {
    std::string host_name;
    std::string short_name;
};
// The listed entries of a host directory in byte order of their host names (pseudo filesystems,
// dangling links and unlistable names left out; empty for a directory on a pseudo filesystem).
// False with errno set when the directory cannot be read.
bool host_dir_list(const std::string& dir, std::vector<host_dir_entry>& entries);
// Forgets the cached listing of a host directory (after a change made through the services).
void host_dir_forget(const std::string& dir);
// A file's contents, times or attributes were changed through the services: listings read ahead
// (see host_dir_snapshot) may no longer tell the truth about them.
void host_files_changed();

// What the host said of a listed entry when its directory was read (links followed).
struct host_entry_facts {
    uint32_t mode = 0;   // st_mode
    int64_t size = 0;
    int64_t mtime = 0;   // seconds
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;  // st_nlink
};
// A listing as read at one moment. Shared, so a search under way keeps it while the cache moves on.
struct host_listing {
    std::vector<host_dir_entry> entries;  // as host_dir_list gives them
    std::vector<host_entry_facts> facts;  // one per entry
};
// The listing host_dir_list gives, without copying it, for a search of the directory. `dir_stat`,
// when given, is the directory's struct stat taken by the caller just before (saves taking it
// again). `fresh` tells whether the listing was read from the host for this call (or read ahead
// moments before, while the caller walked through its siblings): only then are its facts current;
// a listing served from the cache may have facts older than the files' contents. Null with errno
// set on failure.
std::shared_ptr<const host_listing> host_dir_snapshot(const std::string& dir, const struct stat* dir_stat,
                                                      bool* fresh);

// dos_to_host that also gives the drive (1 = A) and the DOS components of the result (8.3 names;
// a last component that does not exist as given, upper-cased). `last_exists` tells whether the
// last component names an existing host entry.
bool dos_resolve(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* components,
                 bool* last_exists);

// dos_resolve that also gives the host's stat of the result (links followed) in `result_stat`:
// `*have_stat` is true when the result exists and could be stat'ed. `parent_stat`, when given,
// receives the stat of the host directory holding the result, taken on the way (`*have_parent`
// false for a drive root or a result that does not exist).
bool dos_resolve_stat(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* components,
                      bool* last_exists, struct stat* result_stat, bool* have_stat, struct stat* parent_stat = nullptr,
                      bool* have_parent = nullptr);

// dos_resolve_stat for a path that a search is to follow at once (dos_identify before the walk
// searches the directory), and the search's own: dos_resolve_stat_again of the same path gives
// what dos_resolve_stat_keep found, once, when it comes within moments (10 ms) and nothing was
// changed through the services in between; otherwise it is dos_resolve_stat.
bool dos_resolve_stat_keep(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* components,
                           bool* last_exists, struct stat* result_stat, bool* have_stat,
                           struct stat* parent_stat = nullptr, bool* have_parent = nullptr);
bool dos_resolve_stat_again(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* components,
                            bool* last_exists, struct stat* result_stat, bool* have_stat,
                            struct stat* parent_stat = nullptr, bool* have_parent = nullptr);

// Whether `name` upper-cased is a valid DOS 8.3 name.
bool dos_valid_name(const std::string& name);

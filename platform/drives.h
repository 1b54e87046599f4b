#pragma once
// The drive table: which host directory stands behind each DOS drive letter, and the translation of
// DOS paths (drive letter, backslashes, 8.3 names) to host paths and back.
#include <string>
#include <vector>

enum class drive_kind { fixed, removable, remote, subst };

struct drive_info {
    char letter = 0;   // 'A'..'Z'
    std::string root;  // host directory, absolute, without trailing slash ("/" stays "/")
    drive_kind kind = drive_kind::fixed;
};

// Reads MUVO_DRIVES ("LETTER=HOSTDIR[,KIND];..."; unset or empty: `when_unset`), invalid entries (a letter
// given twice, a host directory that is not absolute or does not exist, an unknown kind) are
// ignored with one line on standard error; when no entry is valid, "C=/" is used. Resets the
// per-drive current directories to the roots and makes the drive holding the host's working
// directory current (its directory too), else the first drive at its root (the host's working
// directory follows).
void drives_init(const std::string& when_unset = "C=/");
// Whether MUVO_DRIVES is set and not empty.
bool drives_from_environment();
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

// The program's own path in DOS form, from /proc/self/exe; "" when it lies outside every drive.
std::string dos_program_path();

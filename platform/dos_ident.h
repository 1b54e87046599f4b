#pragma once
// Which host file or directory stands behind a DOS path, so that a walk over the disks can tell
// when two paths (links, two drives on one host directory) lead to the same place.
#include <cstdint>
#include <memory>

struct dos_resolution;  // private to the platform

struct dos_ident {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const dos_ident&) const = default;
};

// The host device and inode behind a DOS path (links followed). -1 with errno set when the path
// does not resolve or names nothing. `resolved`, when given, receives what resolving the path
// found, for a search of the directory right after (dos_findfirst_in) and for the paths below it:
// given as `near` for a path one name below, only that name is looked up (a walk down a tree looks
// at no directory above again).
int dos_identify(const char* dos_path, dos_ident* ident, std::shared_ptr<const dos_resolution>* resolved = nullptr,
                 const dos_resolution* near = nullptr);

// Whether a directory is another's or scratch space that a search of the disks leaves alone: the
// temporary directories (/tmp, /var/tmp, /dev/shm) and the homes of other users (the folders beside
// this user's home, and /root for anyone else). A drive whose root is such a place is searched all
// the same: the user named it.
bool dos_ident_is_private_place(const dos_ident& ident);

#pragma once
// Host symbolic links inside DOS directories. DOS has none; a listing shows a link as what it points
// to, so files unpacked from an archive must not be links to files elsewhere on the host.

// Removes every symbolic link directly inside the DOS directory. Returns the number removed, or -1
// with errno when the directory cannot be read.
int dos_remove_links(const char* dos_dir);

// True when the DOS path names a host symbolic link itself (not followed).
bool dos_is_link(const char* dos_path);

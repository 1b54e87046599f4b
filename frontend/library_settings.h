#pragma once
// The map library's one setting and where its index lives.
#include <cstddef>
#include <string>

#include "datafile/asc_file.h"

// Library folders (F12): DOS directories separated by ';' ("C:\MAPS;D:\DUKE\PACKAGES"). Empty: the
// roots of the fixed and network drives, as the setup program searches them.
extern char library_folders[128];

// Reads (mode 1) or writes (mode 0) the key Library_folders; it is written only when set, so a
// file without it stays byte for byte as it was.
void rw_library_settings(asc_file& file, int mode);
void library_settings_reset();

// The index's cache file in the settings' directory (settings_directory()).
std::string library_cache_path();

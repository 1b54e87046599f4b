#pragma once
// The map library's one setting and where its index lives.
#include <string>

// Library folders (F12): DOS directories separated by ';' ("C:\MAPS;D:\DUKE\PACKAGES"). Empty: the
// roots of the fixed and network drives, as the setup program searches them.
extern char library_folders[128];

// Its key in MUVO.DAT, written only when set, so a file without it stays byte for byte as it was.
constexpr const char library_folders_key[] = "Library_folders";

// The index's cache file in the settings' directory (settings_directory()).
std::string library_cache_path();

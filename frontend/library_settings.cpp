/*
 * Holds the folder list and joins the cache file's name directly onto the settings directory.
 */
#include "frontend/library_settings.h"

#include "files/dir_util.h"

char library_folders[128];

std::string library_cache_path() { return settings_directory() + "MUVOLIB.IDX"; }

#include "frontend/library_settings.h"

#include "files/dir_util.h"

char library_folders[128];

void rw_library_settings(asc_file& file, int mode) {
    if (mode == 0 && library_folders[0] == '\0') return;
    file.rw_str("Library_folders", library_folders, sizeof library_folders);
}

void library_settings_reset() { library_folders[0] = '\0'; }

std::string library_cache_path() { return settings_directory() + "MUVOLIB.IDX"; }

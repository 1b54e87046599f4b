#include "frontend/library_settings.h"

#include <cstring>

#include "files/dir_util.h"

char library_folders[128];

void rw_library_settings(asc_file& file, int mode) {
    if (mode == 0 && library_folders[0] == '\0') return;
    file.rw_str("Library_folders", library_folders, sizeof library_folders);
}

void library_settings_reset() { library_folders[0] = '\0'; }

std::string settings_directory() {
    char name[path_buf_size] = "MUVO.DAT";
    file_locate(name, locate_allow_dir);
    char dir[path_buf_size];
    if (path_split(name, dir) != 0) return "";
    return dir;
}

std::string library_cache_path() { return settings_directory() + "MUVOLIB.IDX"; }

#pragma once
// The game directory the play benchmarks install into: drive C on the benchmark's tree, the
// settings a play needs, and a screen to draw on.
#include <cstring>
#include <filesystem>
#include <string>

#include "forms/window.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/drives.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "tests/unit/support/temp_drives.h"

inline void mount_game_tree(const std::string& root) {
    drives_set("C=" + root);
    ::setenv("COMSPEC", "/bin/sh", 1);
    settings_reset_defaults();
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    std::strcpy(system_settings.Backup_path, "C:\\PROG");
    system_settings.Pause_after = 0;
    std::strcpy(program_path, "C:\\PROG\\MUVO");
    static const bool screen_ready = [] {
        bios_set_video_mode(3);
        screen_init(0xB800, 0);
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
        return true;
    }();
    (void)screen_ready;
}

// The game directory holds the game alone again.
inline bool game_tree_clean(const std::string& root) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root + "/DUKE3D")) n += e.is_regular_file() ? 1 : 0;
    return n == 1;
}

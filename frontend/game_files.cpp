#include "frontend/game_files.h"

#include <cstring>
#include <string>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/filecopy.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=GAMEFILES";

const char* const game_file_names[game_file_count] = {"duke.rts", "game.con", "defs.con", "user.con"};
const char* const demo_file_names[demo_file_count] = {"demo1.dmo", "demo2.dmo", "demo3.dmo",
                                                      "demo4.dmo", "demo5.dmo", "demo6.dmo"};
const char* const cleanup_patterns[cleanup_pattern_count] = {"duke.rts", "*.con", "tiles*.art",
                                                            "*.voc",    "*.mid", "*.anm"};

namespace {

// The game directory (drive and directory of Duke_path) and the backup directory, both ending in a
// backslash. False when a setting is empty or the game's path cannot be split.
bool game_and_backup_dirs(std::string& game, std::string& backup) {
    system_settings_t& s = system_settings;
    if (s.Backup_path[0] == '\0' || s.Duke_path[0] == '\0') return false;
    char dir[path_buf_size];
    if (path_split(s.Duke_path, dir) != 0) return false;
    game = dir;
    path_add_slash(s.Backup_path);
    backup = s.Backup_path;
    if (backup.back() != '\\') backup += '\\';  // the setting had no room for it
    return true;
}

// One directory under two names (case, aliases, two drives on one host directory): a backup kept
// there would be the game's files themselves.
bool same_directory(const std::string& a, const std::string& b) {
    std::string ha, hb;
    return dos_to_host(a.c_str(), ha) && dos_to_host(b.c_str(), hb) && ha == hb;
}

// Copies the named files from one directory to the other; with `required`, stops at the first
// failure and gives false.
bool copy_names(const std::string& from, const std::string& to, const char* const* names, int count,
                bool required) {
    for (int i = 0; i < count; ++i) {
        const bool ok = copy_file((from + names[i]).c_str(), (to + names[i]).c_str()) == 0;
        if (!ok && required) return false;
    }
    return true;
}

// The dialogs' window: 40 x 3 at (20, 10), double frame, in the colour of warnings.
void open_message_window(const char* title) {
    const attribute colour = system_settings.Colors[color_warnings];
    open_window(20, 10, 40, 3, title, save_under, 3, colour, colour);
}

void show_done(const char* text) {
    set_attr(system_settings.Colors[color_warnings]);
    put_string_at(2, 1, text);
    get_key();
}

}  // namespace

int backup_game_files() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    if (!copy_names(game, backup, game_file_names, game_file_count, true)) return 0;
    copy_names(game, backup, demo_file_names, demo_file_count, false);
    return 1;
}

int game_files_backed_up() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    if (same_directory(game, backup)) return 0;
    for (const char* name : game_file_names)
        if (file_exists((backup + name).c_str(), 0x17) == 0) return 0;
    return 1;
}

int restore_game_files() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    // Deleting first would lose the game's own files when there is nothing to bring back.
    if (!game_files_backed_up()) return 0;
    for (const char* mask : cleanup_patterns) delete_files(game.c_str(), mask);
    if (!copy_names(backup, game, game_file_names, game_file_count, true)) return 0;
    copy_names(backup, game, demo_file_names, demo_file_count, false);
    return 1;
}

void delete_files(const char* directory, const char* mask) {
    // Without its backslash the directory's last name would be taken for a file name.
    char dir[path_buf_size];
    std::snprintf(dir, sizeof dir, "%s", directory);
    if (path_add_slash(dir) != 0) return;

    dir_state* held = dir_state_save();
    dir_entry* list = nullptr;
    dir_read(&list, dir, mask, dir_class_all);
    for (dir_entry* e = list; e != nullptr; e = e->next) {
        if (e->attribute & dos_attr_directory) continue;
        char path[path_buf_size];
        if (entry_full_path(e, path) != 0) continue;
        if (e->attribute & dos_attr_readonly) dos_setattr(path, 0);
        dos_unlink(path);
    }
    dir_free(list);
    dir_state_restore(held);
}

void backup_duke() {
    if (system_settings.Backup_path[0] == '\0' || system_settings.Duke_path[0] == '\0') return;
    if (ask_yes_no("Backup .CON and .RTS files (Y/N) ?>Y", 1, 0, 550) != 1) return;
    open_message_window("Backing up DUKE files");
    if (backup_game_files()) {
        show_done("Backup ok");
        close_window();
    } else {
        close_window();
        message_box(560, box_error, "Backup of DUKE files failed");
    }
}

void cleanup_duke() {
    if (system_settings.Backup_path[0] == '\0' || system_settings.Duke_path[0] == '\0') return;
    if (ask_yes_no("Restore .CON and .RTS files, remove new art and sounds (Y/N) ?>Y", 1, 0, 570) != 1) return;
    open_message_window("Restoring DUKE files");
    if (game_files_backed_up() && restore_game_files()) {
        show_done("Restore ok");
        close_window();
    } else {
        close_window();
        message_box(580, box_error, "Cleanup of DUKE failed");
    }
}

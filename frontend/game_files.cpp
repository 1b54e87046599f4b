#include "frontend/game_files.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/filecopy.h"
#include "frontend/play_journal.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/dos_ident.h"
#include "platform/drives.h"
#include "platform/host_dir.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=GAMEFILES";

const char* const game_file_names[game_file_count] = {"duke.rts", "game.con", "defs.con", "user.con"};
const char* const demo_file_names[demo_file_count] = {"demo1.dmo", "demo2.dmo", "demo3.dmo",
                                                      "demo4.dmo", "demo5.dmo", "demo6.dmo"};
const char* const cleanup_patterns[cleanup_pattern_count] = {"duke.rts", "*.con", "tiles*.art",
                                                             "*.voc",    "*.mid", "*.anm"};

bool game_directory(std::string& game) {
    system_settings_t& s = system_settings;
    if (s.Game_dir[0] != '\0') {
        path_add_slash(s.Game_dir);
        game = s.Game_dir;
        if (game.back() != '\\') game += '\\';
        return true;
    }
    char dir[path_buf_size];
    if (s.Duke_path[0] == '\0' || path_split(s.Duke_path, dir) != 0) return false;
    game = dir;
    return true;
}

bool game_and_backup_dirs(std::string& game, std::string& backup) {
    system_settings_t& s = system_settings;
    if (s.Backup_path[0] == '\0' || s.Duke_path[0] == '\0') return false;
    if (!game_directory(game)) return false;
    path_add_slash(s.Backup_path);
    backup = s.Backup_path;
    if (backup.back() != '\\') backup += '\\';  // the setting had no room for it
    return true;
}

namespace {

// One directory under two names (case, aliases, two drives on one host directory, a link or a
// mount): a backup kept there would be the game's files themselves.
bool same_directory(const std::string& a, const std::string& b) {
    dos_ident ia, ib;
    return dos_identify(a.c_str(), &ia) == 0 && dos_identify(b.c_str(), &ib) == 0 && ia == ib;
}

// What the backup directory's files held when they were copied, one "NAME SIZE HASH" line each
// after a version line. A list without one was written by an earlier version with the older hash.
const char manifest_name[] = "MUVOBAK.LST";
const char manifest_header[] = "MUVOBAK 2\n";
// The new copies wait here until every one of them is complete.
const char staging_name[] = "NEW.$$$";

// A standard file the game directory did not hold (a port keeps its CON files inside the group
// file) is listed as absent: bringing the game back then means that no file of that name stays.
struct backed_up_file {
    std::string name;
    file_digest digest;
    bool absent = false;
};
const char absent_word[] = "absent";

bool write_manifest(const std::string& path, const std::vector<backed_up_file>& files) {
    FILE* f = dos_fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fputs(manifest_header, f);
    for (const backed_up_file& file : files) {
        if (file.absent)
            std::fprintf(f, "%s %s\n", file.name.c_str(), absent_word);
        else
            std::fprintf(f, "%s %llu %016llx\n", file.name.c_str(), static_cast<unsigned long long>(file.digest.size),
                         static_cast<unsigned long long>(file.digest.hash));
    }
    return std::fclose(f) == 0;
}

// The manifest's entries; false when it is there but cannot be read as one. A backup made by hand
// (or by an older version) has none and counts by its names alone.
bool read_manifest(const std::string& path, std::vector<backed_up_file>& files, bool& present) {
    present = false;
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (!f) return true;
    present = true;
    char line[128];
    bool ok = true;
    digest_hash kind = digest_hash::legacy;
    for (bool first = true; ok && std::fgets(line, sizeof line, f); first = false) {
        if (first && std::strcmp(line, manifest_header) == 0) {
            kind = digest_hash::xxh3;
            continue;
        }
        char name[16], word[16];
        unsigned long long size = 0, hash = 0;
        if (std::sscanf(line, "%15s %15s", name, word) == 2 && std::strcmp(word, absent_word) == 0) {
            files.push_back({name, {}, true});
            continue;
        }
        ok = std::sscanf(line, "%15s %llu %llx", name, &size, &hash) == 3;
        if (ok) files.push_back({name, {size, hash, kind}});
    }
    std::fclose(f);
    return ok;
}

// Copies one file into the staging directory and checks that the copy holds what was read.
bool stage_copy(const std::string& from, const std::string& stage, const char* name,
                std::vector<backed_up_file>& staged) {
    file_digest written, found;
    if (copy_file((from + name).c_str(), (stage + name).c_str(), &written) != 0) return false;
    if (file_digest_of((stage + name).c_str(), &found) != 0 || !(found == written)) return false;
    staged.push_back({name, written});
    return true;
}

std::string backup_failure_text;

bool listed_absent(const std::vector<backed_up_file>& files, const char* name) {
    for (const backed_up_file& file : files)
        if (file.absent && strcasecmp(file.name.c_str(), name) == 0) return true;
    return false;
}

// The backup directory and its parents, where they are missing.
void make_dirs(const std::string& dir_with_slash) {
    for (size_t at = 3; at < dir_with_slash.size(); ++at)
        if (dir_with_slash[at] == '\\') dos_mkdir(dir_with_slash.substr(0, at).c_str());
}

void remove_staging(const std::string& stage) {
    delete_files(stage.c_str(), "*.*");
    std::string dir = stage;
    dir.pop_back();
    dos_rmdir(dir.c_str());
}

// Copies the named files from one directory to the other; with `required`, stops at the first
// failure and gives false.
bool copy_names(const std::string& from, const std::string& to, const char* const* names, int count, bool required) {
    for (int i = 0; i < count; ++i) {
        const bool ok = copy_file((from + names[i]).c_str(), (to + names[i]).c_str()) == 0;
        if (!ok && required) return false;
    }
    return true;
}

}  // namespace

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

const char* backup_failure() { return backup_failure_text.c_str(); }

int backup_game_files() {
    backup_failure_text.clear();
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    if (same_directory(game, backup)) return 0;
    // Everything is copied aside first: a failure leaves the previous backup as it was.
    const std::string stage = backup + staging_name + "\\";
    make_dirs(backup);
    std::string stage_dir = stage.substr(0, stage.size() - 1);
    dos_mkdir(stage_dir.c_str());
    std::vector<backed_up_file> staged, absent;
    bool ok = true;
    for (const char* name : game_file_names) {
        unsigned attrib = 0;
        if (dos_getattr((game + name).c_str(), &attrib) != 0 && errno == ENOENT) {
            absent.push_back({name, {}, true});
            continue;
        }
        if (!(ok = stage_copy(game, stage, name, staged))) {
            backup_failure_text = game + dos_upper(name) + ": " + std::strerror(errno ? errno : EIO);
            break;
        }
    }
    if (ok)
        for (const char* name : demo_file_names) stage_copy(game, stage, name, staged);  // optional
    // A read-only copy in the backup directory is kept, as it could not be written over.
    for (size_t i = 0; ok && i < staged.size(); ++i) {
        unsigned attrib = 0;
        if (dos_getattr((backup + staged[i].name).c_str(), &attrib) == 0 &&
            (attrib & (dos_attr_readonly | dos_attr_directory)))
            ok = false;
    }
    std::vector<backed_up_file> listed = staged;
    listed.insert(listed.end(), absent.begin(), absent.end());
    ok = ok && write_manifest(stage + manifest_name, listed);
    for (size_t i = 0; ok && i < staged.size(); ++i)
        ok = dos_replace((stage + staged[i].name).c_str(), (backup + staged[i].name).c_str()) == 0;
    ok = ok && dos_replace((stage + manifest_name).c_str(), (backup + manifest_name).c_str()) == 0;
    remove_staging(stage);
    return ok ? 1 : 0;
}

int game_files_backed_up() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    if (same_directory(game, backup)) return 0;
    // Every file the backup wrote must still be what it wrote: a cut copy is no backup.
    std::vector<backed_up_file> files;
    bool present = false;
    if (!read_manifest(backup + manifest_name, files, present)) return 0;
    for (const char* name : game_file_names) {
        bool listed = false;
        for (const backed_up_file& file : files) listed = listed || strcasecmp(file.name.c_str(), name) == 0;
        if (present ? !listed : file_exists((backup + name).c_str(), 0x17) == 0) return 0;
    }
    if (!present) return 1;
    for (const backed_up_file& file : files) {
        if (file.absent) continue;
        file_digest found;
        if (file_digest_of((backup + file.name).c_str(), &found, file.digest.kind) != 0 || !(found == file.digest))
            return 0;
    }
    return 1;
}

int restore_game_files() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return 0;
    // Deleting first would lose the game's own files when there is nothing to bring back.
    if (!game_files_backed_up()) return 0;
    for (const char* mask : cleanup_patterns) delete_files(game.c_str(), mask);
    std::vector<backed_up_file> files;
    bool present = false;
    read_manifest(backup + manifest_name, files, present);
    for (const char* name : game_file_names) {
        if (listed_absent(files, name)) {
            dos_unlink((game + name).c_str());  // what a package left under that name goes
            continue;
        }
        if (copy_file((backup + name).c_str(), (game + name).c_str()) != 0) return 0;
    }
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

std::string game_dir_shown() {
    std::string game;
    if (!game_directory(game)) return "";
    char dir[path_buf_size];
    std::snprintf(dir, sizeof dir, "%s", game.c_str());
    path_strip_slash(dir);
    return dir;
}

bool lock_game_dir() {
    if (journal_lock()) return true;
    if (errno == EWOULDBLOCK)
        message_box(610, box_error, "Another Muvora is playing in %.50s", game_dir_shown().c_str());
    else
        message_box(610, box_error, "Can't write %s: %s", journal_lock_path().c_str(), dos_error_text(errno));
    return false;
}

void unlock_game_dir() { journal_unlock(); }

void backup_duke() {
    if (system_settings.Backup_path[0] == '\0' || system_settings.Duke_path[0] == '\0') return;
    if (ask_yes_no("Backup .CON and .RTS files (Y/N) ?>Y", 1, 0, 550) != 1) return;
    // A play of another copy has its files in the game directory: they are not the game's own.
    if (!lock_game_dir()) return;
    open_message_window("Backing up DUKE files");
    if (backup_game_files()) {
        show_done("Backup ok");
        close_window();
    } else {
        close_window();
        message_box(560, box_error, "Backup of DUKE files failed");
    }
    unlock_game_dir();
}

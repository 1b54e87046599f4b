#include "frontend/packages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/filecopy.h"
#include "frontend/game_files.h"
#include "frontend/runner.h"
#include "frontend/startup_paths.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_links.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PACKAGES";

const char duke_stuff_patterns[] =
    "*.rts TILES*.ART *.VOC *.MID *.ANM *.MAP demo1.dmo demo2.dmo demo3.dmo demo4.dmo demo5.dmo demo6.dmo";
const char temp_dir_name[] = "temp.$$$";

namespace {

constexpr help_topic topic_unzip_missing = 600;
constexpr help_topic topic_no_stuff = 610;
constexpr help_topic topic_conflict = 620;
constexpr help_topic topic_no_map = 630;
constexpr help_topic topic_keep_stuff = 640;

constexpr uint8_t stuff_bit = 0x40;

// The unpackers, each told to drop folder names and overwrite without asking.
const char* const unpack_commands[] = {"unzip -j -o %s", "pkunzip %s"};

// The game directory with its trailing backslash; false when the game's path is empty or bad.
bool game_dir(char (&dir)[path_buf_size]) {
    if (system_settings.Duke_path[0] == '\0') return false;
    return path_split(system_settings.Duke_path, dir) == 0;
}

// The command interpreter says 126 (not executable) or 127 (not found) when it could not start
// the program; everything else means the unpacker ran.
enum class unpack_result { not_run, failed, done };

unpack_result run_unpacker(const char* format, const char* zip_path) {
    char command[path_buf_size + 24];
    std::snprintf(command, sizeof command, format, zip_path);
    int status = 0;
    if (run_through_interpreter(command, &status) != 0) return unpack_result::not_run;
    if (status == 126 || status == 127) return unpack_result::not_run;
    // Status 1 is the unpacker's warning (a path it stripped, say); the files are there.
    return status <= 1 ? unpack_result::done : unpack_result::failed;
}

// A listed name is installed beside the game only when it is one plain name.
bool plain_name(const char* name) {
    if (name[0] == '\0' || name[0] == '.') return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Deletes every file of the temporary directory (with its backslash); true when none is left.
// Names equal but for case are listed under aliases that change as their twins go, so each pass
// may leave some behind.
bool empty_temp_dir(const char* t) {
    char any[path_buf_size];
    if (std::snprintf(any, sizeof any, "%s*.*", t) >= static_cast<int>(sizeof any)) return false;
    for (int pass = 0; pass < 32; ++pass) {
        if (!file_exists(any, 0x07)) return true;
        delete_files(t, "*.*");
    }
    return !file_exists(any, 0x07);
}

const char* name_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

bool is_standard_name(const char* name) {
    for (const char* standard : game_file_names)
        if (same_name(name, standard)) return true;
    for (const char* standard : demo_file_names)
        if (same_name(name, standard)) return true;
    return false;
}

// Appends a name to the conflict text while the text stays short enough to be shown whole.
bool append_conflict_name(char (&text)[conflict_text_limit + 1], const char* name) {
    const size_t length = std::strlen(text), name_length = std::strlen(name);
    if (length + name_length >= conflict_text_limit) return false;
    if (length > 0) std::strcat(text, " ");
    std::strcat(text, name);
    return true;
}

// The "File conflict" window: true when the user lets the files be overwritten.
bool confirm_overwrite(const char* text, int count) {
    const int text_length = static_cast<int>(std::strlen(text));
    const int width = text_length + 4 > 36 ? text_length + 4 : 36;
    const attribute colour = system_settings.Colors[color_warnings];
    open_window(40 - width / 2, 10, width, 4, "File conflict", save_under, 3, colour, colour);
    set_attr(colour);
    put_string_at(2, 1, text);
    put_string_at(2, 2, count == 1 ? "Overwrite this file (Y/N) ?>Y" : "Overwrite these files (Y/N) ?>Y");
    bool overwrite = false;
    for (;;) {
        const key_code key = get_key_help(topic_conflict);
        if (key == key_enter || key == 'Y' || key == 'y') {
            overwrite = true;
            break;
        }
        if (key == key_esc || key == 'N' || key == 'n') break;
    }
    close_window();
    return overwrite;
}

// One install: the candidates with their installed paths and what happened to them.
struct install_item {
    package_candidate candidate;
    char own[path_buf_size];
    char target[path_buf_size];
    bool written;  // this operation wrote (or truncated) the installed file
};

void install_listed(std::vector<install_item>& items, const map_slot& slot) {
    // Conflicts: files that would overwrite something of the game directory. CON files always
    // replace the game's own, which the backup directory keeps.
    char conflicts[conflict_text_limit + 1] = "";
    int conflict_count = 0;
    for (install_item& item : items) {
        if (item.candidate.kind != con_none) continue;
        if (same_name(item.own, item.target))
            item.candidate.in_place = true;
        else if (file_exists(item.target, 0x17) && append_conflict_name(conflicts, item.candidate.entry->name))
            ++conflict_count;
    }
    if (conflict_count > 0 && !confirm_overwrite(conflicts, conflict_count)) return;

    char map[path_buf_size] = "";
    for (install_item& item : items) {
        if (same_name(item.own, item.target)) item.candidate.in_place = true;
        if (!item.candidate.in_place) {
            // Only a copy that never created its destination left the file there as it was.
            const int result = copy_file(item.own, item.target);
            item.written = result != -2 && result != -3;
        }
        if (is_map_file(item.target)) std::strcpy(map, item.target);
    }

    map_slot copy = slot;
    copy.Map_pgm.Args = nullptr;  // the game needs none of the slot's program
    if (map[0] != '\0') {
        std::strcpy(copy.Map_path, map);
        run_game(copy);
    } else {
        if (ask_yes_no("No .MAP found, run DUKE anyway (Y/N) ?>N", 0, 0, topic_no_map) == 1) {
            copy.Map_path[0] = '\0';
            run_game(copy);
        }
        if (ask_yes_no("Keep DUKE stuff (Y/N) ?>Y", 1, 0, topic_keep_stuff) == 1) return;
    }

    // Removal, with the game's standard files back from the backup directory.
    char backup[path_buf_size];
    std::snprintf(backup, sizeof backup, "%s", system_settings.Backup_path);
    const bool have_backup = backup[0] != '\0' && path_add_slash(backup) == 0;
    for (install_item& item : items) {
        if (!item.written) continue;
        dos_unlink(item.target);
        const char* name = name_of(item.target);
        if (have_backup && is_standard_name(name)) {
            char from[path_buf_size];
            if (std::snprintf(from, sizeof from, "%s%s", backup, name) < static_cast<int>(sizeof from))
                copy_file(from, item.target);
        }
    }
}

}  // namespace

int installed_path(const package_candidate& candidate, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    char dir[path_buf_size];
    if (!game_dir(dir)) return -1;
    const char* name = candidate.entry ? candidate.entry->name : "";
    switch (candidate.kind) {
    case con_game: name = "game.con"; break;
    case con_user: name = "user.con"; break;
    case con_defs: name = "defs.con"; break;
    case con_none: break;
    }
    const size_t need = std::strlen(dir) + std::strlen(name) + 1;
    if (need > sizeof(map_slot::Map_path) || need > size) return -1;
    std::snprintf(out, size, "%s%s", dir, name);
    return 0;
}

int unzip_package(const char* zip_path, char* t_out, size_t t_size) {
    if (t_size > 0) t_out[0] = '\0';
    char dir[path_buf_size];
    char zip[path_buf_size];
    std::snprintf(zip, sizeof zip, "%s", zip_path);
    // The unpacker runs inside the temporary directory: a relative package path must not change
    // its meaning there.
    if (!game_dir(dir) || path_full(zip) != 0) return 0;
    char t[path_buf_size];
    if (std::snprintf(t, sizeof t, "%s%s\\", dir, temp_dir_name) >= static_cast<int>(sizeof t)) return 0;
    if (std::strlen(t) >= t_size) return 0;

    path_strip_slash(t);
    dos_mkdir(t);  // an existing one is used as it is
    unsigned attrib = 0;
    // Unpacking anywhere but in the temporary directory would spill the package elsewhere.
    if (dos_getattr(t, &attrib) != 0 || !(attrib & dos_attr_directory) || change_to_dir(t) != 0) return 0;
    char t_slash[path_buf_size];
    std::snprintf(t_slash, sizeof t_slash, "%s\\", t);
    // Files left by an interrupted run are not this package's; where they cannot go, the package
    // could not be told from them.
    if (!empty_temp_dir(t_slash)) return 0;
    std::strcpy(t_out, t_slash);

    const attribute colour = system_settings.Colors[color_run_duke];
    open_window(0, 0, 80, 25, nullptr, save_under, 0, colour, colour);
    place_cursor(0, 0);
    show_cursor(1);
    unpack_result result = unpack_result::not_run;
    for (const char* format : unpack_commands) {
        result = run_unpacker(format, zip);
        if (result != unpack_result::not_run) break;
    }
    close_window();
    if (result == unpack_result::not_run) {
        message_box(topic_unzip_missing, box_error, "UNZIP or PKUNZIP not found");
        return 0;
    }
    // A damaged package is not played in pieces.
    if (result == unpack_result::failed && !empty_temp_dir(t_out)) t_out[0] = '\0';
    // A stored link would bring a file from elsewhere on the disk into the game directory.
    if (t_out[0] != '\0' && dos_remove_links(t_out) < 0) t_out[0] = '\0';
    return 1;
}

void install_and_play(const char* source, const map_slot& slot) {
    dir_state* saved = dir_state_save();
    dir_entry* list = nullptr;
    // An empty source would stand for the current directory.
    if (source[0] != '\0') dir_read(&list, source, "*.*", dir_class_files);
    dir_mark_masks(list, duke_stuff_patterns, stuff_bit);

    // The kinds are found before the pruning, which frees what is not the game's.
    std::vector<std::pair<dir_entry*, con_kind>> kinds;
    for (dir_entry* e = list; e; e = e->next) {
        char path[path_buf_size];
        con_kind kind = con_none;
        if (entry_full_path(e, path) == 0) kind = classify_con_file(path);
        if (kind != con_none) e->selection |= stuff_bit;
        kinds.emplace_back(e, kind);
    }
    dir_prune(&list, stuff_bit, 0, 1);

    std::vector<install_item> items;
    size_t k = 0;
    for (dir_entry* e = list; e; e = e->next) {
        while (k < kinds.size() && kinds[k].first != e) ++k;  // the survivors keep their order
        install_item item{};
        item.candidate = {e, k < kinds.size() ? kinds[k].second : con_none, false};
        if (!plain_name(e->name) || entry_full_path(e, item.own) != 0 ||
            installed_path(item.candidate, item.target) != 0)
            continue;
        items.push_back(item);
    }

    if (items.empty())
        message_box(topic_no_stuff, box_error, "No DUKE stuff found");
    else
        install_listed(items, slot);

    dir_free(list);
    dir_state_restore(saved);
}

void remove_temp_dir(const char* t) {
    char dir[path_buf_size];
    std::snprintf(dir, sizeof dir, "%s", t);
    if (path_add_slash(dir) == 0) empty_temp_dir(dir);
    path_strip_slash(dir);
    change_to_dir(system_settings.Duke_path);
    dos_rmdir(dir);
}

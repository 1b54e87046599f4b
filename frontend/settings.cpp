#include "frontend/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafile/dat_keys.h"
#include "files/dir_util.h"
#include "frontend/library_settings.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SETTINGS";

const char* const color_table_names[color_count] = {
    "Run build",           "Run duke",         "Run edit",    "Menu",
    "Warnings and errors", "Setup border",     "Setup title", "Setup prompt",
    "Setup input field",   "Setup edit field", "Help border", "Help title",
    "Help arrows",         "Help text",        "Help links",  "Help marker",
    "View heading",        "View text",        "View marker",
};

const uint8_t color_table_defaults[color_count] = {
    0x2E, 0x4E, 0x3E, 0x1F, 0x4F, 0x2F, 0x2F, 0x2E, 0x2F, 0x70, 0x2F, 0x2E, 0x2F, 0x79, 0x7E, 0x3E, 0x5F, 0x2F, 0x70,
};

system_settings_t system_settings;
pgm_record user_programs[user_program_count];
map_slot map_slots[map_slot_count];
map_slot quick_slot;
file_view file_views[file_view_count];
bool settings_changed = false;

namespace {

void clear_program(pgm_record& record) {
    std::free(record.Args);
    record = pgm_record{};
}

void clear_slot(map_slot& slot) {
    clear_program(slot.Map_pgm);
    slot = map_slot{};
}

}  // namespace

void settings_reset_defaults() {
    for (pgm_record& record : user_programs) clear_program(record);
    for (map_slot& slot : map_slots) clear_slot(slot);
    clear_slot(quick_slot);
    for (file_view& view : file_views) view = file_view{};

    system_settings = system_settings_t{};
    system_settings.Auto_speed = 10;
    system_settings.Pause_after = 1;
    system_settings.n_backup = 10;
    system_settings.days_backup = 10;
    std::memcpy(system_settings.Colors, color_table_defaults, sizeof system_settings.Colors);
    library_settings_reset();
    settings_changed = false;
}

void map_slot_assign(map_slot& to, const map_slot& from) {
    if (&to == &from) return;
    // Out of memory: the copy gets no text rather than a shared one.
    char* args = from.Map_pgm.Args != nullptr ? strdup(from.Map_pgm.Args) : nullptr;
    std::free(to.Map_pgm.Args);
    to = from;
    to.Map_pgm.Args = args;
}

void rw_pgm_record(pgm_record& record, asc_file& file, const char* prefix) {
    file.set_prefix(prefix);
    file.rw_str(dat_pgm_name, record.Name, sizeof record.Name);
    file.rw_str("Stuff", record.Stuff, sizeof record.Stuff);
    file.rw_str(dat_pgm_path, record.Path, sizeof record.Path);
    file.rw_str_alloc("Args", record.Args, 128);
    file.rw_byte(dat_pgm_start_dir, record.Start_dir, 0, 10);
    file.rw_byte("Pause_after", record.Pause_after, 0, 2);
    file.rw_byte("Color", record.Color, 0, 255);
    file.set_prefix(nullptr);
}

void rw_map_fields(asc_file& file, map_slot& slot) {
    file.rw_str(dat_map_path, slot.Map_path, sizeof slot.Map_path);
    file.rw_str("Map_group", slot.Map_group, sizeof slot.Map_group);
    file.rw_str("Map_con", slot.Map_con, sizeof slot.Map_con);
    file.rw_byte("Map_episode", slot.Map_episode, 0, 3);
    file.rw_byte("Map_level", slot.Map_level, 0, 20);
    file.rw_byte("Map_players", slot.Map_players, 0, 8);
    file.rw_byte("Map_skill", slot.Map_skill, 0, 4);
    file.rw_byte("Map_nomonsters", slot.Map_nomonsters, 0, 1);
    file.rw_byte("Map_respawn", slot.Map_respawn, 0, 4);
    file.rw_byte("Map_mp", slot.Map_mp, 0, 3);
    file.rw_byte("Map_demo", slot.Map_demo, 0, 1);
}

int rw_settings(int mode) {
    char name[88] = "MUVO.DAT";
    // Beside the program; with no own path, from the current directory.
    file_locate(name, locate_allow_dir);

    asc_file file(name, static_cast<uint8_t>(mode));
    if (file.status != asc_file::status_ok) return -1;

    system_settings_t& s = system_settings;
    file.rw_str(dat_build_path, s.Build_path, sizeof s.Build_path);
    file.rw_str(dat_duke_path, s.Duke_path, sizeof s.Duke_path);
    file.rw_str(dat_edit_path, s.Edit_path, sizeof s.Edit_path);
    file.rw_byte("Auto_run", s.Auto_run, 0, 1);
    file.rw_byte("Auto_build", s.Auto_build, 0, 1);
    file.rw_int("Auto_speed", s.Auto_speed, 1, 50);
    file.rw_byte("Pause_before", s.Pause_before, 0, 1);
    file.rw_byte("Pause_after", s.Pause_after, 0, 2);
    file.rw_byte("Many_lines", s.Many_lines, 0, 1);
    file.rw_byte("Selected", s.Selected, 0, 39);
    file.rw_str(dat_def_path, s.DefPath, sizeof s.DefPath);
    file.rw_str("Search_string", s.Search_string, sizeof s.Search_string);
    file.rw_str(dat_backup_path, s.Backup_path, sizeof s.Backup_path);
    file.rw_int("n_backup", s.n_backup, 0, 99);
    file.rw_int("days_backup", s.days_backup, 0, 500);
    file.rw_byte("Enter_func", s.Enter_func, 0, 3);
    file.rw_hex("Colors", s.Colors, sizeof s.Colors);

    static_assert(user_program_count == dat_user_count);
    for (int i = 0; i < user_program_count; ++i) rw_pgm_record(user_programs[i], file, dat_user_prefixes[i]);

    for (int n = 1; n <= file_view_count; ++n) {
        file_view& view = file_views[n - 1];
        file.set_member(static_cast<int16_t>(n));
        file.comment_line("View F%i", n);
        file.rw_str(dat_view_path, view.path, sizeof view.path);
        file.rw_unsigned("View_pos", view.position, 0, 65535);
        // "View_bookmark_%i" for k = 1 .. 10
        static const char* const bookmark_keys[10] = {
            "View_bookmark_1", "View_bookmark_2", "View_bookmark_3", "View_bookmark_4", "View_bookmark_5",
            "View_bookmark_6", "View_bookmark_7", "View_bookmark_8", "View_bookmark_9", "View_bookmark_10",
        };
        for (int k = 1; k <= 10; ++k) file.rw_unsigned(bookmark_keys[k - 1], view.bookmarks[k - 1], 0, 65535);
    }

    // The member number still holds 12 here, so these keys end in _12.
    file.comment_line("Quick run");
    file.set_prefix("quick_");
    rw_map_fields(file, quick_slot);
    file.set_prefix(nullptr);

    for (int n = 1; n <= map_slot_count; ++n) {
        map_slot& slot = map_slots[n - 1];
        file.set_member(static_cast<int16_t>(n));
        file.comment_line("Map %i", n);
        rw_map_fields(file, slot);
        rw_pgm_record(slot.Map_pgm, file, "Map_pgm_");
    }

    file.set_member(0);
    rw_library_settings(file, mode);
    return file.close() == 0 ? 0 : -1;
}

#include "frontend/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datafile/dat_keys.h"
#include "files/dir_util.h"
#include "platform/file_lock.h"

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
char settings_default_drives[128];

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
    settings_default_drives[0] = '\0';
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

namespace {

constexpr const char* settings_lock_name = "MUVO.LCK";

// Every stored variable, for what this copy last loaded or saved. Swapped with the variables to
// be written out, so a load costs a copy, not a second pass over the keys.
struct stored_settings {
    system_settings_t system{};
    pgm_record users[user_program_count]{};
    map_slot slots[map_slot_count]{};
    map_slot quick{};
    file_view views[file_view_count]{};
    char default_drives[sizeof settings_default_drives]{};

    stored_settings() = default;
    stored_settings(const stored_settings&) = delete;
    stored_settings& operator=(const stored_settings&) = delete;
    ~stored_settings() {
        for (pgm_record& r : users) std::free(r.Args);
        for (map_slot& m : slots) std::free(m.Map_pgm.Args);
        std::free(quick.Map_pgm.Args);
    }

    void swap_with_current() {
        std::swap(system, system_settings);
        std::swap(users, user_programs);
        std::swap(slots, map_slots);
        std::swap(quick, quick_slot);
        std::swap(views, file_views);
        std::swap(default_drives, settings_default_drives);
    }

    void take_current() {
        system = system_settings;
        for (int i = 0; i < user_program_count; ++i) {
            std::free(users[i].Args);
            users[i] = user_programs[i];
            users[i].Args = user_programs[i].Args != nullptr ? strdup(user_programs[i].Args) : nullptr;
        }
        for (int i = 0; i < map_slot_count; ++i) map_slot_assign(slots[i], map_slots[i]);
        map_slot_assign(quick, quick_slot);
        std::memcpy(views, file_views, sizeof views);
        std::memcpy(default_drives, settings_default_drives, sizeof default_drives);
    }
};

stored_settings known;   // the settings as this copy last loaded or saved them
file_stamp known_stamp;  // the file as this copy last read or wrote it
const char* failed_part = "";

// Every key in the file's order: reads them in read mode, writes them in write mode.
void transfer(asc_file& file) {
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
    // Written only when set, so that a file without it keeps its layout byte for byte.
    if (file.mode == 1 || s.Game_dir[0] != '\0') file.rw_str(dat_game_dir, s.Game_dir, sizeof s.Game_dir);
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
    // Keys added to the layout are written only when set, so a file without them is the old one.
    if (file.mode == 1 || settings_default_drives[0] != '\0')
        file.rw_str(dat_default_drives, settings_default_drives, sizeof settings_default_drives);
}

std::string settings_text() {
    asc_file out(asc_file::to_memory);
    transfer(out);
    return out.close() == 0 ? out.written() : std::string();
}

// The key of each "KEY=value" line of a settings text (comments left out), with the whole line.
std::vector<std::pair<std::string_view, std::string_view>> lines_of(const std::string& text) {
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    const std::string_view all(text);
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find("\r\n", at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        const size_t eq = line.find('=');
        if (!line.empty() && line[0] != ';' && eq != std::string_view::npos)
            lines.emplace_back(line.substr(0, eq), line);
        at = end + 2;
    }
    return lines;
}

// The lines of `now` that `before` does not hold as they are: this copy's own changes.
std::string changed_lines(const std::string& now, const std::string& before) {
    auto old_lines = lines_of(before);
    std::sort(old_lines.begin(), old_lines.end());
    std::string changes;
    for (const auto& [key, line] : lines_of(now)) {
        const auto it = std::lower_bound(old_lines.begin(), old_lines.end(), std::make_pair(key, std::string_view()));
        if (it != old_lines.end() && it->first == key && it->second == line) continue;
        changes.append(line).append("\r\n");
    }
    return changes;
}

// Another copy (or an editor) changed the file since this copy last saw it: take the file as it
// now stands, then this copy's own changes over it.
void take_in_file(const char* path) {
    const std::string now = settings_text();
    known.swap_with_current();
    const std::string before = settings_text();
    known.swap_with_current();
    const std::string changes = changed_lines(now, before);
    {
        asc_file now(path, 1);
        if (now.status == asc_file::status_ok) transfer(now);
    }
    asc_file mine(asc_file::from_memory, changes.data(), changes.size());
    transfer(mine);
}

int load(const char* path) {
    const file_stamp stamp = dos_file_stamp(path);  // before the read: a later change is not missed
    asc_file file(path, 1);
    const bool ok = file.status == asc_file::status_ok;
    if (ok) transfer(file);
    known_stamp = ok ? stamp : file_stamp{};
    known.take_current();
    return ok ? 0 : -1;
}

int save(const char* path) {
    dos_file_lock lock(path, settings_lock_name);
    if (!lock.held()) {
        // A directory the user cannot write is the settings' trouble, not the lock's.
        if (lock.error() != EACCES && lock.error() != EROFS) failed_part = "lock file MUVO.LCK: ";
        errno = lock.error();
        return -1;
    }
    if (!(dos_file_stamp(path) == known_stamp)) take_in_file(path);
    const private_files mode_0600(settings_per_user());
    asc_file file(path, 0);
    if (file.status != asc_file::status_ok) return file.close();
    transfer(file);
    if (file.close() != 0) return -1;
    known_stamp = dos_file_stamp(path);
    known.take_current();
    return 0;
}

}  // namespace

int rw_settings(int mode) {
    failed_part = "";
    const std::string path = settings_directory() + "MUVO.DAT";
    if (path.size() >= 88) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return mode == 1 ? load(path.c_str()) : save(path.c_str());
}

const char* settings_failed_part() { return failed_part; }

/*
 * Keeps a numbered series of copies of a map in the backup directory and copies a chosen one back
 * over the map. backup_map compares the map with its newest copy, goes once through the directory
 * listing to delete and renumber, and copies the map in last; recover_map_backup runs the other
 * way, from the picker's choice to the slot's map. Ages are differences of day numbers, so today's
 * date and the listing's packed dates both pass through day_number.
 */
#include "frontend/map_backups.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/dir_sort.h"
#include "files/dir_util.h"
#include "forms/dir_pick.h"
#include "forms/w_lib.h"
#include "frontend/filecopy.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MAPBAK";

// backup_map does not look at this flag, so its caller has to test it first.
bool skip_next_map_backup = false;

namespace {

// Size of an existing file, -1 when there is none.
long file_size(const char* path) {
    dos_find_t found;
    if (dos_findfirst(path, dos_attr_readonly | dos_attr_hidden | dos_attr_system, &found) != 0) return -1;
    return found.size;
}

// The day is in the low five bits, the month in the next four, the years since 1980 above: 0x2A61
// is 1 March 2001, day number 7730.
int day_of_dos_date(uint16_t date) { return day_number(date & 0x1F, (date >> 5) & 0x0F, 1980 + (date >> 9)); }

}  // namespace

int day_number(int day, int month, int year) {
    static const int days_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // A damaged date may carry month 0 or 13..15.
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    const int years = year - 1980;
    // (years + 3) / 4 counts the leap years already over: 1 March 1981 gives 365 + 1 + 59 + 0 =
    // 425. The current year's own leap day is added below, from March on.
    int n = years * 365 + (years + 3) / 4 + days_before[month - 1] + day - 1;
    if (years % 4 == 0 && month > 2) ++n;
    return n;
}

int backup_number(const char* extension) {
    if (std::strlen(extension) != 4 || extension[0] != '.') return -1;
    int n = 0;
    for (int i = 1; i < 4; ++i) {
        if (extension[i] < '0' || extension[i] > '9') return -1;
        n = n * 10 + (extension[i] - '0');
    }
    return n;
}

int backup_map(const char* map_path) {
    system_settings_t& s = system_settings;
    if (s.Backup_path[0] == 0 || s.n_backup == 0) return 0;
    path_add_slash(s.Backup_path);
    std::string dir = s.Backup_path;
    if (dir.back() != '\\') dir += '\\';  // the setting had no room for it

    // The map's base name, as DOS lists names: upper case.
    const char* name = map_path;
    for (const char* p = map_path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    std::string base(name);
    if (size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    const std::string newest = dir + base + ".000";
    const long map_size = file_size(map_path);
    // map_size >= 0 keeps two missing files, both -1, from passing as equal; the size test spares
    // reading files that must differ.
    if (map_size >= 0 && map_size == file_size(newest.c_str()) && files_identical(map_path, newest.c_str()) == 1)
        return 0;

    int year, month, day;
    dos_getdate(&year, &month, &day);
    const int today = day_number(day, month, year);

    // A list another owner holds (the picker's) stays as it is.
    dir_state* held = dir_state_save();
    dir_read(&dir_list, (dir + "*.*").c_str(), "*.*", dir_class_files);
    // Highest numbers first, so that every new name is already free when it is taken.
    sort_sign = -1;
    dir_sort(cmp_by_ext);
    sort_sign = 1;

    for (dir_entry* e = dir_list; e != nullptr; e = e->next) {
        const char* ext = std::strchr(e->name, '.');
        const int n = backup_number(ext ? ext : "");
        if (n < 0) continue;
        // The dot test keeps MAP1 from claiming MAP10.000; it comes second because only a matching
        // prefix proves that the name reaches that far.
        const bool ours = std::strncmp(e->name, base.c_str(), base.size()) == 0 && e->name[base.size()] == '.';
        char path[path_buf_size];
        if (entry_full_path(e, path) != 0) continue;
        // With n_backup 3, .002 is deleted, .001 becomes .002 and .000 becomes .001. The age test
        // applies to other maps' numbered copies too; a copy exactly days_backup days old passes
        // it.
        if ((ours && n >= s.n_backup - 1) || day_of_dos_date(e->date) < today - s.days_backup) {
            dos_unlink(path);
        } else if (ours) {
            char next[16];
            std::snprintf(next, sizeof next, ".%03i", n + 1);
            dos_rename(path, (dir + base + next).c_str());
        }
    }

    const int result = copy_file(map_path, newest.c_str());
    dir_free(dir_list);
    dir_state_restore(held);
    if (result != 0) message_box(500, box_error, "Backup failed");
    return result;
}

void recover_map_backup() {
    system_settings_t& s = system_settings;
    map_slot& slot = map_slots[s.Selected % map_slot_count];
    if (s.Backup_path[0] == 0 || !is_map_file(slot.Map_path)) return;
    path_add_slash(s.Backup_path);

    // The series of this map: its base name with any extension.
    const char* name = slot.Map_path;
    for (const char* p = slot.Map_path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    std::string mask(name);
    // The name must have a dot, for erase throws when rfind finds none; the is_map_file test above
    // has to rule that out.
    mask.erase(mask.rfind('.'));
    mask += ".*";
    std::string start = s.Backup_path;
    if (start.back() != '\\') start += '\\';  // the setting had no room for it
    start += mask;

    char path[path_buf_size];
    if (start.size() >= sizeof path) return;
    std::strcpy(path, start.c_str());
    dir_pick_options options;
    options.set_columns(2, 2);
    // path goes in as the pattern to list and, after Enter, names the chosen copy that copy_file
    // reads below.
    const int key = dir_pick("Select backup to recover", path, mask.c_str(), dir_class_files, 490, options);
    if (key != 13) return;

    if (ask_yes_no("Restore backup to .MAP file (Y/N) ?>Y", 1, 0, 491) != 1) return;
    if (copy_file(path, slot.Map_path) != 0) {
        message_box(492, box_error, "Backup recover failed");
        return;
    }
    skip_next_map_backup = true;
}

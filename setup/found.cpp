/*
 * Keeps the one table of search results, setup_found, draws it on the setup screen and turns it
 * into the first settings file. Directories pass through show_searching and maps through
 * register_map, which merges, adds or replaces slots and redraws through show_found. Drawing and
 * sending to the terminal are separate steps, so the end of a search needs present_results to
 * bring out the last lines. set_default_paths derives its paths from the recorded programs and has
 * to run after they are known and before write_setup, which writes the table as it stands.
 */
#include "setup/found.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "datafile/asc_file.h"
#include "datafile/dat_keys.h"
#include "files/dir_util.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/video.h"
#include "screen/cprintf.h"
#include "screen/screen.h"
#include "setup/setup_banner.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=FOUND";

setup_results setup_found;

namespace {

// Result lines start at column 2 and end before the frame at column 79.
constexpr int line_column = 2;
constexpr int line_width = 77;
// The terminal is brought up to date at most this often while the search runs.
constexpr uint64_t present_interval_ms = 40;
// 0 means nothing has been sent since setup_clear, so the next show_searching sends at once.
uint64_t last_present_ms = 0;

// Strictly less, to leave room for the terminator: 87 characters fit a buffer of 88, 88 do not.
bool fits(const char* text, size_t size) { return std::strlen(text) < size; }

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// One result line: formatted, then written into its row up to the frame, so a shorter text never
// leaves the tail of a longer one behind and a long path never runs over the frame.
void result_line(int row, const char* format, ...) __attribute__((format(printf, 2, 3)));
void result_line(int row, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The width pads and the precision cuts, both to 77, so each call covers columns 2 to 78
    // exactly.
    screen_printf_at(line_column, row, "%-*.*s", line_width, line_width, line);
}

void searching_line() { result_line(3, "Searching:        %-55.55s", setup_found.searching); }

// The directory part of a path, its final backslash included.
size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    // Without a backslash the length is 0, and a comparison over 0 characters counts as equal.
    return slash ? size_t(slash - path + 1) : 0;
}

void take_slot(found_map& slot, const char* path, const char* name, uint16_t date) {
    copy_text(slot.path, sizeof slot.path, path);
    copy_text(slot.name, sizeof slot.name, name);
    slot.date = date;
}

}  // namespace

void show_found(const char* path) {
    copy_text(setup_found.last_found, sizeof setup_found.last_found, path);
    result_screen();
}

void setup_clear() {
    setup_found = setup_results{};
    last_present_ms = 0;
}

void result_screen() {
    set_attr(setup_attr);
    result_line(1, "%s", setup_banner());
    repeat_char_at(1, 2, 196, 78);
    searching_line();
    result_line(4, "Found:            %-58.58s", setup_found.last_found);
    result_line(5, "MAP files found:  %u", unsigned(setup_found.map_count));
    result_line(6, "FAQ files found:  %u", unsigned(setup_found.view_count));
    result_line(7, "Duke path:        %s", setup_found.game.path);
    result_line(8, "Build path:       %s", setup_found.map_editor.path);
    result_line(9, "Editor path:      %s", setup_found.ascii_editor.path);
    result_line(10, "Help:             %s", setup_found.game_help.path);
    result_line(11, "                  %s", setup_found.editor_help.path);
}

void show_searching(const char* directory) {
    copy_text(setup_found.searching, sizeof setup_found.searching, directory);
    set_attr(setup_attr);
    searching_line();
    uint64_t now = clock_ms();
    // With the last update at 1000 ms, a call at 1039 only draws and one at 1040 sends. A clock
    // reading of 0 is stored as 1, since 0 is the mark for "nothing sent yet".
    if (last_present_ms == 0 || now - last_present_ms >= present_interval_ms) {
        last_present_ms = now ? now : 1;
        video_present();
    }
}

void present_results() { video_present(); }

// Accepts E1L1.MAP, e3l10.map or E2L12.MAP, but not E4L1.MAP; what follows the dot is not looked
// at. The tests run left to right and stop at the first mismatch, so a short name is never read
// past its terminator.
bool is_level_map_name(const char* name) {
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (upper(name[0]) != 'E' || name[1] < '1' || name[1] > '3' || upper(name[2]) != 'L' || !digit(name[3]))
        return false;
    return name[4] == '.' || (digit(name[4]) && name[5] == '.');
}

void register_map(const char* path, const char* name, uint16_t date) {
    // A cut path would name another file, so a map that does not fit whole is left out.
    if (!fits(path, found_path_size) || !fits(name, sizeof(found_map::name))) return;
    for (int i = 0; i < setup_found.map_count; ++i) {
        found_map& slot = setup_found.maps[i];
        if (strcasecmp(slot.name, name) != 0) continue;
        // Packed DOS dates hold the year in the highest bits, then month and day, so plain numbers
        // compare in time order: 1 May 1996 is 8353, 1 January 1997 is 8737. An equal or older
        // date leaves the slot alone, and either way the name keeps a single slot.
        if (slot.date < date) {
            copy_text(slot.path, sizeof slot.path, path);
            slot.date = date;
            setup_found.write_flag = true;
            show_found(path);
        }
        return;
    }
    if (setup_found.map_count < found_map_count) {
        take_slot(setup_found.maps[setup_found.map_count++], path, name, date);
        show_found(path);
        return;
    }
    // Every slot is used: a level map of the game itself goes first, then the oldest map that
    // does not lie beside the map editor.
    found_map* given = nullptr;
    // The first such slot in table order is given up whatever its date, even to an older map.
    for (found_map& slot : setup_found.maps)
        if (is_level_map_name(slot.name)) {
            given = &slot;
            break;
        }
    if (!given && setup_found.map_editor.path[0]) {
        const char* editor = setup_found.map_editor.path;
        size_t length = directory_length(editor);
        for (found_map& slot : setup_found.maps) {
            // Comparing only the editor's directory prefix also spares maps in directories below
            // it.
            if (strncasecmp(slot.path, editor, length) == 0) continue;
            // Only a slot older than the new map may go. With slots dated 8353 and 8737 and a new
            // map of 8800, the 8353 one is replaced; when none qualifies, the new map is dropped.
            if (slot.date >= date) continue;
            if (!given || slot.date < given->date) given = &slot;
        }
    }
    if (!given) return;
    take_slot(*given, path, name, date);
    setup_found.write_flag = true;
    show_found(path);
}

void set_default_paths() {
    const char* base = setup_found.map_editor.path[0] ? setup_found.map_editor.path : setup_found.game.path;
    if (!base[0]) return;
    char dir[found_path_size];
    if (path_split(base, dir) != 0 || path_add_slash(dir) != 0) return;
    copy_text(setup_found.default_path, sizeof setup_found.default_path, dir);
    // A backup path cut to fit would name some other directory: none is better.
    char backup[found_path_size + 8];
    // The 8 extra bytes hold "duke_bak" after the longest directory, so fits judges the whole
    // text: a directory of 79 characters still passes, one of 80 does not.
    std::snprintf(backup, sizeof backup, "%sduke_bak", dir);
    if (fits(backup, found_path_size)) {
        copy_text(setup_found.backup_path, sizeof setup_found.backup_path, backup);
        dos_mkdir(setup_found.backup_path);  // already there is fine
    }
    setup_found.write_flag = true;
}

int write_setup(const char* dat_path, const char* default_drives) {
    asc_file file(dat_path, 0);
    if (file.status != asc_file::status_ok) {
        file.close();
        return -1;
    }
    // The writer takes buffers it may also fill when reading; hand it copies.
    char text[found_path_size];
    auto str = [&](const char* key, const char* value, size_t size) {
        copy_text(text, sizeof text, value);
        file.rw_str(key, text, size);
    };
    str(dat_build_path, setup_found.map_editor.path, found_path_size);
    str(dat_duke_path, setup_found.game.path, found_path_size);
    str(dat_edit_path, setup_found.ascii_editor.path, found_path_size);
    str(dat_def_path, setup_found.default_path, found_path_size);
    str(dat_backup_path, setup_found.backup_path, found_path_size);
    // The loop below indexes dat_user_prefixes by the same number, so both counts must agree.
    static_assert(found_user_count == dat_user_count);
    for (int n = 0; n < found_user_count; ++n) {
        file.set_prefix(dat_user_prefixes[n]);
        found_pgm& user = setup_found.user[n];
        str(dat_pgm_name, user.name, sizeof user.name);
        str(dat_pgm_path, user.path, found_path_size);
        uint8_t start_dir = user.start_dir;
        file.rw_byte(dat_pgm_start_dir, start_dir, 0, 10);
        // Cleared so that the keys written after the loop do not carry a user program's prefix.
        file.set_prefix("");
    }
    for (int n = 0; n < found_view_count; ++n) {
        file.set_member(int16_t(n + 1));
        // Members count from 1, and slots beyond those found are written as empty strings, so all
        // 12 entries are written.
        str(dat_view_path, n < setup_found.view_count ? setup_found.views[n].path : "", found_path_size);
    }
    for (int n = 0; n < found_map_count; ++n) {
        file.set_member(int16_t(n + 1));
        str(dat_map_path, n < setup_found.map_count ? setup_found.maps[n].path : "", found_path_size);
    }
    file.set_member(0);
    // The drive table the paths above mean, when MUVO_DRIVES did not name it.
    char drives[128];
    if (default_drives != nullptr && default_drives[0] != '\0' && copy_fits(drives, sizeof drives, default_drives))
        file.rw_str(dat_default_drives, drives, sizeof drives);
    // The result of close decides success, so it must be called and checked last.
    return file.close() == 0 ? 0 : -1;
}

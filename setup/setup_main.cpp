#include "setup/setup_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/window.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/file_lock.h"
#include "platform/program_drive.h"
#include "screen/border.h"
#include "screen/screen.h"
#include "setup/disk_search.h"
#include "setup/found.h"
#include "setup/setup_banner.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SETUP_MAIN";

namespace {

constexpr unsigned dat_search_attributes = dos_attr_readonly | dos_attr_hidden | dos_attr_system | dos_attr_directory;

// The current drive and directory as "C:\GAMES" (the root as "C:\").
void remember_directory(char (&out)[88]) {
    int drive = dos_getdrive();
    char cwd[path_buf_size] = "";
    if (dos_getcwd(0, cwd, sizeof cwd) != 0) cwd[0] = '\0';
    std::snprintf(out, sizeof out, "%c:\\%s", char('A' + drive - 1), cwd);
}

// Back to a remembered directory; a path naming a file stands for its directory.
void return_to(const char* remembered) {
    if (!remembered[0]) return;
    char path[88];
    std::snprintf(path, sizeof path, "%s", remembered);
    if (file_exists(path, dos_attr_readonly | dos_attr_hidden | dos_attr_system)) {
        char* slash = std::strrchr(path, '\\');
        if (slash) *(slash - path < 3 ? slash + 1 : slash) = '\0';
    }
    size_t length = std::strlen(path);
    if (length > 3 && path[length - 1] == '\\') path[length - 1] = '\0';
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return;
    dos_setdrive(letter - 'A' + 1);
    dos_chdir(path);
}

// Whether the drives are the default for new settings (C: = the home directory), not "C=/" and
// not a table MUVO_DRIVES gave.
bool home_table_in_use() {
    const std::vector<drive_info> drives = drives_all();
    const std::string home = home_drive_list();
    return !drives_from_environment() && home != "C=/" && drives.size() == 1 && drives[0].letter == 'C' &&
        "C=" + drives[0].root == home;
}

// Under the settings' lock, as the front end saves; a file that a running copy wrote meanwhile is
// left as it is. A lock that cannot be had does not cost the findings: the write replaces the
// file in one step all the same. Without MUVO_DRIVES the file records the drive table its paths mean.
void write_first_settings(const char* dat_path) {
    dos_file_lock lock(dat_path, "MUVO.LCK");
    if (file_exists(dat_path, dat_search_attributes) != 0) return;
    const private_files mode_0600(settings_per_user());
    write_setup(dat_path, home_table_in_use() ? home_drive_list().c_str() : nullptr);
}

}  // namespace

int setup_main(void (*leave_screen)()) {
    screen_init(0xB800, 0);
    setup_clear();
    char start_dir[88];
    remember_directory(start_dir);
    set_keyboard_mode(1);

    open_window(0, 0, 80, 25, "", save_under, 3, setup_attr, setup_attr);
    set_attr(setup_attr);
    clear_screen();
    draw_border(0, 0, 80, 25, 3);
    repeat_char_at(1, 2, 196, 78);
    put_string_at(2, 1, setup_banner());
    show_cursor(0);

    char dat_path[88] = "";
    copy_fits(dat_path, sizeof dat_path, (settings_directory() + "MUVO.DAT").c_str());
    bool done_before = file_exists(dat_path, dat_search_attributes) != 0;
    if (!done_before) {
        result_screen();
        search_drives();
        set_default_paths();
        if (setup_found.write_flag) write_first_settings(dat_path);
    }

    return_to(start_dir);
    show_cursor(1);
    clear_screen();
    place_cursor(0, 0);
    if (leave_screen) leave_screen();
    std::printf("%s\n", setup_banner());
    if (done_before) std::printf("Can only be run once, delete MUVO.DAT to run again\n");
    std::fflush(stdout);
    return 0;
}

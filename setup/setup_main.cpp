#include "setup/setup_main.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/window.h"
#include "platform/dos_files.h"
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

    char dat_path[88] = "MUVO.DAT";
    file_locate(dat_path, 1);
    bool done_before = file_exists(dat_path, dat_search_attributes) != 0;
    if (!done_before) {
        result_screen();
        search_drives();
        set_default_paths();
        if (setup_found.write_flag) write_setup(dat_path);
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

// The front end's entry: screen, keyboard and paths, the settings (with the automatic setup when
// there are none), the main screen, and the way out to a clean screen in the start directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/dir_util.h"
#include "forms/defcolor.h"
#include "forms/map_preview.h"
#include "forms/version.h"
#include "forms/w_input.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/game_files.h"
#include "frontend/main_frame.h"
#include "frontend/main_screen.h"
#include "frontend/packages.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "frontend/startup_paths.h"
#include "platform/dos_exec.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/program_drive.h"
#include "platform/terminal.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "viewers/help.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MAIN";

namespace {

constexpr help_topic auto_setup_topic = 650;
constexpr help_topic auto_setup_failed_topic = 660;

// Keys typed while the setup program ran are not meant for the main screen: empty the keyboard
// buffer and whatever the terminal still holds.
void discard_waiting_keys() {
    while (poll_key() != 0) {}
    for (int round = 0; round < 1000; ++round) {
        key_wait(0);
        if (poll_key() == 0) break;
        while (poll_key() != 0) {}
    }
}

bool run_setup_program() {
    char dir[path_buf_size] = "";
    // Without a directory of our own there is no setup program to trust.
    if (path_split(program_path, dir, sizeof dir, nullptr, 0) != 0) return false;
    if (path_add_slash(dir, sizeof dir) != 0) return false;
    char setup[128];
    std::snprintf(setup, sizeof setup, "%sMUVOINIT.PGM", dir);
    int exit_code = 0;
    int started = dos_exec_program(setup, &exit_code);
    discard_waiting_keys();
    return started == 0 && exit_code == 0;
}

void automatic_setup() {
    main_frame(25);
    if (ask_yes_no("Do automatic setup (Y/N) ?>Y", 1, 0, auto_setup_topic) != 1) return;
    if (!run_setup_program()) {
        message_box(auto_setup_failed_topic, box_error, "Auto setup failed");
        return;
    }
    rw_settings(1);
    backup_game_files();
}

// A play that a killed or closed run left in the game directory is undone before anything else.
void finish_left_play_at_start() {
    const std::string done = finish_left_play();
    if (!done.empty()) message_box(auto_setup_failed_topic, box_warning, "%s", done.c_str());
}

// The way out, for Alt-X and for the signals that end the program alike: a play under way is
// undone, changed settings are saved, the terminal is left as it was found.
void shut_down() {
    const std::string undone = finish_left_play();
    int save_error = 0;
    if (settings_changed) {
        errno = 0;
        if (rw_settings(0) != 0) save_error = errno != 0 ? errno : EIO;
    }
    change_to_dir(startup_dir);

    show_cursor(1);
    set_attr(7);
    clear_screen();
    place_cursor(0, 0);
    terminal_close();

    std::printf("%s\n", version_banner("Muvora", muvo_stamp, 76));
    std::fflush(stdout);
    if (!undone.empty()) std::fprintf(stderr, "%s\n", undone.c_str());
    if (save_error != 0) std::fprintf(stderr, "%s\n", settings_save_failure(save_error));
}

void shut_down_on_signal(int) { shut_down(); }

}  // namespace

int main() {
    drives_init();
    // MUVO.DAT, the help and the setup program live beside the program: it needs a drive.
    std::string own_drive;
    if (!drives_cover_program(&own_drive)) {
        if (own_drive.empty()) {
            std::fprintf(stderr,
                         "muvo: cannot run here: the program directory is on no drive of MUVO_DRIVES"
                         " and none can be given to it; add a drive for it to MUVO_DRIVES\n");
            return 1;
        }
        std::fprintf(stderr, "muvo: the program directory is on no drive; it is drive %s for this run\n",
                     own_drive.c_str());
    }
    std::string why;
    if (!terminal_open(&why)) {
        std::fprintf(stderr, "muvo: cannot run in this terminal: %s\n", why.c_str());
        return 1;
    }

    screen_init(0xB800, 0);
    settings_reset_defaults();  // every slot, view and program cleared
    startup_paths_init();
    set_keyboard_mode(1);

    // The dialogs' colours live in the settings' colour table, so the colour setup edits them there.
    help_colors = &system_settings.Colors[color_help_border];
    default_form_colors = &system_settings.Colors[color_setup_border];
    color_setup_topics[0] = 1;
    color_setup_topics[1] = 2;
    help_file_path = help_path;
    help_show_hook = help_show;
    map_preview_set_game_path(system_settings.Duke_path, sizeof system_settings.Duke_path);

    const attribute menu = system_settings.Colors[color_menu];
    open_window(0, 0, 80, 25, "", save_under, 3, menu, menu);
    show_cursor(0);

    terminal_set_quit_handler(shut_down_on_signal);
    if (rw_settings(1) == -1) automatic_setup();

    const attribute warnings = system_settings.Colors[color_warnings];
    box_colors[0] = box_colors[1] = box_colors[2] = warnings;
    finish_left_play_at_start();

    main_screen_loop();

    terminal_set_quit_handler(nullptr);
    shut_down();
    return 0;
}

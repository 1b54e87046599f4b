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
    // Without a path on a drive there is no setup program to trust.
    if (setup_path[0] == '\0') return false;
    int exit_code = 0;
    int started = dos_exec_program(setup_path, &exit_code);
    discard_waiting_keys();
    return started == 0 && exit_code == 0;
}

// One line above the prompt's box, so that a user can say No and choose the drives first.
void show_search_line() {
    std::string line = "Searches " + setup_drives;
    if (line.size() > 76) line = line.substr(0, 73) + "...";
    put_string_at(40 - static_cast<int>(line.size()) / 2, 8, line.c_str());
}

void automatic_setup() {
    main_frame(25);
    show_search_line();
    if (ask_yes_no("Do automatic setup (Y/N) ?>Y", 1, 0, auto_setup_topic) != 1) return;
    if (!run_setup_program()) {
        message_box(auto_setup_failed_topic, box_error, "Auto setup failed");
        return;
    }
    rw_settings(1);
    // The table the setup searched with is what its paths mean: recorded at once (a load keeps
    // the table in memory when the file names none).
    if (settings_default_drives[0] != '\0') save_settings();
    backup_game_files();
}

// Settings that cannot be kept are said at once, with the way out, before any work is lost.
void show_settings_problem(const start_places& where) {
    main_frame(25);
    const std::string file = where.settings_file.size() > 70
        ? "..." + where.settings_file.substr(where.settings_file.size() - 67)
        : where.settings_file;
    put_string_at(4, 5, "Settings cannot be saved in");
    put_string_at(4, 6, file.c_str());
    if (where.problem_is_directory) {
        put_string_at(4, 7, "MUVO.DAT there is a directory: move it away to keep settings.");
    } else if (where.places.installed) {
        put_string_at(4, 7, "Make that folder writable, or set XDG_CONFIG_HOME to one that is.");
    } else {
        put_string_at(4, 7, "Copy the program to a folder you can write, or install it");
        put_string_at(4, 8, "(cmake --install, see the README).");
    }
    message_box(auto_setup_failed_topic, box_warning, "Settings cannot be saved: %s", where.problem.c_str());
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

void print_usage(FILE* to, const start_places& where) {
    std::fprintf(to,
                 "Usage: muvo [--help | --version]\n"
                 "Full-screen front end for playing and building user maps of Duke Nukem 3D, in this\n"
                 "terminal (80 x 25 or larger). Without options it starts on the full screen.\n"
                 "\n"
                 "  --help     this text\n"
                 "  --version  the version, the settings file and the drives given to the program\n"
                 "\n"
                 "Environment:\n"
                 "  MUVO_DRIVES       DOS drives, e.g. 'C=/home/me/dos;D=/media/cd,removable'; unset:\n"
                 "                    C: is your home directory (C: is / for settings made without it)\n"
                 "  XDG_CONFIG_HOME   an installed copy keeps its settings in $XDG_CONFIG_HOME/muvora\n"
                 "                    (default ~/.config/muvora); a portable one beside the program\n"
                 "  COMSPEC           the command interpreter (default /bin/sh)\n"
                 "  MUVO_DOSBOX       the DOSBox program (default dosbox)\n"
                 "  MUVO_DOSBOX_CONF  a DOSBox conf read after the program's own\n"
                 "  MUVO_PORT         port kinds for programs whose names tell nothing (raze,mapster32)\n"
                 "  TERM, COLORTERM   the terminal type and its colours\n"
                 "\n"
                 "Settings of this copy (%s layout): %s\n"
                 "More in the README (README.md) and the manual page muvo(1).\n",
                 where.places.installed ? "installed" : "portable", where.settings_file.c_str());
}

void print_version(const start_places& where) {
    std::printf("%s\n", version_banner("Muvora", muvo_stamp, 76));
    std::printf("Settings: %s (%s layout)\n", where.settings_file.c_str(),
                where.places.installed ? "installed, per user" : "portable, beside the program");
    std::printf("Help: %s\n", where.places.help_file.c_str());
    std::string drives;
    for (const drive_info& d : drives_all())
        drives += std::string(drives.empty() ? "" : ", ") + d.letter + ": (" + d.root + ")";
    std::printf("Drives: %s\n", drives.c_str());
    for (const std::string& given : where.given_drives)
        std::printf("Drive given to a folder of the program: %s\n", given.c_str());
    std::fflush(stdout);
}

// Words into lines of at most `width` characters; a word longer than a line is cut across lines.
std::string wrapped(const std::string& text, size_t width) {
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        while (word.size() > width) {
            out += word.substr(0, width) + "\n";
            word.erase(0, width);
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// What F1 tells of this copy where a topic asks for it (the same facts as --version).
std::string this_copy_text(const start_places& where) {
    std::string text = wrapped("Settings (" + std::string(where.places.installed ? "installed" : "portable") +
                                   " layout): " + where.settings_file,
                               help_text_columns);
    for (const std::string& given : where.given_drives)
        text += "\n" + wrapped("Drive given to a folder of the program: " + given, help_text_columns);
    return text;
}

// --help and --version answer without the terminal; anything else is refused. -1: start the
// full screen; else the exit code.
int command_line(int argc, char** argv) {
    if (argc <= 1) return -1;
    const std::string option = argv[1];
    const start_places where = startup_places_init(false);
    const bool known = option == "--help" || option == "-h" || option == "--version" || option == "-V";
    if (known && argc == 2) {
        if (option == "--help" || option == "-h") {
            print_usage(stdout, where);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        print_version(where);
        return 0;
    }
    const size_t eq = option.find('=');
    if (known)
        std::fprintf(stderr, "muvo: %s takes no arguments\n", option.c_str());
    else if (option.rfind("--", 0) == 0 && eq != std::string::npos &&
             (option.substr(0, eq) == "--help" || option.substr(0, eq) == "--version"))
        std::fprintf(stderr, "muvo: option %s takes no value\n", option.substr(0, eq).c_str());
    else
        std::fprintf(stderr, "muvo: unknown option %s\n", option.c_str());
    print_usage(stderr, where);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    settings_reset_defaults();  // every slot, view and program cleared
    const int handled = command_line(argc, argv);
    if (handled >= 0) return handled;

    const start_places where = startup_places_init(true);
    // MUVO.DAT, the help and the setup program are reached through drives.
    if (!where.covered) {
        std::fprintf(stderr,
                     "muvo: cannot run here: a folder of the program is on no drive of MUVO_DRIVES"
                     " and none can be given to it; add a drive for %s to MUVO_DRIVES\n",
                     where.places.program_dir.c_str());
        return 1;
    }
    std::string why;
    if (!terminal_open(&why)) {
        std::fprintf(stderr, "muvo: cannot run in this terminal: %s\n", why.c_str());
        return 1;
    }

    screen_init(0xB800, 0);
    startup_paths_init(&where);
    set_keyboard_mode(1);

    // The dialogs' colours live in the settings' colour table, so the colour setup edits them there.
    help_colors = &system_settings.Colors[color_help_border];
    default_form_colors = &system_settings.Colors[color_setup_border];
    color_setup_topics[0] = 1;
    color_setup_topics[1] = 2;
    help_file_path = help_path;
    help_show_hook = help_show;
    static const std::string this_copy = this_copy_text(where);
    help_this_copy = this_copy.c_str();
    map_preview_set_game_path(system_settings.Duke_path, sizeof system_settings.Duke_path);

    const attribute menu = system_settings.Colors[color_menu];
    open_window(0, 0, 80, 25, "", save_under, 3, menu, menu);
    show_cursor(0);

    terminal_set_quit_handler(shut_down_on_signal);
    if (!where.problem.empty()) show_settings_problem(where);
    // Where settings cannot be written, the setup's findings would be lost: not offered.
    if (rw_settings(1) == -1 && where.problem.empty()) automatic_setup();

    const attribute warnings = system_settings.Colors[color_warnings];
    box_colors[0] = box_colors[1] = box_colors[2] = warnings;
    finish_left_play_at_start();

    main_screen_loop();

    terminal_set_quit_handler(nullptr);
    shut_down();
    return 0;
}

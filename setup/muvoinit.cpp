// The setup program: started by the front end when it finds no settings, it searches the drives
// once and writes the first settings file in the settings' directory.
#include <cstdio>
#include <string>

#include "files/dir_util.h"
#include "platform/drives.h"
#include "platform/program_drive.h"
#include "platform/terminal.h"
#include "setup/setup_main.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MUVOINIT_ENTRY";

namespace {

void print_usage(FILE* to) {
    std::fprintf(to,
                 "Usage: MUVOINIT.PGM [--help]\n"
                 "The setup program of muvo: searches the drives once for the game, the map editor,\n"
                 "an ASCII editor, maps and text files, and writes the first MUVO.DAT. It runs only\n"
                 "while there is no MUVO.DAT (muvo offers it at its first start).\n"
                 "\n"
                 "Environment:\n"
                 "  MUVO_DRIVES      DOS drives as for muvo; unset: C: is your home directory\n"
                 "  XDG_CONFIG_HOME  an installed copy writes $XDG_CONFIG_HOME/muvora/MUVO.DAT\n"
                 "                   (default ~/.config/muvora); a portable one beside the program\n"
                 "\n"
                 "Settings of this copy: %s/MUVO.DAT\n"
                 "More in the README (README.md) and the manual page muvo(1).\n",
                 own_program_places().settings_dir.c_str());
}

// Where the settings go: an installed copy's per-user directory (made 0700), else beside it.
bool place_settings() {
    const program_places places = own_program_places();
    if (places.installed && make_private_dir(places.settings_dir) != 0) return false;
    if (!drives_cover({places.program_dir, places.settings_dir}, nullptr)) return false;
    std::string dos;
    if (places.installed) {
        if (!host_to_dos(places.settings_dir, dos)) return false;
        set_settings_directory(dos.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string option = argv[1];
        if ((option == "--help" || option == "-h") && argc == 2) {
            print_usage(stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::fprintf(stderr, "MUVOINIT: %s %s\n", option.rfind("--help", 0) == 0 ? "takes no value:" : "unknown option",
                     option.c_str());
        print_usage(stderr);
        return 2;
    }
    // It runs only where there are no settings yet: new settings get C: = the home directory.
    drives_init(home_drive_list());
    if (!place_settings()) {
        std::fprintf(stderr, "MUVOINIT: no place for the settings: %s/MUVO.DAT cannot be reached\n",
                     own_program_places().settings_dir.c_str());
        return 1;
    }
    std::string why;
    if (!terminal_open(&why)) {
        std::fprintf(stderr, "MUVOINIT: cannot run in this terminal: %s\n", why.c_str());
        return 1;
    }
    return setup_main(terminal_close);
}

// The setup program: started by the front end when it finds no settings, it searches the drives
// once and writes the first settings file beside itself.
#include <cstdio>
#include <string>

#include "platform/drives.h"
#include "platform/program_drive.h"
#include "platform/terminal.h"
#include "setup/setup_main.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MUVOINIT_ENTRY";

int main() {
    drives_init();
    // MUVO.DAT is written beside the program: run by hand from a directory on no drive, it gets a
    // letter as the front end gives it.
    std::string own_drive;
    if (!drives_cover_program(&own_drive)) {
        if (own_drive.empty()) {
            std::fprintf(stderr, "MUVOINIT: the program directory is on no drive and none can be given to it\n");
            return 1;
        }
        std::fprintf(stderr, "MUVOINIT: the program directory is drive %s for this run\n", own_drive.c_str());
    }
    std::string why;
    if (!terminal_open(&why)) {
        std::fprintf(stderr, "MUVOINIT: cannot run in this terminal: %s\n", why.c_str());
        return 1;
    }
    return setup_main(terminal_close);
}

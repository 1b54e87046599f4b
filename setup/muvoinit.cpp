// The setup program: started by the front end when it finds no settings, it searches the drives
// once and writes the first settings file beside itself.
#include <cstdio>
#include <string>

#include "platform/drives.h"
#include "platform/terminal.h"
#include "setup/setup_main.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MUVOINIT_ENTRY";

int main() {
    drives_init();
    std::string why;
    if (!terminal_open(&why)) {
        std::fprintf(stderr, "MUVOINIT: cannot run in this terminal: %s\n", why.c_str());
        return 1;
    }
    return setup_main(terminal_close);
}

#pragma once
// The paths remembered at start-up, and the change of drive and directory used everywhere.
#include <string>
#include <vector>

#include "platform/program_drive.h"

extern char startup_dir[88];      // current drive and directory at start, e.g. D:\GAMES
extern char program_path[88];     // the program's own full path; startup_dir when that is empty
extern char help_path[128];       // MUVO.HLP: in the program directory, or an installed copy's share folder
extern char setup_path[128];      // MUVOINIT.PGM likewise; "" when it is on no drive
extern std::string setup_drives;  // the drives the automatic setup searches, "C: (/home/me)"

// Where this copy keeps its files, decided before the screen opens (also for --version).
struct start_places {
    program_places places;
    std::string settings_file;              // host path of MUVO.DAT
    std::vector<std::string> given_drives;  // letters given to the program's folders, "Z: (/opt/x)"
    bool covered = true;                    // false: a folder of the program could get no letter
    std::string problem;                    // why settings cannot be kept, "" when they can
    bool problem_is_directory = false;      // MUVO.DAT is a directory
};

// Chooses the drive table (MUVO_DRIVES, else the one the settings were made with: a file that
// records none was made with C: = "/", new settings get C: = the home directory), gives the
// program's folders the letters they need and names the settings' directory. `prepare` makes an
// installed copy's settings directory (0700) and checks that settings can be written there.
start_places startup_places_init(bool prepare);

// Fills the paths from the current directory, the program's own path and (when given) the places
// of an installed copy; without them help and setup program are looked for beside the program.
void startup_paths_init(const start_places* where = nullptr);

// Makes the drive and directory of a full path current (a path naming an existing file stands
// for its directory). Returns the result of the directory change, 0 = success; an empty path
// changes nothing and gives 0.
int change_to_dir(const char* path);

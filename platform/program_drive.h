#pragma once
// Where the program's own files are (portable: all beside the program; installed: under the
// prefix's folders, settings per user), and the drive letters those places need: MUVO.DAT, the
// help file and the setup program are reached through DOS paths like everything else.
#include <string>
#include <vector>

struct program_places {
    bool installed = false;
    std::string program_dir;    // host directory of the running program
    std::string help_file;      // MUVO.HLP
    std::string setup_program;  // MUVOINIT.PGM
    std::string settings_dir;   // where MUVO.DAT lives (and what is kept beside it)
};

// The places for a program at `program_host_path` (muvo or MUVOINIT.PGM). Installed when it lies in
// PREFIX/bin or PREFIX/lib/muvora, has no MUVO.HLP beside it and PREFIX/share/muvora/MUVO.HLP
// exists; the settings are then in $XDG_CONFIG_HOME/muvora (an absolute value only), else in
// $HOME/.config/muvora. Otherwise portable: everything in the program's own directory.
program_places program_places_for(const std::string& program_host_path);
// The same for the running program (/proc/self/exe).
program_places own_program_places();

// The user's home directory: $HOME when absolute, else the password database's; "" when neither.
std::string home_directory();
// The drive table used when MUVO_DRIVES is unset for new settings: C: = the home directory
// ("C=/" when there is none or it cannot be written in a drive list).
std::string home_drive_list();

// Gives each of `host_dirs` that no drive covers a free letter, from Z down (so the rest of the
// table keeps its letters), also for the programs this one starts (MUVO_DRIVES is updated).
// Appends "X: (/host/dir)" for each to `given`. False when a directory cannot have one (no letter
// free, it cannot be written in a drive list, it does not exist); the table is then unchanged.
bool drives_cover(const std::vector<std::string>& host_dirs, std::vector<std::string>* given);

// Makes a directory and its missing parents, the ones it creates with mode 0700. 0, or the errno.
int make_private_dir(const std::string& host_dir);
// Whether the user may create and replace files in the directory. 0, or the errno why not.
int dir_write_error(const std::string& host_dir);

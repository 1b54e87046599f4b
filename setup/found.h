#pragma once
// What the setup's disk search has found so far, the one screen that shows it, and the first
// settings file made from it.
#include <cstdint>

constexpr int found_path_size = 88;  // at most 87 characters, as the settings hold them
constexpr int found_map_count = 40;
constexpr int found_view_count = 12;
constexpr int found_user_count = 4;
constexpr int searching_size = 128;

// A program or text file: its path and packed DOS date (0 = nothing recorded).
struct found_file {
    char path[found_path_size];
    uint16_t date;
};

// A map slot: a .MAP file or a .ZIP package, and the name of the map (a package's map entry).
struct found_map {
    char path[found_path_size];
    char name[13];
    uint16_t date;
};

// The part of a user program the setup fills.
struct found_pgm {
    char name[16];
    char path[found_path_size];
    uint8_t start_dir;
};

struct setup_results {
    found_file game;          // DUKE3D.EXE
    found_file map_editor;    // BUILD.EXE
    found_file ascii_editor;  // EDIT.COM
    found_file game_help;     // DN3DHELP.EXE, user program 1
    found_file editor_help;   // BUILDHLP.EXE, user program 2
    found_pgm user[found_user_count];
    found_map maps[found_map_count];
    int map_count;
    found_file views[found_view_count];
    int view_count;
    char default_path[found_path_size];
    char backup_path[found_path_size];
    char last_found[found_path_size];  // the "Found:" line
    char searching[searching_size];    // the "Searching:" line
    bool write_flag;                   // something worth writing a settings file for was found
};

extern setup_results setup_found;

// Clears everything found (every slot, view and program empty, the write flag clear).
void setup_clear();

// Draws every result line of the setup screen (rows 1 to 11 of the full-screen window).
void result_screen();
// Shows a directory on the "Searching:" line; the terminal is updated now and then, not for
// every directory, so the search does not wait on it.
void show_searching(const char* directory);
// Sends what is on the screen to the terminal now.
void present_results();
// Puts a path just recorded on the "Found:" line and draws every line again.
void show_found(const char* path);

// Enters a map found at `path` under `name` with its date, following the rules for a name seen
// before and for all slots being used.
void register_map(const char* path, const char* name, uint16_t date);
// Whether a map name is one of the game's own level names (E1L1.MAP .. E3L10.MAP and the like).
bool is_level_map_name(const char* name);

// The default path (directory of the map editor, else of the game) and the backup path beside it,
// which is created.
void set_default_paths();

// Writes the first settings file at `dat_path`, with the drive table it was made with when that
// is given. 0 on success, -1 when it could not be written (nothing is then changed on disk).
int write_setup(const char* dat_path, const char* default_drives = nullptr);

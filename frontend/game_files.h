#pragma once
// The game's standard files (CON files, sound table, demos): their copies in the backup directory,
// bringing them back, and the clean-up of loose game files.
#include <string>

// The files that must be in the backup directory, in copy order, and the demos copied with them.
constexpr int game_file_count = 4;
constexpr int demo_file_count = 6;
constexpr int cleanup_pattern_count = 6;
extern const char* const game_file_names[game_file_count];
extern const char* const demo_file_names[demo_file_count];
extern const char* const cleanup_patterns[cleanup_pattern_count];

// Copies the standard files and the demos from the game directory into the backup directory.
// 1 on success; 0 when a setting is empty or a standard file could not be copied (the demos are
// optional).
int backup_game_files();
// Why the last backup_game_files failed ("C:\DUKE3D\DUKE.RTS: Permission denied"), "" when it did
// not or a setting was empty. A standard file the game directory does not hold is no failure: it
// is listed as absent, and bringing the game back removes any file of that name.
const char* backup_failure();

// 1 when all four standard files are in the backup directory (entries of any kind count), else 0.
// A backup directory that is the game directory itself holds no backup.
int game_files_backed_up();

// Deletes the loose game files (cleanup_patterns) from the game directory and copies the standard
// files and the demos back from the backup directory. 1 on success, 0 on failure; nothing is
// deleted when there is no complete backup to bring back.
int restore_game_files();

// Deletes the files of `directory` that match `mask` (read-only ones too); subdirectories stay.
// Nothing is reported.
void delete_files(const char* directory, const char* mask);

// Alt-F5: asks, then backs up the game's standard files while it holds the game directory.
void backup_duke();
// One copy at a time plays, backs up or cleans a game directory: the lock beside the play journal.
// false, with a box saying so ("Another Muvora is playing in C:\DUKE3D"), while another holds it.
bool lock_game_dir();
void unlock_game_dir();
// The game directory as the user reads it, without its backslash.
std::string game_dir_shown();
// The game directory, ending in a backslash: the setting Game_dir, or when that is empty the drive
// and directory of Duke_path. False when both are empty or the game's path cannot be split.
bool game_directory(std::string& game);
// The game directory and the backup directory, both ending in a backslash. False when a setting is
// empty or the game's path cannot be split.
bool game_and_backup_dirs(std::string& game, std::string& backup);

// The small window the backup and the clean-up report in, and its closing line (waits for a key).
void open_message_window(const char* title);
void show_done(const char* text);

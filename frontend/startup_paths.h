#pragma once
// The paths remembered at start-up, and the change of drive and directory used everywhere.

extern char startup_dir[88];   // current drive and directory at start, e.g. D:\GAMES
extern char program_path[88];  // the program's own full path; startup_dir when that is empty
extern char help_path[128];    // program directory, backslash, MUVO.HLP

// Fills the three paths from the current directory and the program's own path.
void startup_paths_init();

// Makes the drive and directory of a full path current (a path naming an existing file stands
// for its directory). Returns the result of the directory change, 0 = success; an empty path
// changes nothing and gives 0.
int change_to_dir(const char* path);

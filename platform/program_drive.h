#pragma once
// The program's own directory must be reachable as a drive: MUVO.DAT, the help file and the setup
// program are read and written beside the program, never elsewhere.
#include <string>

// True when a drive of the table covers the program's directory. Otherwise gives that directory
// the last free letter (so the rest of the table keeps its letters), also for the programs this one
// starts (MUVO_DRIVES is updated), and writes "X: (/host/dir)" into `given`; false then, or when no
// letter is free or the directory cannot be written in a drive list (`given` left empty).
bool drives_cover_program(std::string* given);

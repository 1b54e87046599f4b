#pragma once
// DOS programs run inside DOSBox: a private directory per run with our conf, the drives mounted
// under their own letters, and a batch file that enters the start directory, types the waiting
// keys, runs the command, and records its exit status and the text screen it left.
#include <string>

#include "platform/command_record.h"

// Runs the command record `record` (its program is a DOS program) from the current DOS drive and
// directory, and waits for DOSBox without using the processor.
// Keys waiting in the BIOS keyboard buffer are typed into the program; the screen it left is put
// into video memory. 0 with the program's exit status, or -1 with `why` saying why nothing ran
// (or why DOSBox ended before the program did).
// DOSBox makes its own short names for long host names, so it is handed paths that reach the same
// host entries as ours: a directory whose path it would name otherwise (the start directory, the
// directory of a path word) is mounted under a letter of its own and the word rewritten to it. The
// record says which words are paths; only typed text is split and read as the interpreter would.
// A path whose last component DOSBox would show under another name is refused with the entry to
// rename.
int dosbox_run(const command_record& record, int* exit_status, std::string& why);

// The DOSBox program: MUVO_DOSBOX (a path, or a name looked up in PATH), else "dosbox" in PATH.
// "" when there is none.
std::string dosbox_binary();

#pragma once
// DOS programs run inside DOSBox: a private directory per run with our conf, the drives mounted
// under their own letters, and a batch file that enters the start directory, types the waiting
// keys, runs the command, and records its exit status and the text screen it left.
#include <string>

// Runs the DOS command `command` (its program, at host path `program_host`, is a DOS program)
// from the current DOS drive and directory, and waits for DOSBox without using the processor.
// Keys waiting in the BIOS keyboard buffer are typed into the program; the screen it left is put
// into video memory. 0 with the program's exit status, or -1 with `why` saying why nothing ran
// (or why DOSBox ended before the program did).
int dosbox_run(const char* command, const std::string& program_host, int* exit_status, std::string& why);

// The DOSBox program: MUVO_DOSBOX (a path, or a name looked up in PATH), else "dosbox" in PATH.
// "" when there is none.
std::string dosbox_binary();

// Whether DOSBox reaches the same host entries as we do for `dos_path` (all of it when it names an
// existing entry, else its directories): every component must be the host's own 8.3 name, since
// DOSBox makes its own short names for the others. False with `host_entry` naming the first entry
// to rename (or the path on a drive DOSBox cannot mount). Paths that do not resolve pass.
bool dosbox_sees_same(const char* dos_path, std::string& host_entry);

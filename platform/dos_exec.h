#pragma once
// Program execution and the command interpreter.
#include <string>
#include <vector>

#include "platform/command_record.h"
#include "platform/command_words.h"

// Longest command the interpreter takes.
constexpr size_t dos_command_max = 123;

// Starts a program directly (no interpreter), with its DOS path as argument 0, sharing the terminal,
// and waits for it. 0 with the exit code, or -1 with errno when it cannot be started.
int dos_exec_program(const char* dos_path, int* exit_code);

// Runs a DOS command through the interpreter named by COMSPEC (unset in the host environment:
// /bin/sh; set but empty: not set). The child runs on a pseudo-terminal relayed to the real terminal
// and mirrored into a terminal emulation whose final screen is copied into video memory. Keys waiting
// in the BIOS keyboard buffer are typed into the child first. 0 with the interpreter's exit status,
// or -1 with errno: ENOENT without an interpreter, E2BIG for a command over 123 characters, the
// system's error when the interpreter cannot be started.
int dos_run_command(const char* command, int* exit_status);

// Runs a command record in the current directory. A DOS program (and a record holding typed text)
// is held to the interpreter as above: its DOS text is what is checked against the 123 characters,
// and DOSBox gets its path words rewritten from the record. A host program built of words gets
// its argument vector directly (host paths, no shell), refused with E2BIG only past the host's own
// limits. Results as dos_run_command's.
int dos_run_record(const command_record& record, int* exit_status);

// The program of a command is told by its kind first (program_kind.h): a host program runs as
// above, a DOS program inside DOSBox (dosbox.h); anything else is refused before it starts. Then
// -1 with dos_run_refusal() saying why ("Bad command or file name" for what is no program).
const char* dos_run_refusal();  // "" after a run that was started, or failed by errno alone

// Text written to the console through DOS (the runner's ANSI sequence): sent to the terminal and to
// the emulation at the start of the next run.
void dos_console_write(const std::string& text);

// The translation of a DOS command for the host interpreter, exposed for tests: the text given to
// "COMSPEC -c" (the words are dos_command_words').
std::string dos_host_command(const char* command);

#pragma once
// The one program runner: every outside program starts here, through the command interpreter, on
// a cleared screen in its own colour with its command line on top.
#include <cstdint>

#include "platform/command_record.h"
#include "screen/screeni.h"

// Pause modes after a run.
constexpr int pause_no = 0;
constexpr int pause_on_error = 1;  // a failed start or a non-zero exit status waits
constexpr int pause_always = 2;

// The 80 x 25 screen the last program left (character and attribute pairs, 4000 bytes); null until
// a program has run.
extern uint8_t* last_dos_screen;
constexpr int last_dos_screen_bytes = 80 * 25 * 2;

// Runs `program` with `arguments` (either may be empty; the arguments are text as typed, read as
// the interpreter reads it) in the directory of `start_path` (a file
// or directory; empty: stay where we are). Writes pending settings first; waits for a key before
// the start when Pause_before is set (Esc cancels); stuffs `stuff` (null or empty: none); reports
// a start that failed (" Run failed due to: ...") and a non-zero exit status; always ends in the
// program directory on 25 lines with the front end's screen back.
// A `note` (null or empty: none) is shown on the line under the command.
void run_program(const char* start_path, const char* program, const char* arguments, int pause_mode, const char* stuff,
                 attribute colour, const char* note = nullptr);
// The same for a command record: its start directory, its DOS text on top, and the record itself
// handed to the platform (so a host program gets its words as host paths).
void run_program(const command_record& command, int pause_mode, const char* stuff, attribute colour,
                 const char* note = nullptr);

// Places the keys of a stuff string into the BIOS keyboard buffer: quoted pieces ('...' or "...",
// an unterminated one runs to the end) as their characters, other words as key names; words that
// name no key are skipped, keys beyond the buffer are lost.
void stuff_keys(const char* text);

// F10: the screen the last program left, until a key; nothing before the first run.
void show_last_dos_screen();

// Runs one command through the command interpreter without any screen of its own (also used for
// the unpackers). 0 with the program's exit status, or -1 with errno set (ENOENT: no interpreter,
// E2BIG: more than the interpreter takes, or why it could not be started).
int run_through_interpreter(const char* command, int* exit_status);

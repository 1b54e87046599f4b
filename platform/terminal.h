#pragma once
// Presents the video memory on the user's terminal and turns terminal input into BIOS keys.
#include <cstddef>
#include <string>

#include "platform/frame_writer.h"

// Opens /dev/tty in raw mode on the alternate screen, registers the presenter and the key wait
// handler, and arranges that every mode is restored on every way out (exit, signals). false with a
// reason when this terminal cannot run the program.
bool terminal_open(std::string* why);
void terminal_close();
// What the terminal TERM names can do, from terminfo (set up for fd) and the environment
// (COLORTERM, MUVO_COLORS); false with a reason when it cannot run the program.
bool terminal_caps_for(const char* term, int fd, frame_caps* caps, std::string* why);
bool terminal_is_open();
// SIGXFSZ ignored, so that a write past the file size limit fails with EFBIG, to be said like any
// other failed write, instead of ending the program with the terminal in its raw modes. Part of
// terminal_open; terminal_close restores what was there.
void terminal_ignore_file_size_signal();

// Gives the terminal to a child (normal screen, cooked mode) and takes it back (redraw whole).
void terminal_suspend();
void terminal_resume();
// Throws away what was typed and not yet read: keys meant for a program that ran in a window of
// its own must not answer us afterwards.
void terminal_drop_input();

int terminal_lines();
int terminal_columns();
// How many colours the terminal shows (the PC's sixteen where it is sent VGA or 256-colour
// entries); 0 while no terminal is open.
int terminal_colours();
bool terminal_has_mouse();
// Asks the terminal to report moves with a button held (xterm's button-event tracking) as drag
// and release words, or to stop; while on, the other mouse reports come as before. Kept across a
// child's run and ended on every way out.
void terminal_report_drags(bool on);
// Whether the terminal shows characters beyond code page 437 (braille): the locale's character set
// is UTF-8. The names are LC_ALL, LC_CTYPE and LANG.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
bool terminal_shows_unicode();
size_t terminal_bytes_sent();  // counts what the presenter wrote, for measurements

// SIGHUP, SIGTERM and SIGINT end the program through this handler, called at the next key wait
// (a running child is told first, see dos_exec.h); afterwards the signal takes its own effect.
// Without a handler they end the program at once, with the terminal restored.
using terminal_quit_handler = void (*)(int sig);
void terminal_set_quit_handler(terminal_quit_handler handler);
// The signal that asked the program to end, 0 when none did.
int terminal_quit_signal();
// A signal asked the program to end and the way out waits for the next key wait: long loops
// (directory reads, alias searches) stop on it, so that the key wait comes soon. Any thread.
bool terminal_quit_pending();

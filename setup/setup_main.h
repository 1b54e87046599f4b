#pragma once
// The setup program's run: once, without asking anything, search the drives and write the first
// settings file beside the program.

// Runs the setup on the screen already set up by the caller's terminal. `leave_screen` (may be
// null) is called once the screen has been cleared and before the banner goes to standard output,
// so the caller can hand the terminal back first. Returns the exit code, always 0.
int setup_main(void (*leave_screen)());

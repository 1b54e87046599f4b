#pragma once
// Saving MUVO.DAT while the front end runs, with the user told once when it cannot be written.

// rw_settings in mode 0. The first failure in a run shows "Settings not saved: %s" with the
// system's reason; later ones are silent (the settings stay in memory either way). Returns 0 or -1.
int save_settings();

// Text of the failure line, for the final save at exit (which goes to standard error instead).
const char* settings_save_failure(int error_number);

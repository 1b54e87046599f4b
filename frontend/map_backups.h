#pragma once
// Numbered backups of .MAP files in the backup directory: NAME.000 is the newest copy, older ones
// count upwards; copies beyond n_backup or older than days_backup days are deleted.

// The numbered backup of one .MAP file (a full, upper-case DOS path), made before the map editor
// runs. Nothing when Backup_path is empty, n_backup is 0 or the map equals its newest copy.
// Returns 0, or copy_file's code when the new copy could not be made: the error box "Backup
// failed" has then been shown (renumbering and pruning done so far stay).
int backup_map(const char* map_path);

// Alt-F3: picks a numbered copy of the selected slot's .MAP file and, after asking, copies it
// over the map; then the next editor run makes no backup of it.
void recover_map_backup();
// Set by a successful recovery of a map backup, so that the next editor run does not push the
// recovered map into the backup series again; cleared by that run and by a change of selection.
extern bool skip_next_map_backup;

// Days from 1 January 1980, every fourth year from 1980 a leap year.
int day_number(int day, int month, int year);
// The number of an extension made of a dot and three digits (".007" gives 7), else -1.
int backup_number(const char* extension);

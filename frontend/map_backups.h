#pragma once
// Numbered backups of .MAP files in the backup directory: NAME.000 is the newest copy, older ones
// count upwards; copies beyond n_backup or older than days_backup days are deleted.

// The numbered backup of one .MAP file (a full, upper-case DOS path), made before the map editor
// runs. Nothing when Backup_path is empty, n_backup is 0 or the map equals its newest copy.
// Returns 0, or copy_file's code when the new copy could not be made ("Backup failed" is shown).
int backup_map(const char* map_path);

// Days from 1 January 1980, every fourth year from 1980 a leap year.
int day_number(int day, int month, int year);
// The number of an extension made of a dot and three digits (".007" gives 7), else -1.
int backup_number(const char* extension);

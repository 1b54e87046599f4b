#pragma once
// The setup forms of the settings. Each edits the settings in place and rewrites MUVO.DAT when it
// closes, however it was left.

// F12: paths, the edit-and-play cycle, backups, the user programs, file views and colours.
void system_setup();

// The map setup of the selected slot (quick = 0) or of the quick run slot (quick = 1). The
// default directory becomes current first and stays current.
void map_setup(int quick);

#pragma once
// Playing a slot (zip package, map with companion files, or the game alone) and the cycle behind
// F2, F3, F4 and Enter, in which editor and game follow each other with a short countdown.
#include "frontend/settings.h"

enum class cycle_step { edit_map, play, edit_con };

// Plays the slot's map: a .ZIP package is unpacked and installed, a .MAP file is installed with
// its same-named companions, anything else runs the game on the slot's switches. Nothing is
// installed unless the game's standard files are in the backup directory.
void play_slot(map_slot& slot);

// Runs `first` on the selected slot, then, as Auto_run and Auto_build say, the game and the last
// editor in turn, each after a countdown that Enter cuts short and any other key stops. Keys
// still waiting at the end are thrown away.
void edit_play_cycle(cycle_step first);

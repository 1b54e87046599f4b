#pragma once
// The text files of a package or a map, shown one after the other instead of playing.
#include "frontend/settings.h"

// What a package brings to read, and what may lie beside a map under its name.
extern const char package_text_masks[];
extern const char map_text_masks[];

// The text files of the slot's zip package (unpacked into the temporary directory, which is
// removed afterwards) or those beside its map that share the map's name, each in the text viewer
// until the user leaves it (no file view record: no position or bookmark is kept); "No text file
// found" when none could be shown.
void view_package_texts(map_slot& slot);

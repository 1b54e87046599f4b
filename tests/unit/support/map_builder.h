#pragma once
// Hand-made maps for the map reader's and the preview's tests and benchmarks.
#include <string>

#include "files/map_file.h"

// The map as the game stores it.
std::string map_file_bytes(const map_data& map);

// `columns` x `rows` square rooms of `size` units side by side, from (0, 0) rightwards and down;
// each room one sector of four walls, neighbours joined by two-sided walls. The player starts in
// the middle of the first room facing east.
map_data map_grid(int columns, int rows, int size, int version = 7);

// One square room of `size` units from (0, 0) with a square of side `inner` in its middle, a sector
// of its own whose floor is `raise` units higher (Build's z: negative is up): the outer sector's
// walls are its outline and the inner square's loop, as the engine stores a sector with a hole.
// The player starts near the top left corner facing east.
map_data map_room_with_platform(int size, int inner, int raise);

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

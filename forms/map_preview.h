#pragma once
// The map preview: a window with the map's walls drawn from above in half-block characters and
// its facts below them (version, counts, size, tiles, the tiles no installed art file holds).
// The same key opens it on the main screen and in the pickers.
#include <cstddef>
#include <string>

#include "files/map_file.h"
#include "screen/screeni.h"

// Ctrl-P: a key no desktop or terminal takes for itself (Alt-F8 is a window manager's).
constexpr key_code map_preview_key = 0x10;
constexpr const char map_preview_key_name[] = "Ctrl-P";

// Indices of the colour table.
enum : int {
    preview_border = 0,
    preview_title = 1,
    preview_facts = 2,
    preview_map = 3,        // the drawing's background
    preview_one_sided = 4,  // walls with nothing behind them
    preview_two_sided = 5,  // walls between two sectors
    preview_player = 6,     // the start and its direction
    preview_color_count = 7,
};
// The preview's own colours; Alt-F7 in the preview changes them until the program ends.
extern attribute map_preview_colors[preview_color_count];
extern const char* const map_preview_color_names[preview_color_count];

// The game program's DOS path (its directory holds TILES000.ART ..), handed down by the program at
// start-up: a buffer of `size` bytes that may change while the program runs. None: no art count.
void map_preview_set_game_path(const char* path, size_t size);

// Whether the preview key does anything on this file name: a .MAP, or a .ZIP package.
bool map_preview_offered(const char* path);

// Shows the preview of the map at a DOS path, or of the first map inside a .ZIP package, until a
// key other than F1 or Alt-F7 is pressed. A file that cannot be read or is no map shows why.
void map_preview(const char* dos_path);

// The drawing alone: the map's walls scaled into `width` x `height` cells at (x, y) relative to
// the origin, two pixels per cell, the aspect kept, with the player start marked.
void map_draw(const map_data& map, int x, int y, int width, int height, const attribute* colors);

// The two lines of facts under the drawing. `tile_count`: the distinct tiles the map uses;
// `missing_art`: how many of them no installed art file holds, -1 when that is not known.
std::string map_facts_line(const map_data& map);
std::string map_tiles_line(size_t tile_count, int missing_art);

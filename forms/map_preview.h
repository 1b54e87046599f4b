#pragma once
// The map preview: a window with the map's walls drawn from above in half-block characters and
// its facts below them (version, counts, size, tiles, the tiles no installed art file holds).
// The same key opens it on the main screen and in the pickers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    preview_sprite = 7,     // the marks of the sprites
    preview_color_count = 8,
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

// What part of the map the drawing shows and how.
struct map_view {
    int zoom = 1;          // 1 shows the whole map; each step doubles
    double pan_x = 0;      // the centre's shift from the map's middle, in parts of its width (-0.5..0.5)
    double pan_y = 0;      // the same down
    bool marks = true;     // the player start and the sprites
    bool braille = false;  // 2 x 4 braille dots per cell (a Unicode terminal), else 1 x 2 half blocks
    bool shade = false;    // sectors on backgrounds by floor height (a terminal of 16 colours or more)
};
constexpr int map_view_max_zoom = 64;
// The keys of the preview that change the view: + and - (the wheel gives them) zoom, the arrows
// move, 0 shows the whole map again, M turns the marks on and off. false for any other key.
bool map_view_key(map_view& view, key_code key);
// A drag by `columns` x `rows` cells over a drawing of `width` x `height` cells: the map moves
// with the pointer, within the limits the arrows keep.
void map_view_drag(map_view& view, const map_data& map, int width, int height, int columns, int rows);

// Shading: floors ranked into up to map_max_bands bands, the lowest first. Band 0 is drawn on the
// map's own background, the others on the dark PC colours on which every wall and mark colour
// keeps a contrast of at least 2:1.
constexpr int map_max_bands = 4;
// The band of each floor height (Build's z, larger is lower) among `band_count` bands: distinct
// heights ranked from the lowest, split evenly when there are more heights than bands.
std::vector<uint8_t> map_floor_bands(const std::vector<int32_t>& floor_z, int band_count);
// The PC colours (0-7) of the bands' backgrounds for a colour table, the map's own first.
std::vector<uint8_t> map_band_backgrounds(const attribute* colors);

// The drawing alone: the map's walls scaled into `width` x `height` cells at (x, y) relative to
// the origin, the aspect kept, with the player start and sprites marked. Braille cells hold a half
// block in video memory and name their dots in video's table of wide glyphs. Shaded, each cell
// takes the band of the sector its centre lies in.
void map_draw(const map_data& map, int x, int y, int width, int height, const attribute* colors,
              const map_view& view = map_view());

// The two lines of facts under the drawing. `tile_count`: the distinct tiles the map uses;
// `missing_art`: how many of them no installed art file holds, -1 when that is not known.
std::string map_facts_line(const map_data& map);
std::string map_tiles_line(size_t tile_count, int missing_art);

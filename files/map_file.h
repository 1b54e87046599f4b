#pragma once
// Reads Build map files (version 7 of the game, 8 and 9 of the source ports: the same records with
// larger limits). It only reads: nothing is ever written. Every count and index is checked against
// the bytes there are and against the other counts, so a damaged or foreign file gives a reason
// instead of records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct map_sector {
    int16_t wallptr, wallnum;
    int32_t ceilingz, floorz;
    int16_t ceilingstat, floorstat;
    int16_t ceilingpicnum, ceilingheinum;
    int8_t ceilingshade;
    uint8_t ceilingpal, ceilingxpanning, ceilingypanning;
    int16_t floorpicnum, floorheinum;
    int8_t floorshade;
    uint8_t floorpal, floorxpanning, floorypanning;
    uint8_t visibility, filler;
    int16_t lotag, hitag, extra;
};

struct map_wall {
    int32_t x, y;
    int16_t point2, nextwall, nextsector, cstat;
    int16_t picnum, overpicnum;
    int8_t shade;
    uint8_t pal, xrepeat, yrepeat, xpanning, ypanning;
    int16_t lotag, hitag, extra;
};

struct map_sprite {
    int32_t x, y, z;
    int16_t cstat, picnum;
    int8_t shade;
    uint8_t pal, clipdist, filler;
    uint8_t xrepeat, yrepeat;
    int8_t xoffset, yoffset;
    int16_t sectnum, statnum, ang, owner;
    int16_t xvel, yvel, zvel;
    int16_t lotag, hitag, extra;
};

struct map_data {
    int32_t version = 0;
    int32_t start_x = 0, start_y = 0, start_z = 0;
    int16_t start_angle = 0, start_sector = 0;
    std::vector<map_sector> sectors;
    std::vector<map_wall> walls;
    std::vector<map_sprite> sprites;
};

// Record sizes in the file.
constexpr size_t map_header_bytes = 20;
constexpr size_t map_sector_bytes = 40;
constexpr size_t map_wall_bytes = 32;
constexpr size_t map_sprite_bytes = 44;
// The largest map any accepted version can hold; bytes after the sprites are not part of the map.
constexpr size_t map_max_bytes =
    map_header_bytes + 6 + 4096 * map_sector_bytes + 16384 * map_wall_bytes + 16384 * map_sprite_bytes;

// Reads a map held in memory into `map`. True on success; else false with the reason in `reason`
// ("cut short in the walls", "wall 12: point2 is 300, the map has 200 walls"), `map` cleared.
bool map_read_bytes(const void* data, size_t size, map_data& map, std::string& reason);
// The same on a file at a DOS path (at most map_max_bytes are read).
bool map_read_file(const char* dos_path, map_data& map, std::string& reason);

// Facts for the preview.
struct map_bounds {
    int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // of the walls; all 0 without walls
};
map_bounds map_wall_bounds(const map_data& map);
// The distinct tile numbers the map shows, in ascending order: sector ceilings and floors, wall
// pictures, the over-pictures of masked and one-way walls, and sprites.
std::vector<int> map_tiles_used(const map_data& map);

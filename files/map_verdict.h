#pragma once
// What can play a map, from the files alone: the DOS game (map version 7 within its limits, every
// tile in the installed art or the package's) and EDuke32 (versions 7 to 9, its larger limits).
#include <cstdint>
#include <string>
#include <vector>

// The limits each target's engine takes.
struct engine_limits {
    int max_version, sectors, walls, sprites;
};
constexpr engine_limits dos_game_limits{7, 1024, 8192, 4096};
constexpr engine_limits eduke32_limits{9, 4096, 16384, 16384};

// Which tile numbers art files hold: ranges from their headers.
class tile_set {
public:
    void add_range(int first, int last);
    bool holds(int tile) const;
    bool empty() const { return ranges_.empty(); }
    void clear() { ranges_.clear(); }
    // A short fingerprint of the ranges, to tell whether the installed art changed.
    uint32_t fingerprint() const;

private:
    std::vector<std::pair<int, int>> ranges_;
};

struct map_verdict_input {
    int version = 0;
    int sectors = 0, walls = 0, sprites = 0;
    std::vector<int> tiles;       // the distinct tiles the map uses
    const tile_set* installed;    // the game's art; null or empty: the tiles cannot be judged
    const tile_set* brought;      // the package's own art; may be null
    std::string eduke32_command;  // a command of the package's CON that only EDuke32 knows
};

enum verdict_target : uint8_t { plays_dos = 1, plays_eduke32 = 2 };

struct map_verdict {
    uint8_t plays = 0;       // verdict_target bits
    std::string text;        // "DOS+EDuke32", "EDuke32: v9 map", "none: 5,100 walls"
    int missing_tiles = -1;  // tiles neither the installed art nor the package holds; -1 unknown
};

map_verdict map_verdict_of(const map_verdict_input& in);

// 5100 -> "5,100".
std::string thousands(long n);

/*
 * Judges which targets can play a map and words the answer. map_verdict_of keeps one fault per
 * target, looking first at engine limits, then at CON commands (DOS only), then at tiles, and sets
 * a target's bit when its fault stays empty. tile_set answers the tile question from number
 * ranges, both ends included.
 */
#include "files/map_verdict.h"

#include <algorithm>

void tile_set::add_range(int first, int last) {
    if (first <= last) ranges_.emplace_back(first, last);
}

bool tile_set::holds(int tile) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [tile](const auto& r) { return tile >= r.first && tile <= r.second; });
}

// Takes the ranges in the order they were added, so the same art has to be added in the same order
// to compare equal.
uint32_t tile_set::fingerprint() const {
    uint32_t h = 2166136261u;
    for (const auto& r : ranges_)
        for (int v : {r.first, r.second}) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
    return h;
}

std::string thousands(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in 5100 at i = 1, with 4 - 1 = 3
        // to go.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

namespace {

// Why a map is beyond an engine's limits, or "" when it is within them.
std::string over_limits(const map_verdict_input& in, const engine_limits& l) {
    if (in.version < 7 || in.version > l.max_version) return "v" + std::to_string(in.version) + " map";
    if (in.sectors > l.sectors) return thousands(in.sectors) + " sectors";
    if (in.walls > l.walls) return thousands(in.walls) + " walls";
    if (in.sprites > l.sprites) return thousands(in.sprites) + " sprites";
    return "";
}

int count_missing(const map_verdict_input& in) {
    if (!in.installed || in.installed->empty()) return -1;
    return static_cast<int>(std::count_if(in.tiles.begin(), in.tiles.end(), [&](int t) {
        return !in.installed->holds(t) && !(in.brought && in.brought->holds(t));
    }));
}

}  // namespace

map_verdict map_verdict_of(const map_verdict_input& in) {
    map_verdict v;
    v.missing_tiles = count_missing(in);
    // A count of -1 gives no fault either, so unjudged tiles do not speak against the map.
    const std::string art = v.missing_tiles > 0
        ? "needs " + std::to_string(v.missing_tiles) + (v.missing_tiles == 1 ? " tile of its own" : " tiles of its own")
        : "";
    std::string dos_fault = over_limits(in, dos_game_limits);
    if (dos_fault.empty() && !in.eduke32_command.empty()) dos_fault = "CON uses EDuke32 commands";
    std::string eduke_fault = over_limits(in, eduke32_limits);
    if (dos_fault.empty()) dos_fault = art;
    if (eduke_fault.empty()) eduke_fault = art;

    if (dos_fault.empty()) v.plays |= plays_dos;
    if (eduke_fault.empty()) v.plays |= plays_eduke32;
    // DOS alone cannot occur: its limits lie within EDuke32's and the tile fault is shared. The
    // last branch therefore means neither.
    if (v.plays == (plays_dos | plays_eduke32))
        v.text = "DOS+EDuke32";
    else if (v.plays == plays_eduke32)
        v.text = "EDuke32: " + dos_fault;
    else
        v.text = "none: " + eduke_fault;
    return v;
}

// The map reader on any bytes; whatever it accepts is drawn, so the drawing sees every map the
// reader lets through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/map_file.h"
#include "forms/map_preview.h"
#include "screen/screen.h"

namespace {

void read_and_draw(const uint8_t* data, size_t size) {
    map_data map;
    std::string reason;
    if (!map_read_bytes(data, size, map, reason)) {
        if (reason.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    map_tiles_used(map);
    map_draw(map, 1, 2, 78, 19, map_preview_colors);
    map_draw(map, 0, 0, 1, 1, map_preview_colors);
    map_facts_line(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool screen_ready = (screen_init(0xB800, 0), true);
    (void)screen_ready;
    read_and_draw(data, size);
    // The same bytes behind a version the reader takes, so the search gets past the header at once.
    if (size < 4) return 0;
    std::string versioned(reinterpret_cast<const char*>(data), size);
    versioned[0] = static_cast<char>(7 + data[0] % 3);
    versioned[1] = versioned[2] = versioned[3] = 0;
    read_and_draw(reinterpret_cast<const uint8_t*>(versioned.data()), size);
    return 0;
}

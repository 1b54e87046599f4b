/*
 * Decides from the headers alone which tile numbers a directory's art files cover. The directory
 * scan collects one range per file that passes the name and header checks, then tests the wanted
 * tiles against those ranges.
 */
#include "files/art_file.h"

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "files/le_bytes.h"
#include "platform/dos_files.h"

namespace {

int32_t field(const uint8_t* p) { return static_cast<int32_t>(le32(p)); }

// Relies on the caller's search pattern for the fixed letters; the length test makes indexes 5 to
// 7 valid.
bool name_is_tiles_art(const char* name) {
    // TILES, three digits, .ART: the names the engine opens.
    if (std::string(name).size() != 12) return false;
    for (int i = 5; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

bool art_read_header(const char* dos_path, art_header& header) {
    const int handle = dos_open(dos_path, O_RDONLY);
    if (handle < 0) return false;
    uint8_t bytes[art_header_bytes];
    const long n = dos_read(handle, bytes, sizeof bytes);
    dos_close(handle);
    // A failed read gives a negative count, which must be rejected before the cast turns it into a
    // huge size.
    return n > 0 && art_header_of(bytes, static_cast<size_t>(n), header);
}

bool art_header_of(const uint8_t* bytes, size_t size, art_header& header) {
    if (size < art_header_bytes) return false;
    // Filled before validation, so the caller's header changes even when the result is false.
    header = {field(bytes), field(bytes + 4), field(bytes + 8), field(bytes + 12)};
    return header.version == 1 && header.first_tile >= 0 && header.first_tile <= header.last_tile &&
        header.last_tile <= 32767;
}

int art_tiles_missing(const char* dir, const std::vector<int>& tiles) {
    std::vector<std::pair<int, int>> held;
    const std::string base = dir;
    dos_find_t found;
    for (int r = dos_findfirst((base + "TILES???.ART").c_str(), 0, &found); r == 0; r = dos_findnext(&found)) {
        art_header header;
        if (name_is_tiles_art(found.name) && art_read_header((base + found.name).c_str(), header))
            held.emplace_back(header.first_tile, header.last_tile);
    }
    if (held.empty()) return -1;
    int missing = 0;
    // Repeated tiles count each time: with only 0..255 held, {10, 300, 300} gives 2.
    for (int tile : tiles)
        if (std::none_of(held.begin(), held.end(),
                         [tile](const auto& r) { return tile >= r.first && tile <= r.second; }))
            ++missing;
    return missing;
}

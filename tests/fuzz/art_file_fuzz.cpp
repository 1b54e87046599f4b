// The art header reader on arbitrary bytes: what it accepts is a range of tiles that can exist.
#include <cstddef>
#include <cstdint>

#include "files/art_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    art_header h{};
    if (!art_header_of(data, size, h)) return 0;
    if (size < art_header_bytes || h.version != 1 || h.first_tile < 0 || h.first_tile > h.last_tile ||
        h.last_tile > 32767)
        __builtin_trap();
    return 0;
}

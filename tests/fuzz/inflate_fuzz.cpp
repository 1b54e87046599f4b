// The DEFLATE reader on any bytes: read whole and in small pieces it must reach the same end, and
// never give more than the limit. The first byte picks the limit and the size of the pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t limit = data[0] & 0x80 ? SIZE_MAX : size_t(data[0]) << 6;
    const size_t piece = 1 + (data[0] & 7);
    ++data;
    --size;

    std::vector<uint8_t> whole, pieces;
    std::string whole_reason, pieces_reason;
    const bool whole_ok = inflate_raw(data, size, limit, whole, whole_reason);
    size_t at = 0;
    const inflate_input next = [&](const uint8_t*& chunk) -> size_t {
        const size_t n = std::min(piece, size - at);
        chunk = data + at;
        at += n;
        return n;
    };
    const bool pieces_ok = inflate_raw(next, limit, pieces, pieces_reason);

    if (whole_ok != pieces_ok || whole != pieces || whole_reason != pieces_reason) __builtin_trap();
    if (whole.size() > limit) __builtin_trap();
    if (!whole_ok && (whole_reason.empty() || !whole.empty())) __builtin_trap();
    return 0;
}

// Terminal input decoding: any bytes, split anywhere, give the same keys and mouse events as when
// they come whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace {

// Flattens events into plain numbers so that two runs compare with one operator. A mouse event
// adds a word of action, button and modifiers, then its column and row.
std::vector<uint16_t> words(const std::vector<key_event>& events) {
    std::vector<uint16_t> out;
    for (const key_event& e : events) {
        out.push_back(bios_key_of(e));
        if (e.key != term_key::mouse) continue;
        out.push_back(static_cast<uint16_t>(static_cast<int>(e.mouse.action) << 8 | e.mouse.button | e.mods << 4));
        out.push_back(static_cast<uint16_t>(e.mouse.column));
        out.push_back(static_cast<uint16_t>(e.mouse.row));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the cut and is not fed itself: with size 5 and a first byte of 7, the
    // remaining four bytes are split 2 and 2.
    size_t split = data[0] % size;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    if (split > n) split = n;

    key_decoder whole, parts;
    whole.declare("\x1b\t", term_key::tab, mod_shift);
    parts.declare("\x1b\t", term_key::tab, mod_shift);
    std::vector<key_event> a, b;
    whole.feed(bytes, n, a);
    // The timeout settles a sequence left open at the end of the input, so nothing may be pending
    // after it.
    whole.timeout(a);
    parts.feed(bytes, split, b);
    parts.feed(bytes + split, n - split, b);
    parts.timeout(b);
    if (whole.pending() || parts.pending() || words(a) != words(b)) std::abort();
    return 0;
}

// The release-text reader on arbitrary bytes: it reads a text or says why not, and what it gives
// is screen text: values of at most 70 bytes without control characters, names without any.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/release_text.h"

namespace {

bool has_control(const std::string& s, bool line_ends_allowed) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && !(line_ends_allowed && (c == '\n' || c == '\t'))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    release_fields f;
    std::string reason;
    const bool ok = release_text_read(data, size, f, reason);
    if (ok != reason.empty()) __builtin_trap();
    if (!ok && f.any()) __builtin_trap();
    for (const std::string* v : {&f.title, &f.author, &f.episode_level})
        if (v->size() > 70 || has_control(*v, false)) __builtin_trap();
    if (has_control(text_to_screen(data, size), true)) __builtin_trap();
    if (has_control(name_to_screen(std::string(reinterpret_cast<const char*>(data), size)), false)) __builtin_trap();
    return 0;
}

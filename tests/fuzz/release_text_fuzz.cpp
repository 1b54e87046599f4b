// The release-text reader on arbitrary bytes: it reads a text or says why not, and what it gives
// is screen text (CP437 bytes, one per character): values of at most 70 bytes on one line, never
// longer than the bytes they came from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/release_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    release_fields f;
    std::string reason;
    const bool ok = release_text_read(data, size, f, reason);
    if (ok != reason.empty()) __builtin_trap();
    if (!ok && f.any()) __builtin_trap();
    for (const std::string* v : {&f.title, &f.author, &f.episode_level})
        if (v->size() > 70 || v->find('\n') != std::string::npos) __builtin_trap();
    if (text_to_screen(data, size).size() > size) __builtin_trap();
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (name_to_screen(name).size() > size) __builtin_trap();
    return 0;
}

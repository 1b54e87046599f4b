// The archive reader on arbitrary bytes, with every option; the file-name compare on the same
// bytes taken as a pattern and a name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "setup/fnamecmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (unsigned options = 0; options < 4; ++options) {
        unsigned n = 0;
        for (archive_entry* e = archive_read_bytes(data, size, options); e; e = e->next) {
            if (std::memchr(e->name, 0, sizeof e->name) == nullptr) __builtin_trap();
            ++n;
        }
        (void)n;
        archive_free();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string pattern = text.substr(0, text.find('\n'));
    char compiled[fname_size];
    fname_compile(pattern.c_str(), compiled);
    fname_prepare(text.c_str() + (pattern.size() < text.size() ? pattern.size() + 1 : text.size()));
    fname_match(compiled);
    return 0;
}

// The key/value reader on arbitrary bytes: indexing in place, lookups and value conversions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/asc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    asc_file file(asc_file::from_memory, data, size);

    // Keys taken from the input itself, so that lookups also hit; then the settings' own keys.
    std::string keys[8];
    // A key ends at '=', at a newline or after 120 bytes, and the byte it stopped at is skipped.
    // From "ab=cd\n" come "ab" and "cd"; start then stays at size and the other six keys are
    // empty.
    size_t start = 0;
    for (std::string& key : keys) {
        size_t end = start;
        while (end < size && end - start < 120 && data[end] != '=' && data[end] != '\n') ++end;
        key.assign(reinterpret_cast<const char*>(data) + start, end - start);
        key = key.c_str();  // up to a NUL byte, as the reader sees it
        start = end + 1 < size ? end + 1 : size;
    }
    static const char* const fixed[] = {"Selected", "Colors", "Map_path", "Args", "", "View_bookmark_10"};

    const int16_t members[] = {0, 1, 12, -3, 32767};
    for (int16_t member : members) {
        file.set_member(member);
        for (int p = 0; p < 3; ++p) {
            file.set_prefix(p == 0 ? nullptr : p == 1 ? "quick_" : keys[0].c_str());
            for (int k = 0; k < 14; ++k) {
                const char* key = k < 8 ? keys[k].c_str() : fixed[k - 8];
                char text[16];
                // With no NUL in the buffer beforehand, one found afterwards shows that rw_str
                // wrote a value. That must happen exactly when find knows the key under the same
                // member and prefix.
                std::memset(text, 'x', sizeof text);
                file.rw_str(key, text, sizeof text);
                bool found = file.find(key) != nullptr;
                if (found != (std::memchr(text, '\0', sizeof text) != nullptr)) __builtin_trap();
                char* alloc = nullptr;
                // The limit of 128 counts the NUL, so at most 127 characters may come back. The
                // pointer may also stay null, which free accepts.
                file.rw_str_alloc(key, alloc, 128);
                if (alloc != nullptr && std::strlen(alloc) > 127) __builtin_trap();
                std::free(alloc);
                // The starting value 5 lies inside each range used below, so a value that is left
                // alone passes the check as well.
                int16_t i = 5;
                file.rw_int(key, i, -10, 10);
                if (i < -10 || i > 10) __builtin_trap();
                uint16_t u = 5;
                file.rw_unsigned(key, u, 1, 1000);
                if (u < 1 || u > 1000) __builtin_trap();
                uint8_t b = 5;
                file.rw_byte(key, b, 0, 39);
                if (b > 39) __builtin_trap();
                uint8_t colors[19];
                file.rw_hex(key, colors, sizeof colors);
            }
        }
    }
    return 0;
}

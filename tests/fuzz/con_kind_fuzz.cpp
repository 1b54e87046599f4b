// CON recognition on arbitrary bytes: words and lines never overrun their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/con_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    char word[con_word_size];
    for (const char* p = text.c_str(); *p;) {
        const char* next = read_word(p, word);
        if (next == p) ++next;  // a character above 'z' starts no word
        p = next;
    }
    classify_con_head(text.data(), size);
    if (size == 0) return 0;
    if (FILE* f = fmemopen(text.data(), size, "r")) {
        classify_con_stream(f);
        std::fclose(f);
    }
    return 0;
}

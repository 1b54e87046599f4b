// The text loader on arbitrary files: every line it keeps is terminated, short enough, numbered in
// order and linked both ways; marking a search over it stays within the lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/dos_files.h"
#include "viewers/lines.h"
#include "viewers/ssearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/lines_fuzz.XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        drives_set("C=" + dir);
        dos_setdrive(3);
    }
    FILE* f = std::fopen((dir + "/F.TXT").c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    text_line* first = lines_load("C:\\F.TXT");
    unsigned expected = 1;
    const text_line* previous = nullptr;
    for (const text_line* line = first; line; line = line->next) {
        if (line->previous != previous) std::abort();
        if (line->number != expected++) std::abort();
        if (std::strlen(line->text) >= static_cast<size_t>(lines_max_length) + 8) std::abort();
        previous = line;
    }
    if (first) {
        search_mark(first, "\"a b\" *c? _d#");
        lines_free(first);
    }
    return 0;
}

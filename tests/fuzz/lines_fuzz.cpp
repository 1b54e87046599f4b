// The text loader on arbitrary files: every line it keeps is terminated, short enough, numbered in
// order and linked both ways; marking a search over it stays within the lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_files.h"
#include "platform/drives.h"
#include "viewers/lines.h"
#include "viewers/ssearch.h"

namespace {

std::string dir;

// The scratch directory goes when the fuzzer ends.
void remove_scratch() {
    if (dir.empty()) return;
    std::remove((dir + "/F.TXT").c_str());
    rmdir(dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (dir.empty()) {
        char tmpl[] = "/tmp/lines_fuzz.XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::atexit(remove_scratch);
        // The drive table makes its drive current; the fuzzer's own relative paths (the corpus,
        // its findings) must keep meaning the directory it was started in.
        char here[4096];
        if (!getcwd(here, sizeof here)) std::abort();
        drives_set("C=" + dir);
        if (chdir(here) != 0) std::abort();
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

// The text viewer's loading and searching on large files, against grep on the same file.
//
//   load_and_mark_5mb      load 5 MB in 65,000 lines and mark the lines holding one word
//   grep_ci_5mb            grep -ci WORD on the same file (the goal: load_and_mark within 5x)
//   star_pattern_255       *a*a*a*a*a*a*a*a*b over 65,000 lines of 255 letters a (goal < 60 ms: no slower than before)
//   star_pattern_87        *a repeated 43 times and b (87 characters, the longest search a view
//                          keeps) over the same lines (goal < 0.3 s)
//   grep_star_pattern_87   grep -ci with the same pattern as a regular expression on the same file
//                          (the goal: star_pattern_87 within 2x)
//   load_5mb               load the 5 MB file into a view and free it
//   grep_lines_5mb         grep -c ^ on the same file (the goal: load_5mb within 2x)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"
#include "viewers/lines.h"
#include "viewers/ssearch.h"

namespace fs = std::filesystem;

namespace {

struct bench_files {
    temp_tree tree;
    std::string dir = tree.root();
    std::string text_host;
    std::string letters_host;
    bench_files() {
        text_host = dir + "/BIG.TXT";
        letters_host = dir + "/LETTERS.TXT";

        // 65,000 lines of words, about 80 characters each; one line in 50 holds the word.
        const char* words[] = {"the",    "map",     "duke", "nukem",  "build",   "editor",  "sector",  "wall",
                               "sprite", "texture", "tile", "player", "monster", "shotgun", "respawn", "episode",
                               "secret", "switch",  "door", "lift",   "water",   "lava",    "ammo",    "medkit"};
        std::mt19937 rng(42);
        std::ofstream text(text_host, std::ios::binary);
        for (int line = 0; line < 65000; ++line) {
            std::string s;
            while (s.size() < 76) {
                s += words[rng() % (sizeof words / sizeof words[0])];
                s += rng() % 8 == 0 ? "\t" : " ";
            }
            if (line % 50 == 0) s += "Reactor";
            text << s << "\r\n";
        }
        text.close();
        std::ofstream letters(letters_host, std::ios::binary);
        const std::string a(255, 'a');
        for (int line = 0; line < 65000; ++line) letters << a << '\n';
        letters.close();
        drives_set("C=" + dir);
    }
};

bench_files& files() {
    static bench_files f;
    return f;
}

void load_and_mark_5mb(benchmark::State& state) {
    files();
    long marked = 0;
    for (auto _ : state) {
        text_line* first = lines_load("C:\\BIG.TXT");
        marked = search_mark(first, "reactor");
        lines_free(first);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(files().text_host));
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(load_and_mark_5mb)->Unit(benchmark::kMillisecond);

// Runs a grep that prints a count, as a reference.
void grep_count(benchmark::State& state, const std::string& arguments, const std::string& host) {
    const std::string command = "grep " + arguments + " '" + host + "'";
    long count = 0;
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        if (!p || std::fscanf(p, "%ld", &count) != 1) state.SkipWithError("grep did not run");
        if (p) pclose(p);
    }
    state.counters["marked"] = static_cast<double>(count);
}

void grep_ci_5mb(benchmark::State& state) { grep_count(state, "-ci reactor", files().text_host); }
BENCHMARK(grep_ci_5mb)->Unit(benchmark::kMillisecond);

void load_5mb(benchmark::State& state) {
    files();
    for (auto _ : state) {
        text_line* first = lines_load("C:\\BIG.TXT");
        if (!first) state.SkipWithError("not loaded");
        lines_free(first);
    }
}
BENCHMARK(load_5mb)->Unit(benchmark::kMillisecond);

void grep_lines_5mb(benchmark::State& state) { grep_count(state, "-c ^", files().text_host); }
BENCHMARK(grep_lines_5mb)->Unit(benchmark::kMillisecond);

void star_pattern_255(benchmark::State& state) {
    files();
    text_line* first = lines_load("C:\\LETTERS.TXT");
    long marked = -1;
    for (auto _ : state) marked = search_mark(first, "*a*a*a*a*a*a*a*a*b");
    lines_free(first);
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(star_pattern_255)->Unit(benchmark::kMillisecond);

void star_pattern_87(benchmark::State& state) {
    files();
    text_line* first = lines_load("C:\\LETTERS.TXT");
    std::string search;
    for (int i = 0; i < 43; ++i) search += "*a";
    search += 'b';
    long marked = -1;
    for (auto _ : state) marked = search_mark(first, search.c_str());
    lines_free(first);
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(star_pattern_87)->Unit(benchmark::kMillisecond);

// *a*a...*ab reads a, then 42 times "anything, a", then b.
void grep_star_pattern_87(benchmark::State& state) {
    std::string regex = "a";
    for (int i = 0; i < 42; ++i) regex += ".*a";
    regex += 'b';
    grep_count(state, "-ci '" + regex + "'", files().letters_host);
}
BENCHMARK(grep_star_pattern_87)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

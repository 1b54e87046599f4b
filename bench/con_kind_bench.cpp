// Recognition of a 100 MB binary file named *.CON: it must stop after 100 lines (here: pieces of a
// line without line ends), so its time does not depend on the file's size. The 1 KB file beside
// it shows the fixed cost; both should be within a small factor of each other.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frontend/con_kind.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

struct bench_dir {
    temp_tree tree;
    std::string root = tree.root();
    bench_dir() {
        drives_set("C=" + root);
        write("BIG.CON", size_t(100) << 20, false);
        write("BIGLINES.CON", size_t(100) << 20, true);
        write("SMALL.CON", 1024, false);
    }
    // Random bytes; with `lines` a line end every 80 bytes or so, else none at all.
    void write(const char* name, size_t size, bool lines) const {
        std::mt19937_64 rng(7);
        std::vector<char> block(1 << 20);
        std::ofstream out(root + "/" + name, std::ios::binary);
        for (size_t done = 0; done < size; done += block.size()) {
            for (size_t i = 0; i < block.size(); ++i) {
                char c = static_cast<char>(rng());
                if (!lines && c == '\n') c = 'x';
                if (lines && i % 80 == 79) c = '\n';
                block[i] = c;
            }
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        }
    }
};

const bench_dir& files() {
    static bench_dir dir;
    return dir;
}

void classify(benchmark::State& state, const char* path) {
    files();
    for (auto _ : state) benchmark::DoNotOptimize(classify_con_file(path));
}

}  // namespace

BENCHMARK_CAPTURE(classify, binary_100mb_no_line_ends, "C:\\BIG.CON")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(classify, binary_100mb_short_lines, "C:\\BIGLINES.CON")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(classify, small_1kb, "C:\\SMALL.CON")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

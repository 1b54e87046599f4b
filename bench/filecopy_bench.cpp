// Copy of a 100 MB file: copy_file (56 KB chunks through the DOS services) against the host's
// `cp` on the same files in the same run. Goal: copy_file within twice the time of cp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frontend/filecopy.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t file_size = size_t(100) << 20;

// Writes one source file of random bytes to drive C, which both copies then read. The fixed seed
// gives the same contents on every run, and the stream closes at the end of the constructor,
// before any timing.
struct bench_dir {
    temp_tree tree;
    std::string root = tree.root();
    bench_dir() {
        drives_set("C=" + root);
        std::mt19937_64 rng(11);
        std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
        std::ofstream out(root + "/BIG.MAP", std::ios::binary);
        // A block is 131,072 values of 8 bytes, 1 MB, so 100 passes give exactly file_size.
        for (size_t done = 0; done < file_size; done += block.size() * sizeof(uint64_t)) {
            for (auto& v : block) v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
};

const bench_dir& files() {
    static bench_dir dir;
    return dir;
}

void copy_file_100mb(benchmark::State& state) {
    // Creates the source outside the timed loop.
    files();
    for (auto _ : state) {
        // COPY.MAP is not removed between passes, so from the second pass on the target name
        // already exists.
        if (copy_file("C:\\BIG.MAP", "C:\\COPY.MAP") != 0) state.SkipWithError("copy_file failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}

void cp_100mb(benchmark::State& state) {
    // The quotes keep a root with spaces in one piece for the shell.
    const std::string command = "cp '" + files().root + "/BIG.MAP' '" + files().root + "/CP.MAP'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}

}  // namespace

// cp works in a child process, whose processor time is not the benchmark's own, so both are
// compared by wall time.
BENCHMARK(copy_file_100mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cp_100mb)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

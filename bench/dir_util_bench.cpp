// Directory listings as the picker and the setup program's disk search make them: reading a
// directory of 2000 files with a mask, sorting the list, and matching names against a mask list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/dir_sort.h"
#include "files/dir_util.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

// Fills a C: drive once with 2000 small files in \MAPS, then times three listing jobs on it. The
// jobs share the global dir_list: dir_read fills it, dir_sort or the mark and prune pair works on
// it, and dir_free must release it before the next pass reads again.
struct bench_dir {
    temp_tree tree;
    std::string root = tree.root();
    bench_dir() {
        fs::create_directories(root + "/MAPS");
        for (int i = 0; i < 2000; ++i) {
            char name[16];
            // 7919 shares no factor with 100000, so the 2000 numbers are distinct but out of
            // order: i = 1 gives 07919, i = 13 gives 02947. Every third file is a MAP, 667 in all.
            snprintf(name, sizeof name, "M%05d.%s", (i * 7919) % 100000, i % 3 == 0 ? "MAP" : "TXT");
            std::ofstream(root + "/MAPS/" + name) << i;
        }
        drives_set("C=" + root);
    }
};

bench_dir& dir() {
    static bench_dir d;
    return d;
}

void BM_dir_read_masked(benchmark::State& state) {
    // Builds the files before the timed loop starts; later calls find them ready.
    dir();
    for (auto _ : state) {
        int n = dir_read(&dir_list, "C:\\MAPS\\*.MAP", "*.*", dir_class_all);
        benchmark::DoNotOptimize(n);
        // Freeing is inside the timing here, unlike in the two benchmarks below.
        dir_free(dir_list);
    }
}
BENCHMARK(BM_dir_read_masked)->Unit(benchmark::kMillisecond);

void BM_dir_sort_by_name(benchmark::State& state) {
    dir();
    for (auto _ : state) {
        state.PauseTiming();
        // Read afresh each pass, untimed, so that the sort never gets a list it has already
        // ordered.
        dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", dir_class_all);
        state.ResumeTiming();
        dir_sort(cmp_by_name);
        state.PauseTiming();
        dir_free(dir_list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_dir_sort_by_name)->Unit(benchmark::kMicrosecond);

void BM_mark_and_prune(benchmark::State& state) {
    dir();
    for (auto _ : state) {
        state.PauseTiming();
        dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", dir_class_all);
        state.ResumeTiming();
        // Only *.MAP matches here; the 1333 TXT names are tried against all eight masks without
        // success. The same 0x40 goes to dir_prune.
        dir_mark_masks(dir_list, "*.rts TILES*.ART *.VOC *.MID *.ANM *.MAP demo1.dmo demo2.dmo", 0x40);
        dir_prune(&dir_list, 0x40, 0, 0);
        state.PauseTiming();
        dir_free(dir_list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_mark_and_prune)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

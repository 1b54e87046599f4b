// Listing and path translation on a directory of many long host names (the setup program's disk
// search lists every directory of every drive).
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct big_dir {
    temp_tree tree;
    std::string root = tree.root();
    explicit big_dir(int files) {
        fs::create_directories(root + "/Games/Duke Nukem 3D/Maps");
        for (int i = 0; i < files; ++i)
            std::ofstream(root + "/Games/Duke Nukem 3D/Maps/User Map Number " + std::to_string(i) + ".map") << "x";
        drives_set("C=" + root);
    }
};

void BM_FindAll(benchmark::State& state) {
    big_dir dir(int(state.range(0)));
    for (auto _ : state) {
        dos_find_t f;
        int n = 0;
        for (int rc = dos_findfirst("C:\\GAMES\\DUKENU~1\\MAPS\\*.*", 0x17, &f); rc == 0; rc = dos_findnext(&f)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAll)->Arg(100)->Arg(2000);

void BM_DosToHost(benchmark::State& state) {
    big_dir dir(int(state.range(0)));
    for (auto _ : state) {
        std::string host;
        bool ok = dos_to_host("C:\\GAMES\\DUKENU~1\\MAPS\\USERMA~9.MAP", host);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_DosToHost)->Arg(100)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();

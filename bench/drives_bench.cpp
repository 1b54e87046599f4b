// Listing and path translation on a directory of many long host names (the setup program's disk
// search lists every directory of every drive).
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct big_dir {
    temp_tree tree;
    std::string root = tree.root();
    std::string maps;  // the DOS path of the directory, by the 8.3 names the platform gives
    std::string map9;  // one file's DOS path
    explicit big_dir(int files) {
        fs::create_directories(root + "/Games/Duke Nukem 3D/Maps");
        for (int i = 0; i < files; ++i)
            std::ofstream(root + "/Games/Duke Nukem 3D/Maps/User Map Number " + std::to_string(i) + ".map") << "x";
        drives_set("C=" + root);
        host_to_dos(root + "/Games/Duke Nukem 3D/Maps", maps);
        host_to_dos(root + "/Games/Duke Nukem 3D/Maps/User Map Number 9.map", map9);
    }
};

void BM_FindAll(benchmark::State& state) {
    big_dir dir(int(state.range(0)));
    const std::string pattern = dir.maps + "\\*.*";
    int n = 0;
    for (auto _ : state) {
        dos_find_t f;
        n = 0;
        for (int rc = dos_findfirst(pattern.c_str(), 0x17, &f); rc == 0; rc = dos_findnext(&f)) ++n;
        benchmark::DoNotOptimize(n);
    }
    if (n != state.range(0) + 2) state.SkipWithError("the search did not find every file");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindAll)->Arg(100)->Arg(2000);

void BM_DosToHost(benchmark::State& state) {
    big_dir dir(int(state.range(0)));
    std::string host;
    for (auto _ : state) {
        bool ok = dos_to_host(dir.map9.c_str(), host);
        benchmark::DoNotOptimize(ok);
    }
    if (access(host.c_str(), F_OK) != 0) state.SkipWithError("the path does not lead to the file");
}
BENCHMARK(BM_DosToHost)->Arg(100)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();

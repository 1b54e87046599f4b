// Listing and path translation on a directory of many long host names (the setup program's disk
// search lists every directory of every drive).
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/host_dir.h"
#include "tests/unit/support/temp_drives.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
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

// Aliases for a directory whose names all share one stem and extension ("user map 000017.map"),
// past the 65,536 values of the four-digit form: the time should grow with the names alone.
void aliases(benchmark::State& state, int names) {
    host_listing l;
    for (int i = 0; i < names; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "user map %06d.map", i);
        l.entries.push_back({buf, ""});
    }
    l.facts.resize(l.entries.size());
    for (auto _ : state) benchmark::DoNotOptimize(host_assign_short_names(l));
    state.counters["names"] = names;
}
void BM_aliases_70000(benchmark::State& state) { aliases(state, 70000); }
void BM_aliases_300000(benchmark::State& state) { aliases(state, 300000); }
BENCHMARK(BM_aliases_70000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_aliases_300000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();

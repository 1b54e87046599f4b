// Listing and path translation on a directory of many long host names (the setup program's disk
// search lists every directory of every drive).
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/host_dir.h"
#include "tests/unit/support/temp_drives.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// 2,000 files moved from an unpacking folder into the game directory above it, as a play installs
// them, and back on the next round: through dos_rename against bare rename(2) of the same host paths.
struct rename_dirs {
    temp_tree tree;
    std::string root = tree.root();
    static constexpr int files = 2000;
    std::vector<std::string> dos_in, dos_out, host_in, host_out;
    rename_dirs() {
        fs::create_directories(root + "/DUKE3D/TEMP.$$$");
        for (int i = 0; i < files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "S%05d.VOC", i);
            std::ofstream(root + "/DUKE3D/TEMP.$$$/" + name) << "x";
            dos_in.push_back(std::string("C:\\DUKE3D\\TEMP.$$$\\") + name);
            dos_out.push_back(std::string("C:\\DUKE3D\\") + name);
            host_in.push_back(root + "/DUKE3D/TEMP.$$$/" + name);
            host_out.push_back(root + "/DUKE3D/" + name);
        }
        drives_set("C=" + root);
    }
};

template <typename Move>
void renames(benchmark::State& state, const std::vector<std::string>& in, const std::vector<std::string>& out,
             Move move) {
    bool forth = true;
    for (auto _ : state) {
        const std::vector<std::string>& from = forth ? in : out;
        const std::vector<std::string>& to = forth ? out : in;
        for (size_t i = 0; i < from.size(); ++i)
            if (move(from[i].c_str(), to[i].c_str()) != 0) {
                state.SkipWithError(std::strerror(errno));
                return;
            }
        forth = !forth;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void BM_dos_rename_2000(benchmark::State& state) {
    rename_dirs d;
    renames(state, d.dos_in, d.dos_out, dos_rename);
}
BENCHMARK(BM_dos_rename_2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_rename_2000(benchmark::State& state) {
    rename_dirs d;
    renames(state, d.host_in, d.host_out, [](const char* a, const char* b) { return ::rename(a, b); });
}
BENCHMARK(BM_rename_2000)->Unit(benchmark::kMillisecond)->UseRealTime();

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

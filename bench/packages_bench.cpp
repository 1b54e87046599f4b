// Installing and removing a package (install_and_play from a directory, with a stand-in game that
// ends at once) against `cp` of the same files into the game directory plus `rm` of them, in the
// same run: 200 files of 1 MB, 500 and 2,000 files of 4 KB, and 10,000 files of 1 KB. Goal:
// install_and_play within twice the time of cp and rm at every size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/game_tree.h"
#include "forms/window.h"
#include "frontend/packages.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/drives.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

struct bench_dir {
    temp_tree tree;
    std::string root = tree.root();
    int count = 0;
    size_t size = 0;
    std::string glob;  // the package's files in the game directory, for rm
    bench_dir(int file_count, size_t file_size, const char* name_format, const char* name_glob)
        : count(file_count), size(file_size), glob(name_glob) {
        fs::create_directories(root + "/DUKE3D");
        fs::create_directories(root + "/PKG");
        fs::create_directories(root + "/PROG");
        std::ofstream(root + "/PROG/MUVO") << "";
        std::ofstream(root + "/DUKE3D/DUKE3D.EXE") << "#!/bin/sh\nexit 0\n";
        ::chmod((root + "/DUKE3D/DUKE3D.EXE").c_str(), 0755);
        std::ofstream(root + "/PKG/BIG.MAP") << "map";
        std::mt19937_64 rng(7);
        std::vector<uint64_t> block((file_size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
        for (int i = 0; i < file_count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, name_format, i);
            for (auto& v : block) v = rng();
            std::ofstream(root + "/PKG/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(file_size));
        }
    }
    // Drives and settings for this tree (every case has its own).
    void mount() const { mount_game_tree(root); }
    bool game_dir_clean() const { return game_tree_clean(root); }
};

const bench_dir& tree_200x1mb() {
    static bench_dir dir(200, size_t(1) << 20, "TILES%03d.ART", "TILES*.ART");
    return dir;
}
const bench_dir& tree_500x4kb() {
    static bench_dir dir(500, 4096, "S%05d.VOC", "S*.VOC");
    return dir;
}
const bench_dir& tree_2000x4kb() {
    static bench_dir dir(2000, 4096, "S%05d.VOC", "S*.VOC");
    return dir;
}
const bench_dir& tree_10000x1kb() {
    static bench_dir dir(10000, 1024, "S%05d.VOC", "S*.VOC");
    return dir;
}

void install_and_remove(benchmark::State& state, const bench_dir& files) {
    files.mount();
    map_slot slot{};
    for (auto _ : state) install_and_play("C:\\PKG\\", slot);
    if (!files.game_dir_clean()) state.SkipWithError("the package's files were left behind");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.count * int64_t(files.size)));
}

void cp_and_rm(benchmark::State& state, const bench_dir& files) {
    const std::string& root = files.root;
    const std::string command = "cd '" + root + "/PKG' && cp -- * '" + root + "/DUKE3D/' && cd '" + root +
        "/DUKE3D' && rm -f -- " + files.glob + " BIG.MAP";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp or rm failed");
    }
    if (!files.game_dir_clean()) state.SkipWithError("the copies were left behind");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.count * int64_t(files.size)));
}

// The same play with its journal beside the program, as the front end runs it: one atomic write
// of the plan and one short line per installed file.
void install_and_remove_200mb_journalled(benchmark::State& state) {
    const bench_dir& files = tree_200x1mb();
    set_own_program_path("C:\\PROG\\MUVO");
    install_and_remove(state, files);
    if (fs::exists(files.root + "/PROG/MUVOPLAY.JNL")) state.SkipWithError("the journal was left behind");
    set_own_program_path("");
}

void install_and_remove_200mb(benchmark::State& state) { install_and_remove(state, tree_200x1mb()); }
void cp_and_rm_200mb(benchmark::State& state) { cp_and_rm(state, tree_200x1mb()); }
void install_and_remove_500x4kb(benchmark::State& state) { install_and_remove(state, tree_500x4kb()); }
void cp_and_rm_500x4kb(benchmark::State& state) { cp_and_rm(state, tree_500x4kb()); }
void install_and_remove_2000x4kb(benchmark::State& state) { install_and_remove(state, tree_2000x4kb()); }
void cp_and_rm_2000x4kb(benchmark::State& state) { cp_and_rm(state, tree_2000x4kb()); }
void install_and_remove_10000x1kb(benchmark::State& state) { install_and_remove(state, tree_10000x1kb()); }
void cp_and_rm_10000x1kb(benchmark::State& state) { cp_and_rm(state, tree_10000x1kb()); }

}  // namespace

BENCHMARK(install_and_remove_200mb_journalled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(install_and_remove_200mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cp_and_rm_200mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(install_and_remove_500x4kb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cp_and_rm_500x4kb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(install_and_remove_2000x4kb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cp_and_rm_2000x4kb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(install_and_remove_10000x1kb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(cp_and_rm_10000x1kb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();

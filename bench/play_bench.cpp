// The whole play of a zip, as F2 runs it (the packages' entry points: the real unzip on its pseudo-terminal, the
// install, a stand-in game that ends at once, the removal), against `unzip -q -j -o` of the same
// zip into the game directory plus `rm` of its files, in the same run: 500 files of 4 KB, 10,000 of
// 1 KB and 40,000 of 256 bytes, on all CPUs and on one (the play and its reference alike).
// Goal: within 1.5x on all CPUs and 2x on one, at every size. unzip_mv_rm_N is the floor of the
// play's way (unpack aside, move in, remove), for comparison only.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/game_tree.h"
#include "bench/one_cpu.h"
#include "files/dir_util.h"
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

struct play_tree {
    temp_tree tree;
    std::string root = tree.root();
    int count;
    play_tree(int file_count, size_t file_size) : count(file_count) {
        fs::create_directories(root + "/DUKE3D");
        fs::create_directories(root + "/PROG");
        const std::string stage = root + "/STAGE";
        fs::create_directories(stage);
        std::ofstream(root + "/PROG/MUVO") << "";
        std::ofstream(root + "/DUKE3D/DUKE3D.EXE") << "#!/bin/sh\nexit 0\n";
        ::chmod((root + "/DUKE3D/DUKE3D.EXE").c_str(), 0755);
        std::ofstream(stage + "/BIG.MAP") << "map";
        std::mt19937_64 rng(7);
        std::vector<uint64_t> block((file_size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
        for (int i = 0; i < file_count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "S%05d.VOC", i);
            for (auto& v : block) v = rng();
            std::ofstream(stage + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(file_size));
        }
        const std::string zip = "cd '" + stage + "' && find . -type f | zip -q -j -1 '" + root + "/PKG.ZIP' -@";
        if (std::system(zip.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
        fs::remove_all(stage);
    }
    void mount() const { mount_game_tree(root); }
    bool game_dir_clean() const { return game_tree_clean(root); }
};

const play_tree& tree_of(int count) {
    static const play_tree small(500, 4096), medium(10000, 1024), large(40000, 256);
    return count == 500 ? small : count == 10000 ? medium : large;
}

void play_zip(benchmark::State& state, int count, bool one) {
    const play_tree& files = tree_of(count);
    std::optional<one_cpu> pin;
    if (one) pin.emplace();
    files.mount();
    set_own_program_path("C:\\PROG\\MUVO");
    map_slot slot{};
    std::strcpy(slot.Map_path, "C:\\PKG.ZIP");
    // As F2 plays a zip: unpack into the temporary directory, install and play, remove.
    for (auto _ : state) {
        char t[path_buf_size];
        if (unzip_package(slot.Map_path, t) < 0) state.SkipWithError("not unpacked");
        install_and_play(t, slot);
        if (t[0] != '\0') remove_temp_dir(t);
    }
    set_own_program_path("");
    if (!files.game_dir_clean()) state.SkipWithError("the package's files were left behind");
    state.counters["files"] = files.count;
}

void unzip_and_rm(benchmark::State& state, int count, bool one) {
    const play_tree& files = tree_of(count);
    std::optional<one_cpu> pin;
    if (one) pin.emplace();
    const std::string& root = files.root;
    const std::string command = "unzip -q -j -o '" + root + "/PKG.ZIP' -d '" + root + "/DUKE3D' && cd '" + root +
        "/DUKE3D' && rm -f -- S*.VOC BIG.MAP";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip or rm failed");
    if (!files.game_dir_clean()) state.SkipWithError("the files were left behind");
    state.counters["files"] = files.count;
}

// The floor of a play that unpacks beside the game and moves the files in: `unzip -q` into a
// temporary directory, `mv` of its files into the game directory, `rm` of them.
void unzip_mv_rm(benchmark::State& state, int count, bool one) {
    const play_tree& files = tree_of(count);
    std::optional<one_cpu> pin;
    if (one) pin.emplace();
    const std::string game = files.root + "/DUKE3D";
    const std::string command = "mkdir -p '" + game + "/UNPACKED' && unzip -q -j -o '" + files.root + "/PKG.ZIP' -d '" +
        game + "/UNPACKED' && cd '" + game + "' && mv UNPACKED/* . && rm -f -- S*.VOC BIG.MAP && rmdir UNPACKED";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip, mv or rm failed");
    if (!files.game_dir_clean()) state.SkipWithError("the files were left behind");
    state.counters["files"] = files.count;
}

}  // namespace

// play_N and unzip_rm_N (and the floor unzip_mv_rm_N), each also _one_cpu, for N files.
int main(int argc, char** argv) {
    for (int count : {500, 10000, 40000})
        for (bool one : {false, true}) {
            const std::string tail = std::to_string(count) + (one ? "_one_cpu" : "");
            benchmark::RegisterBenchmark(("play_" + tail).c_str(), play_zip, count, one)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
            benchmark::RegisterBenchmark(("unzip_rm_" + tail).c_str(), unzip_and_rm, count, one)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
            benchmark::RegisterBenchmark(("unzip_mv_rm_" + tail).c_str(), unzip_mv_rm, count, one)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Installing and removing a package of 200 files of 1 MB each (install_and_play from a directory,
// with a stand-in game that ends at once) against `cp` of the same files into the game directory
// plus `rm` of them, in the same run. Goal: install_and_play within twice the time of cp and rm.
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

constexpr int file_count = 200;
constexpr size_t file_size = size_t(1) << 20;

struct bench_dir {
    temp_tree tree;
    std::string root = tree.root();
    bench_dir() {
        fs::create_directories(root + "/DUKE3D");
        fs::create_directories(root + "/PKG");
        fs::create_directories(root + "/PROG");
        std::ofstream(root + "/PROG/MUVO") << "";
        std::ofstream(root + "/DUKE3D/DUKE3D.EXE") << "#!/bin/sh\nexit 0\n";
        ::chmod((root + "/DUKE3D/DUKE3D.EXE").c_str(), 0755);
        std::ofstream(root + "/PKG/BIG.MAP") << "map";
        std::mt19937_64 rng(7);
        std::vector<uint64_t> block(file_size / sizeof(uint64_t));
        for (int i = 0; i < file_count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/PKG/TILES%03d.ART", i);
            for (auto& v : block) v = rng();
            std::ofstream(root + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(file_size));
        }

        drives_set("C=" + root);
        ::setenv("COMSPEC", "/bin/sh", 1);
        settings_reset_defaults();
        std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        std::strcpy(system_settings.Backup_path, "C:\\PROG");
        system_settings.Pause_after = 0;
        std::strcpy(program_path, "C:\\PROG\\MUVO");
        bios_set_video_mode(3);
        screen_init(0xB800, 0);
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
    }
};

const bench_dir& files() {
    static bench_dir dir;
    return dir;
}

bool game_dir_clean() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(files().root + "/DUKE3D")) n += e.is_regular_file() ? 1 : 0;
    return n == 1;  // the game alone
}

void install_and_remove_200mb(benchmark::State& state) {
    files();
    map_slot slot{};
    for (auto _ : state) install_and_play("C:\\PKG\\", slot);
    if (!game_dir_clean()) state.SkipWithError("the package's files were left behind");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_count * file_size));
}

void cp_and_rm_200mb(benchmark::State& state) {
    const std::string& root = files().root;
    const std::string command = "cp '" + root + "/PKG/'* '" + root + "/DUKE3D/' && rm -f '" + root +
                                "/DUKE3D/'TILES*.ART '" + root + "/DUKE3D/BIG.MAP'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp or rm failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_count * file_size));
}

// The same play with its journal beside the program, as the front end runs it: one atomic write
// of the plan and one short line per installed file.
void install_and_remove_200mb_journalled(benchmark::State& state) {
    files();
    set_own_program_path("C:\\PROG\\MUVO");
    map_slot slot{};
    for (auto _ : state) install_and_play("C:\\PKG\\", slot);
    if (!game_dir_clean()) state.SkipWithError("the package's files were left behind");
    if (fs::exists(files().root + "/PROG/MUVOPLAY.JNL")) state.SkipWithError("the journal was left behind");
    set_own_program_path("");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_count * file_size));
}

}  // namespace

BENCHMARK(install_and_remove_200mb_journalled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(install_and_remove_200mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cp_and_rm_200mb)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// The picker opening a directory of 20,000 files, from reading (host listing, 8.3 aliases,
// attributes, dates) through sorting to the first drawing of the grid, against `ls -l` listing the
// same directory. Half the names are long host names that need aliases.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "forms/dir_pick.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

constexpr int file_count = 20000;

struct bench_dir {
    temp_tree tree;
    std::string root = tree.root(), maps;
    bench_dir() {
        maps = root + "/maps";
        fs::create_directories(maps);
        for (int i = 0; i < file_count; ++i) {
            char name[64];
            if (i % 2)
                snprintf(name, sizeof name, "M%06d.%s", (i * 7919) % 1000000, i % 3 == 0 ? "MAP" : "TXT");
            else
                snprintf(name, sizeof name, "User map number %05d.map", i);
            std::ofstream(maps + "/" + name) << i;
        }
        drives_set("C=" + root);
        bios_set_video_mode(3);
        screen_init(0xB800, 0);
        key_filter_hook = nullptr;
    }
};

bench_dir& dir() {
    static bench_dir d;
    return d;
}

// Opens the picker and leaves at the first key; `cold` makes the platform read the host
// directory again, as on the first opening.
void open_picker(benchmark::State& state, bool cold) {
    bench_dir& d = dir();
    for (auto _ : state) {
        if (cold) host_dir_forget(d.maps);
        bios_store_key(bios_word(scan_esc, key_esc));  // waiting in the keyboard buffer
        char path[path_buf_size] = "C:\\MAPS\\*.*";
        int rc = dir_pick("Pick", path, "*.*", 0, 0);
        if (rc != 27) state.SkipWithError("the picker did not open");
    }
}

void BM_picker_open_cold(benchmark::State& state) { open_picker(state, true); }
BENCHMARK(BM_picker_open_cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_picker_open_warm(benchmark::State& state) { open_picker(state, false); }
BENCHMARK(BM_picker_open_warm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ls_l(benchmark::State& state) {
    bench_dir& d = dir();
    const std::string command = "ls -l '" + d.maps + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
}
BENCHMARK(BM_ls_l)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Loading and saving a full MUVO.DAT against the floor of plain file work on the same bytes:
// reading the file and scanning every byte once, writing it to a new file and renaming it (or,
// as a save does, replacing the old file with it in one step).
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

namespace {

std::string path_of(char tag) {
    std::string p = std::string("C:\\") + tag + "\\";
    while (p.size() < 87) p += static_cast<char>('A' + p.size() % 26);
    return p;
}

// Every slot, view and program filled, every path 87 characters long.
std::string full_file() {
    std::string f;
    auto line = [&f](const std::string& key, const std::string& value) { f += key + "=" + value + "\r\n"; };
    for (const char* k : {"Build_path", "Duke_path", "Edit_path"}) line(k, path_of(k[0]));
    line("Auto_run", "1"), line("Auto_build", "1"), line("Auto_speed", "25"), line("Pause_before", "1");
    line("Pause_after", "2"), line("Many_lines", "1"), line("Selected", "39"), line("DefPath", path_of('P'));
    line("Search_string", "SEARCH"), line("Backup_path", path_of('K')), line("n_backup", "99");
    line("days_backup", "500"), line("Enter_func", "3"), line("Colors", "0102030405060708090A0B0C0D0E0F10111213");
    auto pgm = [&line](const std::string& prefix, const std::string& suffix) {
        line(prefix + "Name" + suffix, "Program name 15");
        line(prefix + "Stuff" + suffix, std::string(49, 's'));
        line(prefix + "Path" + suffix, path_of('U'));
        line(prefix + "Args" + suffix, std::string(127, 'a'));
        line(prefix + "Start_dir" + suffix, "10"), line(prefix + "Pause_after" + suffix, "2");
        line(prefix + "Color" + suffix, "255");
    };
    auto map = [&line](const std::string& prefix, const std::string& suffix) {
        line(prefix + "Map_path" + suffix, path_of('M')), line(prefix + "Map_group" + suffix, path_of('G'));
        line(prefix + "Map_con" + suffix, path_of('C'));
        for (const char* k : {"Map_episode", "Map_level", "Map_players", "Map_skill", "Map_nomonsters", "Map_respawn",
                              "Map_mp", "Map_demo"})
            line(prefix + k + suffix, "1");
    };
    for (int u = 1; u <= 4; ++u) pgm("User_" + std::to_string(u) + "_", "");
    for (int v = 1; v <= 12; ++v) {
        std::string s = "_" + std::to_string(v);
        f += ";View F" + std::to_string(v) + "\r\n";
        line("View_path" + s, path_of('V')), line("View_pos" + s, "65000");
        for (int k = 1; k <= 10; ++k) line("View_bookmark_" + std::to_string(k) + s, "12345");
    }
    f += ";Quick run\r\n";
    map("quick_", "_12");
    for (int m = 1; m <= 40; ++m) {
        f += ";Map " + std::to_string(m) + "\r\n";
        map("", "_" + std::to_string(m));
        pgm("Map_pgm_", "_" + std::to_string(m));
    }
    return f;
}

struct bench_drive {
    temp_tree tree;
    std::string root = tree.root();
    std::string content;
    bench_drive() {
        drives_set("C=" + root);
        dos_setdrive(3);
        dos_chdir("C:\\");
        set_own_program_path("C:\\MUVO.EXE");
        content = full_file();
        std::ofstream(root + "/MUVO.DAT", std::ios::binary) << content;
        std::ofstream(root + "/FLOOR.DAT", std::ios::binary) << content;
    }
};

bench_drive& drive() {
    static bench_drive d;
    return d;
}

void BM_settings_load(benchmark::State& state) {
    drive();
    for (auto _ : state) {
        if (rw_settings(1) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(map_slots[39].Map_demo);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drive().content.size()));
}
BENCHMARK(BM_settings_load);

void BM_floor_read_and_scan(benchmark::State& state) {
    drive();
    std::vector<char> buffer(60000);
    for (auto _ : state) {
        int handle = dos_open("C:\\FLOOR.DAT", O_RDONLY);
        long length = dos_lseek(handle, 0, SEEK_END);
        dos_lseek(handle, 0, SEEK_SET);
        long got = dos_read(handle, buffer.data(), static_cast<size_t>(length));
        dos_close(handle);
        unsigned lines = 0;
        for (long i = 0; i < got; ++i) lines += buffer[i] == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drive().content.size()));
}
BENCHMARK(BM_floor_read_and_scan);

void BM_settings_save(benchmark::State& state) {
    drive();
    if (rw_settings(1) != 0) state.SkipWithError("load failed");
    for (auto _ : state)
        if (rw_settings(0) != 0) state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drive().content.size()));
}
BENCHMARK(BM_settings_save);

// The settings' bytes written whole to a new file through the DOS services.
void write_floor_file(const std::string& content) {
    FILE* out = dos_fopen("C:\\FLOOR.$$$", "wb");
    std::setvbuf(out, nullptr, _IOFBF, 8192);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
}

// The same replacement of a file: a new file written whole, the old one removed, the new renamed.
void BM_floor_write_and_rename(benchmark::State& state) {
    const std::string& content = drive().content;
    for (auto _ : state) {
        write_floor_file(content);
        dos_unlink("C:\\FLOOR.DAT");
        dos_rename("C:\\FLOOR.$$$", "C:\\FLOOR.DAT");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_floor_write_and_rename);

// The same bytes through the DOS services, put in place by one atomic replace as a save does. On
// ext4 a rename over an existing file starts writing the new file out (so a crash cannot leave it
// empty); the unlink before the rename above spares the floor that work, and leaves a moment
// with no file at all.
void BM_floor_write_and_replace(benchmark::State& state) {
    const std::string& content = drive().content;
    for (auto _ : state) {
        write_floor_file(content);
        dos_replace("C:\\FLOOR.$$$", "C:\\FLOOR.DAT");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_floor_write_and_replace);

}  // namespace

BENCHMARK_MAIN();

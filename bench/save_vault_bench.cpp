// The saves' vault: a play's swap of 10 saves of 1 MB in and out (the real save_swap, journal notes
// included) against moving the same files, and the browser's listing of a vault of 100 DOS saves
// (headers and pictures read, every line made). The goal's reference is rename(2) in-process, not
// mv: two mv processes cost some 20 times the 20 renames, so against them any swap would pass.
// mv_10x1mb is kept to show the user's way. Goals: the swap within 1.2x the renames; the listing
// under 50 ms.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/game_tree.h"
#include "frontend/play_journal.h"
#include "frontend/save_browser.h"
#include "frontend/save_vault.h"
#include "tests/unit/support/dos_save_file.h"
#include "tests/unit/support/temp_drives.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char map_path[] = "C:\\MAPS\\BIG.MAP";

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Drive C with the game, the map and the settings' directory; the map's vault made.
struct vault_tree {
    temp_tree tree;
    std::string root = tree.root();
    std::string vault_host;  // the map's vault on the host, with its slash
    explicit vault_tree(void (*fill)(const vault_tree&)) {
        fs::create_directories(root + "/DUKE3D");
        fs::create_directories(root + "/PROG");
        fs::create_directories(root + "/MAPS");
        std::ofstream(root + "/PROG/MUVO") << "";
        std::ofstream(root + "/DUKE3D/DUKE3D.EXE") << "game";
        std::ofstream(root + "/MAPS/BIG.MAP") << "map";
        mount_game_tree(root);
        play_record record;
        record.game = "C:\\DUKE3D\\";
        save_swap swap;
        std::string why, host;
        if (!swap.plan(map_path, record, why) || !dos_to_host(record.vault.c_str(), host)) std::abort();
        vault_host = host.back() == '/' ? host : host + "/";
        fill(*this);
    }
};

std::string save_name(int i) {
    char name[16];
    if (i < 10)
        std::snprintf(name, sizeof name, "GAME%d.SAV", i);
    else
        std::snprintf(name, sizeof name, "GAME%c_%02d.SAV", 'A' + (i - 10) / 100, (i - 10) % 100);
    return name;
}

// The vault holds the map's 10 saves; the game directory none (a play swaps them in and back).
const vault_tree& tree_10x1mb() {
    static const vault_tree t([](const vault_tree& v) {
        for (int i = 0; i < 10; ++i)
            write_file(v.vault_host + save_name(i), dos_save_file::dos_save(117, "SAVE", 0, i, 2, size_t(1) << 20));
        fs::create_directories(v.root + "/ASIDE");
    });
    return t;
}

void swap_10x1mb(benchmark::State& state) {
    const vault_tree& t = tree_10x1mb();
    mount_game_tree(t.root);
    for (auto _ : state) {
        // The journal is the play's (written whether or not saves are swapped); its notes are the
        // swap's.
        state.PauseTiming();
        play_record record;
        record.game = "C:\\DUKE3D\\";
        state.ResumeTiming();
        save_swap swap;
        std::string why;
        if (!swap.plan(map_path, record, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.PauseTiming();
        const bool written = journal_write(record);
        state.ResumeTiming();
        if (!written || !swap.swap_in(why)) {
            state.SkipWithError(("swap in: " + why).c_str());
            break;
        }
        const std::string left = swap.swap_out();
        if (!left.empty()) {
            state.SkipWithError(("left: " + left).c_str());
            break;
        }
        state.PauseTiming();
        journal_remove();
        state.ResumeTiming();
    }
    if (!fs::exists(t.vault_host + "GAME9.SAV") || !game_tree_clean(t.root)) state.SkipWithError("saves misplaced");
}

int run_mv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("mv"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "mv", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user's way: one mv out of the vault and one back, each naming the 10 files (no shell).
void mv_10x1mb(benchmark::State& state) {
    const vault_tree& t = tree_10x1mb();
    std::vector<std::string> out, back;
    for (int i = 0; i < 10; ++i) {
        out.push_back(t.vault_host + save_name(i));
        back.push_back(t.root + "/ASIDE/" + save_name(i));
    }
    out.push_back(t.root + "/ASIDE/");
    back.push_back(t.vault_host);
    for (auto _ : state)
        if (run_mv(out) != 0 || run_mv(back) != 0) {
            state.SkipWithError("mv failed");
            break;
        }
}

// The floor without process start-up: the same 20 renames in-process.
void rename_10x1mb(benchmark::State& state) {
    const vault_tree& t = tree_10x1mb();
    std::vector<std::string> in, aside;
    for (int i = 0; i < 10; ++i) {
        in.push_back(t.vault_host + save_name(i));
        aside.push_back(t.root + "/ASIDE/" + save_name(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            if (std::rename(in[i].c_str(), aside[i].c_str()) != 0) state.SkipWithError("rename failed");
        for (int i = 0; i < 10; ++i)
            if (std::rename(aside[i].c_str(), in[i].c_str()) != 0) state.SkipWithError("rename failed");
    }
}

// 100 DOS saves of a realistic size (GAME0..9, then network names), each with its own picture.
const vault_tree& tree_100_saves() {
    static const vault_tree t([](const vault_tree& v) {
        for (int i = 0; i < 100; ++i)
            write_file(v.vault_host + save_name(i),
                       dos_save_file::dos_save(117, "LEVEL", i % 4, i % 11, i % 5, 200000));
    });
    return t;
}

// What Alt-S does before the browser is drawn: the vault's listing with headers, and each line.
void browser_open_100(benchmark::State& state) {
    const vault_tree& t = tree_100_saves();
    mount_game_tree(t.root);
    const std::string vault = vault_of(map_path);
    size_t lines = 0;
    for (auto _ : state) {
        const std::vector<vault_save> saves = list_vault_saves(vault);
        std::vector<std::string> text;
        text.reserve(saves.size());
        for (const vault_save& s : saves) text.push_back(save_line(s));
        lines = text.size();
        benchmark::DoNotOptimize(text.data());
        if (saves.empty() || !saves.back().header.ok) state.SkipWithError("the saves did not read");
    }
    if (lines != 100) state.SkipWithError("not 100 saves listed");
}

}  // namespace

BENCHMARK(swap_10x1mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mv_10x1mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rename_10x1mb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(browser_open_100)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

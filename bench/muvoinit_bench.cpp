// The setup program's disk search over a tree of 100,000 files in 10,000 directories (a few
// hundred of them maps, packages and texts about the game), against `find` listing every file of
// the same tree and against `find` with the search's own name tests. Each search starts with no
// directory listing remembered, as a fresh run does. The `_one_cpu` cases run on one CPU alone (the
// search and find alike), as on a small machine.
//
// With MUVO_BENCH_HOST_ROOT=1 one more case searches a drive mapped to the host's "/" (read
// only: nothing is written), to see that such a search ends and how long it takes.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/one_cpu.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "setup/disk_search.h"
#include "setup/found.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

constexpr int top_dirs = 100;
constexpr int sub_dirs = 99;       // per top directory: 100 + 100 * 99 = 10,000 directories
constexpr int files_per_dir = 10;  // 100,000 files

struct bench_tree {
    temp_tree tree;
    std::string root = tree.root();
    std::vector<std::string> dirs;
    int maps = 0, packages = 0, texts = 0;

    bench_tree() {
        std::string package = make_package();
        std::string about(6000, ' ');
        std::string head = "DUKE NUKEM 3D\nDUKE\nDUKE\nDUKE\n";
        about.replace(0, head.size(), head);
        const std::string map_head("\x07\x00\x00\x00", 4);
        int n = 0;
        for (int t = 0; t < top_dirs; ++t) {
            std::string top = root + "/T" + std::to_string(t);
            dirs.push_back(top);
            for (int s = 0; s < sub_dirs; ++s) dirs.push_back(top + "/S" + std::to_string(s));
        }
        for (const std::string& d : dirs) {
            fs::create_directories(d);
            for (int f = 0; f < files_per_dir; ++f, ++n) {
                char name[16];
                // Every 300th file a map, every 1000th a package, every 800th a text.
                if (n % 300 == 7) {
                    std::snprintf(name, sizeof name, "M%05d.MAP", n);
                    std::ofstream(d + "/" + name, std::ios::binary) << map_head << "map";
                    ++maps;
                } else if (n % 1000 == 11) {
                    std::snprintf(name, sizeof name, "P%05d.ZIP", n);
                    std::ofstream(d + "/" + name, std::ios::binary) << package;
                    ++packages;
                } else if (n % 800 == 13) {
                    std::snprintf(name, sizeof name, "F%05d.TXT", n);
                    std::ofstream(d + "/" + name, std::ios::binary) << about;
                    ++texts;
                } else {
                    std::snprintf(name, sizeof name, "D%05d.%s", n, n % 2 ? "DAT" : "BIN");
                    std::ofstream(d + "/" + name, std::ios::binary) << n;
                }
            }
        }
    }
    std::string make_package() const {
        std::string stage = root + "/stage";
        fs::create_directories(stage);
        std::ofstream(stage + "/LEVEL.MAP", std::ios::binary) << std::string("\x07\x00\x00\x00", 4);
        std::ofstream(stage + "/README.TXT") << "readme";
        std::string zip = root + "/package.zip";
        std::string cmd = "cd '" + stage + "' && zip -q -X '" + zip + "' LEVEL.MAP README.TXT";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "zip failed\n");
        std::ifstream in(zip, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove_all(stage);
        fs::remove(zip);
        return bytes;
    }
    void forget_listings() const {
        host_dir_forget(root);
        for (const std::string& d : dirs) host_dir_forget(d);
    }
};

bench_tree& tree() {
    static bench_tree t;
    return t;
}

void prepare_screen() {
    bios_set_video_mode(3);
    screen_init(0xB800, 0);
}

void setup_search(benchmark::State& state) {
    bench_tree& t = tree();
    drives_set("C=" + t.root);
    prepare_screen();
    for (auto _ : state) {
        state.PauseTiming();
        t.forget_listings();
        setup_clear();
        state.ResumeTiming();
        search_drives();
        benchmark::DoNotOptimize(setup_found.map_count);
    }
    state.counters["dirs"] = double(directories_searched());
    state.counters["maps_found"] = setup_found.map_count;
    state.counters["views_found"] = setup_found.view_count;
    state.counters["tree_maps"] = t.maps;
    state.counters["tree_packages"] = t.packages;
}

// The floor under the search: the platform's find-first over every directory and nothing else.
void list_tree(const std::string& dir, unsigned long& files) {
    dos_find_t f;
    std::vector<std::string> below;
    for (int rc = dos_findfirst((dir + "*.*").c_str(), 0x17, &f); rc == 0; rc = dos_findnext(&f)) {
        if (!(f.attrib & dos_attr_directory))
            ++files;
        else if (f.name[0] != '.')
            below.push_back(f.name);
    }
    for (const std::string& name : below) list_tree(dir + name + "\\", files);
}

void find_first_only(benchmark::State& state) {
    bench_tree& t = tree();
    drives_set("C=" + t.root);
    unsigned long files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.forget_listings();
        files = 0;
        state.ResumeTiming();
        list_tree("C:\\", files);
    }
    state.counters["files"] = double(files);
}

void find_every_file(benchmark::State& state) {
    bench_tree& t = tree();
    std::string cmd = "find '" + t.root + "' -type f > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
    }
}

// find with the names the search looks for (the tree holds upper-case names only).
void find_same_names(benchmark::State& state) {
    bench_tree& t = tree();
    std::string cmd = "find '" + t.root +
        "' -type f '(' -name DUKE3D.EXE -o -name BUILD.EXE -o -name EDIT.COM -o"
        " -name '*.MAP' -o -name '*.FAQ' -o -name '*.TXT' -o -name DN3DHELP.EXE -o"
        " -name BUILDHLP.EXE -o -name '*.ZIP' ')' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
    }
}

void setup_search_one_cpu(benchmark::State& state) {
    one_cpu pin;
    if (!pin.pinned()) state.SkipWithError("cannot run on one CPU");
    setup_search(state);
}

void find_same_names_one_cpu(benchmark::State& state) {
    one_cpu pin;
    if (!pin.pinned()) state.SkipWithError("cannot run on one CPU");
    find_same_names(state);
}

void host_root_search(benchmark::State& state) {
    drives_set("C=/");
    prepare_screen();
    for (auto _ : state) {
        setup_clear();
        search_drives();
    }
    state.counters["dirs"] = double(directories_searched());
}

}  // namespace

// The one-CPU cases first: helper threads started by a search on every CPU would stay.
BENCHMARK(setup_search_one_cpu)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(find_same_names_one_cpu)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(setup_search)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(find_first_only)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(find_every_file)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(find_same_names)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    const char* host_root = std::getenv("MUVO_BENCH_HOST_ROOT");
    if (host_root && std::string(host_root) == "1")
        benchmark::RegisterBenchmark("host_root_search", host_root_search)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

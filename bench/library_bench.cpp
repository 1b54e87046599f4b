// The map library on 5,000 zip packages and 2,000 maps: the first index against `unzip -l` over
// the same packages plus `cat` of the maps, an opening with a fresh cache, one typed letter (filter
// and the lines of a screen), and the memory it all takes. The same on 500 packages and 200 maps
// shows how the cost grows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/library_index.h"
#include "frontend/library_view.h"
#include "platform/drives.h"
#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// `packages` zips (a release text and a deflated map of 9 to 40 rooms each, ten kinds) and `maps`
// map files, all with times in the past, as a collection that has settled.
struct collection {
    temp_tree tree;
    std::string root = tree.root();
    collection(int packages, int maps) {
        const std::string src = root + "/src", lib = root + "/lib";
        fs::create_directories(src);
        fs::create_directories(lib + "/packs");
        fs::create_directories(lib + "/maps");
        for (int k = 0; k < 10; ++k) {
            const std::string dir = src + "/" + std::to_string(k);
            fs::create_directories(dir);
            write_file(dir + "/README.TXT",
                       "Title       : Level number " + std::to_string(k) + "\r\nAuthor      : Mapper " +
                           std::to_string(k) + "\r\n");
            write_file(dir + "/LEVEL.MAP", map_file_bytes(map_grid(3 + k, 3 + k % 4, 1024)));
            const std::string cmd =
                "cd '" + dir + "' && zip -q -9 ../" + std::to_string(k) + ".zip README.TXT LEVEL.MAP";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (int i = 0; i < packages; ++i) {
            const std::string to = lib + "/packs/user package " + std::to_string(i) + ".zip";
            fs::copy_file(src + "/" + std::to_string(i % 10) + ".zip", to);
            fs::last_write_time(to, past);
        }
        for (int i = 0; i < maps; ++i) {
            const std::string to = lib + "/maps/M" + std::to_string(i) + ".MAP";
            write_file(to, map_file_bytes(map_grid(2 + i % 20, 2, 512)));
            fs::last_write_time(to, past);
        }
        drives_set("C=" + root);
    }
    std::string reference() const {
        return "unzip -l '" + root + "/lib/packs/*.zip' > /dev/null && cat " + root + "/lib/maps/* > /dev/null";
    }
};

collection& big() {
    static collection c(5000, 2000);
    return c;
}
collection& small() {
    static collection c(500, 200);
    return c;
}

const std::string cache = "C:\\MUVOLIB.IDX";

void build(library_index& index) {
    index.start({"C:\\LIB\\"}, tile_set{}, cache);
    while (index.step(1000)) {}
}

void first_index(benchmark::State& state, collection& c) {
    for (auto _ : state) {
        drives_set("C=" + c.root);
        fs::remove(c.root + "/MUVOLIB.IDX");
        library_index index;
        build(index);
        if (index.save() != 0) state.SkipWithError("cache not written");
        benchmark::DoNotOptimize(index.entries().size());
    }
}

void reference(benchmark::State& state, collection& c) {
    for (auto _ : state)
        if (std::system(c.reference().c_str()) != 0) state.SkipWithError("unzip or cat failed");
}

void BM_first_index_5000(benchmark::State& state) { first_index(state, big()); }
void BM_unzip_l_and_cat_5000(benchmark::State& state) { reference(state, big()); }
void BM_first_index_500(benchmark::State& state) { first_index(state, small()); }
void BM_unzip_l_and_cat_500(benchmark::State& state) { reference(state, small()); }

// Opening with a cache that tells the truth: every folder listed, every file compared, none read.
void BM_open_fresh_cache_5000(benchmark::State& state) {
    collection& c = big();
    drives_set("C=" + c.root);
    {
        library_index index;
        build(index);
        index.save();
    }
    for (auto _ : state) {
        library_files_read = 0;
        library_index index;
        build(index);
        if (library_files_read != 0 || !index.cache_used()) state.SkipWithError("the cache was not used");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One letter typed: the filter over every entry, then the lines of a screen.
void BM_typed_letter_5000(benchmark::State& state) {
    collection& c = big();
    drives_set("C=" + c.root);
    library_index index;
    build(index);
    const char* filters[] = {"l", "le", "lev", "leve", "level", "level 7"};
    size_t n = 0;
    for (auto _ : state) {
        const std::vector<size_t> shown = library_select(index.entries(), filters[n++ % 6], library_order{});
        size_t bytes = 0;
        for (size_t i = 0; i < shown.size() && i < 21; ++i) bytes += library_line(index.entries()[shown[i]]).size();
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

BENCHMARK(BM_unzip_l_and_cat_5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_first_index_5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_unzip_l_and_cat_500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_first_index_500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_open_fresh_cache_5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_typed_letter_5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Reading a map and drawing its preview: the largest real map, and a generated map of 16,384
// walls (the most a version 8 map holds), shaded by floor height as on a colour terminal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/map_file.h"
#include "forms/map_preview.h"
#include "platform/drives.h"
#include "screen/screen.h"
#include "tests/unit/support/map_builder.h"

namespace fs = std::filesystem;

namespace {

// A private drive C holding the map as MAP.MAP; removed when the benchmark ends.
struct map_drive {
    fs::path dir;
    explicit map_drive(const std::string& bytes) {
        std::string pattern = (fs::temp_directory_path() / "muvo_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
        std::ofstream(dir / "MAP.MAP", std::ios::binary) << bytes;
        drives_set("C=" + dir.string());
    }
    ~map_drive() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The generated grid's rooms on eight floor heights, so that shading has work to do.
map_data terraced_grid() {
    map_data map = map_grid(64, 64, 1024, 8);
    for (size_t i = 0; i < map.sectors.size(); ++i) map.sectors[i].floorz = -1024 * static_cast<int32_t>(i * 7 % 8);
    return map;
}

map_view shaded_view(bool braille) {
    map_view view;
    view.shade = true;
    view.braille = braille;
    return view;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the preview does for a map file: read it, count its tiles, draw the 78 x 19 cells and the facts.
void read_and_draw(benchmark::State& state, const std::string& bytes) {
    screen_init(0xB800, 0);
    map_drive drive(bytes);
    for (auto _ : state) {
        map_data map;
        std::string reason;
        if (!map_read_file("C:\\MAP.MAP", map, reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(map_tiles_used(map).size());
        map_draw(map, 1, 2, 78, 19, map_preview_colors, shaded_view(true));
        benchmark::DoNotOptimize(map_facts_line(map));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_preview_largest_real_map(benchmark::State& state) {
    read_and_draw(state, file_bytes(std::string(MUVO_FIXTURES) + "/real/map/LordMisfit_NR-IotDM_warp_zoo.map"));
}
BENCHMARK(BM_preview_largest_real_map)->Unit(benchmark::kMillisecond);

void BM_preview_16384_walls(benchmark::State& state) {
    read_and_draw(state, map_file_bytes(terraced_grid()));
}
BENCHMARK(BM_preview_16384_walls)->Unit(benchmark::kMillisecond);

// One zoom or move of the preview in braille: the view changes and the 78 x 94 cells of a
// 100-line terminal are drawn again, on the map of 16,384 walls at four times.
void BM_preview_zoom_step(benchmark::State& state) {
    screen_init(0xB800, 0);
    const map_data map = terraced_grid();
    map_view view = shaded_view(true);
    view.zoom = 4;
    const key_code steps[] = {'+', key_left, '-', key_right};
    size_t i = 0;
    for (auto _ : state) {
        map_view_key(view, steps[i++ % 4]);
        map_draw(map, 1, 2, 78, 94, map_preview_colors, view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_preview_zoom_step)->Unit(benchmark::kMillisecond);

// One event of a drag across the same drawing: the pointer moves three cells one way or the other,
// the view follows and the drawing is made again.
void BM_preview_drag_step(benchmark::State& state) {
    screen_init(0xB800, 0);
    const map_data map = terraced_grid();
    map_view view = shaded_view(true);
    view.zoom = 4;
    const int moves[][2] = {{3, 1}, {3, -1}, {-3, 1}, {-3, -1}};
    size_t i = 0;
    for (auto _ : state) {
        const int* move = moves[i++ % 4];
        map_view_drag(view, map, 78, 94, move[0], move[1]);
        map_draw(map, 1, 2, 78, 94, map_preview_colors, view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_preview_drag_step)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

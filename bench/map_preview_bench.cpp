// Reading a map and drawing its preview in braille at 200 x 60 (a 198 x 54-cell drawing), shaded by
// floor height as on a colour terminal: the largest real map, a generated map of 16,384 walls (the
// most a version 8 map holds), a zoom, move or drag of the view, and a full redraw with the frame
// writer's repaint of the whole terminal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/map_file.h"
#include "forms/map_preview.h"
#include "forms/window.h"
#include "platform/drives.h"
#include "platform/frame_writer.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/nputlin.h"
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

// The preview's screen on a 200 x 60 terminal: the window's inside is 198 x 56, of which the
// drawing takes all but the two facts lines.
constexpr int term_columns = 200, term_lines = 60;
constexpr int draw_columns = term_columns - 2, draw_rows = term_lines - 6;

struct wide_screen {
    wide_screen() {
        lines_25();
        screen_init(0xB800, 0);
        video_set_terminal_lines(term_lines);
        video_set_terminal_columns(term_columns);
        set_screen_rows(tall_screen_rows());
        set_screen_columns(tall_screen_columns());
    }
    ~wide_screen() {
        lines_25();
        screen_init(0xB800, 0);
    }
};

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

// What the preview does for a map file: read it, count its tiles, draw the cells and the facts.
void read_and_draw(benchmark::State& state, const std::string& bytes) {
    wide_screen screen;
    map_drive drive(bytes);
    for (auto _ : state) {
        map_data map;
        std::string reason;
        if (!map_read_file("C:\\MAP.MAP", map, reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(map_tiles_used(map).size());
        map_draw(map, 1, 2, draw_columns, draw_rows, map_preview_colors, shaded_view(true));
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

// One zoom or move of the preview: the view changes and the drawing is made again, on the map of
// 16,384 walls at four times.
void BM_preview_zoom_step(benchmark::State& state) {
    wide_screen screen;
    const map_data map = terraced_grid();
    map_view view = shaded_view(true);
    view.zoom = 4;
    const key_code steps[] = {'+', key_left, '-', key_right};
    size_t i = 0;
    for (auto _ : state) {
        map_view_key(view, steps[i++ % 4]);
        map_draw(map, 1, 2, draw_columns, draw_rows, map_preview_colors, view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_preview_zoom_step)->Unit(benchmark::kMillisecond);

// One event of a drag across the same drawing: the pointer moves three cells one way or the other,
// the view follows and the drawing is made again.
void BM_preview_drag_step(benchmark::State& state) {
    wide_screen screen;
    const map_data map = terraced_grid();
    map_view view = shaded_view(true);
    view.zoom = 4;
    const int moves[][2] = {{3, 1}, {3, -1}, {-3, 1}, {-3, -1}};
    size_t i = 0;
    for (auto _ : state) {
        const int* move = moves[i++ % 4];
        map_view_drag(view, map, draw_columns, draw_rows, move[0], move[1]);
        map_draw(map, 1, 2, draw_columns, draw_rows, map_preview_colors, view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_preview_drag_step)->Unit(benchmark::kMillisecond);

// The whole preview drawn again (frame, drawing, facts) and sent to the terminal as a repaint of
// all its 200 x 60 cells, as after a resize; the largest real map.
void BM_preview_full_redraw(benchmark::State& state) {
    wide_screen screen;
    map_data map;
    std::string reason;
    const std::string bytes = file_bytes(std::string(MUVO_FIXTURES) + "/real/map/LordMisfit_NR-IotDM_warp_zoo.map");
    if (!map_read_bytes(bytes.data(), bytes.size(), map, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const attribute* colors = map_preview_colors;
    open_window(0, 1, screen_columns(), screen_rows() - 2, "WARPZOO.MAP", save_under, 3, colors[preview_border],
                colors[preview_title]);
    frame_writer writer;
    writer.resize(term_lines, term_columns);
    std::string out;
    for (auto _ : state) {
        redraw_window(0, colors[preview_border], colors[preview_title]);
        map_draw(map, 1, 1, draw_columns, draw_rows, colors, shaded_view(true));
        put_padded_at(1, draw_rows + 1, (" " + map_facts_line(map)).c_str(), draw_columns);
        writer.invalidate();
        out.clear();
        writer.render(video_memory(), bios_rows(), bios_columns(), {}, out, video_wide_glyphs());
        benchmark::DoNotOptimize(out.data());
    }
    close_window();
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_preview_full_redraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

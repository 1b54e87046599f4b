// What the presenter costs and sends per frame: whole repaints, one changed cell, a dialog box.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/frame_writer.h"
#include "platform/key_decoder.h"

namespace {

struct screen {
    uint8_t cells[80 * 50 * 2];
    screen() {
        std::mt19937 random(1);
        for (int i = 0; i < 80 * 50; ++i) {
            cells[i * 2] = static_cast<uint8_t>(32 + random() % 200);
            cells[i * 2 + 1] = static_cast<uint8_t>(i / 160 % 2 ? 0x1F : 0x70);
        }
    }
};

void BM_full_repaint(benchmark::State& state) {
    screen s;
    frame_writer writer;
    writer.resize(25, 80);
    std::string out;
    for (auto _ : state) {
        writer.invalidate();
        out.clear();
        writer.render(s.cells, 25, {true, 1, 1}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_full_repaint);

void BM_one_cell_change(benchmark::State& state) {
    screen s;
    frame_writer writer;
    writer.resize(25, 80);
    std::string out;
    writer.render(s.cells, 25, {true, 1, 1}, out);
    uint8_t ch = 'a';
    for (auto _ : state) {
        s.cells[(12 * 80 + 40) * 2] = ch++;
        out.clear();
        writer.render(s.cells, 25, {true, 1, 1}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_one_cell_change);

void BM_unchanged_frame(benchmark::State& state) {
    screen s;
    frame_writer writer;
    writer.resize(50, 80);
    std::string out;
    writer.render(s.cells, 50, {true, 1, 1}, out);
    for (auto _ : state) {
        out.clear();
        writer.render(s.cells, 50, {true, 1, 1}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_unchanged_frame);

// A 40 x 10 box drawn over the screen and taken away again, as a message box does.
void BM_dialog_box(benchmark::State& state) {
    screen s, saved;
    frame_writer writer;
    writer.resize(25, 80);
    std::string out;
    writer.render(s.cells, 25, {true, 1, 1}, out);
    bool open = false;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int row = 8; row < 18; ++row)
            for (int col = 20; col < 60; ++col) {
                int i = (row * 80 + col) * 2;
                s.cells[i] = open ? saved.cells[i] : static_cast<uint8_t>(row == 8 ? 0xCD : ' ');
                s.cells[i + 1] = open ? saved.cells[i + 1] : 0x4F;
            }
        open = !open;
        out.clear();
        writer.render(s.cells, 25, {true, 1, 1}, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_dialog_box);

void BM_decode_keys(benchmark::State& state) {
    const std::string input = "hello\x1b[A\x1b[1;5D\x1bOP\x1b[15;3~\x1bx\xc3\xa9\r";
    key_decoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decode_bios_keys(decoder, input));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_decode_keys);

}  // namespace

BENCHMARK_MAIN();

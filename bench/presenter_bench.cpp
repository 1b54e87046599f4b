// What the presenter costs and sends per frame: whole repaints, one changed cell, a dialog box.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "platform/frame_writer.h"
#include "platform/key_decoder.h"

namespace {

// Fills an 80 x 50 screen from a fixed seed, so two instances hold identical cells and runs can be
// compared; BM_dialog_box relies on this for its saved copy.
struct screen {
    uint8_t cells[video_stride * 50 * 2];
    screen() {
        std::mt19937 random(1);
        for (int i = 0; i < 80 * 50; ++i) {
            const int at = video_offset(i % 80, i / 80);
            // Gives codes 32 to 231, so no control codes below 32 reach the writer.
            cells[at] = static_cast<uint8_t>(32 + random() % 200);
            // The colour changes every two rows: cells 0 to 159 (rows 0 and 1) get 0x70, cells 160
            // to 319 get 0x1F.
            cells[at + 1] = static_cast<uint8_t>(i / 160 % 2 ? 0x1F : 0x70);
        }
    }
};

void BM_full_repaint(benchmark::State& state) {
    screen s;
    frame_writer writer;
    writer.resize(25, 80);
    std::string out;
    for (auto _ : state) {
        // Needed on each pass: without it the loop would render the same cells again, which is the
        // case BM_unchanged_frame measures.
        writer.invalidate();
        out.clear();
        writer.render(s.cells, 25, 80, {true, 1, 1}, out);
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
    // Rendered once before timing, so that the loop measures only the difference from a frame
    // already sent.
    writer.render(s.cells, 25, 80, {true, 1, 1}, out);
    uint8_t ch = 'a';
    for (auto _ : state) {
        // ch moves on each pass and wraps from 255 to 0, so consecutive frames differ in this
        // cell.
        s.cells[video_offset(40, 12)] = ch++;
        out.clear();
        writer.render(s.cells, 25, 80, {true, 1, 1}, out);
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
    writer.render(s.cells, 50, 80, {true, 1, 1}, out);
    for (auto _ : state) {
        out.clear();
        writer.render(s.cells, 50, 80, {true, 1, 1}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_unchanged_frame);

// A 40 x 10 box drawn over the screen and taken away again, as a message box does.
void BM_dialog_box(benchmark::State& state) {
    // The constructor's fixed seed makes saved equal to s, so it can supply the cells under the
    // box without a copy.
    screen s, saved;
    frame_writer writer;
    writer.resize(25, 80);
    std::string out;
    writer.render(s.cells, 25, 80, {true, 1, 1}, out);
    bool open = false;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int row = 8; row < 18; ++row)
            for (int col = 20; col < 60; ++col) {
                int i = video_offset(col, row);
                // Passes alternate: the first draws the box, the second puts back the 400 cells
                // beneath it.
                s.cells[i] = open ? saved.cells[i] : static_cast<uint8_t>(row == 8 ? 0xCD : ' ');
                s.cells[i + 1] = open ? saved.cells[i + 1] : 0x4F;
            }
        open = !open;
        out.clear();
        writer.render(s.cells, 25, 80, {true, 1, 1}, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Averaged, because opening and closing frames differ in content and the last one alone would
    // not stand for both.
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_dialog_box);

// A full-screen text view: frame, heading, 21 lines of varied text, key line; `top` is the first
// line shown.
void draw_text_view(uint8_t* cells, int top) {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const bool frame = row == 0 || row == 24 || col == 0 || col == 79;
            cells[video_offset(col, row)] = static_cast<uint8_t>(frame ? 0xBA : ' ');
            cells[video_offset(col, row) + 1] = 0x1F;
        }
    for (int row = 2; row < 23; ++row) {
        // Seeding by top + row ties the text to its line number: row 6 at top 1000 and row 5 at
        // top 1001 both use seed 1006, so scrolling really moves lines.
        std::mt19937 words(static_cast<unsigned>(top + row));
        // Length is 20 to 74, so text ends by column 75, inside the frame at column 79.
        const int length = static_cast<int>(20 + words() % 55);
        for (int col = 0; col < length; ++col)
            cells[video_offset(2 + col, row)] = static_cast<uint8_t>(words() % 6 ? 'a' + words() % 26 : ' ');
    }
}

// What drawing the rows that differ between two frames costs when each is sent whole: a cursor
// move, a colour, the glyphs.
size_t changed_rows_bytes(const uint8_t* before, const uint8_t* after) {
    size_t bytes = 0;
    char glyph[4];
    for (int row = 0; row < 25; ++row) {
        // 160 bytes are 80 cells of character and attribute, so a change of colour alone counts
        // too.
        if (std::memcmp(before + video_offset(0, row), after + video_offset(0, row), 160) == 0) continue;
        // One colour per row is enough because draw_text_view uses a single attribute. A text row
        // costs 20 + 78 + 2 x 3 = 104 bytes, as the frame glyph takes three bytes in UTF-8.
        bytes += 8 + 12;
        for (int col = 0; col < 80; ++col)
            bytes += static_cast<size_t>(utf8_encode(cp437_to_unicode(after[video_offset(col, row)]), glyph));
    }
    return bytes;
}

// Bytes sent for moving the view by `step` lines, back and forth; share_of_changed_rows compares
// them with sending the rows that changed.
void view_scroll(benchmark::State& state, int step) {
    frame_writer writer;
    writer.resize(25, 80);
    uint8_t cells[video_stride * 25 * 2], before[video_stride * 25 * 2];
    std::string out;
    int top = 1000;
    draw_text_view(cells, top);
    writer.render(cells, 25, 80, {false, 0, 0}, out);
    size_t bytes = 0, changed_bytes = 0, frames = 0;
    for (auto _ : state) {
        std::memcpy(before, cells, sizeof cells);
        // Ten steps forward, then ten back: with step 19, top runs from 1000 to 1190 and returns,
        // never going below its start.
        top += frames % 20 < 10 ? step : -step;
        draw_text_view(cells, top);
        out.clear();
        writer.render(cells, 25, 80, {false, 0, 0}, out);
        bytes += out.size();
        changed_bytes += changed_rows_bytes(before, cells);
        ++frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    // A ratio of totals over the run: 0.25 means a quarter of the bytes that whole changed rows
    // would take.
    state.counters["share_of_changed_rows"] = static_cast<double>(bytes) / static_cast<double>(changed_bytes);
}

void BM_view_scroll_line(benchmark::State& state) { view_scroll(state, 1); }
BENCHMARK(BM_view_scroll_line);
// A step of 19 in a 21-line view leaves two lines in common between frames.
void BM_view_scroll_page(benchmark::State& state) { view_scroll(state, 19); }
BENCHMARK(BM_view_scroll_page);

void BM_decode_keys(benchmark::State& state) {
    // Mixes plain letters, escape sequences with and without modifiers, an Alt-style prefix and a
    // two-byte UTF-8 character. It ends on a complete key, since the one decoder is reused for
    // every pass.
    const std::string input = "hello\x1b[A\x1b[1;5D\x1bOP\x1b[15;3~\x1bx\xc3\xa9\r";
    key_decoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decode_bios_keys(decoder, input));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_decode_keys);

}  // namespace

BENCHMARK_MAIN();

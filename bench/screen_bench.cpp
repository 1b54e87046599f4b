// Cost of the screen driver's common output paths on the in-memory video memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "screen/border.h"
#include "screen/cprintf.h"
#include "screen/nputlin.h"
#include "screen/screen.h"
#include "screen/wgetput.h"

namespace {

void bm_full_screen_of_fields(benchmark::State& state) {
    screen_init(0xB800, 0);
    const char* text = "A line of a list, padded to the full width of the main window frame";
    for (auto _ : state) {
        // The text has 67 characters, so each of the 25 calls also pays for 11 cells of padding.
        for (int y = 0; y < 25; ++y) put_padded_at(1, y, text, 78);
        // Makes the compiler treat memory as read here, so it cannot drop the screen writes as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 25 * 78);
}
BENCHMARK(bm_full_screen_of_fields);

void bm_save_restore_full_screen(benchmark::State& state) {
    screen_init(0xB800, 0);
    // Two bytes for each of 2000 cells; allocated before the loop to keep the allocation out of
    // the timing.
    std::vector<uint8_t> buffer(80 * 25 * 2);
    for (auto _ : state) {
        save_rect(0, 0, 80, 25, buffer.data());
        restore_rect(0, 0, 80, 25, buffer.data());
        benchmark::ClobberMemory();
    }
    // The 4000 bytes count twice, once saved and once restored.
    state.SetBytesProcessed(state.iterations() * 2 * 4000);
}
BENCHMARK(bm_save_restore_full_screen);

void bm_full_screen_frame(benchmark::State& state) {
    screen_init(0xB800, 0);
    for (auto _ : state) {
        draw_border(0, 0, 80, 25, 3);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_full_screen_frame);

void bm_printf_line(benchmark::State& state) {
    screen_init(0xB800, 0);
    for (auto _ : state) {
        // By printf rules this gives 58 characters, 31 of them blanks after the name; the ul and u
        // suffixes must match %lu and %u.
        screen_printf_at(2, 3, "%-40s%6lu %2u/%2u-%4u ", "MAP01.MAP", 123456ul, 7u, 3u, 1997u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_printf_line);

}  // namespace

BENCHMARK_MAIN();

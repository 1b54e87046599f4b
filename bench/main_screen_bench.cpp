// What moving the selection on the main screen costs: the redraw of list, status line and key bar,
// and what the presenter then sends to the terminal (goal: under 600 bytes per move).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "forms/window.h"
#include "frontend/main_screen.h"
#include "frontend/settings.h"
#include "platform/frame_writer.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace {

// Stands in for the terminal: each key wait presents the screen through a frame writer, as the
// real presenter does, then types the next key.
frame_writer* writer = nullptr;
std::string frame;
size_t bytes_sent = 0;
long keys_left = 0;
uint16_t keys[2] = {key_down, key_up};  // typed in turn

void present_and_type(int) {
    frame.clear();
    writer->render(video_memory(), 25, 80, {false, 0, 0}, frame);
    bytes_sent += frame.size();
    if (keys_left-- > 0)
        bios_store_key(keys[keys_left % 2]);
    else
        bios_store_key(key_alt_x);
}

void fill_settings() {
    settings_reset_defaults();
    std::snprintf(system_settings.Duke_path, sizeof system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    std::snprintf(system_settings.Build_path, sizeof system_settings.Build_path, "C:\\DUKE3D\\BUILD.EXE");
    std::snprintf(system_settings.Edit_path, sizeof system_settings.Edit_path, "C:\\EDIT.EXE");
    for (int i = 0; i < map_slot_count; ++i) {
        map_slot& s = map_slots[i];
        std::snprintf(s.Map_path, sizeof s.Map_path, "C:\\GAMES\\DUKE3D\\MAPS\\MAP%02i.%s", i, i % 3 ? "MAP" : "ZIP");
        if (i % 2) std::snprintf(s.Map_con, sizeof s.Map_con, "C:\\MODS\\GAME%02i.CON", i);
        s.Map_episode = static_cast<uint8_t>(i % 4);
        s.Map_level = static_cast<uint8_t>(i % 11);
        s.Map_skill = static_cast<uint8_t>(i % 5);
        s.Map_players = static_cast<uint8_t>(i % 9);
    }
    for (int v = 0; v < file_view_count; v += 2)
        std::snprintf(file_views[v].path, sizeof file_views[v].path, "C:\\DOCS\\TEXT%02i.TXT", v);
}

void run_moves(benchmark::State& state, uint16_t forth, uint16_t back, int start,
               colour_kind palette = colour_kind::terminal) {
    keys[0] = back;
    keys[1] = forth;
    bios_set_video_mode(3);
    screen_init(0xB800, 0);
    set_keyboard_mode(1);
    fill_settings();
    system_settings.Selected = static_cast<uint8_t>(start);
    mouse_driver_present = [] { return true; };
    open_window(0, 0, 80, 25, "", save_under, 3, 0x1F, 0x1F);
    frame_caps caps;
    caps.palette = palette;
    frame_writer w(caps);
    w.resize(25, 80);
    writer = &w;
    key_wait_handler previous = set_key_wait_handler(present_and_type);

    // The first frame is the whole screen; it is not a move.
    keys_left = 0;
    main_screen_loop();
    const long moves_per_run = 40;
    size_t move_bytes = 0;
    long moves = 0;
    for (auto _ : state) {
        keys_left = moves_per_run;
        bytes_sent = 0;
        main_screen_loop();
        // The run's first frame redraws the frame (main_frame) over an unchanged screen.
        move_bytes += bytes_sent;
        moves += moves_per_run;
    }
    state.SetItemsProcessed(moves);
    state.counters["bytes_per_move"] = static_cast<double>(move_bytes) / static_cast<double>(moves);

    set_key_wait_handler(previous);
    while (top_window) close_window();
    writer = nullptr;
}

// Down and Up in turn inside one page: two slot lines, the status line and some labels change.
void BM_move_selection_in_page(benchmark::State& state) { run_moves(state, key_down, key_up, 14); }
BENCHMARK(BM_move_selection_in_page)->Unit(benchmark::kMicrosecond);
// The same with the PC's colours as 256-colour entries and as direct colours: longer colour changes.
void BM_move_selection_in_page_256(benchmark::State& state) {
    run_moves(state, key_down, key_up, 14, colour_kind::palette256);
}
BENCHMARK(BM_move_selection_in_page_256)->Unit(benchmark::kMicrosecond);
void BM_move_selection_in_page_direct(benchmark::State& state) {
    run_moves(state, key_down, key_up, 14, colour_kind::direct);
}
BENCHMARK(BM_move_selection_in_page_direct)->Unit(benchmark::kMicrosecond);

// PgDn and PgUp in turn: every slot line changes.
void BM_page_change(benchmark::State& state) { run_moves(state, key_pgdn, key_pgup, 14); }
BENCHMARK(BM_page_change)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

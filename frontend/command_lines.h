#pragma once
// The command lines of the game, the map editor, the ASCII editor and the user programs. Each
// builder gives what the program runner takes; the run itself is the runner's.
#include <cstdint>
#include <string>

#include "frontend/settings.h"
#include "platform/command_record.h"

// One program start, in the runner's terms.
struct run_request {
    command_record command;  // the program, its start directory and its words
    int pause_mode = 0;      // 0 no wait, 1 on error, 2 always
    std::string stuff;       // keys stuffed before the start; "" none
    uint8_t colour = 0;
    std::string note;  // shown under the command line ("" none)
};

// The game on a slot, by the switch table of the program that plays it (the DOS game: its own
// switches, paths relative to it; EDuke32 and Raze, by name or MUVO_PORT: their "-" forms with exact
// host paths). A port whose directory is not the game directory is given it as a search path and
// starts there. What the program cannot take is named in `left_out` ("" when nothing).
command_record game_command(map_slot& slot, std::string* left_out);

// The game's switches for a slot as its DOS text ("-map MYMAP.MAP /v1 /l03 /s2"). The text grows
// as needed; the runner refuses what the command interpreter cannot take.
std::string game_arguments(map_slot& slot);

// The game on a slot: in the game's own directory (a port away from it: the game directory),
// colour "Run duke", the note naming what the program was not given.
run_request game_request(map_slot& slot);

// The map editor on the selected slot's map, with one Enter waiting (Mapster32: the map's full
// path, the slot's group and CON file as -g and -x, and -j with the game directory when it lies
// elsewhere). False (nothing to run, no
// backup) when the slot has no .MAP file. Otherwise the numbered backup of the map is made first,
// unless skip_next_map_backup is set, and that flag is cleared.
bool map_editor_request(run_request& request);

// The ASCII editor on the selected slot's CON file, in that file's directory. False when the slot
// has none.
bool con_editor_request(run_request& request);

// A user program record (F5: the slot's, F6..F9: User_1_..User_4_): start directory by its
// Start_dir selector, arguments expanded from its template, its own pause mode, keys and colour.
run_request user_program_request(pgm_record& record);

// The runs themselves, through the program runner.
void run_game(map_slot& slot);
// Nothing when the selected slot has no .MAP file.
void run_map_editor();
// Nothing when the selected slot has no CON file.
void edit_con_file();
void run_user_program(pgm_record& record);

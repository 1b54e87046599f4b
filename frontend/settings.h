#pragma once
// The settings the front end keeps from one run to the next, and MUVO.DAT, which holds them.
#include <cstdint>

#include "datafile/asc_file.h"

// A program that a function key runs (F5 per slot, F6..F9 global).
struct pgm_record {
    char Name[16];        // label on the key bar; empty: the program's file name is shown
    char Stuff[50];       // keys stuffed into the keyboard buffer before the start
    char Path[88];        // empty: key not assigned
    char* Args;           // argument template (malloc'd, owned by the record); null = never set
    uint8_t Start_dir;    // 0..10
    uint8_t Pause_after;  // 0..2
    uint8_t Color;        // 0 selects 0x5E
};

// Map slot: the game's options for one map, and the slot's own program.
struct map_slot {
    char Map_path[88];  // .MAP file or .ZIP package; empty = no map
    char Map_group[88];
    char Map_con[88];
    uint8_t Map_episode;     // 0..3, 0 = not given
    uint8_t Map_level;       // 0..20, 0 = not given
    uint8_t Map_players;     // 0..8
    uint8_t Map_skill;       // 0..4
    uint8_t Map_nomonsters;  // 0..1
    uint8_t Map_respawn;     // 0..4
    uint8_t Map_mp;          // 0..3
    uint8_t Map_demo;        // 0..1
    pgm_record Map_pgm;      // run with F5
};

// One text-file view (Shift-F1 .. Shift-F12).
struct file_view {
    char path[88];           // empty = not assigned
    uint16_t bookmarks[10];  // line numbers under the digit keys 0..9, 0 = none
    uint16_t position;       // top line when last left, 0 = none
};

// The 19 colour attributes, edited by the colour setup; stored under `Colors`.
constexpr int color_count = 19;
using color_table = uint8_t[color_count];

enum color_index : int {
    color_run_build = 0,
    color_run_duke = 1,
    color_run_edit = 2,
    color_menu = 3,
    color_warnings = 4,
    color_setup_border = 5,  // 5..9: the setup forms
    color_setup_title = 6,
    color_setup_prompt = 7,
    color_setup_input = 8,
    color_setup_edit = 9,
    color_help_border = 10,  // 10..15: the help viewer
    color_help_title = 11,
    color_help_arrows = 12,
    color_help_text = 13,
    color_help_links = 14,
    color_help_marker = 15,
    color_view_heading = 16,  // 16..18: the file views
    color_view_text = 17,
    color_view_marker = 18,
};

// Names shown by the colour setup, in table order.
extern const char* const color_table_names[color_count];
extern const uint8_t color_table_defaults[color_count];

struct system_settings_t {
    char Build_path[88];
    char Duke_path[88];
    char Edit_path[88];
    uint8_t Auto_run;      // 0..1
    uint8_t Auto_build;    // 0..1
    int16_t Auto_speed;    // 1..50 tenths of a second
    uint8_t Pause_before;  // 0..1
    uint8_t Pause_after;   // 0..2
    uint8_t Many_lines;    // 0..1
    uint8_t Selected;      // 0..39
    char DefPath[88];
    char Search_string[88];
    char Backup_path[88];
    char Game_dir[88];    // the game's data (group file); empty: the directory of Duke_path
    int16_t n_backup;     // 0..99
    int16_t days_backup;  // 0..500
    uint8_t Enter_func;   // 0..3
    color_table Colors;
};

constexpr int map_slot_count = 40;
constexpr int file_view_count = 12;
constexpr int user_program_count = 4;

extern system_settings_t system_settings;
extern pgm_record user_programs[user_program_count];  // F6..F9, keys User_1_ .. User_4_
extern map_slot map_slots[map_slot_count];            // 1..40 in the file and on screen
extern map_slot quick_slot;                           // only its map fields are stored
extern file_view file_views[file_view_count];
// Set when something stored changes outside the setup forms.
extern bool settings_changed;
// The drive table these settings were made with when MUVO_DRIVES was unset; "" when none was
// recorded (C: = "/" then).
extern char settings_default_drives[128];

// Every variable at its start value: slots, views and programs zero (Args freed), the system
// settings at their defaults, the colour table at its defaults, settings_changed clear.
void settings_reset_defaults();

// mode 1 loads MUVO.DAT from the settings' directory (settings_directory()), mode 0 saves it. 0,
// or -1 when the file cannot be opened (nothing read or written) or, when saving, not every byte
// reached the disk (errno tells why; the old file is then untouched).
// A save takes the settings' lock (MUVO.LCK beside the file) so two running copies take turns;
// when the file changed since this copy loaded or saved it, the file as it now stands is taken in
// first and only the keys this copy changed since are put over it: nothing another copy saved is
// undone. Those settings are in memory afterwards, as the save wrote them.
int rw_settings(int mode);
// What stopped the last failed call besides MUVO.DAT itself, as "lock file MUVO.LCK: "; else "".
const char* settings_failed_part();

// The seven keys of a program record under `prefix` (the prefix is cleared afterwards).
void rw_pgm_record(pgm_record& record, asc_file& file, const char* prefix);
// The eleven map keys of a slot; prefix and member number are left as they are.
void rw_map_fields(asc_file& file, map_slot& slot);

// Copies a slot with its own copy of the program's argument text (the old one is freed).
void map_slot_assign(map_slot& to, const map_slot& from);

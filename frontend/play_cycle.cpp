/*
 * Plays a slot by the kind of file its path names, and lets an editor and the game follow each
 * other. For a map or zip package the backup of the game's files is checked first and a failure
 * ends the play there; any other path goes straight to the plain game. The cycle keeps the step to
 * run and the last editor used, and between two steps both a setting and the countdown must agree.
 */
#include "frontend/play_cycle.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/game_files.h"
#include "frontend/packages.h"
#include "platform/clock.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PLAYCYCLE";

namespace {

constexpr help_topic topic_no_backup = 590;
constexpr unsigned check_ms = 50;

// Nothing may be installed over the game's files unless they can be brought back.
bool game_files_safe() {
    // The backup is attempted only when the files are not backed up yet.
    if (game_files_backed_up() || backup_game_files()) return true;
    if (backup_failure()[0])
        message_box(topic_no_backup, box_error, "Can't make a backup of DUKE check \"backup path\"\n%s",
                    backup_failure());
    else
        message_box(topic_no_backup, box_error, "Can't make a backup of DUKE check \"backup path\"");
    return false;
}

// The map's directory and base name with ".*": C:\MAPS\MYMAP.MAP gives C:\MAPS\MYMAP.*.
bool companion_pattern(const char* map, char (&pattern)[path_buf_size]) {
    char dir[path_buf_size], name[path_buf_size];
    if (path_split(map, dir, name) != 0) return false;
    // Only the name is searched, so a dot in a directory's name is never taken for the extension.
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    return std::snprintf(pattern, sizeof pattern, "%s%s.*", dir, name) < static_cast<int>(sizeof pattern);
}

// The countdown between two steps: true when the cycle goes on.
bool count_down() {
    const attribute colour = system_settings.Colors[color_warnings];
    open_window(15, 10, 50, 3, nullptr, save_under, 3, colour, colour);
    set_attr(colour);
    put_string_at(2, 1, "Press ENTER to continue, any other key to stop");
    bool go_on = true;
    // Auto_speed counts in tenths of a second: 10 gives 20 checks of 50 ms, about one second. At 0
    // no key is looked at and the cycle goes on at once.
    const int checks = 2 * system_settings.Auto_speed;
    for (int i = 0; i < checks; ++i) {
        delay_ms(check_ms);
        const key_code key = poll_key();
        if (key == 0) continue;
        go_on = key == key_enter;
        break;
    }
    close_window();
    return go_on;
}

}  // namespace

void play_slot(map_slot& slot) {
    if (is_zip_file(slot.Map_path)) {
        if (!game_files_safe()) return;
        play_package(slot.Map_path, slot);
    } else if (is_map_file(slot.Map_path)) {
        if (!game_files_safe()) return;
        char pattern[path_buf_size];
        // An empty pattern makes the install find nothing, which the user is told.
        if (!companion_pattern(slot.Map_path, pattern)) pattern[0] = '\0';
        install_and_play(pattern, slot);
    } else {
        play_without_map(slot);
    }
}

void edit_play_cycle(cycle_step first) {
    cycle_step step = first;
    // A cycle begun with the game has no editor behind it yet, so the map editor follows.
    cycle_step last_editor = cycle_step::edit_map;
    for (;;) {
        bool go_on = false;
        cycle_step next = step;
        switch (step) {
        case cycle_step::edit_map:
        case cycle_step::edit_con:
            if (step == cycle_step::edit_map)
                run_map_editor();
            else
                edit_con_file();
            last_editor = step;
            go_on = system_settings.Auto_run != 0;
            next = cycle_step::play;
            break;
        case cycle_step::play: {
            map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
            play_slot(slot);
            // A zip package ends the cycle even with Auto_build on.
            go_on = system_settings.Auto_build != 0 && !is_zip_file(slot.Map_path);
            next = last_editor;
            break;
        }
        }
        if (!go_on || !count_down()) break;
        step = next;
    }
    while (poll_key() != 0) {}
}

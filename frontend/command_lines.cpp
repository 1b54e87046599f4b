#include "frontend/command_lines.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "frontend/macros.h"
#include "frontend/map_backups.h"
#include "frontend/runner.h"
#include "frontend/save_vault.h"
#include "platform/drives.h"
#include "platform/program_kind.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=CMDLINES";

namespace {

// A host program that is a source port takes the game's switches in its own form.
port_kind program_port(const char* dos_program, bool editor) {
    std::string host;
    if (dos_program[0] == 0 || !dos_to_host(dos_program, host) || program_kind_of(host) != program_kind::host)
        return port_kind::none;
    return port_kind_of(host, editor);
}

// A settings path in full: the runner hands a native program its exact host path.
std::string full_path(char* field) {
    char work[path_buf_size];
    return make_full(field, work) ? std::string(work) : std::string(field);
}

// The switches of a source port: paths in full, each its own word after the switch. Raze has no
// switch for the play settings; they are named in `left_out`.
std::string port_arguments(map_slot& slot, port_kind port, std::string& left_out) {
    std::string args;
    auto add = [&](const std::string& piece) { args += (args.empty() ? "" : " ") + piece; };
    bool eduke = port == port_kind::eduke32;
    auto play = [&](const std::string& piece) {
        if (eduke)
            add(piece);
        else
            left_out += (left_out.empty() ? "" : " ") + piece;
    };
    auto n = [](int value) { return std::to_string(value); };
    if (slot.Map_path[0]) add("-map " + full_path(slot.Map_path));
    if (slot.Map_group[0]) add("-g " + full_path(slot.Map_group));
    if (slot.Map_con[0]) add("-x " + full_path(slot.Map_con));
    if (slot.Map_episode != 0) play("-v" + n(slot.Map_episode));
    if (slot.Map_level != 0) play(std::string("-l") + (slot.Map_level < 10 ? "0" : "") + n(slot.Map_level));
    if (slot.Map_players > 1) play("-q" + n(slot.Map_players));
    if (slot.Map_skill != 0) play("-s" + n(slot.Map_skill));
    if (slot.Map_nomonsters != 0) add(eduke ? "-m" : "-nomonsters");
    if (slot.Map_respawn != 0) play("-t" + n(slot.Map_respawn));
    if (slot.Map_mp != 0) play("-c" + n(slot.Map_mp));
    if (slot.Map_demo != 0) play("-r");
    return args;
}

// The words a play adds for its map's saves: the ports write them straight into the map's vault
// (Raze -savedir; EDuke32 -game_dir, which is also where it writes demos and screenshots), and the
// DOS game starts on a chosen save with /0../9 (it loads GAMEn.SAV of its directory).
std::string play_save_words(port_kind port) {
    std::string words;
    const std::string& vault = play_vault();
    if (!vault.empty() && port == port_kind::raze) words = "-savedir " + vault.substr(0, vault.size() - 1);
    if (!vault.empty() && port == port_kind::eduke32) words = "-game_dir " + vault.substr(0, vault.size() - 1);
    if (port == port_kind::none && play_load_slot >= 0 && play_load_slot <= 9)
        words = "/" + std::to_string(play_load_slot);
    return words;
}

}  // namespace

std::string game_arguments(map_slot& slot) {
    char* duke = system_settings.Duke_path;
    std::string args, rel;
    char piece[16];
    if (slot.Map_path[0]) {
        relative_path(slot.Map_path, duke, rel);
        args += "-map " + rel;
    }
    if (slot.Map_group[0]) {
        relative_path(slot.Map_group, duke, rel);
        args += " /g" + rel;
    }
    if (slot.Map_con[0]) {
        relative_path(slot.Map_con, duke, rel);
        args += " /x" + rel;
    }
    auto add = [&](const char* format, int value) {
        std::snprintf(piece, sizeof piece, format, value);
        args += piece;
    };
    if (slot.Map_episode != 0) add(" /v%i", slot.Map_episode);
    if (slot.Map_level != 0) add(" /l%02i", slot.Map_level);
    if (slot.Map_players > 1) add(" /q%i", slot.Map_players);
    if (slot.Map_skill != 0) add(" /s%i", slot.Map_skill);
    if (slot.Map_nomonsters != 0) args += " /m";
    if (slot.Map_respawn != 0) add(" /t%c", '0' + slot.Map_respawn);
    // The game reads /c1../c3 as the modes themselves (anything else as Duke Match).
    if (slot.Map_mp != 0) add(" /c%i", slot.Map_mp);
    if (slot.Map_demo != 0) args += " /r";
    return args;
}

run_request game_request(map_slot& slot) {
    run_request r;
    port_kind port = program_port(system_settings.Duke_path, false);
    if (port == port_kind::eduke32 || port == port_kind::raze) {
        std::string left_out;
        r.arguments = port_arguments(slot, port, left_out);
        if (!left_out.empty()) r.note = "Not passed to Raze: " + left_out;
    } else {
        r.arguments = game_arguments(slot);
    }
    const std::string save_words = play_save_words(port);
    if (!save_words.empty()) r.arguments += (r.arguments.empty() ? "" : " ") + save_words;
    r.start_path = system_settings.Duke_path;
    r.program = system_settings.Duke_path;
    r.pause_mode = system_settings.Pause_after;
    r.colour = system_settings.Colors[color_run_duke];
    return r;
}

bool map_editor_request(run_request& request) {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    if (slot.Map_path[0] == 0 || !is_map_file(slot.Map_path)) return false;
    request = run_request{};
    if (program_port(system_settings.Build_path, true) == port_kind::mapster32) {
        request.arguments = full_path(slot.Map_path);
        if (slot.Map_group[0]) request.arguments += " -g " + full_path(slot.Map_group);
        if (slot.Map_con[0]) request.arguments += " -x " + full_path(slot.Map_con);
    } else {
        relative_path(slot.Map_path, system_settings.Build_path, request.arguments);
    }
    if (!skip_next_map_backup) backup_map(slot.Map_path);
    skip_next_map_backup = false;
    request.start_path = system_settings.Build_path;
    request.program = system_settings.Build_path;
    request.pause_mode = system_settings.Pause_after;
    request.stuff = "ENTER";
    request.colour = system_settings.Colors[color_run_build];
    return true;
}

bool con_editor_request(run_request& request) {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    if (slot.Map_con[0] == 0) return false;
    request = run_request{};
    relative_path(slot.Map_con, slot.Map_con, request.arguments);
    request.start_path = slot.Map_con;
    request.program = system_settings.Edit_path;
    request.pause_mode = system_settings.Pause_after;
    request.colour = system_settings.Colors[color_run_edit];
    return true;
}

run_request user_program_request(pgm_record& record) {
    run_request r;
    char* start = path_by_selector(record.Start_dir, record.Path);
    expand_macros(record.Args ? record.Args : "", r.arguments, record.Path, start);
    r.start_path = start;
    r.program = record.Path;
    r.pause_mode = record.Pause_after;
    r.stuff = record.Stuff;
    r.colour = record.Color != 0 ? record.Color : 0x5E;
    return r;
}

namespace {

void run(const run_request& r) {
    run_program(r.start_path.c_str(), r.program.c_str(), r.arguments.c_str(), r.pause_mode, r.stuff.c_str(), r.colour,
                r.note.c_str());
}

}  // namespace

void run_game(map_slot& slot) { run(game_request(slot)); }

void run_map_editor() {
    run_request r;
    if (map_editor_request(r)) run(r);
}

void edit_con_file() {
    run_request r;
    if (con_editor_request(r)) run(r);
}

void run_user_program(pgm_record& record) { run(user_program_request(record)); }

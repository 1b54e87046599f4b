#include "frontend/command_lines.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "frontend/game_files.h"
#include "frontend/macros.h"
#include "frontend/map_backups.h"
#include "frontend/net_fingerprint.h"
#include "frontend/runner.h"
#include "frontend/save_vault.h"
#include "platform/drives.h"
#include "platform/program_kind.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=CMDLINES";

namespace {

// How one kind of program takes a slot, as a launcher's port traits say it: the spelling of each
// switch (nullptr: the program has none), whether a path is glued to its switch, and whether
// paths go relative to the program (the DOS programs) or as exact host paths (the ports).
struct program_traits {
    const char* name;
    bool relative;
    bool glued;       // the group and CON paths glued to their switches ("-map" never is)
    const char* map;  // "" the map alone, as editors take it
    const char* group;
    const char* con;
    const char *episode, *level, *players, *skill, *nomonsters, *respawn, *mp, *demo;
    // Given the game directory when the program lies elsewhere; the run starts there in any case.
    const char* search_dir;
    // Network play: the host's switch, the joining switch (followed by host:port), the port's
    // switch and the player name's; nullptr where the program has none (the DOS game plays
    // through its network driver instead).
    const char *server, *connect, *port, *player_name;
    // Given the map's vault during a play, so that the port writes its saves straight there.
    const char* save_dir = nullptr;
    // Starts the game on save n of its directory (the DOS game's /0../9).
    const char* load_save = nullptr;
    // Plays a demo file (glued to the switch); or the demo stands in the game's first demo's place,
    // which the game shows only when it starts without a map.
    const char* demo_file = nullptr;
    bool demo_in_place = false;
};

enum class program_role { game, map_editor };

// clang-format off
constexpr program_traits dos_game = {"DOS game", true, true, "-map", "/g", "/x",
    "/v%i", "/l%02i", "/q%i", "/s%i", "/m", "/t%i", "/c%i", "/r", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, "/%i", nullptr, true};
constexpr program_traits dos_editor = {"DOS editor", true, false, "", nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};
// EDuke32's -game_dir is where it writes saves, demos and screenshots; given as an absolute path it
// adds no search path and loads no groups from it, so it does not meet the -j search path.
constexpr program_traits eduke32 = {"EDuke32", false, false, "-map", "-g", "-x",
    "-v%i", "-l%02i", "-q%i", "-s%i", "-m", "-t%i", "-c%i", "-r", "-j",
    "-server", "-connect", "-port", "-name", "-game_dir", nullptr, "-d"};
// Raze reads -g, -x and -nomonsters; -game_dir (its name for -j) adds a directory's files, and it
// looks for the game's group files in its working directory.
constexpr program_traits raze = {"Raze", false, false, "-map", "-g", "-x",
    nullptr, nullptr, nullptr, nullptr, "-nomonsters", nullptr, nullptr, nullptr, "-game_dir",
    nullptr, nullptr, nullptr, nullptr, "-savedir"};
constexpr program_traits mapster32 = {"Mapster32", false, false, "", "-g", "-x",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-j",
    nullptr, nullptr, nullptr, nullptr};
// clang-format on

const program_traits& traits_of(const command_record& r, program_role role) {
    if (r.kind == program_kind::host) {
        switch (port_kind_of(r.program_host, role == program_role::map_editor)) {
        case port_kind::eduke32: return eduke32;
        case port_kind::raze: return raze;
        case port_kind::mapster32: return mapster32;
        case port_kind::none: break;
        }
    }
    return role == program_role::game ? dos_game : dos_editor;
}

// A settings path in full; the field itself is rewritten into that form, as relative_path does.
std::string full_path(char* field) {
    char work[path_buf_size];
    return make_full(field, work) ? std::string(work) : std::string(field);
}

// The words of one slot for one program: what it takes by the traits, and what it cannot take
// in `left_out`.
class word_builder {
public:
    word_builder(command_record& r, const program_traits& t, char* program) : r_(r), t_(t), program_(program) {}

    void path(const char* switch_text, char* field, bool glue) {
        if (field[0] == 0 || switch_text == nullptr) return;
        std::string shown;
        if (t_.relative)
            relative_path(field, program_, shown);
        else
            shown = full_path(field);
        const std::string full = full_path(field);
        const bool first = r_.words.empty();
        if (switch_text[0] == 0) {
            r_.words.push_back(host_relative(path_word(full, shown, !first)));
        } else if (glue && t_.glued) {
            r_.words.push_back(host_relative(glued_word(switch_text, full, shown)));
        } else {
            r_.words.push_back(text_word(switch_text, !first));
            r_.words.push_back(host_relative(path_word(full, shown)));
        }
    }
    void number(const char* format, const char* fallback, bool wanted, int value) {
        if (!wanted) return;
        char piece[16];
        std::snprintf(piece, sizeof piece, format ? format : fallback, value);
        if (format)
            r_.words.push_back(text_word(piece));
        else
            left_out += (left_out.empty() ? "" : " ") + std::string(piece);
    }
    std::string left_out;

private:
    // A path the DOS text gives relative to the program stays relative for a host program too,
    // when it lies below the program's directory (where the run starts).
    command_word host_relative(command_word w) const {
        if (!t_.relative || w.dos.empty() || w.dos[0] == '\\' || (w.dos.size() > 1 && w.dos[1] == ':')) return w;
        char dir[path_buf_size];
        if (path_split(program_, dir) != 0) return w;
        std::string base = host_form(dir);
        if (!base.empty() && base != "/") base += '/';
        if (!base.empty() && w.host.compare(0, base.size(), base) == 0) w.host.erase(0, base.size());
        return w;
    }

    command_record& r_;
    const program_traits& t_;
    char* program_;
};

// The game's directory as the program is to see it, with its trailing backslash stripped; "" when
// the program lies in it.
std::string search_dir_for(const command_record& r) {
    std::string game;
    if (!game_directory(game)) return "";
    char program_dir[path_buf_size];
    if (path_split(r.program.c_str(), program_dir) != 0 || strcasecmp(program_dir, game.c_str()) == 0) return "";
    if (game.size() > 3 && game.back() == '\\') game.pop_back();
    return game;
}

// The game's words for a slot, by the traits of the program that plays it.
std::string game_words(map_slot& slot, command_record& r, const program_traits& t) {
    char* duke = system_settings.Duke_path;
    word_builder b(r, t, duke);
    b.path(t.map, slot.Map_path, false);
    b.path(t.group, slot.Map_group, true);
    b.path(t.con, slot.Map_con, true);
    b.number(t.episode, "-v%i", slot.Map_episode != 0, slot.Map_episode);
    b.number(t.level, "-l%02i", slot.Map_level != 0, slot.Map_level);
    // Fake players have no place beside real ones.
    b.number(t.players, "-q%i", slot.Map_players > 1 && current_net_play() == nullptr, slot.Map_players);
    b.number(t.skill, "-s%i", slot.Map_skill != 0, slot.Map_skill);
    b.number(t.nomonsters, "-m", slot.Map_nomonsters != 0, 0);
    b.number(t.respawn, "-t%i", slot.Map_respawn != 0, slot.Map_respawn);
    // The game reads /c1../c3 as the modes themselves (anything else as Duke Match).
    b.number(t.mp, "-c%i", slot.Map_mp != 0, slot.Map_mp);
    b.number(t.demo, "-r", slot.Map_demo != 0, 0);
    return b.left_out;
}

// A port away from the game's directory gets it as a search path and starts in it, so that the
// files installed there for the play are found.
void add_search_dir(command_record& r, const program_traits& t) {
    if (t.search_dir == nullptr) return;
    const std::string dir = search_dir_for(r);
    if (dir.empty()) return;
    r.words.push_back(text_word(t.search_dir, !r.words.empty()));
    r.words.push_back(path_word(dir, dir));
    r.start_dir = dir + "\\";
}

const net_play* active_net_play = nullptr;

// The network driver of the DOS game, beside it; "" when the game directory cannot be named.
std::string dos_net_driver() {
    char dir[path_buf_size];
    if (path_split(system_settings.Duke_path, dir) != 0) return "";
    return std::string(dir) + "COMMIT.EXE";
}

// A port's own server and client: the host serves on its port, the others connect to host:port.
void add_net_words(command_record& r, const program_traits& t, const net_play& n) {
    if (t.server == nullptr) return;
    if (n.host) {
        r.words.push_back(text_word(t.server, !r.words.empty()));
        r.words.push_back(text_word(t.port));
        r.words.push_back(text_word(std::to_string(n.port)));
    } else {
        r.words.push_back(text_word(t.connect, !r.words.empty()));
        r.words.push_back(text_word(n.address_ip + ":" + std::to_string(n.port)));
    }
    if (!n.name.empty()) {
        r.words.push_back(text_word(t.player_name));
        r.words.push_back(text_word(n.name));
    }
}

// The DOS game plays over a network only when its network driver starts it: the driver takes
// the game's switches and DOSBox's IPX tunnel carries the packets.
command_record dos_net_command(const command_record& game, const net_play& n) {
    command_record r = command_for(dos_net_driver());
    r.words = game.words;
    r.start_dir = game.start_dir;
    r.ipx.on = true;
    r.ipx.server = n.host;
    r.ipx.address = n.host ? "" : n.address_ip;
    r.ipx.port = n.port;
    return r;
}

// The map's switch and path: the DOS game shows its demos only when it starts without one.
void drop_map_words(command_record& r, const program_traits& t) {
    for (size_t i = 0; t.map != nullptr && i + 1 < r.words.size(); ++i)
        if (r.words[i].kind == word_kind::text && r.words[i].text == t.map && r.words[i + 1].kind == word_kind::path) {
            r.words.erase(r.words.begin() + static_cast<long>(i), r.words.begin() + static_cast<long>(i) + 2);
            if (i == 0 && !r.words.empty()) r.words[0].blank = false;
            return;
        }
}

// During a play: the port is given the map's vault for its saves, the DOS game the save the
// browser chose to start on.
void add_save_words(command_record& r, const program_traits& t) {
    const std::string& vault = play_vault();
    if (t.save_dir != nullptr && !vault.empty()) {
        const std::string dir = vault.substr(0, vault.size() - 1);
        r.words.push_back(text_word(t.save_dir, !r.words.empty()));
        r.words.push_back(path_word(dir, dir));
    }
    if (t.demo_file != nullptr && !vault.empty() && !play_demo.empty()) {
        const std::string demo = vault + play_demo;
        r.words.push_back(glued_word(t.demo_file, demo, demo, !r.words.empty()));
    }
    if (t.demo_in_place && !play_demo.empty()) drop_map_words(r, t);
    if (t.load_save != nullptr && play_load_slot >= 0 && play_load_slot <= 9) {
        char piece[8];
        std::snprintf(piece, sizeof piece, t.load_save, play_load_slot);
        r.words.push_back(text_word(piece, !r.words.empty()));
    }
}

}  // namespace

void set_net_play(const net_play* play) { active_net_play = play; }
const net_play* current_net_play() { return active_net_play; }

std::string net_play_refusal() {
    full_path(system_settings.Duke_path);
    const command_record r = command_for(system_settings.Duke_path);
    const program_traits& t = traits_of(r, program_role::game);
    if (&t == &raze) return "Raze has no multiplayer: play together with EDuke32 or the DOS game";
    if (&t != &dos_game) return "";
    if (dos_net_driver().empty() || command_for(dos_net_driver()).kind == program_kind::not_program)
        return "The game's network driver " + dos_net_driver() + " is not there: it comes with the game";
    return "";
}

command_record game_command(map_slot& slot, std::string* left_out) {
    full_path(system_settings.Duke_path);
    command_record r = command_for(system_settings.Duke_path);
    r.start_dir = system_settings.Duke_path;
    const program_traits& t = traits_of(r, program_role::game);
    std::string missing = game_words(slot, r, t);
    add_search_dir(r, t);
    add_save_words(r, t);
    if (active_net_play != nullptr) {
        if (&t == &dos_game) r = dos_net_command(r, *active_net_play);
        add_net_words(r, t, *active_net_play);
    }
    if (left_out) *left_out = missing.empty() ? "" : std::string("Not passed to ") + t.name + ": " + missing;
    return r;
}

std::string game_arguments(map_slot& slot) { return game_command(slot, nullptr).dos_arguments(); }

run_request game_request(map_slot& slot) {
    run_request r;
    r.command = game_command(slot, &r.note);
    r.pause_mode = system_settings.Pause_after;
    r.colour = system_settings.Colors[color_run_duke];
    return r;
}

bool map_editor_request(run_request& request) {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    if (slot.Map_path[0] == 0 || !is_map_file(slot.Map_path)) return false;
    request = run_request{};
    full_path(system_settings.Build_path);
    command_record& r = request.command;
    r = command_for(system_settings.Build_path);
    r.start_dir = system_settings.Build_path;
    const program_traits& t = traits_of(r, program_role::map_editor);
    word_builder b(r, t, system_settings.Build_path);
    b.path(t.map, slot.Map_path, false);
    b.path(t.group, slot.Map_group, true);
    b.path(t.con, slot.Map_con, true);
    add_search_dir(r, t);
    if (!skip_next_map_backup) backup_map(slot.Map_path);
    skip_next_map_backup = false;
    request.pause_mode = system_settings.Pause_after;
    request.stuff = "ENTER";
    request.colour = system_settings.Colors[color_run_build];
    return true;
}

bool con_editor_request(run_request& request) {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    if (slot.Map_con[0] == 0) return false;
    request = run_request{};
    command_record& r = request.command;
    // No editor set: the one the user's VISUAL or EDITOR names.
    r = system_settings.Edit_path[0] == 0 ? host_editor_command() : command_for(system_settings.Edit_path);
    std::string name;
    relative_path(slot.Map_con, slot.Map_con, name);
    command_word con = path_word(slot.Map_con, name, false);
    con.host.erase(0, con.host.rfind('/') + 1);  // its bare name: the run starts beside it
    r.words.push_back(con);
    r.start_dir = slot.Map_con;
    request.pause_mode = system_settings.Pause_after;
    request.colour = system_settings.Colors[color_run_edit];
    return true;
}

run_request user_program_request(pgm_record& record) {
    run_request r;
    char* start = path_by_selector(record.Start_dir, record.Path);
    std::string arguments;
    expand_macros(record.Args ? record.Args : "", arguments, record.Path, start);
    r.command = command_for(record.Path);
    r.command.words.push_back(typed_word(arguments));
    r.command.start_dir = start;
    r.pause_mode = record.Pause_after;
    r.stuff = record.Stuff;
    r.colour = record.Color != 0 ? record.Color : 0x5E;
    return r;
}

namespace {

void run(const run_request& r) { run_program(r.command, r.pause_mode, r.stuff.c_str(), r.colour, r.note.c_str()); }

}  // namespace

void run_game(map_slot& slot) {
    run_request r = game_request(slot);
    if (const net_play* n = current_net_play()) {
        std::string game;
        if (!game_directory(game)) game.clear();
        const std::string map(slot.Map_path, strnlen(slot.Map_path, sizeof slot.Map_path));
        const std::vector<fingerprint_file> files = game_dir_files(game, map);
        const std::string fingerprint = fingerprint_of(files);
        r.note = "Fingerprint " + fingerprint + (r.note.empty() ? "" : "  " + r.note);
        if (!fingerprint_accepted(n->expected, fingerprint, files)) return;
    }
    run(r);
}

void run_map_editor() {
    run_request r;
    if (map_editor_request(r)) run(r);
}

void edit_con_file() {
    run_request r;
    if (con_editor_request(r)) run(r);
}

void run_user_program(pgm_record& record) { run(user_program_request(record)); }

#pragma once
// Saved games that belong to their map: one folder per map (its vault) in SAVES\ beside MUVO.DAT.
// For a play of the DOS game the game directory's own saves are set aside and the vault's put in;
// after the game every save there goes back into the vault and the set-aside ones come back. Each
// step is a rename (a copy, then a delete, across file systems), planned in the play journal first,
// so a run that ends anywhere leaves every file in one of its two places; finish_left_saves
// completes the swap at the next start. A port that takes a save directory (EDuke32 -game_dir, Raze
// -savedir) writes straight into the vault and nothing is moved.
#include <string>

#include "frontend/play_journal.h"

// The vault of a map (a DOS path; "" or no map: the plain game's NOMAP). Its name is the map's base
// name and three hex digits of a hash of its full DOS path (MYMAP.3F2), so that every slot with the
// map shares it and two maps of one name in different folders stay apart; ORIGIN.TXT in the vault
// names the map, and a taken name moves on to the next digits. With the trailing backslash.
std::string vault_of(const char* map_path);

// A name the DOS game writes its saves under: GAME0.SAV .. GAME9.SAV, GAMEA_00.SAV in network games.
bool is_dos_save_name(const char* name);

// How the running game's saves reach the vault.
enum class save_route { moved, port_dir };
save_route game_save_route();

// The vault of the play being run, while the game runs ("" otherwise): the port switches name it.
const std::string& play_vault();
// The save the next play starts on (the DOS game's /0../9), -1 none; the save browser sets it and
// the play takes it.
extern int play_load_slot;
// The demo of the vault the next play shows (its name), "" none; the save browser sets it. The DOS
// game finds it in DEMO1.DMO's place, EDuke32 is given it with -d.
extern std::string play_demo;

// The name the DOS game records its demo under, and the form of the names demos get in a vault:
// the date and a number (25061201.DMO, 25061201.EDM for EDuke32's).
constexpr char dos_demo_name[] = "DEMO1.DMO";
// The first free dated name in `vault` for a demo with extension `ext` (".DMO").
std::string dated_demo_name(const std::string& vault, const char* ext);
// Gives each EDuke32 demo in the vault (edemoNNN.edm) a dated name, so that the next recording
// starts at edemo000 again and no two plays' demos are confused.
void name_port_demos(const std::string& vault);

// The saves' part of one play.
class save_swap {
public:
    // Plans the swap into the journal record: false with the reason when the vault cannot be used
    // (a link, not a directory, cannot be made).
    // With `recording` the DOS game's DEMO1.DMO is set aside too and the demo it writes is kept.
    bool plan(const char* map_path, play_record& record, std::string& why, bool recording = false);
    // Sets the game's own saves aside and puts the vault's in; false (with everything put back as it
    // was) when a file would not move.
    bool swap_in(std::string& why);
    // Every save in the game directory goes into the vault, the set-aside ones come back; the names
    // that stayed behind are returned (the journal then stays for the next start).
    std::string swap_out();
    bool planned() const { return !record_.vault.empty(); }

private:
    play_record record_;
    bool port_dir_ = false;
};

// Completes the saves' swap of a journal left behind; the names that could not be placed are
// added to `left`. Only a vault inside SAVES\ is obeyed.
void finish_left_saves(const play_record& record, std::string& left);

// Called after every file the swap moved (tests end the run there); null: nothing.
extern void (*save_moved_hook)();

// Moves a file without ever replacing one: a rename, or across file systems a copy under a
// temporary name, a rename and a delete. 0, or -1 with errno (EEXIST when `to` is taken).
int move_save(const std::string& from, const std::string& to);

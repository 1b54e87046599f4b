#pragma once
// The play journal beside MUVO.DAT: what a play is about to change in the game directory (files it
// installs, files of the game directory it sets aside, the temporary directory it unpacks into), so
// that a run that ends early is undone at the next start. This module keeps the record on disk;
// the package code writes it as it goes and finishes a left one.
#include <string>
#include <vector>

#include "frontend/filecopy.h"

extern const char journal_name[];  // beside MUVO.DAT

// A digest as the journal holds it: since version 3 sealed with the key beside the settings, so
// that whoever can write the game directory cannot make the repair take a file for the play's.
struct journal_entry {
    std::string name;        // a plain DOS name in the game directory
    bool set_aside = false;  // the game directory's own file of that name was moved aside first
    bool intended = false;   // the play was about to give the name its copy, with this digest
    file_digest intent;
    bool installed = false;  // the play's copy is complete, with this digest (earlier versions)
    file_digest digest;
    bool back = false;  // the removal has finished with this name: nothing to undo
};

struct play_record {
    std::string game;      // the game directory, with its trailing backslash
    bool unpacks = false;  // the play unpacks into the temporary directory
    std::vector<journal_entry> entries;
    // The map's saved games (save_vault.h): its vault, the game directory's own saves set aside for
    // the play and the vault's saves put in. The files are moved, never copied over, so each one is
    // in one of its two places whenever the run ends.
    std::string vault;  // DOS path with its trailing backslash; "" when the play swaps no saves
    std::vector<std::string> saves_aside;
    std::vector<std::string> saves_in;
    // A demo of the DOS game: "*" the play records DEMO1.DMO (it goes into the vault under a dated
    // name), else the vault's demo that stands in DEMO1.DMO's place for the run; "" neither.
    std::string demo;
    bool saves_swapped = false;   // noted: the vault's saves are in and the game may have run
    bool saves_returned = false;  // noted: every save of the play is back in the vault
};

// Writes the record whole (an entry's `intent` as its NEXT line), in one step (temporary file
// flushed to the disk, then renamed over the journal), and keeps it open for the notes that follow.
// false (errno set) when it cannot be written or the key cannot be had.
bool journal_write(const play_record& record);
// The notes, each one short line appended and in the file before the caller goes on; false
// (errno set) when it could not be written. Before a name is given a copy the plan did not know
// (`NEXT`, as the plan's entries with `intended`); when the removal has put a file in a name's
// place again (`BACK`). The `DONE` notes of earlier versions are still read.
bool journal_note_intent(const std::string& name, const file_digest& digest);
bool journal_note_back(const std::string& name);
// The file at `path` is the one a journal's digest describes (read with the hash that digest
// names; a sealed one only with the key).
bool journal_file_matches(const std::string& path, const file_digest& recorded);
// Notes a step of the saves' swap: "SAVES IN" or "SAVES OUT".
bool journal_note_saves(bool returned);
// The game directory is as it was: the journal goes.
void journal_remove();
// The journal stays for the next start to finish (closed here).
void journal_keep();
// This run has a journal written and neither removed nor kept yet.
bool journal_open();

enum class journal_state { none, found, damaged };
// Reads a journal left behind. A cut last line (a note that was being appended) is left out;
// anything else that is not a journal as written here makes it damaged.
journal_state journal_read(play_record& record);
// Moves a damaged journal out of the way (MUVOPLAY.BAD), so it is reported once and never obeyed.
void journal_set_aside_damaged();

// Where the journal is (DOS path).
std::string journal_path();

// One play at a time per game directory: an advisory lock beside the journal, held by a play from
// before its first journal to its end, and by the repair. Nested takes in one run count. false
// (errno EWOULDBLOCK) while another copy holds it.
bool journal_lock();
void journal_unlock();
std::string journal_lock_path();

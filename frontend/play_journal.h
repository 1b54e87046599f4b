#pragma once
// The play journal beside MUVO.DAT: what a play is about to change in the game directory (files it
// installs, files of the game directory it sets aside, the temporary directory it unpacks into), so
// that a run that ends early is undone at the next start. This module keeps the record on disk;
// the package code writes it as it goes and finishes a left one.
#include <string>
#include <vector>

#include "frontend/filecopy.h"

extern const char journal_name[];  // beside MUVO.DAT

struct journal_entry {
    std::string name;        // a plain DOS name in the game directory
    bool set_aside = false;  // the game directory's own file of that name was moved aside first
    bool installed = false;  // the play's copy is complete, with this digest
    file_digest digest;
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

// Writes the record whole, in one step (temporary file, then renamed over the journal), and keeps
// it open for the notes that follow. false (errno set) when it cannot be written.
bool journal_write(const play_record& record);
// Notes that an installed file is complete: one short line appended.
void journal_note_installed(const std::string& name, const file_digest& digest);
// Notes a step of the saves' swap: "SAVES IN" or "SAVES OUT".
void journal_note_saves(bool returned);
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

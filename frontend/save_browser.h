#pragma once
// The save browser: the saved games in the vault of the selected slot's map, one line each with
// what the save's own header says, and its picture beside the list in half blocks.
#include <string>
#include <vector>

#include "files/save_header.h"

// One save of a vault: its file name, size and date, and its header.
struct vault_save {
    std::string name;
    long size = 0;
    std::string date;  // YYYY-MM-DD HH:MM
    save_header header;
};

// The saves of a vault (DOS path with backslash), in name order; their headers read.
std::vector<vault_save> list_vault_saves(const std::string& vault);

// The text of a save's line in the browser (slot, name, episode and level, skill, date, size; or
// why the file does not read).
std::string save_line(const vault_save& save);

// Alt-S: the browser for the selected slot. Enter plays the slot on the save (the DOS game's
// /0../9), Del deletes it after a yes/no question, Esc leaves.
void browse_saves();

#pragma once
// The save browser: the saved games and demos in the vault of the selected slot's map, one line
// each with what the file's own header says, and its picture beside the list in half blocks.
#include <string>
#include <vector>

#include "files/save_header.h"
#include "screen/screeni.h"

// What a vault's file is, by its name.
enum class stored_kind { none, dos_save, eduke32_save, raze_save, dos_demo, eduke32_demo };
stored_kind stored_kind_of(const std::string& host_name);

// One file of a vault: its DOS name, the name the host gives it, size, date and header.
struct vault_save {
    std::string name;       // as DOS lists it (8.3)
    std::string host_name;  // as the games write it (save0000.dsave)
    stored_kind kind = stored_kind::none;
    long size = 0;
    std::string date;  // YYYY-MM-DD HH:MM
    save_header header;
};

// The saves and demos of a vault (DOS path with backslash), in host-name order; headers read.
std::vector<vault_save> list_vault_saves(const std::string& vault);

// The text of a save's line in the browser (slot, name, episode and level, skill, date, size; or
// why the file does not read).
std::string save_line(const vault_save& save);

// The browser's colours (Alt-F7 in it changes them until the program ends).
enum : int { browser_border, browser_title, browser_list, browser_chosen, browser_keys, browser_color_count };
extern attribute save_browser_colors[browser_color_count];

// A save's picture in 38 x 21 half-block cells from (x, y): the DOS picture in the game's palette
// (768 bytes, 0..63), Raze's savepic.png; else why there is none.
void draw_save_picture(const save_header& header, const uint8_t* palette, int x, int y);

// Copies a vault's file out to a DOS path: a file there is replaced only after a yes. 0, 1 when
// the user kept the file, -1 with errno.
int copy_save_out(const std::string& from, const std::string& to);

// Alt-S: the browser for the selected slot. Enter plays the slot on the save (the DOS game's
// /0../9) or shows the demo, Del deletes after a yes/no question, F5 copies the file out, Esc
// leaves.
void browse_saves();

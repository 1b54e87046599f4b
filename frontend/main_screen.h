#pragma once
// The front end's home screen: ten map slots of the selected page, the selected slot's options on
// the status line, the key bar, and the loop that turns keys into operations.
#include <string>

#include "frontend/settings.h"

// Runs until Alt-X, Alt-Q or Alt-F10.
void main_screen_loop();

// Whether a mouse can be used; the loop asks once, when the map editor is configured. The
// terminal's answer by default (tests replace it).
extern bool (*mouse_driver_present)();

// The text a slot lists as (after its number); "" for a slot with nothing set.
std::string slot_text(const map_slot& slot);
// The status line for the selected slot, and whether it is a hint (drawn as a warning).
std::string status_text(const map_slot& slot, bool* hint);

// Where the key bar shows the map preview key's label (absolute row, first and last column), for a
// click on it to act as the key.
constexpr int preview_label_row = 21, preview_label_first_column = 2, preview_label_last_column = 19;

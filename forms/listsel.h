#pragma once
// The pop-up choice list: a framed list of hot_key_strings with a bar, hot letters and scrolling.
#include <cstdint>

#include "screen/screeni.h"

constexpr int list_color_count = 5;  // "Border", "Title", "Text", "Select char", "Bar"
// The default colours, used when a caller gives none; Alt-F7 changes them until the program ends.
extern attribute list_colors[list_color_count];
extern const char* const list_color_names[list_color_count];

// Shows the list (ended by an empty string) with the bar on the selection. Enter after a choice
// (the index stored in the selection), Esc without one, 0 for an empty list.
key_code list_select(const char* title, int8_t& selection, const hot_key_string* list, help_topic topic,
                     attribute* colors = nullptr);
// The colour setup of the current list's title and colours.
void list_color_setup();

#pragma once
// Colour setup of any table of named attribute bytes: a list of the names and a palette.
#include "screen/screeni.h"

// Help topics while the colour setup reads keys: [0] in its list, [1] in its palette.
extern help_topic color_setup_topics[2];

// Lets the user recolour table[0..n-1], named names[0..n-1], in place. With n = 1 the palette
// opens at once. Does nothing while a colour setup is already running.
void color_setup(int n, const char* title, attribute* table, const char* const* names);
// Whether a colour setup is running.
bool color_setup_busy();

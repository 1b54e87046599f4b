#pragma once
// The setup program's title, its stamp and the colour of its screen, shared by the screen frame,
// the result lines and the closing line on standard output.
#include "screen/screeni.h"

// The banner's title and the stamp whose version it shows.
extern const char setup_title[];
extern const char setup_stamp[];

// White on blue, the whole setup screen.
constexpr attribute setup_attr = 0x1F;

// The title and version line, 76 columns wide; static buffer, overwritten by the next call.
const char* setup_banner();

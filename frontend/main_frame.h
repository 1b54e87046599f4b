#pragma once
// The frame of the front end's full-screen window: the main screen draws it, and the viewer draws
// it again when it gives the screen back.

// The main module's stamp: its version is the one the banner shows.
extern const char muvo_stamp[];

// Clears the main window in "Menu" and draws its double frame over `lines` rows, the line under
// the banner and the banner itself.
void main_frame(int lines);

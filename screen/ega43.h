#pragma once
// Switching between 25 and 43/50 text lines.

// 43 or 50 lines when the adapter gives them, else back to 25; returns the rows now on screen.
int lines_43_50();
// 80 x 25 colour text mode (which clears the screen).
void lines_25();

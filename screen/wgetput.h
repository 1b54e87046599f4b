#pragma once
// Rectangles of the screen: save, restore and clear, relative to the origin.
#include "screen/screen.h"

// The buffer holds w x h cells, row after row, two bytes per cell as in video memory.
void save_rect(int x, int y, int w, int h, void* buffer);
void restore_rect(int x, int y, int w, int h, const void* buffer);
void clear_rect(int x, int y, int w, int h);

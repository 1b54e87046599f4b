#pragma once
// Painting the attribute of a run of cells, keeping their characters.
#include "screen/screeni.h"

void paint_attr_at(int x, int y, attribute a, int count);

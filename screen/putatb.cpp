/*
 * Recolours a run of cells from (x, y) rightwards, one screen_emit_attr per cell.
 */
#include "screen/putatb.h"

#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PUTATB";

void paint_attr_at(int x, int y, attribute a, int count) {
    goto_xy(x, y);
    for (int i = 0; i < count; ++i) screen_emit_attr(a);
}

#pragma once
// Alt-F2: a directory picker of maps and packages in which a file is played, its texts read, or
// the file put into the selected slot, without setting a slot up first.

// The picker's own hint line, under the list.
extern const char quick_run_hint[];

void quick_run();

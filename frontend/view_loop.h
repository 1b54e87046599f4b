#pragma once
// The text viewer's loop: a file view (Shift-F1 .. Shift-F12) or any text file over the whole
// screen, with search marks, bookmarks and the remembered position.
#include "screen/screeni.h"

// The form's help topic while the search string is edited.
constexpr help_topic view_search_topic = 540;

// Shows file view `number` (1..12), or with number 0 the file at `path`, until Esc or Alt-F10.
// 1 when it was shown; 0 at once when the view or the path is empty or the file cannot be loaded.
int view_file(int number, const char* path);
// A text file without a file view record: nothing of its position is kept.
int view_text_file(const char* path);

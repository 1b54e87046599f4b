#pragma once
// Sorting of the current directory list (dir_list) and its comparators.
#include "files/dir_util.h"

// Comparators give a negative, zero or positive number, already multiplied by sort_sign.
using dir_compare = int (*)(const dir_entry* a, const dir_entry* b);

// +1 (ascending, the default) or -1 (descending); callers that change it set it back.
extern int sort_sign;

// Directories before files, then names byte by byte.
int cmp_by_name(const dir_entry* a, const dir_entry* b);
// Directories before files, then the text from the first dot; a name with an extension before one
// without; equal extensions (or none) compare equal.
int cmp_by_ext(const dir_entry* a, const dir_entry* b);

// Sorts dir_list with the comparator (null: cmp_by_name). A list that begins with the root pseudo
// entry keeps it and ".." first. When memory is short the list stays as it is.
void dir_sort(dir_compare compare = cmp_by_name);

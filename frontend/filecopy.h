#pragma once
// Whole-file copy and compare on DOS paths, in chunks sized from the free memory.

// 0 on success; -1 memory short, -2 source cannot be opened, -3 destination cannot be created
// (also when it is the source itself under another name: it is never truncated), -4 reading,
// writing or closing went wrong. The copy is a new, ordinary file with today's date.
int copy_file(const char* source, const char* destination);

// 1 when both files hold the same bytes, 0 when they differ (in length too), -1 when one cannot
// be opened or read, or memory is short.
int files_identical(const char* first, const char* second);

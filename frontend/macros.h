#pragma once
// Argument templates of the user programs: macros in angle brackets name the drive, directory,
// name or relative path of the paths the front end knows.
#include <string>

// The path chosen by a file selector (shared with a program's Start_dir): 0 the program's own
// path, 1 Build_path, 2 Duke_path, 3..5 the selected slot's Map_path, Map_con, Map_group; any
// other number the empty path. The result is a settings field of 88 bytes (an empty scratch field
// for other numbers); `own_path` must be one too.
char* path_by_selector(int number, char* own_path);

// Expands `templ` into `out` (replaced, not appended to). `own_path` is the record's Path,
// `start_path` the path of its Start_dir; both are 88-byte fields, which "FULL" may rewrite into
// their full form, as relative_path does. The text grows as needed: it is never cut.
void expand_macros(const char* templ, std::string& out, char* own_path, char* start_path);

#pragma once
// Recognition of the game's three kinds of script files (GAME.CON, USER.CON, DEFS.CON), by name or
// else by their first lines, so that a package's scripts can be installed under the names the game
// reads.
#include <cstddef>
#include <cstdio>

enum con_kind { con_none = 0, con_game = 1, con_user = 2, con_defs = 3 };

constexpr int con_line_size = 1024;  // a line read in one piece holds at most 1023 characters
constexpr int con_word_size = 40;    // a word holds at most 39 characters
constexpr int con_max_lines = 100;   // lines read from any file
// The bytes the content test can read at most: 100 lines of 1023 characters fit.
constexpr size_t con_head_size = 100 << 10;
static_assert(con_max_lines * (con_line_size - 1) <= static_cast<int>(con_head_size));

// Skips characters below 33, then takes up to 39 characters from 33 to 122, upper-cased, into
// `word` (con_word_size bytes, always terminated). Returns the position after the word.
const char* read_word(const char* text, char* word);

// The kind of the file at a DOS path: by its name (game.con, user.con, defs.con, any case) without
// opening it, else by the content of at most its first 100 lines. con_none when it cannot be read.
con_kind classify_con_file(const char* path);

// The content test alone, on an open stream (read from its position; not closed).
con_kind classify_con_stream(FILE* file);
// The same test on a file's first bytes (con_head_size of them are enough), read elsewhere.
con_kind classify_con_head(const char* data, size_t size);
// The kind by the name alone (the last component of a DOS or host path); con_none for any other.
con_kind classify_con_name(const char* path);

#pragma once
// DOS file names against patterns in the 11-character form of the file control block (8 for the
// name, 3 for the extension, blanks where a character is absent): "?" matches any character, "#"
// any digit.

constexpr int fname_size = 11;

// Compiles a pattern such as "*.MAP" or "E#L#.MAP" into `compiled` (exactly 11 characters, no
// terminator written). No case change.
void fname_compile(const char* pattern, char* compiled);
// Puts a file name (no wildcards) into the module's prepared-name buffer.
void fname_prepare(const char* name);
// 1 when the prepared name matches the compiled pattern, else 0.
int fname_match(const char* compiled);

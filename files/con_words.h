#pragma once
// CON commands that EDuke32 knows and the DOS game does not: a package whose CON files use one
// plays in EDuke32 only.
#include <cstddef>
#include <string>

// The EDuke32-only commands, lower case, sorted.
extern const char* const eduke32_only_commands[];
extern const size_t eduke32_only_command_count;

// The first EDuke32-only command a CON text uses (comments skipped), lower case; "" for none.
std::string con_first_eduke32_command(const char* text, size_t size);

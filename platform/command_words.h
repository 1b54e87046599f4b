#pragma once
// The words of a DOS command line as the command interpreter splits them: at blanks, with the
// redirection and pipe operators ("<", ">", ">>", "|") as words of their own even when glued.
#include <string>
#include <vector>

std::vector<std::string> dos_command_words(const char* command);

/*
 * Cuts the text at blanks and tabs first, then cuts each piece again at its operators, keeping the
 * order. Quotes mean nothing here: a blank between them still separates words.
 */
#include "platform/command_words.h"

namespace {

// Splits "a>b" style attachments into separate words so redirections work as on DOS.
std::vector<std::string> split_operators(const std::string& word) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c == '<' || c == '>' || c == '|') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
            // Looking one character ahead keeps ">>" whole: "a>>b" gives "a", ">>", "b".
            if (c == '>' && i + 1 < word.size() && word[i + 1] == '>') {
                out.push_back(">>");
                ++i;
            } else {
                out.push_back(std::string(1, c));
            }
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

std::vector<std::string> dos_command_words(const char* command) {
    std::vector<std::string> words;
    std::string cur;
    for (const char* p = command; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!cur.empty()) words.push_back(cur), cur.clear();
        } else {
            cur += *p;
        }
    }
    // The last word has no blank after it to store it; an all-blank command yields no words.
    if (!cur.empty()) words.push_back(cur);
    std::vector<std::string> out;
    for (const auto& w : words)
        for (auto& part : split_operators(w)) out.push_back(part);
    return out;
}

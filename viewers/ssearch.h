#pragma once
// The search syntax of the text viewer: a list of words, any of which may occur in a line.
// In a word "*" is any run, "?" any one character, "#" a digit, "_" a word boundary (start or end
// of the line, or one character that is no digit and no letter A-Z), backslash quotes the next
// character; a word that starts with a double quote runs to the next one, blanks included.
// Case does not matter (both sides go through fold_table); only the first 255 characters of a
// line take part.
#include <array>
#include <cstdint>
#include <vector>

struct text_line;

// Each character's search form: 1..31 become a blank, a-z and some code page 437 letters their
// capitals, everything else (0 included) stays.
extern const std::array<uint8_t, 256> fold_table;

// Characters of a line that take part in a search.
constexpr int search_line_limit = 255;

// One word, compiled for a bit-parallel run over the line: bit i of a mask stands for "the first
// i tokens have matched". Words of more than 63 tokens use the token list directly.
struct search_word {
    enum token_kind : uint8_t { literal, any_one, digit, boundary, any_run };
    struct token {
        token_kind kind;
        uint8_t ch;  // folded, for a literal
    };
    std::vector<token> tokens;
    uint64_t accepts[256] = {};  // bit i: token i consumes this (folded) character
    uint64_t runs = 0;           // bit i: token i is "*"
    uint64_t bounds = 0;         // bit i: token i is "_"
};

struct search_compiled {
    std::vector<search_word> words;  // empty words are left out
};

// Compiles a search string; false (and no words) when it holds no word at all.
bool search_compile(const char* search, search_compiled& compiled);
// Whether at least one word occurs in the text. No words: no match.
bool search_match(const search_compiled& compiled, const char* text);
// Sets bit 0 of the flags of every line of the list (given by any of its lines) that matches the
// search string and clears it on all others. Returns the number of marked lines.
long search_mark(text_line* any_line, const char* search);

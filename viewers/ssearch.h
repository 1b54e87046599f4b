#pragma once
// The search syntax of the text viewer: a list of words, any of which may occur in a line.
// In a word "*" is any run, "?" any one character, "#" a digit, "_" a word boundary (start or end
// of the line, or one character that is no digit and no letter A-Z), backslash quotes the next
// character; a word that starts with a double quote runs to the next one, blanks included.
// Case does not matter (both sides go through fold_table); only the first 255 characters of a
// line take part.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct text_line;

// Each character's search form: 1..31 become a blank, a-z and some code page 437 letters their
// capitals, everything else (0 included) stays.
extern const std::array<uint8_t, 256> fold_table;

// Characters of a line that take part in a search.
constexpr int search_line_limit = 255;

// One word, compiled for a bit-parallel run over the line: bit i of a state stands for "the first
// i tokens have matched", so a word of m tokens needs m + 1 bits, kept in as many 64-bit words as
// that takes (`width`).
struct search_word {
    enum token_kind : uint8_t { literal, any_one, digit, boundary, any_run };
    struct token {
        token_kind kind;
        uint8_t ch;  // folded, for a literal
    };
    std::vector<token> tokens;
    int width = 0;
    std::vector<uint64_t> accepts;     // width words per folded character: token i consumes it
    std::vector<uint64_t> runs;        // width words: token i is "*"
    std::vector<uint64_t> edge_skips;  // width words: token i may match nothing at a line's end ("*", "_")
    // Runs of literals that every match holds (folded, the longest first): a line without one of
    // them is passed over by a quick scan before the bit-parallel run. `only_literals`: the word is
    // one such run, so finding it is the whole match.
    struct must_run {
        std::string folded;
        int anchor = 0;           // the character of the run the scan looks for: the rarest kind
        uint8_t raw[2] = {0, 0};  // the line characters that fold to it, when at most two do
        int raw_count = 0;        // 0: more than two, the scan folds every character
    };
    std::vector<must_run> musts;
    bool only_literals = false;
};

struct search_compiled {
    std::vector<search_word> words;  // empty words are left out
    // The state of a run, sized for the widest word when compiling, so that matching a line
    // allocates nothing; one compiled search therefore serves one thread at a time.
    mutable std::vector<uint64_t> state;
};

// Compiles a search string; false (and no words) when it holds no word at all.
bool search_compile(const char* search, search_compiled& compiled);
// Whether at least one word occurs in the text. No words: no match.
bool search_match(const search_compiled& compiled, const char* text);
// Sets bit 0 of the flags of every line of the list (given by any of its lines) that matches the
// search string and clears it on all others. Returns the number of marked lines.
long search_mark(text_line* any_line, const char* search);

// Search words with wildcards over the lines of the text viewer.
//
// A word is matched by running all of its partial matches at once over the line (one bit per
// token, the line read once), so "*" never backtracks: the time is line length times word length
// whatever the pattern, and the answer is the same as trying every start and every run length.
#include "viewers/ssearch.h"

#include <algorithm>
#include <cstring>

#include "viewers/lines.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SSEARCH";

static constexpr uint8_t fold_of(int c) {
    if (c >= 1 && c <= 31) return ' ';
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    switch (c) {
    case 0x81: return 0x9A;
    case 0x82: return 0x90;
    case 0x84: return 0x8E;
    case 0x86: return 0x8F;
    case 0x91: return 0x92;
    case 0x9B: return 0x9D;
    case 0xA4: return 0xA5;
    default: return static_cast<uint8_t>(c);
    }
}

static constexpr std::array<uint8_t, 256> make_fold_table() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = fold_of(c);
    return t;
}

const std::array<uint8_t, 256> fold_table = make_fold_table();

static bool is_word_char(uint8_t folded) {
    return (folded >= '0' && folded <= '9') || (folded >= 'A' && folded <= 'Z');
}

// Fills the masks of the bit-parallel run; words too long for them keep only their tokens.
static void finish_word(search_word& w) {
    const size_t m = w.tokens.size();
    if (m > 63) return;
    for (size_t i = 0; i < m; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        const search_word::token& t = w.tokens[i];
        switch (t.kind) {
        case search_word::literal: w.accepts[t.ch] |= bit; break;
        case search_word::any_one:
            for (int c = 1; c < 256; ++c) w.accepts[c] |= bit;
            break;
        case search_word::digit:
            for (int c = '0'; c <= '9'; ++c) w.accepts[c] |= bit;
            break;
        case search_word::boundary:
            w.bounds |= bit;
            for (int c = 1; c < 256; ++c)
                if (!is_word_char(static_cast<uint8_t>(c))) w.accepts[c] |= bit;
            break;
        case search_word::any_run: w.runs |= bit; break;
        }
    }
}

bool search_compile(const char* search, search_compiled& compiled) {
    compiled.words.clear();
    if (!search) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(search);
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const bool quoted = *p == '"';
        if (quoted) ++p;
        search_word w;
        while (*p) {
            const unsigned char ch = *p;
            if (quoted ? ch == '"' : ch == ' ') {
                ++p;
                break;
            }
            ++p;
            search_word::token t{search_word::literal, 0};
            if (ch == '\\') {
                if (!*p) break;  // a backslash at the very end says nothing
                t.ch = fold_table[*p++];
            } else if (ch == '*') {
                t.kind = search_word::any_run;
            } else if (ch == '?') {
                t.kind = search_word::any_one;
            } else if (ch == '#') {
                t.kind = search_word::digit;
            } else if (ch == '_') {
                t.kind = search_word::boundary;
            } else {
                t.ch = fold_table[ch];
            }
            w.tokens.push_back(t);
        }
        if (w.tokens.empty()) continue;
        finish_word(w);
        compiled.words.push_back(std::move(w));
    }
    return !compiled.words.empty();
}

// Up to 63 tokens: one bit per token position in a machine word.
static bool match_bits(const search_word& w, const uint8_t* text, int len) {
    const uint64_t done = uint64_t{1} << w.tokens.size();
    const uint64_t edge_skips = w.runs | w.bounds;
    uint64_t d = 1;
    for (int p = 0;; ++p) {
        // Tokens that may match nothing here: "*" always, "_" at either end of the line.
        const uint64_t skips = (p == 0 || p == len) ? edge_skips : w.runs;
        if (skips) {
            for (;;) {
                const uint64_t n = d | ((d & skips) << 1);
                if (n == d) break;
                d = n;
            }
        }
        if (d & done) return true;
        if (p == len) return false;
        d = ((d & w.accepts[fold_table[text[p]]]) << 1) | (d & w.runs) | 1;
    }
}

static bool token_takes(const search_word::token& t, uint8_t folded) {
    switch (t.kind) {
    case search_word::literal: return folded == t.ch;
    case search_word::any_one: return true;
    case search_word::digit: return folded >= '0' && folded <= '9';
    case search_word::boundary: return !is_word_char(folded);
    case search_word::any_run: return false;
    }
    return false;
}

// Longer words: the same run with one byte per token position.
static bool match_long(const search_word& w, const uint8_t* text, int len) {
    const size_t m = w.tokens.size();
    std::vector<uint8_t> d(m + 1, 0), next(m + 1, 0);
    d[0] = 1;
    for (int p = 0;; ++p) {
        const bool edge = p == 0 || p == len;
        for (size_t i = 0; i < m; ++i) {
            const auto kind = w.tokens[i].kind;
            if (d[i] && (kind == search_word::any_run || (edge && kind == search_word::boundary)))
                d[i + 1] = 1;
        }
        if (d[m]) return true;
        if (p == len) return false;
        const uint8_t c = fold_table[text[p]];
        std::fill(next.begin(), next.end(), 0);
        next[0] = 1;
        for (size_t i = 0; i < m; ++i) {
            if (!d[i]) continue;
            const auto& t = w.tokens[i];
            if (t.kind == search_word::any_run) next[i] = 1;
            else if (token_takes(t, c)) next[i + 1] = 1;
        }
        d.swap(next);
    }
}

bool search_match(const search_compiled& compiled, const char* text) {
    if (!text) return false;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    const int len = static_cast<int>(strnlen(text, search_line_limit));
    for (const search_word& w : compiled.words) {
        if (w.tokens.size() <= 63 ? match_bits(w, t, len) : match_long(w, t, len)) return true;
    }
    return false;
}

long search_mark(text_line* any_line, const char* search) {
    if (!any_line) return 0;
    search_compiled compiled;
    const bool any = search_compile(search, compiled);
    text_line* line = any_line;
    while (line->previous) line = line->previous;
    long marked = 0;
    for (; line; line = line->next) {
        if (any && search_match(compiled, line->text)) {
            line->flags |= 1;
            ++marked;
        } else {
            line->flags &= static_cast<uint8_t>(~1u);
        }
    }
    return marked;
}

// Search words with wildcards over the lines of the text viewer.
//
// A word is matched by running all of its partial matches at once over the line (one bit per
// token, the line read once), so "*" never backtracks: the time is line length times word length
// whatever the pattern, and the answer is the same as trying every start and every run length.
// Before that run, the literal runs that every match must hold are looked for with memchr (as grep
// looks for its "must" strings), so that most lines that cannot match are passed over at the speed
// of a byte scan.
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

// Fills the masks of the bit-parallel run.
static void finish_word(search_word& w) {
    const size_t m = w.tokens.size();
    const int n = static_cast<int>(m / 64 + 1);
    w.width = n;
    w.accepts.assign(256 * static_cast<size_t>(n), 0);
    w.runs.assign(n, 0);
    w.edge_skips.assign(n, 0);
    for (size_t i = 0; i < m; ++i) {
        const size_t k = i / 64;
        const uint64_t bit = uint64_t{1} << (i % 64);
        auto accept = [&](int c) { w.accepts[static_cast<size_t>(c) * n + k] |= bit; };
        const search_word::token& t = w.tokens[i];
        switch (t.kind) {
        case search_word::literal: accept(t.ch); break;
        case search_word::any_one:
            for (int c = 1; c < 256; ++c) accept(c);
            break;
        case search_word::digit:
            for (int c = '0'; c <= '9'; ++c) accept(c);
            break;
        case search_word::boundary:
            w.edge_skips[k] |= bit;
            for (int c = 1; c < 256; ++c)
                if (!is_word_char(static_cast<uint8_t>(c))) accept(c);
            break;
        case search_word::any_run:
            w.runs[k] |= bit;
            w.edge_skips[k] |= bit;
            break;
        }
    }
}

// Line characters that fold to each search character (NUL, which ends a line, left out).
struct fold_sources {
    std::array<uint8_t, 256> count{};
    std::array<std::array<uint8_t, 2>, 256> first{};
    fold_sources() {
        for (int c = 1; c < 256; ++c) {
            const uint8_t f = fold_table[c];
            if (count[f] < 2) first[f][count[f]] = static_cast<uint8_t>(c);
            ++count[f];
        }
    }
};

static const fold_sources& sources() {
    static const fold_sources s;
    return s;
}

// How rare a character is in text, for the choice of the character a scan looks for: those with one
// source first, then letters by English frequency, blank (32 sources) last.
static int rarity(uint8_t folded) {
    static const char by_frequency[] = "ETAOINSRHLDCUMFPGWYBVKXJQZ";
    const int sources_of = sources().count[folded];
    if (sources_of == 1) return 1000;
    const char* at = std::strchr(by_frequency, folded);
    if (folded != 0 && at) return static_cast<int>(at - by_frequency) + 100;
    return sources_of <= 2 ? 200 : -sources_of;
}

static search_word::must_run must_of(std::string folded) {
    search_word::must_run m;
    m.folded = std::move(folded);
    for (size_t i = 1; i < m.folded.size(); ++i)
        if (rarity(static_cast<uint8_t>(m.folded[i])) > rarity(static_cast<uint8_t>(m.folded[m.anchor])))
            m.anchor = static_cast<int>(i);
    const uint8_t f = static_cast<uint8_t>(m.folded[m.anchor]);
    if (sources().count[f] <= 2) {
        m.raw_count = sources().count[f];
        m.raw[0] = sources().first[f][0];
        m.raw[1] = sources().first[f][1];
    }
    return m;
}

// The runs of literals of the word, distinct, the longest first; a few are enough to pass over
// nearly every line that cannot match.
static void find_musts(search_word& w) {
    std::vector<std::string> runs;
    std::string run;
    for (size_t i = 0; i <= w.tokens.size(); ++i) {
        if (i < w.tokens.size() && w.tokens[i].kind == search_word::literal) {
            run += static_cast<char>(w.tokens[i].ch);
            continue;
        }
        if (!run.empty() && std::find(runs.begin(), runs.end(), run) == runs.end()) runs.push_back(run);
        run.clear();
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    constexpr size_t kept = 3;
    if (runs.size() > kept) runs.resize(kept);
    w.musts.clear();
    for (std::string& r : runs) w.musts.push_back(must_of(std::move(r)));
    w.only_literals = w.musts.size() == 1 && w.musts[0].folded.size() == w.tokens.size();
}

// Whether the first len characters of the text hold the run, case folded. The scan looks for the
// run's anchor character with memchr (twice for a letter, once per case) and compares around it.
static bool holds(const uint8_t* text, int len, const search_word::must_run& m) {
    const int n = static_cast<int>(m.folded.size());
    if (n > len) return false;
    const uint8_t* run = reinterpret_cast<const uint8_t*>(m.folded.data());
    const uint8_t* from = text + m.anchor;
    const uint8_t* end = text + (len - n + m.anchor + 1);
    const auto fits = [&](const uint8_t* at) {
        const uint8_t* s = at - m.anchor;
        for (int k = 0; k < n; ++k)
            if (fold_table[s[k]] != run[k]) return false;
        return true;
    };
    const auto next = [&](const uint8_t* at, uint8_t c) {
        return static_cast<const uint8_t*>(std::memchr(at, c, static_cast<size_t>(end - at)));
    };
    if (m.raw_count == 0) {
        for (const uint8_t* at = from; at < end; ++at)
            if (fold_table[*at] == run[m.anchor] && fits(at)) return true;
        return false;
    }
    const uint8_t* x = next(from, m.raw[0]);
    const uint8_t* y = m.raw_count == 2 ? next(from, m.raw[1]) : nullptr;
    while (x || y) {
        if (x && (!y || x < y)) {
            if (fits(x)) return true;
            x = next(x + 1, m.raw[0]);
        } else {
            if (fits(y)) return true;
            y = next(y + 1, m.raw[1]);
        }
    }
    return false;
}

bool search_compile(const char* search, search_compiled& compiled) {
    compiled.words.clear();
    compiled.state.clear();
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
        find_musts(w);
        if (compiled.state.size() < static_cast<size_t>(w.width)) compiled.state.resize(w.width);
        compiled.words.push_back(std::move(w));
    }
    return !compiled.words.empty();
}

// Lets every partial match step over the tokens that may match nothing here, as far as a row of
// them goes. Within a row of such tokens adding the state's bits to the row's carries each one to
// the end of the row and one beyond; the bits that changed are those reached.
template <int N> static inline void skip_empty(uint64_t* d, const uint64_t* skips, int n) {
    if constexpr (N > 0) n = N;
    uint64_t carry = 0;
    for (int k = 0; k < n; ++k) {
        const uint64_t s = skips[k];
        const uint64_t x = d[k] & s;
        const uint64_t t = s + x;
        const uint64_t sum = t + carry;
        carry = static_cast<uint64_t>(t < s) | static_cast<uint64_t>(sum < t);
        d[k] |= sum ^ s;
    }
}

// All partial matches of a word at once, the line read once: line length x width steps. N is the
// width when it is known at compile time (the usual short words), 0 when it is not.
template <int N> static bool match_word(const search_word& w, const uint8_t* text, int len, uint64_t* d) {
    const int n = N > 0 ? N : w.width;
    const size_t m = w.tokens.size();
    const uint64_t done = uint64_t{1} << (m % 64);
    uint64_t& last = d[m / 64];
    d[0] = 1;
    for (int k = 1; k < n; ++k) d[k] = 0;
    for (int p = 0;; ++p) {
        skip_empty<N>(d, (p == 0 || p == len) ? w.edge_skips.data() : w.runs.data(), n);
        if (last & done) return true;
        if (p == len) return false;
        const uint64_t* accepts = &w.accepts[static_cast<size_t>(fold_table[text[p]]) * n];
        uint64_t carry = 1;  // a new match may start at every character
        for (int k = 0; k < n; ++k) {
            const uint64_t taken = d[k] & accepts[k];
            d[k] = (taken << 1) | carry | (d[k] & w.runs[k]);
            carry = taken >> 63;
        }
    }
}

bool search_match(const search_compiled& compiled, const char* text) {
    if (!text) return false;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    const int len = static_cast<int>(strnlen(text, search_line_limit));
    uint64_t* state = compiled.state.data();
    for (const search_word& w : compiled.words) {
        bool held = true;
        for (const search_word::must_run& m : w.musts)
            if (!(held = holds(t, len, m))) break;
        if (!held) continue;
        if (w.only_literals) return true;
        bool found;
        switch (w.width) {
        case 1: found = match_word<1>(w, t, len, state); break;
        case 2: found = match_word<2>(w, t, len, state); break;
        case 3: found = match_word<3>(w, t, len, state); break;
        case 4: found = match_word<4>(w, t, len, state); break;
        default: found = match_word<0>(w, t, len, state); break;
        }
        if (found) return true;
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

// The search matcher on arbitrary search strings and lines, against the described rule worked
// out by memoised recursion (the same answers as trying every start and every run length).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewers/ssearch.h"

namespace {

struct token {
    char kind;  // 'l', '*', '?', '#', '_'
    uint8_t ch;
};

// Splits the search at spaces. A quote that opens a word makes it run to the next quote, spaces
// included, or to the end of the search: "a b" *c? gives one word of three literals and one of
// star, literal, question mark.
std::vector<std::vector<token>> words_of(const std::string& s) {
    std::vector<std::vector<token>> words;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const bool quoted = s[i] == '"';
        if (quoted) ++i;
        std::vector<token> w;
        while (i < s.size() && s[i] != (quoted ? '"' : ' ')) {
            const uint8_t c = static_cast<uint8_t>(s[i++]);
            // A backslash makes the next byte a literal, even a wildcard or the closing quote; as
            // the last byte of the search it adds nothing.
            if (c == '\\') {
                if (i == s.size()) break;
                w.push_back({'l', fold_table[static_cast<uint8_t>(s[i++])]});
            } else if (c == '*' || c == '?' || c == '#' || c == '_') {
                w.push_back({static_cast<char>(c), 0});
            } else {
                w.push_back({'l', fold_table[c]});
            }
        }
        if (i < s.size()) ++i;
        // An empty word, as from two quotes in a row, would match every line, so it is left out.
        if (!w.empty()) words.push_back(w);
    }
    return words;
}

bool alnum(uint8_t f) { return (f >= '0' && f <= '9') || (f >= 'A' && f <= 'Z'); }

struct rule {
    const std::vector<token>& w;
    const std::string& line;
    std::vector<signed char> memo;
    rule(const std::vector<token>& word, const std::string& l)
        : w(word), line(l), memo((word.size() + 1) * (l.size() + 1), -1) {}
    // Whether the tokens from t on match the line from position p on; the match need not reach the
    // end of the line.
    bool at(size_t t, size_t p) {
        signed char& m = memo[t * (line.size() + 1) + p];
        if (m >= 0) return m;
        // Each recursive call raises t or p, so this cell is not asked for again before its answer
        // is stored.
        m = 0;
        bool r = false;
        const size_t len = line.size();
        const uint8_t c = p < len ? fold_table[static_cast<uint8_t>(line[p])] : 0;
        if (t == w.size()) {
            r = true;
        } else {
            switch (w[t].kind) {
            case 'l': r = p < len && c == w[t].ch && at(t + 1, p + 1); break;
            case '?': r = p < len && at(t + 1, p + 1); break;
            case '#': r = p < len && c >= '0' && c <= '9' && at(t + 1, p + 1); break;
            // At either end of the line '_' can match without taking a byte; otherwise it takes
            // one that is neither letter nor digit. So _d fits both "d" and "a-d".
            case '_': r = ((p == 0 || p == len) && at(t + 1, p)) || (p < len && !alnum(c) && at(t + 1, p + 1)); break;
            case '*': r = at(t + 1, p) || (p < len && at(t, p + 1)); break;
            }
        }
        m = r;
        return r;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The search string up to the first NUL, the line after it.
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t cut = nul ? static_cast<size_t>(nul - data) : size;
    const std::string search(reinterpret_cast<const char*>(data), cut);
    std::string line = nul ? std::string(reinterpret_cast<const char*>(nul + 1), size - cut - 1) : std::string();
    line = line.substr(0, std::strlen(line.c_str()));

    search_compiled compiled;
    search_compile(search.c_str(), compiled);
    const bool got = search_match(compiled, line.c_str());

    // The model works on the first 255 bytes while the matcher was given the whole line, so the
    // two agree only if the matcher looks no further either.
    if (line.size() > 255) line.resize(255);
    bool expected = false;
    for (const auto& w : words_of(search)) {
        rule r(w, line);
        // The start just past the last byte counts too: it lets '*' or '_' match an empty line.
        for (size_t start = 0; start <= line.size() && !expected; ++start) expected = r.at(0, start);
        if (expected) break;
    }
    if (got != expected) std::abort();
    return 0;
}

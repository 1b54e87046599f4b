// The search syntax of the text viewer, and the linear matcher against the plain rule.
#include "viewers/ssearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "viewers/lines.h"

namespace {

bool matches(const std::string& search, const std::string& line) {
    search_compiled c;
    search_compile(search.c_str(), c);
    return search_match(c, line.c_str());
}

struct match_case {
    const char* search;
    std::string line;
    bool expected;
};

// The examples of the viewer's help and the patterns whose reading is easy to get wrong.
const match_case cases[] = {
    {"_level_", "set level 3", true},
    {"_level_", "levels", false},
    {"_level_", "LEVEL", true},
    {"_level_", "the level-up", true},
    {"_level_", "multilevel", false},
    {"x \"two words\"", "an X here", true},
    {"x \"two words\"", "TWO WORDS", true},
    {"x \"two words\"", "two  words", false},
    {"x \"two words\"", "two or words", false},
    {"#.#", "1.5", true},
    {"#.#", "a.b", false},
    {"#.#", "version 10.25", true},
    {"", "anything", false},
    {"   ", "anything", false},
    {"\"\"", "anything", false},  // an empty word is no word
    {"*", "", true},              // a run of none at the end of an empty line
    {"*", "anything", true},
    {"?", "", false},
    {"?", "x", true},
    {"a*b", "a--b", true},
    {"a*b", "ab", true},
    {"a*b", "ba", false},
    {"a?b", "ab", false},
    {"a?b", "a b", true},
    {"\\*", "a*b", true},  // a quoted star is a star
    {"\\*", "ab", false},
    {"\\_", "a_b", true},
    {"\\_", "a b", false},
    {"\\", "\\", false},  // a backslash at the very end is ignored: no word
    {"ab\\", "xaby", true},
    {"a\\ b", "a b", true},              // a quoted blank does not end the word
    {"\"a\\\"b\"", "a\"b", true},        // nor does a quoted quote end a quoted word
    {"\"two words", "two words", true},  // no closing quote: to the end of the string
    {"\"a b\"c", "c", true},             // the closing quote ends the word
    {"\"a b\"c", "ab", false},
    {"a\"b", "a\"b", true},  // a quote inside a word is ordinary
    {"_", "", true},
    {"_", "abc", true},
    {"a_", "a", true},
    {"a_", "a-b", true},
    {"a_", "ab", false},
    {"_b", "b", true},
    {"_b", " b", true},
    {"_b", "ab", false},
    {"_#_", "x1y", false},
    {"_#_", "x 1 y", true},
    {"__", "a", true},  // both at the start
    {"_?_", "a", true},
    {"a_b",
     "a\x81"
     "b",
     true},  // a code page letter is no letter A to Z
    {"foo bar", "a bar", true},
    {"foo bar", "foobar", true},
    {"foo bar", "fo ba", false},
    {"  foo  ", "FOO", true},
    {"\x9a", "\x81", true},  // folded code page letters
    {"\x81", "\x9a", true},
    {"\x99", "\x94", false},  // left as they are
    {"\x80", "\x87", false},
    {"\"a b\"", "a\tb", true},  // control characters are blanks
    {"*a*a*a*b", "aaaaaaaaaaaa", false},
    {"*a*a*a*b", "xaxaxab", true},
    {"##*##", "12 34", true},
    {"##*##", "123", false},
};

TEST(search_match, described_and_tricky_patterns) {
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.search, c.line), c.expected) << "search [" << c.search << "] line [" << c.line << "]";
}

TEST(search_match, only_the_first_255_characters_take_part) {
    const std::string line = std::string(253, 'x') + "abc";
    EXPECT_TRUE(matches("ab", line));
    EXPECT_FALSE(matches("abc", line));
    EXPECT_TRUE(matches("b_", line));  // the cut line ends after the b
    EXPECT_FALSE(matches("\"x ab\"", std::string(300, ' ') + "x ab"));
}

TEST(search_compile, reports_whether_there_is_a_word) {
    search_compiled c;
    EXPECT_FALSE(search_compile("", c));
    EXPECT_FALSE(search_compile("  \\", c));
    EXPECT_FALSE(search_compile(nullptr, c));
    EXPECT_TRUE(search_compile(" a \"b c\" d", c));
    EXPECT_EQ(c.words.size(), 3u);
}

TEST(fold_table, folds_as_the_viewer_compares) {
    EXPECT_EQ(fold_table[0], 0);
    for (int c = 1; c < 32; ++c) EXPECT_EQ(fold_table[c], ' ') << c;
    for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(fold_table[c], c - 'a' + 'A');
    const int pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                            {0x91, 0x92}, {0x9B, 0x9D}, {0xA4, 0xA5}};
    int folded = 0;
    for (int c = 32; c < 256; ++c) {
        if (c >= 'a' && c <= 'z') continue;
        int expected = c;
        for (const auto& p : pairs)
            if (p[0] == c) expected = p[1];
        folded += expected != c;
        EXPECT_EQ(fold_table[c], expected) << c;
    }
    EXPECT_EQ(folded, 7);
}

// The rule, written the plain way: every start, "*" trying the shortest run first.
struct ref_token {
    char kind;  // 'l' literal, '*', '?', '#', '_'
    uint8_t ch;
};

uint8_t ref_fold(uint8_t c) {
    if (c >= 1 && c <= 31) return ' ';
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    const int pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                            {0x91, 0x92}, {0x9B, 0x9D}, {0xA4, 0xA5}};
    for (const auto& p : pairs)
        if (p[0] == c) return static_cast<uint8_t>(p[1]);
    return c;
}

std::vector<std::vector<ref_token>> ref_words(const std::string& s) {
    std::vector<std::vector<ref_token>> words;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const bool quoted = s[i] == '"';
        if (quoted) ++i;
        std::vector<ref_token> w;
        while (i < s.size() && s[i] != (quoted ? '"' : ' ')) {
            uint8_t c = static_cast<uint8_t>(s[i++]);
            if (c == '\\') {
                if (i == s.size()) break;
                w.push_back({'l', ref_fold(static_cast<uint8_t>(s[i++]))});
            } else if (c == '*' || c == '?' || c == '#' || c == '_') {
                w.push_back({static_cast<char>(c), 0});
            } else {
                w.push_back({'l', ref_fold(c)});
            }
        }
        if (i < s.size()) ++i;  // the closing quote or the blank
        if (!w.empty()) words.push_back(w);
    }
    return words;
}

bool ref_alnum(uint8_t f) { return (f >= '0' && f <= '9') || (f >= 'A' && f <= 'Z'); }

// Whether tokens t.. of the word match the line from p on. Memoised on (t, p), so that long words
// full of stars stay quick; the rule itself is the plain one.
struct ref_rule {
    const std::vector<ref_token>& w;
    const std::string& line;
    std::vector<signed char> memo;
    ref_rule(const std::vector<ref_token>& word, const std::string& l)
        : w(word), line(l), memo((word.size() + 1) * (l.size() + 1), -1) {}

    bool at(size_t t, size_t p) {
        signed char& m = memo[t * (line.size() + 1) + p];
        if (m < 0) m = plain(t, p);
        return m;
    }
    bool plain(size_t t, size_t p) {
        if (t == w.size()) return true;
        const size_t len = line.size();
        const uint8_t c = p < len ? ref_fold(static_cast<uint8_t>(line[p])) : 0;
        switch (w[t].kind) {
        case 'l': return p < len && c == w[t].ch && at(t + 1, p + 1);
        case '?': return p < len && at(t + 1, p + 1);
        case '#': return p < len && c >= '0' && c <= '9' && at(t + 1, p + 1);
        case '_':
            if ((p == 0 || p == len) && at(t + 1, p)) return true;
            return p < len && !ref_alnum(c) && at(t + 1, p + 1);
        case '*':
            for (size_t k = p; k <= len; ++k)
                if (at(t + 1, k)) return true;
            return false;
        }
        return false;
    }
};

bool ref_match(const std::string& search, std::string line) {
    if (line.size() > 255) line.resize(255);
    for (const auto& w : ref_words(search)) {
        ref_rule rule(w, line);
        for (size_t start = 0; start <= line.size(); ++start)
            if (rule.at(0, start)) return true;
    }
    return false;
}

// A line that a word would match, so that the random lines match often enough to tell.
std::string instance_of(const std::string& search, std::mt19937& rng, bool always_blank = false) {
    const std::string fill = "aB1 .x";
    std::string line;
    for (size_t i = 0; i < search.size(); ++i) {
        const char c = search[i];
        if (c == '*') {
            for (int n = static_cast<int>(rng() % 3); n > 0; --n) line += fill[rng() % fill.size()];
        } else if (c == '?') {
            line += fill[rng() % fill.size()];
        } else if (c == '#') {
            line += static_cast<char>('0' + rng() % 10);
        } else if (c == '_') {
            if (always_blank || rng() % 2) line += ' ';
        } else if (c == '\\' || c == '"') {
        } else {
            line += (rng() % 2) ? c : static_cast<char>(ref_fold(static_cast<uint8_t>(c)));
        }
    }
    if (!line.empty() && rng() % 3 == 0) line[rng() % line.size()] = fill[rng() % fill.size()];
    return line;
}

void compare_random(int rounds, size_t max_search, size_t max_line, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string pattern_chars = "aAb1 *?#_\\\".\x81\x9a";
    const std::string line_chars = "aAbB1 ._-\x81\x9a\x01";
    int matched = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string search;
        for (size_t n = rng() % (max_search + 1); n > 0; --n) search += pattern_chars[rng() % pattern_chars.size()];
        std::string line;
        if (rng() % 2) {
            line = instance_of(search, rng);
        } else {
            for (size_t n = rng() % (max_line + 1); n > 0; --n) line += line_chars[rng() % line_chars.size()];
        }
        const bool expected = ref_match(search, line);
        matched += expected;
        ASSERT_EQ(matches(search, line), expected) << "search [" << search << "] line [" << line << "]";
    }
    // Both outcomes must have been tried often.
    EXPECT_GT(matched, rounds / 10);
    EXPECT_LT(matched, rounds - rounds / 10);
}

TEST(search_match, agrees_with_backtracking_on_random_small_inputs) { compare_random(200000, 10, 12, 1); }

// Long words of the characters given, a star one time in `star_every`, on lines made from the words
// (cut short now and then), so that both outcomes come up often.
void compare_long_words(unsigned seed, int rounds, size_t min_length, size_t spread, int star_every) {
    std::mt19937 rng(seed);
    const std::string chars = "aA1?#_.";
    int matched = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string search;
        const size_t length = min_length + rng() % spread;
        for (size_t i = 0; i < length; ++i) search += (rng() % star_every == 0) ? '*' : chars[rng() % chars.size()];
        std::string line = instance_of(search, rng, true);
        if (rng() % 4 == 0) line = line.substr(rng() % 5);
        const bool expected = ref_match(search, line);
        matched += expected;
        ASSERT_EQ(matches(search, line), expected) << "search [" << search << "] line [" << line << "]";
    }
    EXPECT_GT(matched, rounds / 10);
    EXPECT_LT(matched, rounds - rounds / 10);
}

TEST(search_match, agrees_with_backtracking_on_words_of_more_than_63_tokens) {
    compare_long_words(7, 3000, 64, 40, 30);
}

TEST(search_match, agrees_with_the_plain_rule_on_words_up_to_255_characters) {
    // One to four 64-bit states, with many stars and boundaries.
    compare_long_words(11, 2000, 60, 196, 5);
}

// Words of literal runs between wildcards (or none), on long lines that hold an instance of the word
// somewhere, a run broken now and then, or one cut by the 255th character: the runs a line is
// scanned for before the matcher must never drop a match nor keep a line the matcher would not.
TEST(search_match, literal_prefilter_agrees_with_backtracking_on_long_lines) {
    std::mt19937 rng(5);
    const std::string run_chars = "aAbB1.\x81\x9a ";
    const std::string wild = "*?#_";
    const std::string fill = "aAbB1 ._-\x81\x9a\x01";
    int matched = 0;
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        std::string search;
        for (int piece = static_cast<int>(rng() % 4); piece >= 0; --piece) {
            if (rng() % 4 != 0)
                for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) search += run_chars[rng() % run_chars.size()];
            if (rng() % 3 != 0) search += wild[rng() % wild.size()];
        }
        if (search.find(' ') != std::string::npos) search = '"' + search + '"';
        std::string line;
        for (size_t n = rng() % 300; n > 0; --n) line += fill[rng() % fill.size()];
        if (rng() % 4 != 0) {
            const std::string inst = instance_of(search, rng);
            const size_t at = rng() % 2 ? rng() % (line.size() + 1) : std::min(line.size(), size_t{255} - rng() % 8);
            line.insert(std::min(at, line.size()), inst);
        }
        const bool expected = ref_match(search, line);
        matched += expected;
        ASSERT_EQ(matches(search, line), expected) << "search [" << search << "] line [" << line << "]";
    }
    EXPECT_GT(matched, rounds / 10);
    EXPECT_LT(matched, rounds - rounds / 10);
}

TEST(search_match, long_words_across_the_state_words) {
    const auto a = [](size_t n) { return std::string(n, 'a'); };
    // The last token and the "all matched" bit on either side of each 64-bit boundary.
    for (size_t n : {63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 255u}) {
        EXPECT_TRUE(matches(a(n), a(n))) << n;
        EXPECT_FALSE(matches(a(n), a(n - 1))) << n;
        if (n < 250) { EXPECT_TRUE(matches(a(n), "xx" + a(n) + "yy")) << n; }
    }
    std::string star_a;
    for (int i = 0; i < 43; ++i) star_a += "*a";
    star_a += 'b';
    const std::string stars = std::string(200, '*') + "b";
    const std::string bounded = std::string(130, '_') + "a" + std::string(130, '_');
    const match_case cases[] = {
        {star_a.c_str(), a(255), false},
        {star_a.c_str(), a(43) + "b", true},
        {star_a.c_str(), a(42) + "b", false},
        {star_a.c_str(), "xa-a a.a" + a(38) + "zzab", true},
        // A row of tokens that may match nothing, running over several state words.
        {stars.c_str(), "b", true},
        {stars.c_str(), a(100) + "b", true},
        {stars.c_str(), a(100), false},
        {bounded.c_str(), "a", true},
        {bounded.c_str(), "ba", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(c.search, c.line), c.expected) << "search [" << c.search << "] line [" << c.line << "]";
    EXPECT_TRUE(matches(std::string(300, '*'), ""));  // longer than a view keeps: still right
}

TEST(search_mark, marks_matching_lines_of_the_whole_list) {
    std::string texts[] = {"first level", "nothing", "LEVEL two", "levels"};
    text_line lines[4] = {};
    for (int i = 0; i < 4; ++i) {
        lines[i].number = static_cast<uint16_t>(i + 1);
        lines[i].text = texts[i].data();
        lines[i].flags = 0xF0 | (i == 1 ? 1 : 0);  // an old mark, and other bits to keep
        lines[i].previous = i > 0 ? &lines[i - 1] : nullptr;
        lines[i].next = i < 3 ? &lines[i + 1] : nullptr;
    }
    EXPECT_EQ(search_mark(&lines[2], "_level_"), 2);  // any line of the list will do
    EXPECT_EQ(lines[0].flags, 0xF1);
    EXPECT_EQ(lines[1].flags, 0xF0);
    EXPECT_EQ(lines[2].flags, 0xF1);
    EXPECT_EQ(lines[3].flags, 0xF0);
    EXPECT_EQ(search_mark(&lines[0], ""), 0);
    for (const auto& l : lines) EXPECT_EQ(l.flags, 0xF0);
}

}  // namespace

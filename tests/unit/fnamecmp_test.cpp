/*
 * Checks the matching of 8.3 file names through two tables and two tests of call order. A pattern
 * is compiled into eleven characters, 8 for the name and 3 for the extension, padded with blanks
 * and without a terminator. A file name goes through fname_prepare, and fname_match then compares
 * a compiled pattern with the name prepared last. So fname_prepare has to run before fname_match,
 * and one prepared name can be held against several patterns.
 */
#include "setup/fnamecmp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer has one position more than the form, which holds a marker. The string is built with
// an explicit length because the form has no terminating zero.
std::string compiled_form(const char* pattern) {
    char out[fname_size + 1];
    out[fname_size] = 'X';  // nothing is written past the 11 positions
    fname_compile(pattern, out);
    EXPECT_EQ(out[fname_size], 'X') << pattern;
    return std::string(out, fname_size);
}

struct compile_case {
    const char* pattern;
    const char* compiled;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// compile_case. Without it a failure would show the bytes of the struct.
void PrintTo(const compile_case& c, std::ostream* os) { *os << '"' << c.pattern << '"'; }

class fname_compile_table : public testing::TestWithParam<compile_case> {};

TEST_P(fname_compile_table, gives_the_eleven_character_form) {
    EXPECT_EQ(compiled_form(GetParam().pattern), GetParam().compiled);
}

// "A.BCDE" gives A, seven blanks and BCD: the fourth extension character is dropped. "*" alone
// fills only the name field, so its extension stays blank, unlike that of "*.*".
INSTANTIATE_TEST_SUITE_P(patterns, fname_compile_table,
                         testing::Values(compile_case{"*.MAP", "????????MAP"}, compile_case{"E#L#.MAP", "E#L#    MAP"},
                                         compile_case{"DUKE3D.EXE", "DUKE3D  EXE"}, compile_case{"EDIT", "EDIT       "},
                                         compile_case{"*.*", "???????????"},
                                         compile_case{"BUILDHLP.EXE", "BUILDHLPEXE"},
                                         // a full name field skips the rest up to the dot
                                         compile_case{"LONGERNAME.TXT", "LONGERNATXT"},
                                         // no case change; "*" in the middle fills the rest of its field
                                         compile_case{"ab*.c*", "ab??????c??"}, compile_case{"*", "????????   "},
                                         compile_case{".CON", "        CON"}, compile_case{"A.BCDE", "A       BCD"},
                                         compile_case{"", "           "}));

struct match_case {
    const char* pattern;
    const char* name;
    int match;
};

void PrintTo(const match_case& c, std::ostream* os) { *os << c.pattern << " / " << c.name; }

class fname_match_table : public testing::TestWithParam<match_case> {};

TEST_P(fname_match_table, compares_prepared_names) {
    char compiled[fname_size];
    fname_compile(GetParam().pattern, compiled);
    fname_prepare(GetParam().name);
    EXPECT_EQ(fname_match(compiled), GetParam().match) << GetParam().pattern << " against " << GetParam().name;
}

// "E#L#.MAP" compiles to "E#L#    MAP", so the 0 of E1L10 meets a blank in the fifth position and
// fails. "MAP" without a dot lands in the name field, which leaves its extension blank.
INSTANTIATE_TEST_SUITE_P(
    names, fname_match_table,
    testing::Values(match_case{"*.MAP", "E1L1.MAP", 1}, match_case{"*.MAP", "E1L1.MAX", 0},
                    match_case{"*.MAP", "MAP", 0}, match_case{"E#L#.MAP", "E1L1.MAP", 1},
                    match_case{"E#L#.MAP", "EXL1.MAP", 0}, match_case{"E#L#.MAP", "E1L10.MAP", 0},
                    match_case{"DUKE3D.EXE", "DUKE3D.EXE", 1}, match_case{"DUKE3D.EXE", "DUKE3D.EX", 0},
                    match_case{"DUKE3D.EXE", "DUKE3DX.EXE", 0}, match_case{"DUKE3D.EXE", "duke3d.exe", 0},
                    match_case{"EDIT", "EDIT", 1}, match_case{"EDIT", "EDIT.COM", 0},
                    match_case{"EDIT.COM", "EDIT.COM", 1}, match_case{"?DIT.C?M", "EDIT.COM", 1},
                    // "?" also accepts the blank of an absent character, "#" does not
                    match_case{"E?.MAP", "E.MAP", 1}, match_case{"E#.MAP", "E.MAP", 0},
                    // a name field of 8 finds its extension a little further on
                    match_case{"*.TXT", "TOOLONGNAME.TXT", 1}, match_case{"BUILDHLP.EXE", "BUILDHLP.EXE", 1},
                    match_case{"*.*", "ANYTHING.ZIP", 1}, match_case{"*.*", "", 1}));

TEST(fname_prepare, looks_at_most_fifteen_characters_further_for_the_dot) {
    char map[fname_size], bare[fname_size], xyz[fname_size];
    fname_compile("ABCDEFGH.MAP", map);
    fname_compile("ABCDEFGH", bare);
    fname_compile("ABCDEFGH.XYZ", xyz);
    fname_prepare("ABCDEFGHIJKLMNOPQRSTUV.MAP");  // the dot is the 15th character after the name
    EXPECT_EQ(fname_match(map), 1);
    fname_prepare("ABCDEFGHIJKLMNOPQRSTUVW.MAP");  // the 16th: the extension stays blank
    EXPECT_EQ(fname_match(map), 0);
    EXPECT_EQ(fname_match(bare), 1);
    fname_prepare("ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // no dot: the extension is what follows
    EXPECT_EQ(fname_match(xyz), 1);
}

TEST(fname_prepare, keeps_the_last_name_until_the_next) {
    char map[fname_size], exe[fname_size];
    fname_compile("*.MAP", map);
    fname_compile("BUILD.EXE", exe);
    fname_prepare("BUILD.EXE");
    EXPECT_EQ(fname_match(map), 0);
    EXPECT_EQ(fname_match(exe), 1);
    // Asked twice on purpose: a match must not use up the prepared name.
    EXPECT_EQ(fname_match(exe), 1);
    fname_prepare("E2L3.MAP");
    EXPECT_EQ(fname_match(map), 1);
    EXPECT_EQ(fname_match(exe), 0);
}

}  // namespace

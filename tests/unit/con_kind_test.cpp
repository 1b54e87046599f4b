/*
 * Pins down how CON scripts are recognised, from single words up to whole files. The word tests
 * call read_word directly. The stream tests put made-up text through a temporary file and check
 * both the kind and how far the reader went, and the scoring cases go through classify_con_head as
 * well. The file tests mount a temporary tree as drive C: and call classify_con_file, where a
 * standard name settles the kind before any content is read. Real scripts are therefore stored
 * under other names, so that their content decides.
 */
#include "frontend/con_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/support/temp_drives.h"

namespace {

// Callers end `line` with a newline where n has to be a number of scored lines.
std::string repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Binary mode keeps CR LF as stored. A fixture that cannot be opened gives an empty string, which
// the caller has to rule out before classifying.
std::string real_con(const std::string& name) {
    std::ifstream in(std::string(MUVO_FIXTURES) + "/real/con/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct read_word_case {
    const char* text;
    const char* word;
    int consumed;  // characters from the start to the returned position
};

TEST(ReadWord, SkipsLowCodesTakesUpToZAndUpperCases) {
    // Both strings must outlive the table, which keeps only their c_str() pointers. Of the 50
    // letters read_word takes 39, upper-cased, and stops there, so 39 are consumed.
    const std::string long_word(50, 'q');
    const std::string cut_word(39, 'Q');
    const read_word_case cases[] = {
        {"state foo", "STATE", 5},
        {" \t\r\n\x01 actor", "ACTOR", 11},
        {"abc{def", "ABC", 3},  // '{' is above 'z' and ends the word
        {"Define_X1 9", "DEFINE_X1", 9},
        {"", "", 0},
        {"   ", "", 3},
        {"\xE9tat", "", 0},  // a code above 122 is neither skipped nor taken
        {"//state", "//STATE", 7},
        {long_word.c_str(), cut_word.c_str(), 39},
    };
    for (const auto& c : cases) {
        char word[con_word_size];
        // Filling with 'x' makes a missing terminator show, above all in the cases that expect an
        // empty word; a zeroed buffer would hide it.
        std::memset(word, 'x', sizeof word);
        const char* end = read_word(c.text, word);
        EXPECT_STREQ(word, c.word) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

// The split loses nothing: the first call takes the 39 A's, the second starts right at "BCD", and
// the third skips the blank and gives "NEXT".
TEST(ReadWord, ALongWordContinuesAtItsFortiethCharacter) {
    const std::string text = std::string(39, 'A') + "BCD next";
    char word[con_word_size];
    const char* p = read_word(text.c_str(), word);
    p = read_word(p, word);
    EXPECT_STREQ(word, "BCD");
    read_word(p, word);
    EXPECT_STREQ(word, "NEXT");
}

// Content judged on a stream; `left` is what must still be unread afterwards.
struct content_case {
    const char* what;
    std::string text;
    con_kind kind;
};

class ConContent : public ::testing::Test {
protected:
    // Goes through a real FILE so that the position can be read afterwards. The rewind is needed
    // because writing leaves the position at the end, and ftell has to come before the close.
    // `stop` receives the bytes consumed and may be left out.
    static con_kind classify(const std::string& text, long* stop = nullptr) {
        FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        con_kind k = classify_con_stream(f);
        if (stop) *stop = std::ftell(f);
        std::fclose(f);
        return k;
    }
};

// The cases sit on either side of each limit. A score of 20 is not enough and 21 is: 3 keywords
// times 7 give con_game, 5 times 4 give con_none. Defs names also tolerate at most four keyword
// lines, and high user and defs scores together cancel out to con_none.
TEST_F(ConContent, ScoresAndDecision) {
    // 21 is the lowest score that decides, so adding four or five actor lines tests the keyword
    // limit alone.
    const std::string defs21 = repeat("define SECTOREFFECTOR 1\n", 21);
    const std::string comments79 = repeat("// a comment\n", 79);
    const content_case cases[] = {
        {"game header, rest unread", "// Duke Nukem 3D GAME.CON file\n" + repeat("define AMMO 40\n", 30), con_game},
        {"user header", "/* Duke Nukem 3D USER.CON file */\r\n", con_user},
        {"plain .CON header means defs", "Duke Nukem 3D .CON file\n", con_defs},
        {"defs header", "xx Duke Nukem 3D DEFS.CON file xx\n", con_defs},
        {"headers are case-sensitive", "duke nukem 3d GAME.CON file\n", con_none},
        {"user header wins over game header on one line", "Duke Nukem 3D GAME.CON file Duke Nukem 3D USER.CON file\n",
         con_user},
        {"21 lower-case keywords", repeat("state a\nactor b\naction c\n", 7), con_game},
        {"20 keywords", repeat("state a\nactor b\naction c\nmove d\ninclude e\n", 4), con_none},
        {"keywords with CR LF", repeat("ACTOR x\r\n", 21), con_game},
        {"21 defs names", defs21, con_defs},
        {"defs names with five actors", defs21 + repeat("actor x\n", 5), con_none},
        {"defs names with four actors", defs21 + repeat("actor x\n", 4), con_defs},
        {"define in any case", repeat("Define sectoreffector 1\n", 21), con_defs},
        {"define names match exactly", repeat("define SECTOREFFECTOR2 1\n", 21), con_none},
        {"21 user names", repeat("define MAXRPGAMMO 50\n", 21), con_user},
        {"user and defs both high", repeat("define MAXRPGAMMO 50\n", 21) + defs21, con_none},
        {"keyword after // does not count", repeat("// state x\n", 30), con_none},
        {"blanks before a keyword", repeat("   \tstate x\n", 21), con_game},
        {"keyword not first word", repeat("x state\n", 30), con_none},
        {"keyword glued to a brace", repeat("state{\n", 21), con_game},
        {"21 keywords end at line 100", comments79 + repeat("state x\n", 21), con_game},
        {"the 101st line is not read", comments79 + "//\n" + repeat("state x\n", 21), con_none},
        // 78 pieces of 1023 characters and the line end as a 79th: 79 + 21 = 100 lines.
        {"long line in pieces, fits", std::string(78 * 1023, 'x') + "\n" + repeat("state x\n", 21), con_game},
        {"long line in pieces, one too many", std::string(79 * 1023, 'x') + "\n" + repeat("state x\n", 21), con_none},
        {"empty file", "", con_none},
        {"readme text", "This is my map.\nHave fun playing it!\nInstall: copy to the game directory.\n", con_none},
        {"map file bytes", std::string("\x07\x00\x00\x00\x10\x20\x00\xff\xfe", 9) + std::string(4000, '\0'), con_none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify(c.text), c.kind) << c.what;
        // The same scoring on bytes read elsewhere (the play's one reading of a file's head).
        EXPECT_EQ(classify_con_head(c.text.data(), std::min(c.text.size(), con_head_size)), c.kind) << c.what;
    }
}

// The 50 keyword lines after the header would score con_game if read, so both the kind and the
// position show that the header ends the reading.
TEST_F(ConContent, StopsReadingAtTheHeaderLine) {
    const std::string first = "// Duke Nukem 3D USER.CON file\n";
    long stop = -1;
    EXPECT_EQ(classify(first + repeat("state x\n", 50), &stop), con_user);
    EXPECT_EQ(stop, static_cast<long>(first.size()));
}

TEST_F(ConContent, ReadsAtMostOneHundredLines) {
    long stop = -1;
    classify(repeat("abcd\n", 500), &stop);
    // 100 lines of 5 bytes, the newline included.
    EXPECT_EQ(stop, 500L);
    // A file without line ends: 100 pieces of 1023 characters.
    classify(std::string(1 << 20, 'y'), &stop);
    EXPECT_EQ(stop, 100L * 1023);
}

// Each test gets a fresh fixture and so its own empty tree, mounted before the test body runs.
class ConFile : public ::testing::Test {
protected:
    void SetUp() override { mount_drives("C=" + tree.root()); }
    temp_tree tree;
};

// NOWHERE is never created, so a kind other than con_none can come only from the name. The match
// ignores case, needs no directory, and covers the whole name: a further .BAK spoils it.
TEST_F(ConFile, StandardNamesAreJudgedWithoutOpening) {
    struct {
        const char* path;
        con_kind kind;
    } cases[] = {
        {"C:\\NOWHERE\\User.Con", con_user},     {"C:\\NOWHERE\\GAME.CON", con_game},
        {"C:\\NOWHERE\\defs.con", con_defs},     {"defs.con", con_defs},
        {"C:\\NOWHERE\\MYGAME.CON", con_none},  // not a standard name: opened, missing
        {"C:\\NOWHERE\\GAME.CON.BAK", con_none},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_con_file(c.path), c.kind) << c.path;
}

TEST_F(ConFile, NameBeatsContent) {
    // 30 defs names would score con_defs by content, so con_user proves that the name was used.
    tree.write("MAPS/USER.CON", repeat("define SECTOREFFECTOR 1\n", 30));
    EXPECT_EQ(classify_con_file("C:\\MAPS\\USER.CON"), con_user);
}

TEST_F(ConFile, UnreadableIsNone) {
    // A directory with a CON name exists but cannot be read as a script.
    tree.mkdir("MAPS/DIR.CON");
    EXPECT_EQ(classify_con_file("C:\\MAPS\\DIR.CON"), con_none);
    EXPECT_EQ(classify_con_file("C:\\MAPS\\MISSING.CON"), con_none);
    EXPECT_EQ(classify_con_file("Q:\\MAPS\\KILLER.CON"), con_none);  // no such drive
}

TEST_F(ConFile, RealScriptsRenamedAreJudgedByContent) {
    struct {
        const char* file;
        con_kind kind;
    } cases[] = {
        {"DraxTube_Duke-Nukem-2001-Vita-port_DEFS.CON", con_defs},
        {"StrikerMan780_StrikerDM_duke64_cons_DEFS.CON", con_defs},
        {"StrikerMan780_StrikerDM_duke64_cons_USER.CON", con_user},
        {"thisbecasper_Zombies_USER.CON", con_user},
        {"StrikerMan780_StrikerDM_pk3_GAME.CON", con_game},
        {"fgsfds_Liquidator-3D_LIQUID.CON", con_game},
        // The shipped GAME.CON opens with a long comment: its keywords lie past line 100.
        {"StrikerMan780_StrikerDM_duke64_cons_GAME.CON", con_none},
        {"thisbecasper_Zombies_GAME.CON", con_none},
        {"IfGremlinThen_DN3DRebalance_user.con", con_none},  // 14 user names only
        {"Spastic-Dev_PaintbrawlCONs_DEFS.CON", con_none},   // exactly 20 defs names
        {"Spastic-Dev_PaintbrawlCONs_USER.CON", con_none},
        {"Spastic-Dev_PaintbrawlCONs_paint.con", con_none},
        {"NightFright2k19_duke3d_widefix_game.con", con_none},
        {"DraxTube_Duke-Nukem-2001-Vita-port_DNF.CON", con_none},
        {"LordMisfit_NR-IotDM_DAMAGETYPES.CON", con_none},
        {"fgsfds_Liquidator-3D_DUKEGDX.CON", con_none},
        {"fgsfds_Liquidator-3D_ROTATION.CON", con_none},
        {"h4xrOx_Age-of-Empires-III-DE-Cheat-_user.con", con_none},
    };
    for (const auto& c : cases) {
        const std::string content = real_con(c.file);
        // An empty string would classify as con_none and let the con_none rows pass without their
        // fixture.
        ASSERT_FALSE(content.empty()) << c.file;
        tree.write("PKG/KILLER.CON", content);
        EXPECT_EQ(classify_con_file("C:\\PKG\\KILLER.CON"), c.kind) << c.file;
        // The second name shows that the extension plays no part, and that a lower-case host file
        // is reached by its upper-case DOS path.
        tree.write("PKG/mymap.txt", content);
        EXPECT_EQ(classify_con_file("C:\\PKG\\MYMAP.TXT"), c.kind) << c.file;
    }
}

}  // namespace

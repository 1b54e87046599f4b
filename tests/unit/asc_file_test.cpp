/*
 * Exercises asc_file, which reads and writes text files of key=value lines, on a temporary host
 * directory mounted as drive C:. The second constructor argument picks the direction: 1 loads a
 * file for lookups, 0 starts a new one. The same rw_ methods then fill the caller's variable or
 * write it out as a line, and set_prefix and set_member shape the key of the calls that follow.
 * Reading tests mostly write T.DAT, open it and compare; writing tests close the object before
 * they check the new OUT.DAT, because the target keeps its old content until then.
 */
#include "datafile/asc_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos_files.h"
#include "tests/unit/support/temp_drives.h"

namespace {

class AscFile : public ::testing::Test {
protected:
    void SetUp() override { mount_drives("C=" + tree.root()); }
    // The free memory figure lives outside the fixture. SizeLimitAndFreeMemory leaves it at 11318
    // bytes, and without this reset later tests in the same process would open their files against
    // that figure.
    void TearDown() override { dos_set_free_memory(550000); }

    // The value of `key` in a file holding `content`, or nothing when the key is not found.
    std::optional<std::string> lookup(const std::string& content, const char* key) {
        tree.write("T.DAT", content);
        asc_file file("C:\\T.DAT", 1);
        EXPECT_EQ(file.status, 0);
        const char* value = file.find(key);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }

    // Runs calls on a file open for writing and returns the bytes produced. The inner block
    // destroys the object before OUT.DAT is read, as the content arrives there at closing. The
    // parameter is a plain function pointer, so a lambda passed here can't capture anything.
    std::string written(void (*calls)(asc_file&)) {
        {
            asc_file file("C:\\OUT.DAT", 0);
            EXPECT_EQ(file.status, 0);
            calls(file);
        }
        return tree.read("OUT.DAT");
    }

    temp_tree tree;
};

// An empty optional means that the key is not found, an empty string that it is found with nothing
// after it.
struct lookup_case {
    const char* name;
    std::string content;
    const char* key;
    std::optional<std::string> value;
};

// A key runs from the first character that is not a space up to the equals sign, so blanks before
// the sign belong to it; the value runs on to the line end or a NUL. A line that starts with a
// tab, a semicolon or a high byte yields no key.
TEST_F(AscFile, LooksKeysUpAsTheFileSyntaxSays) {
    // The rows with a NUL give the length too, since a string made from the literal alone would
    // end at that byte. A=1, NUL, junk and CR LF are 10 bytes, and B=2 with CR LF brings them to
    // 15.
    const lookup_case cases[] = {
        {"any case", "Selected=3\r\n", "selected", "3"},
        {"any case upper", "selected=3\r\n", "SELECTED", "3"},
        {"space before equals belongs to the key", "Map_path = X\r\n", "Map_path", std::nullopt},
        {"key with its space", "Map_path = X\r\n", "Map_path ", " X"},
        {"tab starts an ignored line", "\tKey=1\r\n", "Key", std::nullopt},
        {"comment", ";Key=1\r\n", "Key", std::nullopt},
        {";key", ";Key=1\r\n", ";Key", std::nullopt},
        {"leading spaces skipped", "   Key=1\r\n", "Key", "1"},
        {"high byte starts an ignored line", "\xE9Key=1\r\n", "\xE9Key", std::nullopt},
        {"no equals sign: empty value", "Key\r\nNext=2\r\n", "Key", ""},
        {"value keeps spaces and tabs", "Key= a b\t \r\n", "Key", " a b\t "},
        {"value holds further equals", "Key=a=b\r\n", "Key", "a=b"},
        {"last line without line end", "A=1\r\nB=2", "B", "2"},
        {"last key without value or line end", "A=1\r\nB", "B", ""},
        {"last key with equals at end of data", "A=1\r\nB=", "B", ""},
        {"LF line ends", "A=1\nB=2\n", "B", "2"},
        {"CR line ends", "A=1\rB=2\r", "A", "1"},
        {"NUL ends the value", std::string("A=1\0junk\r\nB=2\r\n", 15), "A", "1"},
        {"line after a NUL is read", std::string("A=1\0junk\r\nB=2\r\n", 15), "B", "2"},
        {"NUL inside a key", std::string("X\0Y=5\r\nB=2\r\n", 12), "B", "2"},
        {"blank lines", "\r\n\r\n  \r\nA=1\r\n\r\n", "A", "1"},
        {"empty file", "", "A", std::nullopt},
        {"only spaces", "     ", "A", std::nullopt},
        {"prefix of a key does not match", "Map_path_10=x\r\n", "Map_path_1", std::nullopt},
        {"longer key does not match", "Map_path_1=x\r\n", "Map_path_10", std::nullopt},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(c.content, c.key), c.value);
    }
}

TEST_F(AscFile, FindsEveryKeyOfALargeUnsortedFile) {
    std::string content;
    // 7919 shares no factor with 1000, so the 500 remainders differ and no key occurs twice. They
    // also come in scattered order: i = 500 gives K500, 499 gives K581.
    for (int i = 500; i > 0; --i) content += "K" + std::to_string(i * 7919 % 1000) + "=" + std::to_string(i) + "\r\n";
    tree.write("T.DAT", content);
    asc_file file("C:\\T.DAT", 1);
    for (int i = 1; i <= 500; ++i) {
        const char* value = file.find(("k" + std::to_string(i * 7919 % 1000)).c_str());
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(std::string(value), std::to_string(i));
    }
    EXPECT_EQ(file.find("K1000"), nullptr);
}

// Lookups in file order, against it, of missing keys and of keys that begin like others.
TEST_F(AscFile, LookupsInAnyOrderFindTheRightLine) {
    tree.write("T.DAT", "Map_path_1=x\r\nMap_path_10=y\r\nMap_path=z\r\nquick_Map_path_12=q\r\n;c\r\nMap_pat=p\r\n");
    asc_file file("C:\\T.DAT", 1);
    // The key looked up is prefix, key, then an underscore and the member number, which is left
    // off when the member is 0. Prefix quick_, key Map_path and member 12 give quick_Map_path_12
    // and so the value q.
    const struct {
        const char* prefix;
        int16_t member;
        const char* key;
        const char* value;  // null: not found
    } steps[] = {
        {"", 1, "Map_path", "x"},        {"", 10, "Map_path", "y"},     {"", 0, "Map_path", "z"},
        {"quick_", 12, "Map_path", "q"}, {"", 0, "Map_pat", "p"},       {"", 1, "Map_path", "x"},
        {"", 0, "Map_pat", "p"},         {"", 0, "Map_pa", nullptr},    {"", 1, "Map_pat", nullptr},
        {"", 10, "Map_path", "y"},       {"", 12, "Map_path", nullptr}, {"quick_", 0, "Map_path", nullptr},
        {"", 0, "Map_path", "z"},        {"", 1, "Map_path", "x"},      {"", 10, "Map_path", "y"},
        {"", 100, "Map_path", nullptr},  {"", 0, "Map_path", "z"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.prefix) + s.key + "_" + std::to_string(s.member));
        file.set_prefix(s.prefix);
        file.set_member(s.member);
        const char* value = file.find(s.key);
        if (s.value == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, s.value);
    }
}

TEST_F(AscFile, DuplicateKeyGivesOneOfItsValues) {
    // The test accepts either value, so callers can't count on the first or the last line winning.
    std::optional<std::string> v = lookup("A=1\r\nA=2\r\n", "A");
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(*v == "1" || *v == "2");
}

struct number_case {
    const char* text;
    int16_t min, max;
    int expected;  // 77 = unchanged
};

TEST_F(AscFile, RwIntParsesLikePercentI) {
    // As with %i in scanf, a leading 0x means hexadecimal and a leading 0 octal, and reading stops
    // at the first character that does not fit: 010 gives 8, 12abc gives 12, 08 gives 0. The row
    // 65546 is 65536 + 10; cut to 16 bits before the range check it would pass as 10, so the check
    // has to see the full number.
    const number_case cases[] = {
        {"10", -1000, 1000, 10},
        {"010", -1000, 1000, 8},
        {"0x10", -1000, 1000, 16},
        {"0X1f", -1000, 1000, 31},
        {"  -5", -1000, 1000, -5},
        {"+7", -1000, 1000, 7},
        {" \t 42", -1000, 1000, 42},
        {"12abc", -1000, 1000, 12},
        {"08", -1000, 1000, 0},
        {"0x", -1000, 1000, 0},
        {"abc", -1000, 1000, 77},
        {"", -1000, 1000, 77},
        {"-", -1000, 1000, 77},
        {"150", 0, 99, 77},
        {"99", 0, 99, 99},
        {"0", 0, 99, 0},
        {"-1", 0, 99, 77},
        {"65546", 0, 99, 77},
        {"32767", -32768, 32767, 32767},
        {"-32768", -32768, 32767, -32768},
        {"32768", -32768, 32767, 77},
        {"99999999999999999999", -32768, 32767, 77},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.text);
        tree.write("T.DAT", std::string("N=") + c.text + "\r\n");
        asc_file file("C:\\T.DAT", 1);
        // No row's text gives 77 as its number, so finding it afterwards proves that the variable
        // was not touched.
        int16_t v = 77;
        file.rw_int("N", v, c.min, c.max);
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(AscFile, RwUnsignedParsesLikePercentU) {
    // Here the text is read as decimal, so 010 gives 10, and 0x10 stops at the x and gives 0. The
    // negative rows would wrap into the range at 16 bits, -65535 to 1 and -1 to 65535, and yet
    // must be refused.
    const struct {
        const char* text;
        uint16_t min, max;
        unsigned expected;  // 77 = unchanged
    } cases[] = {
        {"65535", 0, 65535, 65535}, {"010", 0, 65535, 10},    {"0x10", 0, 65535, 0},
        {"-1", 0, 65535, 77},       {"-65535", 0, 65535, 77}, {"70000", 0, 65535, 77},
        {"x", 0, 65535, 77},        {"5", 10, 20, 77},        {"15", 10, 20, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tree.write("T.DAT", std::string("N=") + c.text + "\r\n");
        asc_file file("C:\\T.DAT", 1);
        uint16_t v = 77;
        file.rw_unsigned("N", v, c.min, c.max);
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(AscFile, RwByteStoresTheLowByteWhenInRange) {
    // The range is checked on the number as read, and the low byte is stored afterwards: -1 within
    // -128 to 127 is kept as 0xFF, whereas 256 is refused for 0 to 255 although its low byte would
    // be 0.
    const number_case cases[] = {
        {"255", 0, 255, 255}, {"256", 0, 255, 77}, {"-1", -128, 127, 0xFF}, {"0x7F", 0, 255, 127},
        {"-1", 0, 255, 77},   {"40", 0, 39, 77},   {"39", 0, 39, 39},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.text);
        tree.write("T.DAT", std::string("N=") + c.text + "\r\n");
        asc_file file("C:\\T.DAT", 1);
        uint8_t v = 77;
        file.rw_byte("N", v, c.min, c.max);
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(AscFile, MissingKeyLeavesEveryKindOfVariable) {
    tree.write("T.DAT", "Other=1\r\n");
    asc_file file("C:\\T.DAT", 1);
    char text[8] = "keep";
    // This text comes from strdup because rw_str_alloc replaces a text by freeing it, so the
    // pointer it is given must be null or from malloc.
    char* alloc = strdup("keep");
    char* before = alloc;
    int16_t i = 5;
    uint16_t u = 6;
    uint8_t b = 7;
    uint8_t hex[2] = {1, 2};
    file.rw_str("K", text, sizeof text);
    file.rw_str_alloc("K", alloc, 128);
    file.rw_int("K", i, 0, 99);
    file.rw_unsigned("K", u, 0, 99);
    file.rw_byte("K", b, 0, 99);
    file.rw_hex("K", hex, 2);
    EXPECT_STREQ(text, "keep");
    // Pointers are compared, not texts: a missing key must not even free and reallocate the same
    // words.
    EXPECT_EQ(alloc, before);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(u, 6);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(hex[0], 1);
    EXPECT_EQ(hex[1], 2);
    std::free(alloc);
}

TEST_F(AscFile, StringsAreCutToTheirBuffers) {
    tree.write("T.DAT", "S=ABCDEFGHIJKLMNOPQRST\r\nE=\r\nL=" + std::string(200, 'x') + "\r\n");
    asc_file file("C:\\T.DAT", 1);
    char name[16];
    // Filled with a visible character, so a missing terminator would show in the comparison. The
    // 16 bytes hold 15 letters, A to O of the 20 in the file, and the NUL.
    std::memset(name, '#', sizeof name);
    file.rw_str("S", name, sizeof name);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNO");
    char empty[4] = "old";
    // A key that is present with no value empties the buffer, unlike a missing key, which leaves
    // it as it was.
    file.rw_str("E", empty, sizeof empty);
    EXPECT_STREQ(empty, "");

    char* args = nullptr;
    file.rw_str_alloc("L", args, 128);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(std::string(args), std::string(127, 'x'));
    file.rw_str_alloc("S", args, 128);  // the old text is freed, a new one allocated
    EXPECT_STREQ(args, "ABCDEFGHIJKLMNOPQRST");
    std::free(args);
}

TEST_F(AscFile, RwHexConvertsDigitPairs) {
    // Each pair of digits sets one byte, and bytes without a full pair keep their old value: ABC
    // sets AB and drops the C. A character that is no hex digit counts as 0, so ZZ1G gives 00 and
    // 10. Pairs beyond the buffer are ignored.
    const struct {
        const char* text;
        std::string expected;  // of 4 bytes starting as 11 22 33 44
    } cases[] = {
        {"0A1b", std::string("\x0A\x1B\x33\x44", 4)}, {"FFEEDDCCBB", std::string("\xFF\xEE\xDD\xCC", 4)},
        {"ABC", std::string("\xAB\x22\x33\x44", 4)},  {"ZZ1G", std::string("\x00\x10\x33\x44", 4)},
        {"", std::string("\x11\x22\x33\x44", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tree.write("T.DAT", std::string("H=") + c.text + "\r\n");
        asc_file file("C:\\T.DAT", 1);
        uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
        file.rw_hex("H", bytes, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), c.expected);
    }
}

TEST_F(AscFile, HexOfTenDigitsSetsFiveOfNineteenBytes) {
    tree.write("T.DAT", "Colors=0102030405\r\n");
    asc_file file("C:\\T.DAT", 1);
    uint8_t colors[19];
    std::memset(colors, 0xEE, sizeof colors);
    file.rw_hex("Colors", colors, sizeof colors);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(colors[i], i < 5 ? i + 1 : 0xEE) << i;
}

TEST_F(AscFile, WritesKeyLinesWithPrefixAndMember) {
    std::string out = written([](asc_file& f) {
        f.set_member(12);
        f.set_prefix("quick_");
        uint8_t skill = 2;
        f.rw_byte("Map_skill", skill, 0, 4);
        // A null prefix takes the old one away. The comment line below is written while the member
        // is still 12 and carries no number, so the member applies to keys alone.
        f.set_prefix(nullptr);
        f.comment_line("Map %i", 3);
        f.set_member(3);
        char path[88] = "D:\\GAMES\\DUKE3D\\MYMAP.MAP";
        f.rw_str("Map_path", path, sizeof path);
    });
    EXPECT_EQ(out, "quick_Map_skill_12=2\r\n;Map 3\r\nMap_path_3=D:\\GAMES\\DUKE3D\\MYMAP.MAP\r\n");
}

TEST_F(AscFile, WritesEveryValueKind) {
    std::string out = written([](asc_file& f) {
        int16_t i = -5;
        uint16_t u = 65535;
        uint8_t b = 0xFF;
        uint8_t hex[3] = {0x0A, 0xF0, 0x00};
        char* none = nullptr;
        char* args = strdup("-map <MAP>");
        char unterminated[4] = {'a', 'b', 'c', 'd'};
        f.rw_int("I", i, 0, 1);  // the range is not checked when writing
        f.rw_unsigned("U", u, 0, 1);
        // A lower bound below zero makes the byte signed in print: 0xFF comes out as -1 with a
        // bound of -1 and as 255 with 0.
        f.rw_byte("Signed", b, -1, 1);
        f.rw_byte("Unsigned", b, 0, 1);
        f.rw_hex("H", hex, 3);
        f.rw_str_alloc("None", none, 128);
        f.rw_str_alloc("Args", args, 128);
        f.rw_str("Cut", unterminated, sizeof unterminated);
        f.comment_line("%s", std::string(200, 'c').c_str());
        std::free(args);
    });
    EXPECT_EQ(out,
              "I=-5\r\nU=65535\r\nSigned=-1\r\nUnsigned=255\r\nH=0AF000\r\nNone=\r\n"
              "Args=-map <MAP>\r\nCut=abcd\r\n;" +
                  std::string(127, 'c') + "\r\n");
}

// Lines are gathered before they reach the host: a file larger than what is gathered, with a
// value larger still, keeps every byte in order across the hand-overs.
TEST_F(AscFile, AFileLargerThanItsGatheringKeepsEveryByte) {
    // Static, because the lambda must convert to a plain function pointer and so can't capture a
    // local; the clear matters when the test runs more than once in a process.
    static std::string expected;
    expected.clear();
    std::string out = written([](asc_file& f) {
        char value[88];
        for (int n = 1; n <= 2000; ++n) {
            // The width runs from 1 to 80 and zeros fill it up, so n = 79 makes 80 characters and
            // n = 80 just two. The changing line length varies where in a line a hand-over falls.
            std::snprintf(value, sizeof value, "%0*d", 1 + n % 80, n);
            f.set_member(static_cast<int16_t>(n));
            f.rw_str("Map_path", value, sizeof value);
            expected += "Map_path_" + std::to_string(n) + "=" + value + "\r\n";
        }
        char* huge = strdup(std::string(70000, 'h').c_str());
        f.set_member(0);
        f.rw_str_alloc("Huge", huge, 80000);
        expected += "Huge=" + std::string(70000, 'h') + "\r\n";
        std::free(huge);
        int16_t last = 7;
        f.rw_int("Last", last, 0, 9);
        expected += "Last=7\r\n";
    });
    // Without this much data the test could pass with no hand-over between lines at all.
    ASSERT_GT(expected.size(), 2 * 65536u);
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

TEST_F(AscFile, WrittenFileReadsBack) {
    written([](asc_file& f) {
        f.set_prefix("User_1_");
        char name[16] = "Mapster";
        f.rw_str("Name", name, sizeof name);
        f.set_prefix(nullptr);
        f.set_member(7);
        int16_t n = 42;
        f.rw_int("n_backup", n, 0, 99);
    });
    asc_file file("C:\\OUT.DAT", 1);
    ASSERT_EQ(file.status, 0);
    file.set_prefix("User_1_");
    char name[16] = "";
    file.rw_str("Name", name, sizeof name);
    EXPECT_STREQ(name, "Mapster");
    file.set_prefix("");
    file.set_member(7);
    int16_t n = 0;
    file.rw_int("N_BACKUP", n, 0, 99);
    EXPECT_EQ(n, 42);
}

TEST_F(AscFile, OverLongKeysFindNothingAndPrefixIsCut) {
    const std::string prefix29(29, 'P');
    // These lines sit at the limits: a prefix of 29 characters, a name of 50 and the suffix _32767
    // of 6 make a key of 85, which is still found. The second line has a name of 51.
    std::string content = prefix29 + std::string(50, 'K') + "_32767=fits\r\n" + prefix29 + std::string(51, 'K') +
        "=too long\r\n" + prefix29 + "K=cut\r\n";
    tree.write("T.DAT", content);
    asc_file file("C:\\T.DAT", 1);
    file.set_prefix((prefix29 + "XYZ").c_str());  // only 29 characters are kept
    file.set_member(32767);
    EXPECT_STREQ(file.find(std::string(50, 'k').c_str()), "fits");
    file.set_member(0);
    EXPECT_EQ(file.find(std::string(51, 'k').c_str()), nullptr);
    EXPECT_STREQ(file.find("k"), "cut");
    EXPECT_EQ(file.find(std::string(5000, 'k').c_str()), nullptr);
}

TEST_F(AscFile, SizeLimitAndFreeMemory) {
    // The first five bytes are the line A=1, so the files are 59945 and 59946 bytes long, the
    // largest size that opens and the first that does not.
    tree.write("BIG.DAT", "A=1\r\n" + std::string(59945 - 5, 'x'));
    tree.write("BIGGER.DAT", "A=1\r\n" + std::string(59946 - 5, 'x'));
    {
        asc_file file("C:\\BIG.DAT", 1);
        EXPECT_EQ(file.status, 0);
        EXPECT_STREQ(file.find("A"), "1");
    }
    {
        asc_file file("C:\\BIGGER.DAT", 1);
        EXPECT_EQ(file.status, asc_file::status_too_large);
        EXPECT_EQ(file.find("A"), nullptr);
    }
    // 1000 bytes: needs more than 1054 + 263 + 10000 bytes free.
    tree.write("K.DAT", "A=1\r\n" + std::string(995, 'x'));
    dos_set_free_memory(11317);
    EXPECT_EQ(asc_file("C:\\K.DAT", 1).status, asc_file::status_too_large);
    dos_set_free_memory(11318);
    EXPECT_EQ(asc_file("C:\\K.DAT", 1).status, 0);
}

TEST_F(AscFile, OpenFailures) {
    // Reading a directory counts as a missing file. Writing to one, to a missing directory or to a
    // drive that is not mounted fails already in the constructor.
    tree.mkdir("DIR");
    EXPECT_EQ(asc_file("C:\\MISSING.DAT", 1).status, asc_file::status_missing);
    EXPECT_EQ(asc_file("C:\\DIR", 1).status, asc_file::status_missing);
    EXPECT_EQ(asc_file("C:\\NODIR\\X.DAT", 0).status, asc_file::status_no_create);
    EXPECT_EQ(asc_file("C:\\DIR", 0).status, asc_file::status_no_create);
    EXPECT_EQ(asc_file("Q:\\X.DAT", 0).status, asc_file::status_no_create);

    asc_file missing("C:\\MISSING.DAT", 1);
    char text[8] = "keep";
    missing.rw_str("A", text, sizeof text);
    EXPECT_STREQ(text, "keep");
    {
        asc_file failed("C:\\NODIR\\X.DAT", 0);
        failed.rw_str("A", text, sizeof text);
        failed.comment_line("x");
        EXPECT_EQ(failed.close(), -1);
    }
    EXPECT_FALSE(tree.exists("NODIR"));
}

// Writing replaces the old file only once the new one is complete.
TEST_F(AscFile, OldFileStaysUntilTheNewOneIsComplete) {
    tree.write("OUT.DAT", "Old=1\r\n");
    {
        asc_file file("C:\\OUT.DAT", 0);
        ASSERT_EQ(file.status, 0);
        int16_t v = 2;
        file.rw_int("New", v, 0, 9);
        EXPECT_EQ(tree.read("OUT.DAT"), "Old=1\r\n");
        EXPECT_EQ(file.close(), 0);
    }
    EXPECT_EQ(tree.read("OUT.DAT"), "New=2\r\n");
    EXPECT_FALSE(tree.exists("OUT.$$$"));
}

TEST_F(AscFile, FailedWriteLeavesTheOldFile) {
    const std::string old = "Old=1\r\n";
    tree.write("OUT.DAT", old);
    // A file size limit makes the host refuse the bytes, as a full disk would.
    struct sigaction ignore = {}, previous = {};
    // A write past the limit also raises SIGXFSZ, whose default action ends the process. Ignored,
    // it lets the write fail with EFBIG, which is the error tested for.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The soft limit goes down while the hard one stays, so the process may raise it back without
    // privileges.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    int result;
    {
        asc_file file("C:\\OUT.DAT", 0);
        ASSERT_EQ(file.status, 0);
        char value[88] = "C:\\GAMES\\DUKE3D\\DUKE3D.EXE";
        // Each line is 39 to 41 bytes, so 200 of them come to about 8 KB, twice the limit.
        for (int n = 1; n <= 200; ++n) {
            file.set_member(static_cast<int16_t>(n));
            file.rw_str("Map_path", value, sizeof value);
        }
        errno = 0;
        result = file.close();
        EXPECT_EQ(errno, EFBIG);
    }
    // The limit holds for the whole process, so it goes back up before the remaining checks;
    // result was declared outside the block to reach them.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(tree.read("OUT.DAT"), old);
    EXPECT_FALSE(tree.exists("OUT.$$$"));
}

TEST_F(AscFile, ReadOnlyTargetIsNotReplaced) {
    tree.write("OUT.DAT", "Old=1\r\n");
    ASSERT_EQ(dos_setattr("C:\\OUT.DAT", dos_attr_readonly), 0);
    asc_file file("C:\\OUT.DAT", 0);
    // The attribute is noticed at opening, before any line is written, and close then reports
    // failure too.
    EXPECT_EQ(file.status, asc_file::status_no_create);
    EXPECT_EQ(file.close(), -1);
    EXPECT_EQ(tree.read("OUT.DAT"), "Old=1\r\n");
}

TEST_F(AscFile, MemoryReaderMatchesTheFileReader) {
    const std::string content = "  b=2\r\nA=1\r\n;c=3\r\n";
    asc_file mem(asc_file::from_memory, content.data(), content.size());
    EXPECT_EQ(mem.status, 0);
    EXPECT_STREQ(mem.find("a"), "1");
    EXPECT_STREQ(mem.find("B"), "2");
    EXPECT_EQ(mem.find("c"), nullptr);
}

}  // namespace

TEST_F(AscFile, AByteOrderMarkBeforeTheFirstKeyIsSkipped) {
    // These three bytes are the UTF-8 byte order mark. Left in place they would make the first
    // line begin with a high byte, and such a line is ignored. The literal is split after \xBF
    // because the D that follows is a hex digit and would be taken into the escape.
    tree.write("T.DAT",
               "\xEF\xBB\xBF"
               "Duke_path=C:\\DUKE3D\r\nSelected=3\r\n");
    asc_file file("C:\\T.DAT", 1);
    ASSERT_EQ(file.status, 0);
    ASSERT_NE(file.find("Duke_path"), nullptr);
    EXPECT_STREQ(file.find("Duke_path"), "C:\\DUKE3D");
}

TEST_F(AscFile, ALinkedFileStaysALinkWhereverItsFileIs) {
    // Beside the link, and on another file system (a rename cannot cross it).
    char shm[] = "/dev/shm/asc_link.XXXXXX";
    const std::string elsewhere = ::mkdtemp(shm) ? shm : tree.host("ELSE");
    for (const std::string& real : {tree.host("REAL.DAT"), elsewhere + "/REAL.DAT"}) {
        SCOPED_TRACE(real);
        // Removes the link of the round before, not the file it points to, since symlink fails
        // when the name exists.
        std::remove(tree.host("OUT.DAT").c_str());
        ASSERT_EQ(::system(("printf 'Old=1\\r\\n' > '" + real + "'").c_str()), 0);
        ASSERT_EQ(::symlink(real.c_str(), tree.host("OUT.DAT").c_str()), 0);
        {
            asc_file file("C:\\OUT.DAT", 0);
            int16_t v = 2;
            file.rw_int("New", v, 0, 9);
            EXPECT_EQ(file.close(), 0);
        }
        struct stat st;
        // lstat describes the link itself, where stat would follow it and report a regular file.
        ASSERT_EQ(::lstat(tree.host("OUT.DAT").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(tree.read("OUT.DAT"), "New=2\r\n");
        EXPECT_FALSE(tree.exists("OUT.$$$"));
    }
    ::system(("rm -rf '" + elsewhere + "'").c_str());
}

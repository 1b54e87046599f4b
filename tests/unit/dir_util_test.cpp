// Paths, masks and directory lists, on real temporary directories mounted as drives.
#include "files/dir_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/unit/support/temp_drives.h"

namespace {

std::vector<std::string> names_of(const dir_entry* list) {
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next) out.push_back(list->name);
    return out;
}

// Compares the exact text, so callers pass upper-case DOS names. The result points into the list
// and dies with it at dir_free; null means the name is absent.
const dir_entry* find_entry(const dir_entry* list, const char* name) {
    for (; list != nullptr; list = list->next)
        if (strcmp(list->name, name) == 0) return list;
    return nullptr;
}

// --- Pure path edits ---

TEST(PathEdit, AddAndStripSlash) {
    // Both edits are harmless to repeat: a path that already ends in a backslash gains no second
    // one. Stripping does not spare a root, so "E:\" becomes "E:", which path_full reads as the
    // current directory of that drive.
    struct {
        const char* in;
        const char* added;
        const char* stripped;
    } cases[] = {
        {"", "\\", ""},
        {"\\", "\\", ""},
        {"E:\\", "E:\\", "E:"},
        {"E:\\MAPS", "E:\\MAPS\\", "E:\\MAPS"},
        {"E:\\MAPS\\", "E:\\MAPS\\", "E:\\MAPS"},
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.in);
        EXPECT_EQ(path_add_slash(buf), 0) << c.in;
        EXPECT_STREQ(buf, c.added) << c.in;
        strcpy(buf, c.in);
        path_strip_slash(buf);
        EXPECT_STREQ(buf, c.stripped) << c.in;
    }
}

TEST(PathEdit, AddSlashWithoutRoomFails) {
    // Four letters and the terminator fill the array, so there is no byte for the backslash. The
    // size is not passed, so it has to come from the array type.
    char buf[5] = "ABCD";
    EXPECT_EQ(path_add_slash(buf), -1);
    EXPECT_STREQ(buf, "ABCD");
}

TEST(PathEdit, DefaultExtension) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"FOO", "FOO.GRP"},
        {"FOO.MAP", "FOO.MAP"},
        {"FOO.", "FOO."},
        {"..\\FOO", "..\\FOO.GRP"},
        {"..\\FOO.X", "..\\FOO.X"},
        {"E:\\GAMES\\..", "E:\\GAMES\\...GRP"},          // a last dot after a dot is no extension
        {"E:\\MAPS.OLD\\FOO", "E:\\MAPS.OLD\\FOO.GRP"},  // a dot in a directory is no extension
        {"", ".GRP"},
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.in);
        EXPECT_EQ(path_default_ext(buf, ".GRP"), 0) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // "ABCDEF.GRP" needs 11 bytes with its terminator and the array has 8. The failure must leave
    // the text whole, not partly extended.
    char small[8] = "ABCDEF";
    EXPECT_EQ(path_default_ext(small, ".GRP"), -1);
    EXPECT_STREQ(small, "ABCDEF");
}

TEST(PathEdit, MaskMerge) {
    // An empty name takes the whole default mask. A name without a dot takes the default's part
    // from its first dot on, so "E1" with "*.MAP.X" gives "E1.MAP.X". A name that has a dot, even
    // a final one, stays as it is. A default without a dot has nothing to add to "E1L1", which is
    // a failure. The merged result may have at most 12 characters, however large the buffer is.
    struct {
        const char* def;
        const char* name;
        int rc;
        const char* out;
    } cases[] = {
        {"*.MAP", "E1L1", 0, "E1L1.MAP"},
        {"*.MAP", "", 0, "*.MAP"},
        {"*.MAP", "E1L1.ZIP", 0, "E1L1.ZIP"},
        {"*.MAP", "NAME.", 0, "NAME."},
        {"*.MAP.X", "E1", 0, "E1.MAP.X"},  // the extension runs from the first dot
        {"*", "", 0, "*"},
        {"*", "E1L1", -1, "E1L1"},
        {"ABCDEFGH.MAPX", "", -1, ""},  // 13 characters
        {"ABCDEFGH.MAP", "", 0, "ABCDEFGH.MAP"},
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.name);
        EXPECT_EQ(mask_merge(c.def, buf), c.rc) << c.def << " + " << c.name;
        EXPECT_STREQ(buf, c.out) << c.def << " + " << c.name;
    }
    // "ABCD.MAP" is 8 characters, one byte too many once the terminator is counted.
    char small[8] = "ABCD";
    EXPECT_EQ(mask_merge("*.MAP", small), -1);
    EXPECT_STREQ(small, "ABCD");
}

TEST(PathEdit, ResolveDots) {
    // A "name\.." pair disappears together, and a path ending in ".." keeps the backslash before
    // the removed name: "E:\A\B\.." becomes "E:\A\". The edit fails when no directory is left to
    // remove, and also for two dots inside a name such as "A..B". On failure the buffer must hold
    // the original text, even if an earlier pair could have been resolved.
    struct {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {
        {"E:\\A\\B\\..\\D", 0, "E:\\A\\D"},
        {"E:\\A\\B\\..\\..\\X", 0, "E:\\X"},
        {"E:\\A\\B\\..", 0, "E:\\A\\"},
        {"E:\\A\\..\\B\\C\\..\\D", 0, "E:\\B\\D"},
        {"E:\\NO\\DOTS", 0, "E:\\NO\\DOTS"},
        {"E:\\..\\X", -1, "E:\\..\\X"},
        {"E:\\A\\..\\..\\X", -1, "E:\\A\\..\\..\\X"},  // unchanged, not half resolved
        {"..\\X", -1, "..\\X"},
        {"\\..\\X", -1, "\\..\\X"},
        {"E:\\A..B\\X", -1, "E:\\A..B\\X"},
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.in);
        EXPECT_EQ(path_resolve_dots(buf), c.rc) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(PathEdit, MapAndZipFiles) {
    // The last extension decides, in either case: "FOO.MAP.ZIP" is a zip file and no map. An
    // extension on a directory, as in "E:\X.MAP\FOO", does not count.
    struct {
        const char* path;
        bool map;
        bool zip;
    } cases[] = {
        {"E:\\MAPS\\FOO.MAP", true, false},  {"foo.map", true, false},     {"E:FOO.Map", true, false},
        {"E:\\MAPS\\PACK.ZIP", false, true}, {"FOO.MAP.ZIP", false, true}, {"E:\\X.MAP\\FOO", false, false},
        {"FOO.MAPX", false, false},          {"FOO", false, false},        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_map_file(c.path), c.map) << c.path;
        EXPECT_EQ(is_zip_file(c.path), c.zip) << c.path;
    }
}

// --- Masks ---

TEST(Mask, Compile) {
    struct {
        const char* mask;
        const char* pattern;
        int wild;
    } cases[] = {
        {"*.*", "???????????", 1},
        {"E?L*.MA?", "E?L?????MA?", 1},
        {"ABC", "ABC        ", 0},
        {"*.map", "????????MAP", 1},
        {"demo1.dmo", "DEMO1   DMO", 0},
        {"TILES*.ART", "TILES???ART", 1},
        {"*", "????????   ", 1},
        {".MAP", "        MAP", 0},
        {"", "           ", 0},
        {"ABCDEFGHIJ.MAP", "ABCDEFGHIJ.", 0},  // past 8 name characters the rest flows on
        {"A.*", "A       ???", 1},
        {"A.B?", "A       B? ", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_compile(c.mask), c.wild) << c.mask;
        // Reads exactly 11 bytes, so the comparison does not depend on a terminator after the
        // pattern.
        EXPECT_EQ(std::string(mask_pattern(), 11), c.pattern) << c.mask;
    }
}

TEST(Mask, Match) {
    struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"ABC", "ABC", true},
        {"ABC", "ABC.", true},
        {"ABC", "ABCD", false},
        {"ABC", "ABC.X", false},
        {"ABC", "AB", false},
        {"*.MAP", "E1L1.MAP", true},
        {"*.MAP", "E1L1.MAT", false},
        {"*.MAP", "E1L1", false},
        {"*.MAP", "E1L1.MA", false},
        {"*.map", "e1l1.map", false},  // names are compared in DOS upper case
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*", "A.B", false},
        {"E?L*.MA?", "E1L1.MAP", true},
        {"E?L*.MA?", "E2L98765.MAT", true},
        {"E?L*.MA?", "EXL.MA", true},
        {"E?L*.MA?", "E1M1.MAP", false},
        {"TILES*.ART", "TILES000.ART", true},
        {"TILES*.ART", "TILE.ART", false},
        {"???", "AB", true},
        {"???", "ABCD", false},
        {"*", "ABCDEFGHI", false},  // more than 8 name characters
        {"DEMO1.DMO", "DEMO1.DMO", true},
        {"DEMO1.DMO", "DEMO2.DMO", false},
    };
    for (const auto& c : cases) {
        // mask_match takes no mask; it works on the pattern left by the latest mask_compile, so
        // this call has to come first.
        mask_compile(c.mask);
        // A match is reported as 0, the opposite of a boolean.
        EXPECT_EQ(mask_match(c.name), c.match ? 0 : 1) << c.mask << " vs " << c.name;
    }
}

// --- With drives ---

// C: holds a small tree; E: has its current directory two levels down.
class DirUtil : public ::testing::Test {
protected:
    temp_tree tree;

    void SetUp() override {
        tree.write("c/E1L1.MAP", "map1");
        tree.write("c/E1L2.MAP", "map22");
        tree.write("c/README.TXT", "text");
        tree.write("c/.secret", "hidden");
        tree.write("c/RO.MAP", "read only");
        // Removing the write permission on the host is what makes the file read-only on the DOS
        // side; FileExists expects 0x101 for it.
        chmod(tree.host("c/RO.MAP").c_str(), 0444);
        tree.mkdir("c/MAPS/OLD.BAK");
        tree.write("c/MAPS/A.MAP", "a");
        tree.write("c/MAPS/B.ZIP", "b");
        tree.write("c/MAPS/C.TXT", "c");
        tree.mkdir("e/CURRENT/DIR");
        mount_drives("C=" + tree.host("c") + ";E=" + tree.host("e"));
        // The drives must be mounted before this call. C: is left at its root, which is why "C:X"
        // later resolves to "C:\X".
        ASSERT_EQ(dos_chdir("E:\\CURRENT\\DIR"), 0);
        // Drives count from 1 for A:, so 5 is E:.
        ASSERT_EQ(dos_setdrive(5), 0);
        // This directory is not created in the tree. The FileLocate cases rely on that: a result
        // there shows a name was placed without the file existing.
        set_own_program_path("E:\\GAMES\\MUVO.EXE");
    }
    void TearDown() override {
        // Runs before the tree member is destroyed, so the tree is writable again when its own
        // cleanup starts.
        chmod(tree.host("c/RO.MAP").c_str(), 0644);
        dir_free(dir_list);
    }
};

TEST_F(DirUtil, PathFull) {
    // Leading blanks are skipped and the text ends at the next blank, so " e:foo bar" keeps only
    // "e:foo". A path without a drive uses the current one, and a path without a root backslash
    // gets that drive's current directory inserted. Dots are resolved afterwards: "..\..\..\X"
    // fails because E:\CURRENT\DIR is only two levels deep.
    struct {
        const char* in;
        int rc;
        const char* out;
    } cases[] = {
        {" e:foo bar", 0, "E:\\CURRENT\\DIR\\FOO"},
        {"FOO.MAP", 0, "E:\\CURRENT\\DIR\\FOO.MAP"},
        {"", 0, "E:\\CURRENT\\DIR\\"},
        {"e:", 0, "E:\\CURRENT\\DIR\\"},
        {"\\maps", 0, "E:\\MAPS"},
        {"C:X", 0, "C:\\X"},
        {"c:\\maps\\*.map", 0, "C:\\MAPS\\*.MAP"},
        {"..\\X", 0, "E:\\CURRENT\\X"},
        {"..\\..", 0, "E:\\"},
        {"E:\\A\\B\\..\\..\\X", 0, "E:\\X"},
        {"..\\..\\..\\X", -1, nullptr},
        {"C:\\..\\X", -1, nullptr},
        {"A:\\..\\X", -1, nullptr},
        {"Q:\\X", -1, nullptr},  // no such drive
        {"Q:X", -1, nullptr},
        {"[:\\X", -1, nullptr},
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.in);
        EXPECT_EQ(path_full(buf), c.rc) << c.in;
        // A null expected text stands for a failure, after which the buffer must still hold the
        // input, in its original case and spacing.
        EXPECT_STREQ(buf, c.out != nullptr ? c.out : c.in) << c.in;
    }
}

TEST_F(DirUtil, PathFullNeverOverflows) {
    // Longer than the work buffer.
    std::string longpath = "E:\\" + std::string(130, 'A');
    std::vector<char> big(longpath.begin(), longpath.end());
    big.push_back(0);
    // The caller's buffer has ample room, so the refusal of these 133 characters comes from the
    // internal limit.
    big.resize(300);
    EXPECT_EQ(path_full(big.data(), big.size()), -1);
    EXPECT_EQ(std::string(big.data()), longpath);

    // The current directory inserted makes it too long.
    std::string rel(120, 'B');
    char buf[path_buf_size];
    strcpy(buf, rel.c_str());
    EXPECT_EQ(path_full(buf), -1);
    EXPECT_EQ(std::string(buf), rel);

    // Fits the work buffer but not the caller's field.
    char field[16] = "FOO.MAP";
    EXPECT_EQ(path_full(field), -1);
    EXPECT_STREQ(field, "FOO.MAP");
    // One byte for the terminator makes 23, the smallest size that succeeds. It pins the boundary
    // against an error by one in either direction.
    char exact[23] = "FOO.MAP";  // E:\CURRENT\DIR\FOO.MAP is 22 characters
    EXPECT_EQ(path_full(exact), 0);
    EXPECT_STREQ(exact, "E:\\CURRENT\\DIR\\FOO.MAP");
}

TEST_F(DirUtil, PathSplit) {
    // The path is completed first and cut after its last backslash, so the directory part ends in
    // a backslash and dots are already gone from it. A bare drive gives a directory and an empty
    // name.
    struct {
        const char* in;
        int rc;
        const char* dir;
        const char* name;
    } cases[] = {
        {"C:\\MAPS\\*.MAP", 0, "C:\\MAPS\\", "*.MAP"},
        {"", 0, "E:\\CURRENT\\DIR\\", ""},
        {"C:", 0, "C:\\", ""},
        {"e1l1.map", 0, "E:\\CURRENT\\DIR\\", "E1L1.MAP"},
        {"C:\\MAPS\\..\\README.TXT", 0, "C:\\", "README.TXT"},
        {"Q:\\X", -1, "", ""},
        {"C:\\..", -1, "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start empty, so the failing rows would reveal anything written before the
        // error was found.
        char dir[path_buf_size] = "", name[path_buf_size] = "";
        EXPECT_EQ(path_split(c.in, dir, name), c.rc) << c.in;
        EXPECT_STREQ(dir, c.dir) << c.in;
        EXPECT_STREQ(name, c.name) << c.in;
    }
    // Into itself, and with one output left out.
    char path[path_buf_size] = "c:\\maps\\a.map";
    char name[13];
    // Input and output may be the same buffer. The source has to be read completely before the
    // result is stored, or the text would be cut while still in use.
    EXPECT_EQ(path_split(path, path, sizeof path, nullptr, 0), 0);
    EXPECT_STREQ(path, "C:\\MAPS\\");
    EXPECT_EQ(path_split("c:\\maps\\a.map", nullptr, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "A.MAP");
    // A name part longer than its output fails instead of overflowing.
    char tiny[4] = "";
    // The size check also holds when the directory output is left out: the name has 12 characters
    // and the field takes 3.
    EXPECT_EQ(path_split("C:\\MAPS\\LONGNAME.MAP", nullptr, 0, tiny, sizeof tiny), -1);
    EXPECT_STREQ(tiny, "");
}

TEST_F(DirUtil, MakeRelative) {
    // The current directory is removed only together with its closing backslash. That keeps DIRX
    // from being taken for a file under DIR, and leaves "E:\CURRENT\DIR" itself unchanged. A path
    // elsewhere is no error: it returns 0 and stays as it was.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"E:\\CURRENT\\DIR\\FOO.MAP", "FOO.MAP"},
        {"E:\\CURRENT\\DIR\\SUB\\FOO.MAP", "SUB\\FOO.MAP"},
        {"E:\\CURRENT\\DIR\\", ""},
        {"E:\\CURRENT\\DIRX\\FOO", "E:\\CURRENT\\DIRX\\FOO"},
        {"E:\\CURRENT\\DIR", "E:\\CURRENT\\DIR"},
        {"C:\\CURRENT\\DIR\\FOO", "C:\\CURRENT\\DIR\\FOO"},
        {"e:\\current\\dir\\foo", "e:\\current\\dir\\foo"},  // exact text only
    };
    for (const auto& c : cases) {
        char buf[path_buf_size];
        strcpy(buf, c.in);
        EXPECT_EQ(path_make_relative(buf), 0) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // At a drive root the root's own backslash is the separator.
    ASSERT_EQ(dos_setdrive(3), 0);
    char buf[path_buf_size] = "C:\\MAPS\\A.MAP";
    EXPECT_EQ(path_make_relative(buf), 0);
    EXPECT_STREQ(buf, "MAPS\\A.MAP");
}

// --- Relative paths between settings fields ---

class RelativePath : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("c/GAMES/DUKE3D");
        // An empty directory is enough to make D: a valid drive, in contrast to Q:, which is never
        // mounted.
        tree.mkdir("d");
        mount_drives("C=" + tree.host("c") + ";D=" + tree.host("d"));
        dos_chdir("C:\\GAMES\\DUKE3D");
    }

    static std::string relative(const char* path, const char* base) {
        // relative_path rewrites both of its path arguments, so the constant texts of the table
        // are copied into writable fields.
        char p[88], b[88];
        std::strcpy(p, path);
        std::strcpy(b, base);
        // The old content must be replaced even when the result is empty, as in the row with an
        // empty path.
        std::string out = "old";
        relative_path(p, b, out);
        return out;
    }

    temp_tree tree;
};

TEST_F(RelativePath, FromTheBaseDirectory) {
    const char* game = "C:\\GAMES\\DUKE3D\\DUKE3D.EXE";
    // The steps up are compared with the length of the common directory, without its closing
    // backslash, and must be shorter. From C:\ABC\D\E two steps take 6 characters and "C:\ABC"
    // also has 6, so the full path stays. With "C:\ABCD", at 7, the steps win. When just the root
    // is shared they cannot win, so such paths stay in full. Directory names must match as a
    // whole: DUKE is no ancestor of DUKE3D.
    const struct {
        const char* path;
        const char* base;
        const char* out;
    } cases[] = {
        {"C:\\GAMES\\DUKE3D\\MAPS\\A.MAP", game, "MAPS\\A.MAP"},
        {"C:\\GAMES\\MAPS\\A.MAP", game, "..\\MAPS\\A.MAP"},
        {"C:\\A.MAP", game, "C:\\A.MAP"},              // only the root is shared
        {"D:\\MAPS\\A.MAP", game, "D:\\MAPS\\A.MAP"},  // another drive
        {"C:\\GAMES\\DUKE3D\\A.MAP", game, "A.MAP"},
        {"", game, ""},
        {"c:\\games\\duke3d\\a.map", game, "A.MAP"},
        {"C:\\GAMES\\DUKE3D\\..\\X.MAP", game, "..\\X.MAP"},
        {"MAPS\\A.MAP", game, "MAPS\\A.MAP"},  // relative to the current directory
        {"A.MAP", "c:\\games\\duke3d\\duke3d.exe", "A.MAP"},
        {"C:\\MAPS\\A.MAP", "C:\\DUKE3D\\DUKE3D.EXE", "C:\\MAPS\\A.MAP"},    // game below the root
        {"C:\\DUKE3D\\A.MAP", "C:\\DUKE\\DUKE3D.EXE", "C:\\DUKE3D\\A.MAP"},  // a prefix of a name is no ancestor
        // "..\" steps only where they make the text shorter than the ancestor's path.
        {"C:\\ABC\\X.MAP", "C:\\ABC\\D\\GAME.EXE", "..\\X.MAP"},
        {"C:\\ABC\\X.MAP", "C:\\ABC\\D\\E\\GAME.EXE", "C:\\ABC\\X.MAP"},
        {"C:\\ABCD\\X.MAP", "C:\\ABCD\\D\\E\\GAME.EXE", "..\\..\\X.MAP"},
        {"C:\\A\\X.MAP", "C:\\A\\B\\C\\D\\GAME.EXE", "C:\\A\\X.MAP"},
        {"C:\\KILLER.CON", "C:\\KILLER.CON", "KILLER.CON"},
        {"C:\\GAMES\\A.MAP", "Q:\\DUKE3D.EXE", "C:\\GAMES\\A.MAP"},  // base on no drive: path as it stands
        {"Q:\\A.MAP", game, "Q:\\A.MAP"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative(c.path, c.base), c.out) << c.path << " from " << c.base;
}

TEST_F(RelativePath, RewritesBothFieldsIntoFullForm) {
    char path[88] = "maps\\..\\mymap.map";
    char base[88] = "c:\\games\\duke3d\\duke3d.exe";
    std::string out;
    // The fields are changed as a side effect: case, the "maps\.." pair and the current directory
    // are settled in both the path and the base, while the short form goes to the third argument.
    relative_path(path, base, out);
    EXPECT_EQ(out, "MYMAP.MAP");
    EXPECT_STREQ(path, "C:\\GAMES\\DUKE3D\\MYMAP.MAP");
    EXPECT_STREQ(base, "C:\\GAMES\\DUKE3D\\DUKE3D.EXE");
    // An empty base stays empty; the path is then seen from the current directory.
    char none[88] = "";
    std::strcpy(path, "C:\\GAMES\\DUKE3D\\MAPS\\B.MAP");
    relative_path(path, none, out);
    EXPECT_STREQ(none, "");
    EXPECT_EQ(out, "MAPS\\B.MAP");
}

TEST_F(DirUtil, FileExists) {
    // The result is 0 when nothing is found, otherwise 0x100 plus the attributes, so an ordinary
    // file without attributes still differs from a miss. A directory counts only if 0x10 is asked
    // for. A read-only file is found without asking, and its bit is reported: 0x101.
    struct {
        const char* path;
        unsigned attrib;
        unsigned result;
    } cases[] = {
        {"C:\\E1L1.MAP", 0, 0x100}, {"c:\\e1l1.map", 0x17, 0x100}, {"C:\\RO.MAP", 0, 0x101},
        {"C:\\MAPS", 0, 0},         {"C:\\MAPS", 0x10, 0x110},     {"C:\\NOPE.MAP", 0x17, 0},
        {"C:\\NODIR\\X", 0x17, 0},  {"C:\\*.TXT", 0, 0x100},       {"Q:\\X", 0x17, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(file_exists(c.path, c.attrib), c.result) << c.path;
}

TEST_F(DirUtil, FileLocate) {
    // Placed in the current directory, not beside the program, to show which of the two places a
    // lookup uses.
    tree.write("e/CURRENT/DIR/HERE.DAT", "x");
    // As the rows show, 0x01 replaces any directory in the name with the program's, 0x02 first
    // accepts a file that exists as named, and 0x04 permits wildcards. Without 0x01 a name that
    // carries a drive or directory is refused with -1. Wildcards without permission give -2. If
    // there is no program directory, an existing file is still taken; otherwise the result is -3,
    // with the directory already cut from the name.
    struct {
        const char* own;
        const char* name;
        unsigned flags;
        int rc;
        const char* out;
    } cases[] = {
        {"E:\\GAMES\\MUVO.EXE", "MUVO.DAT", 1, 0, "E:\\GAMES\\MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "X:\\FOO\\MUVO.DAT", 1, 0, "E:\\GAMES\\MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "MUVO.DAT", 0, 0, "E:\\GAMES\\MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "C:\\MUVO.DAT", 0, -1, "C:\\MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "SUB\\MUVO.DAT", 0, -1, "SUB\\MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "E:MUVO.DAT", 0, -1, "E:MUVO.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "*.DAT", 1, -2, "*.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "MUVO.?AT", 1, -2, "MUVO.?AT"},
        {"E:\\GAMES\\MUVO.EXE", "*.DAT", 5, 0, "E:\\GAMES\\*.DAT"},
        {"E:\\GAMES\\MUVO.EXE", "C:\\README.TXT", 3, 0, "C:\\README.TXT"},  // exists as named
        {"E:\\GAMES\\MUVO.EXE", "C:\\NOPE.TXT", 2, -1, "C:\\NOPE.TXT"},
        {"E:\\GAMES\\MUVO.EXE", "HERE.DAT", 0, 0, "E:\\GAMES\\HERE.DAT"},  // not looked for without 0x02
        {"", "HERE.DAT", 1, 0, "HERE.DAT"},  // no program path: the existing file is taken
        {"", "MUVO.DAT", 1, -3, "MUVO.DAT"},
        {"", "C:\\MUVO.DAT", 1, -3, "MUVO.DAT"},
        {"MUVO.EXE", "MUVO.DAT", 1, -3, "MUVO.DAT"},
    };
    for (const auto& c : cases) {
        // The program path is stored state that outlives the call, so each case sets it before
        // locating.
        set_own_program_path(c.own);
        char buf[88];
        strcpy(buf, c.name);
        EXPECT_EQ(file_locate(buf, c.flags), c.rc) << c.own << " / " << c.name << " / " << c.flags;
        EXPECT_STREQ(buf, c.out) << c.own << " / " << c.name << " / " << c.flags;
    }
    // A placed name that would not fit the caller's field is refused, the field untouched.
    set_own_program_path(("E:\\" + std::string(80, 'D') + "\\MUVO.EXE").c_str());
    char field[88] = "MUVO.DAT";
    EXPECT_EQ(file_locate(field, 1), -1);
    EXPECT_STREQ(field, "MUVO.DAT");
}

TEST_F(DirUtil, ReadRootHasNoPseudoEntries) {
    // The path ends in a backslash and has no name part, so the default mask supplies it. The
    // return value is the number of entries added.
    int n = dir_read(&dir_list, "C:\\", "*.*", dir_class_all);
    EXPECT_EQ(n, static_cast<int>(names_of(dir_list).size()));
    EXPECT_EQ(find_entry(dir_list, "\\"), nullptr);
    EXPECT_EQ(find_entry(dir_list, ".."), nullptr);
    const dir_entry* maps = find_entry(dir_list, "MAPS");
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->attribute & 0x10, 0x10);
    const dir_entry* map = find_entry(dir_list, "E1L2.MAP");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size, 5);
    EXPECT_NE(map->date, 0);
    // Selection starts at 1 for an entry found through a wildcard mask, and at 2 for one read by
    // its exact name.
    EXPECT_EQ(map->selection, 1);
    EXPECT_EQ(map->display, 0);
}

TEST_F(DirUtil, ReadSubdirectory) {
    // Directories are not filtered by the mask; DOS's own "." and ".." are left out.
    EXPECT_EQ(dir_read(&dir_list, "C:\\MAPS\\*.MAP", "*.*", dir_class_all), 4);
    EXPECT_EQ(names_of(dir_list), (std::vector<std::string>{"\\", "..", "A.MAP", "OLD.BAK"}));
    EXPECT_EQ(dir_list->attribute, 0x10);
    // The pseudo entries do not come from the disk, so they carry the directory attribute and
    // zeros elsewhere, without the wildcard mark of entries that were found.
    EXPECT_EQ(dir_list->selection, 0);
    EXPECT_EQ(dir_list->size, 0);
    EXPECT_EQ(dir_list->date, 0);
    dir_free(dir_list);
    EXPECT_EQ(dir_list, nullptr);

    // Files only: no pseudo entries, no OLD.BAK.
    EXPECT_EQ(dir_read(&dir_list, "C:\\MAPS\\*.MAP", "*.*", dir_class_files), 1);
    EXPECT_EQ(names_of(dir_list), (std::vector<std::string>{"A.MAP"}));
    dir_free(dir_list);

    // The default mask completes the path's name part.
    EXPECT_EQ(dir_read(&dir_list, "C:\\MAPS\\", "*.ZIP", dir_class_files), 1);
    EXPECT_EQ(names_of(dir_list), (std::vector<std::string>{"B.ZIP"}));
    dir_free(dir_list);
    // The name "a" takes just the extension of the default mask and becomes "A.MAP". The star of
    // the default is dropped, so the read counts as exact.
    EXPECT_EQ(dir_read(&dir_list, "c:\\maps\\a", "*.map", dir_class_files), 1);
    ASSERT_NE(dir_list, nullptr);
    EXPECT_STREQ(dir_list->name, "A.MAP");
    EXPECT_EQ(dir_list->selection, 2);  // no wildcards
}

TEST_F(DirUtil, AttributeClasses) {
    // 0x100 asks for files with no special attribute, which leaves out RO.MAP. The low bits add
    // the entries that have that attribute, so 0x101 returns both kinds and 0x001 the read-only
    // file alone.
    struct {
        unsigned classes;
        std::vector<std::string> names;
    } cases[] = {
        {0x100, {"E1L1.MAP", "E1L2.MAP", "README.TXT"}},           {0x001, {"RO.MAP"}},
        {0x101, {"E1L1.MAP", "E1L2.MAP", "README.TXT", "RO.MAP"}}, {0x010, {"MAPS"}},
        {0x110, {"E1L1.MAP", "E1L2.MAP", "MAPS", "README.TXT"}},
    };
    for (const auto& c : cases) {
        dir_free(dir_list);
        dir_read(&dir_list, "C:\\*.*", "*.*", c.classes);
        auto names = names_of(dir_list);
        // The selection of entries is what counts here, so sorting takes the order of the read out
        // of the comparison.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << std::hex << c.classes;
    }
    // The hidden file only with the hidden class.
    auto hidden_count = [](const dir_entry* l) {
        int n = 0;
        for (; l != nullptr; l = l->next) n += (l->attribute & 0x02) != 0;
        return n;
    };
    dir_free(dir_list);
    EXPECT_EQ(dir_read(&dir_list, "C:\\", "*.*", 0x002), 1);
    EXPECT_EQ(hidden_count(dir_list), 1);
    dir_free(dir_list);
    // 0x117 includes the hidden bit 0x02 and 0x111 does not; with otherwise broad classes, the
    // hidden file must appear in the first read and be missing from the second.
    dir_read(&dir_list, "C:\\", "*.*", 0x117);
    EXPECT_EQ(hidden_count(dir_list), 1);
    dir_free(dir_list);
    dir_read(&dir_list, "C:\\", "*.*", 0x111);
    EXPECT_EQ(hidden_count(dir_list), 0);
}

TEST_F(DirUtil, ReadAppendsAndSharesTheTable) {
    // The reads are not separated by dir_free on purpose: each one adds its entries at the end of
    // the list.
    EXPECT_EQ(dir_read(&dir_list, "C:\\MAPS\\*.TXT", "*.*", dir_class_files), 1);
    EXPECT_EQ(dir_read(&dir_list, "C:\\README.TXT", "*.*", dir_class_files), 1);
    EXPECT_EQ(dir_read(&dir_list, "C:\\MAPS\\A.MAP", "*.*", dir_class_files), 1);
    EXPECT_EQ(names_of(dir_list), (std::vector<std::string>{"C.TXT", "README.TXT", "A.MAP"}));
    const dir_entry* c = dir_list;
    const dir_entry* readme = c->next;
    const dir_entry* a = readme->next;
    // An entry stores an index into a table of directories instead of a path. Reading C:\MAPS
    // again reuses its slot, even with another directory read in between.
    EXPECT_EQ(c->dir_index, a->dir_index);
    EXPECT_NE(c->dir_index, readme->dir_index);
    char out[path_buf_size];
    EXPECT_EQ(entry_full_path(readme, out), 0);
    EXPECT_STREQ(out, "C:\\README.TXT");
    EXPECT_EQ(entry_full_path(a, out), 0);
    EXPECT_STREQ(out, "C:\\MAPS\\A.MAP");

    // An output too small fails empty.
    char small[8] = "junk";
    EXPECT_EQ(entry_full_path(a, small), -1);
    // Unlike the path edits, which keep their text on failure, this call clears the output, so the
    // earlier "junk" must be gone.
    EXPECT_STREQ(small, "");
}

TEST_F(DirUtil, ParentEntryLeadsToTheParent) {
    // With this read in place, the parent entry's directory is not the first in the table, so a
    // lookup that ignored the index would give the wrong path.
    dir_read(&dir_list, "C:\\README.TXT", "*.*", dir_class_files);  // another directory first
    dir_read(&dir_list, "C:\\MAPS\\OLD.BAK\\", "*.*", dir_class_all);
    const dir_entry* up = find_entry(dir_list, "..");
    ASSERT_NE(up, nullptr);
    char out[path_buf_size];
    ASSERT_EQ(entry_full_path(up, out), 0);
    // The parent entry's path still has its dots; path_full resolves them. Adding the backslash
    // first marks the result as a directory, which dir_read can complete with a mask.
    ASSERT_EQ(path_add_slash(out), 0);
    ASSERT_EQ(path_full(out), 0);
    EXPECT_STREQ(out, "C:\\MAPS\\");
}

TEST_F(DirUtil, ReadFailures) {
    EXPECT_EQ(dir_read(&dir_list, "Q:\\*.*", "*.*", dir_class_all), -1);
    EXPECT_EQ(dir_read(&dir_list, "C:\\..\\*.*", "*.*", dir_class_all), -1);
    std::string deep = "C:\\" + std::string(130, 'X') + "\\*.*";
    EXPECT_EQ(dir_read(&dir_list, deep.c_str(), "*.*", dir_class_all), -1);
    std::string near = "C:\\" + std::string(121, 'X') + "\\";  // 125 characters: no room for *.*
    EXPECT_EQ(dir_read(&dir_list, near.c_str(), "*.*", dir_class_all), -1);
    // None of the failed reads may leave entries behind. This includes the pseudo entries, which
    // need no disk access.
    EXPECT_EQ(dir_list, nullptr);
    // A missing directory is no error; it just holds nothing.
    EXPECT_EQ(dir_read(&dir_list, "C:\\NOPE\\*.*", "*.*", dir_class_files), 0);
    // A default mask that cannot be merged leaves the name part empty, which matches no file.
    EXPECT_EQ(dir_read(&dir_list, "C:\\", "ABCDEFGHI.MAPX", dir_class_files), 0);
    EXPECT_EQ(dir_list, nullptr);
}

TEST_F(DirUtil, EntryFullPathNeedsItsTable) {
    dir_read(&dir_list, "C:\\MAPS\\A.MAP", "*.*", dir_class_files);
    ASSERT_NE(dir_list, nullptr);
    // The copy keeps its directory index after the list is freed. Its link is cleared because the
    // entries it pointed to are about to go.
    dir_entry copy = *dir_list;
    copy.next = nullptr;
    dir_free(dir_list);
    char out[path_buf_size] = "junk";
    // dir_free drops the directory table together with the list, so an index held outside the list
    // no longer resolves. It has to fail, not return a stale path.
    EXPECT_EQ(entry_full_path(&copy, out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(entry_full_path(nullptr, out), -1);
}

TEST_F(DirUtil, MarkAndPrune) {
    // Mode 0 keeps directories and pseudo entries whatever their marks, so the user can still move
    // through the tree; mode 1 removes them too. C.TXT matches neither mask and goes in both
    // modes.
    struct {
        unsigned classes;
        int mode;
        std::vector<std::string> kept;
    } cases[] = {
        {dir_class_all, 0, {"\\", "..", "A.MAP", "B.ZIP", "OLD.BAK"}},
        {dir_class_all, 1, {"A.MAP", "B.ZIP"}},
        {dir_class_files, 1, {"A.MAP", "B.ZIP"}},
    };
    for (const auto& c : cases) {
        dir_free(dir_list);
        dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", c.classes);
        EXPECT_EQ(dir_mark_masks(dir_list, "*.map *.zip", 0x40), 0);
        // An entry is removed when its selection bits under the first value equal the second. Here
        // 0x40 must be clear, so unmarked files go.
        dir_prune(&dir_list, 0x40, 0, c.mode);
        EXPECT_EQ(names_of(dir_list), c.kept) << c.mode;
    }
    // Keep only the unmarked files instead.
    dir_free(dir_list);
    dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", dir_class_files);
    dir_mark_masks(dir_list, "*.map *.zip", 0x40);
    // With 0x40 as the second value the test is turned around: marked files go and C.TXT remains.
    dir_prune(&dir_list, 0x40, 0x40, 0);
    EXPECT_EQ(names_of(dir_list), (std::vector<std::string>{"C.TXT"}));
}

TEST_F(DirUtil, MarkBits) {
    // Read without wildcards, so the read sets 2 and the marks show on their own.
    dir_read(&dir_list, "C:\\MAPS\\A.MAP", "*.*", dir_class_files);
    ASSERT_NE(dir_list, nullptr);
    ASSERT_EQ(dir_list->selection, 2);
    EXPECT_EQ(dir_mark_masks(dir_list, "a.map", 0x40), 0);
    EXPECT_EQ(dir_list->selection, 0x42);  // exact mask: no wildcard bit
    EXPECT_EQ(dir_mark_masks(dir_list, "*.MAP", 0x20), 0);
    // Marks accumulate: 0x42 gains 0x20 from the call and 0x01 because the mask has a wildcard,
    // which gives 0x63.
    EXPECT_EQ(dir_list->selection, 0x63);
    // A null mask list succeeds and marks nothing; 0x80 must not appear.
    EXPECT_EQ(dir_mark_masks(dir_list, nullptr, 0x80), 0);
    EXPECT_EQ(dir_list->selection, 0x63);
}

TEST_F(DirUtil, MaskListSeparators) {
    // A third matching file, so that each of the three masks has something of its own to mark and
    // a skipped one shows up.
    tree.write("c/MAPS/D.GRP", "d");
    auto marked = [&](const char* masks) {
        // Marks are never cleared by dir_mark_masks, so the list is read afresh for each mask
        // text.
        dir_free(dir_list);
        dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", dir_class_all);
        EXPECT_EQ(dir_mark_masks(dir_list, masks, 0x40), 0) << masks;
        std::vector<std::string> out;
        for (const dir_entry* e = dir_list; e != nullptr; e = e->next)
            if (e->selection & 0x40) out.push_back(e->name);
        return out;
    };
    // Blanks, commas and semicolons separate masks in any mixture, also at the start or end. Runs
    // of them produce no empty mask, and the order of masks does not affect the order of entries.
    std::vector<std::string> expected{"A.MAP", "B.ZIP", "D.GRP"};
    for (const char* masks :
         {"*.map *.zip *.grp", "*.map, *.zip;*.grp", "  *.map,,;; *.zip ;*.grp ", ";*.grp,*.zip,*.map,"})
        EXPECT_EQ(marked(masks), expected) << masks;
    EXPECT_TRUE(marked("").empty());
    EXPECT_TRUE(marked(" , ;").empty());
}

TEST_F(DirUtil, MaskOfThirteenCharactersFails) {
    dir_read(&dir_list, "C:\\MAPS\\*.*", "*.*", dir_class_files);
    EXPECT_EQ(dir_mark_masks(dir_list, "ABCDEFGH.MAP", 0x40), 0);  // 12 is fine
    // "ABCDEFGHI.MAP" has 13 characters. Masks are applied one after the other as they are read,
    // so a failure leaves a partly marked list and the caller cannot treat -1 as "nothing
    // changed".
    EXPECT_EQ(dir_mark_masks(dir_list, "*.map ABCDEFGHI.MAP *.zip", 0x40), -1);
    // Masks before the long one stay marked; those after it are not reached.
    EXPECT_EQ(find_entry(dir_list, "A.MAP")->selection & 0x40, 0x40);
    EXPECT_EQ(find_entry(dir_list, "B.ZIP")->selection & 0x40, 0);
    std::string huge(500, 'A');
    EXPECT_EQ(dir_mark_masks(dir_list, huge.c_str(), 0x40), -1);
}

TEST_F(DirUtil, StateSaveAndRestore) {
    dir_read(&dir_list, "C:\\MAPS\\A.MAP", "*.*", dir_class_files);
    // This pointer stays valid across the save: the entries are moved into the saved state and not
    // copied, as the comparison after the restore shows.
    dir_entry* held = dir_list;
    ASSERT_NE(held, nullptr);

    dir_state* saved = dir_state_save();
    ASSERT_NE(saved, nullptr);
    // The save leaves an empty list and an empty table, so bracketed work can start without
    // freeing anything.
    EXPECT_EQ(dir_list, nullptr);
    char out[path_buf_size];
    EXPECT_EQ(entry_full_path(held, out), -1);  // the table went with the state

    // Other work reads and frees its own listing meanwhile.
    EXPECT_EQ(dir_read(&dir_list, "C:\\README.TXT", "*.*", dir_class_files), 1);
    EXPECT_EQ(entry_full_path(dir_list, out), 0);
    EXPECT_STREQ(out, "C:\\README.TXT");
    dir_free(dir_list);

    // The restore uses up the saved state, so each one needs its own save; the second round below
    // makes a new one.
    dir_state_restore(saved);
    EXPECT_EQ(dir_list, held);
    EXPECT_EQ(entry_full_path(held, out), 0);
    EXPECT_STREQ(out, "C:\\MAPS\\A.MAP");

    // Whatever the bracketed work leaves behind is freed by the restore, not leaked or kept.
    saved = dir_state_save();
    // This listing is left in place on purpose, unlike the one in the first round.
    dir_read(&dir_list, "C:\\*.*", "*.*", dir_class_all);
    dir_state_restore(saved);
    EXPECT_EQ(dir_list, held);
    EXPECT_EQ(entry_full_path(held, out), 0);
    EXPECT_STREQ(out, "C:\\MAPS\\A.MAP");
    // A null state is ignored: the current list must survive, not be freed as it would be by a
    // real restore.
    dir_state_restore(nullptr);
    EXPECT_EQ(dir_list, held);
}

}  // namespace

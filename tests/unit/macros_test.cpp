#include "frontend/macros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/settings.h"
#include "tests/unit/support/temp_drives.h"

namespace {

void set(char* field, const char* text) { std::strcpy(field, text); }

class Macros : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root() + ";D=" + tree.root());
        settings_reset_defaults();
        system_settings.Selected = 7;
        set(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        set(system_settings.Build_path, "C:\\DUKE3D\\BUILD.EXE");
        map_slot& s = map_slots[7];
        set(s.Map_path, "C:\\DUKE3D\\MAPS\\A.MAP");
        set(s.Map_group, "C:\\GROUPS\\MY.GRP");
        set(own, "C:\\TOOLS\\MAPVIEW.EXE");
    }
    void TearDown() override { settings_reset_defaults(); }

    // Expanded from a fresh start, with the start directory of the given selector.
    std::string expand(const char* templ, int start_dir = 2) {
        std::string out = "old text";
        expand_macros(templ, out, own, path_by_selector(start_dir, own));
        return out;
    }

    temp_tree tree;
    char own[88] = {};
};

TEST_F(Macros, PathBySelector) {
    struct {
        int number;
        const char* path;
    } cases[] = {
        {0, "C:\\TOOLS\\MAPVIEW.EXE"},
        {1, "C:\\DUKE3D\\BUILD.EXE"},
        {2, "C:\\DUKE3D\\DUKE3D.EXE"},
        {3, "C:\\DUKE3D\\MAPS\\A.MAP"},
        {4, ""},
        {5, "C:\\GROUPS\\MY.GRP"},
        {6, ""},
        {10, ""},
        {-1, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(path_by_selector(c.number, own), c.path) << c.number;
    // The selectors name the settings themselves, of the selected slot.
    EXPECT_EQ(path_by_selector(3, own), map_slots[7].Map_path);
    EXPECT_EQ(path_by_selector(0, own), own);
    // The empty path is empty again on every call, whatever was done to it.
    std::strcpy(path_by_selector(6, own), "C:\\JUNK\\");
    EXPECT_STREQ(path_by_selector(6, own), "");
}

struct macro_case {
    const char* templ;
    const char* out;
};

TEST_F(Macros, Expansion) {
    const macro_case cases[] = {
        // The examples of the macro language.
        {"-x <MAP NAME>", "-x A.MAP"},
        {"<MAP DRIVE PATH NAME>", "C:\\DUKE3D\\MAPS\\A.MAP"},
        {"<MAP PATH NAME>", "\\DUKE3D\\MAPS\\A.MAP"},
        {"<DRIVE MAP>", "C"},
        {"<map full>", "MAPS\\A.MAP"},
        {"<MAP DRIVE><MAP PATH>", "C\\DUKE3D\\MAPS"},
        {"<MAP DRIVE><PATH>", "C:\\DUKE3D\\MAPS"},
        {"<<MAP>", "<MAP>"},
        {"<MAP NAME.BAK>", "A.MAP."},
        // Text outside macros.
        {"", ""},
        {"a<<b", "a<b"},
        {"x >> y", "x >> y"},
        {"plain -switch /q2", "plain -switch /q2"},
        // Inside macros.
        {"<MAP NAME >", "A.MAP"},
        {"<  MAP   NAME>", "A.MAP"},
        {"<Map Fname>", "A.MAP"},
        {"<mAp FiLeNaMe>", "A.MAP"},
        {"<MAP\tNAME>", "A.MAP"},  // a control character is skipped
        {"<MAP-NAME>", "-A.MAP"},
        {"<MAP PATH:NAME>", "\\DUKE3D\\MAPS:A.MAP"},  // the ":" breaks the join
        {"<MAP PATH><NAME>", "\\DUKE3D\\MAPS\\A.MAP"},
        {"<MAP DIR NAME>", "\\DUKE3D\\MAPS\\A.MAP"},
        {"<MAP DRIVE DIR>", "C:\\DUKE3D\\MAPS"},
        {"<MAP>", ""},                   // a file word alone only chooses
        {"<MAP DRIVE NAME>", "CA.MAP"},  // NAME joins only after PATH
        {"<MAP BOGUS NAME>", "A.MAP"},
        {"<MAP PATH BOGUS NAME>", "\\DUKE3D\\MAPSA.MAP"},  // an unknown word ends the join
        {"<MAP NAME", "A.MAP"},                            // never closed: runs to the end
        {"<MAP NAME rest", "A.MAP"},
        {"<MAP NAME>>", "A.MAP>"},
        {"<NAME> <MAP>", " A.MAP"},                        // a part waits for the first file word
        {"<NAME><DRIVE><MAP><PATH>", "C:\\DUKE3D\\MAPS"},  // a later part replaces a waiting one
        {"<MAP NAME> <NAME>", "A.MAP A.MAP"},
        {"<>", ""},
        {"<", ""},
        // The other files.
        {"<PGM NAME> <PROGRAM PATH>", "MAPVIEW.EXE \\TOOLS"},
        {"<BUILD NAME> <DUKE NAME>", "BUILD.EXE DUKE3D.EXE"},
        {"<GROUP FULL> <GRP NAME>", "C:\\GROUPS\\MY.GRP MY.GRP"},
        {"<MAP ALL> <MAP FILE>", "MAPS\\A.MAP MAPS\\A.MAP"},
        {"<CON NAME>", ""},  // the slot has no CON file
        {"<CON DRIVE PATH NAME FULL>", ""},
        {"[<CON NAME>]<MAP NAME>", "[]A.MAP"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.templ), c.out) << c.templ;
}

TEST_F(Macros, FileInTheRootDirectory) {
    set(map_slots[7].Map_path, "C:\\A.MAP");
    EXPECT_EQ(expand("<MAP PATH>"), "");
    EXPECT_EQ(expand("<MAP DRIVE PATH NAME>"), "C:\\A.MAP");
}

TEST_F(Macros, FullIsRelativeToTheStartDirectory) {
    const struct {
        int start_dir;
        const char* out;
    } cases[] = {
        {0, "C:\\DUKE3D\\MAPS\\A.MAP"},  // from C:\TOOLS only the root is shared
        {1, "MAPS\\A.MAP"},
        {3, "A.MAP"},
        {5, "C:\\DUKE3D\\MAPS\\A.MAP"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand("<MAP FULL>", c.start_dir), c.out) << c.start_dir;
    set(map_slots[7].Map_path, "D:\\MAPS\\A.MAP");
    EXPECT_EQ(expand("<MAP FULL>"), "D:\\MAPS\\A.MAP");
}

TEST_F(Macros, FullRewritesTheFileIntoItsFullForm) {
    set(map_slots[7].Map_path, "c:\\duke3d\\maps\\..\\b.map");
    EXPECT_EQ(expand("<MAP FULL> <MAP PATH>"), "B.MAP \\DUKE3D");
    EXPECT_STREQ(map_slots[7].Map_path, "C:\\DUKE3D\\B.MAP");
}

TEST_F(Macros, OverLongWordsAreNoMacroWords) {
    // 87 letters and NAME in one run: cut into pieces, the last would be a macro word.
    const std::string word87 = std::string(83, 'X') + "NAME";
    EXPECT_EQ(expand(("<MAP " + word87 + " NAME>").c_str()), "A.MAP");
    const std::string run = std::string(87, 'X') + "NAME";
    EXPECT_EQ(expand(("<MAP " + run + ">").c_str()), "");
    EXPECT_EQ(expand(("<MAP " + run + " NAME>").c_str()), "A.MAP");
}

TEST_F(Macros, ExpansionIsNeverCut) {
    char longest[88] = "D:\\";
    while (std::strlen(longest) < 75) std::strcat(longest, "ABCDEFG\\");
    std::strcat(longest, "A.MAP");
    set(map_slots[7].Map_path, longest);
    std::string templ, expected;
    for (int i = 0; i < 12; ++i) {
        templ += "<MAP FULL> ";
        expected += std::string(longest) + " ";
    }
    const std::string out = expand(templ.c_str());
    EXPECT_GT(out.size(), 255u);
    EXPECT_EQ(out, expected);
}

}  // namespace

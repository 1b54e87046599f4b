/*
 * Checks how the settings are loaded from and saved to MUVO.DAT, mostly by comparing the whole
 * text of the file, so key order, numbering and line ends count too. The helpers build the
 * expected text independently of the code under test: the defaults, the defaults with some lines
 * replaced, or a file of long and unusual values. A test then writes a text, loads it into the
 * global settings with rw_settings(1), saves with rw_settings(0) and reads the result. A load
 * leaves alone what it can't use, so the globals are reset around each test.
 */
#include "frontend/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// The layout of MUVO.DAT with every setting at its start value, one line per entry.
std::vector<std::string> default_layout() {
    // The order is the order in which a save writes the keys, so a new setting has to be added
    // here at the same place.
    std::vector<std::string> l = {
        "Build_path=",
        "Duke_path=",
        "Edit_path=",
        "Auto_run=0",
        "Auto_build=0",
        "Auto_speed=10",
        "Pause_before=0",
        "Pause_after=1",
        "Many_lines=0",
        "Selected=0",
        "DefPath=",
        "Search_string=",
        "Backup_path=",
        "n_backup=10",
        "days_backup=10",
        "Enter_func=0",
        "Colors=2E4E3E1F4F2F2F2E2F702F2E2F797E3E5F2F70",
    };
    // Each entry carries its default after the equals sign. The prefix and the number are added
    // below, so one list serves the user programs and the map programs.
    const char* const pgm_keys[] = {"Name=", "Stuff=", "Path=", "Args=", "Start_dir=0", "Pause_after=0", "Color=0"};
    const char* const map_keys[] = {"Map_path=",     "Map_group=",    "Map_con=",    "Map_episode=0",
                                    "Map_level=0",   "Map_players=0", "Map_skill=0", "Map_nomonsters=0",
                                    "Map_respawn=0", "Map_mp=0",      "Map_demo=0"};
    // "Key=value" with "_n" put in front of the equals sign.
    auto member = [](const std::string& key_value, int n) {
        // Splits at the equals sign to get the number in: "View_pos=0" with 3 becomes
        // "View_pos_3=0".
        size_t eq = key_value.find('=');
        return key_value.substr(0, eq) + "_" + std::to_string(n) + key_value.substr(eq);
    };
    // User programs carry their number in the middle, as in User_1_Name, so they don't go through
    // member.
    for (int u = 1; u <= 4; ++u)
        for (const char* k : pgm_keys) l.push_back("User_" + std::to_string(u) + "_" + k);
    for (int v = 1; v <= 12; ++v) {
        l.push_back(";View F" + std::to_string(v));
        l.push_back(member("View_path=", v));
        l.push_back(member("View_pos=0", v));
        // The bookmark's number comes before the view's: View_bookmark_10_12 is bookmark 10 of
        // view 12.
        for (int k = 1; k <= 10; ++k) l.push_back(member("View_bookmark_" + std::to_string(k) + "=0", v));
    }
    l.push_back(";Quick run");
    // There is one quick run, but its keys still end in _12. It has no program keys.
    for (const char* k : map_keys) l.push_back(member(std::string("quick_") + k, 12));
    for (int m = 1; m <= 40; ++m) {
        l.push_back(";Map " + std::to_string(m));
        for (const char* k : map_keys) l.push_back(member(k, m));
        for (const char* k : pgm_keys) l.push_back(member(std::string("Map_pgm_") + k, m));
    }
    return l;
}

// The last line gets its line break too, as in a saved file.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\r\n";
    return s;
}

// The default layout with the lines of the same keys replaced.
std::string layout_with(const std::vector<std::string>& changes) {
    std::vector<std::string> lines = default_layout();
    for (const std::string& change : changes) {
        // The equals sign stays in the key, so a change to Map_path_1 doesn't also replace
        // Map_path_10.
        std::string key = change.substr(0, change.find('=') + 1);
        bool found = false;
        for (std::string& line : lines)
            if (line.compare(0, key.size(), key) == 0) {
                line = change;
                found = true;
            }
        // Catches a mistyped key in a test, which would otherwise leave the defaults in place and
        // hide the mistake.
        EXPECT_TRUE(found) << change;
    }
    return joined(lines);
}

// The filler letter depends on the position alone, so a longer path begins with exactly the text
// of a shorter one with the same tag. That lets path_of('B', 87) stand for path_of('B', 100) cut
// to 87 characters.
std::string path_of(char tag, size_t length = 87) {
    std::string p = std::string("C:\\") + tag + "\\";
    while (p.size() < length) p += static_cast<char>('A' + p.size() % 26);
    return p;
}

// Every key of the layout with a value other than its default.
std::string full_file() {
    std::vector<std::string> l = {
        "Build_path=" + path_of('B'),
        "Duke_path=" + path_of('D'),
        "Edit_path=" + path_of('E'),
        "Auto_run=1",
        "Auto_build=1",
        "Auto_speed=50",
        "Pause_before=1",
        "Pause_after=2",
        "Many_lines=1",
        "Selected=39",
        "DefPath=" + path_of('P'),
        "Search_string=find me",
        "Backup_path=" + path_of('K'),
        "n_backup=99",
        "days_backup=500",
        "Enter_func=3",
        "Colors=0102030405060708090A0B0C0D0E0F10111213",
    };
    // Adds the seven program keys. The number goes into the prefix for user programs and into the
    // suffix for map programs.
    auto pgm = [&l](const std::string& prefix, const std::string& suffix, int n) {
        l.push_back(prefix + "Name" + suffix + "=Program " + std::to_string(n) + "XXXXX");
        l.push_back(prefix + "Stuff" + suffix + "=" + std::string(49, static_cast<char>('a' + n % 26)));
        l.push_back(prefix + "Path" + suffix + "=" + path_of('U'));
        // Six characters and 121 more make 127, the longest argument text that is kept.
        l.push_back(prefix + "Args" + suffix + "=<MAP> " + std::string(121, static_cast<char>('A' + n % 26)));
        l.push_back(prefix + "Start_dir" + suffix + "=" + std::to_string(n % 11));
        l.push_back(prefix + "Pause_after" + suffix + "=" + std::to_string(n % 3));
        l.push_back(prefix + "Color" + suffix + "=" + std::to_string(200 + n));
    };
    auto map = [&l](const std::string& prefix, const std::string& suffix, int n) {
        l.push_back(prefix + "Map_path" + suffix + "=" + path_of('M'));
        l.push_back(prefix + "Map_group" + suffix + "=" + path_of('G'));
        l.push_back(prefix + "Map_con" + suffix + "=" + path_of('C'));
        // The remainders keep each value within the range its key accepts, for instance levels up
        // to 20, and vary it from map to map so that mixed-up slots show.
        const int values[] = {n % 4, n % 21, n % 9, n % 5, n % 2, n % 5, n % 4, (n + 1) % 2};
        const char* const keys[] = {"Map_episode",    "Map_level",   "Map_players", "Map_skill",
                                    "Map_nomonsters", "Map_respawn", "Map_mp",      "Map_demo"};
        for (int i = 0; i < 8; ++i) l.push_back(prefix + keys[i] + suffix + "=" + std::to_string(values[i]));
    };
    for (int u = 1; u <= 4; ++u) pgm("User_" + std::to_string(u) + "_", "", u);
    for (int v = 1; v <= 12; ++v) {
        std::string s = "_" + std::to_string(v);
        l.push_back(";View F" + std::to_string(v));
        l.push_back("View_path" + s + "=" + path_of('V'));
        // Stays near the top of 16 bits, 65534 for the first view, so a position kept in a signed
        // 16-bit number would come back wrong.
        l.push_back("View_pos" + s + "=" + std::to_string(65535 - v));
        for (int k = 1; k <= 10; ++k)
            l.push_back("View_bookmark_" + std::to_string(k) + s + "=" + std::to_string(k * 1000 + v));
    }
    l.push_back(";Quick run");
    map("quick_", "_12", 3);
    for (int m = 1; m <= 40; ++m) {
        l.push_back(";Map " + std::to_string(m));
        map("", "_" + std::to_string(m), m);
        pgm("Map_pgm_", "_" + std::to_string(m), m);
    }
    return joined(l);
}

// Mounts a new tree as drive C and places the program in C:\MUVO, so the file under test is
// MUVO/MUVO.DAT in the tree.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("MUVO");
        mount_drives("C=" + tree.root());
        set_own_program_path("C:\\MUVO\\MUVO.EXE");
        settings_reset_defaults();
    }
    void TearDown() override {
        settings_reset_defaults();
        set_own_program_path("");
    }

    std::string load_and_save(const std::string& content) {
        tree.write("MUVO/MUVO.DAT", content);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(rw_settings(1), 0);
        // Emptied between load and save, so the text returned comes from the settings in memory
        // and not from lines left in the file.
        tree.write("MUVO/MUVO.DAT", "");
        EXPECT_EQ(rw_settings(0), 0);
        return tree.read("MUVO/MUVO.DAT");
    }

    temp_tree tree;
};

TEST_F(Settings, SavingTheDefaultsWritesTheWholeLayout) {
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(tree.read("MUVO/MUVO.DAT"), joined(default_layout()));
    EXPECT_FALSE(tree.exists("MUVO.DAT"));  // beside the program, not in the current directory
}

TEST_F(Settings, NetworkKeysAreWrittenOnlyWhenSetAndReadBack) {
    std::strcpy(system_settings.Net_host, "localhost");
    system_settings.Net_port = 4000;
    std::strcpy(system_settings.Net_name, "Ann");
    ASSERT_EQ(rw_settings(0), 0);
    std::vector<std::string> layout = default_layout();
    // The network keys follow after the whole default layout, which doesn't contain them while
    // they are unset.
    for (const char* line : {"Net_host=localhost", "Net_port=4000", "Net_name=Ann"}) layout.push_back(line);
    EXPECT_EQ(tree.read("MUVO/MUVO.DAT"), joined(layout));
    // Without the reset the values checked below could simply be those set above.
    settings_reset_defaults();
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_STREQ(system_settings.Net_host, "localhost");
    EXPECT_EQ(system_settings.Net_port, 4000);
    EXPECT_STREQ(system_settings.Net_name, "Ann");
}

TEST_F(Settings, LoadThenSaveReproducesAFullFile) {
    const std::string full = full_file();
    EXPECT_EQ(load_and_save(full), full);
    EXPECT_EQ(system_settings.Selected, 39);
    EXPECT_EQ(system_settings.days_backup, 500);
    // The last of the 19 color bytes; the file gives them as pairs of hex digits, ending in 13.
    EXPECT_EQ(system_settings.Colors[18], 0x13);
    EXPECT_EQ(std::strlen(map_slots[39].Map_pgm.Args), 127u);
    // Bookmark 10 of view 12, which full_file wrote as 10 * 1000 + 12.
    EXPECT_EQ(file_views[11].bookmarks[9], 10012);
    EXPECT_EQ(quick_slot.Map_respawn, 3);
    EXPECT_EQ(quick_slot.Map_pgm.Args, nullptr);  // the quick run's program is never stored
}

TEST_F(Settings, SavingAFileThatMissesKeysWritesThemAll) {
    // Keys are numbered from 1 and slots from 0, so Map_path_5 lands in map_slots[4].
    EXPECT_EQ(load_and_save("Map_path_5=C:\\MAPS\\E1L9.MAP\r\n"), layout_with({"Map_path_5=C:\\MAPS\\E1L9.MAP"}));
    EXPECT_STREQ(map_slots[4].Map_path, "C:\\MAPS\\E1L9.MAP");
}

struct line_case {
    std::string line;    // the one line of the file loaded
    std::string stored;  // the line saved afterwards; "" = the layout stays at its defaults
};

TEST_F(Settings, EachValueIsJudgedOnItsOwn) {
    // A number out of range or unreadable is refused and the default stays, while a text that is
    // too long is cut, a path to 87 characters. Numbers may be written in hex or octal: 0x20 is 32
    // and 020 is 16. Keys match in any case but are saved in their own spelling, and a space
    // before the equals sign makes the key unknown. A short Colors value replaces just the colors
    // it gives.
    const line_case cases[] = {
        {"Selected=40", ""},
        {"Selected=39", "Selected=39"},
        {"Map_level_1=15", "Map_level_1=15"},
        {"Map_level_1=21", ""},
        {"User_1_Start_dir=7", "User_1_Start_dir=7"},
        {"User_1_Start_dir=11", ""},
        {"Auto_speed=0", ""},
        {"Auto_speed=abc", ""},
        {"Auto_speed=0x20", "Auto_speed=32"},
        {"Auto_speed=020", "Auto_speed=16"},
        {"n_backup=100", ""},
        {"days_backup=501", ""},
        {"Enter_func=-1", ""},
        {"View_pos_3=70000", ""},
        {"View_bookmark_10_12=65535", "View_bookmark_10_12=65535"},
        {"Colors=1f", "Colors=1F4E3E1F4F2F2F2E2F702F2E2F797E3E5F2F70"},
        {"quick_Map_path=C:\\X.MAP", ""},
        {"quick_Map_path_12=C:\\X.MAP", "quick_Map_path_12=C:\\X.MAP"},
        {"Map_path=C:\\X.MAP", ""},
        {"Unknown_key=5", ""},
        {"map_path_1=c:\\lower.map", "Map_path_1=c:\\lower.map"},
        {"Map_path_1 = C:\\X.MAP", ""},
        {"Build_path=" + path_of('B', 100), "Build_path=" + path_of('B', 87)},
        {"Map_pgm_Args_40=" + std::string(200, 'a'), "Map_pgm_Args_40=" + std::string(127, 'a')},
        {"User_4_Name=" + std::string(20, 'n'), "User_4_Name=" + std::string(15, 'n')},
        {"Map_pgm_Color_40=255", "Map_pgm_Color_40=255"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.line);
        // A refused value leaves the old one in place, so without this reset a case would see what
        // an earlier one loaded.
        settings_reset_defaults();
        std::string expected = c.stored.empty() ? joined(default_layout()) : layout_with({c.stored});
        // The line under test stands between an unknown key and a comment. Neither may disturb the
        // load, and neither appears in the saved text.
        EXPECT_EQ(load_and_save("Other=1\r\n" + c.line + "\r\n;end\r\n"), expected);
    }
}

TEST_F(Settings, BadValueKeepsAValueThatIsNotTheDefault) {
    system_settings.Selected = 7;
    map_slots[2].Map_skill = 3;
    // Selected ends at 39 and 9 is too high for a skill, so both are refused. The good line after
    // them must still be taken, which shows that a bad value doesn't end the load.
    tree.write("MUVO/MUVO.DAT", "Selected=40\r\nMap_skill_3=9\r\nMap_skill_4=2\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_EQ(system_settings.Selected, 7);
    EXPECT_EQ(map_slots[2].Map_skill, 3);
    EXPECT_EQ(map_slots[3].Map_skill, 2);
}

TEST_F(Settings, LoadingReplacesTheArgumentText) {
    tree.write("MUVO/MUVO.DAT", "User_2_Args=first\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_STREQ(user_programs[1].Args, "first");
    tree.write("MUVO/MUVO.DAT", "User_2_Args=second\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_STREQ(user_programs[1].Args, "second");
    // A program whose arguments were never loaded has a null pointer, not an empty text.
    EXPECT_EQ(user_programs[0].Args, nullptr);
}

TEST_F(Settings, FilesThatCannotBeUsed) {
    system_settings.Selected = 5;
    EXPECT_EQ(rw_settings(1), -1);  // no file yet
    EXPECT_EQ(system_settings.Selected, 5);

    // The semicolons alone would be a harmless comment line, so it is the size that is refused.
    // Selected=1 at the start isn't applied either: a file is taken whole or not at all.
    tree.write("MUVO/MUVO.DAT", "Selected=1\r\n" + std::string(60000, ';'));
    EXPECT_EQ(rw_settings(1), -1);  // too large
    EXPECT_EQ(system_settings.Selected, 5);

    set_own_program_path("C:\\GONE\\MUVO.EXE");
    errno = 0;
    EXPECT_EQ(rw_settings(0), -1);
    EXPECT_EQ(errno, ENOENT);  // for the warning that names the reason
    // A save doesn't create a missing program directory; it fails with ENOENT.
    EXPECT_FALSE(tree.exists("GONE"));
}

TEST_F(Settings, WithoutAnOwnPathTheCurrentDirectoryIsUsed) {
    // With no program path to go by, the file is MUVO.DAT in the current directory, here the root
    // of the tree.
    set_own_program_path("");
    tree.write("MUVO.DAT", "Selected=12\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    EXPECT_EQ(system_settings.Selected, 12);
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(tree.read("MUVO.DAT"), layout_with({"Selected=12"}));
}

TEST_F(Settings, ResetPutsEverythingBack) {
    tree.write("MUVO/MUVO.DAT", full_file());
    ASSERT_EQ(rw_settings(1), 0);
    // Set by hand to show that the reset clears this flag along with the values.
    settings_changed = true;
    settings_reset_defaults();
    EXPECT_FALSE(settings_changed);
    EXPECT_EQ(user_programs[0].Args, nullptr);
    EXPECT_EQ(map_slots[0].Map_pgm.Args, nullptr);
    // The full file is still on disk at this point, so getting the default text back shows that
    // none of its values survive the save.
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(tree.read("MUVO/MUVO.DAT"), joined(default_layout()));
}

TEST_F(Settings, ColorNamesAndDefaults) {
    EXPECT_STREQ(color_table_names[0], "Run build");
    // The same color constants index the names and the defaults, so the two tables must stay in
    // step.
    EXPECT_STREQ(color_table_names[color_warnings], "Warnings and errors");
    EXPECT_STREQ(color_table_names[color_setup_edit], "Setup edit field");
    EXPECT_STREQ(color_table_names[color_view_marker], "View marker");
    EXPECT_EQ(color_table_defaults[color_help_text], 0x79);
}

TEST_F(Settings, AssigningASlotCopiesItsArgumentText) {
    map_slot from{};
    std::strcpy(from.Map_path, "C:\\A.MAP");
    // Args points to text on the heap, unlike Map_path, which lies in the slot itself.
    from.Map_pgm.Args = strdup("<MAP>");
    map_slots[0].Map_pgm.Args = strdup("old");
    map_slot_assign(map_slots[0], from);
    EXPECT_STREQ(map_slots[0].Map_path, "C:\\A.MAP");
    // The pointers must differ: if two slots shared one text, freeing it through one would leave
    // the other pointing at freed memory.
    ASSERT_NE(map_slots[0].Map_pgm.Args, from.Map_pgm.Args);
    EXPECT_STREQ(map_slots[0].Map_pgm.Args, "<MAP>");
    // The assignment leaves the source its own text, and the reset in TearDown doesn't know this
    // local slot, so it is freed here.
    std::free(from.Map_pgm.Args);
}

}  // namespace

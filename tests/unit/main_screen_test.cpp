// The main screen: slot list, status line, key bar and the keys of its loop; the reporting save.
#include "frontend/main_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/map_preview.h"
#include "forms/version.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/main_frame.h"
#include "frontend/map_backups.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "platform/drives.h"
#include "platform/frame_writer.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/keynames.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/term_emulator.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Expected attributes are written out as numbers, so the checks do not depend on the settings code
// that supplies the colours to the screen.
constexpr attribute menu = 0x1F;      // the default "Menu"
constexpr attribute warnings = 0x4F;  // the default "Warnings and errors"
// Worked through: 0x1F AND 0xF0 is 0x10, and OR 7 makes 0x17, so the background stays and the
// foreground drops from 0x0F to 7.
constexpr attribute dimmed = 0x17;    // ("Menu" AND 0xF0) OR 7
constexpr key_code alt_0 = key_alt_0, alt_1 = key_alt_1, alt_2 = key_alt_2, alt_3 = key_alt_3;

// The answer fake_mouse gives. SetUp puts it back to true, so a test that wants the missing-driver
// warning must clear it before it starts the loop.
bool mouse_present = true;
int mouse_asked = 0;
// Stands in for the driver test through the mouse_driver_present pointer. It counts its calls, so
// a test can tell "not asked" from "asked and found present".
bool fake_mouse() {
    ++mouse_asked;
    return mouse_present;
}

// Fills with blanks up to n, but also cuts a longer string to n, because resize works both ways.
// Expected texts may therefore be longer than the screen area they are compared with.
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// snprintf cuts a text that does not fit and still ends it with a zero, so an over-long test path
// cannot run into the next field.
void set(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
// The size comes from sizeof, so the field must be a real char array. With a char pointer it would
// be the size of the pointer, and the text would be cut after a few characters.
#define SET(field, text) set(field, sizeof field, text)

// The screen, the hooks, the settings and the mouse pointer are globals shared by the tests, so
// SetUp sets them again before each one. Tests that put in a key filter or their own program path
// take it out themselves, as TearDown does not.
struct main_screen : ::testing::Test {
    void SetUp() override {
        reset_text_screen();
        // Keys come from the script of the living scripted_keys object through this hook. A test
        // that swaps the hook must still call poll_key to get them.
        key_poll_hook = poll_key;
        key_filter_hook = nullptr;
        help_show_hook = nullptr;
        // Message boxes get the warning colours here, since these globals are separate from the
        // settings reset below.
        box_colors[0] = box_colors[1] = box_colors[2] = warnings;
        settings_reset_defaults();
        skip_next_map_backup = false;
        mouse_present = true;
        mouse_asked = 0;
        mouse_driver_present = fake_mouse;
        // The loop draws into a window that is already open, so the fixture opens one over the
        // whole 80 x 25 screen. A test for another size has to close it and open its own.
        open_window(0, 0, 80, 25, "", save_under, 3, menu, menu);
    }
    // Closes windows until none is left, so a test that stopped halfway with a dialog still open
    // does not hand its windows to the next one.
    void TearDown() override {
        while (top_window) close_window();
        settings_reset_defaults();
    }
    // The paths that make the status line show the slot rather than a hint.
    static void configure_programs() {
        // Both paths are needed before the status line stops asking for F12. Setting the editor
        // path also turns on the mouse test, which passes without a box because mouse_present is
        // true by default.
        SET(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        SET(system_settings.Build_path, "C:\\DUKE3D\\BUILD.EXE");
    }
    // Runs the loop over the keys and Alt-X; every key must be read.
    static void run(std::initializer_list<key_code> keys) {
        // Alt-X is added here, so callers list just the keys before it; run({}) draws the screen
        // and leaves. If something ends the loop early, keys are left over and the check below
        // reports it.
        scripted_keys script(keys);
        script.push(key_alt_x);
        main_screen_loop();
        EXPECT_EQ(script.left(), 0u) << "the loop ended before its last key";
    }
    // The key bar has four columns of 19 cells starting at screen column 2. Column 3, for example,
    // starts at 2 + 3 * 19 = 59 and ends at 77, just inside the frame.
    static std::string label_at(int column, int row) { return screen_row(row, 2 + column * 19, 19); }
};

// --- Slot lines ---

struct slot_case {
    // One slot and the line it should give. The text leaves out the number and needs no trailing
    // blanks, as the loop pads it.
    const char* what;
    // Runs on slot index 4 after the defaults are restored, so a case sets just the fields it is
    // about.
    std::function<void(map_slot&)> fill;
    std::string text;  // what follows "NN: "
};

TEST_F(main_screen, slot_lines_list_the_slot_by_its_first_set_field) {
    // The length adds up as 3 for the drive and root, 71 letters, 1 closing backslash and 12 for
    // LONGNAME.MAP.
    const std::string long_dir = "C:\\" + std::string(71, 'D') + "\\";  // 87 characters with the name
    const std::vector<slot_case> cases = {
        {"map: name, then drive and directory",
         [](map_slot& s) {
             // Group file and episode are set as well, to show that a map path wins over both of
             // them.
             SET(s.Map_path, "D:\\GAMES\\DUKE3D\\MYMAP.MAP");
             SET(s.Map_group, "D:\\X.GRP");
             s.Map_episode = 1;
         },
         pad("MYMAP.MAP", 13) + "   " + pad("D:\\GAMES\\DUKE3D\\", 50)},
        {"episode and level, level padded", [](map_slot& s) { s.Map_episode = 2, s.Map_level = 5; },
         "Episode 2 level  5"},
        {"level alone", [](map_slot& s) { s.Map_level = 12; }, "Episode 0 level 12"},
        {"episode with group file",
         [](map_slot& s) {
             // Here the group file does not replace the episode but follows it on the same line,
             // unlike the map case above.
             s.Map_episode = 3;
             SET(s.Map_group, "C:\\ADDONS\\NWINTER.GRP");
         },
         "Episode 3 level  0  Group file NWINTER.GRP"},
        {"group file before con file",
         [](map_slot& s) {
             // With both files set and no map or episode, the group file alone is named and the
             // con file is left out.
             SET(s.Map_group, "C:\\ADDONS\\VACA.GRP");
             SET(s.Map_con, "C:\\ADDONS\\GAME.CON");
         },
         "Group file VACA.GRP"},
        {"con file alone", [](map_slot& s) { SET(s.Map_con, "C:\\MOD\\USER.CON"); }, "Con file USER.CON"},
        {"options only: listed empty", [](map_slot& s) { s.Map_skill = 3, s.Map_players = 4; }, ""},
        {"87-character path is cut at the frame",
         [&](map_slot& s) { SET(s.Map_path, (long_dir + "LONGNAME.MAP").c_str()); },
         (pad("LONGNAME.MAP", 13) + "   " + long_dir).substr(0, 72)},
    };
    // The defaults are restored first, because the cases share slot 4 and would otherwise inherit
    // fields from the case before.
    for (const slot_case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_reset_defaults();
        c.fill(map_slots[4]);
        // Selecting slot 0 keeps the first page on screen, where slot index 4 stands on row 3 + 4
        // = 7.
        system_settings.Selected = 0;
        run({});
        // The number takes 4 cells and the text 72, which together fill columns 2 to 77. Padding
        // the expected text also proves that the rest of the line is blank.
        EXPECT_EQ(screen_row(7, 2, 76), " 5: " + pad(c.text, 72));
        EXPECT_EQ(screen_row(7, 78, 2), " \xBA") << "the frame stays whole";
        // The next line must still be an empty slot 6, so a long text has not run on into the row
        // below.
        EXPECT_EQ(screen_row(8, 0, 8), "\xBA  6:   ");
    }
}

TEST_F(main_screen, page_of_the_selection_is_listed_and_the_selection_drawn_in_0x70) {
    // Index 37 lies on the page of indexes 30 to 39, shown as slots 31 to 40. The selection is the
    // eighth line, i == 7, on screen row 10.
    system_settings.Selected = 37;
    SET(map_slots[30].Map_con, "C:\\A.CON");
    run({});
    for (int i = 0; i < 10; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%2i: ", 31 + i);
        EXPECT_EQ(screen_row(3 + i, 2, 4), number);
        // Checking the first and last cell of the line shows that the bar reaches over its whole
        // width, blanks included.
        EXPECT_EQ(screen_attr(2, 3 + i), i == 7 ? 0x70 : menu) << "row " << 3 + i;
        EXPECT_EQ(screen_attr(77, 3 + i), i == 7 ? 0x70 : menu) << "row " << 3 + i;
    }
    // Twelve cells are read, so the expected text stops inside the name A.CON.
    EXPECT_EQ(screen_row(3, 6, 12), "Con file A.C");
}

TEST_F(main_screen, frame_banner_and_line) {
    run({});
    EXPECT_EQ(screen_row(0, 0, 2), "\xC9\xCD");
    EXPECT_EQ(screen_row(24, 78, 2), "\xCD\xBC");
    EXPECT_EQ(screen_row(2, 0, 80), "\xBA" + std::string(78, '\xC4') + "\xBA");
    EXPECT_EQ(screen_row(1, 2, 76), version_banner("Muvora", muvo_stamp, 76));
    EXPECT_EQ(screen_row(1, 2, 7), "Muvora ");
    EXPECT_STREQ(version_of_stamp(muvo_stamp), "1.06");
    EXPECT_EQ(screen_attr(0, 0), menu);
}

// On a larger terminal the 80 x 25 screen is shown whole in its middle, nothing beside it.
TEST_F(main_screen, a_larger_terminal_shows_it_centred) {
    // Program paths and a map give the status line and the labels real content, so the comparison
    // covers more than an empty screen.
    configure_programs();
    SET(map_slots[0].Map_path, "C:\\MAPS\\A.MAP");
    run({});
    // The margins are half of what is left over, rounded down: for 120 x 40, (120 - 80) / 2 = 20
    // and (40 - 25) / 2 = 7.
    const struct { int columns, lines, left, top; } sizes[] = {{80, 25, 0, 0}, {120, 40, 20, 7}, {200, 60, 60, 17}};
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.columns) + "x" + std::to_string(size.lines);
        // A new writer and a new emulator for each size, so that no cell comes from an earlier
        // frame.
        frame_writer writer;
        writer.resize(size.lines, size.columns);
        emulator term(size.lines, size.columns);
        std::string out;
        writer.render(video_memory(), bios_rows(), bios_columns(), {}, out);
        // The emulator plays the writer's output back into cells, so the test judges what a
        // terminal would show and not the bytes that were sent.
        term.feed(out);
        expect_shown(term, video_memory(), 25, what.c_str(), size.top, size.left);
        int beside = 0;
        for (int row = 0; row < size.lines; ++row)
            for (int col = 0; col < size.columns; ++col) {
                // The rectangle is half open: row top + 25 and column left + 80 already lie
                // outside. At 80 x 25 it covers the terminal, so there is nothing beside it to
                // count.
                const bool inside = row >= size.top && row < size.top + 25 && col >= size.left && col < size.left + 80;
                beside += !inside && term.cell(row, col).chars[0] != 0;
            }
        EXPECT_EQ(beside, 0) << what;
    }
}

TEST_F(main_screen, main_frame_for_more_lines_frames_them_all) {
    // The line count and the font are changed before the new window is opened, and the 25-line
    // window from SetUp is closed, because its size would no longer fit.
    video_set_terminal_lines(50);
    bios_load_8x8_font();
    while (top_window) close_window();
    open_window(0, 0, 80, 50, "", save_under, 3, menu, menu);
    // The frame is asked for 43 lines inside a 50-line window, so its bottom edge belongs on row
    // 42. Row 24, the bottom edge of the usual screen, must show just the two sides.
    main_frame(43);
    EXPECT_EQ(screen_row(42, 0, 80), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(screen_row(24, 0, 80), "\xBA" + std::string(78, ' ') + "\xBA");
}

// --- Status line ---

struct status_case {
    // One slot with or without the program paths, and the status line and colour it should give.
    // Hints come in the warning colour, slot options in the menu colour.
    const char* what;
    // False leaves the game and editor paths empty. The first case also sets an episode, to show
    // that the hint about the programs comes before what the slot holds.
    bool programs;
    std::function<void(map_slot&)> fill;
    std::string text;
    attribute attr;
};

TEST_F(main_screen, status_line_hints_and_options) {
    const std::vector<status_case> cases = {
        {"no game and editor paths", false, [](map_slot& s) { s.Map_episode = 1; },
         " Press F12 to setup DUKE and BUILD path", warnings},
        {"empty slot", true, [](map_slot& s) { s.Map_skill = 2; }, " Press F11 to setup .MAP file", warnings},
        {"episode and level only", true, [](map_slot& s) { s.Map_episode = 2, s.Map_level = 5; },
         std::string(" E2  ") + "L05  " + "Mon.    " + std::string(6, ' ') + "Solo    " +
             std::string(9 + 11 + 14 + 12, ' '),
         menu},
        {"every option", true,
         [](map_slot& s) {
             // With a map path the episode and level fields turn into ten blanks, which is why the
             // expected text starts with them.
             SET(s.Map_path, "C:\\MAPS\\X.MAP");
             SET(s.Map_group, "C:\\G\\STUFF.GRP");
             SET(s.Map_con, "C:\\G\\GAME.CON");
             s.Map_nomonsters = 1, s.Map_demo = 1, s.Map_players = 4, s.Map_skill = 3, s.Map_respawn = 4;
         },
         std::string(10, ' ') + "NoM.  " + "Demo  " + "4 F.MP  " + "Skill 3  " + "Respawn All   " + "STUFF.GRP     " +
             "GAME.CON    ",
         menu},
        {"respawn names and one fake player", true,
         [](map_slot& s) {
             // The expected text holds the first 12 characters of this name, the width of the con
             // file field.
             SET(s.Map_con, "C:\\G\\A_VERY_LONG_NAME.CON");
             // A player count of 1 still reads "Solo", while the case above shows 4 as "4 F.MP".
             // Respawn 2 gives "Itm." where 4 gives "All".
             s.Map_respawn = 2, s.Map_players = 1;
         },
         std::string(10, ' ') + "Mon.    " + std::string(6, ' ') + "Solo    " + std::string(9, ' ') + "Respawn Itm.  " +
             std::string(14, ' ') + "A_VERY_LONG_",
         menu},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_reset_defaults();
        if (c.programs) configure_programs();
        c.fill(map_slots[0]);
        run({});
        // The expected text is filled or cut to the 78 cells between the frame sides. The last
        // case adds up to 81 characters, so its con name is compared up to the frame.
        EXPECT_EQ(screen_row(23, 1, 78), pad(c.text, 78));
        // First and last cell are both checked, so the colour has to run across the whole line and
        // not just under the text.
        EXPECT_EQ(screen_attr(1, 23), c.attr);
        EXPECT_EQ(screen_attr(78, 23), c.attr);
    }
}

// The real name of a map whose short name is an alias follows the fields.
TEST_F(main_screen, status_line_names_the_file_behind_an_alias) {
    temp_tree tree;
    // The long name with blanks has no plain DOS form and gets an alias. SHORT.MAP beside it
    // serves as the counter-example whose name is used as it is.
    tree.write("My Maps/the big city.map", "m");
    tree.write("My Maps/SHORT.MAP", "m");
    // The drive has to be mounted before host_to_dos is called, as the DOS paths are built from
    // the mounted drives.
    mount_drives("C=" + tree.root());
    configure_programs();
    std::string aliased, plain;
    // An ASSERT and not an EXPECT: without the two DOS paths the cases below would have nothing to
    // show.
    ASSERT_TRUE(host_to_dos(tree.host("My Maps/the big city.map"), aliased));
    ASSERT_TRUE(host_to_dos(tree.host("My Maps/SHORT.MAP"), plain));
    struct {
        std::string map;
        std::string end;
    } cases[] = {{aliased, "Solo  \x1A the big city.map"}, {plain, "Solo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        SET(map_slots[0].Map_path, c.map.c_str());
        run({});
        std::string line = screen_row(23, 1, 78);
        // Trailing blanks are removed so the end of the line is the end of its text. For the plain
        // name that end must be "Solo", which proves that no file name follows.
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(line.substr(line.size() - c.end.size()), c.end);
    }
}

// --- Key bar ---

struct label_case {
    // One state of the settings and the label it should give at a place in the key bar, with
    // column 0 to 3 and the screen row.
    const char* what;
    // Runs after the defaults are restored and slot 13 is selected, so it may write to the
    // selected slot.
    std::function<void()> setup;
    int column, row;
    std::string text;
    attribute attr;
};

TEST_F(main_screen, key_bar_labels_and_their_dimming) {
    // Looks the slot up when it is called and not when the table is built. The table is made
    // before Selected is set to 13, so a pointer taken there would lead to another slot.
    auto slot = [] { return &map_slots[system_settings.Selected]; };
    // Gives back a setup function instead of running one. It keeps the bare pointer to the path,
    // which works because the callers pass string literals.
    auto with_map = [slot](const char* path) {
        return [slot, path] {
            configure_programs();
            SET(slot()->Map_path, path);
        };
    };
    const std::vector<label_case> cases = {
        {"help never dimmed", [] {}, 0, 14, "F1:Help", menu},
        {"play: empty slot", [] { configure_programs(); }, 1, 14, "F2:Play", dimmed},
        {"play: no game path",
         [slot] {
             // The editor path and a filled slot are there, so the missing game path alone must
             // dim the label.
             SET(system_settings.Build_path, "C:\\B.EXE");
             slot()->Map_episode = 1;
         },
         1, 14, "F2:Play", dimmed},
        {"play: slot with episode",
         [slot] {
             configure_programs();
             slot()->Map_episode = 1;
         },
         1, 14, "F2:Play", menu},
        {"zip package: view text file", with_map("C:\\MAPS\\PACK.zip"), 2, 14, "F3:View text file", menu},
        {"map file in lower case", with_map("C:\\MAPS\\x.map"), 2, 14, "F3:Edit map", menu},
        {"edit map: not a map file", with_map("C:\\MAPS\\X.GRP"), 2, 14, "F3:Edit map", dimmed},
        {"edit map: no editor",
         [slot] {
             // The reverse of the play case: game path and map are there, and the missing editor
             // dims the label.
             SET(system_settings.Duke_path, "C:\\D.EXE");
             SET(slot()->Map_path, "C:\\X.MAP");
         },
         2, 14, "F3:Edit map", dimmed},
        {"edit con: no ASCII editor", [slot] { SET(slot()->Map_con, "C:\\G.CON"); }, 3, 14, "F4:Edit con", dimmed},
        {"edit con",
         [slot] {
             SET(slot()->Map_con, "C:\\G.CON");
             SET(system_settings.Edit_path, "C:\\E.EXE");
         },
         3, 14, "F4:Edit con", menu},
        {"slot program without path", [] {}, 0, 15, "F5:", 0x17},
        {"slot program by name",
         [slot] {
             // With both set, the given name is shown and not MAPSTER.EXE. The next case has no
             // name and falls back to the file name.
             SET(slot()->Map_pgm.Path, "C:\\TOOLS\\MAPSTER.EXE");
             SET(slot()->Map_pgm.Name, "Mapster");
         },
         0, 15, "F5:Mapster", menu},
        {"user program by file name", [] { SET(user_programs[0].Path, "C:\\TOOLS\\KEXTRACT.EXE"); }, 1, 15,
         "F6:KEXTRACT.EXE", menu},
        {"user program name of 15 characters",
         [] {
             // "F9:" and 15 letters make 18 cells, which leaves one blank before the next label.
             SET(user_programs[3].Path, "C:\\T.EXE");
             SET(user_programs[3].Name, "ABCDEFGHIJKLMNO");
         },
         0, 16, "F9:ABCDEFGHIJKLMNO", menu},
        {"name without path is not shown", [] { SET(user_programs[2].Name, "Orphan"); }, 3, 15, "F8:", 0x17},
        {"last DOS screen", [] {}, 1, 16, "F10:Last DOS scr.", menu},
        {"map setup", [] {}, 2, 16, "F11:.MAP setup", menu},
        {"system setup", [] {}, 3, 16, "F12:System setup", menu},
        {"view without file", [] {}, 0, 18, "S-F1:", dimmed},
        {"view with file", [] { SET(file_views[5].path, "C:\\DOCS\\README.TXT"); }, 1, 19, "S-F6:README.TXT", menu},
        {"view 12, long name cut to 18", [] { SET(file_views[11].path, "C:\\DOCS\\VERYLONGNAME.TXT"); }, 3, 20,
         "S-F12:VERYLONGNAME", menu},
        {"quick run", [] {}, 0, 22, "A-F2:Quick run", menu},
        {"restore backup: no backup path", with_map("C:\\X.MAP"), 1, 22, "A-F3:Rst. backup", dimmed},
        {"restore backup",
         [with_map] {
             // The second pair of parentheses runs the function with_map has just made, so this
             // setup can add a backup path to it.
             with_map("C:\\X.MAP")();
             SET(system_settings.Backup_path, "C:\\DUKE_BAK");
         },
         1, 22, "A-F3:Rst. backup", menu},
        {"restore backup: no copies kept",
         [with_map] {
             with_map("C:\\X.MAP")();
             SET(system_settings.Backup_path, "C:\\DUKE_BAK");
             // Map and backup path are the same as in the case before, so the zero count by itself
             // has to dim the label.
             system_settings.n_backup = 0;
         },
         1, 22, "A-F3:Rst. backup", dimmed},
        {"backup game files: no backup path", [] { configure_programs(); }, 2, 22, "A-F5:Backup DUKE", dimmed},
        {"cleanup game files",
         [] {
             configure_programs();
             SET(system_settings.Backup_path, "C:\\DUKE_BAK");
         },
         3, 22, "A-F6:Cleanup DUKE", menu},
    };
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_reset_defaults();
        // Slot 13 is on the second page, so a label that looked at slot 0 or at the first page
        // would show up as wrong.
        system_settings.Selected = 13;
        c.setup();
        run({});
        EXPECT_EQ(label_at(c.column, c.row), pad(c.text, 19));
        // One attribute is enough to tell dimmed from normal; the text and its trailing blanks are
        // checked just above.
        EXPECT_EQ(screen_attr(2 + c.column * 19, c.row), c.attr);
    }
}

TEST_F(main_screen, program_labels_drop_the_blink_bit_when_dimmed) {
    // Two dimming rules differ in the blink bit 0x80. Program labels keep 0x70 of the colour: 0x9E
    // gives 0x10, OR 7 is 0x17. The others keep 0xF0: 0x9E gives 0x90, OR 7 is 0x97.
    system_settings.Colors[color_menu] = 0x9E;  // blinking yellow on blue
    run({});
    EXPECT_EQ(screen_attr(2, 14), 0x9E);
    EXPECT_EQ(screen_attr(2, 15), 0x17);   // F5, no program
    EXPECT_EQ(screen_attr(21, 14), 0x97);  // F2, empty slot
}

// --- Keys ---

struct key_case {
    // Start, keys and end of one walk through the list. Both positions are indexes from 0, so slot
    // 40 on the screen is 39 here.
    const char* what;
    int selected;
    std::vector<key_code> keys;
    int expected;
};

TEST_F(main_screen, keys_move_the_selection) {
    const std::vector<key_case> cases = {
        {"1 selects the page's first", 37, {'1'}, 30},
        {"0 selects the page's tenth", 37, {'0'}, 39},
        {"5 on the first page", 3, {'5'}, 4},
        {"PgDn on the last page does nothing", 37, {key_pgdn}, 37},
        {"PgUp ten back", 37, {key_pgup}, 27},
        {"PgUp on the first page does nothing", 9, {key_pgup}, 9},
        {"PgDn ten on", 29, {key_pgdn}, 39},
        {"Up wraps to slot 40", 0, {key_up}, 39},
        {"Down wraps to slot 1", 39, {key_down}, 0},
        {"Up and Down", 15, {key_down, key_down, key_up}, 16},
        {"Alt-0", 25, {alt_0}, 0},
        {"Alt-1", 25, {alt_1}, 10},
        {"Alt-2", 5, {alt_2}, 20},
        {"Alt-3", 5, {alt_3}, 30},
        {"Esc and other keys do nothing", 12, {key_esc, 'a', key_f10, key_home, key_enter}, 12},
        {"resizes pass without a key", 12, {resize_to(40), resize_to(60), key_down, resize_to(25)}, 13},
        {"digits after a page change", 5, {key_pgdn, '3'}, 12},
        {"a click on a slot line of the page", 12, {click_at(30, 8)}, 15},
        {"a click on the selected line", 12, {click_at(30, 5)}, 12},
        {"wheel down twice", 12, {wheel_turn(false), wheel_turn(false)}, 14},
        {"wheel up wraps", 0, {wheel_turn(true)}, 39},
        {"a click on the status line does nothing", 12, {click_at(30, 23)}, 12},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start is written straight into the settings, which does not go through the keys and
        // so does not count as a change.
        system_settings.Selected = static_cast<uint8_t>(c.selected);
        // Cleared here because the flag would otherwise still be set from an earlier case that
        // moved the selection.
        settings_changed = false;
        // Set on purpose, so the check below can see whether moving to another slot clears it.
        skip_next_map_backup = true;
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        script.push(key_alt_x);
        main_screen_loop();
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(system_settings.Selected, c.expected);
        // Worked out from start and end, so a case that moves must not end where it began. That
        // situation has a test of its own further down.
        const bool moved = c.expected != c.selected;
        EXPECT_EQ(settings_changed, moved);
        // Moving to another slot drops the request to skip the next backup, and a key that does
        // not move leaves it standing.
        EXPECT_EQ(skip_next_map_backup, !moved);
        // The page starts on row 3, so the last digit of the index gives the row: index 39 is on
        // row 12, index 30 on row 3.
        EXPECT_EQ(screen_attr(2, 3 + c.expected % 10), 0x70);
    }
}

// The main screen stays 80 x 25 in any terminal (the terminal shows it centred): a resize while it
// waits leaves every cell as it was.
TEST_F(main_screen, a_resize_leaves_the_screen_as_it_was) {
    // Every cell of the 80 x 25 screen: its character and its attribute.
    auto cells = [] {
        // Two bytes for each cell, 4000 in all, so one string comparison finds a changed character
        // as well as a changed colour.
        std::string all;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) all += screen_row(y, x, 1) + static_cast<char>(screen_attr(x, y));
        return all;
    };
    configure_programs();
    // The reference goes through the same key as the run with resizes, so both end on slot index 1
    // and any difference comes from the resizing.
    run({key_down});
    const std::string unresized = cells();
    // Back to the first slot, otherwise the second run would end one line lower than the
    // reference.
    system_settings.Selected = 0;
    // Resizes come before and after the key, so both the redraw after a move and an idle screen
    // are covered.
    run({resize_to(40), key_down, resize_to(60), resize_to(25)});
    EXPECT_EQ(cells(), unresized);
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(bios_rows(), 25);
    video_set_terminal_lines(25);
}

TEST_F(main_screen, each_leaving_key_ends_the_loop_without_a_change) {
    for (key_code leave : {key_alt_x, key_alt_q, key_alt_f10}) {
        // The script holds the one leaving key. run() cannot be used here, as the Alt-X it adds
        // would be left over.
        scripted_keys script{leave};
        main_screen_loop();
        EXPECT_EQ(script.left(), 0u);
    }
    EXPECT_FALSE(settings_changed);
    EXPECT_EQ(system_settings.Selected, 0);
}

TEST_F(main_screen, moving_away_and_back_still_counts_as_a_change) {
    // The flag records that a move took place; it does not compare the final selection with the
    // first one.
    run({key_down, key_up});
    EXPECT_EQ(system_settings.Selected, 0);
    EXPECT_TRUE(settings_changed);
}

TEST_F(main_screen, selection_change_redraws_list_status_and_key_bar) {
    configure_programs();
    // The first slot stays empty and the second gets a package, so the list, the F2 colour, the F3
    // text and the status line all have to change with one key.
    SET(map_slots[1].Map_path, "C:\\MAPS\\PACK.ZIP");
    run({key_down});
    EXPECT_EQ(screen_attr(2, 3), menu);
    EXPECT_EQ(screen_attr(2, 4), 0x70);
    EXPECT_EQ(label_at(2, 14), pad("F3:View text file", 19));
    EXPECT_EQ(screen_attr(21, 14), menu) << "F2 no longer dimmed";
    EXPECT_EQ(screen_row(23, 1, 14), "          Mon.");
}

// --- Keys that open the other dialogs ---

std::vector<std::string> screens_at_reads;  // the screen at each key read
// Polls as usual and notes the screen whenever a key comes (forms keep their own key filters).
key_code remember_screen() {
    key_code key = poll_key();
    // A poll without a key returns 0 and is not noted. The list therefore has one screen for each
    // key, and its index is the number of keys read before.
    if (key) screens_at_reads.push_back(screen_text());
    return key;
}

struct dialog_case {
    // The keys that should open a dialog and a text to look for in it. The loop itself adds Esc to
    // close the dialog and Alt-X to leave.
    const char* what;
    // What Enter does on the main screen. The cases use 3, which makes it open the slot's setup as
    // F11 does.
    int enter_func;
    std::vector<key_code> keys;  // keys or clicks
    const char* shown;           // on screen when the dialog reads its first key
};

TEST_F(main_screen, keys_open_their_dialogs_and_the_screen_comes_back) {
    temp_tree tree;
    mount_drives("C=" + tree.root());
    set_own_program_path("C:\\MUVO.EXE");
    const std::vector<dialog_case> cases = {
        {"F11: the selected slot's setup", 0, {key_f11}, "Setup for map 14"},
        {"Enter as F11", 3, {key_enter}, "Setup for map 14"},
        {"F12: the system setup", 0, {key_f12}, "Auto run:"},
        {"a click on F12:System setup", 0, {click_at(65, 16)}, "Auto run:"},
        {"a click on F11:.MAP setup", 0, {click_at(41, 16)}, "Setup for map 14"},
        {"a double click on slot 16 runs Enter", 3, {click_at(9, 8), double_click_at(9, 8)}, "Setup for map 16"},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, because the double-click case leaves another slot selected.
        system_settings.Selected = 13;
        system_settings.Enter_func = static_cast<uint8_t>(c.enter_func);
        screens_at_reads.clear();
        key_poll_hook = remember_screen;
        {
            scripted_keys script;
            for (key_code k : c.keys) script.push(k);
            // Esc goes to the dialog and Alt-X to the main screen behind it. If no dialog opened,
            // the screen noted at the Esc would lack the expected text.
            script.push(key_esc);
            script.push(key_alt_x);
            main_screen_loop();
            EXPECT_EQ(script.left(), 0u);
        }
        key_poll_hook = poll_key;
        // The opening keys are read on the main screen and take indexes 0 to size - 1, so the
        // dialog's first read has index size. For {F11} that is 1, with Alt-X following at 2.
        const size_t first_in_dialog = c.keys.size();
        // Stops the test before the indexing below if fewer screens were noted than the opening
        // keys, Esc and Alt-X should give.
        ASSERT_GE(screens_at_reads.size(), first_in_dialog + 2);
        EXPECT_NE(screens_at_reads[first_in_dialog].find(c.shown), std::string::npos)
            << screens_at_reads[first_in_dialog];
        // Just the text is compared. The double click moves the highlight from slot 14 to 16, but
        // both slots are empty, so the characters are the same as before.
        EXPECT_EQ(screens_at_reads.back(), screens_at_reads[0]) << "the main screen is drawn again";
    }
    set_own_program_path("");
}

TEST_F(main_screen, f10_before_any_program_ran_does_nothing) {
    run({key_f10});
    EXPECT_FALSE(settings_changed);
}

// --- Mouse test ---

TEST_F(main_screen, missing_mouse_is_reported_once_when_the_editor_is_configured) {
    // The editor path alone starts the mouse test; the game path stays empty.
    SET(system_settings.Build_path, "C:\\DUKE3D\\BUILD.EXE");
    mouse_present = false;
    std::string box;
    scripted_keys script;
    // The box comes up before the loop reads its own keys and uses up the Esc. The two Downs then
    // move the selection from 0 to 2, which the last check confirms.
    script.push(key_esc);  // closes the warning
    script.push(key_down);
    script.push(key_down);
    script.push(key_alt_x);
    key_filter_hook = [](key_code k) {
        // The first key read is the box's: its text is on screen then.
        static int n = 0;
        // The counter lets the text be checked at the first key alone, because the box is gone
        // when the later keys arrive.
        if (n++ == 0) {
            EXPECT_NE(screen_text().find("*** Warning ***"), std::string::npos);
            EXPECT_NE(screen_text().find("Mouse driver not loaded"), std::string::npos);
        }
        return k;
    };
    main_screen_loop();
    key_filter_hook = nullptr;
    EXPECT_EQ(script.left(), 0u);
    // Three more keys were read after the box, so a count of 1 shows that the driver is not asked
    // for again at each key.
    EXPECT_EQ(mouse_asked, 1);
    EXPECT_EQ(screen_text().find("Mouse driver"), std::string::npos) << "the box is gone";
    EXPECT_EQ(system_settings.Selected, 2);
}

TEST_F(main_screen, mouse_is_not_asked_for_without_editor_or_when_present) {
    // Without an editor path the question is not even asked, so this checks the count and not just
    // that no box appears.
    run({key_down});
    EXPECT_EQ(mouse_asked, 0);
    SET(system_settings.Build_path, "C:\\DUKE3D\\BUILD.EXE");
    run({key_down});  // present: no box, so no key is spent on one
    EXPECT_EQ(mouse_asked, 1);
}

// --- Saving during a run ---

TEST_F(main_screen, failed_save_warns_once_with_the_reason) {
    temp_tree tree;
    mount_drives("C=" + tree.root());
    // The settings file takes its place and name from the program path: C:\MUVO.EXE leads to
    // MUVO.DAT in the root of the mounted tree.
    set_own_program_path("C:\\MUVO.EXE");
    tree.mkdir("MUVO.DAT");  // a directory where the file should go: the save cannot replace it
    {
        // One Esc for one box. If no box came, the key would be left over and the count at the end
        // of this block would show it.
        scripted_keys script{key_esc};
        key_filter_hook = [](key_code k) {
            const std::string text = screen_text();
            EXPECT_NE(text.find("*** Warning ***"), std::string::npos);
            // The text ends in a colon and a blank because the reason follows; its wording is not
            // checked, but the screen is printed on failure.
            EXPECT_NE(text.find("Settings not saved: "), std::string::npos) << text;
            return k;
        };
        EXPECT_EQ(save_settings(), -1);
        key_filter_hook = nullptr;
        EXPECT_EQ(script.left(), 0u);
    }
    {
        scripted_keys silent;  // a second box would read a key and run this script dry
        // The second failure still returns -1, so the caller learns of it although the user is not
        // told again.
        EXPECT_EQ(save_settings(), -1);
    }
    // With the directory gone the name is free, and the next save must succeed even though two
    // have failed before.
    std::filesystem::remove(tree.host("MUVO.DAT"));
    // A value other than the default 0, so the line found in the file must come from this save.
    system_settings.Selected = 7;
    EXPECT_EQ(save_settings(), 0);
    EXPECT_NE(tree.read("MUVO.DAT").find("Selected=7\r\n"), std::string::npos);
    // The program path is a global that TearDown does not touch, so it is cleared here for the
    // tests that follow.
    set_own_program_path("");
}

}  // namespace

// --- The mouse ---

std::vector<key_code> keys_read;
// Notes each key the loop reads and keeps it from acting (all but Alt-X).
key_code note_key(key_code key) {
    // The filter sees a click after it has been turned into its key, so the list shows which key a
    // place on the screen stands for. Returning 0 keeps dialogs from opening, and Alt-X passes so
    // the loop can end.
    keys_read.push_back(key);
    return key == key_alt_x ? key : 0;
}

TEST_F(main_screen, a_click_is_the_key_of_its_slot_line_or_label) {
    const struct {
        // Screen cells counted from 0. The cases take both edges of the zones: slot lines reach
        // from column 2 to 77, while a label is 18 cells wide, so 76 still hits the fourth column
        // and 77 does not.
        int x, y;
        key_code key;  // 0: nothing
    } cases[] = {
        {2, 3, '1'},
        {77, 3, '1'},
        {40, 7, '5'},
        {2, 12, '0'},
        {2, 14, key_f1},
        {21, 14, key_f2},
        {40, 14, key_f3},
        {76, 14, key_f4},
        {2, 15, key_f5},
        {21, 15, key_f6},
        {40, 15, key_f7},
        {59, 15, key_f8},
        {2, 16, key_f9},
        {21, 16, key_f10},
        {40, 16, key_f11},
        {59, 16, key_f12},
        {2, 18, key_shift_f1},
        {59, 18, 0x5700},
        {2, 19, 0x5800},
        {21, 20, 0x5D00},
        {40, 20, 0x8700},
        {76, 20, 0x8800},
        {2, 22, key_alt_f2},
        {21, 22, 0x6A00},
        {40, 22, 0x6C00},
        {59, 22, 0x6D00},
        {2, 21, map_preview_key},
        {19, 21, map_preview_key},
        // The frame, the banner, the gaps between labels, the empty rows, the status line.
        {0, 5, 0},
        {79, 14, 0},
        {40, 1, 0},
        {20, 14, 0},
        {77, 16, 0},
        {40, 17, 0},
        {40, 21, key_alt_s},
        {39, 21, 0},
        {40, 23, 0},
    };
    for (const auto& c : cases) {
        keys_read.clear();
        key_filter_hook = note_key;
        scripted_keys script{click_at(c.x, c.y), key_alt_x};
        main_screen_loop();
        key_filter_hook = nullptr;
        // A click on nothing must leave no entry at all, not even a 0, so just the Alt-X is
        // expected then.
        const std::vector<key_code> expected =
            c.key ? std::vector<key_code>{c.key, key_alt_x} : std::vector<key_code>{key_alt_x};
        EXPECT_EQ(keys_read, expected) << "click at " << c.x << "," << c.y;
    }
}

// Whatever the bar draws, a click on it is the key its text names: read from the screen, the
// labels and their click zones cannot drift apart.
TEST_F(main_screen, a_click_on_each_drawn_label_is_the_key_it_names) {
    // Draws the bar once; the text stays in screen memory after the loop has ended and can be read
    // from there.
    run({});
    struct drawn {
        std::string text;
        int x, y;
        key_code key;
    };
    // The labels are gathered before the first click is tried, because each click runs the loop
    // again and redraws the screen they are read from.
    std::vector<drawn> labels;
    // Goes through the whole area of the bar, empty rows included, so a label drawn in an
    // unexpected place is found too.
    for (int row = 14; row <= 22; ++row)
        for (int column = 0; column < 4; ++column) {
            const std::string text = label_at(column, row);
            if (text.find_first_not_of(' ') == std::string::npos) continue;
            // The part before the colon is the key's name: "S-F6:README.TXT" gives "S-F6". A label
            // without a colon stops the test, as there would be no name to look up.
            const size_t colon = text.find(':');
            ASSERT_NE(colon, std::string::npos) << text;
            const key_code key = key_from_name(text.substr(0, colon).c_str());
            EXPECT_NE(key, 0) << "no key named by " << text;
            labels.push_back({text, 2 + column * 19, row, key});
        }
    // The sum is 16 + 12 + 4. Without this count a label that was no longer drawn would simply
    // drop out of the clicks below, and the test would still pass.
    EXPECT_EQ(labels.size(), 32u) << "16 function keys, 12 views, the map preview, the library, the saved games and\n"
                                     "playing together";
    for (const drawn& l : labels)
        for (int x : {l.x, l.x + 17}) {
            keys_read.clear();
            key_filter_hook = note_key;
            scripted_keys script{click_at(x, l.y), key_alt_x};
            main_screen_loop();
            key_filter_hook = nullptr;
            // The key from the label's text must be the one the click gave, followed by the Alt-X
            // that ended the loop.
            EXPECT_EQ(keys_read, (std::vector<key_code>{l.key, key_alt_x})) << l.text << " at " << x;
        }
}

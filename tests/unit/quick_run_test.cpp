// The quick run picker: where it starts, what it lists, its keys (play, texts, setup, drive
// change passed on) and the copy of a chosen map into the selected slot.
#include "frontend/quick_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/window.h"
#include "frontend/runner.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/keynames.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

std::vector<uint8_t> hint_attrs;  // row 24, columns 0..79, at the first wait

// The scripted answer, keeping the hint line's colours at the first wait.
key_code answer_keeping_hint() {
    if (hint_attrs.empty())
        for (int x = 0; x < 80; ++x) hint_attrs.push_back(screen_attr(x, 24));
    return answer_from_script();
}

class QuickRun : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root() + ";D=" + other.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        settings_reset_defaults();
        system_settings_t& s = system_settings;
        std::strcpy(s.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        std::strcpy(s.Backup_path, "C:\\DUKE_BAK");
        std::strcpy(s.DefPath, "C:\\MAPS");
        s.Pause_after = 0;
        s.Selected = 4;
        tree.write("PROG/MUVO", "");
        std::strcpy(program_path, "C:\\PROG\\MUVO");
        set_own_program_path(program_path);

        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + tree.root() + "/record.txt'\n";
        ::chmod(tree.write("DUKE3D/DUKE3D.EXE", script).c_str(), 0755);
        for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON"})
            tree.write(std::string("DUKE3D/") + name, std::string("standard ") + name);
        tree.mkdir("DUKE_BAK");
        tree.write("MAPS/MYMAP.MAP", "map");
        tree.write("MAPS/MYMAP.TXT", "about it");
        tree.write("MAPS/PACK.ZIP", "not looked at");
        tree.write("MAPS/README.TXT", "not listed");
        tree.mkdir("MAPS/SUB");
        other.write("OTHER.MAP", "d");

        reset_text_screen();
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
        clear_answers();
        hint_attrs.clear();
        key_poll_hook = answer_keeping_hint;
    }
    void TearDown() override {
        end_answering();
        std::free(last_dos_screen);
        last_dos_screen = nullptr;
    }

    void run(std::deque<key_code> keys) {
        answers = std::move(keys);
        quick_run();
        EXPECT_TRUE(answers.empty()) << "a scripted key was not asked for";
    }

    temp_tree tree, other;
};

TEST_F(QuickRun, StartsInTheDefaultDirectoryListingMapsPackagesAndFolders) {
    run({key_esc});
    ASSERT_EQ(screens_at_wait.size(), 1u);
    const std::string& screen = screens_at_wait[0];
    EXPECT_NE(screen.find("Quick run"), std::string::npos);
    EXPECT_NE(screen.find("C:\\MAPS\\*.*"), std::string::npos) << screen;
    for (const char* listed : {"MYMAP.MAP", "PACK.ZIP", "SUB", ".."})
        EXPECT_NE(screen.find(listed), std::string::npos) << listed;
    EXPECT_EQ(screen.find("README.TXT"), std::string::npos);
    EXPECT_EQ(screen.find("MYMAP.TXT"), std::string::npos);
    EXPECT_STREQ(quick_slot.Map_path, "C:\\MAPS\\");

    // The hint under the picker, over 78 columns in its own colour.
    const std::string row = screen.substr(screen.rfind('\n') + 1);
    EXPECT_EQ(row.substr(1), quick_run_hint);
    EXPECT_EQ(hint_attrs[0], 0x1F);
    for (int x = 1; x < 79; ++x) EXPECT_EQ(hint_attrs[x], 0x4F) << x;
    EXPECT_EQ(hint_attrs[79], 0x1F);
}

TEST_F(QuickRun, F2PlaysTheFileUnderTheBarAndRemembersIt) {
    // Afterwards the picker and its bar are where they were: Enter takes the same file.
    run({'M', key_f2, key_enter, key_esc});
    EXPECT_EQ(tree.read("record.txt"), "-map MYMAP.MAP\n");
    ASSERT_EQ(screens_at_wait.size(), 4u);
    EXPECT_NE(screens_at_wait[3].find("Setup 5 with MYMAP.MAP"), std::string::npos) << screens_at_wait[3];
    EXPECT_STREQ(quick_slot.Map_path, "C:\\MAPS\\MYMAP.MAP");
    EXPECT_FALSE(settings_changed) << "the settings are saved before the play";
    EXPECT_TRUE(tree.exists("PROG/MUVO.DAT"));
    EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP"));

    // The next quick run starts where the last file was.
    std::remove(tree.host("record.txt").c_str());
    screens_at_wait.clear();
    run({'S', key_f2, key_esc});  // on a folder F2 does nothing
    EXPECT_FALSE(tree.exists("record.txt"));
    EXPECT_NE(screens_at_wait[0].find("C:\\MAPS\\*.*"), std::string::npos);
}

TEST_F(QuickRun, F3AndAltF7ShowTheTexts) {
    for (key_code key : {key_f3, key_alt_f7}) {
        screens_at_wait.clear();
        run({'M', key, key_esc, key_esc});  // the viewer, then the picker
        ASSERT_EQ(screens_at_wait.size(), 4u);
        EXPECT_NE(screens_at_wait[2].find("about it"), std::string::npos) << screens_at_wait[2];
        EXPECT_NE(screens_at_wait[3].find("Quick run"), std::string::npos) << "back in the picker";
        EXPECT_STREQ(quick_slot.Map_path, "C:\\MAPS\\MYMAP.MAP");
        EXPECT_TRUE(settings_changed);
    }
}

TEST_F(QuickRun, F11OpensTheQuickRunSetup) {
    run({key_f11, key_esc, key_esc});
    ASSERT_GE(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[1].find("Quick run setup"), std::string::npos) << screens_at_wait[1];
    EXPECT_TRUE(settings_changed);
}

// A file field of the setup opens a picker of its own: it lists what its mask asks for, not only
// the quick run's maps and packages.
TEST_F(QuickRun, TheSetupsFilePickerIsItsOwn) {
    tree.write("MAPS/ADDON.GRP", "grp");
    std::deque<key_code> keys{key_f11};
    for (int i = 0; i < 8; ++i) keys.push_back(key_down);  // to "Group file:"
    for (key_code k : {key_enter, key_esc, key_esc, key_esc}) keys.push_back(k);
    run(keys);
    const std::string* picker = nullptr;
    for (const std::string& screen : screens_at_wait)
        if (screen.find("\xCD Group file: \xCD") != std::string::npos) picker = &screen;
    ASSERT_NE(picker, nullptr) << "the field's picker did not open";
    EXPECT_NE(picker->find("ADDON.GRP"), std::string::npos) << *picker;
}

std::vector<std::string> tall_screens;  // the whole screen at each wait

key_code answer_keeping_whole_screen() {
    tall_screens.push_back(screen_text(screen_rows()));
    return answer_from_script();
}

std::string line_of(const std::string& screen, int row) {
    size_t at = 0;
    for (int r = 0; r < row; ++r) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
}

// A tall terminal gives the picker its lines: the frame ends above the hint, which is on the last
// row and clickable there; the screen is 25 rows again afterwards.
TEST_F(QuickRun, TakesTheHeightOfTheTerminal) {
    for (int lines : {25, 40, 60}) {
        SCOPED_TRACE(lines);
        video_set_terminal_lines(lines);
        tall_screens.clear();
        clear_answers();
        key_poll_hook = answer_keeping_whole_screen;
        // "F11:Setup" on the hint opens the setup; Esc closes it, Esc ends the quick run.
        run({click_at(25, lines - 1), key_esc, key_esc});
        ASSERT_EQ(tall_screens.size(), 3u);
        const std::string& s = tall_screens[0];
        EXPECT_EQ(static_cast<int>(std::count(s.begin(), s.end(), '\n')), lines - 1) << s;
        EXPECT_EQ(line_of(s, lines - 1).substr(1), quick_run_hint) << s;
        EXPECT_NE(line_of(s, lines - 3).find("C:\\MAPS\\*.*"), std::string::npos) << "the path line" << s;
        EXPECT_NE(line_of(s, lines - 2).find("\xBC"), std::string::npos) << "the frame's last row" << s;
        EXPECT_NE(tall_screens[1].find("Quick run setup"), std::string::npos) << tall_screens[1];
        EXPECT_EQ(screen_rows(), 25) << "the screen is 25 rows again";
    }
    video_set_terminal_lines(25);
}

// What the quick run shows at a wait: its height, the text under the bar, the whole screen.
struct quick_look {
    int rows;
    std::string bar, text;
};
std::vector<quick_look> quick_looks;

key_code answer_looking() {
    quick_look l{screen_rows(), "", screen_text(screen_rows())};
    for (int y = 0; y < l.rows && l.bar.empty(); ++y)
        for (int x = 0; x < 80 && l.bar.empty(); ++x)
            if (screen_attr(x, y) == 0x70) l.bar = screen_row(y, x + 1, 12);
    quick_looks.push_back(l);
    return answer_from_script();
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A resize while the quick run is open gives it the new height with its hint on the new last row
// (and nowhere else), the bar on the same file.
TEST_F(QuickRun, AResizeRedrawsItAtTheNewHeightWithTheBarKept) {
    quick_looks.clear();
    key_poll_hook = answer_looking;
    run({key_down, resize_to(40), key_down, resize_to(60), resize_to(25), key_esc});
    const struct {
        int rows;
        const char* bar;
    } expected[] = {{25, "..          "}, {25, "SUB         "}, {40, "SUB         "},
                    {40, "MYMAP.MAP   "}, {60, "MYMAP.MAP   "}, {25, "MYMAP.MAP   "}};
    ASSERT_EQ(quick_looks.size(), std::size(expected));
    for (size_t i = 0; i < quick_looks.size(); ++i) {
        SCOPED_TRACE(i);
        const quick_look& l = quick_looks[i];
        EXPECT_EQ(l.rows, expected[i].rows);
        EXPECT_EQ(l.bar, expected[i].bar);
        EXPECT_EQ(line_of(l.text, l.rows - 1).substr(1), quick_run_hint) << l.text;
        EXPECT_EQ(count_of(l.text, quick_run_hint), 1u) << "the hint is only on the last row" << l.text;
        EXPECT_NE(line_of(l.text, l.rows - 2).find("\xBC"), std::string::npos) << "the frame's last row" << l.text;
    }
    EXPECT_EQ(screen_rows(), 25);
    video_set_terminal_lines(25);
}

// A form opened from a tall quick run sits in the middle of it.
TEST_F(QuickRun, AFormOpenedFromATallQuickRunIsCentred) {
    for (const auto& c : {std::pair{25, 6}, std::pair{40, 14}, std::pair{60, 24}}) {
        SCOPED_TRACE(c.first);
        video_set_terminal_lines(c.first);
        clear_answers();
        run({key_f11, key_esc, key_esc});
        ASSERT_EQ(screens_at_wait.size(), 3u);
        const std::string& form = screens_at_wait[1];
        EXPECT_NE(line_of(form, c.second).find("Quick run setup"), std::string::npos) << form;
    }
    video_set_terminal_lines(25);
}

// The hint line at column 1 of row 24: "F11:Setup" from column 23, "ESC:Back" from column 49.
TEST_F(QuickRun, TheHintsLabelsAreClickable) {
    run({click_at(25, 24), key_esc, click_at(8, 23), click_at(56, 24)});
    ASSERT_GE(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[1].find("Quick run setup"), std::string::npos) << screens_at_wait[1];
}

TEST_F(QuickRun, AltLetterStillChangesTheDrive) {
    run({alt_letter_key('D'), key_esc});
    ASSERT_EQ(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[1].find("OTHER.MAP"), std::string::npos) << screens_at_wait[1];
}

TEST_F(QuickRun, EnterOnAMapCopiesTheQuickRunIntoTheSelectedSlot) {
    quick_slot.Map_skill = 4;
    std::strcpy(quick_slot.Map_group, "C:\\X.GRP");
    map_slot& slot = map_slots[4];
    std::strcpy(slot.Map_pgm.Path, "C:\\TOOLS\\F5.EXE");
    slot.Map_pgm.Args = static_cast<char*>(std::malloc(8));
    std::strcpy(slot.Map_pgm.Args, "<MAP>");
    slot.Map_level = 7;

    // Esc at the question changes nothing.
    run({'M', key_enter, key_esc});
    EXPECT_NE(screens_at_wait.back().find("Setup 5 with MYMAP.MAP (Y/N) ?>Y"), std::string::npos);
    EXPECT_EQ(slot.Map_level, 7);
    EXPECT_FALSE(settings_changed);

    run({'M', key_enter, key_enter});
    EXPECT_STREQ(slot.Map_path, "C:\\MAPS\\MYMAP.MAP");
    EXPECT_EQ(slot.Map_skill, 4);
    EXPECT_EQ(slot.Map_level, 0);
    EXPECT_STREQ(slot.Map_group, "C:\\X.GRP");
    EXPECT_STREQ(slot.Map_pgm.Path, "") << "the slot's F5 program is emptied";
    EXPECT_EQ(slot.Map_pgm.Args, nullptr);
    EXPECT_TRUE(settings_changed);
}

TEST_F(QuickRun, EnterOnAPackageAsksNothing) {
    run({'P', key_enter});
    EXPECT_EQ(screens_at_wait.size(), 2u) << screens_at_wait.back();
    EXPECT_STREQ(map_slots[4].Map_path, "");
    EXPECT_FALSE(settings_changed);
}

}  // namespace

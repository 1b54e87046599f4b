// Alt-F3: choosing a numbered copy of the selected map in the picker and copying it back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "forms/window.h"
#include "frontend/map_backups.h"
#include "frontend/settings.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// Each test runs recover_map_backup against real files in a temporary tree mounted as C:. Keys
// come from the queue answers, one for each wait, and screens_at_wait keeps the screen text at
// each wait, so its size shows how many questions were asked.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root());
        settings_reset_defaults();
        std::strcpy(system_settings.Backup_path, "C:\\BAK");
        // Must be the index of the map_slots entry filled below, since the recovery works on the
        // selected slot.
        system_settings.Selected = 2;
        std::strcpy(map_slots[2].Map_path, "C:\\MAPS\\MYMAP.MAP");
        tree.write("MAPS/MYMAP.MAP", "current");
        tree.write("BAK/MYMAP.000", "newest copy");
        tree.write("BAK/MYMAP.001", "older copy");
        tree.write("BAK/OTHER.000", "another map");
        // A global that a successful recovery sets to true, so it is cleared before each test.
        skip_next_map_backup = false;

        start_answering(answer_from_script);
    }
    void TearDown() override { end_answering(); }

    temp_tree tree;
};

TEST_F(Recovery, ChosenCopyReplacesTheMap) {
    // Down moves from MYMAP.000 to MYMAP.001, the first Enter picks it, and the second accepts the
    // Y already standing in the question.
    answers = {key_down, key_enter, key_enter};
    recover_map_backup();
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(screens_at_wait.size(), 3u);
    const std::string& picker = screens_at_wait[0];
    EXPECT_NE(picker.find("Select backup to recover"), std::string::npos) << picker;
    EXPECT_NE(picker.find("MYMAP.000"), std::string::npos) << picker;
    EXPECT_EQ(picker.find("OTHER.000"), std::string::npos) << "another map's copies are offered";
    // "newest copy" is 11 bytes long.
    EXPECT_NE(picker.find(" 11 "), std::string::npos) << "no exact size column: " << picker;
    EXPECT_NE(screens_at_wait[2].find("Restore backup to .MAP file (Y/N) ?>Y"), std::string::npos);

    EXPECT_EQ(tree.read("MAPS/MYMAP.MAP"), "older copy");
    EXPECT_TRUE(skip_next_map_backup);
    // The recovery adds the closing backslash to the setting itself.
    EXPECT_STREQ(system_settings.Backup_path, "C:\\BAK\\");
    EXPECT_EQ(top_window, nullptr);
}

TEST_F(Recovery, EscOrNoChangesNothing) {
    // Esc in the picker, then N and Esc at the question after a copy was picked.
    const std::vector<std::deque<key_code>> scripts = {{key_esc}, {key_enter, 'n'}, {key_enter, key_esc}};
    for (const auto& script : scripts) {
        answers = script;
        recover_map_backup();
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(tree.read("MAPS/MYMAP.MAP"), "current");
        EXPECT_FALSE(skip_next_map_backup);
    }
}

TEST_F(Recovery, FailedCopyIsReported) {
    ::chmod(tree.host("MAPS/MYMAP.MAP").c_str(), 0444);
    // The third key answers the failure message.
    answers = {key_enter, key_enter, key_esc};
    recover_map_backup();
    ASSERT_EQ(screens_at_wait.size(), 3u);
    EXPECT_NE(screens_at_wait[2].find("Backup recover failed"), std::string::npos) << screens_at_wait[2];
    EXPECT_EQ(tree.read("MAPS/MYMAP.MAP"), "current");
    EXPECT_FALSE(skip_next_map_backup);
}

TEST_F(Recovery, NothingWithoutBackupDirectoryOrMap) {
    // No map, a package, and a name in which .MAP is not the last extension.
    const char* maps[] = {"", "C:\\MAPS\\MYMAP.ZIP", "C:\\MAPS\\MYMAP.MAP.BAK"};
    for (const char* map : maps) {
        std::strcpy(map_slots[2].Map_path, map);
        recover_map_backup();
    }
    // With a valid map again, only the empty backup directory can stop the recovery.
    std::strcpy(map_slots[2].Map_path, "C:\\MAPS\\MYMAP.MAP");
    system_settings.Backup_path[0] = '\0';
    recover_map_backup();
    EXPECT_TRUE(screens_at_wait.empty());
    EXPECT_EQ(tree.read("MAPS/MYMAP.MAP"), "current");
}

}  // namespace

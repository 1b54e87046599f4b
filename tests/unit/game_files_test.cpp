// The game's standard files: backup, the check for a complete backup, restoring with the clean-up
// of loose files, and the Alt-F5 / Alt-F6 dialogs.
#include "frontend/game_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "forms/window.h"
#include "frontend/packages.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/ordinary_user.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/size_limit.h"
#include "tests/unit/support/temp_drives.h"

namespace {

std::string row_of(const std::string& screen, int row) {
    size_t at = 0;
    for (int i = 0; i < row && at != std::string::npos; ++i) at = screen.find('\n', at) + 1;
    std::string line = screen.substr(at, screen.find('\n', at) - at);
    return line + std::string(80 - line.size(), ' ');
}

class GameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root() + ";D=" + tree.root());
        settings_reset_defaults();
        std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        std::strcpy(system_settings.Backup_path, "C:\\DUKE_BAK");
        tree.write("DUKE3D/DUKE3D.EXE", "game");
        for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON"})
            tree.write(std::string("DUKE3D/") + name, std::string("standard ") + name);
        tree.write("DUKE3D/DEMO1.DMO", "demo one");
        tree.mkdir("DUKE_BAK");

        start_answering(answer_from_script);
    }
    void TearDown() override { end_answering(); }

    std::set<std::string> names_in(const std::string& relative) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tree.host(relative)))
            names.insert(e.path().filename().string());
        return names;
    }

    // The state of a directory: every name with its content.
    std::vector<std::string> snapshot(const std::string& relative) const {
        std::vector<std::string> out;
        for (const auto& name : names_in(relative)) out.push_back(name + "=" + tree.read(relative + "/" + name));
        return out;
    }

    void make_backup() {
        for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON"})
            tree.write(std::string("DUKE_BAK/") + name, std::string("backup ") + name);
    }

    temp_tree tree;
};

TEST_F(GameFiles, BackupCopiesTheStandardFilesAndTheDemosThereAre) {
    EXPECT_EQ(game_files_backed_up(), 0);
    ASSERT_EQ(backup_game_files(), 1);
    // The list of what was copied goes with it.
    EXPECT_EQ(names_in("DUKE_BAK"),
              (std::set<std::string>{"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON", "DEMO1.DMO", "MUVOBAK.LST"}));
    EXPECT_EQ(tree.read("DUKE_BAK/USER.CON"), "standard USER.CON");
    EXPECT_EQ(tree.read("DUKE_BAK/DEMO1.DMO"), "demo one");
    EXPECT_STREQ(system_settings.Backup_path, "C:\\DUKE_BAK\\");
    EXPECT_EQ(game_files_backed_up(), 1);
}

TEST_F(GameFiles, BackupStopsAtTheFirstStandardFileThatCannotBeCopied) {
    std::remove(tree.host("DUKE3D/DEFS.CON").c_str());
    tree.mkdir("DUKE3D/DEFS.CON");  // there, but no file to copy
    EXPECT_EQ(backup_game_files(), 0);
    EXPECT_EQ(std::string(backup_failure()).rfind("C:\\DUKE3D\\DEFS.CON: ", 0), 0u) << backup_failure();
    // A backup in part would count as one where the names are looked for: nothing is left.
    EXPECT_EQ(names_in("DUKE_BAK"), (std::set<std::string>{}));
    EXPECT_EQ(game_files_backed_up(), 0);
}

TEST_F(GameFiles, StandardFilesThatArePartOfTheGroupFileAreListedAbsentAndStayAbsent) {
    for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON", "DEMO1.DMO"})
        std::remove(tree.host(std::string("DUKE3D/") + name).c_str());
    tree.write("DUKE3D/DUKE3D.GRP", "the group");
    const std::set<std::string> before = names_in("DUKE3D");
    ASSERT_EQ(backup_game_files(), 1);
    EXPECT_NE(tree.read("DUKE_BAK/MUVOBAK.LST").find("game.con absent"), std::string::npos);
    EXPECT_EQ(game_files_backed_up(), 1);
    // A package brought its own; bringing the game back leaves the directory as it was.
    tree.write("DUKE3D/GAME.CON", "the package's");
    tree.write("DUKE3D/DUKE.RTS", "the package's");
    ASSERT_EQ(restore_game_files(), 1);
    EXPECT_EQ(names_in("DUKE3D"), before);
    EXPECT_EQ(tree.read("DUKE3D/DUKE3D.GRP"), "the group");
}

TEST_F(GameFiles, BackupFailsWithoutAUsableBackupDirectory) {
    EXPECT_EQ(backup_game_files(), 1);

    // A read-only copy in the backup directory cannot be replaced.
    ::chmod(tree.host("DUKE_BAK/GAME.CON").c_str(), 0444);
    EXPECT_EQ(backup_game_files(), 0);

    // A backup directory that is not there is made.
    std::strcpy(system_settings.Backup_path, "C:\\NO_SUCH\\BAK");
    EXPECT_EQ(backup_game_files(), 1);
    EXPECT_TRUE(tree.exists("NO_SUCH/BAK/GAME.CON"));

    // The game directory itself is no backup: every copy would be onto its own source.
    std::strcpy(system_settings.Backup_path, "D:\\duke3d\\");
    EXPECT_EQ(backup_game_files(), 0);
    EXPECT_EQ(tree.read("DUKE3D/USER.CON"), "standard USER.CON");

    for (const char* empty_one : {"Backup_path", "Duke_path"}) {
        std::filesystem::remove_all(tree.host("DUKE_BAK"));
        SetUp();
        std::strcpy(std::strcmp(empty_one, "Duke_path") == 0 ? system_settings.Duke_path : system_settings.Backup_path,
                    "");
        EXPECT_EQ(backup_game_files(), 0) << empty_one;
        EXPECT_EQ(game_files_backed_up(), 0) << empty_one;
        EXPECT_EQ(restore_game_files(), 0) << empty_one;
        EXPECT_TRUE(names_in("DUKE_BAK").empty()) << empty_one;
    }
}

TEST_F(GameFiles, BackupFailsInAReadOnlyDirectory) {
    ::chmod(tree.host("DUKE_BAK").c_str(), 0555);
    EXPECT_EQ(as_ordinary_user(tree.root(),
                               [] {
                                   if (backup_game_files() != 0) return std::string("the backup was reported as made");
                                   if (game_files_backed_up() != 0)
                                       return std::string("an empty backup directory counts as a backup");
                                   return std::string();
                               }),
              "");
    EXPECT_TRUE(names_in("DUKE_BAK").empty());
}

TEST_F(GameFiles, BackedUpMeansAllFourStandardNamesOfAnyKind) {
    tree.write("DUKE_BAK/DUKE.RTS", "");
    tree.write("DUKE_BAK/GAME.CON", "");
    tree.write("DUKE_BAK/.hidden", "");
    tree.write("DUKE_BAK/DEFS.CON", "");
    EXPECT_EQ(game_files_backed_up(), 0);
    tree.mkdir("DUKE_BAK/USER.CON");  // a directory entry counts too
    EXPECT_EQ(game_files_backed_up(), 1);
    ::chmod(tree.host("DUKE_BAK/GAME.CON").c_str(), 0444);
    EXPECT_EQ(game_files_backed_up(), 1);

    // The game's own files are never their own backup, under any name of the directory.
    for (const char* same : {"C:\\DUKE3D", "c:\\duke3d\\", "D:\\DUKE3D\\"}) {
        std::strcpy(system_settings.Backup_path, same);
        EXPECT_EQ(game_files_backed_up(), 0) << same;
    }
}

TEST_F(GameFiles, RestoreCleansUpAndBringsBackOnlyTheStandardNames) {
    make_backup();
    tree.write("DUKE_BAK/DEMO3.DMO", "backup demo three");
    tree.write("DUKE_BAK/EXTRA.CON", "not a standard name");
    tree.write("DUKE_BAK/MYMAP.000", "a map backup");
    for (const char* loose : {"MYMAP.CON", "TILES014.ART", "SOUND.VOC", "MUSIC.MID", "INTRO.ANM", "Lower.con"})
        tree.write(std::string("DUKE3D/") + loose, "loose");
    tree.write("DUKE3D/USER.CON", "a package's user.con");
    tree.write("DUKE3D/RO.CON", "read-only");
    ::chmod(tree.host("DUKE3D/RO.CON").c_str(), 0444);
    tree.mkdir("DUKE3D/SUB.CON");
    for (const char* kept : {"README.TXT", "MYMAP.MAP", "DEMO2.DMO", "TILES.DAT", "ART.TXT"})
        tree.write(std::string("DUKE3D/") + kept, "kept");

    ASSERT_EQ(restore_game_files(), 1);
    EXPECT_EQ(
        names_in("DUKE3D"),
        (std::set<std::string>{"DUKE3D.EXE", "DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON", "DEMO1.DMO", "DEMO3.DMO",
                               "SUB.CON", "README.TXT", "MYMAP.MAP", "DEMO2.DMO", "TILES.DAT", "ART.TXT"}));
    EXPECT_EQ(tree.read("DUKE3D/USER.CON"), "backup USER.CON");
    EXPECT_EQ(tree.read("DUKE3D/DUKE.RTS"), "backup DUKE.RTS");
    EXPECT_EQ(tree.read("DUKE3D/DEMO3.DMO"), "backup demo three");
    EXPECT_EQ(tree.read("DUKE3D/DEMO1.DMO"), "demo one") << "a demo missing from the backup is left alone";
}

TEST_F(GameFiles, RestoreWithoutACompleteBackupDeletesNothing) {
    make_backup();
    std::remove(tree.host("DUKE_BAK/DEFS.CON").c_str());
    tree.write("DUKE3D/TILES014.ART", "loose");
    const auto before = snapshot("DUKE3D");
    EXPECT_EQ(restore_game_files(), 0);
    EXPECT_EQ(snapshot("DUKE3D"), before);

    std::strcpy(system_settings.Backup_path, "C:\\DUKE3D\\");  // the game directory holds no backup
    EXPECT_EQ(restore_game_files(), 0);
    EXPECT_EQ(snapshot("DUKE3D"), before);
}

TEST_F(GameFiles, RestoreStopsAtAFailedCopyBack) {
    make_backup();
    // A standard name that cannot be written in the game directory (a directory is in the way).
    std::remove(tree.host("DUKE3D/DEFS.CON").c_str());
    tree.mkdir("DUKE3D/DEFS.CON");
    EXPECT_EQ(restore_game_files(), 0);
    EXPECT_EQ(tree.read("DUKE3D/GAME.CON"), "backup GAME.CON");
    EXPECT_FALSE(tree.exists("DUKE3D/USER.CON")) << "copying went on after the failure";
}

TEST_F(GameFiles, DeleteFiles) {
    const struct {
        const char* directory;
        const char* mask;
        std::set<std::string> left;
    } cases[] = {
        {"C:\\WORK\\", "*.con", {"A.MAP", "TILES001.ART", "SUB", "B.TXT"}},
        {"C:\\WORK", "*.CON", {"A.MAP", "TILES001.ART", "SUB", "B.TXT"}},  // no backslash: still the directory
        {"C:\\WORK\\", "tiles*.art", {"A.MAP", "X.CON", "RO.CON", "SUB", "B.TXT"}},
        {"C:\\WORK\\", "*.*", {"SUB"}},
        {"C:\\WORK\\", "*.voc", {"A.MAP", "X.CON", "RO.CON", "TILES001.ART", "SUB", "B.TXT"}},
        {"C:\\NOWHERE\\", "*.*", {"A.MAP", "X.CON", "RO.CON", "TILES001.ART", "SUB", "B.TXT"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(tree.host("WORK"));
        for (const char* name : {"A.MAP", "X.CON", "RO.CON", "TILES001.ART", "B.TXT", "SUB/IN.CON"})
            tree.write(std::string("WORK/") + name, "x");
        ::chmod(tree.host("WORK/RO.CON").c_str(), 0444);
        delete_files(c.directory, c.mask);
        EXPECT_EQ(names_in("WORK"), c.left) << c.directory << " " << c.mask;
        EXPECT_TRUE(tree.exists("WORK/SUB/IN.CON")) << "a subdirectory's files were touched";
    }
}

TEST_F(GameFiles, BackupDukeDialog) {
    answers = {key_enter, key_esc};
    backup_duke();
    ASSERT_EQ(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[0].find("Backup .CON and .RTS files (Y/N) ?>Y"), std::string::npos);
    // At the wait the window is on screen: its title in its top frame line, the text at (2, 1).
    EXPECT_NE(row_of(screens_at_wait[1], 10).find("Backing up DUKE files"), std::string::npos);
    EXPECT_EQ(row_of(screens_at_wait[1], 11).substr(22, 9), "Backup ok");
    EXPECT_EQ(names_in("DUKE_BAK").size(), 6u);  // with the list of what was copied
    EXPECT_EQ(top_window, nullptr);

    // Esc at the question changes nothing.
    std::filesystem::remove_all(tree.host("DUKE_BAK"));
    tree.mkdir("DUKE_BAK");
    screens_at_wait.clear();
    answers = {key_esc};
    backup_duke();
    EXPECT_EQ(screens_at_wait.size(), 1u);
    EXPECT_TRUE(names_in("DUKE_BAK").empty());

    // A failed backup: the window goes, the error box says so.
    std::remove(tree.host("DUKE3D/GAME.CON").c_str());
    tree.mkdir("DUKE3D/GAME.CON");
    screens_at_wait.clear();
    answers = {'y', key_esc};
    backup_duke();
    ASSERT_EQ(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[1].find("Backup of DUKE files failed"), std::string::npos);
    EXPECT_EQ(screens_at_wait[1].find("Backing up DUKE files"), std::string::npos);
}

TEST_F(GameFiles, CleanupDukeDialog) {
    make_backup();
    tree.write("DUKE3D/TILES014.ART", "loose");
    answers = {key_enter, ' '};
    cleanup_duke();
    ASSERT_EQ(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[0].find("Restore .CON and .RTS files, remove new art and sounds (Y/N) ?>Y"),
              std::string::npos);
    EXPECT_NE(screens_at_wait[1].find("Restoring DUKE files"), std::string::npos);
    EXPECT_NE(screens_at_wait[1].find("Restore ok"), std::string::npos);
    EXPECT_FALSE(tree.exists("DUKE3D/TILES014.ART"));
    EXPECT_EQ(tree.read("DUKE3D/GAME.CON"), "backup GAME.CON");

    // Without a complete backup nothing is deleted and the failure box shows.
    std::remove(tree.host("DUKE_BAK/USER.CON").c_str());
    tree.write("DUKE3D/TILES014.ART", "loose");
    const auto before = snapshot("DUKE3D");
    screens_at_wait.clear();
    answers = {'j', key_esc};
    cleanup_duke();
    ASSERT_EQ(screens_at_wait.size(), 2u);
    EXPECT_NE(screens_at_wait[1].find("Cleanup of DUKE failed"), std::string::npos);
    EXPECT_EQ(snapshot("DUKE3D"), before);

    screens_at_wait.clear();
    answers = {'n'};
    make_backup();
    cleanup_duke();
    EXPECT_EQ(snapshot("DUKE3D"), before);
}

TEST_F(GameFiles, DialogsNeedBothPaths) {
    // No question at all: a wait would fail the test.
    std::strcpy(system_settings.Backup_path, "");
    backup_duke();
    cleanup_duke();
    SetUp();
    std::strcpy(system_settings.Duke_path, "");
    backup_duke();
    cleanup_duke();
    EXPECT_TRUE(screens_at_wait.empty());
}

}  // namespace

TEST_F(GameFiles, OnlyACompleteBackupCountsAndAFailedOneKeepsThePrevious) {
    const std::string big(47167, 'u');
    tree.write("DUKE3D/USER.CON", big);
    ASSERT_EQ(backup_game_files(), 1);
    const auto complete = snapshot("DUKE_BAK");

    // The disk fills up while a new backup is made: the one before stays whole and counts.
    tree.write("DUKE3D/USER.CON", big + "changed");
    {
        file_size_limit full(8192);
        EXPECT_EQ(backup_game_files(), 0);
    }
    EXPECT_EQ(snapshot("DUKE_BAK"), complete);
    EXPECT_EQ(game_files_backed_up(), 1);

    // A copy cut afterwards (or by an older copy) is no backup: nothing is restored from it.
    ::truncate(tree.host("DUKE_BAK/USER.CON").c_str(), 8192);
    EXPECT_EQ(game_files_backed_up(), 0);
    const auto game = snapshot("DUKE3D");
    EXPECT_EQ(restore_game_files(), 0);
    EXPECT_EQ(snapshot("DUKE3D"), game);
}

TEST_F(GameFiles, ABackupListOfTheOlderHashStillCounts) {
    ASSERT_EQ(backup_game_files(), 1);
    EXPECT_EQ(tree.read("DUKE_BAK/MUVOBAK.LST").rfind("MUVOBAK 2\n", 0), 0u) << "the list names its hash";
    // Written by an earlier version: no version line, the older 64-bit mix.
    const std::string older =
        "DUKE.RTS 17 232dd61a372a30db\nGAME.CON 17 9cc31aaafbcd7028\nDEFS.CON 17 c6e32d7e35f06496\n"
        "USER.CON 17 30c881486f26d2c4\nDEMO1.DMO 8 03f8789bc877a4a5\n";
    tree.write("DUKE_BAK/MUVOBAK.LST", older);
    EXPECT_EQ(game_files_backed_up(), 1);
    tree.write("DUKE_BAK/DEMO1.DMO", "demo ONE");  // same length, other bytes
    EXPECT_EQ(game_files_backed_up(), 0);
    tree.write("DUKE_BAK/DEMO1.DMO", "demo one");
    tree.write("DUKE_BAK/MUVOBAK.LST", "MUVOBAK 2\n" + older);  // the older digests under the new hash
    EXPECT_EQ(game_files_backed_up(), 0);
}

TEST_F(GameFiles, ALinkToTheGameDirectoryIsNoBackupDirectory) {
    ASSERT_EQ(::symlink(tree.host("DUKE3D").c_str(), tree.host("LINKED").c_str()), 0);
    std::strcpy(system_settings.Backup_path, "C:\\LINKED");
    const auto game = snapshot("DUKE3D");
    EXPECT_EQ(backup_game_files(), 0);
    EXPECT_EQ(game_files_backed_up(), 0);
    EXPECT_EQ(restore_game_files(), 0);
    EXPECT_EQ(snapshot("DUKE3D"), game);
}

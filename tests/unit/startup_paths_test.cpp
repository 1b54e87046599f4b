/*
 * Checks how change_to_dir moves the current DOS drive and directory, and how startup_paths_init
 * then sets startup_dir, program_path and help_path. The fixture fills two temporary trees and
 * mounts them as C and D before each test, and current_dir reads the outcome back. The startup
 * tests change directory first, because startup_dir is taken from the place that is current at the
 * call.
 */
#include "frontend/startup_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

namespace {

std::string current_dir() {
    char cwd[128] = "";
    dos_getcwd(0, cwd, sizeof cwd);
    return std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":\\" + cwd;
}

class StartupPaths : public ::testing::Test {
protected:
    void SetUp() override {
        c.mkdir("TOOLS");
        d.write("GAMES/DUKE3D/E1L1.MAP", "map");
        d.write("ROOT.TXT", "text");
        mount_drives("C=" + c.root() + ";D=" + d.root());
    }
    temp_tree c, d;
};

TEST_F(StartupPaths, ChangeToDirTakesDriveAndDirectory) {
    const struct {
        const char* path;
        int result;
        const char* current;
    } cases[] = {
        {"D:\\GAMES\\DUKE3D\\E1L1.MAP", 0, "D:\\GAMES\\DUKE3D"},
        {"D:\\GAMES\\", 0, "D:\\GAMES"},
        {"d:\\games\\duke3d", 0, "D:\\GAMES\\DUKE3D"},
        {"D:\\", 0, "D:\\"},
        {"D:\\ROOT.TXT", 0, "D:\\"},
        {"C:\\TOOLS", 0, "C:\\TOOLS"},
        {"", 0, "C:\\"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.path);
        mount_drives("C=" + c.root() + ";D=" + d.root());
        EXPECT_EQ(change_to_dir(t.path), t.result);
        EXPECT_EQ(current_dir(), t.current);
    }
}

TEST_F(StartupPaths, ChangeToAMissingDirectoryFails) {
    // The drive changes first, as DOS does it; its directory stays.
    EXPECT_NE(change_to_dir("D:\\NOWHERE"), 0);
    EXPECT_EQ(current_dir(), "D:\\");
    EXPECT_NE(change_to_dir("Q:\\GAMES"), 0);
    EXPECT_EQ(current_dir(), "D:\\");
}

TEST_F(StartupPaths, ChangingDirectoryKeepsTheOtherDrivesDirectory) {
    ASSERT_EQ(change_to_dir("D:\\GAMES"), 0);
    ASSERT_EQ(change_to_dir("C:\\TOOLS"), 0);
    ASSERT_EQ(dos_setdrive(4), 0);
    EXPECT_EQ(current_dir(), "D:\\GAMES");
}

TEST_F(StartupPaths, OutsideEveryDriveTheStartDirectoryStandsForTheProgram) {
    ASSERT_EQ(change_to_dir("D:\\GAMES\\DUKE3D"), 0);
    ASSERT_EQ(dos_program_path(), "");  // the test program lies outside both drives
    startup_paths_init();
    EXPECT_STREQ(startup_dir, "D:\\GAMES\\DUKE3D");
    EXPECT_STREQ(program_path, "D:\\GAMES\\DUKE3D");
    // The help file's name replaces the last part of program_path, so DUKE3D is dropped here as a
    // program's file name would be.
    EXPECT_STREQ(help_path, "D:\\GAMES\\MUVO.HLP");
}

TEST_F(StartupPaths, HelpFileLiesBesideTheProgram) {
    std::string exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // Mounting the test program's own directory as E gives it a DOS path, so the fallback to the
    // start directory is not taken.
    mount_drives("C=" + c.root() + ";E=" + exe_dir);
    ASSERT_EQ(change_to_dir("C:\\TOOLS"), 0);
    startup_paths_init();
    EXPECT_STREQ(startup_dir, "C:\\TOOLS");
    std::string own = dos_program_path();
    ASSERT_EQ(own.compare(0, 3, "E:\\"), 0);
    EXPECT_EQ(program_path, own);
    EXPECT_STREQ(help_path, "E:\\MUVO.HLP");
}

}  // namespace

/*
 * Starts small scripts and shell commands through the DOS command layer and checks what comes
 * back: return value, exit status, errno, files on the mounted drive and cells of video memory.
 * The fixture mounts a temporary directory as drive C: and clears keys and screen before each
 * test, so nothing typed or drawn earlier shows up in the checks. Scripts are written to that
 * directory and made executable before they are started, and they leave their results there for
 * the test to read.
 */
#include "platform/dos_exec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace {

class dos_exec_test : public ::testing::Test {
protected:
    temp_tree tree;
    void SetUp() override {
        mount_drives("C=" + tree.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        bios_flush_keys();
        bios_set_video_mode(3);
    }
    // The environment belongs to the whole process, and one test points COMSPEC at interpreters
    // that cannot start; without this reset that value would outlast it.
    void TearDown() override { ::setenv("COMSPEC", "/bin/sh", 1); }

    // A stand-in program that records its arguments, one per line, and where it ran.
    void write_recorder(const std::string& relative) {
        // The pwd line starts record.txt afresh and the loop appends, so the file describes only
        // the latest run: working directory first, then one argument per line.
        std::string host = tree.write(relative,
                                      "#!/bin/sh\n"
                                      "out=\"" +
                                          tree.root() +
                                          "/record.txt\"\n"
                                          "pwd > \"$out\"\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n");
        ::chmod(host.c_str(), 0755);
    }
};

TEST_F(dos_exec_test, shell_syntax_in_names_runs_nothing_but_the_program) {
    write_recorder("TOOL.SH");
    const char* hostile[] = {"$(touch PWNED)", "`touch PWNED`", "a;touch PWNED", "a&touch PWNED", "it's", "*"};
    for (const char* word : hostile) {
        std::string command = std::string("C:\\TOOL.SH ") + word;
        int status = -1;
        ASSERT_EQ(dos_run_command(command.c_str(), &status), 0) << word;
        EXPECT_FALSE(tree.exists("PWNED")) << word;
        EXPECT_FALSE(tree.exists("PWNED'")) << word;
    }
    // The quote and the star reached the program as typed.
    std::string record = tree.read("record.txt");
    // Since each run overwrites the record, this reads the last word only; a star alone on its
    // line was not expanded into file names.
    EXPECT_NE(record.find("\n*\n"), std::string::npos) << record;
}

TEST_F(dos_exec_test, dos_path_words_become_host_paths_and_others_stay) {
    write_recorder("BIN/TOOL.SH");
    tree.write("MAPS/E1L1.MAP", "x");
    ASSERT_EQ(dos_chdir("C:\\MAPS"), 0);
    int status = -1;
    ASSERT_EQ(dos_run_command("C:\\BIN\\TOOL.SH C:\\MAPS\\E1L1.MAP -map /x E1L1.MAP C:\\NOPE.MAP", &status), 0);
    EXPECT_EQ(status, 0);
    std::string record = tree.read("record.txt");
    std::string maps = tree.root() + "/MAPS";
    // The first line shows that the DOS current directory became the host one. E1L1.MAP exists
    // there but has no drive, so it stays as typed; C:\NOPE.MAP has a drive but no file, so it
    // stays too.
    EXPECT_EQ(record, maps + "\n" + maps + "/E1L1.MAP\n-map\n/x\nE1L1.MAP\nC:\\NOPE.MAP\n");
}

TEST_F(dos_exec_test, a_path_glued_to_the_group_or_con_switch_is_translated) {
    write_recorder("BIN/TOOL.SH");
    tree.write("MAPS/MY.CON", "x");
    int status = -1;
    ASSERT_EQ(dos_run_command("C:\\BIN\\TOOL.SH /xC:\\MAPS\\MY.CON /gC:\\NO.GRP /v1 /x", &status), 0);
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "\n/x" + tree.root() + "/MAPS/MY.CON\n/gC:\\NO.GRP\n/v1\n/x\n");
}

TEST_F(dos_exec_test, redirection_and_nul_keep_their_dos_meaning) {
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    int status = -1;
    ASSERT_EQ(dos_run_command("echo hello >C:\\OUT.TXT", &status), 0);
    EXPECT_EQ(tree.read("OUT.TXT"), "hello\n");
    ASSERT_EQ(dos_run_command("echo quiet > NUL", &status), 0);
    EXPECT_FALSE(tree.exists("NUL"));
}

TEST_F(dos_exec_test, exit_status_is_the_programs_own) {
    int status = -1;
    ASSERT_EQ(dos_run_command("exit 3", &status), 0);
    EXPECT_EQ(status, 3);
}

TEST_F(dos_exec_test, refusals_set_the_system_error) {
    int status;
    // Overwriting four blanks with "true" keeps the length at exactly dos_command_max, which is
    // still accepted; one more character gives E2BIG.
    std::string at_limit(dos_command_max, ' ');
    at_limit.replace(0, 4, "true");
    EXPECT_EQ(dos_run_command(at_limit.c_str(), &status), 0);
    std::string over = at_limit + "x";
    errno = 0;
    EXPECT_EQ(dos_run_command(over.c_str(), &status), -1);
    EXPECT_EQ(errno, E2BIG);

    ::setenv("COMSPEC", "", 1);
    errno = 0;
    EXPECT_EQ(dos_run_command("true", &status), -1);
    EXPECT_EQ(errno, ENOENT);

    ::setenv("COMSPEC", "/no/such/interpreter", 1);
    errno = 0;
    EXPECT_EQ(dos_run_command("true", &status), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(dos_exec_test, the_screen_the_program_left_is_in_video_memory) {
    std::string host = tree.write("DRAW.SH", "#!/bin/sh\nprintf '\\033[2J\\033[5;3HHELLO \\342\\226\\210'\n");
    ::chmod(host.c_str(), 0755);
    int status;
    ASSERT_EQ(dos_run_command("C:\\DRAW.SH", &status), 0);
    // The escape sequence counts from 1, so 5;3 is row 4, column 2 here. The three octal bytes are
    // UTF-8 for the full block, which is 0xDB in code page 437.
    EXPECT_EQ(screen_row(4, 2, 7), std::string("HELLO \xDB"));
}

TEST_F(dos_exec_test, stuffed_keys_are_typed_before_anything_else) {
    ASSERT_EQ(dos_chdir("C:\\"), 0);
    for (char c : std::string("abc")) bios_store_key(static_cast<uint8_t>(c));
    bios_store_key(0x1C0D);  // Enter
    int status;
    std::string host = tree.write("ASK.SH", "#!/bin/sh\nread line; echo \"$line\" > GOT.TXT\n");
    ::chmod(host.c_str(), 0755);
    ASSERT_EQ(dos_run_command("C:\\ASK.SH", &status), 0);
    EXPECT_EQ(tree.read("GOT.TXT"), "abc\n");
    EXPECT_FALSE(bios_key_ready(true));
}

TEST_F(dos_exec_test, console_text_reaches_the_emulation_first) {
    dos_console_write("\x1b[3;1H\x1b[0;33;41;1m");
    int status;
    ASSERT_EQ(dos_run_command("printf X", &status), 0);
    EXPECT_EQ(screen_row(2, 0, 1), "X");
    // Red background 4 goes in the high half; foreground 33 is colour 6, and bold adds 8, giving
    // 0xE.
    EXPECT_EQ(screen_attr(0, 2), 0x4E);
}

TEST_F(dos_exec_test, direct_start_reports_exit_code_and_missing_programs) {
    std::string host = tree.write("SETUP.PGM", "#!/bin/sh\nexit 4\n");
    ::chmod(host.c_str(), 0755);
    int code = -1;
    ASSERT_EQ(dos_exec_program("C:\\SETUP.PGM", &code), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(dos_exec_program("C:\\MISSING.PGM", &code), -1);
}

}  // namespace

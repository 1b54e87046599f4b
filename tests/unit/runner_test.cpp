// The program runner: stuffed keys, the pauses, failures and exit codes on the bottom line, the
// screen kept for F10, and where the runner leaves us.
#include "frontend/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/dos_files.h"
#include "platform/drives_host.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Every key the runner waits for comes from here; the screen at each wait is kept.

std::vector<uint16_t> drain_bios_keys() {
    // A key is read only after the ready check, so the drain ends on an empty buffer instead of
    // waiting. The tests use it both to compare the words and to show that nothing was left
    // behind.
    std::vector<uint16_t> keys;
    while (bios_key_ready(true)) keys.push_back(bios_read_key(true));
    return keys;
}

// The DOS path is put together from its parts: the drive number counts from 1, so 3 gives 'C', and
// the directory comes without a leading backslash, so "PROG" becomes "C:\PROG".
std::string cwd() {
    char dir[128] = "";
    dos_getcwd(0, dir, sizeof dir);
    return std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":\\" + dir;
}

// Fixture that puts up a mounted drive C, scripted keys and a front end screen for the runner to
// cover and give back. A test writes its tools, fills answers with the keys it expects to be asked
// for, runs a program and ends with expect_back_home().
class Runner : public ::testing::Test {
protected:
    // The order matters at the end: the window is opened and marked before front is taken, because
    // front is what each run's result is compared with.
    void SetUp() override {
        mount_drives("C=" + tree.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        reset_text_screen();
        settings_reset_defaults();
        // The kept screen is a global heap block that outlives a test. Freeing it and setting it
        // to null lets a test tell "nothing has run yet" from "a run left its screen".
        std::free(last_dos_screen);
        last_dos_screen = nullptr;
        clear_answers();
        key_poll_hook = answer_from_script;

        tree.write("PROG/MUVO", "");
        // This directory is also where the runner is expected to leave us, and MUVO.DAT is looked
        // for beside the program.
        std::strcpy(program_path, "C:\\PROG\\MUVO");
        set_own_program_path(program_path);
        tree.mkdir("WORK");
        // The front end's screen, which every run must give back.
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
        put_string_at(0, 5, "FRONT END");
        front = screen_text();
    }
    void TearDown() override {
        end_answering();
        ::setenv("COMSPEC", "/bin/sh", 1);
    }

    // A stand-in program: records where it ran, its arguments and one line of input, prints a
    // line onto its screen and ends with the given status.
    void write_tool(const std::string& relative, int status = 0, bool reads = false) {
        // The first write to the record uses > and the later ones >>, so each run starts a fresh
        // record and a test can run tools repeatedly without mixing their lines.
        std::string out = tree.root() + "/record.txt";
        std::string script =
            "#!/bin/sh\n"
            "pwd > '" +
            out +
            "'\n"
            "for a in \"$@\"; do printf 'arg:%s\\n' \"$a\" >> '" +
            out + "'; done\n";
        // Reading is optional because it takes a whole line from the input: a test that asks for
        // it must stuff keys ending in ENTER.
        if (reads) script += "read -r line; printf 'input:%s\\n' \"$line\" >> '" + out + "'\n";
        script += "printf 'TOOL SCREEN'\nexit " + std::to_string(status) + "\n";
        ::chmod(tree.write(relative, script).c_str(), 0755);
    }

    // Checks what a run must leave unchanged: the directory, the window stack, the screen text and
    // the key script. It compares characters only, so a test that cares about colours must look at
    // the cells itself. A failed ASSERT here leaves only this helper, and the calling test goes
    // on.
    void expect_back_home() {
        EXPECT_EQ(cwd(), "C:\\PROG");
        ASSERT_NE(top_window, nullptr);
        EXPECT_EQ(top_window->next, nullptr) << "the runner's window is still open";
        EXPECT_EQ(screen_text(), front);
        EXPECT_TRUE(answers.empty()) << "a scripted key was not asked for";
    }

    temp_tree tree;
    // The screen text after SetUp, without attributes; it stays valid only while a test draws
    // nothing on the front end itself.
    std::string front;
};

// Words outside quotes are key names, in either case, and quoted text is typed character by
// character. A shifted character keeps its key's scan code: 'a' is 0x1E61 and 'A' is 0x1E41. Keys
// without a character have a zero low byte, as F1 with 0x3B00.
TEST_F(Runner, StuffKeys) {
    // BIOS words of a US keyboard: scan code high, character low.
    const struct {
        const char* text;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"'cd maps' ENTER", {0x2E63, 0x2064, 0x3920, 0x326D, 0x1E61, 0x1970, 0x1F73, 0x1C0D}},
        {"\"abc", {0x1E61, 0x3062, 0x2E63}},   // an unterminated quote runs to the end
        {"'x\"y'", {0x2D78, 0x2822, 0x1579}},  // the other quote is an ordinary character
        {"'AZ09'", {0x1E41, 0x2C5A, 0x0B30, 0x0A39}},
        {"'-=[];,./\\`'", {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x273B, 0x332C, 0x342E, 0x352F, 0x2B5C, 0x2960}},
        {"'!@#$%^&*()_+'",
         {0x0221, 0x0340, 0x0423, 0x0524, 0x0625, 0x075E, 0x0826, 0x092A, 0x0A28, 0x0B29, 0x0C5F, 0x0D2B}},
        {"'{}:<>?|~\"'", {0x1A7B, 0x1B7D, 0x273A, 0x333C, 0x343E, 0x353F, 0x2B7C, 0x297E, 0x2822}},
        {"FOO ENTER", {0x1C0D}},  // no key name: skipped
        {"  F1  esc ", {0x3B00, 0x011B}},
        {"TAB BS BackSpace", {0x0F09, 0x0E08, 0x0E08}},
        {"Up Alt-F5 Ctrl-F1", {0x4800, 0x6C00, 0x5E00}},
        {"''", {}},
        {"", {}},
        {"'a'ENTER", {0x1E61, 0x1C0D}},  // a word may follow a closing quote directly
        {"ENTERENTERENTERENTERENTERENTERENTERENTERENTERENTERENTER ESC", {0x011B}},  // too long: no name
    };
    for (const auto& c : cases) {
        // A word left from the previous case would otherwise come first in this case's list.
        bios_flush_keys();
        stuff_keys(c.text);
        EXPECT_EQ(drain_bios_keys(), c.keys) << c.text;
    }
}

TEST_F(Runner, ADosProgramInDosboxReadsTheStuffedKeysWithTheirScanCodes) {
    // The program is copied in binary mode, since a changed byte would break its machine code.
    std::ifstream in(MUVO_DOS_TESTPROG, std::ios::binary);
    tree.write("WORK/TESTPROG.COM", std::string(std::istreambuf_iterator<char>(in), {}));
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("MUVO_DOSBOX");
    run_program("C:\\WORK", "C:\\WORK\\TESTPROG.COM", "", pause_no, "ENTER 'a1' F1", 0x07);
    // ENTER, 'a', '1' and F1 arrive in the stuffed order. F1 as 3B00 shows that the scan code
    // itself gets through, because that key has no character to carry it. The tail is empty
    // because no arguments were given.
    EXPECT_EQ(tree.read("WORK/TESTOUT.TXT"), "TAIL[]\r\nKEYS:1C0D 1E61 0231 3B00 \r\n");
    expect_back_home();
}

// 27 keys are stuffed, and the buffer must hold fewer than 26 of them. The first one read is still
// 'a', so the overflow drops the late keys and does not overwrite the early ones. The exact
// capacity is left open.
TEST_F(Runner, StuffedKeysBeyondTheBufferAreLost) {
    stuff_keys("'abcdefghijklmnopqrstuvwxyz' ENTER");
    std::vector<uint16_t> keys = drain_bios_keys();
    ASSERT_FALSE(keys.empty());
    EXPECT_LT(keys.size(), 26u);
    EXPECT_EQ(keys.front(), 0x1E61);
}

TEST_F(Runner, RunsInTheStartDirectoryWithItsArgumentsAndKeys) {
    write_tool("BIN/TOOL.SH", 0, true);
    // The parameters are the start directory, the program, its arguments, the pause mode, the keys
    // to stuff and the screen colour. The keys reach the tool as its input line: 'hello' and ENTER
    // end its read with "hello".
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "-x A.MAP", pause_no, "'hello' ENTER", 0x5E);
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "/WORK\narg:-x\narg:A.MAP\ninput:hello\n");
    EXPECT_TRUE(screens_at_wait.empty()) << "pause mode No waited";
    expect_back_home();

    // The screen it left: our command line on top, its own output from the third line on (where
    // the ANSI sequence put the cursor), in the colours that sequence set.
    ASSERT_NE(last_dos_screen, nullptr);
    // The kept screen holds two bytes a cell, the character and then its attribute, so the even
    // bytes alone give the text and an index into cells is also a cell number.
    std::string cells;
    for (int i = 0; i < 80 * 25; ++i) cells += static_cast<char>(last_dos_screen[i * 2]);
    // rfind with position 0 can match only at the start, so this asks whether the screen begins
    // with the command line.
    EXPECT_EQ(cells.rfind("C:\\BIN\\TOOL.SH -x A.MAP", 0), 0u) << cells.substr(0, 80);
    size_t at = cells.find("TOOL SCREEN");
    ASSERT_NE(at, std::string::npos);
    // Cell 160 is the first one of the third row, 80 columns to a row.
    EXPECT_GE(at, 2u * 80);
    EXPECT_EQ(last_dos_screen[at * 2 + 1], 0x5E);
    // The first cell of the last row lies far below the tool's output, so its colour can come only
    // from clearing the whole screen.
    EXPECT_EQ(last_dos_screen[24 * 80 * 2 + 1], 0x5E) << "the screen was not cleared in the colour";
}

// A program run from a wide screen (the map preview's) gives back its columns and every cell.
TEST_F(Runner, AWideScreenGetsItsColumnsBack) {
    write_tool("BIN/TOOL.SH");
    // The terminal gets its 200 columns first, because tall_screen_columns() is expected to give
    // that width to the screen.
    const terminal_size terminal(200, 25);
    set_screen_columns(tall_screen_columns());
    put_string_at(150, 5, "WIDE");
    // The copy covers all of the video memory, attributes included, and is taken after the text is
    // put at column 150, beyond what an 80 column screen could keep.
    const std::vector<uint8_t> before(video_memory(), video_memory() + video_bytes);
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    EXPECT_EQ(screen_columns(), 200);
    EXPECT_EQ(bios_columns(), 200);
    EXPECT_EQ(screen_row(5, 150, 4), "WIDE");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), video_memory())) << "every cell is back";
    // The column count is global state, so it is set back for the tests that follow.
    set_screen_columns(80);
}

TEST_F(Runner, StartPathOfAFileEntersItsDirectory) {
    write_tool("BIN/TOOL.SH");
    tree.write("GAME.EXE", "");
    // The start path names a file in the root of C, so the tool must find itself in the root and
    // not in its own BIN directory.
    run_program("C:\\GAME.EXE", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "\n");
    expect_back_home();

    // The run before ended in C:\PROG. Moving to C:\WORK first makes the empty start path
    // distinguishable from both that directory and the tool's own.
    ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
    run_program("", "C:\\BIN\\TOOL.SH", "", pause_no, "", 0x4E);  // stays where it is
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "/WORK\n");
    expect_back_home();
}

TEST_F(Runner, PauseBefore) {
    write_tool("BIN/TOOL.SH");
    system_settings.Pause_before = 1;
    // Only one key is scripted although the mode is pause_always: a run cancelled at the first
    // pause must not come to the pause after the program.
    answers = {key_esc};
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_always, "ENTER", 0x2E);
    EXPECT_FALSE(tree.exists("record.txt")) << "Esc at the pause ran the program";
    EXPECT_TRUE(drain_bios_keys().empty()) << "keys were stuffed for a cancelled run";
    EXPECT_EQ(last_dos_screen, nullptr);
    ASSERT_EQ(screens_at_wait.size(), 1u);
    EXPECT_EQ(screens_at_wait[0].rfind("C:\\BIN\\TOOL.SH\n", 0), 0u) << screens_at_wait[0];
    expect_back_home();

    // A key other than Esc lets the run go on, and with pause_no it is the only key asked for.
    answers = {' '};
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x2E);
    EXPECT_TRUE(tree.exists("record.txt"));
    expect_back_home();
}

// The length limit counts the whole command: 14 characters of program, one blank and the
// arguments. 109 letters make 124 and are refused, while 108 make 123 and still run. The other
// failures come from a shell that is empty or does not exist.
TEST_F(Runner, FailuresShowTheSystemsMessageAndWait) {
    write_tool("BIN/TOOL.SH");
    const std::string program = "C:\\BIN\\TOOL.SH";  // 14 characters, then one blank
    const struct {
        const char* comspec;
        std::string arguments;
        const char* line;  // expected on the bottom line, or null for a run
    } cases[] = {
        {"", "", " Run failed due to: No such file or directory"},
        {"/bin/sh", std::string(124 - 15, 'a'), " Run failed due to: Arg list too big"},
        {"/bin/sh", std::string(123 - 15, 'a'), nullptr},
        {"/no/such/shell", "", " Run failed due to: No such file or directory"},
    };
    for (const auto& c : cases) {
        ::setenv("COMSPEC", c.comspec, 1);
        // The record of an earlier case would make a refused run look like one that started.
        std::remove(tree.host("record.txt").c_str());
        screens_at_wait.clear();
        // A failure waits for one key even with pause_no, while the case that runs must not ask
        // for one.
        if (c.line) answers = {key_enter};
        run_program("C:\\WORK", program.c_str(), c.arguments.c_str(), pause_no, "'dir' ENTER", 0x4E);
        EXPECT_TRUE(drain_bios_keys().empty()) << "keys stuffed for the program were left for us";
        if (c.line) {
            EXPECT_FALSE(tree.exists("record.txt")) << c.line;
            ASSERT_EQ(screens_at_wait.size(), 1u) << c.line;
            std::string bottom = screens_at_wait[0].substr(screens_at_wait[0].rfind('\n') + 1);
            EXPECT_EQ(bottom, c.line);
            // F10 shows the screen of a run that failed, too.
            EXPECT_NE(last_dos_screen, nullptr);
        } else {
            EXPECT_TRUE(tree.exists("record.txt")) << "the 123-character command did not run";
            EXPECT_TRUE(screens_at_wait.empty());
        }
        expect_back_home();
    }
}

TEST_F(Runner, ARefusalNamingALongPathWrapsAboveTheBottomLine) {
    // DOSBox would show a+b.map under another name: the refusal names it by its whole host path.
    tree.write("BIN/T.COM", "\xB8\x00\x4C\xCD\x21");
    tree.write("a directory whose name is long enough to wrap/a+b.map", "m");
    ::chmod(tree.write("fake-dosbox", "#!/bin/sh\n").c_str(), 0755);
    ::setenv("MUVO_DOSBOX", tree.host("fake-dosbox").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The map is reached through DOS names at both levels, so the short names of the file and of
    // its directory are looked up separately and joined below into one C: path. The refusal must
    // nevertheless show the long host names.
    const std::string alias = dos_short_name(tree.host("a directory whose name is long enough to wrap"), "a+b.map");
    const std::string long_dir = dos_short_name(tree.root(), "a directory whose name is long enough to wrap");
    answers = {key_enter};
    run_program("C:\\WORK", "C:\\BIN\\T.COM", ("C:\\" + long_dir + "\\" + alias).c_str(), pause_no, nullptr, 0x4E);
    ::unsetenv("MUVO_DOSBOX");
    ASSERT_EQ(screens_at_wait.size(), 1u);
    const std::string& screen = screens_at_wait[0];
    std::vector<std::string> rows;
    // Splits the screen into rows. The last row has no newline after it, so min() turns the failed
    // search into the end of the text, and the <= keeps that row even when it is empty.
    for (size_t at = 0; at <= screen.size();) {
        const size_t end = std::min(screen.find('\n', at), screen.size());
        rows.push_back(screen.substr(at, end - at));
        at = end + 1;
    }
    const std::string whole = " Run failed due to: DOSBox sees another name, rename " +
        tree.host("a directory whose name is long enough to wrap/a+b.map");
    // A short temporary path could fit the message on one line, and then the wrapping would not be
    // tested at all.
    ASSERT_GT(whole.size(), 78u);
    std::string shown;
    // Starts at the highest row the message may use: its length divided by 78, rounded up, plus
    // one row for space lost by breaking early. For 150 characters that is the last three rows.
    for (size_t r = rows.size() - (whole.size() + 77) / 78 - 1; r < rows.size(); ++r) {
        // For a blank row the search gives npos, and adding 1 makes it 0, so the row becomes empty
        // and is skipped below.
        std::string row = rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
        EXPECT_LE(row.size(), 78u);
        if (row.empty()) continue;
        // A break at a blank loses that blank on the screen, so it is put back when the full
        // message has one at this place. A break inside a word gets none, and both kinds join up
        // to the same text.
        if (!shown.empty() && whole.compare(shown.size(), 1, " ") == 0) shown += ' ';
        shown += row;
    }
    EXPECT_EQ(shown, whole);
    EXPECT_FALSE(tree.exists("STARTED"));
    expect_back_home();
}

TEST_F(Runner, APortSettingNamingNoPortRunsNothing) {
    write_tool("BIN/TOOL.SH");
    // The command is built as a record here, with "-map" added as a word of its own; the setting
    // is checked for this form, unlike for the typed argument string further down.
    command_record r = command_for("C:\\BIN\\TOOL.SH");
    r.words.push_back(text_word("-map"));
    r.start_dir = "C:\\WORK";
    ::setenv("MUVO_PORT", "razee", 1);
    answers = {key_enter};
    run_program(r, pause_no, nullptr, 0x4E, nullptr);
    ::unsetenv("MUVO_PORT");
    ASSERT_EQ(screens_at_wait.size(), 1u);
    EXPECT_EQ(screens_at_wait[0].substr(screens_at_wait[0].rfind('\n') + 1),
              " Run failed due to: MUVO_PORT names no port: razee (eduke32, raze, mapster32)");
    EXPECT_FALSE(tree.exists("record.txt"));
    expect_back_home();

    // A user program's typed arguments are not the port's switches: it runs.
    ::setenv("MUVO_PORT", "razee", 1);
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "-x", pause_no, nullptr, 0x4E);
    ::unsetenv("MUVO_PORT");
    EXPECT_TRUE(tree.exists("record.txt"));
}

TEST_F(Runner, WhatIsNoProgramIsNeverExecuted) {
    // Documents with a script inside and an execute bit: running them would leave PWNED.
    const std::string payload = "#!/bin/sh\ntouch '" + tree.host("PWNED") + "'\n";
    for (const char* doc : {"WORK/GAME.CON", "WORK/MYMAP.MAP", "WORK/NOTES"}) {
        // NOTES gets the bare command without the #! line, so it stands for a file that only a
        // shell would take for a script.
        std::string body = std::string(doc) == "WORK/NOTES" ? "touch '" + tree.host("PWNED") + "'\n" : payload;
        ::chmod(tree.write(doc, body).c_str(), 0755);
    }
    // With an empty program the argument would become the first word of the command line, and a
    // shell would then run the document itself. That is why the empty path is tried together with
    // document names.
    const struct {
        const char* program;
        const char* arguments;
    } cases[] = {
        {"", "GAME.CON"},            // F4 without an Ascii editor path
        {"", "MYMAP.MAP"},           // F3 without a Build path
        {"", ""},                    // a user program without a path
        {"C:\\WORK\\GAME.CON", ""},  // a document as the program
        {"C:\\WORK\\MYMAP.MAP", "x"},
        {"C:\\WORK\\NOTES", ""},  // no program header at all
        {"C:\\WORK\\MISSING.EXE", ""},
    };
    // The failure's wait is the only one, since the mode is pause_no, so one Enter is scripted for
    // each case.
    for (const auto& c : cases) {
        screens_at_wait.clear();
        answers = {key_enter};
        run_program("C:\\WORK", c.program, c.arguments, pause_no, nullptr, 0x4E);
        ASSERT_EQ(screens_at_wait.size(), 1u) << c.program << " " << c.arguments;
        std::string bottom = screens_at_wait[0].substr(screens_at_wait[0].rfind('\n') + 1);
        EXPECT_EQ(bottom, " Run failed due to: Bad command or file name") << c.program << " " << c.arguments;
        EXPECT_FALSE(tree.exists("PWNED")) << c.program << " " << c.arguments;
        expect_back_home();
    }
}

// The table crosses both exit codes with the three modes: pause_no lets even a failure pass
// silently, pause_on_error waits only for a code other than 0, and pause_always waits for both.
// The exit code line appears only when there is a wait and the code is not 0.
TEST_F(Runner, PauseModesAndTheExitCodeLine) {
    write_tool("BIN/OK.SH", 0);
    write_tool("BIN/BAD.SH", 3);
    const struct {
        const char* program;
        int pause;
        bool waits;
        bool exit_line;
    } cases[] = {
        {"C:\\BIN\\OK.SH", pause_no, false, false},      {"C:\\BIN\\OK.SH", pause_on_error, false, false},
        {"C:\\BIN\\OK.SH", pause_always, true, false},   {"C:\\BIN\\BAD.SH", pause_no, false, false},
        {"C:\\BIN\\BAD.SH", pause_on_error, true, true}, {"C:\\BIN\\BAD.SH", pause_always, true, true},
    };
    for (const auto& c : cases) {
        screens_at_wait.clear();
        if (c.waits) answers = {'x'};
        run_program("C:\\WORK", c.program, "", c.pause, nullptr, 0x3E);
        ASSERT_EQ(screens_at_wait.size(), c.waits ? 1u : 0u) << c.program << " pause " << c.pause;
        if (c.waits) {
            const std::string& s = screens_at_wait[0];
            EXPECT_NE(s.find("TOOL SCREEN"), std::string::npos) << s;
            std::string bottom = s.substr(s.rfind('\n') + 1);
            // After a successful run the bottom row must be blank: the pause itself writes no text
            // there.
            EXPECT_EQ(bottom, c.exit_line ? " Program ended with exit code 3" : "") << c.program;
        }
        expect_back_home();
    }
}

TEST_F(Runner, LastDosScreenOnF10) {
    // 4000 bytes are 80 by 25 cells of two bytes, so this comparison would also notice a change of
    // colour.
    std::vector<uint8_t> before(video_memory(), video_memory() + 4000);
    show_last_dos_screen();  // nothing has run: no window, no key
    EXPECT_TRUE(screens_at_wait.empty());
    EXPECT_EQ(std::vector<uint8_t>(video_memory(), video_memory() + 4000), before);

    write_tool("BIN/TOOL.SH");
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    // The key is scripted only now: the call above must return without asking, while this one
    // shows the kept screen until a key comes.
    answers = {key_esc};
    show_last_dos_screen();
    ASSERT_EQ(screens_at_wait.size(), 1u);
    EXPECT_EQ(screens_at_wait[0].rfind("C:\\BIN\\TOOL.SH", 0), 0u) << screens_at_wait[0];
    EXPECT_NE(screens_at_wait[0].find("TOOL SCREEN"), std::string::npos);
    EXPECT_EQ(screen_text(), front);
    EXPECT_EQ(top_window->next, nullptr);
}

TEST_F(Runner, PendingSettingsAreWrittenFirst) {
    write_tool("BIN/TOOL.SH");
    std::strcpy(system_settings.Backup_path, "C:\\SAVED\\");
    // The path was written straight into the settings, which marks nothing as changed, so the flag
    // is raised by hand to make the runner save before it starts the tool.
    settings_changed = true;
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    EXPECT_FALSE(settings_changed);
    EXPECT_NE(tree.read("PROG/MUVO.DAT").find("C:\\SAVED\\"), std::string::npos);
}

TEST_F(Runner, AFailedSaveWarnsOnceAndStaysPending) {
    write_tool("BIN/TOOL.SH");
    tree.mkdir("PROG/MUVO.DAT");  // nothing can replace a directory
    settings_changed = true;
    answers = {key_esc};  // the warning box
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    ASSERT_EQ(screens_at_wait.size(), 1u);
    EXPECT_NE(screens_at_wait[0].find("Settings not saved: "), std::string::npos) << screens_at_wait[0];
    // The flag must stay up after the failure, or the changed settings would be taken for stored
    // and not be tried again.
    EXPECT_TRUE(settings_changed) << "a failed save was taken for done";
    EXPECT_TRUE(tree.exists("record.txt")) << "the program did not run after the warning";
    expect_back_home();

    screens_at_wait.clear();
    // No key is scripted for this run. The save is still pending and the directory still blocks
    // it, so the runner has to remember its warning from one run to the next.
    run_program("C:\\WORK", "C:\\BIN\\TOOL.SH", "", pause_no, nullptr, 0x4E);
    EXPECT_TRUE(screens_at_wait.empty()) << "the warning came twice";
    EXPECT_TRUE(settings_changed);
}

// The command lines reach the runner whole: the editor in its directory on the map, with its one
// Enter waiting, after the numbered backup; a user program with its own keys and colour.
TEST_F(Runner, EditorAndUserProgramRuns) {
    write_tool("BUILD/BUILD.EXE", 0, true);
    tree.write("BUILD/MAPS/MYMAP.MAP", "map");
    tree.mkdir("BAK");
    std::strcpy(system_settings.Build_path, "C:\\BUILD\\BUILD.EXE");
    std::strcpy(system_settings.Backup_path, "C:\\BAK\\");
    system_settings.Pause_after = pause_no;
    system_settings.Selected = 3;
    // The path goes into slot 3 because Selected is 3; the editor takes its map from the selected
    // slot.
    std::strcpy(map_slots[3].Map_path, "C:\\BUILD\\MAPS\\MYMAP.MAP");
    run_map_editor();
    // The map lies below the editor's directory, so it is passed relative to it and with the
    // host's slashes. The empty input line is the single Enter: without it the tool's read would
    // have no line to end.
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "/BUILD\narg:MAPS/MYMAP.MAP\ninput:\n");
    // The backup directory starts empty, so the first copy gets the number 000 in place of the
    // map's extension.
    EXPECT_EQ(tree.read("BAK/MYMAP.000"), "map");
    expect_back_home();

    write_tool("TOOLS/TOOL.SH", 0, true);
    pgm_record& tool = user_programs[1];
    std::strcpy(tool.Path, "C:\\TOOLS\\TOOL.SH");
    std::strcpy(tool.Stuff, "'typed' ENTER");
    // Args is a pointer and gets its own heap copy, unlike Path and Stuff, which are copied into.
    // The placeholder becomes the map's name without its directory, which fits a tool started in
    // that directory.
    tool.Args = strdup("<MAP NAME>");
    tool.Start_dir = 3;  // the map's directory
    tool.Color = 0;
    run_user_program(tool);
    EXPECT_EQ(tree.read("record.txt"), tree.root() + "/BUILD/MAPS\narg:MYMAP.MAP\ninput:typed\n");
    ASSERT_NE(last_dos_screen, nullptr);
    EXPECT_EQ(last_dos_screen[24 * 80 * 2 + 1], 0x5E) << "colour 0 is not 0x5E";
    expect_back_home();
}

}  // namespace

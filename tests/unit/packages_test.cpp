// Installing a package's or a map's files beside the game for one play: what is chosen, under
// which names, the conflict window, the questions without a map, and what is taken away and
// brought back afterwards. Unpacking with the real unzip, and the temporary directory.
#include "frontend/packages.h"
#include "frontend/package_texts.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "files/map_file.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/filecopy.h"
#include "frontend/game_files.h"
#include "frontend/play_journal.h"
#include "frontend/runner.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/ordinary_user.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/size_limit.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Filled by answer_keeping_cells just before the answer script notes its own screen, so index i
// here and in screens_at_wait is meant to be the same wait. SetUp does not clear it: a test that
// indexes it has to clear both lists first, as the conflict window test does.
std::vector<std::vector<uint8_t>> cells_at_wait;  // the video memory at each wait
std::vector<help_topic> help_asked;

// The scripted answer, keeping the video memory at the wait as well.
key_code answer_keeping_cells() {
    // Takes the bytes from the start of the video memory up to column 0 of row 25, which is rows 0
    // to 24 with their attributes. The copy has to come before the answer is returned, because the
    // code under test may redraw or close its window as soon as it has the key.
    cells_at_wait.emplace_back(video_memory(), video_memory() + video_offset(0, 25));
    return answer_from_script();
}

// Stands in for the help screen: F1 only leaves its topic number here, so no help window opens and
// no further key is needed to close it.
void record_help(help_topic topic) { help_asked.push_back(topic); }

// Reads the character bytes of one row and skips the attribute byte that follows each of them. The
// caller keeps x + width within the row; nothing here checks it.
std::string text_at(const std::vector<uint8_t>& cells, int x, int y, int width) {
    std::string s;
    for (int i = 0; i < width; ++i) s += static_cast<char>(cells[video_offset(x + i, y)]);
    return s;
}
// A cell is two bytes, the character and then its attribute, hence the + 1.
attribute attr_at(const std::vector<uint8_t>& cells, int x, int y) { return cells[video_offset(x, y) + 1]; }

// The file name inside these comment lines is what tells the kinds of CON file apart in the tests
// below. The tests store the texts under unrelated names such as ONE.CON, so a kind can only come
// from the content.
const char user_con[] = "// Duke Nukem 3D USER.CON file\ndefine X 1\n";
const char game_con[] = "// Duke Nukem 3D GAME.CON file\nactor X\n";
const char defs_con[] = "// Duke Nukem 3D DEFS.CON file\ndefine Y 2\n";

// A text as the stand-in game records it.
std::string flat(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '|';
    return text;
}

std::string cwd() {
    // dos_getcwd gives the directory without drive and leading backslash, and dos_getdrive counts
    // from 1 for A. With drive 3 and "DUKE3D" the result is "C:\DUKE3D"; in the root it is "C:\".
    char dir[128] = "";
    dos_getcwd(0, dir, sizeof dir);
    return std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":\\" + dir;
}

// The base of every test here: a temporary tree mounted as drive C, with a game directory, its
// backup and a program directory, a shell script in place of the game, and scripted keys in place
// of the keyboard. A test writes a package, sets the answers, plays, and then compares what the
// game saw with what is left on the disk.
class Packages : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, since every DOS path below is resolved through this drive: "C:\PKG" is the
        // directory PKG in the tree, which the tests write by its host name.
        mount_drives("C=" + tree.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        settings_reset_defaults();
        std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        std::strcpy(system_settings.Backup_path, "C:\\DUKE_BAK");
        system_settings.Pause_after = 0;
        tree.write("PROG/MUVO", "");
        std::strcpy(program_path, "C:\\PROG\\MUVO");
        // Both the path and this call are needed: the journal, lock and key are looked for in PROG
        // by the tests, and would otherwise not be in the temporary tree.
        set_own_program_path(program_path);  // the play journal goes beside it

        // The stand-in game: its arguments, and every file beside it with its content, while it runs.
        const std::string record = tree.root() + "/record.txt";
        // The arguments are written with > so that each run starts the record anew, and the files
        // are appended with >>. Turning line feeds into '|' keeps each file on one line, which is
        // what game_saw() relies on. The * is taken in the directory the game is started in, so
        // the record also shows that this is the game directory.
        const std::string script =
            "#!/bin/sh\n"
            "printf '%s\\n' \"$*\" > '" +
            record +
            "'\n"
            "for f in *; do [ -f \"$f\" ] && printf '%s=%s\\n' \"$f\" \"$(tr '\\n' '|' < \"$f\")\" >> '" +
            record + "'; done\nexit 0\n";
        ::chmod(tree.write("DUKE3D/DUKE3D.EXE", script).c_str(), 0755);
        // The same text goes into the game directory and the backup, so a standard file restored
        // from the backup leaves files_in("DUKE3D") equal to its state before the play.
        for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON"}) {
            tree.write(std::string("DUKE3D/") + name, std::string("standard ") + name);
            tree.write(std::string("DUKE_BAK/") + name, std::string("standard ") + name);
        }

        reset_text_screen();
        // A full screen window in 0x1F gives a known background: the conflict window test tells
        // from this attribute where a dialog ends.
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
        clear_answers();
        help_asked.clear();
        // Both hooks are globals of the program. This one answers each wait for a key from the
        // script, so no test waits for a real keyboard.
        key_poll_hook = answer_keeping_cells;
        help_show_hook = record_help;
    }
    // The hooks and last_dos_screen outlive the fixture, so they are put back for the next test;
    // the pointer is cleared after the free so that the memory is not freed a second time.
    void TearDown() override {
        end_answering();
        help_show_hook = nullptr;
        std::free(last_dos_screen);
        last_dos_screen = nullptr;
    }

    // Every file of a directory with its content.
    std::map<std::string, std::string> files_in(const std::string& relative) const {
        // Keys are host names in their own case. Folders are left out, so a TEMP.$$$ that stayed
        // behind does not show here: tests look for it separately or use tree_of().
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(tree.host(relative)))
            if (e.is_regular_file())
                out[e.path().filename().string()] = tree.read(relative + "/" + e.path().filename().string());
        return out;
    }

    // What the game was started with and saw beside it (line feeds as '|'); empty when it did not run.
    std::string game_arguments() const {
        const std::string r = tree.read("record.txt");
        return r.substr(0, r.find('\n'));
    }
    // Starts at the line feed that ends the arguments and takes one line at a time. For
    // "/s2\nA.MAP=map\n" the first step takes "A.MAP=map" and splits it at its first '=', so the
    // content may hold more of them. The last line feed has nothing behind it, which ends the
    // loop.
    std::map<std::string, std::string> game_saw() const {
        std::map<std::string, std::string> out;
        const std::string r = tree.read("record.txt");
        size_t at = r.find('\n');
        while (at != std::string::npos && at + 1 < r.size()) {
            const size_t end = r.find('\n', at + 1);
            const std::string line = r.substr(at + 1, end - at - 1);
            const size_t eq = line.find('=');
            out[line.substr(0, eq)] = line.substr(eq + 1);
            at = end;
        }
        return out;
    }
    // The record stays until it is removed, so a test that plays more than once has to delete it
    // between the plays, or an earlier run counts as this one.
    bool game_ran() const { return tree.exists("record.txt"); }
    // The files beside the program but the lock and the key, which stay there for good.
    size_t program_files() const {
        // The program MUVO itself is counted, so 1 means that nothing was added. A journal left
        // behind or a file unpacked in the wrong place makes it larger.
        auto files = files_in("PROG");
        files.erase("MUVOPLAY.LCK");
        files.erase("MUVOPLAY.KEY");
        return files.size();
    }

    // Searches from the newest wait backwards, so a text shown twice gives its latest screen. An
    // empty result means it was on no screen at a wait; the tests therefore compare with "".
    std::string last_screen_with(const std::string& text) const {
        for (auto it = screens_at_wait.rbegin(); it != screens_at_wait.rend(); ++it)
            if (it->find(text) != std::string::npos) return *it;
        return "";
    }

    // The skill 2 is what appears as /s2 in the game's arguments. The slot's own path stays empty,
    // as the source is passed beside it. The check at the end catches a question that was expected
    // and did not come.
    void play(const char* source) {
        map_slot slot{};
        slot.Map_skill = 2;
        install_and_play(source, slot);
        EXPECT_TRUE(answers.empty()) << "a scripted key was not asked for";
    }

    temp_tree tree;
};

// The basic play in full. One package holds a map, a CON file under a name of its own, art and a
// text the game has no use for, and the game directory is compared as a whole before and after, so
// a file too many is noticed as well as one missing.
TEST_F(Packages, InstallsWhatTheGameUsesUnderItsNamesAndTakesItAwayAfterwards) {
    tree.write("PKG/MYMAP.MAP", "the map");
    tree.write("PKG/MYMAP.CON", user_con);
    tree.write("PKG/TILES014.ART", "art");
    tree.write("PKG/README.TXT", "read me");
    const auto before = files_in("DUKE3D");

    play("C:\\PKG\\*.*");

    // The map is named without a path, since it lies beside the game while it runs.
    EXPECT_EQ(game_arguments(), "-map MYMAP.MAP /s2");
    const auto saw = game_saw();
    EXPECT_EQ(saw.at("MYMAP.MAP"), "the map");
    EXPECT_EQ(saw.at("TILES014.ART"), "art");
    EXPECT_EQ(saw.at("USER.CON"), flat(user_con)) << "the user CON file goes in under the game's name";
    EXPECT_EQ(saw.count("README.TXT"), 0u);
    EXPECT_EQ(saw.count("MYMAP.CON"), 0u);
    EXPECT_EQ(files_in("DUKE3D"), before) << "USER.CON is back from the backup, the rest is gone";
    EXPECT_EQ(files_in("PKG").size(), 4u) << "the source stays as it was";
    // USER.CON was replaced although the game directory has one. Standard files come back from the
    // backup, so overwriting them needs no question.
    EXPECT_TRUE(screens_at_wait.empty()) << "nothing was in the way, so nothing was asked";
}

// The names ONE to FOUR say nothing of the kind, so each file must have been recognised by its
// content. FOUR.CON has no kind and is left out instead of going in under its own name.
TEST_F(Packages, EachConKindReplacesItsStandardFile) {
    tree.write("PKG/A.MAP", "map");
    tree.write("PKG/ONE.CON", game_con);
    tree.write("PKG/TWO.CON", defs_con);
    tree.write("PKG/THREE.CON", user_con);
    tree.write("PKG/FOUR.CON", "just some text\n");  // no kind: not the game's
    play("C:\\PKG\\");
    const auto saw = game_saw();
    EXPECT_EQ(saw.at("GAME.CON"), flat(game_con));
    EXPECT_EQ(saw.at("DEFS.CON"), flat(defs_con));
    EXPECT_EQ(saw.at("USER.CON"), flat(user_con));
    EXPECT_EQ(saw.count("FOUR.CON"), 0u);
    EXPECT_EQ(tree.read("DUKE3D/GAME.CON"), "standard GAME.CON");
    EXPECT_EQ(tree.read("DUKE3D/DEFS.CON"), "standard DEFS.CON");
    EXPECT_EQ(tree.read("DUKE3D/USER.CON"), "standard USER.CON");
}

// The command line has room for one map, so a package with several needs a rule. Whichever is
// played, neither may stay in the game directory.
TEST_F(Packages, TheMapListedLastIsPlayed) {
    tree.write("PKG/AAA.MAP", "a");
    tree.write("PKG/ZZZ.MAP", "z");
    play("C:\\PKG\\");
    EXPECT_EQ(game_arguments(), "-map ZZZ.MAP /s2");
    EXPECT_FALSE(tree.exists("DUKE3D/AAA.MAP"));
    EXPECT_FALSE(tree.exists("DUKE3D/ZZZ.MAP"));
}

// The source and the target are the same file here. It must be neither asked about nor taken for
// an installed copy, because the cleaning up after the play would then delete the user's only one.
TEST_F(Packages, AMapInTheGameDirectoryIsPlayedInPlaceAndKept) {
    tree.write("DUKE3D/MYMAP.MAP", "in place");
    tree.write("DUKE3D/MYMAP.RTS", "its sounds");  // in place as well
    play("C:\\DUKE3D\\MYMAP.*");
    EXPECT_EQ(game_arguments(), "-map MYMAP.MAP /s2");
    EXPECT_TRUE(screens_at_wait.empty()) << "a file is no conflict with itself";
    EXPECT_EQ(tree.read("DUKE3D/MYMAP.MAP"), "in place");
    EXPECT_EQ(tree.read("DUKE3D/MYMAP.RTS"), "its sounds");
}

// The pattern MYMAP.* brings in the files that share the map's name, and the kind then decides:
// MYMAP.TXT matches and is still left out, while OTHER.VOC is of a usable kind and does not match.
TEST_F(Packages, AMapsCompanionsGoInBesideItAndAwayAgain) {
    tree.write("MAPS/MYMAP.MAP", "map");
    tree.write("MAPS/MYMAP.RTS", "rts");
    tree.write("MAPS/MYMAP.TXT", "text");
    tree.write("MAPS/OTHER.VOC", "not this map's");
    play("C:\\MAPS\\MYMAP.*");
    const auto saw = game_saw();
    EXPECT_EQ(saw.at("MYMAP.RTS"), "rts");
    EXPECT_EQ(saw.count("MYMAP.TXT"), 0u);
    EXPECT_EQ(saw.count("OTHER.VOC"), 0u);
    EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.RTS"));
    EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP"));
}

// Each case plays the same package twice: first the question is refused, with the window checked
// cell by cell, and then it is accepted. The conflicting files, the package and the record are
// cleared around each case so that one case's names do not become the next one's conflicts.
TEST_F(Packages, ConflictWindowShowsTheNamesThatFitAndCountsOnlyThose) {
    struct conflict_case {
        std::vector<std::string> names;  // package files that are in the game directory already
        std::string text;                // the conflict text shown
        const char* question;
    };
    // Ten names of 12 characters: five fit below 70 (5 * 12 + 4 blanks = 64), a sixth would make 77.
    std::vector<std::string> ten;
    // Gives TILES000.ART to TILES009.ART. All ten conflict, but only the first five are expected
    // in the window.
    for (int i = 0; i < 10; ++i) ten.push_back("TILES00" + std::to_string(i) + ".ART");
    const conflict_case cases[] = {
        {{"E1L1.MAP"}, "E1L1.MAP", "Overwrite this file (Y/N) ?>Y"},
        {{"A.VOC", "B.MID"}, "A.VOC B.MID", "Overwrite these files (Y/N) ?>Y"},
        {ten, "TILES000.ART TILES001.ART TILES002.ART TILES003.ART TILES004.ART", "Overwrite these files (Y/N) ?>Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove_all(tree.host("PKG"));
        for (const auto& name : c.names) {
            tree.write("PKG/" + name, "new " + name);
            tree.write("DUKE3D/" + name, "old " + name);
        }
        // The game directory has a USER.CON too. If it counted, the first case would say "these
        // files" instead of "this file".
        tree.write("PKG/USER.CON", user_con);  // never a conflict
        tree.write("PKG/PLAY.MAP", "map");
        const auto before = files_in("DUKE3D");
        screens_at_wait.clear();
        cells_at_wait.clear();
        // Three keys make three waits: the 'x' leaves the question open, F1 calls the help hook
        // and returns to it, and Esc refuses. The first kept screen is thus the window before any
        // key had an effect.
        answers = {'x', key_f1, key_esc};  // other keys are ignored, F1 is help
        play("C:\\PKG\\");
        EXPECT_FALSE(game_ran());
        EXPECT_EQ(files_in("DUKE3D"), before) << "Esc leaves the game directory untouched";
        ASSERT_EQ(help_asked.size(), 1u);
        // The topic the conflict window passes for its help. The list is cleared below, as the
        // next case again expects exactly one entry.
        EXPECT_EQ(help_asked[0], 620);
        help_asked.clear();

        ASSERT_EQ(screens_at_wait.size(), 3u);
        const auto& at = cells_at_wait[0];
        // The window is the text plus 4 columns, at least 36, and centred on column 40. "E1L1.MAP"
        // has 8 characters, 12 with the border, so 36 applies and left is 22. The five art names
        // have 64 characters, so the width is 68 and left is 6.
        const int width = std::max<int>(static_cast<int>(c.text.size()) + 4, 36);
        const int left = 40 - width / 2;
        const int length = static_cast<int>(c.text.size());
        EXPECT_NE(text_at(at, left, 10, width).find("File conflict"), std::string::npos)
            << text_at(at, left, 10, width);
        EXPECT_EQ(text_at(at, left + 2, 11, length), c.text);
        EXPECT_EQ(text_at(at, left + 2 + length, 11, 1), " ") << "more names than counted";
        EXPECT_EQ(text_at(at, left + 2, 12, static_cast<int>(std::strlen(c.question))), c.question);
        // The window should cover rows 10 to 13 and columns left to left + width - 1. Two opposite
        // corners are tested inside it, then the first column to the right and the first row
        // below, which must still have the fixture's background.
        EXPECT_EQ(attr_at(at, left, 10), 0x4F);
        EXPECT_EQ(attr_at(at, left + width - 1, 13), 0x4F);
        EXPECT_EQ(attr_at(at, left + width, 10), 0x1F) << "the window is wider than it should be";
        EXPECT_EQ(attr_at(at, left, 14), 0x1F) << "the window is higher than it should be";

        // Yes overwrites every conflicting file, shown or not, for the play; afterwards the game
        // directory's own files are back.
        answers = {'y'};
        // The package and the game directory are unchanged since the refusal, so this second play
        // meets the same conflict.
        play("C:\\PKG\\");
        EXPECT_TRUE(game_ran());
        const auto saw = game_saw();
        for (const auto& name : c.names) {
            EXPECT_EQ(saw.at(name), "new " + name);
            EXPECT_EQ(tree.read("DUKE3D/" + name), "old " + name);
        }
        EXPECT_EQ(files_in("DUKE3D"), before);
        // The user's files are set aside in TEMP.$$$ during the play. That the folder and the
        // journal are gone shows that the play was finished completely and leaves nothing for the
        // next start to repair.
        EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
        std::remove(tree.host("record.txt").c_str());
        // PKG is emptied at the top of the loop, but these are in the game directory, where they
        // would go on counting among the files found before the next play.
        for (const auto& name : c.names) std::remove(tree.host("DUKE3D/" + name).c_str());
    }
}

// Three files with three ways back. DUKE.RTS is replaced without a question and restored from the
// backup. TILES000.ART is asked about and the game directory's own file returns, although the
// backup has another one. DEMO1.DMO was not in the game directory at all, and afterwards the
// backup's is there.
TEST_F(Packages, OnlyTheGamesStandardFilesComeBackFromTheBackup) {
    tree.write("PKG/X.MAP", "map");
    tree.write("PKG/DUKE.RTS", "package sounds");
    tree.write("PKG/TILES000.ART", "package art");
    tree.write("PKG/DEMO1.DMO", "package demo");
    tree.write("DUKE3D/TILES000.ART", "game art");
    tree.write("DUKE_BAK/TILES000.ART", "backed-up art");
    tree.write("DUKE_BAK/DEMO1.DMO", "backed-up demo");
    // One Enter, which takes the default Yes, for TILES000.ART, the only conflict. A second
    // question would find no key for it, and an unused key would fail in play().
    answers = {key_enter};
    play("C:\\PKG\\");
    EXPECT_EQ(game_saw().at("DUKE.RTS"), "package sounds");
    EXPECT_EQ(tree.read("DUKE3D/DUKE.RTS"), "standard DUKE.RTS");
    EXPECT_EQ(tree.read("DUKE3D/DEMO1.DMO"), "backed-up demo");
    EXPECT_EQ(tree.read("DUKE3D/TILES000.ART"), "game art") << "the game directory's own, not the backup's";
}

// The user has agreed to overwrite, but the file is read-only. The play is given up as a whole:
// the art keeps its content, and the map, which could have been installed, is not left behind
// either.
TEST_F(Packages, AFileThatCouldNotBeOverwrittenStopsThePlayAndIsSaid) {
    tree.write("PKG/X.MAP", "map");
    tree.write("PKG/TILES000.ART", "package art");
    const std::string art = tree.write("DUKE3D/TILES000.ART", "game art");
    ::chmod(art.c_str(), 0444);
    answers = {'y', key_esc};
    play("C:\\PKG\\");
    EXPECT_FALSE(game_ran()) << "the game would have played without the package's art";
    EXPECT_NE(last_screen_with("Can't install C:\\DUKE3D\\TILES000.ART: Permission denied"), "");
    EXPECT_EQ(tree.read("DUKE3D/TILES000.ART"), "game art");
    EXPECT_FALSE(tree.exists("DUKE3D/X.MAP"));
}

// The first key answers whether to run without a map, the second whether to keep what was
// installed. The defaults differ, No for the first and Yes for the second, while Esc means No to
// both. The middle case shows that the game can run and the files still go.
TEST_F(Packages, WithoutAMapBothQuestionsAreAsked) {
    struct case_t {
        std::deque<key_code> keys;  // run anyway, keep
        bool runs;
        bool kept;
    };
    const case_t cases[] = {
        {{key_enter, key_enter}, false, true},  // defaults: no run, keep
        {{'y', key_esc}, true, false},
        {{key_esc, 'n'}, false, false},
    };
    tree.write("PKG/BOOM.VOC", "sound");
    tree.write("PKG/SONG.MID", "music");
    for (const auto& c : cases) {
        // Case one keeps both sounds. Left in place they would bring up the conflict question in
        // case two and take its first key.
        std::remove(tree.host("record.txt").c_str());
        std::remove(tree.host("DUKE3D/BOOM.VOC").c_str());
        std::remove(tree.host("DUKE3D/SONG.MID").c_str());
        screens_at_wait.clear();
        answers = c.keys;
        play("C:\\PKG\\");
        EXPECT_NE(last_screen_with("No .MAP found, run DUKE anyway (Y/N) ?>N"), "");
        EXPECT_NE(last_screen_with("Keep DUKE stuff (Y/N) ?>Y"), "");
        EXPECT_EQ(game_ran(), c.runs);
        if (c.runs) { EXPECT_EQ(game_arguments(), "/s2") << "no map on the command line"; }
        EXPECT_EQ(tree.exists("DUKE3D/BOOM.VOC"), c.kept);
        EXPECT_EQ(tree.exists("DUKE3D/SONG.MID"), c.kept);
    }
}

// A folder with nothing usable, an empty one, a missing one and no source at all end alike: one
// message, closed by the Esc, and no question about running or keeping.
TEST_F(Packages, NothingOfTheGamesKindsIsReported) {
    tree.write("PKG/README.TXT", "text");
    tree.write("PKG/SETUP.EXE", "program");
    tree.mkdir("EMPTY");
    for (const char* source : {"C:\\PKG\\", "C:\\EMPTY\\", "C:\\NOWHERE\\", ""}) {
        SCOPED_TRACE(source);
        screens_at_wait.clear();
        answers = {key_esc};
        play(source);
        EXPECT_NE(last_screen_with("No DUKE stuff found"), "");
        EXPECT_FALSE(game_ran());
    }
}

// installed_path joins the game directory, taken from Duke_path, with the name a file gets there.
// A recognised kind replaces the file's own name with the standard one; con_none keeps it.
TEST_F(Packages, InstalledPath) {
    dir_entry entry{};
    std::strcpy(entry.name, "MYMAP.CON");
    const struct {
        con_kind kind;
        const char* path;
    } cases[] = {
        {con_none, "C:\\DUKE3D\\MYMAP.CON"},
        {con_game, "C:\\DUKE3D\\game.con"},
        {con_user, "C:\\DUKE3D\\user.con"},
        {con_defs, "C:\\DUKE3D\\defs.con"},
    };
    for (const auto& c : cases) {
        char out[path_buf_size];
        ASSERT_EQ(installed_path({&entry, c.kind, false}, out), 0);
        EXPECT_STREQ(out, c.path);
    }
    // A path that no settings field could hold is refused, not cut.
    // The game directory at its longest (82 characters, so that Duke_path fits its field).
    std::string deep = "C:", host_dir;
    // Eight folders of a backslash and 8 letters, DDDDDDDD to KKKKKKKK, bring the 2 characters of
    // "C:" to 74. "\ABCDEF\X.EXE" adds 13, which makes the 87 asserted below. Without X.EXE the
    // directory has 82, and MYMAP.CON would make the installed path 91.
    for (int i = 0; i < 8; ++i) {
        deep += "\\" + std::string(8, static_cast<char>('D' + i));
        host_dir += std::string(8, static_cast<char>('D' + i)) + "/";
    }
    deep += "\\ABCDEF\\X.EXE";
    host_dir += "ABCDEF";
    ASSERT_EQ(deep.size(), 87u);
    tree.mkdir(host_dir);
    std::strcpy(system_settings.Duke_path, deep.c_str());
    // Starts as "x" so that the check sees the buffer being emptied on failure; a caller that
    // ignores the result then finds no half path in it.
    char out[path_buf_size] = "x";
    EXPECT_EQ(installed_path({&entry, con_none, false}, out), -1);
    EXPECT_STREQ(out, "");
    // Without a game path there is no directory to install into, which is reported as the same
    // failure.
    system_settings.Duke_path[0] = '\0';
    EXPECT_EQ(installed_path({&entry, con_none, false}, out), -1);
}

// --- Unpacking ---

class Unzip : public Packages {
protected:
    // A zip made by the real zip from the files under ZIPSRC.
    void make_zip(const std::string& zip, const std::vector<std::string>& members, const std::string& options = "") {
        // Changes into ZIPSRC first so that the archive stores the members' relative names and not
        // the temporary tree's path. The names are put between single quotes and must not contain
        // one.
        std::string command = "cd '" + tree.host("ZIPSRC") + "' && zip -q " + options + " '" + tree.host(zip) + "'";
        for (const auto& m : members) command += " '" + m + "'";
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // without the archive and fails again at its own checks.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A zip written entry by entry by Python's zipfile: zip itself will not store names that climb
    // out, are absolute or hold backslashes.
    void write_zip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
        // The archive's path is passed as an argument, and names and contents are written into the
        // script by py_text(). The script itself stays in the tree's root as make.py, so a
        // snapshot of the root has to be taken after this call.
        std::string script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (const auto& [name, content] : entries)
            script += "z.writestr(" + py_text(name) + ", " + py_text(content) + ")\n";
        script += "z.close()\n";
        tree.write("make.py", script);
        ASSERT_EQ(std::system(("python3 '" + tree.host("make.py") + "' '" + tree.host(zip) + "'").c_str()), 0);
    }
    // Writes every byte as \xNN, for instance A as \x41. Quotes, backslashes and control
    // characters then need no rule of their own, neither in Python nor in the test.
    static std::string py_text(const std::string& text) {
        std::string out = "'";
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        return out + "'";
    }
};

// TEMP.$$$ exists beforehand with a map of an earlier run. If it were only reused, that map would
// be installed with this package. Two members come from folders, and only their file names may
// remain.
TEST_F(Unzip, UnpacksFlatIntoAnEmptiedTemporaryDirectoryAndRemovesIt) {
    tree.write("ZIPSRC/MYMAP.MAP", "map");
    tree.write("ZIPSRC/docs/README.TXT", "text");
    tree.write("ZIPSRC/deep/er/TILES001.ART", "art");
    make_zip("PACK.ZIP", {"MYMAP.MAP", "docs/README.TXT", "deep/er/TILES001.ART"});
    tree.write("DUKE3D/TEMP.$$$/STALE.MAP", "left by an earlier run");

    char t[path_buf_size];
    // The results used in these tests are 1 for unpacked, 0 when there is no unpacker or no game
    // directory, and -1 when unpacking failed. After 1 the buffer holds the directory with a
    // closing backslash, ready to be passed on as a source; otherwise it is empty.
    ASSERT_EQ(unzip_package("C:\\PACK.ZIP", t), 1);
    EXPECT_STREQ(t, "C:\\DUKE3D\\temp.$$$\\");
    // Unpacking leaves the temporary directory current. That matters for whoever removes it, as
    // the check after remove_temp_dir() shows.
    EXPECT_EQ(cwd(), "C:\\DUKE3D\\TEMP.$$$");
    EXPECT_EQ(
        files_in("DUKE3D/TEMP.$$$"),
        (std::map<std::string, std::string>{{"MYMAP.MAP", "map"}, {"README.TXT", "text"}, {"TILES001.ART", "art"}}));
    // files_in() leaves folders out, so the entries are counted once more here, whatever they are.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.host("DUKE3D/TEMP.$$$")),
                            std::filesystem::directory_iterator{}),
              3)
        << "no folders";
    ASSERT_NE(top_window, nullptr);
    // One window, the fixture's own, is left on the stack.
    EXPECT_EQ(top_window->next, nullptr) << "the unpacker's window is still open";

    // Also moves the current directory back to the game directory, which would otherwise be a
    // directory that no longer exists.
    remove_temp_dir(t);
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
    EXPECT_EQ(cwd(), "C:\\DUKE3D");
}

TEST_F(Unzip, NamesThatClimbOutOrAreAbsoluteLandInTheTemporaryDirectory) {
    // One name climbs out of the directory, one is absolute, and two differ only in case, which
    // the host's file system keeps apart. Dropping the folders turns the first two into plain
    // CLIMB.MAP and ABS.MAP.
    write_zip("EVIL.ZIP",
              {{"../../CLIMB.MAP", "climb"}, {"/tmp/ABS.MAP", "abs"}, {"user.con", "lower"}, {"USER.CON", "upper"}});
    const auto game_before = files_in("DUKE3D");
    // Taken after the archive and its script are written, so any new file in the drive's root must
    // come from the unpacking. "../../" from TEMP.$$$ would lead exactly there.
    const auto root_before = files_in("");

    char t[path_buf_size];
    ASSERT_EQ(unzip_package("C:\\EVIL.ZIP", t), 1);
    const auto unpacked = files_in("DUKE3D/TEMP.$$$");
    EXPECT_EQ(unpacked.count("CLIMB.MAP"), 1u);
    EXPECT_EQ(unpacked.count("ABS.MAP"), 1u);
    EXPECT_EQ(unpacked.size(), 4u) << "names equal but for case are both there";
    EXPECT_EQ(files_in("DUKE3D"), game_before);
    EXPECT_EQ(files_in(""), root_before);
    remove_temp_dir(t);
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
}

// Unpacks and plays in two steps, as the test has to look at the unpacked names in between. No
// keys are scripted, so the odd names must not lead to a question or a message.
TEST_F(Unzip, NamesWithBackslashesArePlayedAndTakenAwayWithTheRest) {
    // unzip -j keeps a backslash in the host name; such names are listed under aliases like any
    // other long name, so what is installed from them and the temporary directory both go again.
    write_zip("BACK.ZIP", {{"..\\..\\EVIL4.MAP", "evil map"}, {"x\\BIG.VOC", "sound"}, {"tab\there.txt", "text"}});
    const auto game_before = files_in("DUKE3D");

    char t[path_buf_size];
    ASSERT_EQ(unzip_package("C:\\BACK.ZIP", t), 1);
    ASSERT_EQ(files_in("DUKE3D/TEMP.$$$").count("..\\..\\EVIL4.MAP"), 1u) << "the name as unzip left it";
    play(t);
    const auto saw = game_saw();
    // The alias is made by the program and not fixed here, so the installed files are recognised
    // by their content. Each must be found exactly once; the text, whose name contains a tab, is
    // not looked for.
    int maps = 0, sounds = 0;
    for (const auto& [name, content] : saw) {
        maps += content == "evil map";
        sounds += content == "sound";
    }
    EXPECT_EQ(maps, 1) << "the map went in under its alias";
    EXPECT_EQ(sounds, 1);
    remove_temp_dir(t);
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
    EXPECT_EQ(files_in("DUKE3D"), game_before);
}

TEST_F(Unzip, StoredLinksAreNotUnpacked) {
    // A link to a file elsewhere would be listed, and installed, as that file.
    tree.write("SECRET.TXT", "not the package's");
    tree.write("ZIPSRC/MYMAP.MAP", "map");
    // Together with -y, which makes zip store the link itself and not the file it points to.
    // TILES009.ART is a name the game would use, so only its being a link keeps it out.
    ASSERT_EQ(::symlink(tree.host("SECRET.TXT").c_str(), tree.host("ZIPSRC/TILES009.ART").c_str()), 0);
    make_zip("LINK.ZIP", {"MYMAP.MAP", "TILES009.ART"}, "-y");

    char t[path_buf_size];
    ASSERT_EQ(unzip_package("C:\\LINK.ZIP", t), 1);
    EXPECT_EQ(files_in("DUKE3D/TEMP.$$$"), (std::map<std::string, std::string>{{"MYMAP.MAP", "map"}}));
    remove_temp_dir(t);
}

// Four broken sources: cut in half, one byte changed, no archive at all and no file. Each must
// fail with the same result and leave neither the directory nor a journal, even where the unpacker
// had already written a good member.
TEST_F(Unzip, ADamagedPackageLeavesTheTemporaryDirectoryEmpty) {
    tree.write("ZIPSRC/A.MAP", std::string(4000, 'a'));
    tree.write("ZIPSRC/B.MAP", std::string(4000, 'b'));
    make_zip("GOOD.ZIP", {"A.MAP", "B.MAP"}, "-0");  // stored, so the bytes can be found
    const std::string good = tree.read("GOOD.ZIP");
    // A zip keeps its directory at the end, so the first half has member data and no list of
    // members.
    tree.write("CUT.ZIP", good.substr(0, good.size() / 2));
    std::string flipped = good;
    // The members are stored uncompressed, so the first run of a hundred 'a' lies in the data of
    // A.MAP. Changing one byte 50 further in damages the content and leaves the archive's
    // structure intact.
    const size_t data = good.find(std::string(100, 'a'));
    ASSERT_NE(data, std::string::npos);
    flipped[data + 50] = 'x';  // A.MAP no longer matches its CRC
    tree.write("FLIP.ZIP", flipped);
    tree.write("NOTZIP.ZIP", "this is text");
    for (const char* zip : {"C:\\CUT.ZIP", "C:\\FLIP.ZIP", "C:\\NOTZIP.ZIP", "C:\\MISSING.ZIP"}) {
        SCOPED_TRACE(zip);
        char t[path_buf_size];
        screens_at_wait.clear();
        answers = {key_esc};
        EXPECT_EQ(unzip_package(zip, t), -1);
        EXPECT_STREQ(t, "");
        EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
        // The unpacker's status and its own first line, not "No DUKE stuff found".
        const std::string said = last_screen_with(std::string("Can't unpack ") + zip + " (status ");
        EXPECT_NE(said, "");
        EXPECT_EQ(said.find("No DUKE stuff"), std::string::npos);
    }
}

TEST_F(Unzip, WithoutAnUnpackerTheUserIsTold) {
    tree.write("ZIPSRC/A.MAP", "a");
    make_zip("GOOD.ZIP", {"A.MAP"});
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    // The PATH is pointed at an empty folder, so no unpacker can be found whatever is installed on
    // the machine. The archive is made before this, because zip is found through the same PATH.
    tree.mkdir("NOBIN");
    ::setenv("PATH", tree.host("NOBIN").c_str(), 1);
    answers = {key_esc};
    char t[path_buf_size];
    const int result = unzip_package("C:\\GOOD.ZIP", t);
    ::setenv("PATH", saved.c_str(), 1);
    // Checked only after the PATH is restored, and 0 rather than -1: the package was not tried, so
    // nothing is said against it.
    EXPECT_EQ(result, 0);
    EXPECT_NE(last_screen_with("UNZIP or PKUNZIP not found"), "");
    EXPECT_STREQ(t, "");
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
}

// A plain file has the temporary directory's name. The current directory is set to PROG, so an
// unpacker started without a successful change of directory would drop A.MAP there, where
// program_files() sees it.
TEST_F(Unzip, NothingIsUnpackedWhereTheTemporaryDirectoryCannotBe) {
    tree.write("ZIPSRC/A.MAP", "a");
    make_zip("GOOD.ZIP", {"A.MAP"});
    tree.write("DUKE3D/TEMP.$$$", "a file in the way");
    ASSERT_EQ(dos_chdir("C:\\PROG"), 0);
    const auto game_before = files_in("DUKE3D");
    char t[path_buf_size] = "x";
    answers = {key_esc};
    EXPECT_EQ(unzip_package("C:\\GOOD.ZIP", t), -1);
    EXPECT_STREQ(t, "");
    EXPECT_EQ(files_in("DUKE3D"), game_before);
    EXPECT_EQ(program_files(), 1u) << "the current directory got the package, or the journal stayed";
    EXPECT_NE(last_screen_with("Can't use C:\\DUKE3D\\temp.$$$: a link, or no folder of yours"), "")
        << "the user is told why";

    screens_at_wait.clear();
    system_settings.Duke_path[0] = '\0';
    // With no game path there is no place for a temporary directory. This gives 0 and no message,
    // unlike the file in the way, so the caller can tell the two apart.
    EXPECT_EQ(unzip_package("C:\\GOOD.ZIP", t), 0);
    EXPECT_EQ(program_files(), 1u);
    EXPECT_TRUE(screens_at_wait.empty());
}

// Run where permissions bind, as root ignores them.
TEST_F(Unzip, AReadOnlyGameDirectorySaysTheTemporaryDirectoryCannotBeCreated) {
    tree.write("ZIPSRC/A.MAP", "a");
    make_zip("GOOD.ZIP", {"A.MAP"});
    const auto game_before = files_in("DUKE3D");
    ::chmod(tree.host("DUKE3D").c_str(), 0555);
    // The function passed in returns a description of what went wrong, and an empty text means it
    // passed. That is why it uses if and return where other tests use EXPECT.
    EXPECT_EQ(
        as_ordinary_user(tree.root(),
                         [this] {
                             answers = {key_esc};
                             char t[path_buf_size] = "x";
                             if (unzip_package("C:\\GOOD.ZIP", t) != -1 || t[0] != '\0')
                                 return std::string("a temporary directory was reported");
                             if (last_screen_with("Can't create C:\\DUKE3D\\temp.$$$: Permission denied").empty())
                                 return "not told why:\n" +
                                     (screens_at_wait.empty() ? std::string("no message") : screens_at_wait.back());
                             return std::string();
                         }),
        "");
    ::chmod(tree.host("DUKE3D").c_str(), 0755);
    // The mode is set back before this check, so that a later write and the removal of the tree
    // are possible again.
    EXPECT_EQ(files_in("DUKE3D"), game_before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

// The unpacker makes no folders, so one found here holds something else. The loose files at the
// top go, the folder with its content stays, and so TEMP.$$$ itself remains.
TEST_F(Unzip, ATemporaryDirectoryWithFoldersStays) {
    tree.write("DUKE3D/TEMP.$$$/SUB/X.TXT", "x");
    tree.write("DUKE3D/TEMP.$$$/A.MAP", "a");
    remove_temp_dir("C:\\DUKE3D\\TEMP.$$$\\");
    EXPECT_TRUE(tree.exists("DUKE3D/TEMP.$$$/SUB/X.TXT"));
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$/A.MAP"));
    EXPECT_EQ(cwd(), "C:\\DUKE3D");
}

// --- Text files ---

TEST_F(Unzip, TheTextsOfAPackageOrBesideAMapAreShownInTurn) {
    tree.write("ZIPSRC/README.1ST", "first");
    tree.write("ZIPSRC/MAP.TXT", "text");
    tree.write("ZIPSRC/NOTES.DOC", "doc");
    tree.write("ZIPSRC/X.MAP", "map");
    tree.mkdir("MAPS");
    make_zip("MAPS/PACK.ZIP", {"README.1ST", "MAP.TXT", "NOTES.DOC", "X.MAP"});
    make_zip("MAPS/NOTEXT.ZIP", {"X.MAP"});
    tree.write("MAPS/MYMAP.MAP", "map");
    tree.write("MAPS/MYMAP.TXT", "mine");
    tree.write("MAPS/MYMAP.ME", "not for maps");
    tree.write("MAPS/OTHER.TXT", "someone else's");
    // A package shows all its texts and a map only those sharing its name. MYMAP.ME has the right
    // name but an ending that is not looked for beside a map. MYMAP without an ending finds the
    // same text as MYMAP.MAP.
    const struct {
        const char* map;
        std::vector<std::string> shown;  // the texts, in turn
    } cases[] = {
        {"C:\\MAPS\\PACK.ZIP", {"text", "doc", "first"}},  // MAP.TXT, NOTES.DOC, README.1ST
        {"C:\\MAPS\\MYMAP.MAP", {"mine"}},
        {"C:\\MAPS\\MYMAP", {"mine"}},
        {"C:\\MAPS\\NOTEXT.ZIP", {}},
        {"C:\\MAPS\\NONE.MAP", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        screens_at_wait.clear();
        // One Esc for each text, or a single one for the message when there is none: 3 for
        // PACK.ZIP and 1 for NOTEXT.ZIP. The number of screens must come out the same, so a text
        // skipped or shown twice is noticed.
        answers = std::deque<key_code>(c.shown.size() + (c.shown.empty() ? 1 : 0), key_esc);
        map_slot slot{};
        std::strcpy(slot.Map_path, c.map);
        view_package_texts(slot);
        ASSERT_EQ(screens_at_wait.size(), c.shown.empty() ? 1u : c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_NE(screens_at_wait[i].find(c.shown[i]), std::string::npos) << screens_at_wait[i];
        EXPECT_EQ(last_screen_with("No text file found") != "", c.shown.empty());
        EXPECT_TRUE(answers.empty());
        EXPECT_FALSE(tree.exists("DUKE3D/temp.$$$"));
        // Only a package is unpacked, which moves the current directory; removing the temporary
        // directory must bring it back to the game's.
        if (is_zip_file(c.map)) { EXPECT_EQ(cwd(), "C:\\DUKE3D"); }
    }

    // A file that cannot be shown counts as not found.
    tree.write("MAPS/EMPTY.MAP", "map");
    tree.write("MAPS/EMPTY.TXT", "");
    map_slot slot{};
    std::strcpy(slot.Map_path, "C:\\MAPS\\EMPTY.MAP");
    screens_at_wait.clear();
    answers = {key_esc};
    view_package_texts(slot);
    EXPECT_NE(last_screen_with("No text file found"), "");
}

}  // namespace

// --- The play journal ---

class Journal : public Packages {
protected:
    // A small tmpfs mounted on the game directory for a scope, the game's files copied onto it.
    struct game_dir_mount {
        std::string at;
        bool done = false;
        game_dir_mount(Journal& test, const char* options) : at(test.tree.host("DUKE3D")) {
            // Read before the mount, which hides the files underneath. The copies are then written
            // onto the new file system, so the play finds a complete game.
            const auto game = test.files_in("DUKE3D");
            // Mounting takes rights an ordinary user does not have. The result is kept in done, so
            // the caller can report it and the destructor does not unmount something it did not
            // mount.
            done = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
            if (!done) return;
            for (const auto& [name, content] : game) test.tree.write("DUKE3D/" + name, content);
            ::chmod(test.tree.host("DUKE3D/DUKE3D.EXE").c_str(), 0755);
        }
        ~game_dir_mount() {
            // Detaches even when something still uses the directory, and runs when an ASSERT ends
            // the test early; the tree could not be removed with a mount left in it.
            if (done) ::umount2(at.c_str(), MNT_DETACH);
        }
        // A copy would unmount the same directory a second time.
        game_dir_mount(const game_dir_mount&) = delete;
        game_dir_mount& operator=(const game_dir_mount&) = delete;
    };

    // Every file under a directory (subdirectories too) with its content: the game directory byte
    // for byte.
    std::map<std::string, std::string> tree_of(const std::string& relative) const {
        // A folder is entered with "/" as its content, so one that appears or disappears changes
        // the result even when it is empty.
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree.host(relative)))
            out[std::filesystem::relative(e.path(), tree.host(relative)).string()] = e.is_regular_file()
                ? tree.read(relative + "/" + std::filesystem::relative(e.path(), tree.host(relative)).string())
                : "/";
        return out;
    }

    // A stand-in game that keeps the journal it finds and kills the front end, as a kill or a
    // closed terminal would end it.
    void use_killing_game() {
        ::chmod(tree.write("DUKE3D/DUKE3D.EXE",
                           "#!/bin/sh\ncat '" + tree.host("PROG/MUVOPLAY.JNL") + "' > '" + tree.host("journal.txt") +
                               "'\nkill -9 $MUVO_PLAYER\nsleep 5\n")
                    .c_str(),
                0755);
    }
    // Plays in a child process that the game kills; the game directory is left as the play had
    // made it.
    void play_killed(const char* source) {
        // The child gets a copy of the scripted answers and uses them up there; the parent's stay
        // as they were. Its process number goes to the script as MUVO_PLAYER. If the game returns
        // after all, _exit ends the child at once, before it could run the rest of the tests or
        // remove the shared tree.
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("MUVO_PLAYER", std::to_string(::getpid()).c_str(), 1);
            map_slot slot{};
            install_and_play(source, slot);
            ::_exit(0);  // the game did not end the run
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a signal counts as the kill. A child that exits by itself has already cleaned up
        // and would leave nothing to repair.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the play ran to its end";
    }
};

// Covers the kinds of change at once: a new map, a level that displaces the user's own, a standard
// CON file and a larger art file, beside a README.TXT that nobody should touch. The killed state
// is checked first, since a repair of nothing would pass as well.
TEST_F(Journal, APlayEndedByAKillIsUndoneAtTheNextStartByteForByte) {
    tree.write("PKG/X.MAP", "package map");
    tree.write("PKG/E1L8.MAP", "package level");
    tree.write("PKG/MINE.CON", user_con);
    tree.write("PKG/TILES000.ART", std::string(70000, 'a'));
    tree.write("DUKE3D/E1L8.MAP", "the user's own level");
    tree.write("DUKE3D/README.TXT", "kept");
    use_killing_game();
    // Taken after use_killing_game(), which replaces DUKE3D.EXE and would otherwise show up as a
    // difference.
    const auto before = tree_of("DUKE3D");
    answers = {'y'};
    play_killed("C:\\PKG\\");
    EXPECT_EQ(tree.read("DUKE3D/USER.CON"), user_con) << "the play had not installed its files";
    const std::string journal = tree.read("journal.txt");
    // ASIDE names a file whose original was set aside, and NEXT a copy noted before it gets its
    // name. Both must be in the journal the game found, as the repair has nothing else to go by.
    EXPECT_NE(journal.find("ASIDE E1L8.MAP"), std::string::npos) << journal;
    EXPECT_NE(journal.find("NEXT TILES000.ART"), std::string::npos) << journal;

    const std::string said = finish_left_play();
    EXPECT_NE(said.find("E1L8.MAP"), std::string::npos) << said;
    EXPECT_NE(said.find("USER.CON"), std::string::npos) << said << "\n" << journal;
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    // With the journal gone a second start has nothing to do and nothing to say.
    EXPECT_EQ(finish_left_play(), "") << "finished once";
}

// The journal stops right after UNPACK, as when the program dies before it plans the first file.
// That one line is enough for the repair to remove the directory.
TEST_F(Journal, AnUnpackedPlayEndedByAKillLeavesNoTemporaryDirectory) {
    tree.write("DUKE3D/TEMP.$$$/X.MAP", "unpacked map");
    tree.write("DUKE3D/TEMP.$$$/BIG.VOC", "unpacked sound");
    const auto before = tree_of("DUKE3D");
    tree.write("PROG/MUVOPLAY.JNL", "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nUNPACK\n");
    finish_left_play();
    std::map<std::string, std::string> expected = before;
    // Drops every entry that begins with TEMP.$$$, the folder itself included, and keeps the rest.
    // The iterator goes on from what erase returns, as the erased one can no longer be used.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.rfind("TEMP.$$$", 0) == 0 ? expected.erase(it) : std::next(it);
    EXPECT_EQ(tree_of("DUKE3D"), expected);
}

TEST_F(Journal, ADamagedOrHostileJournalIsSetAsideAndNotObeyed) {
    const std::string header = "MUVOPLAY 1\nGAME C:\\DUKE3D\\\n";
    // Each text breaks one rule: no content, a header alone, unreadable bytes, an unknown version,
    // a game directory other than the one set, no GAME line, names with a path, DONE without a
    // PLAN, the same PLAN twice and an unknown word. Most name a file that exists, so obeying the
    // line would show.
    const char* journals[] = {
        "",
        "MUVOPLAY",
        "garbage\x01\xff\n",
        "MUVOPLAY 9\nGAME C:\\DUKE3D\\\nPLAN README.TXT\n",
        "MUVOPLAY 1\nGAME C:\\ELSEWHERE\\\nPLAN README.TXT\n",
        "MUVOPLAY 1\nGAME C:\\\nPLAN README.TXT\n",
        "MUVOPLAY 1\nPLAN README.TXT\n",
        "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nPLAN ..\\ELSEWHERE\\KEEP.TXT\n",
        "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nASIDE C:\\ELSEWHERE\\KEEP.TXT\n",
        "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nDONE README.TXT 4 0\n",
        "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nPLAN README.TXT\nPLAN README.TXT\n",
        "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nREMOVE README.TXT\n",
    };
    tree.write("DUKE3D/README.TXT", "kept");
    tree.write("ELSEWHERE/KEEP.TXT", "kept");
    // Makes ELSEWHERE look like a game directory. The journal naming it must still be refused,
    // because it is not the one in the settings.
    tree.write("ELSEWHERE/DUKE3D.EXE", "another game");
    for (const char* text : journals) {
        SCOPED_TRACE(text);
        const auto game = tree_of("DUKE3D"), other = tree_of("ELSEWHERE");
        tree.write("PROG/MUVOPLAY.JNL", text);
        EXPECT_NE(finish_left_play().find("damaged"), std::string::npos);
        // Kept under another name with its bytes unchanged, so it can be looked at and no longer
        // stops the next start.
        EXPECT_EQ(tree.read("PROG/MUVOPLAY.BAD"), text);
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
        EXPECT_EQ(tree_of("DUKE3D"), game);
        EXPECT_EQ(tree_of("ELSEWHERE"), other);
    }

    // A well-formed journal deletes only what is still the copy it made, and a cut last line is a
    // note that was not made.
    tree.write("DUKE3D/OWN.MAP", "the user's own, same name");
    // README.TXT has 4 bytes, exactly the length noted, so only the digest shows that it is not
    // the copy. The last line has no line feed and is ignored, which leaves OWN.MAP planned but
    // not known to be copied. Both files are therefore reported and left.
    tree.write("PROG/MUVOPLAY.JNL", header + "PLAN OWN.MAP\nPLAN README.TXT\nDONE README.TXT 4 1234\nDONE OWN.MA");
    const std::string said = finish_left_play();
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_EQ(tree.read("DUKE3D/README.TXT"), "kept");
    EXPECT_EQ(tree.read("DUKE3D/OWN.MAP"), "the user's own, same name");
    EXPECT_NE(said.find("left: OWN.MAP README.TXT"), std::string::npos) << said;
}

TEST_F(Journal, ItsVersionLineSaysWhichHashItsDigestsAre) {
    // Digests written by hand: version 1 holds the older 64-bit mix, version 2 XXH3-64. A digest
    // read under the wrong hash matches nothing, so nothing is deleted on its word.
    const struct {
        // The first two cases hold the right digests for their versions, so X.MAP and E1L8.MAP go,
        // 2 in all, and the user's level comes back. The third puts version 1's digests under
        // version 2: nothing matches and all three files stay. These unsealed digests count only
        // because this test has no MUVOPLAY.KEY.
        const char* version;
        const char* map_hash;    // "package map", 11 bytes
        const char* level_hash;  // "package level", 13 bytes
        const char* sound_hash;  // "package sound", 13 bytes
        const char* said;
    } cases[] = {
        {"MUVOPLAY 1", "787172e502bd2038", "70cabc7b7db47c3e", "70a651766209336f",
         "undone: 2 removed; back: E1L8.MAP; left: BIG.VOC"},
        {"MUVOPLAY 2", "da823706880bf304", "0c6ebc0cac4fa6b4", "b04812a34c75722a",
         "undone: 2 removed; back: E1L8.MAP; left: BIG.VOC"},
        {"MUVOPLAY 2", "787172e502bd2038", "70cabc7b7db47c3e", "70a651766209336f",
         "undone: 0 removed; back: -; left: X.MAP E1L8.MAP BIG.VOC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.map_hash);
        tree.write("DUKE3D/X.MAP", "package map");
        tree.write("DUKE3D/E1L8.MAP", "package level");
        tree.write("DUKE3D/TEMP.$$$/ASIDE/E1L8.MAP", "the user's own level");
        tree.write("DUKE3D/BIG.VOC", "user's sound!");  // the length of the copy, not its bytes
        tree.write("PROG/MUVOPLAY.JNL",
                   std::string(c.version) +
                       "\nGAME C:\\DUKE3D\\\nPLAN X.MAP\nASIDE E1L8.MAP\nPLAN BIG.VOC\nDONE X.MAP 11 " + c.map_hash +
                       "\nDONE E1L8.MAP 13 " + c.level_hash + "\nDONE BIG.VOC 13 " + c.sound_hash + "\n");
        const std::string said = finish_left_play();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The expected message also decides what is checked on the disk, so the table needs no
        // further column.
        const bool removed = std::string(c.said).find("2 removed") != std::string::npos;
        EXPECT_EQ(tree.exists("DUKE3D/X.MAP"), !removed);
        EXPECT_EQ(tree.read("DUKE3D/E1L8.MAP"), removed ? "the user's own level" : "package level");
        EXPECT_EQ(tree.read("DUKE3D/BIG.VOC"), "user's sound!");
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
        // After the third case the set-aside level and X.MAP are still there. Both go, so that
        // every round starts with just the files it writes.
        std::filesystem::remove_all(tree.host("DUKE3D/TEMP.$$$"));
        std::filesystem::remove(tree.host("DUKE3D/X.MAP"));
    }
}

// The limit lies between the sizes: the map and the CON file fit in 65,536 bytes, the art with
// 100,000 does not. The copy breaks off after the user has said yes to overwriting, and the two
// files that fitted have to go again too.
TEST_F(Journal, AnInstallThatRunsOutOfRoomStopsAndTakesItsFilesAway) {
    tree.write("PKG/X.MAP", "map");
    tree.write("PKG/MINE.CON", user_con);
    tree.write("PKG/TILES000.ART", std::string(100000, 'a'));
    tree.write("DUKE3D/TILES000.ART", "the game's own art");
    const auto before = tree_of("DUKE3D");
    answers = {'y', key_esc};
    {
        // Holds only inside these braces, so the checks and the writing of later files are not
        // limited.
        file_size_limit full(65536);
        play("C:\\PKG\\");
    }
    EXPECT_FALSE(game_ran()) << "the game started on a cut set of files";
    EXPECT_NE(last_screen_with("Can't install C:\\DUKE3D\\TILES000.ART"), "");
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

// The journal is what a later repair works from, so a play that cannot write it must not change
// the game directory at all. The write is prevented by the directory's mode, or by a folder with
// the journal's name where the mode has no effect.
TEST_F(Journal, WithoutAJournalNothingIsInstalled) {
    tree.write("PKG/X.MAP", "map");
    ::chmod(tree.host("PROG").c_str(), 0555);
    if (::access(tree.host("PROG").c_str(), W_OK) == 0) {
        // As root the mode is no bar: a directory in the journal's place is.
        ::chmod(tree.host("PROG").c_str(), 0755);
        tree.mkdir("PROG/MUVOPLAY.JNL");
    }
    const auto before = tree_of("DUKE3D");
    answers = {key_esc};
    play("C:\\PKG\\");
    ::chmod(tree.host("PROG").c_str(), 0755);
    EXPECT_FALSE(game_ran());
    EXPECT_NE(last_screen_with("Can't write"), "");
    EXPECT_EQ(tree_of("DUKE3D"), before);
}

namespace {

// Every entry under a directory with its content and mode, links not followed.
std::map<std::string, std::string> entries_with_modes(const std::string& host_dir) {
    // Uses lstat, so a link is entered with its own mode and no content, while a change to the
    // mode of the file it points to shows at that file. The value is the mode, a colon and the
    // content; a file that cannot be opened has an empty content.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host_dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string content;
        if (S_ISREG(st.st_mode)) {
            FILE* f = std::fopen(e.path().c_str(), "rb");
            for (int c; f && (c = std::fgetc(f)) != EOF;) content += static_cast<char>(c);
            if (f) std::fclose(f);
        }
        out[e.path().string()] = std::to_string(st.st_mode) + ":" + content;
    }
    return out;
}

// Counts down the files that have been given their name. Set to 2, the hook lets the first pass
// and kills the process at the second. At 0 it does not fire, as the first call already makes it
// -1.
int named_left = 0;
void kill_when_named(const char*) {
    if (--named_left == 0) ::raise(SIGKILL);
}

}  // namespace

// Nothing outside the game, temporary and backup directories changes through a link: not its
// bytes, not its mode.
TEST_F(Journal, LinksNeverLeadOut) {
    // Each case has a link leading into ELSEWHERE, where a read-only file would reveal a write, a
    // deletion or a changed mode. The loop compares contents and modes there before and after,
    // whatever else the case checks for itself.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a stored link beside a member with a bad CRC",
         [this] {
             // The upper 16 bits of external_attr are the Unix mode, here that of a link, and the
             // entry's content is where it points. The second part then changes one byte inside
             // A.MAP, so unpacking fails and the failure's cleaning up has to deal with the link
             // already unpacked.
             const std::string script =
                 "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                 "i = zipfile.ZipInfo('ROLINK.TXT'); i.external_attr = 0o120777 << 16\n"
                 "z.writestr(i, sys.argv[2])\nz.writestr('A.MAP', 'a' * 200)\nz.close()\n"
                 "d = open(sys.argv[1], 'rb').read(); k = d.find(b'a' * 100)\n"
                 "open(sys.argv[1], 'wb').write(d[:k + 50] + b'x' + d[k + 51:])\n";
             tree.write("link.py", script);
             ASSERT_EQ(std::system(("python3 '" + tree.host("link.py") + "' '" + tree.host("LINK.ZIP") + "' '" +
                                    tree.host("ELSEWHERE/RO.TXT") + "'")
                                       .c_str()),
                       0);
             answers = {key_esc};
             char out[path_buf_size];
             EXPECT_EQ(unzip_package("C:\\LINK.ZIP", out), -1);
         }},
        {"a temporary directory that is a link to a directory",
         [this] {
             // Emptying or filling TEMP.$$$ through this link would work on ELSEWHERE's own files,
             // so the directory is refused before anything is unpacked.
             ASSERT_EQ(::symlink(tree.host("ELSEWHERE").c_str(), tree.host("DUKE3D/TEMP.$$$").c_str()), 0);
             tree.write("ZIPSRC/A.MAP", "a");
             ASSERT_EQ(
                 std::system(
                     ("cd '" + tree.host("ZIPSRC") + "' && zip -q '" + tree.host("GOOD.ZIP") + "' A.MAP").c_str()),
                 0);
             answers = {key_esc};
             char out[path_buf_size];
             EXPECT_EQ(unzip_package("C:\\GOOD.ZIP", out), -1);
             EXPECT_NE(last_screen_with("Can't use C:\\DUKE3D\\temp.$$$: a link"), "");
             // Removes the link, not the directory behind it, so that the next case can make a
             // real folder of this name.
             std::filesystem::remove(tree.host("DUKE3D/TEMP.$$$"));
         }},
        {"an aside folder that is a link",
         [this] {
             tree.mkdir("DUKE3D/TEMP.$$$");
             // Setting a file aside through this link would move the user's own level out of the
             // game directory. The play has to stop even though the user said yes, with the level
             // still in its place.
             ASSERT_EQ(::symlink(tree.host("ELSEWHERE").c_str(), tree.host("DUKE3D/TEMP.$$$/ASIDE").c_str()), 0);
             tree.write("PKG/RO.TXT.MAP", "package");
             tree.write("DUKE3D/RO.TXT.MAP", "own");
             tree.write("PKG/E1L8.MAP", "package level");
             tree.write("DUKE3D/E1L8.MAP", "the user's own level");
             answers = {'y', key_esc};
             play("C:\\PKG\\");
             EXPECT_FALSE(game_ran());
             EXPECT_EQ(tree.read("DUKE3D/E1L8.MAP"), "the user's own level");
             std::filesystem::remove_all(tree.host("DUKE3D/TEMP.$$$"));
         }},
        {"a loose CON file of the game that links to a read-only file (Alt-F6)",
         [this] {
             // The pattern *.CON matches the link by its name. Deleting may take away the link,
             // but must not first make the target writable, which the mode in the comparison would
             // show. The pattern matches the game's own CON files as well, and this is the last
             // case.
             ASSERT_EQ(::symlink(tree.host("ELSEWHERE/RO.TXT").c_str(), tree.host("DUKE3D/MINE.CON").c_str()), 0);
             delete_files("C:\\DUKE3D", "*.CON");
             struct stat st {};
             EXPECT_NE(::lstat(tree.host("DUKE3D/MINE.CON").c_str(), &st), 0) << "the link itself goes";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(tree.write("ELSEWHERE/RO.TXT", "outside, read-only").c_str(), 0444);
        tree.write("ELSEWHERE/OTHER.MAP", "outside");
        const auto outside = entries_with_modes(tree.host("ELSEWHERE"));
        c.act();
        EXPECT_EQ(entries_with_modes(tree.host("ELSEWHERE")), outside);
        std::filesystem::remove_all(tree.host("ELSEWHERE"));
    }
}

// A run killed after a copy has its name and before the journal notes it: the repair knows the
// copy by the digest noted before, and the user's own file comes back.
TEST_F(Journal, AKillBetweenNamingAndNotingIsUndone) {
    // Three files are installed, so the kill falls after the first, the second and the last of
    // them. Each time the whole directory must come back, whichever file had its name without the
    // journal's final note.
    for (int named : {1, 2, 3}) {
        SCOPED_TRACE(named);
        tree.write("PKG/E1L8.MAP", "package level");
        tree.write("PKG/X.MAP", "package map");
        tree.write("PKG/MINE.CON", user_con);
        tree.write("DUKE3D/E1L8.MAP", "the user's own level");
        const auto before = tree_of("DUKE3D");
        const pid_t child = ::fork();
        if (child == 0) {
            named_left = named;
            // Set in the child only; the parent goes on to run the repair and later tests without
            // it.
            install_named_hook = kill_when_named;
            answers = {'y'};
            map_slot slot{};
            install_and_play("C:\\PKG\\", slot);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string said = finish_left_play();
        // "left" in the message would mean that a file was not recognised as the play's own copy.
        EXPECT_EQ(said.find("left"), std::string::npos) << said;
        EXPECT_EQ(tree_of("DUKE3D"), before) << said;
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

// A signal during unpacking runs the repair while the temporary directory is current.
TEST_F(Journal, TheRepairFromInsideTheTemporaryDirectoryRemovesIt) {
    tree.write("DUKE3D/TEMP.$$$/X.MAP", "unpacked");
    tree.write("PROG/MUVOPLAY.JNL", "MUVOPLAY 3\nGAME C:\\DUKE3D\\\nUNPACK\n");
    ASSERT_EQ(dos_chdir("C:\\DUKE3D\\TEMP.$$$"), 0);
    finish_left_play();
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

// Another copy holds the game directory: this one changes nothing and says so.
TEST_F(Journal, OneCopyAtATimePerGameDirectory) {
    // Two pipes keep the processes in step: over held the child says that it has the lock, over
    // done it waits to be released. Without the first, the cases might start before the lock is
    // taken.
    int held[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        char c = journal_lock() ? 'y' : 'n';
        (void)!::write(held[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    tree.write("PKG/X.MAP", "package map");
    tree.write("ZIPSRC/A.MAP", "a");
    ASSERT_EQ(std::system(("cd '" + tree.host("ZIPSRC") + "' && zip -q '" + tree.host("GOOD.ZIP") + "' A.MAP").c_str()),
              0);
    // Looks like the journal of a play going on in the other copy. Obeying it would take X.MAP
    // away from under that game, so both must be unchanged after every case.
    const std::string journal = "MUVOPLAY 3\nGAME C:\\DUKE3D\\\nPLAN X.MAP\n";
    tree.write("PROG/MUVOPLAY.JNL", journal);
    tree.write("DUKE3D/X.MAP", "the other copy's play");
    const auto before = tree_of("DUKE3D");
    const auto backup_before = tree_of("DUKE_BAK");
    // Every way into the game directory is tried, deletion and backup included. The repair returns
    // its text instead of showing it, so it is put into a message box to be checked on the screen
    // like the others.
    const struct {
        const char* name;
        std::function<void()> act;
        const char* said;
    } cases[] = {
        {"a play", [this] { play("C:\\PKG\\"); }, "Another Muvora is playing in C:\\DUKE3D"},
        {"a package play", [] { play_package("C:\\GOOD.ZIP", map_slot{}); }, "Another Muvora is playing in C:\\DUKE3D"},
        {"Alt-F5", [] { backup_duke(); }, "Another Muvora is playing in C:\\DUKE3D"},
        {"Alt-F6", [] { cleanup_duke(); }, "Another Muvora is playing in C:\\DUKE3D"},
        {"the repair at start", [] { message_box(0, box_error, "%s", finish_left_play().c_str()); },
         "A play is running in another Muvora in C:\\DUKE3D; left alone"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        screens_at_wait.clear();
        answers = {'y', key_esc};
        k.act();
        answers.clear();
        EXPECT_NE(last_screen_with(k.said), "");
        EXPECT_FALSE(game_ran());
        EXPECT_EQ(tree_of("DUKE3D"), before);
        EXPECT_EQ(tree_of("DUKE_BAK"), backup_before);
        EXPECT_EQ(tree.read("PROG/MUVOPLAY.JNL"), journal);
    }
    (void)!::write(done[1], "x", 1);
    ::waitpid(other, nullptr, 0);
    // The child has ended and its lock with it, so the journal now counts as left behind and is
    // worked through.
    EXPECT_NE(finish_left_play(), "") << "once the other copy is gone, its journal is finished";
}

// Every write that fails is said, names its file, and the game does not start.
TEST_F(Unzip, EveryWriteFailureIsSaid) {
    tree.write("PKG/X.MAP", "package map");
    tree.write("ZIPSRC/BIG.MAP", std::string(20000, 'b'));
    tree.write("ZIPSRC/BIG.ART", std::string(20000, 'a'));
    make_zip("BIG.ZIP", {"BIG.MAP", "BIG.ART"}, "-0");
    const auto before = files_in("DUKE3D");
    ::chmod(tree.host("DUKE3D").c_str(), 0555);
    EXPECT_EQ(as_ordinary_user(tree.root(),
                               [this] {
                                   answers = {key_esc};
                                   play("C:\\PKG\\");
                                   if (game_ran()) return std::string("the game ran without its map");
                                   if (last_screen_with("Can't install C:\\DUKE3D\\X.MAP: Permission denied").empty())
                                       return "not told:\n" + (screens_at_wait.empty() ? "" : screens_at_wait.back());
                                   return std::string();
                               }),
              "");
    ::chmod(tree.host("DUKE3D").c_str(), 0755);
    EXPECT_EQ(files_in("DUKE3D"), before);

    const struct {
        const char* name;
        uint64_t ceiling;
        rlim_t size_limit;
        const char* said;
    } unpack_cases[] = {
        {"more than the unpack limit", 30000, RLIM_INFINITY, "Can't unpack C:\\BIG.ZIP: it holds more than 29 KB"},
    };
    for (const auto& c : unpack_cases) {
        SCOPED_TRACE(c.name);
        screens_at_wait.clear();
        unpack_ceiling_bytes = c.ceiling;
        answers = {key_esc};
        char t[path_buf_size];
        int result = 0;
        {
            file_size_limit limit(c.size_limit);
            result = unzip_package("C:\\BIG.ZIP", t);
        }
        // The limit is a global, set back to 4 GB before the checks so that later tests are not
        // held to 30,000 bytes.
        unpack_ceiling_bytes = 4ULL << 30;
        EXPECT_EQ(result, -1);
        EXPECT_NE(last_screen_with(c.said), "");
        EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

// A FIFO, socket or device where a file is expected is refused by its type: nothing waits on it.
TEST_F(Unzip, SpecialFilesAreRefusedByType) {
    // Opening a FIFO to read waits until someone writes, and here nobody does. A case that opened
    // it without asking for its type first would hang instead of failing.
    const struct {
        const char* name;
        const char* fifo;
        std::function<void()> act;
        const char* said;
    } cases[] = {
        {"a package", "FIFO.ZIP",
         [] {
             char t[path_buf_size];
             EXPECT_EQ(unzip_package("C:\\FIFO.ZIP", t), -1);
         },
         "Can't unpack C:\\FIFO.ZIP: not a regular file"},
        {"the journal", "PROG/MUVOPLAY.JNL", [] { message_box(0, box_error, "%s", finish_left_play().c_str()); },
         "damaged play journal"},
        {"a map to preview", "MAPS/X.MAP",
         [] {
             map_data map;
             std::string reason;
             EXPECT_FALSE(map_read_file("C:\\MAPS\\X.MAP", map, reason));
             message_box(0, box_error, "%s", reason.c_str());
         },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MAPS does not exist yet, and mkfifo makes no folders.
        std::filesystem::create_directories(std::filesystem::path(tree.host(c.fifo)).parent_path());
        ASSERT_EQ(::mkfifo(tree.host(c.fifo).c_str(), 0644), 0);
        screens_at_wait.clear();
        answers = {key_esc};
        c.act();
        answers.clear();
        EXPECT_NE(last_screen_with(c.said), "") << (screens_at_wait.empty() ? "" : screens_at_wait.back());
        EXPECT_FALSE(game_ran());
        std::filesystem::remove(tree.host(c.fifo));
        // The journal case sets the FIFO aside under this name. In the other cases there is
        // nothing to remove, which is no error.
        std::filesystem::remove(tree.host("PROG/MUVOPLAY.BAD"));
    }
}

// Unpacked files go into the game directory by rename where TEMP.$$$ is on the game directory's
// file system, by copy where it is not (here a tmpfs mounted on it); either way a kill during the game is undone.
// (The user's own file can be set aside in TEMP.$$$ only on one file system.)
TEST_F(Journal, UnpackedFilesAreMovedOrCopiedInAndAKillIsUndone) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "on one file system");
        const std::string temp = tree.host("DUKE3D/TEMP.$$$");
        if (across) {
            tree.mkdir("DUKE3D/TEMP.$$$");
            if (::mount("tmpfs", temp.c_str(), "tmpfs", 0, "size=4m") != 0)
                GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
        }
        // Unmounts at the end of each round, also when an ASSERT leaves the test. On one file
        // system the path stays empty and nothing is done.
        struct unmount {
            std::string at;
            ~unmount() {
                if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
            }
        } mounted{across ? temp : std::string()};
        tree.write("DUKE3D/TEMP.$$$/X.MAP", "package map");
        tree.write("DUKE3D/TEMP.$$$/E1L8.MAP", "package level");
        // Left out across file systems, where it could not be set aside. That round therefore has
        // no conflict, needs no 'y' and expects "back: -".
        if (!across) tree.write("DUKE3D/E1L8.MAP", "the user's own level");
        use_killing_game();
        auto before = tree_of("DUKE3D");
        if (!across) answers = {'y'};
        play_killed("C:\\DUKE3D\\TEMP.$$$\\");
        EXPECT_EQ(tree.read("DUKE3D/X.MAP"), "package map");
        EXPECT_EQ(tree.read("DUKE3D/E1L8.MAP"), "package level");
        // A moved file is gone from its source and a copied one is still there, which is how the
        // two ways are told apart.
        EXPECT_EQ(tree.exists("DUKE3D/TEMP.$$$/X.MAP"), across) << "moved, not copied, on one file system";
        if (!across) { EXPECT_EQ(tree.read("DUKE3D/TEMP.$$$/ASIDE/E1L8.MAP"), "the user's own level"); }
        // NEXT is followed by the length, 11 for "package map", so the note was made with the
        // file's measure and not just its name.
        EXPECT_NE(tree.read("journal.txt").find("NEXT X.MAP 11 "), std::string::npos) << tree.read("journal.txt");

        const std::string said = finish_left_play();
        EXPECT_NE(said.find(across ? "2 removed; back: -" : "2 removed; back: E1L8.MAP"), std::string::npos) << said;
        EXPECT_EQ(tree.exists("DUKE3D/E1L8.MAP"), !across);
        if (!across) { EXPECT_EQ(tree.read("DUKE3D/E1L8.MAP"), "the user's own level"); }
        EXPECT_FALSE(tree.exists("DUKE3D/X.MAP"));
        // The repair removes what was unpacked, so those entries are taken out of the expected
        // state before the comparison.
        for (auto it = before.begin(); it != before.end();)
            it = it->first.rfind("TEMP.$$$", 0) == 0 ? before.erase(it) : std::next(it);
        auto after = tree_of("DUKE3D");
        after.erase("TEMP.$$$");  // the mount point stays, empty
        EXPECT_EQ(after, before);
        if (!across) std::filesystem::remove_all(temp);
        // The first round ends with the user's level restored; the second must start without one.
        std::filesystem::remove(tree.host("DUKE3D/E1L8.MAP"));
    }
}

// A move is noted first: a kill between the note and the rename, or after the rename, leaves the
// user's file to come back and the package's to go.
TEST_F(Journal, AKillAroundAMoveIsUndone) {
    // The two states are built by hand with the same journal. Before the rename the package's
    // files are still in TEMP.$$$ and go with it, so 0 are counted as removed. After it they lie
    // in the game directory, match their digests and count as 2. The level comes back from ASIDE
    // both times.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "after the rename" : "between the note and the rename");
        tree.write("DUKE3D/TEMP.$$$/ASIDE/E1L8.MAP", "the user's own level");
        tree.write(moved ? "DUKE3D/X.MAP" : "DUKE3D/TEMP.$$$/X.MAP", "package map");
        tree.write(moved ? "DUKE3D/E1L8.MAP" : "DUKE3D/TEMP.$$$/E1L8.MAP", "package level");
        tree.write("PROG/MUVOPLAY.JNL",
                   "MUVOPLAY 2\nGAME C:\\DUKE3D\\\nUNPACK\nPLAN X.MAP\nASIDE E1L8.MAP\n"
                   "DONE X.MAP 11 da823706880bf304\nDONE E1L8.MAP 13 0c6ebc0cac4fa6b4\n");
        const std::string said = finish_left_play();
        EXPECT_NE(said.find(std::string(moved ? "2" : "0") + " removed; back: E1L8.MAP"), std::string::npos) << said;
        EXPECT_EQ(said.find("left"), std::string::npos) << said;
        EXPECT_EQ(tree.read("DUKE3D/E1L8.MAP"), "the user's own level");
        EXPECT_FALSE(tree.exists("DUKE3D/X.MAP"));
        EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

// The journal of a play of 40,000 files (2 MB) is a journal, read back in linear time.
TEST_F(Journal, AJournalOfManyFilesIsFinished) {
    // The PLAN lines all come first and the DONE lines after them, so each DONE has to be matched
    // with an entry among 40,000. A pair takes 16 and 37 bytes, about 2.1 MB altogether, which
    // must not be taken for a damaged journal.
    std::string text = "MUVOPLAY 2\nGAME C:\\DUKE3D\\\nUNPACK\n", done;
    for (int i = 0; i < 40000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%05d.VOC", i);
        text += std::string("PLAN ") + name + "\n";
        done += std::string("DONE ") + name + " 256 0123456789abcdef\n";
    }
    // The only one of the planned files that exists. Its length is not the 256 noted, so it is
    // named as left, while the missing ones are not mentioned at all.
    tree.write("DUKE3D/S00007.VOC", "the user's, not the copy");
    tree.write("PROG/MUVOPLAY.JNL", text + done);
    const std::string said = finish_left_play();
    EXPECT_NE(said.find("0 removed; back: -; left: S00007.VOC"), std::string::npos) << said;
    EXPECT_EQ(tree.read("DUKE3D/S00007.VOC"), "the user's, not the copy");
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

namespace {

// The settings' directory for a scope, as an installed copy has it (its own folder, not the program's).
struct settings_in {
    explicit settings_in(const char* dos_dir) { set_settings_directory(dos_dir); }
    ~settings_in() { set_settings_directory(""); }
    settings_in(const settings_in&) = delete;
    settings_in& operator=(const settings_in&) = delete;
};

}  // namespace

// Installed, the journal, its key, the lock and the map's saves are in the settings' folder, none
// beside the program.
TEST_F(Journal, TheJournalItsKeyAndTheLockLiveBesideTheSettings) {
    tree.mkdir("CFG");
    ::chmod(tree.host("CFG").c_str(), 0700);
    const settings_in installed("C:\\CFG\\");
    ::chmod(tree.write("DUKE3D/DUKE3D.EXE",
                       "#!/bin/sh\nls '" + tree.host("CFG") + "' > '" + tree.host("cfg.txt") + "'\nls '" +
                           tree.host("PROG") + "' > '" + tree.host("prog.txt") + "'\n")
                .c_str(),
            0755);
    tree.write("PKG/X.MAP", "package map");
    play("C:\\PKG\\");
    EXPECT_EQ(tree.read("cfg.txt"), "MUVOPLAY.JNL\nMUVOPLAY.KEY\nMUVOPLAY.LCK\nSAVES\n") << "while the game ran";
    EXPECT_EQ(tree.read("prog.txt"), "MUVO\n");
    EXPECT_EQ(files_in("PROG").size(), 1u);
    struct stat st;
    ASSERT_EQ(::stat(tree.host("CFG/MUVOPLAY.KEY").c_str(), &st), 0);
    // The key may be read and written by its owner only, as the tests below rest on others not
    // having it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(tree.exists("CFG/MUVOPLAY.JNL"));
    EXPECT_FALSE(tree.exists("DUKE3D/X.MAP"));
}

// Whoever can write the journal but not read the key cannot make the repair delete a file: only a
// digest sealed with the key counts (the unkeyed ones of earlier versions only while no key exists).
TEST_F(Journal, OnlyADigestSealedWithTheKeyDeletes) {
    // Builds a journal through the program's own writing, as a sealed digest cannot be written by
    // hand. The entry states the intended copy, and the file's digest is taken from the real bytes
    // of X.MAP.
    play_record sealed;
    sealed.game = "C:\\DUKE3D\\";
    journal_entry& e = sealed.entries.emplace_back();
    e.name = "X.MAP";
    e.intended = true;
    tree.write("DUKE3D/X.MAP", "package map");
    ASSERT_EQ(file_digest_of("C:\\DUKE3D\\X.MAP", &e.intent), 0);
    ASSERT_TRUE(journal_write(sealed));  // makes the key
    // Lets go of the journal with the file still on the disk, so that it can be read here and used
    // as a case.
    journal_keep();
    const std::string written = tree.read("PROG/MUVOPLAY.JNL");
    ASSERT_TRUE(tree.exists("PROG/MUVOPLAY.KEY"));
    const std::string plain = "\nGAME C:\\DUKE3D\\\nPLAN X.MAP\nDONE X.MAP 11 da823706880bf304\n";  // XXH3
    // All four describe X.MAP with its true length, and the unsealed digests are right for its
    // content in versions 1 and 2, as the hash test shows. They are refused only because a key now
    // exists.
    const struct {
        const char* name;
        std::string journal;
        bool removed;
    } cases[] = {
        {"sealed with the key", written, true},
        {"version 3, digest not sealed", "MUVOPLAY 3" + plain, false},
        {"version 2 once a key exists", "MUVOPLAY 2" + plain, false},
        {"version 1 once a key exists", "MUVOPLAY 1\nGAME C:\\DUKE3D\\\nPLAN X.MAP\nDONE X.MAP 11 787172e502bd2038\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case deletes the file, so it is written again for each.
        tree.write("DUKE3D/X.MAP", "package map");
        tree.write("PROG/MUVOPLAY.JNL", c.journal);
        const std::string said = finish_left_play();
        EXPECT_NE(said.find(c.removed ? "1 removed" : "0 removed; back: -; left: X.MAP"), std::string::npos) << said;
        EXPECT_EQ(tree.exists("DUKE3D/X.MAP"), !c.removed);
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

// With the program's own signal setup, a copy past the file size limit fails with EFBIG instead of
// ending the program (SIGXFSZ at its default), and leaves no partial file, new or over an old one.
TEST_F(Packages, ACopyPastTheFileSizeLimitFailsAndTheProgramLives) {
    tree.write("BIG.ART", std::string(100000, 'a'));
    const struct {
        const char* name;
        const char* to;
    } cases[] = {{"a new file", "C:\\DUKE3D\\BIG.ART"}, {"over a file", "C:\\DUKE3D\\DUKE.RTS"}};
    const auto before = files_in("DUKE3D");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            // Called after the default action is set, so it must be this call that keeps the
            // signal from ending the child when the copy reaches 65,536 of its 100,000 bytes.
            terminal_ignore_file_size_signal();
            const rlimit small{65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &small);
            const int result = copy_file("C:\\BIG.ART", c.to);
            ::_exit(result == -4 && errno == EFBIG ? 0 : result == 0 ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the copy was made; 2: it failed, not with EFBIG";
        // In the first case no BIG.ART may have appeared, and in the second DUKE.RTS must have its
        // old content, not the first part of the new.
        EXPECT_EQ(files_in("DUKE3D"), before);
    }
}

// A game directory on a full disk (a small tmpfs mounted on it): the play stops before the game,
// says which file and why, and leaves the directory as it was.
TEST_F(Journal, AFullDiskStopsThePlayAndLeavesNothingInstalled) {
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs is mounted only as root";
    // The mount comes before TILES000.ART is written, so that the user's file lies on the small
    // file system where it has to be set aside and brought back.
    const game_dir_mount mounted(*this, "size=128k");
    ASSERT_TRUE(mounted.done) << std::strerror(errno);
    tree.write("DUKE3D/TILES000.ART", "the game's own art");

    const std::string art(300000, 'a');
    tree.write("PKG/X.MAP", "package map");
    tree.write("PKG/TILES000.ART", art);
    tree.write("MAPS/BIG.MAP", art);
    tree.write("ZIPSRC/X.MAP", "package map");
    tree.write("ZIPSRC/TILES000.ART", art);
    ASSERT_EQ(
        std::system(
            ("cd '" + tree.host("ZIPSRC") + "' && zip -q '" + tree.host("BIG.ZIP") + "' X.MAP TILES000.ART").c_str()),
        0);
    const auto before = tree_of("DUKE3D");
    // The package asks about TILES000.ART before it fails and so needs a 'y' first; the other two
    // only have a message to close. The zip fails earlier than the others, because TEMP.$$$ lies
    // in the full directory as well.
    const struct {
        const char* name;
        std::function<void()> act;
        std::deque<key_code> keys;
        const char* said;
    } cases[] = {
        {"a package",
         [this] { play("C:\\PKG\\"); },
         {'y', key_esc},
         "Can't install C:\\DUKE3D\\TILES000.ART: No space left on device"},
        {"a map slot",
         [this] { play("C:\\MAPS\\BIG.MAP"); },
         {key_esc},
         "Can't install C:\\DUKE3D\\BIG.MAP: No space left on device"},
        {"a zip", [] { play_package("C:\\BIG.ZIP", map_slot{}); }, {key_esc}, "Can't unpack C:\\BIG.ZIP (status 50)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens_at_wait.clear();
        answers = c.keys;
        c.act();
        answers.clear();
        EXPECT_NE(last_screen_with(c.said), "") << (screens_at_wait.empty() ? "" : screens_at_wait.back());
        EXPECT_FALSE(game_ran());
        EXPECT_EQ(tree_of("DUKE3D"), before);
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

// The unpack limit is the room of the game directory's own file system (here a 1 MB tmpfs mounted
// on it, the drive's root elsewhere), less a margin that leaves a small file system usable: a
// package of 960 KB is refused whole, one of 100 KB plays.
TEST_F(Journal, TheUnpackLimitIsTheGameDirectorysOwnRoom) {
    // The limit has to come from the mounted directory: the drive's root has its own free space,
    // and measured there BIG.ZIP might be accepted. Its four parts of 240 KB make 960 KB, under
    // the 1 MB of the mount, so it is the margin that rules it out.
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs is mounted only as root";
    const game_dir_mount mounted(*this, "size=1m");
    ASSERT_TRUE(mounted.done) << std::strerror(errno);
    for (int i = 0; i < 4; ++i) tree.write("ZIPSRC/PART" + std::to_string(i) + ".ART", std::string(240 << 10, 'a'));
    tree.write("ZIPSRC/X.MAP", std::string(100 << 10, 'm'));
    // Ends inside an open quote; each use adds the archive's path and closes it.
    const std::string zip = "cd '" + tree.host("ZIPSRC") + "' && zip -q -0 '";
    ASSERT_EQ(std::system((zip + tree.host("BIG.ZIP") + "' PART0.ART PART1.ART PART2.ART PART3.ART").c_str()), 0);
    ASSERT_EQ(std::system((zip + tree.host("SMALL.ZIP") + "' X.MAP").c_str()), 0);
    const auto before = tree_of("DUKE3D");

    screens_at_wait.clear();
    answers = {key_esc};
    play_package("C:\\BIG.ZIP", map_slot{});
    EXPECT_NE(last_screen_with("Can't unpack C:\\BIG.ZIP: it holds more than"), "")
        << (screens_at_wait.empty() ? "" : screens_at_wait.back());
    EXPECT_FALSE(game_ran());
    EXPECT_EQ(tree_of("DUKE3D"), before);

    screens_at_wait.clear();
    answers = {key_esc};
    play_package("C:\\SMALL.ZIP", map_slot{});
    EXPECT_TRUE(game_ran()) << (screens_at_wait.empty() ? "" : screens_at_wait.back());
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

// The plan notes every digest before anything moves: a run killed before the user's own file went
// aside leaves it, even when it holds the package's very bytes.
TEST_F(Journal, AKillBeforeTheSetAsideLeavesTheUsersFileWhateverItHolds) {
    // The user's file and the package's have the same bytes, so the digest alone would condemn it.
    tree.write("DUKE3D/E1L8.MAP", "package level");
    play_record record;
    record.game = "C:\\DUKE3D\\";
    journal_entry& e = record.entries.emplace_back();
    e.name = "E1L8.MAP";
    // The entry says that an original is to be set aside, but there is no such file in
    // TEMP.$$$/ASIDE. The repair must conclude that the file in place is still the user's, neither
    // remove it nor report it as left.
    e.set_aside = true;
    e.intended = true;
    ASSERT_EQ(file_digest_of("C:\\DUKE3D\\E1L8.MAP", &e.intent), 0);
    ASSERT_TRUE(journal_write(record));
    journal_keep();
    const auto before = tree_of("DUKE3D");
    const std::string said = finish_left_play();
    EXPECT_NE(said.find("0 removed; back: -"), std::string::npos) << said;
    EXPECT_EQ(said.find("left"), std::string::npos) << said;
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

// SIGTERM to the process group while the unpacker fills TEMP.$$$ ends both; the next start's
// repair leaves no TEMP.$$$ and the game directory as it was.
TEST_F(Journal, ASignalDuringUnpackingLeavesNoTemporaryDirectory) {
    // 2,000 files of 20,000 bytes, 40 MB in all, keep the unpacker busy long enough for the signal
    // to arrive while it works.
    const std::string chunk(20000, 'v');
    for (int i = 0; i < 2000; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "ZIPSRC/S%04d.VOC", i);
        tree.write(name, chunk);
    }
    tree.write("ZIPSRC/X.MAP", "package map");
    ASSERT_EQ(
        std::system(("cd '" + tree.host("ZIPSRC") + "' && zip -q -0 -r '" + tree.host("MANY.ZIP") + "' .").c_str()), 0);
    const auto before = tree_of("DUKE3D");
    const std::string temp = tree.host("DUKE3D/TEMP.$$$");
    const pid_t child = ::fork();
    // The child gets a process group of its own, so the signal reaches it and the unpacker it
    // starts but not the test. Parent and child both set the group, as either may run first.
    if (child == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_DFL);
        play_package("C:\\MANY.ZIP", map_slot{});
        ::_exit(0);
    }
    ::setpgid(child, child);
    size_t unpacked = 0;
    // Waits until at least 10 entries are there, looking every half millisecond for about 10
    // seconds at most. The count is taken anew each time.
    for (int waited = 0; waited < 20000 && unpacked < 10; ++waited) {
        // The directory is being changed by another process, so errors are collected here instead
        // of thrown.
        std::error_code ignored;
        unpacked = 0;
        if (std::filesystem::is_directory(temp, ignored))
            for (auto it = std::filesystem::directory_iterator(temp, ignored);
                 it != std::filesystem::directory_iterator(); it.increment(ignored))
                ++unpacked;
        if (unpacked < 10) ::usleep(500);
    }
    ::kill(-child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // waitpid only covers the child. Signal 0 tests whether the group still has a member, so the
    // repair does not start while the unpacker may still be writing.
    for (int i = 0; i < 5000 && ::kill(-child, 0) == 0; ++i) ::usleep(1000);  // the unpacker too
    ASSERT_GE(unpacked, 10u) << "the unpacker never ran";
    // 2,000 sounds and the map make 2,001 entries. With all of them present the signal would have
    // come too late to test anything.
    ASSERT_LT(unpacked, 2001u) << "the unpacker had finished";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the play was not ended by the signal";
    ASSERT_TRUE(tree.exists("PROG/MUVOPLAY.JNL"));

    finish_left_play();
    EXPECT_FALSE(tree.exists("DUKE3D/TEMP.$$$"));
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
}

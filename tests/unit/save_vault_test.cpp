// A map's saved games in its own vault: swapped into the game directory for a play and back after
// it, for the DOS game (files moved) and the ports (their save directory named on the command
// line), and finished at the next start when the run was killed at any step of the swap.
#include "frontend/save_vault.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "files/dir_util.h"
#include "forms/window.h"
#include "frontend/packages.h"
#include "frontend/play_journal.h"
#include "frontend/runner.h"
#include "frontend/save_browser.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Every test here works on one temporary tree mounted as drive C, so a DOS path such as
// C:\MAPS\A.MAP and a host path from tree.host name the same file. A test installs a shell script
// as the game, plays a map through the real swap, then compares snapshots of the game directory
// and the vaults. The settings, the program path, the answers and the move hook are globals, so
// SetUp sets what the tests rely on and TearDown clears what would outlive a test.
class SaveVault : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        // The defaults come first, since they would overwrite the paths and the pause set below.
        settings_reset_defaults();
        std::strcpy(system_settings.Backup_path, "C:\\DUKE_BAK");
        system_settings.Pause_after = 0;
        // The program's own directory decides where the swap keeps its things: the tests look for
        // the vaults under PROG/SAVES and the journal at PROG/MUVOPLAY.JNL.
        tree.write("PROG/MUVO", "");
        std::strcpy(program_path, "C:\\PROG\\MUVO");
        set_own_program_path(program_path);
        // Two maps share the name A.MAP but differ in directory and content, so a vault chosen by
        // file name alone would mix their saves.
        tree.write("MAPS/A.MAP", "map a");
        tree.write("OTHER/A.MAP", "another map a");
        tree.write("MAPS/B.MAP", "map b");
        start_answering(answer_from_script);
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
    }
    void TearDown() override {
        // The hook is global; left set, it would run in the next test's moves.
        save_moved_hook = nullptr;
        end_answering();
        std::free(last_dos_screen);
        last_dos_screen = nullptr;
    }

    // The stand-in game: the DOS game writes GAME3.SAV beside it; a port writes its save where its
    // switch says. Each notes the saves it saw and leaves one naming the map it played.
    void use_game(const std::string& name) {
        // The map is taken from the second word of the command line, and only its base name goes
        // into the save.
        std::string script = "#!/bin/sh\nmap=$(basename \"$2\")\n";
        // The redirection creates seen.txt even when no save matches, so an empty file means the
        // game ran and saw none, while a missing file means it did not run.
        if (name == "DUKE3D.EXE")
            script += "cat GAME*.SAV > '" + tree.host("seen.txt") +
                "' 2>/dev/null\nprintf 'save of %s' \"$map\" > GAME3.SAV\n";
        else
            script +=
                "while [ $# -gt 0 ]; do case \"$1\" in -savedir|-game_dir) dir=$2;; esac; shift; done\n"
                "cat \"$dir\"/*.esv > '" +
                tree.host("seen.txt") +
                "' 2>/dev/null\n"
                "printf 'save of %s' \"$map\" > \"$dir/save0000.esv\"\n";
        ::chmod(tree.write("DUKE3D/" + name, script).c_str(), 0755);
        std::snprintf(system_settings.Duke_path, sizeof system_settings.Duke_path, "C:\\DUKE3D\\%s", name.c_str());
    }

    // The pattern is the map's path with its three-letter extension replaced by a star:
    // C:\MAPS\A.MAP has 13 characters, 10 are kept, giving C:\MAPS\A.* for the install. The map's
    // name must therefore end in such an extension.
    void play(const char* map) {
        map_slot slot{};
        std::snprintf(slot.Map_path, sizeof slot.Map_path, "%s", map);
        char pattern[path_buf_size];
        std::snprintf(pattern, sizeof pattern, "%.*s*", static_cast<int>(std::strlen(map) - 3), map);
        install_and_play(pattern, slot);
    }

    // A snapshot maps each relative path to the file's content, or to "/" for a directory, so
    // comparing two snapshots finds lost, added, renamed and changed files at once. A missing
    // directory gives the same empty map as an empty one.
    std::map<std::string, std::string> tree_of(const std::string& relative) const {
        std::map<std::string, std::string> out;
        if (!tree.exists(relative)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree.host(relative))) {
            const std::string name = std::filesystem::relative(e.path(), tree.host(relative)).string();
            out[name] = e.is_regular_file() ? tree.read(relative + "/" + name) : "/";
        }
        return out;
    }
    // A vault's saves: its files but the note naming the map.
    std::map<std::string, std::string> saves_in(const char* map) const {
        // Dropping the first three characters removes "C:\", which leaves a path relative to the
        // tree once the backslashes are turned.
        std::string dos = vault_of(map), host = dos.substr(3);
        for (char& c : host)
            if (c == '\\') c = '/';
        auto files = tree_of(host);
        files.erase("ORIGIN.TXT");
        return files;
    }

    temp_tree tree;
};

TEST_F(SaveVault, EachMapKeepsItsOwnSavesAndTheGameDirectoryIsAsBefore) {
    struct game_case {
        const char* program;
        const char* save;  // the name the save has in the vault
    };
    const game_case games[] = {{"DUKE3D.EXE", "GAME3.SAV"}, {"eduke32", "SAVE0000.ESV"}, {"raze", "SAVE0000.ESV"}};
    for (const game_case& g : games) {
        SCOPED_TRACE(g.program);
        // Each game starts without vaults; otherwise the first play would find the saves of the
        // game before it.
        std::filesystem::remove_all(tree.host("PROG/SAVES"));
        use_game(g.program);
        // This has the very name the DOS script writes, so the swap must set it aside and bring it
        // back, not merely leave it alone.
        tree.write("DUKE3D/GAME3.SAV", "the game's own save");
        const auto before = tree_of("DUKE3D");

        play("C:\\MAPS\\A.MAP");
        play("C:\\OTHER\\A.MAP");
        play("C:\\MAPS\\B.MAP");
        // seen.txt is rewritten by each run, so it has to be read before the next play.
        EXPECT_EQ(tree.read("seen.txt"), "") << "B saw another map's saves";
        play("C:\\MAPS\\A.MAP");
        // The script joins all saves it finds, so an exact match also proves that there was just
        // one.
        EXPECT_EQ(tree.read("seen.txt"), "save of A.MAP") << "A saw its own save only";

        EXPECT_EQ(tree_of("DUKE3D"), before);
        std::string name = g.save;
        for (const char* map : {"C:\\MAPS\\A.MAP", "C:\\OTHER\\A.MAP", "C:\\MAPS\\B.MAP"}) {
            const auto saves = saves_in(map);
            ASSERT_EQ(saves.size(), 1u) << map;
            // The port's script writes its save in lower case, so the names are compared without
            // regard to case.
            EXPECT_EQ(strcasecmp(saves.begin()->first.c_str(), name.c_str()), 0) << saves.begin()->first;
            EXPECT_EQ(saves.begin()->second, std::string("save of ") + (std::strchr(map, 'B') ? "B.MAP" : "A.MAP"));
        }
        // Both A.MAP saves read "save of A.MAP", so the contents cannot tell a shared vault from
        // two; the paths must differ.
        EXPECT_NE(vault_of("C:\\MAPS\\A.MAP"), vault_of("C:\\OTHER\\A.MAP"));
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

TEST_F(SaveVault, APlainRunHasAVaultOfItsOwn) {
    use_game("DUKE3D.EXE");
    map_slot slot{};
    slot.Map_episode = 1;
    play_without_map(slot);
    // The empty map path stands for the run without a map when its vault is looked up.
    const auto saves = saves_in("");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.begin()->first, "GAME3.SAV");
    EXPECT_FALSE(tree.exists("DUKE3D/GAME3.SAV"));
}

TEST_F(SaveVault, AVaultThatIsALinkIsRefusedAndNothingMoves) {
    use_game("DUKE3D.EXE");
    tree.write("DUKE3D/GAME1.SAV", "own");
    tree.mkdir("ELSEWHERE");
    tree.mkdir("PROG/SAVES");
    // Four characters go in all: "C:\" in front and the closing backslash, because the link has to
    // be made under the directory's plain name.
    std::string dos = vault_of("C:\\MAPS\\A.MAP"), host = dos.substr(3, dos.size() - 4);
    for (char& c : host)
        if (c == '\\') c = '/';
    ASSERT_EQ(::symlink(tree.host("ELSEWHERE").c_str(), tree.host(host).c_str()), 0);
    const auto before = tree_of("DUKE3D");
    // The refusal waits for a key, and Esc answers it.
    answers = {key_esc};
    play("C:\\MAPS\\A.MAP");
    ASSERT_FALSE(screens_at_wait.empty());
    EXPECT_NE(screens_at_wait.back().find("is a link; nothing was moved"), std::string::npos);
    EXPECT_FALSE(tree.exists("seen.txt")) << "the game ran";
    EXPECT_EQ(tree_of("DUKE3D"), before);
    EXPECT_TRUE(tree_of("ELSEWHERE").empty());
}

TEST_F(SaveVault, SaveNamesOfTheDosGame) {
    // One digit after GAME is accepted in either letter case, as is the GAMEA_00 form; the second
    // list varies these by a missing digit, a second digit, a missing underscore and a short
    // extension.
    for (const char* name : {"GAME0.SAV", "game9.sav", "GAMEA_00.SAV"}) EXPECT_TRUE(is_dos_save_name(name)) << name;
    for (const char* name : {"GAME.SAV", "GAME10.SAV", "GAMEA00.SAV", "DUKE3D.CFG", "GAME1.SA"})
        EXPECT_FALSE(is_dos_save_name(name)) << name;
}

// The run killed after each move of the swap, and at the game: the next start puts every save in
// its place, none lost and none in another map's vault.
TEST_F(SaveVault, AKillAtAnyStepOfTheSwapIsFinishedAtTheNextStart) {
    use_game("DUKE3D.EXE");
    // One play to give map A a vault with two saves.
    tree.write("DUKE3D/GAME5.SAV", "A's earlier save");
    // The save waits outside the game directory during the first play, which creates the vault it
    // is then moved into.
    std::filesystem::rename(tree.host("DUKE3D/GAME5.SAV"), tree.host("a5.tmp"));
    play("C:\\MAPS\\A.MAP");
    std::string vault = vault_of("C:\\MAPS\\A.MAP").substr(3);
    for (char& c : vault)
        if (c == '\\') c = '/';
    std::filesystem::rename(tree.host("a5.tmp"), tree.host(vault + "GAME5.SAV"));
    // GAME3.SAV now exists on both sides, the case where a wrong order of moves would overwrite a
    // save; GAME7.SAV is only the game's and GAME5.SAV only the vault's.
    tree.write("DUKE3D/GAME3.SAV", "own 3");
    tree.write("DUKE3D/GAME7.SAV", "own 7");
    const auto game_before = tree_of("DUKE3D");
    // The game writes the same "save of A.MAP" into GAME3.SAV again, so this one snapshot is right
    // whether the kill comes before the game ran or after it.
    const auto vault_before = saves_in("C:\\MAPS\\A.MAP");
    // Moves: two aside, two in, two out, two back.
    for (int kill_after = 1; kill_after <= 8; ++kill_after) {
        SCOPED_TRACE(kill_after);
        // The kill must take only a child process; the parent lives on and plays the next start,
        // knowing nothing but what is on disk.
        const pid_t child = ::fork();
        if (child == 0) {
            // Static, so that the lambda can use them without a capture. With a limit of 3, the
            // child dies after both own saves went aside and the first vault save came in.
            static int moves, limit;
            moves = 0;
            limit = kill_after;
            save_moved_hook = [] {
                if (++moves == limit) ::raise(SIGKILL);
            };
            play("C:\\MAPS\\A.MAP");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that made fewer moves than the limit would reach _exit and fail here, so the
        // count of eight moves is checked too.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the play ran to its end";
        const std::string said = finish_left_play();
        EXPECT_EQ(said.find("left"), std::string::npos) << said;
        // The repair must restore the exact starting state, which is also what the next turn of
        // the loop begins from.
        EXPECT_EQ(tree_of("DUKE3D"), game_before);
        EXPECT_EQ(saves_in("C:\\MAPS\\A.MAP"), vault_before);
        EXPECT_TRUE(saves_in("C:\\MAPS\\B.MAP").empty());
        EXPECT_FALSE(tree.exists("PROG/MUVOPLAY.JNL"));
    }
}

TEST_F(SaveVault, AKilledGameLeavesItsSavesForTheRepair) {
    ::chmod(
        tree.write("DUKE3D/DUKE3D.EXE", "#!/bin/sh\nprintf new > GAME2.SAV\nkill -9 $MUVO_PLAYER\nsleep 5\n").c_str(),
        0755);
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    // The same name as the new save, so the repair has to tell the two apart: "new" belongs in B's
    // vault and "own 2" in the game directory.
    tree.write("DUKE3D/GAME2.SAV", "own 2");
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("MUVO_PLAYER", std::to_string(::getpid()).c_str(), 1);
        play("C:\\MAPS\\B.MAP");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    finish_left_play();
    EXPECT_EQ(tree.read("DUKE3D/GAME2.SAV"), "own 2");
    const auto saves = saves_in("C:\\MAPS\\B.MAP");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.begin()->second, "new");
}

TEST_F(SaveVault, AJournalNamingAVaultOutsideTheSavesIsNotObeyed) {
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    tree.write("DUKE3D/DUKE3D.EXE", "");
    tree.write("DUKE3D/GAME1.SAV", "own 1");
    tree.mkdir("ELSEWHERE");
    // The journal is well formed and names a directory that exists, so only its place outside the
    // saves can be the reason to refuse it.
    tree.write("PROG/MUVOPLAY.JNL", "MUVOPLAY 2\nGAME C:\\DUKE3D\\\nVAULT C:\\ELSEWHERE\\\n");
    const std::string said = finish_left_play();
    EXPECT_NE(said.find("left"), std::string::npos) << said;
    EXPECT_EQ(tree.read("DUKE3D/GAME1.SAV"), "own 1");
    EXPECT_TRUE(tree_of("ELSEWHERE").empty());
}

}  // namespace

namespace {

// The DOS game as a stand-in for demos: with /r it records DEMO1.DMO; it notes the first demo it
// finds and its words.
void use_demo_game(temp_tree& tree) {
    // The script reads DEMO1.DMO before /r overwrites it, so seen.txt shows what lay there when
    // the game started. The closing exit 0 keeps the last failed word test from becoming the
    // script's result.
    const std::string script = "#!/bin/sh\necho \"$@\" > '" + tree.host("words.txt") + "'\ncat DEMO1.DMO > '" +
        tree.host("seen.txt") +
        "' 2>/dev/null\nfor w in \"$@\"; do [ \"$w\" = /r ] && printf 'recorded' > DEMO1.DMO; done\nexit 0\n";
    ::chmod(tree.write("DUKE3D/DUKE3D.EXE", script).c_str(), 0755);
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
}

}  // namespace

TEST_F(SaveVault, ARecordedDemoIsKeptByDateAndShownInTheGamesFirstDemosPlace) {
    use_demo_game(tree);
    tree.write("DUKE3D/DEMO1.DMO", "the game's own demo");
    map_slot slot{};
    std::strcpy(slot.Map_path, "C:\\MAPS\\A.MAP");
    slot.Map_demo = 1;
    install_and_play("C:\\MAPS\\A*", slot);
    EXPECT_EQ(tree.read("DUKE3D/DEMO1.DMO"), "the game's own demo");
    auto files = saves_in("C:\\MAPS\\A.MAP");
    ASSERT_EQ(files.size(), 1u);
    const std::string demo = files.begin()->first;
    EXPECT_EQ(demo.size(), 12u) << demo;  // YYMMDDnn.DMO
    EXPECT_EQ(demo.substr(8), ".DMO");
    EXPECT_EQ(files.begin()->second, "recorded");

    slot.Map_demo = 0;
    // The demo is asked for by its name in the vault, through a global that the play must empty
    // again, or later plays would show it too.
    play_demo = demo;
    install_and_play("C:\\MAPS\\A*", slot);
    EXPECT_EQ(tree.read("seen.txt"), "recorded") << "the game found the vault's demo in DEMO1.DMO's place";
    EXPECT_EQ(tree.read("words.txt").find("-map"), std::string::npos) << "a map would skip the demos";
    EXPECT_EQ(tree.read("DUKE3D/DEMO1.DMO"), "the game's own demo");
    EXPECT_EQ(saves_in("C:\\MAPS\\A.MAP"), files) << "the demo is back in the vault under its name";
    EXPECT_TRUE(play_demo.empty());
}

TEST_F(SaveVault, APictureIsDrawnCellByCell) {
    save_header h;
    h.ok = true;
    h.photo.width = 76;
    h.photo.height = 42;
    // 76 by 42 pixels fill 38 columns and 21 rows, as a cell covers two pixels each way. Pixel
    // column 38 is thus where cell 19 begins.
    h.photo.rgb.assign(76 * 42 * 3, 0);
    // The top half-row of each cell white, the bottom blue; the right half red on black.
    for (int y = 0; y < 42; ++y)
        for (int x = 0; x < 76; ++x) {
            uint8_t* p = h.photo.rgb.data() + (y * 76 + x) * 3;
            if (x >= 38) {
                if (y % 2 == 0) p[0] = 252;
            } else if (y % 2 == 0) {
                p[0] = p[1] = p[2] = 252;
            } else {
                p[2] = 168;
            }
        }
    reset_text_screen();
    // An all-black palette shows that the photo's colours come from its own RGB bytes.
    const uint8_t palette[768] = {};
    draw_save_picture(h, palette, 41, 1);
    for (int row = 1; row <= 21; ++row) {
        // The half-block character 0xDF paints the top in the foreground colour and leaves the
        // bottom to the background: white 15 over blue 1 is 1 * 16 + 15, or 0x1F.
        EXPECT_EQ(screen_attr(41, row), 0x1F) << row;       // white over blue
        EXPECT_EQ(screen_attr(41 + 37, row), 0x04) << row;  // red over black
        EXPECT_EQ(static_cast<uint8_t>(screen_row(row, 41, 1)[0]), 0xDF);
    }
    // The DOS picture through the game's palette; no picture says why.
    save_header dos;
    dos.picture.assign(160 * 100, 1);
    uint8_t game_palette[768] = {};
    game_palette[3 + 1] = 42;  // colour 1 is green
    draw_save_picture(dos, game_palette, 41, 1);
    // Both halves are colour 1, green, so foreground and background are both 2: 2 * 16 + 2 is
    // 0x22.
    EXPECT_EQ(screen_attr(50, 10), 0x22);
    save_header none;
    none.no_picture = "no picture: picture damaged";
    draw_save_picture(none, game_palette, 41, 1);
    // The reason stands on row 11, the middle of rows 1 to 21, and is 27 characters long.
    EXPECT_EQ(screen_row(11, 41, 27), "no picture: picture damaged");
}

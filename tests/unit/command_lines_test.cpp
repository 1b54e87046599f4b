/*
 * Checks how the settings and a map slot turn into a run_request: command line, start directory,
 * pause mode, stuff text and colour, for the game, the map editor, the CON editor and user
 * programs. The fixtures mount a temporary tree as drives and reset the settings, which are
 * global; the tests then fill system_settings and a slot and call one of the request functions.
 * Most tests compare the returned request, while the last group also runs it against shell scripts
 * that log the directory and arguments they received.
 */
#include "frontend/command_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/map_backups.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// strcpy knows no size, so text must fit the field together with its terminator.
void set(char* field, const char* text) { std::strcpy(field, text); }

class CommandLines : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("c/GAMES/DUKE3D");
        tree.mkdir("d");
        mount_drives("C=" + tree.host("c") + ";D=" + tree.host("d"));
        dos_chdir("C:\\GAMES\\DUKE3D");
        settings_reset_defaults();
        skip_next_map_backup = false;
    }
    void TearDown() override { settings_reset_defaults(); }

    temp_tree tree;
};

struct switch_case {
    const char* what;
    void (*fill)(map_slot&);
    const char* args;
};

TEST_F(CommandLines, GameSwitches) {
    set(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    // A field left at zero adds nothing, and one fake player counts as none, so /q starts at 2.
    // Each switch brings its own leading blank, so without a map the text begins with one. The
    // level is padded to two digits: 7 gives /l07. A path below the game's directory loses that
    // part, as in CONS\MY.CON.
    const switch_case cases[] = {
        {"empty slot", [](map_slot&) {}, ""},
        {"worked example",
         [](map_slot& s) {
             set(s.Map_path, "C:\\DUKE3D\\MYMAP.MAP");
             s.Map_episode = 1, s.Map_level = 3, s.Map_skill = 2;
         },
         "-map MYMAP.MAP /v1 /l03 /s2"},
        {"group", [](map_slot& s) { set(s.Map_group, "C:\\DUKE3D\\ADDON.GRP"); }, " /gADDON.GRP"},
        {"con", [](map_slot& s) { set(s.Map_con, "C:\\DUKE3D\\CONS\\MY.CON"); }, " /xCONS\\MY.CON"},
        {"level 7", [](map_slot& s) { s.Map_level = 7; }, " /l07"},
        {"level 12", [](map_slot& s) { s.Map_level = 12; }, " /l12"},
        {"one fake player", [](map_slot& s) { s.Map_players = 1; }, ""},
        {"two fake players", [](map_slot& s) { s.Map_players = 2; }, " /q2"},
        {"skill 4", [](map_slot& s) { s.Map_skill = 4; }, " /s4"},
        {"no monsters", [](map_slot& s) { s.Map_nomonsters = 1; }, " /m"},
        {"respawn monsters only", [](map_slot& s) { s.Map_respawn = 1; }, " /t1"},
        {"respawn all", [](map_slot& s) { s.Map_respawn = 4; }, " /t4"},
        {"duke match", [](map_slot& s) { s.Map_mp = 1; }, " /c1"},
        {"co op", [](map_slot& s) { s.Map_mp = 2; }, " /c2"},
        {"match no respawn", [](map_slot& s) { s.Map_mp = 3; }, " /c3"},
        {"demo", [](map_slot& s) { s.Map_demo = 1; }, " /r"},
        {"sibling directory", [](map_slot& s) { set(s.Map_path, "C:\\MAPS\\A.MAP"); }, "-map C:\\MAPS\\A.MAP"},
        {"another drive", [](map_slot& s) { set(s.Map_path, "D:\\MAPS\\A.MAP"); }, "-map D:\\MAPS\\A.MAP"},
        {"everything, in order",
         [](map_slot& s) {
             set(s.Map_path, "C:\\DUKE3D\\E1.MAP");
             set(s.Map_group, "C:\\DUKE3D\\G.GRP");
             set(s.Map_con, "C:\\DUKE3D\\C.CON");
             s.Map_episode = 3, s.Map_level = 11, s.Map_players = 8, s.Map_skill = 1;
             s.Map_nomonsters = 1, s.Map_respawn = 2, s.Map_mp = 2, s.Map_demo = 1;
         },
         "-map E1.MAP /gG.GRP /xC.CON /v3 /l11 /q8 /s1 /m /t2 /c2 /r"},
    };
    for (const auto& c : cases) {
        map_slot slot{};
        c.fill(slot);
        EXPECT_EQ(game_arguments(slot), c.args) << c.what;
    }
}

// The game and the map share C:\GAMES, so the path goes up one level. In the table above C:\DUKE3D
// and C:\MAPS share nothing but the root, and the full path is kept.
TEST_F(CommandLines, GameInASubdirectoryReachesSiblings) {
    set(system_settings.Duke_path, "C:\\GAMES\\DUKE3D\\DUKE3D.EXE");
    map_slot slot{};
    set(slot.Map_path, "C:\\GAMES\\MAPS\\A.MAP");
    EXPECT_EQ(game_arguments(slot), "-map ..\\MAPS\\A.MAP");
}

TEST_F(CommandLines, LongArgumentsAreNeverCut) {
    set(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    char longest[88] = "D:\\";
    while (std::strlen(longest) < 70) std::strcat(longest, "ABCDEFG\\");
    // longest has grown in steps of 8 from 3 to 75 characters, so each path below has 80. They are
    // on D:, where nothing can be shortened against the game's directory.
    map_slot slot{};
    set(slot.Map_path, (std::string(longest) + "A.MAP").c_str());
    set(slot.Map_group, (std::string(longest) + "A.GRP").c_str());
    set(slot.Map_con, (std::string(longest) + "A.CON").c_str());
    slot.Map_episode = 1, slot.Map_level = 1, slot.Map_players = 2, slot.Map_skill = 3;
    slot.Map_nomonsters = 1, slot.Map_respawn = 1, slot.Map_mp = 1, slot.Map_demo = 1;
    const std::string expected = "-map " + std::string(slot.Map_path) + " /g" + slot.Map_group + " /x" + slot.Map_con +
        " /v1 /l01 /q2 /s3 /m /t1 /c1 /r";
    // The paths with their switches take 5 + 80 + 3 + 80 + 3 + 80 characters and the other
    // switches 31, which makes 282.
    EXPECT_GT(expected.size(), 255u);
    EXPECT_EQ(game_arguments(slot), expected);
}

TEST_F(CommandLines, GameRequest) {
    set(system_settings.Duke_path, "c:\\duke3d\\duke3d.exe");
    system_settings.Pause_after = 2;
    system_settings.Colors[color_run_duke] = 0x4E;
    map_slot slot{};
    set(slot.Map_path, "C:\\DUKE3D\\MYMAP.MAP");
    run_request r = game_request(slot);
    // start_dir takes the program's full path, not a bare directory; dos_chdir_path further down
    // shows how the directory is taken from it. The setting's lower case has become capitals.
    EXPECT_EQ(r.command.start_dir, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(r.command.program, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(r.command.dos_arguments(), "-map MYMAP.MAP");
    EXPECT_EQ(r.pause_mode, 2);
    EXPECT_EQ(r.stuff, "");
    EXPECT_EQ(r.colour, 0x4E);
}

class EditorRuns : public CommandLines {
protected:
    void SetUp() override {
        // The base goes first, since its reset of the settings would wipe out the values set here.
        CommandLines::SetUp();
        system_settings.Selected = 3;
        set(system_settings.Build_path, "C:\\BUILD\\BUILD.EXE");
        set(system_settings.Edit_path, "C:\\DOS\\EDIT.COM");
        set(system_settings.Backup_path, "C:\\BAK");
        system_settings.Pause_after = 1;
        tree.mkdir("c/BAK");
        tree.write("c/BUILD/MYMAP.MAP", "map bytes");
    }
    // The 3 has to agree with Selected in SetUp, because the editor requests take no slot and use
    // the selected one.
    map_slot& slot() { return map_slots[3]; }
};

TEST_F(EditorRuns, MapEditorNeedsAMapFile) {
    const char* paths[] = {"", "C:\\BUILD\\MYMAP.MAP.BAK", "C:\\BUILD\\PACK.ZIP", "C:\\BUILD\\MYMAP"};
    for (const char* p : paths) {
        set(slot().Map_path, p);
        // Set anew for each path: a refused request must leave the flag for the next real run, so
        // the path is judged before the flag is used up.
        skip_next_map_backup = true;
        run_request r;
        EXPECT_FALSE(map_editor_request(r)) << p;
        EXPECT_TRUE(skip_next_map_backup) << p;
    }
    EXPECT_FALSE(tree.exists("c/BAK/MYMAP.000"));
}

TEST_F(EditorRuns, MapEditorBacksUpFirst) {
    set(slot().Map_path, "c:\\build\\mymap.map");
    run_request r;
    // Building the request already makes the backup and rewrites the slot's path in capitals, so
    // the call has effects even if the editor is not run afterwards.
    ASSERT_TRUE(map_editor_request(r));
    EXPECT_EQ(r.command.dos_arguments(), "MYMAP.MAP");
    EXPECT_EQ(r.command.start_dir, "C:\\BUILD\\BUILD.EXE");
    EXPECT_EQ(r.command.program, "C:\\BUILD\\BUILD.EXE");
    EXPECT_EQ(r.pause_mode, 1);
    EXPECT_EQ(r.stuff, "ENTER");
    EXPECT_EQ(r.colour, system_settings.Colors[color_run_build]);
    EXPECT_STREQ(slot().Map_path, "C:\\BUILD\\MYMAP.MAP");
    EXPECT_EQ(tree.read("c/BAK/MYMAP.000"), "map bytes");
}

TEST_F(EditorRuns, RecoveredMapIsNotBackedUpAgain) {
    set(slot().Map_path, "C:\\BUILD\\MYMAP.MAP");
    // The flag covers one request: the first call skips the backup and clears it, so the second
    // call writes MYMAP.000 as usual.
    skip_next_map_backup = true;
    run_request r;
    ASSERT_TRUE(map_editor_request(r));
    EXPECT_FALSE(tree.exists("c/BAK/MYMAP.000"));
    EXPECT_FALSE(skip_next_map_backup);
    ASSERT_TRUE(map_editor_request(r));
    EXPECT_TRUE(tree.exists("c/BAK/MYMAP.000"));
}

TEST_F(EditorRuns, ConEditor) {
    run_request r;
    EXPECT_FALSE(con_editor_request(r));
    set(slot().Map_con, "c:\\maps\\killer.con");
    system_settings.Colors[color_run_edit] = 0x3E;
    ASSERT_TRUE(con_editor_request(r));
    EXPECT_EQ(r.command.dos_arguments(), "KILLER.CON");
    // The editor starts beside the CON file and gets the bare name, whereas the map editor starts
    // from its own program's path.
    EXPECT_EQ(r.command.start_dir, "C:\\MAPS\\KILLER.CON");
    EXPECT_EQ(r.command.program, "C:\\DOS\\EDIT.COM");
    EXPECT_EQ(r.pause_mode, 1);
    EXPECT_EQ(r.stuff, "");
    EXPECT_EQ(r.colour, 0x3E);
}

TEST_F(EditorRuns, UserProgram) {
    set(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    set(slot().Map_path, "C:\\DUKE3D\\MAPS\\A.MAP");
    pgm_record rec{};
    set(rec.Path, "C:\\TOOLS\\VIEW.EXE");
    set(rec.Stuff, "'cd maps' ENTER");
    // Writable, because Args is a plain char pointer. The placeholders match in either case: MAP
    // FULL becomes the path seen from the start directory, here MAPS\A.MAP, and map name the file
    // name alone.
    char args[] = "-x <MAP FULL> <map name>";
    rec.Args = args;
    rec.Start_dir = 2;
    rec.Pause_after = 2;
    run_request r = user_program_request(rec);
    EXPECT_EQ(r.command.start_dir, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(r.command.program, "C:\\TOOLS\\VIEW.EXE");
    EXPECT_EQ(r.command.dos_arguments(), "-x MAPS\\A.MAP A.MAP");
    EXPECT_EQ(r.pause_mode, 2);
    EXPECT_EQ(r.stuff, "'cd maps' ENTER");
    EXPECT_EQ(r.colour, 0x5E);  // colour 0 selects the default

    rec.Color = 0x17;
    rec.Args = nullptr;  // never loaded
    rec.Start_dir = 4;   // the slot has no CON file: the current directory stays
    r = user_program_request(rec);
    EXPECT_EQ(r.colour, 0x17);
    EXPECT_EQ(r.command.dos_arguments(), "");
    EXPECT_EQ(r.command.start_dir, "");
}

}  // namespace

namespace {

TEST_F(CommandLines, SourcePortsGetTheirOwnSwitchesWithFullPaths) {
    for (const char* port : {"eduke32", "raze", "mapster32", "duke3d"})
        tree.write(std::string("c/PORTS/") + port, "#!/bin/sh\n");
    // MZ opens a DOS executable and #! a host script, so the two programs named DUKE3D differ in
    // kind by their first bytes.
    tree.write("c/GAMES/DUKE3D/DUKE3D.EXE", "MZ");
    auto fill = [](map_slot& s) {
        set(s.Map_path, "c:\\games\\maps\\a.map");
        set(s.Map_group, "C:\\GAMES\\DUKE3D\\ADDON.GRP");
        set(s.Map_con, "C:\\GAMES\\DUKE3D\\MY.CON");
        s.Map_episode = 1, s.Map_level = 3, s.Map_players = 2, s.Map_skill = 2;
        s.Map_nomonsters = 1, s.Map_respawn = 4, s.Map_mp = 2, s.Map_demo = 1;
    };
    const std::string paths =
        "-map C:\\GAMES\\MAPS\\A.MAP -g C:\\GAMES\\DUKE3D\\ADDON.GRP -x C:\\GAMES\\DUKE3D\\MY.CON";
    // EDUKE32 and RAZE get full paths behind separate switches. The script DUKE3D gets the game's
    // glued switches, with full paths because the files share just the root with it. For Raze the
    // switches it is not given end up in note.
    const struct {
        const char* program;
        std::string args;
        std::string note;
    } cases[] = {
        {"C:\\PORTS\\EDUKE32", paths + " -v1 -l03 -q2 -s2 -m -t4 -c2 -r", ""},
        {"C:\\PORTS\\RAZE", paths + " -nomonsters", "Not passed to Raze: -v1 -l03 -q2 -s2 -t4 -c2 -r"},
        // A host program of another name, and the DOS game, keep the game's own switches.
        {"C:\\PORTS\\DUKE3D",
         "-map C:\\GAMES\\MAPS\\A.MAP /gC:\\GAMES\\DUKE3D\\ADDON.GRP /xC:\\GAMES\\DUKE3D\\MY.CON /v1 /l03 /q2 /s2 /m "
         "/t4 /c2 /r",
         ""},
        {"C:\\GAMES\\DUKE3D\\DUKE3D.EXE", "-map ..\\MAPS\\A.MAP /gADDON.GRP /xMY.CON /v1 /l03 /q2 /s2 /m /t4 /c2 /r",
         ""},
    };
    for (const auto& c : cases) {
        set(system_settings.Duke_path, c.program);
        map_slot slot{};
        fill(slot);
        run_request r = game_request(slot);
        EXPECT_EQ(r.command.dos_arguments(), c.args) << c.program;
        EXPECT_EQ(r.note, c.note) << c.program;
    }

    set(system_settings.Build_path, "C:\\PORTS\\MAPSTER32");
    fill(map_slots[system_settings.Selected]);
    // No map file is made under C:\GAMES\MAPS here, so there would be nothing to back up.
    skip_next_map_backup = true;
    run_request editor;
    ASSERT_TRUE(map_editor_request(editor));
    // Away from the game directory: given it as a search path, and started in it.
    EXPECT_EQ(
        editor.command.dos_arguments(),
        "C:\\GAMES\\MAPS\\A.MAP -g C:\\GAMES\\DUKE3D\\ADDON.GRP -x C:\\GAMES\\DUKE3D\\MY.CON -j C:\\GAMES\\DUKE3D");
    // A trailing backslash marks a directory, in contrast to the program paths that other requests
    // put here.
    EXPECT_EQ(editor.command.start_dir, "C:\\GAMES\\DUKE3D\\");
    EXPECT_EQ(editor.stuff, "ENTER");
}

}  // namespace

#include <sys/stat.h>

#include "platform/dos_exec.h"

namespace {

// The host tree under a directory with a blank, as a Steam library's: C: is "My Games".
class RecordRuns : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("My Games/DUKE3D");
        tree.mkdir("My Games/PORTS");
        tree.mkdir("My Games/MAPS");
        mount_drives("C=" + tree.host("My Games"));
        settings_reset_defaults();
        std::strcpy(system_settings.Game_dir, "C:\\DUKE3D");  // where the group file is
        // The flag lasts for one editor request, which is enough as the table below has one editor
        // row.
        skip_next_map_backup = true;
        for (const char* name : {"DUKE3D/EDUKE32", "PORTS/EDUKE32", "PORTS/RAZE", "PORTS/MAPSTER32", "PORTS/DUKE"})
            stand_in(name);
        tree.write("My Games/DUKE3D/ADDON.GRP", "g");
        tree.write("My Games/MAPS/OLD.MAP", "m");
    }
    void TearDown() override { settings_reset_defaults(); }

    // A "#!" stand-in that logs its directory and each argument on a line.
    void stand_in(const std::string& name) {
        // pwd starts the log afresh, and the loop appends each argument on a line of its own, so
        // an argument with a blank in it stays whole. The quotes keep the shell from splitting the
        // log's path.
        const std::string path =
            tree.write("My Games/" + name,
                       "#!/bin/sh\npwd > '" + tree.host("log") + "'\nfor a; do printf '%s\\n' \"$a\"; done >> '" +
                           tree.host("log") + "'\n");
        ::chmod(path.c_str(), 0755);
    }
    // What the stand-in got: its directory, then its arguments, "|" between.
    std::string run(const run_request& r) {
        // Removed first, so a log found afterwards comes from this run and a refused one leaves
        // none.
        std::remove(tree.host("log").c_str());
        if (!r.command.start_dir.empty()) dos_chdir_path(r.command.start_dir);
        int status = -1;
        if (dos_run_record(r.command, &status) != 0) return std::string("refused: ") + dos_run_refusal();
        std::string log = tree.read("log");
        for (char& c : log)
            if (c == '\n') c = '|';
        return log;
    }
    static void dos_chdir_path(const std::string& start) {
        std::string dir = start;
        if (dir.size() > 3 && dir.back() != '\\') dir = dir.substr(0, dir.rfind('\\'));
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        dos_chdir(dir.c_str());
    }

    temp_tree tree;
};

TEST_F(RecordRuns, ASlotReachesEachProgramAsItsDosTextAndItsExactArguments) {
    const std::string root = tree.host("My Games");
    // The same request is checked twice: dos is how it reads with DOS paths, argv what the process
    // receives, with host paths. Since C: is a directory named My Games, a path split at its blank
    // would show up as an extra field between the bars.
    struct record_case {
        const char* what;
        const char* program;
        bool editor;
        const char* map;
        const char* con;
        int episode;
        std::string dos;   // the DOS text of the arguments
        std::string argv;  // directory | arguments
    } cases[] = {
        {"EDuke32 beside the game, existing map", "C:\\DUKE3D\\EDUKE32", false, "C:\\MAPS\\OLD.MAP", "", 1,
         "-map C:\\MAPS\\OLD.MAP -v1", root + "/DUKE3D|-map|" + root + "/MAPS/OLD.MAP|-v1|"},
        {"EDuke32 away: -j and the game directory", "C:\\PORTS\\EDUKE32", false, "C:\\MAPS\\NEW.MAP", "", 0,
         "-map C:\\MAPS\\NEW.MAP -j C:\\DUKE3D",
         root + "/DUKE3D|-map|" + root + "/MAPS/NEW.MAP|-j|" + root + "/DUKE3D|"},
        {"Raze away: its -game_dir", "C:\\PORTS\\RAZE", false, "C:\\MAPS\\OLD.MAP", "", 2,
         "-map C:\\MAPS\\OLD.MAP -game_dir C:\\DUKE3D",
         root + "/DUKE3D|-map|" + root + "/MAPS/OLD.MAP|-game_dir|" + root + "/DUKE3D|"},
        {"Mapster32, a new map gets its host path", "C:\\PORTS\\MAPSTER32", true, "C:\\MAPS\\NEW.MAP", "", 0,
         "C:\\MAPS\\NEW.MAP -j C:\\DUKE3D", root + "/DUKE3D|" + root + "/MAPS/NEW.MAP|-j|" + root + "/DUKE3D|"},
        {"a host program of the game's kind: glued /x, DOS text relative", "C:\\PORTS\\DUKE", false, "",
         "C:\\PORTS\\MY.CON", 0, " /xMY.CON", root + "/PORTS|/xMY.CON|"},
    };
    for (const auto& c : cases) {
        // An editor row tests Build_path, so the game stays fixed at the port beside the group
        // file.
        std::strcpy(system_settings.Duke_path, c.editor ? "C:\\DUKE3D\\EDUKE32" : c.program);
        std::strcpy(system_settings.Build_path, c.program);
        map_slot& slot = map_slots[system_settings.Selected];
        slot = map_slot{};
        set(slot.Map_path, c.map);
        set(slot.Map_con, c.con);
        slot.Map_episode = static_cast<uint8_t>(c.episode);
        run_request r;
        if (c.editor)
            ASSERT_TRUE(map_editor_request(r)) << c.what;
        else
            r = game_request(slot);
        EXPECT_EQ(r.command.dos_arguments(), c.dos) << c.what;
        EXPECT_EQ(r.command.dos_text(), std::string(c.program) + " " + c.dos) << c.what;
        EXPECT_EQ(run(r), c.argv) << c.what;
    }
}

TEST_F(RecordRuns, AHostProgramIsHeldToTheHostsLimitsNotTheInterpreters) {
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\EDUKE32");
    map_slot slot{};
    set(slot.Map_path, "C:\\MAPS\\OLD.MAP");
    set(slot.Map_group, "C:\\DUKE3D\\ADDON.GRP");
    set(slot.Map_con, "C:\\MAPS\\ABCDEFGH.CON");
    slot.Map_episode = 1, slot.Map_level = 3, slot.Map_players = 2, slot.Map_skill = 2, slot.Map_mp = 2;
    run_request r = game_request(slot);
    // Long beyond 123 characters once the paths are full; it runs all the same.
    for (int i = 0; i < 20; ++i) r.command.words.push_back(text_word("-noautoload"));
    // The twenty added words of 11 characters, each with a blank before it, come to 240 by
    // themselves.
    ASSERT_GT(r.command.dos_text().size(), 200u);
    EXPECT_EQ(run(r).rfind(tree.host("My Games") + "/DUKE3D|-map|", 0), 0u);

    // Past the kernel's own limit for one argument: refused, nothing run.
    r.command.words.push_back(text_word(std::string(200000, 'x')));
    EXPECT_EQ(run(r), "refused: Command longer than the system takes");
    EXPECT_FALSE(tree.exists("log"));
}

}  // namespace

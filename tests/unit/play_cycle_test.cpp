// Playing a slot (package, map, plain run) and the edit-and-play cycle: which programs follow each
// other, when the cycle ends, and the countdown between steps on a virtual clock.
#include "frontend/play_cycle.h"
#include "frontend/save_vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/runner.h"
#include "frontend/settings.h"
#include "frontend/startup_paths.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/net_address.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/frontend_fixture.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

const char countdown_text[] = "Press ENTER to continue, any other key to stop";

// What the countdowns saw: checks per countdown, and the keys pressed at a given check.
struct press {
    int countdown;  // 1 for the first
    int check;      // pressed just before this check looks (1 for the first)
    std::vector<uint16_t> keys;
};
std::vector<press> presses;
std::vector<int> checks;           // per countdown
std::vector<uint8_t> first_frame;  // the video memory at the first check of the first countdown
bool new_countdown = true;
std::string log_path;
size_t log_seen = 0;

std::string read_log() {
    FILE* f = std::fopen(log_path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    std::fclose(f);
    return s;
}

// The scripted answer; a key wait ends a countdown, the next delay may start a new one.
key_code answer_after_countdown() {
    new_countdown = true;
    return answer_from_script();
}

// Every delay presents the screen first: a countdown check is a delay while its window shows.
void watch_countdown() {
    if (screen_row(11, 17, 46) != countdown_text) return;
    const size_t seen = read_log().size();
    if (seen != log_seen || new_countdown) {
        checks.push_back(0);
        log_seen = seen;
        new_countdown = false;
        if (checks.size() == 1) first_frame.assign(video_memory(), video_memory() + video_offset(0, 25));
    }
    const int countdown = static_cast<int>(checks.size());
    const int check = ++checks.back();
    for (const press& p : presses)
        if (p.countdown == countdown && p.check == check)
            for (uint16_t key : p.keys) bios_store_key(key);
}

class PlayCycle : public ::testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root());
        ::setenv("COMSPEC", "/bin/sh", 1);
        settings_reset_defaults();
        system_settings_t& s = system_settings;
        std::strcpy(s.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
        std::strcpy(s.Build_path, "C:\\DUKE3D\\BUILD.EXE");
        std::strcpy(s.Edit_path, "C:\\TOOLS\\EDIT.EXE");
        std::strcpy(s.Backup_path, "C:\\DUKE_BAK");
        s.Pause_after = 0;
        s.n_backup = 0;
        s.Selected = 3;
        tree.write("PROG/MUVO", "");
        std::strcpy(program_path, "C:\\PROG\\MUVO");

        log_path = tree.root() + "/steps.txt";
        // Each stand-in writes its name and its first argument.
        tool("DUKE3D/DUKE3D.EXE", "DUKE");
        tool("DUKE3D/BUILD.EXE", "BUILD");
        tool("TOOLS/EDIT.EXE", "EDIT");
        for (const char* name : {"DUKE.RTS", "GAME.CON", "DEFS.CON", "USER.CON"})
            tree.write(std::string("DUKE3D/") + name, std::string("standard ") + name);
        tree.mkdir("DUKE_BAK");
        tree.write("MAPS/MYMAP.MAP", "map");
        tree.write("MAPS/MYMAP.CON", "// Duke Nukem 3D USER.CON file\n");
        std::strcpy(slot().Map_path, "C:\\MAPS\\MYMAP.MAP");
        std::strcpy(slot().Map_con, "C:\\MAPS\\MYMAP.CON");

        reset_text_screen();
        open_window(0, 0, 80, 25, nullptr, save_under, 0, 0x1F, 0x1F);
        clear_answers();
        presses.clear();
        checks.clear();
        first_frame.clear();
        new_countdown = true;
        log_seen = 0;
        key_poll_hook = answer_after_countdown;
        video_set_presenter(watch_countdown);
        clock_set_virtual(true);
    }
    void TearDown() override {
        clock_set_virtual(false);
        video_set_presenter(nullptr);
        end_answering();
        std::free(last_dos_screen);
        last_dos_screen = nullptr;
    }

    void tool(const std::string& relative, const std::string& name) {
        const std::string script = "#!/bin/sh\nprintf '%s %s\\n' '" + name + "' \"$1\" >> '" + log_path + "'\n";
        ::chmod(tree.write(relative, script).c_str(), 0755);
    }
    map_slot& slot() { return map_slots[3]; }

    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        const std::string log = read_log();
        size_t at = 0;
        while (at < log.size()) {
            const size_t end = log.find('\n', at);
            out.push_back(log.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    temp_tree tree;
};

TEST_F(PlayCycle, StepsFollowEachOtherAsTheSettingsAndKeysSay) {
    using v = std::vector<std::string>;
    // The editor's argument names an existing file, so the interpreter gets its host path.
    const std::string build = "BUILD " + tree.root() + "/MAPS/MYMAP.MAP";
    const std::string duke = "DUKE -map";  // the installed copy: "-map MYMAP.MAP" as two words
    const std::string edit = "EDIT MYMAP.CON";
    struct case_t {
        const char* what;
        cycle_step first;
        int auto_run, auto_build;
        std::vector<press> keys;
        v expected;
        std::vector<int> checks;  // per countdown
    };
    const case_t cases[] = {
        {"F2 alone", cycle_step::play, 0, 0, {}, {duke}, {}},
        {"F3 alone", cycle_step::edit_map, 0, 1, {}, {build}, {}},
        {"F4 alone", cycle_step::edit_con, 0, 1, {}, {edit}, {}},
        {"play after the editor, then the end", cycle_step::edit_map, 1, 0, {}, {build, duke}, {20}},
        {"edit and play until a key",
         cycle_step::edit_map,
         1,
         1,
         {{2, 3, {key_enter}}, {3, 5, {'x'}}},
         {build, duke, build},
         {20, 3, 5}},
        {"the CON editor comes back after a play",
         cycle_step::edit_con,
         1,
         1,
         {{2, 1, {key_esc}}},
         {edit, duke},
         {20, 1}},
        {"a play first goes back to the map editor", cycle_step::play, 1, 1, {{2, 2, {' '}}}, {duke, build}, {20, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path.c_str());
        checks.clear();
        log_seen = 0;
        presses = c.keys;
        system_settings.Auto_run = static_cast<uint8_t>(c.auto_run);
        system_settings.Auto_build = static_cast<uint8_t>(c.auto_build);
        edit_play_cycle(c.first);
        const v got = steps();
        ASSERT_EQ(got.size(), c.expected.size()) << testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.expected[i]);
        EXPECT_EQ(checks, c.checks);
        EXPECT_FALSE(bios_key_ready(true));
        EXPECT_TRUE(screens_at_wait.empty());
    }
}

TEST_F(PlayCycle, CountdownLastsAutoSpeedTenthsAndKeysLeftAreThrownAway) {
    system_settings.Auto_run = 1;
    for (int speed : {1, 10, 50}) {
        SCOPED_TRACE(speed);
        std::remove(log_path.c_str());
        checks.clear();
        log_seen = 0;
        system_settings.Auto_speed = static_cast<int16_t>(speed);
        presses = {{1, 1, {}}};
        const uint64_t start = clock_ms();
        edit_play_cycle(cycle_step::edit_map);
        EXPECT_EQ(clock_ms() - start, 100u * speed);
        EXPECT_EQ(checks, std::vector<int>{2 * speed});
        EXPECT_EQ(steps().size(), 2u);
    }

    // The window: 50 x 3 at (15, 10), double frame, in the colour of warnings.
    ASSERT_FALSE(first_frame.empty());
    auto cell = [](int x, int y) { return first_frame[video_offset(x, y)]; };
    auto attr = [](int x, int y) { return first_frame[video_offset(x, y) + 1]; };
    EXPECT_EQ(cell(15, 10), 0xC9);
    EXPECT_EQ(cell(64, 12), 0xBC);
    EXPECT_EQ(attr(15, 10), 0x4F);
    EXPECT_EQ(attr(65, 10), 0x1F);

    // A key that stops the cycle takes the ones behind it along.
    std::remove(log_path.c_str());
    checks.clear();
    log_seen = 0;
    system_settings.Auto_build = 1;
    presses = {{1, 4, {'a', 'b', key_enter}}};
    edit_play_cycle(cycle_step::edit_map);
    EXPECT_EQ(steps().size(), 1u);
    EXPECT_FALSE(bios_key_ready(true));
}

TEST_F(PlayCycle, AZipSlotEndsTheCycleAfterItsPlay) {
    tree.write("ZIPSRC/PKMAP.MAP", "packaged");
    ASSERT_EQ(
        std::system(
            ("cd '" + tree.host("ZIPSRC") + "' && zip -q '" + tree.host("MAPS/PACK.ZIP") + "' PKMAP.MAP").c_str()),
        0);
    std::strcpy(slot().Map_path, "C:\\MAPS\\PACK.ZIP");
    system_settings.Auto_run = 1;
    system_settings.Auto_build = 1;
    edit_play_cycle(cycle_step::play);
    EXPECT_EQ(steps(), std::vector<std::string>{"DUKE -map"});
    EXPECT_TRUE(checks.empty());
    EXPECT_FALSE(tree.exists("DUKE3D/PKMAP.MAP"));
    EXPECT_FALSE(tree.exists("DUKE3D/temp.$$$")) << "the temporary directory is gone";
}

TEST_F(PlayCycle, PlaySlotChoosesByTheMapPath) {
    // The game's own files are backed up before anything is installed.
    play_slot(slot());
    EXPECT_EQ(tree.read("DUKE_BAK/USER.CON"), "standard USER.CON");
    EXPECT_EQ(steps(), std::vector<std::string>{"DUKE -map"});
    EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP"));
    EXPECT_EQ(tree.read("DUKE3D/USER.CON"), "standard USER.CON") << "the map's CON file went again";

    // No map, or something else than a map or package: the game on the slot as it is.
    slot().Map_con[0] = '\0';
    slot().Map_skill = 3;
    const struct {
        const char* path;
        const char* step;
    } plain[] = {{"", "DUKE /s3"}, {"C:\\MAPS\\MYMAP.MAP.BAK", "DUKE -map"}};
    for (const auto& c : plain) {
        std::remove(log_path.c_str());
        std::strcpy(slot().Map_path, c.path);
        play_slot(slot());
        EXPECT_EQ(steps(), std::vector<std::string>{c.step}) << c.path;
        EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP.BAK"));
    }
}

TEST_F(PlayCycle, NothingIsInstalledWithoutABackupOfTheGamesFiles) {
    std::remove(tree.host("DUKE3D/DEFS.CON").c_str());
    tree.mkdir("DUKE3D/DEFS.CON");  // the backup cannot be made
    for (const char* path : {"C:\\MAPS\\MYMAP.MAP", "C:\\MAPS\\PACK.ZIP"}) {
        SCOPED_TRACE(path);
        std::strcpy(slot().Map_path, path);
        screens_at_wait.clear();
        answers = {key_esc};
        play_slot(slot());
        ASSERT_EQ(screens_at_wait.size(), 1u);
        EXPECT_NE(screens_at_wait[0].find("Can't make a backup of DUKE check \"backup path\""), std::string::npos);
        // The second line of the box names the file and why.
        EXPECT_NE(screens_at_wait[0].find("\n" + std::string(14, ' ') + "\xBA C:\\DUKE3D\\DEFS.CON: "),
                  std::string::npos)
            << screens_at_wait[0];
        EXPECT_TRUE(steps().empty());
        EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP"));
        EXPECT_FALSE(tree.exists("DUKE3D/temp.$$$"));
    }

    // In a cycle the countdown still follows the play that could not run.
    std::strcpy(slot().Map_path, "C:\\MAPS\\MYMAP.MAP");
    system_settings.Auto_build = 1;
    answers = {key_esc};
    presses = {{1, 1, {'q'}}};
    checks.clear();
    edit_play_cycle(cycle_step::play);
    EXPECT_EQ(checks, std::vector<int>{1});
    EXPECT_TRUE(steps().empty());
}

// A network play that ends (the other player never came and the user ended the game's wait, or
// the tunnel never came up) takes the slot's files out of the game directory as any play does.
TEST_F(PlayCycle, APlayTogetherThatEndsLeavesNothingInstalled) {
    tree.mkdir("home");
    ::setenv("HOME", tree.host("home").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("MUVO_DOSBOX");
    ::unsetenv("MUVO_DOSBOX_CONF");
    std::strcpy(system_settings.Game_dir, "C:\\DUKE3D");
    // EDuke32 ended by its user: it logs its words and what it found installed, then fails.
    ::chmod(tree.write("PORTS/EDUKE32",
                       "#!/bin/sh\nls '" + tree.host("DUKE3D") + "' | grep -c MYMAP >> '" + log_path +
                           "'\necho \"$@\" >> '" + log_path + "'\nexit 1\n")
                .c_str(),
            0755);
    // The DOS game's network driver: an MZ program that ends at once with exit code 3.
    std::string commit("MZ\x25\x00\x01\x00\x00\x00\x02\x00\x10\x00\xff\xff\x00\x00\x00\x01", 18);
    commit += std::string("\x00\x00\x00\x00\x00\x00\x1c\x00\x00\x00", 10) + std::string(4, '\0');
    commit += "\xb8\x03\x4c\xcd\x21";
    tree.write("DUKE3D/COMMIT.EXE", commit);
    tree.write("DUKE3D/DUKE3D.EXE", "MZ" + std::string(62, '\0'));
    // A port nothing here holds, for the host's tunnel server; none answers a joining player there.
    unsigned port = 0;
    for (unsigned p = 40000 + static_cast<unsigned>(::getpid()) % 20000; port == 0 && p < 65535; ++p)
        if (udp_port_free(p)) port = p;
    ASSERT_NE(port, 0u);
    const std::string ps = std::to_string(port);
    // The port writes its saves into the map's vault, given as a host path.
    const std::string vault = vault_of("C:\\MAPS\\MYMAP.MAP");  // ...\\SAVES\\NAME.HSH\\, made by the play
    const size_t saves = vault.rfind("SAVES\\");
    ASSERT_NE(saves, std::string::npos) << vault;
    std::string vault_host;
    ASSERT_TRUE(dos_to_host(vault.substr(0, saves).c_str(), vault_host)) << vault;
    if (vault_host.back() != '/') vault_host += '/';
    vault_host += "SAVES/" + vault.substr(saves + 6, vault.size() - saves - 7);
    struct end_case {
        const char* what;
        const char* game;
        bool host;
        std::vector<std::string> steps;  // the stand-in's log
        std::string bottom;              // the run screen's last line at the wait
    } cases[] = {
        {"EDuke32 host",
         "C:\\PORTS\\EDUKE32",
         true,
         {"1",
          "-map " + tree.host("DUKE3D/MYMAP.MAP") + " -x " + tree.host("MAPS/MYMAP.CON") + " -j " +
              tree.host("DUKE3D") + " -game_dir " + vault_host + " -server -port " + ps},
         "Program ended with exit code 1"},
        {"DOS game host", "C:\\DUKE3D\\DUKE3D.EXE", true, {}, "Program ended with exit code 3"},
        {"DOS game joining nobody",
         "C:\\DUKE3D\\DUKE3D.EXE",
         false,
         {},
         "Run failed due to: no IPX host answers at 127.0.0.1:" + ps},
    };
    system_settings.Pause_after = 1;
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path.c_str());
        std::strcpy(system_settings.Duke_path, c.game);
        net_play play;
        play.host = c.host;
        play.port = port;
        play.address = play.address_ip = "127.0.0.1";
        set_net_play(&play);
        clear_answers();
        answers = {key_esc};
        play_slot(slot());
        set_net_play(nullptr);
        EXPECT_EQ(steps(), c.steps);
        ASSERT_EQ(screens_at_wait.size(), 1u);
        EXPECT_NE(screens_at_wait[0].find(c.bottom), std::string::npos) << screens_at_wait[0];
        EXPECT_FALSE(tree.exists("DUKE3D/MYMAP.MAP"));
        EXPECT_EQ(tree.read("DUKE3D/USER.CON"), "standard USER.CON") << "the map's CON file went again";
        EXPECT_TRUE(udp_port_free(port)) << "the tunnel's port is still held";
    }
}

}  // namespace

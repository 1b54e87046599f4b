// Playing together: the fingerprint of the play's files, the checks of the form, the network
// switches a port receives and the DOSBox conf and batch for the IPX tunnel. Nothing here sends a
// packet; resolving and port tests go through stand-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/command_lines.h"
#include "frontend/map_backups.h"
#include "frontend/net_fingerprint.h"
#include "frontend/net_form.h"
#include "frontend/settings.h"
#include "platform/dos_exec.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace {

bool stand_in_resolver(const std::string& name, std::string& ip, std::string& why) {
    if (name == "localhost" || name == "127.0.0.1") {
        ip = "127.0.0.1";
        return true;
    }
    why = "No such host: " + name;
    return false;
}
// Read by stand_in_port_free at the moment of the check, so a test sets it before calling
// check_net_play. SetUp puts it back to false.
bool port_taken = false;

// The screen while a box waits for its answer, and the answer typed then.
std::string waiting_screen;
uint16_t answer = 0;
// Runs as the key wait handler. The screen is copied before the key is stored, because the waiting
// code goes on once it finds a key and the box is then no longer sure to be there.
void answer_when_asked(int) {
    waiting_screen = screen_text();
    bios_store_key(answer);
}
bool stand_in_port_free(unsigned) { return !port_taken; }

class NetPlay : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("c/DUKE3D");
        tree.mkdir("c/PORTS");
        mount_drives("C=" + tree.host("c"));
        settings_reset_defaults();
        skip_next_map_backup = true;
        net_resolver = stand_in_resolver;
        net_port_free = stand_in_port_free;
        port_taken = false;
        bios_flush_keys();
        bios_set_video_mode(3);
    }
    // The play handed to set_net_play is a local of a test's loop and outlives neither the loop
    // nor the test, so it is withdrawn here even when a test stops halfway.
    void TearDown() override {
        set_net_play(nullptr);
        settings_reset_defaults();
        bios_flush_keys();
    }
    // A "#!" stand-in that logs each argument on a line.
    void stand_in(const std::string& name) {
        // The shell's "for a" without a list walks the script's own arguments. Each is followed by
        // '|', so the two arguments -s3 and -c2 are logged as "-s3|-c2|", while one argument with
        // a blank in it would stay in one piece.
        const std::string path =
            tree.write("c/" + name, "#!/bin/sh\nfor a; do printf '%s|' \"$a\"; done > '" + tree.host("log") + "'\n");
        ::chmod(path.c_str(), 0755);
    }
    // Removes the log of the run before, so that a program that does not start can't pass on old
    // arguments. A refusal comes back as text, which makes it show up in the failed comparison
    // with the expected arguments.
    std::string run(const run_request& r) {
        std::remove(tree.host("log").c_str());
        int status = -1;
        if (dos_run_record(r.command, &status) != 0) return std::string("refused: ") + dos_run_refusal();
        return tree.read("log");
    }

    temp_tree tree;
};

// A and B start with the same four files. A gives the reference, and B is compared with it after a
// change per case; as the directories differ, equal results show that the directory's path plays
// no part.
TEST_F(NetPlay, TheFingerprintFollowsNamesAndBytes) {
    struct set_case {
        const char* what;
        void (*change)(const temp_tree&);
        bool same;
    } cases[] = {
        {"the same set elsewhere", [](const temp_tree&) {}, true},
        {"one byte changed", [](const temp_tree& t) { t.write("c/B/TILES014.ART", "art!"); }, false},
        {"a file renamed",
         [](const temp_tree& t) { std::rename(t.host("c/B/X.VOC").c_str(), t.host("c/B/Y.VOC").c_str()); }, false},
        {"a file missing", [](const temp_tree& t) { std::remove(t.host("c/B/GAME.CON").c_str()); }, false},
        {"a file the game does not read", [](const temp_tree& t) { t.write("c/B/NOTES.TXT", "x"); }, true},
    };
    for (const char* dir : {"c/A/", "c/B/"}) {
        tree.write(std::string(dir) + "MY.MAP", "map");
        tree.write(std::string(dir) + "GAME.CON", "con");
        tree.write(std::string(dir) + "TILES014.ART", "art.");
        tree.write(std::string(dir) + "X.VOC", "voc");
    }
    const std::string a = fingerprint_of(game_dir_files("C:\\A\\", "C:\\A\\MY.MAP"));
    EXPECT_EQ(a.size(), 8u);
    for (const auto& c : cases) {
        // B is filled from A again before each change, so that the cases don't add up.
        for (const char* n : {"MY.MAP", "GAME.CON", "TILES014.ART", "X.VOC"})
            tree.write(std::string("c/B/") + n, tree.read(std::string("c/A/") + n));
        // The rename case leaves Y.VOC behind, which rewriting the four names doesn't take away.
        // It would make the NOTES.TXT case differ for the wrong reason.
        std::remove(tree.host("c/B/Y.VOC").c_str());
        c.change(tree);
        const std::vector<fingerprint_file> b = game_dir_files("C:\\B\\", "C:\\B\\MY.MAP");
        EXPECT_EQ(fingerprint_of(b) == a, c.same) << c.what;
    }
    // A map that is not there counts as missing, not as nothing.
    EXPECT_NE(fingerprint_of(game_dir_files("C:\\A\\", "C:\\A\\GONE.MAP")),
              fingerprint_of(game_dir_files("C:\\A\\", "")));
}

// planned_files works out the set from the slot before anything is installed. The test then
// installs the same files by hand and expects game_dir_files to find a set with an equal
// fingerprint, as two players could not compare them otherwise.
TEST_F(NetPlay, TheFormShowsTheFingerprintThePlayWillHave) {
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    tree.write("c/DUKE3D/GAME.CON", "the game's own");
    tree.write("c/DUKE3D/TILES000.ART", "art");
    tree.write("c/MAPS/MY.MAP", "map");
    tree.write("c/MAPS/MY.CON", "// Duke Nukem 3D GAME.CON file\r\n");  // by its content, the game's GAME.CON
    tree.write("c/MAPS/MY.VOC", "voc");
    tree.write("c/MAPS/OTHER.MAP", "not played");
    map_slot slot{};
    std::strcpy(slot.Map_path, "C:\\MAPS\\MY.MAP");
    // Taken while map and game are still in separate directories; after the copies below it would
    // no longer show that the plan is right.
    const std::string planned = fingerprint_of(planned_files(slot));
    // The play's installation, by hand.
    for (const char* n : {"MY.MAP", "MY.VOC"})
        tree.write(std::string("c/DUKE3D/") + n, tree.read(std::string("c/MAPS/") + n));
    // MY.CON takes the place of the game's own GAME.CON, whose text must therefore not count in
    // the planned fingerprint either.
    tree.write("c/DUKE3D/GAME.CON", tree.read("c/MAPS/MY.CON"));
    EXPECT_EQ(planned, fingerprint_of(game_dir_files("C:\\DUKE3D\\", "C:\\DUKE3D\\MY.MAP")));
    // The names come sorted and as they are after installing: GAME.CON stands for MY.CON, and
    // OTHER.MAP is left out although it lies beside the map.
    EXPECT_EQ(fingerprint_names(planned_files(slot)), "GAME.CON MY.MAP MY.VOC TILES000.ART");
}

// One form per row with the exact message expected. 1023 and 65536 lie just outside the port
// range, and the join with port 1024 shows that its lower end is accepted.
TEST_F(NetPlay, ChecksOfTheForm) {
    struct check_case {
        const char* what;
        bool host;
        unsigned port;
        const char* address;
        const char* name;
        bool taken;
        std::string message;  // "" accepted
    } cases[] = {
        {"host", true, 23513, "", "Ann", false, ""},
        {"join by name", false, 23513, "localhost", "Bob_2", false, ""},
        {"join by address", false, 1024, "127.0.0.1", "", false, ""},
        {"port below 1024", true, 1023, "", "", false, "Port 1023 is out of range: 1024..65535"},
        {"port above 65535", false, 65536, "127.0.0.1", "", false, "Port 65536 is out of range: 1024..65535"},
        {"port in use", true, 23513, "", "", true, "UDP port 23513 is in use here: choose another"},
        {"no address", false, 23513, "", "", false, "Host address: a name or an IP address"},
        {"address with a blank", false, 23513, "a b", "", false, "Host address: a name or an IP address"},
        {"address that is a command", false, 23513, "1.2.3.4&DEL", "", false, "Host address: a name or an IP address"},
        {"empty label", false, 23513, "a..b", "", false, "Host address: a name or an IP address"},
        {"does not resolve", false, 23513, "nowhere", "", false, "No such host: nowhere"},
        {"name with a blank", true, 23513, "", "A B", false, "Player name: at most 10 letters, digits, - or _"},
    };
    for (const auto& c : cases) {
        net_play play;
        play.host = c.host;
        play.port = c.port;
        play.address = c.address;
        play.name = c.name;
        port_taken = c.taken;
        EXPECT_EQ(check_net_play(play), c.message) << c.what;
        // An accepted join must also leave the resolved address in address_ip, which the connect
        // switch is made from. A host has no address to resolve, so its rows are passed over.
        if (c.message.empty() && !c.host) { EXPECT_EQ(play.address_ip, "127.0.0.1") << c.what; }
    }
}

TEST_F(NetPlay, EDuke32GetsItsServerAndClientSwitchesAfterTheSlots) {
    stand_in("PORTS/EDUKE32");
    std::strcpy(system_settings.Duke_path, "C:\\PORTS\\EDUKE32");
    // Program and game data are in different directories here; the -j pair in the expected
    // arguments names the second.
    std::strcpy(system_settings.Game_dir, "C:\\DUKE3D");
    map_slot& slot = map_slots[0];
    std::strcpy(slot.Map_path, "C:\\DUKE3D\\MY.MAP");
    slot.Map_skill = 3;
    slot.Map_mp = 2;
    slot.Map_players = 4;  // fake players: never beside real ones
    const std::string root = tree.host("c");
    struct net_case {
        const char* what;
        bool host;
        const char* name;
        std::string argv;
    } cases[] = {
        {"host", true, "Ann",
         "-map|" + root + "/DUKE3D/MY.MAP|-s3|-c2|-j|" + root + "/DUKE3D|-server|-port|23513|-name|Ann|"},
        {"join", false, "", "-map|" + root + "/DUKE3D/MY.MAP|-s3|-c2|-j|" + root + "/DUKE3D|-connect|127.0.0.1:23513|"},
    };
    for (const auto& c : cases) {
        net_play play;
        play.host = c.host;
        play.address = "localhost";
        play.address_ip = "127.0.0.1";
        play.name = c.name;
        set_net_play(&play);
        EXPECT_EQ(net_play_refusal(), "") << c.what;
        EXPECT_EQ(run(game_request(slot)), c.argv) << c.what;
    }
    set_net_play(nullptr);
    // With the play withdrawn, the same slot must give a command without network switches again.
    EXPECT_EQ(game_request(slot).command.dos_arguments().find("-server"), std::string::npos);
}

// Goes through three states in turn: a port without multiplayer, the DOS game without its network
// driver, and the DOS game with it. An empty text means that nothing stands in the way.
TEST_F(NetPlay, WhatCannotPlayTogetherSaysSo) {
    stand_in("PORTS/RAZE");
    std::strcpy(system_settings.Duke_path, "C:\\PORTS\\RAZE");
    EXPECT_EQ(net_play_refusal(), "Raze has no multiplayer: play together with EDuke32 or the DOS game");
    tree.write("c/DUKE3D/DUKE3D.EXE", "MZ");
    std::strcpy(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(net_play_refusal(),
              "The game's network driver C:\\DUKE3D\\COMMIT.EXE is not there: it comes with the game");
    tree.write("c/DUKE3D/COMMIT.EXE", "MZ");
    EXPECT_EQ(net_play_refusal(), "");
}

// An empty typed fingerprint and one that differs just in case are accepted without a question. A
// different one raises a question whose answer decides.
TEST_F(NetPlay, ADifferentTypedFingerprintWarnsWithTheFiles) {
    const std::vector<fingerprint_file> files = {{"MY.MAP", "C:\\X\\MY.MAP"}, {"GAME.CON", "C:\\X\\GAME.CON"}};
    EXPECT_TRUE(fingerprint_accepted("", "1A2B3C4D", files));
    EXPECT_TRUE(fingerprint_accepted("1a2b3c4d", "1A2B3C4D", files));
    const key_wait_handler before = set_key_wait_handler(answer_when_asked);
    // A BIOS key word has the scan code in the high byte and the character in the low one: 0x31
    // and 0x6E, 'n'. The 'y' further down is 0x15 and 0x79.
    answer = 0x316E;  // n
    EXPECT_FALSE(fingerprint_accepted("99999999", "1A2B3C4D", files));
    // Kept apart, since the second question overwrites waiting_screen.
    const std::string screen = waiting_screen;
    EXPECT_NE(screen.find("The host's fingerprint is 99999999, this machine's 1A2B3C4D."), std::string::npos) << screen;
    // Listed in sorted order, although MY.MAP comes first in the vector.
    EXPECT_NE(screen.find("GAME.CON MY.MAP"), std::string::npos) << screen;
    answer = 0x1579;  // y
    EXPECT_TRUE(fingerprint_accepted("99999999", "1A2B3C4D", files));
    set_key_wait_handler(before);
}

}  // namespace

// DOS programs inside the real DOSBox, headless, with a test program of our own that records its
// command tail and the keys waiting for it in TESTOUT.TXT, shows a marker and ends with the exit
// code its tail starts with.
#include "platform/dosbox.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_exec.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/keyboard.h"
#include "platform/net_address.h"
#include "platform/video.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class dosbox_test : public ::testing::Test {
protected:
    temp_tree tree;
    std::string second, home, drives;
    // Our aliases of the long names below c/.
    std::string duke, one, two, plus, bracket;

    void SetUp() override {
        second = tree.host("d drive");
        home = tree.host("home");
        tree.mkdir("c/GAME");
        tree.mkdir("d drive");
        tree.mkdir("home");
        tree.write("c/GAME/TESTPROG.COM", file_bytes(MUVO_DOS_TESTPROG));
        tree.write("d drive/TESTPROG.COM", file_bytes(MUVO_DOS_TESTPROG));
        tree.write("c/100%/TESTPROG.COM", file_bytes(MUVO_DOS_TESTPROG));
        // Directories DOSBox names its own way: a blank and a long name, two long names that share
        // a prefix, names holding + and [.
        tree.write("c/Duke Nukem 3D/TESTPROG.COM", file_bytes(MUVO_DOS_TESTPROG));
        tree.write("c/long dir name one/MY.MAP", "map one");
        tree.write("c/long dir name one/MY.CON", "con one");
        tree.write("c/long dir name one/long file name.map", "long");
        tree.write("c/long dir name two/MY.MAP", "map two");
        tree.write("c/a+b/MY.MAP", "plus");
        tree.write("c/[x]/MY.MAP", "bracket");
        tree.write("c/GAME/SRC.TXT", "rooted");
        tree.write("d drive/DEEP/SRC.TXT", "deep");
        drives = "C=" + tree.host("c") + ";D=" + second;
        mount_drives(drives);
        for (auto [alias, name] : {std::pair{&duke, "Duke Nukem 3D"},
                                   {&one, "long dir name one"},
                                   {&two, "long dir name two"},
                                   {&plus, "a+b"},
                                   {&bracket, "[x]"}}) {
            *alias = dos_short_name(tree.host("c"), name);
            ASSERT_NE(*alias, name);
        }
        ::setenv("COMSPEC", "/bin/sh", 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("MUVO_DOSBOX");
        ::unsetenv("MUVO_DOSBOX_CONF");
        bios_flush_keys();
        bios_set_video_mode(3);
    }
    void TearDown() override { bios_flush_keys(); }

    bool home_empty() const { return std::filesystem::is_empty(home); }
};

TEST_F(dosbox_test, runs_the_command_as_built_and_brings_back_status_keys_and_screen) {
    tree.write("c/GAME/TWICE.BAT", "@ECHO OFF\r\nC:\\GAME\\TESTPROG.COM %1 %2\r\n");
    // Copies the file its first word names inside DOSBox to GOT.TXT: which host file that word reached.
    tree.write("c/GAME/GRAB.BAT", "@ECHO OFF\r\nCOPY %1 C:\\GAME\\GOT.TXT\r\nC:\\GAME\\TESTPROG.COM %1 %2\r\n");
    struct run_case {
        const char* name;
        std::string start;  // DOS directory to run in
        std::string command;
        const char* keys;  // stuffed key words, as the test program writes them
        int status;
        const char* out;             // host file the test program wrote, relative to the tree
        const char* tail;            // what it wrote between the brackets
        const char* got = "";        // what GRAB.BAT copied, when it ran
        const char* other_dir = "";  // another drive's current directory
    } cases[] = {
        {"tail byte for byte", "C:\\GAME",
         "C:\\GAME\\TESTPROG.COM -map MYMAP.MAP  /xD:\\MY.CON /v1 /l03 100% $(x);a&b`c`'q'", "", 0,
         "c/GAME/TESTOUT.TXT", " -map MYMAP.MAP  /xD:\\MY.CON /v1 /l03 100% $(x);a&b`c`'q'"},
        {"exit code 42", "C:\\GAME", "C:\\GAME\\TESTPROG.COM 42", "", 42, "c/GAME/TESTOUT.TXT", " 42"},
        {"exit code 255", "C:\\GAME", "C:\\GAME\\TESTPROG.COM 255", "", 255, "c/GAME/TESTOUT.TXT", " 255"},
        {"stuffed keys wait", "C:\\GAME", "C:\\GAME\\TESTPROG.COM", "1C0D 1E61 ", 0, "c/GAME/TESTOUT.TXT", ""},
        {"drive with a blank", "D:\\", "D:\\TESTPROG.COM 7", "", 7, "d drive/TESTOUT.TXT", " 7"},
        {"relative program", "C:\\GAME", "TESTPROG.COM 3", "", 3, "c/GAME/TESTOUT.TXT", " 3"},
        {"a batch program", "C:\\GAME", "C:\\GAME\\TWICE.BAT 9 x", "", 9, "c/GAME/TESTOUT.TXT", " 9 x"},
        {"a % in the start directory", "C:\\100%", "TESTPROG.COM 4 %PATH%", "", 4, "c/100%/TESTOUT.TXT", " 4 %PATH%"},
        // Y is our private directory's letter, X the first directory of its own.
        {"start directory with a blank and a long name", "C:\\" + duke, "TESTPROG.COM 5", "", 5,
         "c/Duke Nukem 3D/TESTOUT.TXT", " 5"},
        {"program in a long-named directory", "C:\\GAME", "C:\\" + duke + "\\TESTPROG.COM 6", "", 6,
         "c/GAME/TESTOUT.TXT", " 6"},
        {"map in the second of two colliding directories", "C:\\GAME", "GRAB.BAT ..\\" + two + "\\MY.MAP", "", 0,
         "c/GAME/TESTOUT.TXT", " X:\\MY.MAP", "map two"},
        {"glued /x in a long-named directory", "C:\\GAME", "GRAB.BAT C:\\" + one + "\\MY.CON /xC:\\" + one + "\\MY.CON",
         "", 0, "c/GAME/TESTOUT.TXT", " X:\\MY.CON /xX:\\MY.CON", "con one"},
        {"directory holding +", "C:\\GAME", "GRAB.BAT C:\\" + plus + "\\MY.MAP", "", 0, "c/GAME/TESTOUT.TXT",
         " X:\\MY.MAP", "plus"},
        {"directory holding [", "C:\\GAME", "GRAB.BAT C:\\" + bracket + "\\MY.MAP", "", 0, "c/GAME/TESTOUT.TXT",
         " X:\\MY.MAP", "bracket"},
        {"rooted word from a start directory of its own", "C:\\" + duke, "C:\\GAME\\GRAB.BAT \\GAME\\SRC.TXT", "", 0,
         "c/Duke Nukem 3D/TESTOUT.TXT", " C:\\GAME\\SRC.TXT", "rooted"},
        {"another drive's current directory", "C:\\GAME", "GRAB.BAT D:SRC.TXT", "", 0, "c/GAME/TESTOUT.TXT",
         " D:\\DEEP\\SRC.TXT", "deep", "D:\\DEEP"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(tree.host(c.out));
        std::filesystem::remove(tree.host("c/GAME/GOT.TXT"));
        ASSERT_EQ(dos_chdir(*c.other_dir ? c.other_dir : "D:\\"), 0);
        ASSERT_EQ(dos_chdir(c.start.c_str()), 0);
        ASSERT_EQ(dos_setdrive(c.start[0] - 'A' + 1), 0);
        if (*c.keys) {
            bios_store_key(0x1C0D);
            bios_store_key(0x1E61);
        }
        bios_set_video_mode(3);
        int status = -1;
        ASSERT_EQ(dos_run_command(c.command.c_str(), &status), 0) << dos_run_refusal();
        EXPECT_EQ(status, c.status);
        std::string out = tree.read(c.out);
        EXPECT_EQ(out, std::string("TAIL[") + c.tail + "]\r\nKEYS:" + c.keys + "\r\n");
        EXPECT_NE(screen_text().find("MUVO TEST MARKER"), std::string::npos) << screen_text();
        EXPECT_FALSE(bios_key_ready(true)) << "stuffed keys went to the program";
        if (*c.got) { EXPECT_EQ(tree.read("c/GAME/GOT.TXT"), c.got); }
        EXPECT_TRUE(home_empty());
    }
    // Nothing of a run stays behind: no private directory in the tree, none in the temporary base.
    EXPECT_TRUE(home_empty());
}

TEST_F(dosbox_test, refusals_come_before_dosbox_starts) {
    // A stand-in DOSBox that leaves a trace: none of these may reach it.
    std::string fake = tree.write("fake-dosbox", "#!/bin/sh\ntouch \"" + tree.host("STARTED") + "\"\n");
    ::chmod(fake.c_str(), 0755);
    std::string pe(0x40, '\0');
    pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40;
    tree.write("c/GAME/WIN.EXE", pe + std::string("PE\0\0", 4));
    std::string con = tree.write("c/GAME/GAME.CON", "#!/bin/sh\ntouch \"" + tree.host("PWNED") + "\"\n");
    ::chmod(con.c_str(), 0755);
    tree.write("c/MAPS/longmapname one.map", "a");
    tree.write("c/MAPS/longmapname two.map", "b");
    tree.write("c/MAPS/a+b.map", "c");
    tree.write("c/MAPS/[x].map", "d");
    tree.mkdir("c/GONE");
    std::string clash = dos_short_name(tree.host("c/MAPS"), "longmapname two.map");
    std::string plus = dos_short_name(tree.host("c/MAPS"), "a+b.map");
    std::string bracket = dos_short_name(tree.host("c/MAPS"), "[x].map");
    ASSERT_FALSE(clash.empty());

    // Every letter but Y (our private directory's) and Z taken by a drive.
    std::string all_letters = drives;
    for (char l = 'A'; l <= 'X'; ++l)
        if (l != 'C' && l != 'D') all_letters += std::string(";") + l + "=" + tree.root();
    std::string many_words = "C:\\GAME\\TESTPROG.COM";
    while (many_words.size() < 70) many_words += " D:S";  // each D:\DEEP\S inside DOSBox

    struct refusal_case {
        const char* name;
        std::string command;
        std::string start;
        const char* env;  // a setting changed for this case ("NAME=value", "NAME=" unsets)
        std::string why;  // the start of the refusal
        std::function<void()> prepare = [] {};
    } cases[] = {
        {"windows program", "C:\\GAME\\WIN.EXE", "C:\\GAME", "", "Windows program"},
        {"missing program", "C:\\GAME\\NOPE.EXE -map X.MAP", "C:\\GAME", "", "Bad command or file name"},
        {"document with #!", "C:\\GAME\\GAME.CON", "C:\\GAME", "", "Bad command or file name"},
        {"map as program", "MYMAP.MAP", "C:\\GAME", "", "Bad command or file name"},
        {"a line break in the command", "C:\\GAME\\TESTPROG.COM 1\r\nDEL *.*", "C:\\GAME", "",
         "Bad command or file name"},
        {"alias clash", "C:\\GAME\\TESTPROG.COM C:\\MAPS\\" + clash, "C:\\GAME", "",
         "DOSBox sees another name, rename " + tree.host("c/MAPS/longmapname two.map")},
        {"name with +", "C:\\GAME\\TESTPROG.COM -map ..\\MAPS\\" + plus, "C:\\GAME", "",
         "DOSBox sees another name, rename " + tree.host("c/MAPS/a+b.map")},
        {"name with [", "C:\\GAME\\TESTPROG.COM /xC:\\MAPS\\" + bracket, "C:\\GAME", "",
         "DOSBox sees another name, rename " + tree.host("c/MAPS/[x].map")},
        {"long file name in a long-named directory",
         "C:\\GAME\\TESTPROG.COM C:\\" + one + "\\" +
             dos_short_name(tree.host("c/long dir name one"), "long file name.map"),
         "C:\\GAME", "", "DOSBox sees another name, rename " + tree.host("c/long dir name one/long file name.map")},
        {"missing start directory", "C:\\GAME\\TESTPROG.COM", "C:\\GONE", "", "Start directory not found"},
        {"letters running out", "TESTPROG.COM", "C:\\" + duke, "", "No free drive letter for DOSBox",
         [&] { mount_drives(all_letters); }},
        {"too long once rewritten", many_words, "C:\\GAME", "", "Command too long for DOSBox",
         [] { ASSERT_EQ(dos_chdir("D:\\DEEP"), 0); }},
        {"no display", "C:\\GAME\\TESTPROG.COM", "C:\\GAME", "SDL_VIDEODRIVER=", "No display for DOSBox"},
        {"no dosbox", "C:\\GAME\\TESTPROG.COM", "C:\\GAME", "MUVO_DOSBOX=/no/such/dosbox",
         "DOSBox not found (install dosbox or set MUVO_DOSBOX)"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("MUVO_DOSBOX", fake.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::string env = c.env;
        if (!env.empty()) {
            std::string name = env.substr(0, env.find('=')), value = env.substr(env.find('=') + 1);
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        mount_drives(drives);
        c.prepare();
        ASSERT_EQ(dos_chdir(c.start.c_str()), 0);
        ASSERT_EQ(dos_setdrive(c.start[0] - 'A' + 1), 0);
        if (std::string(c.name) == "missing start directory") std::filesystem::remove(tree.host("c/GONE"));
        int status = -1;
        EXPECT_EQ(dos_run_command(c.command.c_str(), &status), -1);
        EXPECT_EQ(std::string(dos_run_refusal()).substr(0, c.why.size()), c.why);
        EXPECT_FALSE(tree.exists("STARTED"));
        EXPECT_FALSE(tree.exists("PWNED"));
        dos_chdir("C:\\");
    }
}

}  // namespace

namespace {

TEST_F(dosbox_test, a_dosbox_that_ends_early_is_a_failure_and_leaves_nothing_behind) {
    // A stand-in that records its arguments and its conf, and runs nothing.
    std::string log = tree.host("args.txt");
    std::string fake = tree.write("fake-dosbox",
                                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\ncat \"$2\" >> '" + log +
                                      "'\necho \"$2\" > '" + log + ".conf'\n");
    ::chmod(fake.c_str(), 0755);
    std::string user_conf = tree.write("mine.conf", "[render]\r\nscaler=none\r\n");
    ::setenv("MUVO_DOSBOX", fake.c_str(), 1);
    ::setenv("MUVO_DOSBOX_CONF", user_conf.c_str(), 1);
    tree.mkdir("floppy");
    mount_drives("C=" + tree.host("c") + ";D=" + second + ";A=" + tree.host("floppy") + ",removable");
    ASSERT_EQ(dos_chdir("C:\\GAME"), 0);
    int status = -1;
    EXPECT_EQ(dos_run_command("C:\\GAME\\TESTPROG.COM 1", &status), -1);
    EXPECT_STREQ(dos_run_refusal(), "DOSBox ended before the program did");
    std::string args = tree.read("args.txt");
    std::string conf = tree.read("args.txt.conf");
    conf = conf.substr(0, conf.find('\n'));
    // Ours first, the user's after it; drives under their own letters, the private one free.
    EXPECT_EQ(args.substr(0, args.find("[sdl]")), "-conf\n" + conf + "\n-conf\n" + user_conf + "\n-exit\n");
    EXPECT_NE(args.find("mount C \"" + tree.host("c") + "\""), std::string::npos) << args;
    EXPECT_NE(args.find("mount D \"" + second + "\""), std::string::npos) << args;
    EXPECT_NE(args.find("mount A \"" + tree.host("floppy") + "\" -t floppy"), std::string::npos) << args;
    EXPECT_NE(args.find("memsize=16"), std::string::npos);
    EXPECT_NE(args.find("core=dynamic"), std::string::npos);
    EXPECT_NE(args.find("cycles=max"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(conf).parent_path())) << "private directory kept";
}

TEST_F(dosbox_test, the_ipx_tunnel_goes_into_the_conf_and_the_batch) {
    // A stand-in that keeps our conf and batch, with the private directory's path made "P".
    const std::string kept = tree.host("kept.txt");
    const std::string fake =
        tree.write("fake-dosbox",
                   "#!/bin/sh\nd=$(dirname \"$2\")\ncat \"$2\" \"$d/RUN.BAT\" | sed \"s|$d|P|g\" > '" + kept + "'\n");
    ::chmod(fake.c_str(), 0755);
    ::setenv("MUVO_DOSBOX", fake.c_str(), 1);
    mount_drives("C=" + tree.host("c"));
    ASSERT_EQ(dos_chdir("C:\\GAME"), 0);
    const std::string c = tree.host("c");
    const std::string conf_head =
        "[sdl]\r\nfullscreen=false\r\nautolock=false\r\n[dosbox]\r\nmemsize=16\r\n[cpu]\r\ncore=dynamic\r\ncycles="
        "max\r\n";
    const std::string conf_tail = "[autoexec]\r\nmount C \"" + c + "\"\r\nmount Y \"P\"\r\nY:\\RUN.BAT\r\nexit\r\n";
    const std::string batch_tail =
        "C:\r\nCD \\GAME\r\nC:\\GAME\\TESTPROG.COM -net\r\nY:\\EXITST.COM Y:\\STATUS.BIN\r\nY:\\SCRSAVE.COM "
        "Y:\\SCREEN.BIN\r\nEXIT\r\n";
    // IPXNET sets no exit code: our check ends DOSBox before the program when the tunnel is down.
    const std::string ipx_check = "Y:\\IPXCHK.COM Y:\\IPX.BIN\r\nIF ERRORLEVEL 1 EXIT\r\n";
    struct tunnel_case {
        const char* what;
        ipx_tunnel ipx;
        std::string files;  // conf, then batch
    } cases[] = {
        {"host",
         {true, true, "", 23513},
         conf_head + "[ipx]\r\nipx=true\r\n" + conf_tail + "@ECHO OFF\r\nCLS\r\nIPXNET STARTSERVER 23513\r\n" +
             ipx_check + batch_tail},
        {"join",
         {true, false, "127.0.0.1", 4000},
         conf_head + "[ipx]\r\nipx=true\r\n" + conf_tail + "@ECHO OFF\r\nCLS\r\nIPXNET CONNECT 127.0.0.1 4000\r\n" +
             ipx_check + batch_tail},
        {"no tunnel", {}, conf_head + conf_tail + "@ECHO OFF\r\nCLS\r\n" + batch_tail},
    };
    for (const auto& t : cases) {
        command_record r = command_for("C:\\GAME\\TESTPROG.COM");
        r.words.push_back(text_word("-net", false));
        r.ipx = t.ipx;
        std::remove(kept.c_str());
        std::string why;
        EXPECT_EQ(dosbox_run(r, nullptr, why), -1) << t.what;  // the stand-in runs nothing
        EXPECT_EQ(tree.read("kept.txt"), t.files) << t.what;
    }
    // What a batch would read as more than a port and an address is refused before DOSBox starts.
    struct refused_case {
        ipx_tunnel ipx;
        const char* why;
    } refused[] = {
        {{true, false, "1.2.3.4\r\nDEL *.*", 4000}, "IPX host must be an IPv4 address: 1.2.3.4\r\nDEL *.*"},
        {{true, false, "host.example", 4000}, "IPX host must be an IPv4 address: host.example"},
        {{true, true, "", 80}, "IPX port out of range: 1024..65535"},
    };
    for (const auto& t : refused) {
        command_record r = command_for("C:\\GAME\\TESTPROG.COM");
        r.ipx = t.ipx;
        std::remove(kept.c_str());
        std::string why;
        EXPECT_EQ(dosbox_run(r, nullptr, why), -1);
        EXPECT_EQ(why, t.why);
        EXPECT_FALSE(tree.exists("kept.txt"));
    }
}

// Two players through DOSBox's IPX tunnel, for real and on the loopback only: each DOSBox runs our
// IPX test program, which broadcasts its word on the tunnel until the other's arrives and writes
// what it received to IPXOUT.TXT. Every DOSBox runs in a child of its own process group, killed at
// the end whatever happens.
class dosbox_ipx_test : public dosbox_test {
protected:
    struct player {
        pid_t pid = -1;
        std::string result;  // the child's "code status why"
    };
    std::vector<player*> running;

    void TearDown() override {
        for (player* p : running)
            if (p->pid > 0) {
                ::kill(-p->pid, SIGKILL);
                ::waitpid(p->pid, nullptr, 0);
            }
        dosbox_test::TearDown();
    }

    // A UDP port above 1024 that nothing here holds: the system picks one on the loopback.
    static unsigned free_port() {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        unsigned port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port > 1024 && udp_port_free(port) ? port : 0;
    }

    // Starts the test program in C:\<dir> with `word`, in a child with a HOME of its own.
    void start(player& p, const std::string& dir, const char* word, const ipx_tunnel& ipx) {
        tree.write("c/" + dir + "/IPXTEST.COM", file_bytes(MUVO_DOS_IPXTEST));
        tree.mkdir("home-" + dir);
        const std::string result = tree.host(dir + ".result");
        p.pid = ::fork();
        if (p.pid == 0) {
            ::setpgid(0, 0);
            ::setenv("HOME", tree.host("home-" + dir).c_str(), 1);
            command_record r = command_for("C:\\" + dir + "\\IPXTEST.COM");
            r.words.push_back(text_word(word));
            r.ipx = ipx;
            int status = -1;
            std::string why;
            const int code = dos_chdir(("C:\\" + dir).c_str()) == 0 ? dosbox_run(r, &status, why) : -2;
            std::ofstream(result) << code << ' ' << status << ' ' << why;
            ::_exit(0);
        }
        ::setpgid(p.pid, p.pid);
        running.push_back(&p);
    }

    // Waits for the child until `deadline`; false when it had to be killed.
    bool finish(player& p, std::chrono::steady_clock::time_point deadline, const std::string& dir) {
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(p.pid, nullptr, WNOHANG) == p.pid) {
                p.pid = -1;
                p.result = tree.read(dir + ".result");
                return true;
            }
            ::usleep(50000);
        }
        return false;
    }
};

TEST_F(dosbox_ipx_test, a_host_and_a_joining_player_each_receive_the_others_packet) {
    const unsigned port = free_port();
    ASSERT_NE(port, 0u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    player host, join;
    start(host, "HOST", "HOST", {true, true, "", port});
    // The joining player connects once the host's tunnel server holds its port.
    while (udp_port_free(port) && std::chrono::steady_clock::now() < deadline) ::usleep(50000);
    ASSERT_FALSE(udp_port_free(port)) << "the host's tunnel server never bound its port";
    start(join, "JOIN", "JOIN", {true, false, "127.0.0.1", port});
    ASSERT_TRUE(finish(join, deadline, "JOIN")) << "the joining DOSBox did not end";
    ASSERT_TRUE(finish(host, deadline, "HOST")) << "the hosting DOSBox did not end";
    EXPECT_EQ(host.result, "0 0 ");
    EXPECT_EQ(join.result, "0 0 ");
    EXPECT_EQ(tree.read("c/HOST/IPXOUT.TXT"), "JOIN");
    EXPECT_EQ(tree.read("c/JOIN/IPXOUT.TXT"), "HOST");
    EXPECT_TRUE(udp_port_free(port)) << "the tunnel's port is still held";
}

TEST_F(dosbox_ipx_test, a_tunnel_that_does_not_come_up_is_said_and_the_program_never_starts) {
    const unsigned port = free_port();
    ASSERT_NE(port, 0u);
    const std::string p = std::to_string(port);
    // Another program holds the port the host's server wants.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    struct fail_case {
        const char* dir;
        ipx_tunnel ipx;
        std::string result;
    } cases[] = {
        {"SERVER", {true, true, "", port}, "-1 0 UDP port " + p + " in use: the IPX server cannot start"},
        // Nothing answers on this port but our own holder, which never replies.
        {"JOINER", {true, false, "127.0.0.1", port}, "-1 0 no IPX host answers at 127.0.0.1:" + p},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.dir);
        player one;
        start(one, c.dir, "HOST", c.ipx);
        ASSERT_TRUE(finish(one, std::chrono::steady_clock::now() + std::chrono::seconds(25), c.dir));
        EXPECT_EQ(one.result, c.result);
        EXPECT_FALSE(tree.exists(std::string("c/") + c.dir + "/IPXOUT.TXT")) << "the program ran";
    }
    ::close(holder);
}

}  // namespace

namespace {

TEST(dosbox_alias_rule, only_dosbox_s_own_form_with_enough_long_names_alike_is_taken) {
    using names = std::vector<const char*>;
    const struct {
        names entries;
        const char* dos_name;
        bool taken;
    } cases[] = {
        {{"My Maps", "THE~B922.MAP"}, "THE~B922.MAP", false},  // our own alias: not DOSBox's form
        {{"My Maps"}, "MYMAPS~1", true},
        {{"My Maps"}, "MYMAPS~2", false},  // one long name alike gives ~1 only
        {{"My Maps", "my maps two"}, "MYMAPS~2", true},
        {{"MYMAPS~1", "MYMAPS~2"}, "MYMAPS~1", false},  // 8.3 names on the host are shown as they are
        {{"longmapname one.map", "longmapname two.map"}, "LONGMA~2.MAP", true},
        {{"longmapname one.map"}, "LONGMA~1.CON", false},  // another extension counts apart
        {{"a b.c.map"}, "AB~1.MAP", true},                 // blanks and inner dots dropped first
        {{"My Maps"}, "~1", false},
        {{"My Maps"}, "MYMAPS~", false},
        {{"My Maps"}, "MYMAPS~01", false},
        {{"My Maps"}, "M~123456789012345678901", false},  // no number DOSBox makes; no overflow
    };
    for (const auto& c : cases) {
        std::vector<host_dir_entry> entries;
        for (const char* name : c.entries) entries.push_back({name, ""});
        EXPECT_EQ(dosbox_alias_taken(entries, c.dos_name), c.taken) << c.dos_name;
    }
}

TEST_F(dosbox_test, a_map_under_our_alias_beside_a_long_named_directory_plays) {
    // A port's game directory: a long-named folder and the map installed under the front end's alias.
    tree.mkdir("c/GAME/My Maps");
    tree.write("c/GAME/THE~B922.MAP", "installed map");
    tree.write("c/GAME/GRAB.BAT", "@ECHO OFF\r\nCOPY %1 C:\\GAME\\GOT.TXT\r\nC:\\GAME\\TESTPROG.COM %1\r\n");
    ASSERT_EQ(dos_chdir("C:\\GAME"), 0);
    ASSERT_EQ(dos_setdrive(3), 0);
    for (const char* word : {"C:\\GAME\\THE~B922.MAP", "THE~B922.MAP"}) {
        SCOPED_TRACE(word);
        std::filesystem::remove(tree.host("c/GAME/GOT.TXT"));
        int status = -1;
        ASSERT_EQ(dos_run_command((std::string("GRAB.BAT ") + word).c_str(), &status), 0) << dos_run_refusal();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(tree.read("c/GAME/GOT.TXT"), "installed map");
    }
}

}  // namespace

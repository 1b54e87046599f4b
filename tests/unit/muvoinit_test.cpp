// The setup program: what it recognises on the disks, which drives and directories it searches,
// and the first settings file it writes, on real temporary directories mounted as drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "files/dir_util.h"
#include "forms/version.h"
#include "forms/window.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/host_places.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "setup/classify.h"
#include "setup/disk_search.h"
#include "setup/found.h"
#include "setup/setup_banner.h"
#include "setup/setup_main.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/temp_drives.h"

namespace fs = std::filesystem;

namespace {

// Packs a date as DOS does: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in
// bits 0 to 4. 9 September 1999 gives 19 * 512 + 9 * 32 + 9 = 10025. A later day gives a larger
// number, so dates compare as plain integers. The year must not be before 1980.
uint16_t dos_date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }

// Gives a host file a date in local time. Noon keeps the time well away from midnight, so a shift
// of an hour cannot move the file to a neighbouring day.
void set_date(const std::string& host, int y, int m, int d) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    // Lets mktime decide whether summer time holds on that day.
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    // The first entry is the access time, the second the modification time.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, host.c_str(), times, 0);
}

// The length is given because a string built from the literal alone would end at the first zero
// byte and hold one byte instead of four.
const std::string map_head("\x07\x00\x00\x00", 4);
const std::string old_map_head("\x06\x00\x00\x00", 4);

// A text of exactly `size` bytes whose first lines mention the game as asked, then filler.
std::string game_text(size_t size, int duke_lines, bool nukem, bool three_d) {
    std::string text;
    // Upper and lower case take turns, so a search that minds the case would count too few lines:
    // for three lines it is DUKE, duke, DUKE.
    for (int i = 0; i < duke_lines; ++i) text += i % 2 ? "Playing duke levels\n" : "DUKE again\n";
    if (nukem) text += "by the nukem fans\n";
    if (three_d) text += "a 3d shooter\n";
    while (text.size() < size) text += "filler text line without the words\n";
    // Cuts the last filler line to reach the exact size. A size smaller than the lines that
    // mention the game would cut those as well.
    text.resize(size);
    return text;
}

// One file to be packed by setup_test::zip. The name may contain a directory, which then becomes
// part of the entry's name.
struct zip_member {
    std::string name;
    std::string content;
    int year;  // date of the member; 0 leaves it as written
};

// An unset variable is read as an empty string, because a std::string must not be built from a
// null pointer.
std::string env_of(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Base of the tests that need disks. A test writes files into the tree, mounts its directories as
// drives, then runs the whole setup through captured_run or calls a single step, and looks at
// setup_found or at the settings file. The results, the screen, the drive table and the
// environment are shared by the whole process, so SetUp starts them afresh and TearDown undoes
// what would reach the next test.
struct setup_test : ::testing::Test {
    temp_tree tree;
    // The search looks at the host's own places too: here they are the tree's.
    const std::string saved_home = env_of("HOME"), saved_path = env_of("PATH");
    // A copy taken before SetUp empties the original, so that TearDown can put it back.
    const distribution_places_t saved_places = distribution_places();

    void SetUp() override {
        tree.mkdir("home");
        ::setenv("HOME", tree.host("home").c_str(), 1);
        ::setenv("PATH", tree.host("nobin").c_str(), 1);
        ::unsetenv("MUVO_DRIVES");
        // With no places listed, and PATH naming a directory that SetUp does not make, a port
        // installed on the machine running the tests cannot turn up in the results.
        distribution_places() = {};
        bios_set_video_mode(3);
        screen_state = screen_state_rec{};
        screen_init(0xB800, 0);
        setup_clear();
        // The results and the state of the search are cleared by separate calls. A test that calls
        // disk_search several times has to repeat both.
        disk_search_reset();
        tree.mkdir("prog");
        // The settings file is written beside the program, so a test that wants to read it with
        // dat() has to mount prog as P:.
        set_own_program_path("P:\\MUVOINIT.PGM");
    }
    void TearDown() override {
        while (top_window) close_window();
        set_origin(0, 0);
        ::setenv("HOME", saved_home.c_str(), 1);
        ::setenv("PATH", saved_path.c_str(), 1);
        ::unsetenv("MUVO_DRIVES");  // the search writes the letters it gives there
        distribution_places() = saved_places;
    }

    // With a year alone the file is dated 1 January, and without one it keeps the time of writing.
    // The host path is returned so that the caller can change the file's mode.
    std::string write(const std::string& rel, const std::string& content, int y = 0, int m = 1, int d = 1) {
        std::string host = tree.write(rel, content);
        if (y) set_date(host, y, m, d);
        return host;
    }
    // Writes the head and lets truncate extend the file with zeros, so a group file of 26 MB costs
    // hardly any writing. The size must not be less than the head's length, or the head is cut. A
    // failed ASSERT leaves this helper only, not the test that called it.
    void sparse(const std::string& rel, off_t size, const std::string& head = "") {
        std::string host = tree.write(rel, head);
        ASSERT_EQ(truncate(host.c_str(), size), 0);
    }
    // A group file: its signature, then zeros up to the size.
    void group(const std::string& rel, off_t size) { sparse(rel, size, "KenSilverman"); }
    // A package made by the real zip from members written with their dates.
    void zip(const std::string& rel, const std::vector<zip_member>& members, int y = 2001) {
        // The staging directory is emptied for each package, so no member can be left over from
        // the one before.
        std::string stage = tree.host("stage");
        fs::remove_all(stage);
        fs::create_directories(stage);
        std::string names;
        for (const zip_member& m : members) {
            std::string host = tree.write("stage/" + m.name, m.content);
            // Members are dated 4 March and packages 6 May, which lets a test tell whose date was
            // recorded.
            if (m.year) set_date(host, m.year, 3, 4);
            // The quotes protect the name from the shell, so a name must not contain a single
            // quote itself.
            names += " '" + m.name + "'";
        }
        std::string target = tree.host(rel);
        fs::create_directories(fs::path(target).parent_path());
        // The command needs a PATH of its own because SetUp has pointed the variable at nothing.
        // Changing into the staging directory keeps the entries' names relative. The zip program
        // adds to an archive that already exists, so a test must not use a package name twice.
        std::string cmd = "cd '" + stage + "' && PATH=/usr/bin:/bin zip -q -X '" + target + "'" + names;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // Has to follow the packing, which sets the file's time anew.
        set_date(target, y, 5, 6);
    }
    std::string dat() const { return tree.read("prog/MUVO.DAT"); }
};

// The first settings file, line by line as the setup writes it.
struct expected_dat {
    std::string build, duke, edit, def, backup;
    std::string user_name[4], user_path[4];
    std::vector<std::string> views, maps;

    // Builds the complete text, with empty values for slots that are not used, so one comparison
    // catches a missing, extra or misplaced line. Game_dir and Default_drives have no place here;
    // tests that expect them read single values with dat_value.
    std::string text() const {
        std::string t;
        auto line = [&t](const std::string& key, const std::string& value) { t += key + "=" + value + "\r\n"; };
        line("Build_path", build);
        line("Duke_path", duke);
        line("Edit_path", edit);
        line("DefPath", def);
        line("Backup_path", backup);
        for (int n = 0; n < 4; ++n) {
            std::string p = "User_" + std::to_string(n + 1) + "_";
            line(p + "Name", user_name[n]);
            line(p + "Path", user_path[n]);
            line(p + "Start_dir", "0");
        }
        for (size_t n = 0; n < 12; ++n) line("View_path_" + std::to_string(n + 1), n < views.size() ? views[n] : "");
        for (size_t n = 0; n < 40; ++n) line("Map_path_" + std::to_string(n + 1), n < maps.size() ? maps[n] : "");
        return t;
    }
};

// Runs the setup and returns what it printed. The exit code is expected to be 0 here for every
// caller, including the second run and the failed write. It is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value. A second call within a test needs setup_clear
// first.
std::string captured_run() {
    testing::internal::CaptureStdout();
    int rc = setup_main(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    return out;
}

// --- A whole run over a table of drives ---

TEST_F(setup_test, whole_run_over_every_kind_of_drive) {
    // C: fixed, the game, two map editors, maps, packages and texts.
    group("c/GAMES/DUKE3D/DUKE3D.GRP", 26000000);
    // Counts as the game because a group file of 26,000,000 bytes lies beside it.
    write("c/GAMES/DUKE3D/DUKE3D.EXE", "MZgame", 1996, 4, 20);
    write("c/GAMES/DUKE3D/BUILD.EXE", "MZold", 1996, 1, 10);
    // Later than the BUILD.EXE in the game's directory, so this one becomes the Build path
    // although both are found.
    write("c/TOOLS/BUILD.EXE", "MZnew", 1997, 2, 3);
    write("c/MAPS/GOOD.MAP", map_head + "data", 1999, 9, 9);
    // Refused for its first byte, 6 where 7 is wanted.
    write("c/MAPS/OLDFMT.MAP", old_map_head + "data", 1999, 9, 9);
    // The right first byte, but the file ends before the four bytes of the header are complete.
    write("c/MAPS/SHORT.MAP", "\x07", 1999, 9, 9);
    // Entered as E1L1.MAP with that member's date, since the text beside the map does no harm.
    zip("c/PACKS/LEVEL.ZIP", {{"E1L1.MAP", map_head + "x", 1998}, {"README.TXT", "hello", 0}});
    // Holds a map too, but the program inside keeps the package out.
    zip("c/PACKS/PROG.ZIP", {{"CITY.MAP", map_head + "x", 1998}, {"SETUP.EXE", "MZ", 0}});
    zip("c/PACKS/ART.ZIP", {{"TILES012.ART", "art", 1998}}, 2002);
    // Has the extension of a package without being one.
    write("c/PACKS/NOTZIP.ZIP", "just text", 2000);
    // Just enough on each count: more than 5000 bytes, four lines with the name, and both other
    // words. Each of the next three texts fails on one count: 4000 bytes, three lines, no "nukem".
    write("c/DOCS/DUKE.FAQ", game_text(6000, 4, true, true), 1998, 1, 1);
    write("c/DOCS/SMALL.FAQ", game_text(4000, 9, true, true), 1998, 1, 1);
    write("c/DOCS/THREE.TXT", game_text(9000, 3, true, true), 1998, 1, 1);
    write("c/DOCS/NONUKEM.TXT", game_text(9000, 9, false, true), 1998, 1, 1);
    // D: removable, E: substituted, Z: never searched; F: a network drive is.
    write("d/BUILD.EXE", "MZ", 2005, 1, 1);
    // The programs on D: and E: are dated 2005, later than those on C:, so searching either drive
    // would change the Build path. The EDIT.COM on Z: would fill the Edit path, which is expected
    // to stay empty.
    write("d/FLOPPY.MAP", map_head, 2005, 1, 1);
    write("e/BUILD.EXE", "MZ", 2005, 1, 1);
    write("e/SUBST.MAP", map_head, 2005, 1, 1);
    write("z/EDIT.COM", "MZ", 2005, 1, 1);
    write("z/ZED.MAP", map_head, 2005, 1, 1);
    write("f/HELP/DN3DHELP.EXE", "MZ", 1996, 1, 1);
    write("f/NET.MAP", map_head, 2003, 1, 1);
    mount_drives("C=" + tree.host("c") + ";D=" + tree.host("d") + ",removable;E=" + tree.host("e") +
                 ",subst;F=" + tree.host("f") + ",remote;P=" + tree.host("prog") + ";Z=" + tree.host("z"));
    // The run changes drives and directories while searching; the checks at the end of the test
    // expect it to come back here.
    ASSERT_EQ(dos_chdir("C:\\GAMES"), 0);

    std::string out = captured_run();

    // Subdirectories are searched last found first: C:\TOOLS, PACKS, MAPS, GAMES, DOCS; then F.
    expected_dat want;
    want.build = "C:\\TOOLS\\BUILD.EXE";
    want.duke = "C:\\GAMES\\DUKE3D\\DUKE3D.EXE";
    // The default and backup directories follow the map editor, not the game, when both are found.
    want.def = "C:\\TOOLS\\";
    want.backup = "C:\\TOOLS\\duke_bak";
    want.user_name[0] = "Duke Help";
    want.user_path[0] = "F:\\HELP\\DN3DHELP.EXE";
    want.views = {"C:\\DOCS\\DUKE.FAQ"};
    // TOOLS holds no map, so PACKS comes first with its two packages in name order, then MAPS, and
    // the network drive last. Five other candidates on C: are missing from the list: two maps,
    // PROG.ZIP, NOTZIP.ZIP and nothing of D:, E: or Z:.
    want.maps = {"C:\\PACKS\\ART.ZIP", "C:\\PACKS\\LEVEL.ZIP", "C:\\MAPS\\GOOD.MAP", "F:\\NET.MAP"};
    EXPECT_EQ(dat(), want.text());
    // The settings hold the name in small letters, while the directory on the host is made in
    // capitals.
    EXPECT_TRUE(fs::is_directory(tree.host("c/TOOLS/DUKE_BAK")));
    // A package with tiles but no map goes under its own name and date; one with a map takes both
    // from the map.
    EXPECT_STREQ(setup_found.maps[0].name, "ART.ZIP");
    EXPECT_EQ(setup_found.maps[0].date, dos_date(2002, 5, 6));
    EXPECT_STREQ(setup_found.maps[1].name, "E1L1.MAP");
    EXPECT_EQ(setup_found.maps[1].date, dos_date(1998, 3, 4));

    // The release is unknown because the file is only a signature and zeros: it passes by its size
    // and matches no known release.
    EXPECT_EQ(out,
              std::string(version_banner(setup_title, setup_stamp, 76)) +
                  "\nGroup file: C:\\GAMES\\DUKE3D\\DUKE3D.GRP (unknown release)\n");
    // Drives count from 1 for A:, so 3 is C:.
    EXPECT_EQ(dos_getdrive(), 3);
    char cwd[128];
    ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
    // The current directory comes without the drive and the leading backslash.
    EXPECT_STREQ(cwd, "GAMES");
    EXPECT_TRUE(cursor_shown());
}

TEST_F(setup_test, second_run_only_says_so) {
    write("c/TOOLS/BUILD.EXE", "MZ", 1997, 2, 3);
    mount_drives("C=" + tree.host("c") + ";P=" + tree.host("prog"));
    captured_run();
    std::string first = dat();
    // Without this, the later comparison would also hold if neither run had written anything.
    ASSERT_FALSE(first.empty());
    // Both changes are traps for a second search: it would make the directory again, and the
    // editor dated 2004 would replace the one from 1997.
    fs::remove_all(tree.host("c/TOOLS/DUKE_BAK"));
    write("c/GAMES/BUILD.EXE", "MZ", 2004, 2, 3);

    setup_clear();
    std::string out = captured_run();
    EXPECT_EQ(out,
              std::string(version_banner(setup_title, setup_stamp, 76)) +
                  "\nCan only be run once, delete MUVO.DAT to run again\n");
    EXPECT_EQ(dat(), first);
    EXPECT_FALSE(tree.exists("c/TOOLS/DUKE_BAK"));  // nothing searched, nothing made
}

// Filling a free map or text slot does not set the write flag, and with no program found there are
// no default paths to set it either, so no settings file appears.
TEST_F(setup_test, maps_and_texts_alone_write_nothing) {
    write("c/MAPS/ONE.MAP", map_head, 1999);
    write("c/DOCS/DUKE.TXT", game_text(8000, 5, true, true), 1999);
    mount_drives("C=" + tree.host("c") + ";P=" + tree.host("prog"));
    std::string out = captured_run();
    EXPECT_EQ(setup_found.map_count, 1);
    EXPECT_EQ(setup_found.view_count, 1);
    EXPECT_FALSE(tree.exists("prog/MUVO.DAT"));
    EXPECT_EQ(out, std::string(version_banner(setup_title, setup_stamp, 76)) + "\n");
}

// The 41 files are six A maps, E2L3.MAP and 34 F maps. The first forty fill the slots, with
// E2L3.MAP at index 6, and F34.MAP finds them full. All have the same date and no editor is known,
// so only the level map's name can decide which slot is given up.
TEST_F(setup_test, forty_first_map_replaces_a_level_map_of_the_game) {
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) names.push_back("A0" + std::to_string(i) + ".MAP");
    names.push_back("E2L3.MAP");
    // The leading zero makes the order of the names the order of the numbers, so F34.MAP is the
    // last one found.
    for (int i = 1; i <= 34; ++i) names.push_back("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".MAP");
    for (const std::string& n : names) write("c/MAPS/" + n, map_head, 1999);
    mount_drives("C=" + tree.host("c") + ";P=" + tree.host("prog"));
    captured_run();

    expected_dat want;
    for (int i = 0; i < 40; ++i) want.maps.push_back("C:\\MAPS\\" + names[size_t(i)]);
    want.maps[6] = "C:\\MAPS\\F34.MAP";
    EXPECT_EQ(dat(), want.text());  // written: a slot was given to a new map
}

// The links form loops through a sibling, back to the root and onto the directory itself. A search
// that followed them without noticing would count directories again or never end.
TEST_F(setup_test, links_and_shared_drives_do_not_search_twice) {
    write("c/A/ONE.MAP", map_head, 1999);
    write("c/B/C/TWO.MAP", map_head, 1999);
    fs::create_directory_symlink(tree.host("c/B"), tree.host("c/A/TOB"));
    fs::create_directory_symlink(tree.host("c/A"), tree.host("c/B/C/TOA"));
    fs::create_directory_symlink(tree.host("c"), tree.host("c/B/ROOT"));
    fs::create_directory_symlink(tree.host("c/B/C"), tree.host("c/B/C/SELF"));
    // D: shows a directory that C: has already covered under another name.
    mount_drives("C=" + tree.host("c") + ";D=" + tree.host("c/B") + ";P=" + tree.host("prog"));
    search_drives();
    // C:\, A, B, B\C and the program drive; D is C:\B again.
    EXPECT_EQ(directories_searched(), 5u);
    // This count alone would not reveal a second visit, since a map of a known name takes no new
    // slot. The number of directories does.
    EXPECT_EQ(setup_found.map_count, 2);
}

// Run in a child that cannot read what it must not read even when the tests run as root.
TEST_F(setup_test, unreadable_directories_and_files_are_passed_over) {
    // The files that cannot be read are dated 2004, and the editor among them would win over this
    // one from 1997 if it were reached.
    write("c/A/BUILD.EXE", "MZ", 1997);
    write("c/LOCKED/BUILD.EXE", "MZ", 2004);
    write("c/LOCKED/INNER/E1L1.MAP", map_head, 2004);
    write("c/M/SHUT.MAP", map_head, 2004);
    write("c/M/OPEN.MAP", map_head, 2004);
    write("c/M/SHUT.TXT", game_text(8000, 5, true, true), 2004);
    chmod(tree.host("c/LOCKED").c_str(), 0);
    chmod(tree.host("c/M/SHUT.MAP").c_str(), 0);
    chmod(tree.host("c/M/SHUT.TXT").c_str(), 0);
    // The child may run as another user, who has to get through every directory above the files
    // that are meant to be readable.
    chmod(tree.root().c_str(), 0755);
    for (const char* d : {"c", "c/A", "c/M", "prog"}) chmod(tree.host(d).c_str(), 0755);
    for (const char* f : {"c/A/BUILD.EXE", "c/M/OPEN.MAP"}) chmod(tree.host(f).c_str(), 0644);
    // Output still in the buffers would be copied into the child and could be printed twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up first, because the right to change it is lost with the user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        mount_drives("C=" + tree.host("c") + ";P=" + tree.host("prog"));
        setup_clear();
        search_drives();
        // Each failed check sets its own bit, so an exit code of 3 means that both the editor and
        // the maps were wrong. A failed EXPECT in the child would not reach the parent's report,
        // hence the exit code.
        int bad = 0;
        if (strcmp(setup_found.map_editor.path, "C:\\A\\BUILD.EXE") != 0) bad |= 1;
        if (setup_found.map_count != 1 || strcmp(setup_found.maps[0].path, "C:\\M\\OPEN.MAP") != 0) bad |= 2;
        if (setup_found.view_count != 0) bad |= 4;
        // Ends the child at once. An ordinary return would run TearDown and the rest of the tests
        // in a second process.
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 editor, 2 maps, 4 views, 9 no unprivileged user";
}

// The write is tried directly for its error result, then as part of a whole run. The run still
// ends with 0 and keeps what it found in setup_found; it only leaves no file.
TEST_F(setup_test, failed_write_leaves_nothing_and_still_ends_well) {
    write("c/TOOLS/BUILD.EXE", "MZ", 1997);
    mount_drives("C=" + tree.host("c"));
    set_own_program_path("Q:\\MUVOINIT.PGM");  // a drive that does not exist
    EXPECT_EQ(write_setup("Q:\\MUVO.DAT"), -1);
    std::string out = captured_run();
    EXPECT_EQ(out, std::string(version_banner(setup_title, setup_stamp, 76)) + "\n");
    EXPECT_STREQ(setup_found.map_editor.path, "C:\\TOOLS\\BUILD.EXE");
}

// --- Drives ---

TEST_F(setup_test, drive_probe_reads_device_control) {
    // The four drives share one directory, so any difference in the answers comes from the word
    // after the path.
    mount_drives("C=" + tree.root() + ";D=" + tree.root() + ",removable;E=" + tree.root() + ",subst;F=" + tree.root() +
                 ",remote");
    struct probe_case {
        int drive;
        // The values are in the order valid, removable, remote, substituted. Drive 7 is G:, which
        // is not mounted, so nothing is true for it.
        drive_facts want;
    } cases[] = {
        {3, {true, false, false, false, false}},  {4, {true, true, false, false, false}},
        {5, {true, false, false, true, false}},   {6, {true, false, true, false, false}},
        {7, {false, false, false, false, false}},
    };
    for (const probe_case& c : cases) {
        drive_facts got = drive_probe(c.drive);
        SCOPED_TRACE(c.drive);
        EXPECT_EQ(got.valid, c.want.valid);
        EXPECT_EQ(got.removable, c.want.removable);
        EXPECT_EQ(got.remote, c.want.remote);
        EXPECT_EQ(got.substituted, c.want.substituted);
    }
}

// --- Recognition of single files ---

struct classify_test : setup_test {
    // The base has to go first, as it creates the state that the mounting and the later calls rely
    // on.
    void SetUp() override {
        setup_test::SetUp();
        tree.mkdir("c");
        mount_drives("C=" + tree.host("c"));
    }
    // Lists the file as the search would and judges it.
    void classify(const std::string& dir, const std::string& name) {
        dos_find_t f;
        std::string pattern = "C:\\" + dir + name;
        ASSERT_EQ(dos_findfirst(pattern.c_str(), 0x17, &f), 0) << pattern;
        classify_file(("C:\\" + dir).c_str(), &f);
    }
};

// The program is recorded only with a group file that is both large enough and begins with all
// twelve letters of the signature. At 23,000,000 bytes it is still refused, and CUT has nine of
// the letters followed by zeros.
TEST_F(classify_test, game_needs_the_full_group_file_beside_it) {
    struct grp_case {
        const char* dir;
        off_t size;  // -1: no group file
        bool recorded;
        const char* head = "KenSilverman";
    } cases[] = {{"NONE", -1, false},
                 {"EXACT", 23000000, false},
                 {"FULL", 26000000, true},
                 {"NOTGRP", 26000000, false, "PK\3\4"},  // large, but no group file
                 {"CUT", 26000000, false, "KenSilver"}};
    for (const grp_case& c : cases) {
        // A game recorded in one case would otherwise still be there in the next.
        setup_clear();
        std::string d = std::string("c/") + c.dir + "/";
        write(d + "DUKE3D.EXE", "MZ", 1996);
        if (c.size >= 0) sparse(d + "DUKE3D.GRP", c.size, c.head);
        classify(std::string(c.dir) + "\\", "DUKE3D.EXE");
        EXPECT_EQ(setup_found.game.path[0] != 0, c.recorded) << c.dir;
        EXPECT_EQ(setup_found.write_flag, c.recorded) << c.dir;
    }
}

// A and B have the same date, so the first one classified stays. C is later and replaces it, and D
// is older and is ignored.
TEST_F(classify_test, programs_keep_the_latest_date_and_the_first_of_equal_ones) {
    write("c/A/BUILD.EXE", "MZ", 1997, 5, 5);
    write("c/B/BUILD.EXE", "MZ", 1997, 5, 5);
    write("c/C/BUILD.EXE", "MZ", 1998, 1, 1);
    write("c/D/BUILD.EXE", "MZ", 1996, 1, 1);
    for (const char* d : {"A\\", "B\\"}) classify(d, "BUILD.EXE");
    EXPECT_STREQ(setup_found.map_editor.path, "C:\\A\\BUILD.EXE");
    for (const char* d : {"C\\", "D\\"}) classify(d, "BUILD.EXE");
    EXPECT_STREQ(setup_found.map_editor.path, "C:\\C\\BUILD.EXE");
    EXPECT_EQ(setup_found.map_editor.date, dos_date(1998, 1, 1));
    // The last file recorded, not the last one looked at, which was D's.
    EXPECT_STREQ(setup_found.last_found, "C:\\C\\BUILD.EXE");

    write("c/H/BUILDHLP.EXE", "MZ", 1996);
    write("c/H/DN3DHELP.EXE", "MZ", 1996);
    write("c/H/EDIT.COM", "MZ", 1996);
    // BUILDHLP.EXE is judged first and still gets the second user entry: each help program has a
    // fixed place, whatever the order of finding.
    for (const char* n : {"BUILDHLP.EXE", "DN3DHELP.EXE", "EDIT.COM"}) classify("H\\", n);
    EXPECT_STREQ(setup_found.user[0].name, "Duke Help");
    EXPECT_STREQ(setup_found.user[0].path, "C:\\H\\DN3DHELP.EXE");
    EXPECT_STREQ(setup_found.user[1].name, "Build Help");
    EXPECT_STREQ(setup_found.user[1].path, "C:\\H\\BUILDHLP.EXE");
    EXPECT_STREQ(setup_found.ascii_editor.path, "C:\\H\\EDIT.COM");
    EXPECT_EQ(setup_found.user[2].path[0], 0);
}

// Ports are known by a host name without extension and by the execute permission, and as games
// they need the full group file like the DOS program. The editor needs no group file.
TEST_F(classify_test, source_ports_on_the_host_are_found_by_the_search) {
    struct port_case {
        const char* file;  // under c/
        mode_t mode;
        off_t group;         // DUKE3D.GRP beside it, -1 none
        const char* game;    // expected Duke path, "" none
        const char* editor;  // expected Build path, "" none
    } cases[] = {
        {"P/eduke32", 0755, 26000000, "C:\\P\\EDUKE32", ""},
        {"P/raze", 0755, 26000000, "C:\\P\\RAZE", ""},
        {"P/eduke32", 0755, 23000000, "", ""},  // the group file must be the full one
        {"P/eduke32", 0644, 26000000, "", ""},  // not executable
        {"P/eduke32.txt", 0755, 26000000, "", ""},
        {"P/mapster32", 0755, -1, "", "mapster32"},
    };
    for (const port_case& c : cases) {
        SCOPED_TRACE(c.file);
        // The group file of the previous case must go, or a case with none would find it.
        fs::remove_all(tree.host("c/P"));
        setup_clear();
        disk_search_reset();
        ::chmod(write(std::string("c/") + c.file, "#!/bin/sh\n", 2020).c_str(), c.mode);
        if (c.group >= 0) group("c/P/DUKE3D.GRP", c.group);
        disk_search("C:\\");
        EXPECT_STREQ(setup_found.game.path, c.game);
        // The editor is compared by its host name: mapster32 has nine letters, one more than a DOS
        // name can hold, so its DOS path is not the plain name in capitals.
        std::string editor_host;
        if (setup_found.map_editor.path[0]) { ASSERT_TRUE(dos_to_host(setup_found.map_editor.path, editor_host)); }
        EXPECT_EQ(editor_host.empty() ? "" : fs::path(editor_host).filename().string(), c.editor);
    }
}

// A map, a TILES file or a .CON file lets a package in; a program or a C++ source keeps it out,
// even with a map inside. With maps the first one gives name and date: LOWER.ZIP is entered as
// first.map of 1997, without its directory, though the second map is newer.
TEST_F(classify_test, packages_are_judged_by_their_entries) {
    struct package_case {
        const char* zip;
        std::vector<zip_member> members;
        bool entered;
        const char* name;
        uint16_t date;
    } cases[] = {
        {"LEVEL.ZIP",
         {{"E1L1.MAP", map_head, 1998}, {"README.TXT", "r", 2003}},
         true,
         "E1L1.MAP",
         dos_date(1998, 3, 4)},
        {"SETUP.ZIP", {{"CITY.MAP", map_head, 1998}, {"SETUP.EXE", "MZ", 0}}, false, "", 0},
        {"ART.ZIP", {{"TILES012.ART", "a", 1998}}, true, "ART.ZIP", dos_date(2001, 5, 6)},
        {"OTHERART.ZIP", {{"SKY.ART", "a", 1998}}, false, "", 0},
        {"CON.ZIP", {{"GAME.CON", "define", 1998}, {"NOTES.TXT", "n", 0}}, true, "CON.ZIP", dos_date(2001, 5, 6)},
        {"SRC.ZIP", {{"TOOL.CPP", "int", 0}, {"X.MAP", map_head, 1998}}, false, "", 0},
        {"LOWER.ZIP",
         {{"maps/first.map", map_head, 1997}, {"second.map", map_head, 1999}},
         true,
         "first.map",
         dos_date(1997, 3, 4)},
        {"DOCS.ZIP", {{"README.TXT", "r", 0}}, false, "", 0},
    };
    for (const package_case& c : cases) {
        SCOPED_TRACE(c.zip);
        setup_clear();
        // No year is passed, so each package is dated 6 May 2001. That is the date expected where
        // no map supplies one.
        zip(std::string("c/P/") + c.zip, c.members);
        classify("P\\", c.zip);
        // Stops here on a mismatch, since the checks below would read an empty slot.
        ASSERT_EQ(setup_found.map_count, c.entered ? 1 : 0);
        if (!c.entered) continue;
        EXPECT_EQ(setup_found.maps[0].path, "C:\\P\\" + std::string(c.zip));
        EXPECT_STREQ(setup_found.maps[0].name, c.name);
        EXPECT_EQ(setup_found.maps[0].date, c.date);
        EXPECT_FALSE(setup_found.write_flag);  // a free slot only
    }
}

TEST_F(classify_test, text_files_on_both_sides_of_every_threshold) {
    // One line of 4092 characters with the name at offsets 0, 1023, 2046 and 3069. The text is
    // accepted, so the name is counted once for each piece of 1023 characters read, and four
    // pieces count like four lines.
    std::string long_line(4 * 1023, 'x');
    for (int piece = 0; piece < 4; ++piece) long_line.replace(size_t(piece) * 1023, 4, "DUKE");
    std::string late;  // the mentions begin on line 198: only three DUKE lines fall within 200
    for (int i = 0; i < 197; ++i) late += "a filler line of thirty chars\n";
    late += "DUKE\nDUKE\nDUKE NUKEM 3D\nDUKE\nDUKE\n";
    // The accepted sizes run from 5001 to 199999 bytes. The names are cut to eight letters, so
    // BIG19999 stands for 199999 and BIG20000 for 200000. NOTES.DOC has fitting content and fails
    // by its extension.
    struct text_case {
        const char* name;
        std::string content;
        bool taken;
    } cases[] = {
        {"SIZE5000.TXT", game_text(5000, 6, true, true), false},
        {"SIZE5001.TXT", game_text(5001, 6, true, true), true},
        {"BIG19999.FAQ", game_text(199999, 6, true, true), true},
        {"BIG20000.FAQ", game_text(200000, 6, true, true), false},
        {"THREE.TXT", game_text(8000, 3, true, true), false},
        {"FOUR.TXT", game_text(8000, 4, true, true), true},
        {"NONUKEM.TXT", game_text(8000, 9, false, true), false},
        {"NO3D.TXT", game_text(8000, 9, true, false), false},
        {"PIECES.TXT", long_line + "\nNUKEM\n3D\n" + game_text(3000, 0, false, false), true},
        {"LATE.TXT", late, false},
        {"NOTES.DOC", game_text(8000, 9, true, true), false},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_clear();
        write(std::string("c/T/") + c.name, c.content, 1999);
        classify("T\\", c.name);
        EXPECT_EQ(setup_found.view_count, c.taken ? 1 : 0);
        EXPECT_FALSE(setup_found.write_flag);
    }
}

// The first part shows that a thirteenth text is dropped when the twelve slots are full; the
// second, that texts of one name share a slot and the later date wins.
TEST_F(classify_test, text_views_fill_twelve_and_keep_the_newest_of_a_name) {
    for (int i = 1; i <= 13; ++i) write("c/T/FAQ" + std::to_string(i) + ".TXT", game_text(8000, 5, true, true), 1999);
    // Files are classified by number rather than as a directory listing would order them, so slot
    // 11 holds FAQ12.TXT.
    for (int i = 1; i <= 13; ++i) classify("T\\", "FAQ" + std::to_string(i) + ".TXT");
    EXPECT_EQ(setup_found.view_count, 12);
    EXPECT_STREQ(setup_found.views[11].path, "C:\\T\\FAQ12.TXT");
    EXPECT_FALSE(setup_found.write_flag);

    setup_clear();
    write("c/U/DUKE.FAQ", game_text(8000, 5, true, true), 1999);
    write("c/V/DUKE.FAQ", game_text(8000, 5, true, true), 1998);
    write("c/W/DUKE.FAQ", game_text(8000, 5, true, true), 2001);
    classify("U\\", "DUKE.FAQ");
    classify("V\\", "DUKE.FAQ");
    EXPECT_STREQ(setup_found.views[0].path, "C:\\U\\DUKE.FAQ");
    EXPECT_FALSE(setup_found.write_flag);
    classify("W\\", "DUKE.FAQ");
    EXPECT_EQ(setup_found.view_count, 1);
    EXPECT_STREQ(setup_found.views[0].path, "C:\\W\\DUKE.FAQ");
    // Replacing an entry sets the write flag, while filling a free slot left it alone.
    EXPECT_TRUE(setup_found.write_flag);
}

// One map of four is entered. OLD.MAP has the wrong first byte and EMPTY.MAP no header at all,
// while TOOLONG.MAP has a good header and is passed over for the length of its path.
TEST_F(classify_test, maps_by_header_and_paths_that_do_not_fit) {
    write("c/M/GOOD.MAP", map_head + "rest", 1999);
    write("c/M/OLD.MAP", old_map_head + "rest", 1999);
    write("c/M/EMPTY.MAP", "", 1999);
    std::string deep = "c/" + std::string(8, 'D') + "/" + std::string(8, 'E') + "/" + std::string(8, 'F') + "/" +
        std::string(8, 'G') + "/" + std::string(8, 'H') + "/" + std::string(8, 'I') + "/" + std::string(8, 'J') + "/" +
        std::string(8, 'K') + "/" + std::string(8, 'L') + "/";
    write(deep + "TOOLONG.MAP", map_head, 1999);  // C:\ + 9 x 9 + 11 = 95 characters
    for (const char* n : {"GOOD.MAP", "OLD.MAP", "EMPTY.MAP"}) classify("M\\", n);
    std::string dos_deep = deep.substr(2);
    for (char& ch : dos_deep)
        if (ch == '/') ch = '\\';
    classify(dos_deep, "TOOLONG.MAP");
    ASSERT_EQ(setup_found.map_count, 1);
    EXPECT_STREQ(setup_found.maps[0].path, "C:\\M\\GOOD.MAP");
}

// --- Map slots ---

TEST(register_map_rules, level_map_names) {
    // A level name is E, an episode from 1 to 3, L, one or two digits and .MAP, in either case.
    // E4L1 and E0L1 miss the episode range, E1L has no level digit and E1L100 has one too many.
    struct {
        const char* name;
        bool level;
    } cases[] = {
        {"E1L1.MAP", true},    {"e3l9.map", true},  {"E3L10.MAP", true}, {"E2L3.MAP", true},
        {"E4L1.MAP", false},   {"E0L1.MAP", false}, {"E1L.MAP", false},  {"E1L1X.MAP", false},
        {"E1L100.MAP", false}, {"E1M1.MAP", false}, {"E1L1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_level_map_name(c.name), c.level) << c.name;
}

// No drive is mounted here: register_map decides from the path, name and date it is given, so the
// files need not exist.
struct register_test : ::testing::Test {
    void SetUp() override {
        bios_set_video_mode(3);
        screen_init(0xB800, 0);
        setup_clear();
    }
    // Fills all 40 slots: slot i holds C:\DIR<i % 2>\M<i>.MAP dated day i + 1 of 1999.
    void fill() {
        for (int i = 0; i < 40; ++i) {
            std::string name = "M" + std::to_string(i) + ".MAP";
            std::string path = "C:\\DIR" + std::to_string(i % 2) + "\\" + name;
            // Adding to the packed value keeps the dates rising from slot to slot, which is what
            // the comparisons need. From i = 31 on, the sum runs over into the month bits and is
            // still larger than the one before.
            register_map(path.c_str(), name.c_str(), uint16_t(dos_date(1999, 1, 1) + i));
        }
        // The tests that follow depend on a full table and a clear write flag, so a failure here
        // names the cause early.
        ASSERT_EQ(setup_found.map_count, 40);
        ASSERT_FALSE(setup_found.write_flag);
    }
};

// Names are compared without regard to case. The older date and the equal one change nothing; the
// later one takes over the same slot, so the count stays at 1 and the write flag is set.
TEST_F(register_test, same_name_takes_only_a_later_date) {
    register_map("C:\\A\\X.MAP", "X.MAP", dos_date(1999, 1, 1));
    register_map("C:\\B\\x.map", "x.map", dos_date(1998, 1, 1));
    register_map("C:\\C\\X.MAP", "X.MAP", dos_date(1999, 1, 1));
    EXPECT_STREQ(setup_found.maps[0].path, "C:\\A\\X.MAP");
    EXPECT_FALSE(setup_found.write_flag);
    register_map("C:\\D\\X.MAP", "X.MAP", dos_date(2000, 1, 1));
    EXPECT_EQ(setup_found.map_count, 1);
    EXPECT_STREQ(setup_found.maps[0].path, "C:\\D\\X.MAP");
    EXPECT_TRUE(setup_found.write_flag);
}

// A new map may push out the oldest one that lies outside the editor's directory, provided it is
// older than the new map. With the editor in DIR0 the even slots are protected and slot 1 goes. A
// new map with slot 1's own date is dropped, but with the editor on D: slot 0 is one day older and
// gives way. Without an editor nothing is replaced.
TEST_F(register_test, full_slots_without_a_level_map) {
    struct full_case {
        const char* what;
        const char* editor;  // "" for none
        uint16_t date;
        int replaced;  // slot index, -1 dropped
    } cases[] = {
        {"no editor: dropped", "", dos_date(2005, 1, 1), -1},
        {"oldest outside the editor's directory", "C:\\DIR0\\BUILD.EXE", dos_date(2005, 1, 1), 1},
        {"case ignored in the directory", "c:\\dir1\\BUILD.EXE", dos_date(2005, 1, 1), 0},
        {"none older than the new map", "C:\\DIR0\\BUILD.EXE", uint16_t(dos_date(1999, 1, 1) + 1), -1},
        {"editor elsewhere", "D:\\BUILD\\BUILD.EXE", uint16_t(dos_date(1999, 1, 1) + 1), 0},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        setup_clear();
        fill();
        // Set after setup_clear, which would empty it again, and after fill, so that it affects
        // only the new map.
        std::snprintf(setup_found.map_editor.path, sizeof setup_found.map_editor.path, "%s", c.editor);
        register_map("E:\\NEW\\NEW.MAP", "NEW.MAP", c.date);
        int at = -1;
        for (int i = 0; i < 40; ++i)
            if (std::strcmp(setup_found.maps[i].name, "NEW.MAP") == 0) at = i;
        EXPECT_EQ(at, c.replaced);
        // The flag follows the replacement: a dropped map leaves nothing to write.
        EXPECT_EQ(setup_found.write_flag, c.replaced >= 0);
        if (at >= 0) { EXPECT_STREQ(setup_found.maps[at].path, "E:\\NEW\\NEW.MAP"); }
    }
}

// A level map gives up its slot before dates or the editor's directory matter. Of two such maps
// the one in the lower slot goes.
TEST_F(register_test, full_slots_give_the_first_level_map_away) {
    fill();
    // Only the name is changed, while the path still ends in M9.MAP. The choice therefore rests on
    // the recorded name.
    std::snprintf(setup_found.maps[9].name, sizeof setup_found.maps[9].name, "E1L1.MAP");
    std::snprintf(setup_found.maps[30].name, sizeof setup_found.maps[30].name, "E3L10.MAP");
    register_map("E:\\NEW\\NEW.MAP", "NEW.MAP", dos_date(1980, 1, 1));  // older than everything
    EXPECT_STREQ(setup_found.maps[9].name, "NEW.MAP");
    EXPECT_STREQ(setup_found.maps[30].name, "E3L10.MAP");
    EXPECT_TRUE(setup_found.write_flag);
}

// --- Default paths and the screen ---

TEST_F(setup_test, default_paths_from_the_editor_else_the_game) {
    // Both parent directories have to exist, because the backup directory is made inside one of
    // them.
    tree.mkdir("c/BUILD");
    tree.mkdir("c/GAME");
    mount_drives("C=" + tree.host("c"));
    // With neither program known there is no directory to start from, so the paths stay empty and
    // nothing is to be written.
    set_default_paths();
    EXPECT_FALSE(setup_found.write_flag);
    EXPECT_EQ(setup_found.default_path[0], 0);

    std::snprintf(setup_found.game.path, sizeof setup_found.game.path, "C:\\GAME\\DUKE3D.EXE");
    set_default_paths();
    EXPECT_STREQ(setup_found.default_path, "C:\\GAME\\");
    EXPECT_STREQ(setup_found.backup_path, "C:\\GAME\\duke_bak");
    EXPECT_TRUE(setup_found.write_flag);
    EXPECT_TRUE(fs::is_directory(tree.host("c/GAME/DUKE_BAK")));

    // The game's path is still set, so this shows that the editor is preferred when both are
    // known.
    std::snprintf(setup_found.map_editor.path, sizeof setup_found.map_editor.path, "C:\\BUILD\\BUILD.EXE");
    set_default_paths();
    set_default_paths();  // the directory exists already: fine
    EXPECT_STREQ(setup_found.default_path, "C:\\BUILD\\");
    EXPECT_STREQ(setup_found.backup_path, "C:\\BUILD\\duke_bak");
}

TEST_F(setup_test, result_screen_lines) {
    // The result lines are drawn inside this framed window, which TearDown closes.
    open_window(0, 0, 80, 25, "", save_under, 3, 0x1F, 0x1F);
    std::snprintf(setup_found.game.path, sizeof setup_found.game.path, "C:\\GAMES\\DUKE3D\\DUKE3D.EXE");
    std::snprintf(setup_found.map_editor.path, sizeof setup_found.map_editor.path, "C:\\B\\BUILD.EXE");
    std::snprintf(setup_found.game_help.path, sizeof setup_found.game_help.path, "C:\\H\\DN3DHELP.EXE");
    std::snprintf(setup_found.editor_help.path, sizeof setup_found.editor_help.path, "C:\\H\\BUILDHLP.EXE");
    setup_found.map_count = 7;
    setup_found.view_count = 2;
    show_searching("C:\\GAMES\\");
    show_found("C:\\H\\BUILDHLP.EXE");
    // Returns the text from column 2 up to the right frame without trailing blanks. For an empty
    // row the search finds nothing, and npos + 1 is 0, so the whole string is erased.
    auto row = [](int r) {
        std::string s = screen_row(r, 2, 77);
        return s.erase(s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(screen_row(1, 2, 76), version_banner(setup_title, setup_stamp, 76));
    EXPECT_EQ(screen_row(2, 1, 78), std::string(78, '\xC4'));
    EXPECT_EQ(row(3), "Searching:        C:\\GAMES\\");
    EXPECT_EQ(row(4), "Found:            C:\\H\\BUILDHLP.EXE");
    EXPECT_EQ(row(5), "MAP files found:  7");
    EXPECT_EQ(row(6), "FAQ files found:  2");
    EXPECT_EQ(row(7), "Duke path:        C:\\GAMES\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(row(8), "Build path:       C:\\B\\BUILD.EXE");
    // No text editor was set, so only the label remains.
    EXPECT_EQ(row(9), "Editor path:");
    // Both help programs share one label; the second line is indented to the same column.
    EXPECT_EQ(row(10), "Help:             C:\\H\\DN3DHELP.EXE");
    EXPECT_EQ(row(11), "                  C:\\H\\BUILDHLP.EXE");
    for (int x = 0; x < 80; ++x) ASSERT_EQ(screen_attr(x, 7), 0x1F) << x;

    // A long path stops at the frame; a shorter one later leaves nothing of it behind.
    std::string long_path = "C:\\" + std::string(84, 'X');
    std::snprintf(setup_found.game.path, sizeof setup_found.game.path, "%s", long_path.c_str());
    result_screen();
    // Column 79 of this row and column 0 of the next still show the frame, so the long path
    // neither overwrote the border nor ran on into the next row.
    EXPECT_EQ(static_cast<uint8_t>(screen_row(7, 79, 1)[0]), 0xBA);
    EXPECT_EQ(static_cast<uint8_t>(screen_row(8, 0, 1)[0]), 0xBA);
    // The label takes 18 columns and the path has 87 characters, 105 together, of which 77 fit.
    EXPECT_EQ(row(7), ("Duke path:        " + long_path).substr(0, 77));
    // The shorter path is drawn over the long one, so the rest of the row has to be blanked.
    std::snprintf(setup_found.game.path, sizeof setup_found.game.path, "C:\\D.EXE");
    result_screen();
    EXPECT_EQ(row(7), "Duke path:        C:\\D.EXE");
}

}  // namespace

namespace {

// --- What Linux players have: ports outside the drives, a store's group file, newer maps ---

// The value of `key` in the settings text, "" when it is not there.
std::string dat_value(const std::string& dat, const std::string& key) {
    const size_t at = dat.find(key + "=");
    // The key must start a line, so asking for "path" does not return the value of Build_path.
    // Only the first occurrence is examined. The test for at > 0 protects the look at the
    // character before it.
    if (at == std::string::npos || (at > 0 && dat[at - 1] != '\n')) return "";
    const size_t start = at + key.size() + 1;
    // The value ends before the carriage return. If there is none, the length becomes larger than
    // the rest of the text and substr stops at the end.
    return dat.substr(start, dat.find('\r', start) - start);
}

// A path that cannot be converted comes back in parentheses, so it cannot equal a real host path
// and the failed check still shows it.
std::string host_of(const std::string& dos) {
    std::string host;
    return dos_to_host(dos.c_str(), host) ? host : "(" + dos + ")";
}

// The port, the editor and the group file lie in three places, none of which has the others beside
// it. The run has to find each, give letters to the two directories outside C:, and record the
// group file's directory as Game_dir.
TEST_F(setup_test, a_port_of_the_distribution_finds_the_group_file_of_a_steam_library) {
    // The group file: a generated one, known through a release of the test's own.
    const std::string grp = "KenSilverman" + std::string(5000, 'g');
    tree.write("m/steamapps/common/Duke3D/DUKE3D.GRP", grp);
    // The generated file is only 5012 bytes long, far too small for the size rule, so it counts as
    // full only through this entry with its size and CRC.
    add_known_group(int64_t(grp.size()), uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(grp.data()), grp.size())),
                    "Test Release", true);
    tree.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
               "\"libraryfolders\"\n{\n\"0\" { \"path\" \"" + tree.host("home/.local/share/Steam") +
                   "\" }\n\"1\" { \"path\" \"" + tree.host("m") + "\" }\n\"2\" { \"path\" \"" + tree.host("m") +
                   "\" }\n");  // named twice, and cut
    ::chmod(write("usr/games/eduke32", "#!/bin/sh\n", 2020).c_str(), 0755);
    ::chmod(write("home/.local/share/flatpak/exports/bin/org.eduke32.Mapster32", "#!/bin/sh\n", 2020).c_str(), 0755);
    distribution_places() = {{tree.host("usr/games")}, {}};
    // Versions 6 to 10 surround the range on both sides. With a port as the game, 7, 8 and 9 are
    // kept.
    for (int version : {6, 7, 8, 9, 10})
        write("home/maps/V" + std::to_string(version) + ".MAP", std::string(1, char(version)) + std::string(3, '\0'),
              2001);
    // The home table: C: is the home directory, and the program lies there too.
    tree.mkdir("home/PROG");
    // Only the home directory has a letter, so usr/games and the library under m cannot be named
    // by a DOS path until the search adds drives.
    mount_drives("C=" + tree.host("home"));
    set_own_program_path("C:\\PROG\\MUVOINIT.PGM");

    const std::string out = captured_run();
    const std::string d = tree.read("home/PROG/MUVO.DAT");
    // Compared as host paths, which do not depend on the letter given or on how a long name was
    // shortened.
    EXPECT_EQ(host_of(dat_value(d, "Duke_path")), tree.host("usr/games/eduke32"));
    EXPECT_EQ(host_of(dat_value(d, "Build_path")),
              tree.host("home/.local/share/flatpak/exports/bin/org.eduke32.Mapster32"));
    EXPECT_EQ(host_of(dat_value(d, "Game_dir")), tree.host("m/steamapps/common/Duke3D"));
    // The letters given outside home are in the table the settings record.
    EXPECT_EQ(
        dat_value(d, "Default_drives"),
        "C=" + tree.host("home") + ";Y=" + tree.host("usr/games") + ";Z=" + tree.host("m/steamapps/common/Duke3D"));
    std::vector<std::string> maps;
    for (int n = 1; n <= 3; ++n) maps.push_back(host_of(dat_value(d, "Map_path_" + std::to_string(n))));
    // Sorted first, so the check does not depend on the order in which the maps were found.
    std::sort(maps.begin(), maps.end());
    EXPECT_EQ(maps,
              (std::vector<std::string>{tree.host("home/maps/V7.MAP"), tree.host("home/maps/V8.MAP"),
                                        tree.host("home/maps/V9.MAP")}));
    EXPECT_EQ(dat_value(d, "Map_path_4"), "");
    EXPECT_NE(out.find("Group file: Z:\\DUKE3D.GRP (Test Release)\n"), std::string::npos) << out;

    // A port with a full group file beside it is given no other game directory.
    group("home/PORT/DUKE3D.GRP", 26000000);
    ::chmod(write("home/PORT/eduke32", "#!/bin/sh\n", 2024).c_str(), 0755);
    // With the settings file still there, the second run would only report that it has already
    // been run.
    std::remove(tree.host("home/PROG/MUVO.DAT").c_str());
    ::unsetenv("MUVO_DRIVES");
    // Mounting again leaves C: alone in the table, without the letters Y: and Z: of the first run.
    mount_drives("C=" + tree.host("home"));
    setup_clear();
    captured_run();
    const std::string again = tree.read("home/PROG/MUVO.DAT");
    // This port is dated 2024 and the one in usr/games 2020.
    EXPECT_EQ(dat_value(again, "Duke_path"), "C:\\PORT\\EDUKE32");
    EXPECT_EQ(dat_value(again, "Game_dir"), "");
}

// With the DOS program as the game, versions 8 and 9 are refused and only V7.MAP is entered. The
// port in usr/games is newer than the DOS program but cannot be reached, because a drive table set
// through MUVO_DRIVES is left as it is.
TEST_F(setup_test, a_dos_game_keeps_version_7_maps_and_drives_of_the_user_stay) {
    group("c/GAMES/DUKE3D/DUKE3D.GRP", 26000000);
    write("c/GAMES/DUKE3D/DUKE3D.EXE", "MZgame", 1996, 4, 20);
    for (int version : {7, 8, 9})
        write("c/MAPS/V" + std::to_string(version) + ".MAP", std::string(1, char(version)) + std::string(3, '\0'),
              2001);
    // A port outside the drives MUVO_DRIVES names: no letter is added for it.
    ::chmod(write("usr/games/eduke32", "#!/bin/sh\n", 2020).c_str(), 0755);
    distribution_places() = {{tree.host("usr/games")}, {}};
    // The same table goes into the variable and into the mounting, so the last check can show that
    // the run did not rewrite it.
    const std::string drives = "C=" + tree.host("c") + ";P=" + tree.host("prog");
    ::setenv("MUVO_DRIVES", drives.c_str(), 1);
    mount_drives(drives);
    captured_run();
    const std::string d = dat();
    EXPECT_EQ(dat_value(d, "Duke_path"), "C:\\GAMES\\DUKE3D\\DUKE3D.EXE");
    EXPECT_EQ(dat_value(d, "Map_path_1"), "C:\\MAPS\\V7.MAP");
    EXPECT_EQ(dat_value(d, "Map_path_2"), "");
    EXPECT_EQ(dat_value(d, "Game_dir"), "");
    EXPECT_EQ(std::string(std::getenv("MUVO_DRIVES")), drives);
}

// A group file needs the signature at its very start. It is full when size and CRC match a release
// marked full, or when the size rule accepts it; the release is named only when the CRC matches
// too.
TEST_F(classify_test, group_files_by_signature_size_and_crc) {
    const std::string small = "KenSilverman" + std::string(100, 's');
    const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(small.data()), small.size()));
    add_known_group(int64_t(small.size()), crc, "Small Full", true);
    // One byte longer than the first entry, which is the size of the file in SHARE. That file ends
    // in an exclamation mark to reach 113 bytes.
    add_known_group(int64_t(small.size()) + 1, crc, "Shareware Of That Size", false);
    write("c/KNOWN/DUKE3D.GRP", small);
    write("c/OTHERCRC/DUKE3D.GRP", "KenSilverman" + std::string(100, 't'));  // a known size, another CRC
    write("c/SHARE/DUKE3D.GRP", "KenSilverman" + std::string(100, 't') + "!");
    // The right letters at the wrong end of the file.
    write("c/NOTGRP/DUKE3D.GRP", std::string(100, 's') + "KenSilverman");
    group("c/BIG/DUKE3D.GRP", 26000000);
    const struct {
        const char* dir;
        bool is_group, full;
        const char* release;
    } cases[] = {
        {"KNOWN", true, true, "Small Full"}, {"OTHERCRC", true, false, ""}, {"SHARE", true, false, ""},
        {"NOTGRP", false, false, ""},        {"BIG", true, true, ""},       {"MISSING", false, false, ""},
    };
    for (const auto& c : cases) {
        const group_verdict v = judge_group((std::string("C:\\") + c.dir + "\\DUKE3D.GRP").c_str());
        EXPECT_EQ(v.is_group, c.is_group) << c.dir;
        EXPECT_EQ(v.full, c.full) << c.dir;
        EXPECT_EQ(v.release, c.release) << c.dir;
    }
    // The 1.3D release: a known size whose CRC-32 is not the release's is judged by the size rule.
    group("c/SIZE13/DUKE3D.GRP", 26524524);
    // The file holds zeros after the signature, so its CRC cannot name the release, but 26,524,524
    // bytes are enough for it to count as full.
    const group_verdict v = judge_group("C:\\SIZE13\\DUKE3D.GRP");
    EXPECT_TRUE(v.full);
    EXPECT_EQ(v.release, "");
}

}  // namespace

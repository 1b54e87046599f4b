// The drive table and the translation of DOS paths to host paths and back, on real directories.
#include "platform/drives.h"
#include "platform/drives_host.h"

#include "platform/dos_exec.h"
#include "platform/dos_files.h"
#include "platform/dos_links.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/unit/support/temp_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives either the host path or "error N", with N the errno that dos_to_host left, so one table
// column can expect a path or a precise failure. Errno is read right after the failing call,
// before other code can overwrite it.
std::string host_of(const std::string& dos) {
    std::string host;
    if (!dos_to_host(dos.c_str(), host)) return "error " + std::to_string(errno);
    return host;
}

// A failure comes back as plain "error" without a number, since the rows below tell apart success
// and failure of host_to_dos but no reason.
std::string dos_of(const std::string& host) {
    std::string dos;
    if (!host_to_dos(host, dos)) return "error";
    return dos;
}

// The 8.3 names of a directory, keyed by host name.
std::map<std::string, std::string> short_names(const std::string& dir) {
    // If the listing fails the map stays empty, so a comparison with expected names fails instead
    // of passing unnoticed.
    std::vector<host_dir_entry> entries;
    std::map<std::string, std::string> r;
    if (host_dir_list(dir, entries))
        for (auto& e : entries) r[e.host_name] = e.short_name;
    return r;
}

// An invalid entry is skipped and its neighbours still count: "C=relative/dir;D=root" gives one
// drive, D. Empty entries between semicolons are passed over, lower-case letters become capitals,
// and a second entry for the same letter adds nothing to the count.
TEST(DriveTable, ParsesEntriesAndIgnoresInvalidOnes) {
    temp_tree t;
    t.mkdir("d");
    struct row {
        std::string drive_list;
        int valid;
        std::string letters;
    } rows[] = {
        {"C=" + t.root(), 1, "C"},
        {"c=" + t.root() + "/;e=" + t.host("d") + ",removable", 2, "CE"},
        {"C=" + t.root() + ";;D=" + t.host("d") + ",remote;", 2, "CD"},
        {"C=relative/dir;D=" + t.root(), 1, "D"},
        {"CD=" + t.root() + ";E=" + t.root(), 1, "E"},
        {"C=" + t.root() + ",floppy;F=" + t.root(), 1, "F"},
        {"C=" + t.host("missing") + ";G=" + t.root(), 1, "G"},
        {"C=" + t.root() + ";C=" + t.host("d"), 1, "C"},
        {"1=" + t.root(), 0, ""},
    };
    for (const auto& r : rows) {
        // drives_set returns how many drives it accepted and replaces the previous table. The
        // letters read back must therefore come from this row alone; the last row, with its digit
        // for a letter, leaves the table empty.
        EXPECT_EQ(drives_set(r.drive_list), r.valid) << r.drive_list;
        std::string letters;
        for (auto& d : drives_all()) letters += d.letter;
        EXPECT_EQ(letters, r.letters) << r.drive_list;
    }
    // Roots may repeat: C, E and F share one directory here, and differ in letter and kind.
    drives_set("C=" + t.root() + "/;D=" + t.host("d") + "//,subst;E=" + t.root() + ",remote;F=" + t.root() + ",fixed");
    // Drives are numbered from 1 for A, so 3 is C and 6 is F. This must be an ASSERT because the
    // next line dereferences the pointer.
    ASSERT_NE(drive_get(3), nullptr);
    EXPECT_EQ(drive_get(3)->root, t.root());  // trailing slash dropped
    EXPECT_EQ(drive_get(4)->root, t.host("d"));
    EXPECT_EQ(drive_get(4)->kind, drive_kind::subst);
    EXPECT_EQ(drive_get(5)->kind, drive_kind::remote);
    EXPECT_EQ(drive_get(6)->kind, drive_kind::fixed);
    // 7 is G, a valid letter that is not mounted; 0 and 27 lie on either side of the range A to Z.
    // Each of the three gives a null pointer.
    EXPECT_EQ(drive_get(7), nullptr);
    EXPECT_EQ(drive_get(0), nullptr);
    EXPECT_EQ(drive_get(27), nullptr);
}

TEST(DriveTable, EnvironmentDefaultsToRootAndAdoptsTheWorkingDirectory) {
    temp_tree t;
    t.mkdir("games/duke3d");
    // The process has to stand inside the tree before drives_init runs, because that call derives
    // the current drive and directory from the host working directory.
    ASSERT_EQ(chdir(t.host("games/duke3d").c_str()), 0);
    setenv("MUVO_DRIVES", ("D=" + t.root()).c_str(), 1);
    drives_init();
    char cwd[80];
    EXPECT_EQ(dos_getdrive(), 4);
    // Drive 0 means the current drive. The result has neither the drive letter nor a leading
    // backslash, so the root of a drive reads as an empty string.
    ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "GAMES\\DUKE3D");

    // With the variable gone the table falls back to a single drive, C, rooted at "/". Every
    // absolute host path then lies on it, and the working directory makes C, number 3, current.
    unsetenv("MUVO_DRIVES");
    drives_init();
    ASSERT_EQ(drives_all().size(), 1u);
    EXPECT_EQ(drives_all()[0].letter, 'C');
    EXPECT_EQ(drives_all()[0].root, "/");
    EXPECT_EQ(dos_getdrive(), 3);

    // Working directory outside every drive: the first drive at its root, and the process follows.
    temp_tree other;
    ASSERT_EQ(chdir(other.root().c_str()), 0);
    setenv("MUVO_DRIVES", ("E=" + t.host("games")).c_str(), 1);
    drives_init();
    EXPECT_EQ(dos_getdrive(), 5);
    ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "");
    char host_cwd[4096];
    // Asks the host and not the DOS layer, which shows that drives_init really moved the process
    // to the root of E.
    ASSERT_NE(getcwd(host_cwd, sizeof host_cwd), nullptr);
    EXPECT_EQ(std::string(host_cwd), t.host("games"));
    unsetenv("MUVO_DRIVES");
}

class Translation : public ::testing::Test {
protected:
    // Host names are in mixed case on purpose: a lookup has to ignore case and still return the
    // spelling on disk. LongFileName.txt does not fit 8.3 and so also has an alias.
    void SetUp() override {
        t.write("Games/Duke3D/user.con", "x");
        t.write("Games/Duke3D/LongFileName.txt", "x");
        t.write("readme.TXT", "x");
        t.mkdir("empty");
        other.mkdir("Maps");
        mount_drives("C=" + t.root() + ";D=" + other.root());
    }
    temp_tree t, other;
};

TEST_F(Translation, DosToHost) {
    // Sets the starting point for the rows without a leading backslash, such as "DUKE3D\USER.CON"
    // and "C:DUKE3D". D has had no chdir, so "D:MAPS" starts from its root.
    ASSERT_EQ(dos_chdir("C:\\GAMES"), 0);
    // A component that exists takes its host spelling. A last component that does not exist is a
    // name to create and comes back in capitals, new.map as NEW.MAP; a missing one further up is
    // ENOENT, and a plain file used as a directory is ENOTDIR. Trailing dots and spaces are
    // dropped, ".." above the root and wildcards give ENOENT, and an unmounted or non-letter drive
    // gives ENODEV.
    struct row {
        const char* dos;
        std::string host;
    } rows[] = {
        {"C:\\", t.root()},
        {"c:\\games\\duke3d\\USER.CON", t.host("Games/Duke3D/user.con")},
        {"C:/GAMES/Duke3d/user.con", t.host("Games/Duke3D/user.con")},
        {"C:\\GAMES\\DUKE3D\\LON~161E.TXT", t.host("Games/Duke3D/LongFileName.txt")},
        {"C:\\GAMES\\DUKE3D\\longfilename.TXT", t.host("Games/Duke3D/LongFileName.txt")},
        {"C:\\GAMES\\DUKE3D\\new.map", t.host("Games/Duke3D/NEW.MAP")},
        {"C:\\GAMES\\.\\DUKE3D\\..\\DUKE3D\\USER.CON", t.host("Games/Duke3D/user.con")},
        {"C:\\GAMES.\\DUKE3D \\NEW.", t.host("Games/Duke3D/NEW")},
        {"C:\\...", "error " + std::to_string(ENOENT)},
        {"DUKE3D\\USER.CON", t.host("Games/Duke3D/user.con")},
        {"C:DUKE3D", t.host("Games/Duke3D")},
        {"..\\README.TXT", t.host("readme.TXT")},
        {"\\readme.txt", t.host("readme.TXT")},
        {"D:MAPS", other.host("Maps")},
        {"d:\\maps\\e1l1.map", other.host("Maps/E1L1.MAP")},
        {"C:\\..", "error " + std::to_string(ENOENT)},
        {"C:\\GAMES\\..\\..\\readme.txt", "error " + std::to_string(ENOENT)},
        {"..\\..", "error " + std::to_string(ENOENT)},
        {"C:\\MISSING\\FILE.TXT", "error " + std::to_string(ENOENT)},
        {"C:\\README.TXT\\FILE.TXT", "error " + std::to_string(ENOTDIR)},
        {"C:\\GAMES\\*.CON", "error " + std::to_string(ENOENT)},
        {"Q:\\", "error " + std::to_string(ENODEV)},
        {"1:\\", "error " + std::to_string(ENODEV)},
        {"", "error " + std::to_string(ENOENT)},
    };
    for (const auto& r : rows) EXPECT_EQ(host_of(r.dos), r.host) << r.dos;
}

TEST_F(Translation, PathLengthLimit) {
    std::string ok = "C:\\" + std::string(120, 'A');  // 123 characters: a name to create
    // The name is not cut to 8.3: a name to create keeps its full length, and only the length of
    // the whole path is limited.
    EXPECT_EQ(host_of(ok), t.host(std::string(120, 'A')));
    // Three characters of "C:\" and 124 of name make 127, the longest path accepted. One more
    // makes 128 and fails.
    std::string at_limit = "C:\\" + std::string(124, 'A');
    EXPECT_EQ(host_of(at_limit), t.host(std::string(124, 'A')));
    EXPECT_EQ(host_of(at_limit + "A"), "error " + std::to_string(ENAMETOOLONG));
    // A relative path is measured with the current directory in front of it.
    ASSERT_EQ(dos_chdir("C:\\GAMES\\DUKE3D"), 0);
    // 115 characters would fit alone, but "C:\GAMES\DUKE3D\" adds 16, which makes 131 and exceeds
    // 127.
    EXPECT_EQ(host_of(std::string(115, 'B')), "error " + std::to_string(ENAMETOOLONG));
}

TEST_F(Translation, HostToDos) {
    // A real directory that belongs to no mounted drive, so its paths have no DOS form.
    temp_tree outside;
    // Dots and a trailing slash are resolved before the root is matched. An existing file gets its
    // alias where its name does not fit 8.3, and a relative host path is refused, not completed
    // from the working directory.
    struct row {
        std::string host;
        std::string dos;
    } rows[] = {
        {t.root(), "C:\\"},
        {t.root() + "/", "C:\\"},
        {t.host("Games/Duke3D/user.con"), "C:\\GAMES\\DUKE3D\\USER.CON"},
        {t.host("Games/Duke3D/LongFileName.txt"), "C:\\GAMES\\DUKE3D\\LON~161E.TXT"},
        {t.host("Games/./Duke3D/../Duke3D"), "C:\\GAMES\\DUKE3D"},
        {t.host("Games/TOBE.MAP"), "C:\\GAMES\\TOBE.MAP"},  // not there yet: its DOS form
        {other.host("Maps"), "D:\\MAPS"},
        {outside.host("x"), "error"},
        {"relative/path", "error"},
    };
    for (const auto& r : rows) EXPECT_EQ(dos_of(r.host), r.dos) << r.host;
}

TEST(HostToDos, LongestRootWins) {
    temp_tree t;
    t.write("sub/deeper/file.txt", "x");
    // E lies inside C, so everything under "sub" could be written with either letter. The deeper
    // root has to win, or the same file would come back as C:\SUB\DEEPER\FILE.TXT.
    drives_set("C=" + t.root() + ";E=" + t.host("sub"));
    EXPECT_EQ(dos_of(t.host("sub/deeper/file.txt")), "E:\\DEEPER\\FILE.TXT");
    EXPECT_EQ(dos_of(t.host("sub")), "E:\\");
    EXPECT_EQ(dos_of(t.host("subway")), "C:\\SUBWAY");  // a root is matched by whole components
}

TEST(HostToDos, ProgramPath) {
    // With C at the host root, the running test program is certain to lie on a drive.
    drives_set("C=/");
    std::string own = dos_program_path();
    // Three characters of "C:\" and at least one of name; this also keeps the substr below within
    // the string.
    ASSERT_GE(own.size(), 4u);
    EXPECT_EQ(own.substr(0, 3), "C:\\");
    std::string host;
    ASSERT_TRUE(dos_to_host(own.c_str(), host));
    // Closes the circle: the DOS path leads back to a file that can be executed, as the test
    // program itself can.
    EXPECT_EQ(access(host.c_str(), X_OK), 0);

    temp_tree t;
    // The test program does not lie in the temporary tree, so no drive holds it and its path is
    // empty.
    drives_set("C=" + t.root());
    EXPECT_EQ(dos_program_path(), "");
}

TEST(ShortNames, AliasRules) {
    temp_tree t;
    const char* files[] = {"README",          "readme",   "Readme",           ".bashrc",      "a b.txt",
                           "a.b.c",           "x.jpeg",   "LongFileName.txt", "LON~161E.TXT", "name.",
                           "caf\xc3\xa9.con", "user.con", "MixedCase.Map",    "..dots",       "%&'()-@^_`{}~.!#$"};
    for (const char* f : files) t.write(f, "x");
    // A name that fits 8.3 after upper-casing keeps it, unless a real file already has it:
    // user.con is USER.CON, but readme beside README needs an alias. An alias is up to three
    // characters of the stem, "~", four hex digits and up to three characters of extension, so the
    // stem stays within eight. Leading dots and spaces are dropped, an inner dot turns into "_"
    // (a.b.c gives A_B~8501.C), and a number already taken moves on by one, 161E to 161F.
    std::map<std::string, std::string> expected = {
        {"README", "README"},
        {"readme", "REA~EAA0"},
        {"Readme", "REA~3DDB"},
        {".bashrc", "BAS~68CA"},
        {"a b.txt", "AB~6C55.TXT"},
        {"a.b.c", "A_B~8501.C"},
        {"x.jpeg", "X~BDE8.JPE"},
        {"LongFileName.txt", "LON~161F.TXT"},  // its own alias is a real name here
        {"LON~161E.TXT", "LON~161E.TXT"},
        {"name.", "NAM~D83D"},
        {"caf\xc3\xa9.con", "CAF~3DAF.CON"},
        {"user.con", "USER.CON"},
        {"MixedCase.Map", "MIX~FD23.MAP"},
        {"..dots", "DOT~5107"},
        {"%&'()-@^_`{}~.!#$", "%&'~CD90.!#$"},
    };
    // Comparing whole maps also proves that the listing adds no entries of its own, such as "."
    // and "..".
    EXPECT_EQ(short_names(t.root()), expected);
}

TEST(ShortNames, HashCollisionsToldApartInByteOrder) {
    // "LongName752.txt" and "LongName884.txt" come to one alias, LON~2B23.TXT.
    temp_tree t;
    t.write("LongName884.txt", "x");
    t.write("LongName2.txt", "x");
    auto names = short_names(t.root());
    // Alone in the directory, this file has the shared number to itself.
    EXPECT_EQ(names["LongName884.txt"], "LON~2B23.TXT");
    t.write("LongName752.txt", "x");
    names = short_names(t.root());
    // LongName752.txt sorts before LongName884.txt, so it takes 2B23 and the older file moves to
    // 2B24. With a true collision an alias can therefore change when a neighbour arrives; creation
    // order plays no part.
    EXPECT_EQ(names["LongName752.txt"], "LON~2B23.TXT");
    EXPECT_EQ(names["LongName884.txt"], "LON~2B24.TXT");
    EXPECT_EQ(names["LongName2.txt"], "LON~6A2B.TXT");  // not of the group
}

TEST(ShortNames, StableWhateverTheCreationOrder) {
    const char* names[] = {"Alpha Long.txt", "alpha long.TXT", "ALPHALONG.txt", "alpha-long-name.txt", "AlphaLo.txt"};
    temp_tree forward, backward;
    for (const char* n : names) forward.write(n, "x");
    // Creates the same five files from last to first, so a result that depended on the order in
    // which the host returns entries could differ between the trees.
    for (int i = 4; i >= 0; --i) backward.write(names[i], "x");
    auto a = short_names(forward.root());
    auto b = short_names(backward.root());
    EXPECT_EQ(a, b);
    std::set<std::string> distinct;
    for (auto& [host, dos] : a) distinct.insert(dos);
    // Equal maps alone would not show a clash within one directory; five distinct aliases for five
    // files do.
    EXPECT_EQ(distinct.size(), 5u);
    // Listing again gives the same names.
    EXPECT_EQ(short_names(forward.root()), a);
}

TEST(ShortNames, ChangesOfTheDirectoryAreSeen) {
    temp_tree t;
    t.write("Second Long Name.txt", "x");
    // The directory's time stamp lies just ahead of the clock and stays so after the change below,
    // as when both changes fall into one tick of a coarse timestamp.
    timespec stamp[2];
    // utimensat takes the access time first and the modification time second; stamp[1] is the one
    // that changes in a directory would move.
    clock_gettime(CLOCK_REALTIME, &stamp[1]);
    stamp[1].tv_sec += 3600;
    stamp[0] = stamp[1];
    ASSERT_EQ(utimensat(AT_FDCWD, t.root().c_str(), stamp, 0), 0);
    mount_drives("C=" + t.root());
    // This first resolution makes the listing known, so the steps below test whether it is
    // renewed.
    EXPECT_EQ(host_of("C:\\SEC~4B97.TXT"), t.host("Second Long Name.txt"));
    // A new name sorting first has an alias of its own; the stored one still names the first file.
    t.write("Second Long First.txt", "x");
    // Writing the file moved the directory's time, and this puts the old value back. Comparing
    // time stamps alone would now report no change, yet the new file has to be found.
    ASSERT_EQ(utimensat(AT_FDCWD, t.root().c_str(), stamp, 0), 0);
    EXPECT_EQ(host_of("C:\\SEC~EF99.TXT"), t.host("Second Long First.txt"));
    EXPECT_EQ(host_of("C:\\SEC~4B97.TXT"), t.host("Second Long Name.txt"));
    // A file made behind the listing's back right away is found, not shadowed by a new upper-case name.
    t.write("fresh.txt", "x");
    // If the old listing were still used, the name would count as one to create and come back as
    // FRESH.TXT, and a program opening it for writing would make a second file beside fresh.txt.
    EXPECT_EQ(host_of("C:\\FRESH.TXT"), t.host("fresh.txt"));
}

TEST(ShortNames, NamesDosCannotHoldAreListedAndRemovable) {
    // Unpacked from an archive with the backslash in the host name.
    temp_tree t;
    t.write("back\\slash", "x");
    t.write("..\\..\\EVIL4.MAP", "x");
    t.write("tab\there", "x");
    t.write("fine", "x");
    auto names = short_names(t.root());
    // The aliases hold no backslash and no control character, so a DOS path can name these files
    // although their host names could not be typed as one component.
    EXPECT_EQ(names,
              (std::map<std::string, std::string>{{"back\\slash", "BAC~FC1A"},
                                                  {"..\\..\\EVIL4.MAP", "___~A2CC.MAP"},
                                                  {"tab\there", "TAB~84D0"},
                                                  {"fine", "FINE"}}));
    // A name that is not in the directory gives an empty string, not an invented alias.
    EXPECT_EQ(dos_short_name(t.root(), "missing"), "");
    mount_drives("C=" + t.root());
    for (const char* dos : {"C:\\BAC~FC1A", "C:\\___~A2CC.MAP", "C:\\TAB~84D0"}) EXPECT_EQ(dos_unlink(dos), 0) << dos;
    // Only the three files named by alias are gone. The one whose name looks like a path upwards
    // was treated as a single entry of this directory.
    EXPECT_EQ(short_names(t.root()), (std::map<std::string, std::string>{{"fine", "FINE"}}));
}

TEST(ShortNames, AStoredAliasKeepsNamingItsFile) {
    temp_tree t;
    t.write("MAPS/my dx conam level.map", "first");
    mount_drives("C=" + t.root());
    std::string stored;
    // The path as a program would keep it, for instance in a settings file, and use again later.
    ASSERT_TRUE(host_to_dos(t.host("MAPS/my dx conam level.map"), stored));
    EXPECT_EQ(stored, "C:\\MAPS\\MYD~6447.MAP");
    // A neighbour of the same stem sorting before it, added through the services and behind their back.
    int h = dos_creat("C:\\MAPS\\my dx conam level 2.map");
    ASSERT_GE(h, 0);
    dos_close(h);
    t.write("MAPS/my dx conam level 1.map", "behind");
    // The number comes from the file's own name, so neighbours with the same three-letter stem
    // leave it alone as long as their numbers differ.
    EXPECT_EQ(host_of(stored), t.host("MAPS/my dx conam level.map"));
    // Once the file is gone its alias names nothing, not a neighbour.
    ASSERT_EQ(dos_unlink(stored.c_str()), 0);
    std::string host;
    // Success is right here although the file is gone: the alias now counts as a plain name to
    // create, in capitals, as the next check shows.
    ASSERT_TRUE(dos_to_host(stored.c_str(), host));
    EXPECT_EQ(host, t.host("MAPS/MYD~6447.MAP"));
    EXPECT_NE(access(host.c_str(), F_OK), 0);
}

// The alias of "maps" beside a directory "Maps" (the later of names equal but for case).
std::string twin_alias(const temp_tree& t) { return short_names(t.root()).at("maps"); }

// "Maps" sorts before "maps", so C:\MAPS leads to the first and the twin is reached by its alias.
// Once "Maps" is renamed or removed, the twin takes over the plain name MAPS and its alias stops
// existing.
void make_twin_above(const temp_tree& t) {
    t.write("Maps/SUB/F.TXT", "first");
    t.write("maps/SUB/F.TXT", "twin");
}

// What a resolution inside a folder found before gives after each kind of change, and whether the
// change moved the folder count. Each path is resolved once before the change, so its folders are
// known.
TEST(ResolvedFolders, EveryChangeThatMayMoveAFolderIsSeen) {
    struct row {
        const char* what;
        std::function<void(const temp_tree&)> build;  // the tree, and the drives mounted
        // Worked out after build, because a twin's alias can be read only from the finished tree.
        std::function<std::string(const temp_tree&)> path;
        std::function<void(const temp_tree&)> change;
        std::string found;  // the host path below the tree's root afterwards; "" for none
        // Whether host_folder_changes must move. It can stay put although the resolution changes,
        // as with a twin made outside the program.
        bool folders_changed;
    } rows[] = {
        {"a directory above renamed: its twin's alias is gone", make_twin_above,
         [](const temp_tree& t) { return "C:\\" + twin_alias(t) + "\\SUB\\F.TXT"; },
         [](const temp_tree&) { ASSERT_EQ(dos_rename("C:\\MAPS", "C:\\ZED"), 0); }, "", true},
        {"a directory above renamed: the name leads to its twin", make_twin_above,
         [](const temp_tree&) { return std::string("C:\\MAPS\\SUB\\F.TXT"); },
         [](const temp_tree&) { ASSERT_EQ(dos_rename("C:\\MAPS", "C:\\ZED"), 0); }, "maps/SUB/F.TXT", true},
        {"a directory above removed: its twin's alias is gone",
         [](const temp_tree& t) {
             // Left empty so that dos_rmdir can remove it.
             t.mkdir("Maps");
             t.write("maps/SUB/F.TXT", "twin");
         },
         [](const temp_tree& t) { return "C:\\" + twin_alias(t) + "\\SUB\\F.TXT"; },
         [](const temp_tree&) { ASSERT_EQ(dos_rmdir("C:\\MAPS"), 0); }, "", true},
        {"a new long name takes the match of a directory above",
         [](const temp_tree& t) { t.write("Duke Maps/SUB/F.TXT", "first"); },
         [](const temp_tree&) { return std::string("C:\\duke maps\\SUB\\F.TXT"); },
         [](const temp_tree& t) {
             // Resolved before the directory is made, so root.changes dates from before the
             // addition that host_dir_added then reports.
             dos_resolution root;
             ASSERT_TRUE(dos_resolve("C:\\DUKE MAPS", root));
             t.mkdir("DUKE MAPS");
             host_dir_added(t.root(), "DUKE MAPS", root.changes);
             t.write("DUKE MAPS/SUB/F.TXT", "new");
         },
         "DUKE MAPS/SUB/F.TXT", true},
        {"the drive table set",
         [](const temp_tree& t) {
             // The same DOS path exists under both roots, so a folder remembered from A would give
             // a plausible but wrong file after B is mounted.
             t.write("A/SUB/F.TXT", "a");
             t.write("B/SUB/F.TXT", "b");
             mount_drives("C=" + t.host("A"));
         },
         [](const temp_tree&) { return std::string("C:\\SUB\\F.TXT"); },
         [](const temp_tree& t) { mount_drives("C=" + t.host("B")); }, "B/SUB/F.TXT", true},
        {"a child program ran: it made a twin that takes the match",
         [](const temp_tree& t) {
             t.write("Duke Maps/SUB/F.TXT", "first");
             ::chmod(t.write("MK.SH", "#!/bin/sh\nmkdir -p '" + t.root() + "/DUKE MAPS/SUB'\n").c_str(), 0755);
         },
         [](const temp_tree&) { return std::string("C:\\duke maps\\SUB"); },
         [](const temp_tree&) {
             ::setenv("COMSPEC", "/bin/sh", 1);
             bios_flush_keys();
             bios_set_video_mode(3);
             // Starts at a value other than success, so the 0 expected below must have been
             // written by the call.
             int status = -1;
             ASSERT_EQ(dos_run_command("C:\\MK.SH", &status), 0);
             // The return value above tells whether the command was run; this is the exit status
             // of the script, and without success there would be no twin to find.
             ASSERT_EQ(status, 0);
         },
         "DUKE MAPS/SUB", true},
        {"a twin made outside the program shows after 50 ms",
         [](const temp_tree& t) { t.write("Duke Maps/SUB/F.TXT", "first"); },
         [](const temp_tree&) { return std::string("C:\\duke maps\\SUB\\F.TXT"); },
         [](const temp_tree& t) {
             // Written straight to the host with no report to the drive layer, so the folder count
             // stays the same. The pause of 60 ms then passes the 50 ms after which the folder is
             // looked at anew.
             t.write("DUKE MAPS/SUB/F.TXT", "new");
             ::usleep(60 * 1000);
         },
         "DUKE MAPS/SUB/F.TXT", false},
        {"a directory above made read-only",
         [](const temp_tree& t) { t.write("D/SUB/F.TXT", "x"); },
         [](const temp_tree&) { return std::string("C:\\D\\SUB\\F.TXT"); },
         [](const temp_tree&) { ASSERT_EQ(dos_setattr("C:\\D", dos_attr_readonly | dos_attr_directory), 0); },
         "D/SUB/F.TXT", true},
        {"links removed above: a listing not at hand is forgotten",
         [](const temp_tree& t) {
             t.write("D/SUB/F.TXT", "x");
             // The link stands beside the real SUB and points to it. Removing links from D must
             // count one and leave SUB reachable.
             ASSERT_EQ(::symlink(t.host("D/SUB").c_str(), t.host("D/LINK").c_str()), 0);
         },
         [](const temp_tree&) { return std::string("C:\\D\\SUB\\F.TXT"); },
         [](const temp_tree&) { ASSERT_EQ(dos_remove_links("C:\\D"), 1); }, "D/SUB/F.TXT", true},
        {"plain files added and removed leave the folders",
         [](const temp_tree& t) { t.write("D/SUB/F.TXT", "x"); },
         [](const temp_tree&) { return std::string("C:\\D\\SUB\\NEW.TXT"); },
         [](const temp_tree&) {
             // The path under test does not exist at first and is created here. The two renames
             // take it away and bring it back, so it exists at the end while the folder count has
             // not moved.
             const int h = dos_creat("C:\\D\\SUB\\NEW.TXT");
             ASSERT_GE(h, 0);
             dos_close(h);
             ASSERT_EQ(dos_unlink("C:\\D\\SUB\\F.TXT"), 0);
             ASSERT_EQ(dos_rename("C:\\D\\SUB\\NEW.TXT", "C:\\D\\SUB\\NEW2.TXT"), 0);
             ASSERT_EQ(dos_rename("C:\\D\\SUB\\NEW2.TXT", "C:\\D\\SUB\\NEW.TXT"), 0);
         },
         "D/SUB/NEW.TXT", false},
    };
    // The tree is new for each row. The chmod at the end undoes the read-only row; where there is
    // no D it fails, and its result is ignored.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_tree t;
        // Mounted before build runs, so a row can replace the drive table with its own.
        mount_drives("C=" + t.root());
        r.build(t);
        const std::string path = r.path(t);
        dos_resolution before, after;
        ASSERT_TRUE(dos_resolve(path.c_str(), before));
        // Read after the first resolution and right before the change, so that a difference can be
        // put down to the change alone.
        const uint64_t folders = host_folder_changes();
        // An ASSERT that fails inside the change leaves just that function; the checks below still
        // run for the row.
        r.change(t);
        EXPECT_EQ(host_folder_changes() != folders, r.folders_changed);
        const bool resolved = dos_resolve(path.c_str(), after);
        // A path whose folder is gone may fail to resolve, or resolve to a name that does not
        // exist. Both count as not found.
        EXPECT_EQ(resolved && after.exists, !r.found.empty());
        if (!r.found.empty()) {
            EXPECT_EQ(after.host, t.host(r.found));
        }
        ::chmod(t.host("D").c_str(), 0755);
    }
}

TEST(CurrentDirectories, KeptPerDrive) {
    temp_tree c, d;
    c.mkdir("games/duke3d");
    d.mkdir("maps/Old Maps");
    mount_drives("C=" + c.root() + ";D=" + d.root());
    char buf[80];
    // "Old Maps" contains a space, so its DOS name is an alias, and dos_getcwd below reports it in
    // that form.
    ASSERT_EQ(dos_chdir("D:\\MAPS\\OLD~F9EE"), 0);
    EXPECT_EQ(dos_getdrive(), 3);  // chdir does not change the drive
    ASSERT_EQ(dos_getcwd(4, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "MAPS\\OLD~F9EE");
    ASSERT_EQ(dos_getcwd(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // Without a letter the path belongs to the current drive, C. D keeps the directory set above.
    ASSERT_EQ(dos_chdir("games\\duke3d"), 0);
    ASSERT_EQ(dos_getcwd(3, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "GAMES\\DUKE3D");
    char host[4096];
    // A chdir on the current drive moves the host process too, so host calls with relative names
    // agree with the DOS view.
    ASSERT_NE(getcwd(host, sizeof host), nullptr);
    EXPECT_EQ(std::string(host), c.host("games/duke3d"));

    // Changing the drive takes the process to the directory remembered for D, not to its root.
    ASSERT_EQ(dos_setdrive(4), 0);
    ASSERT_NE(getcwd(host, sizeof host), nullptr);
    EXPECT_EQ(std::string(host), d.host("maps/Old Maps"));
    // A bare name goes to D's directory and "C:X.MAP" to the one remembered for C, although C is
    // no longer current.
    EXPECT_EQ(host_of("X.MAP"), d.host("maps/Old Maps/X.MAP"));
    EXPECT_EQ(host_of("C:X.MAP"), c.host("games/duke3d/X.MAP"));
    ASSERT_EQ(dos_chdir(".."), 0);
    ASSERT_EQ(dos_getcwd(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "MAPS");

    // Failures leave everything as it was.
    EXPECT_EQ(dos_setdrive(5), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(dos_getdrive(), 4);
    // From D:\MAPS the first ".." reaches the root and the second would go above it, so the whole
    // move is refused and not carried out halfway.
    EXPECT_EQ(dos_chdir("..\\.."), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_chdir("NOWHERE"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_getcwd(5, buf, sizeof buf), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(dos_getcwd(4, buf, 4), -1);  // "MAPS" needs 5
    EXPECT_EQ(errno, ERANGE);
    // The last successful move was to MAPS, and the failed calls since then must not have shifted
    // it.
    ASSERT_EQ(dos_getcwd(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "MAPS");
}

}  // namespace

// The host's places outside the drives: Steam's libraryfolders.vdf read safely, the store and
// distribution folders found once each, the bounded search for the group file.
#include "platform/host_places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/support/temp_drives.h"

namespace {

using paths = std::vector<std::string>;

// Each text in the table is parsed whole and must give exactly its expected paths in that order. A
// text cut off partway still gives the libraries that were complete before the cut, so "/first"
// comes back while the unfinished "/sec" does not.
TEST(library_folders, paths_of_both_forms_and_nothing_unsafe) {
    const std::string many = [] {
        std::string t = "\"libraryfolders\"\n{\n";
        for (int i = 0; i < 40; ++i)
            t += "\"" + std::to_string(i) + "\" { \"path\" \"/lib" + std::to_string(i) + "\" }\n";
        return t + "}\n";
    }();
    // A refused path drops only its own entry: relative paths, "." or ".." components, control
    // characters and empty values go, yet "/ok" after them is still found. Numbered keys count as
    // libraries at the top level, but not inside an "apps" block.
    const struct {
        const char* what;
        std::string text;
        paths expected;
    } cases[] = {
        {"new form",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n\t\t\"label\"\t\t\"\"\n"
         "\t\t\"apps\"\n\t\t{\n\t\t\t\"434050\"\t\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/"
         "Steam "
         "Library\"\n\t}\n}\n",
         {"/home/me/.local/share/Steam", "/mnt/games/Steam Library"}},
        {"old form: numbered keys with the path as value",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1600000000\"\n\t\"1\"\t\t\"/data/SteamLibrary\"\n}\n",
         {"/data/SteamLibrary"}},
        {"escapes", "\"libraryfolders\" { \"0\" { \"path\" \"/a \\\"q\\\" b\\\\c\" } }", {"/a \"q\" b\\c"}},
        {"cut inside a value",
         "\"libraryfolders\" { \"0\" { \"path\" \"/first\" } \"1\" { \"path\" \"/sec",
         {"/first"}},
        {"cut after a key", "\"libraryfolders\" { \"0\" { \"path\"", {}},
        {"relative, dotted and control characters",
         "\"libraryfolders\" { \"0\" { \"path\" \"games/lib\" } \"1\" { \"path\" \"/a/../../etc\" } "
         "\"2\" { \"path\" \"/a/./b\" } \"3\" { \"path\" \"/a\nb\" } \"4\" { \"path\" \"\" } \"5\" { \"path\" \"/ok\" "
         "} }",
         {"/ok"}},
        {"apps' numbered keys are no libraries", "\"libraryfolders\" { \"0\" { \"apps\" { \"7\" \"/x\" } } }", {}},
        {"unbalanced braces", "}}}} \"path\" \"/still\" {{{{", {"/still"}},
        {"not a vdf at all",
         std::string("\x7f"
                     "ELF\0\0\x01",
                     7),
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_library_folders(c.text), c.expected) << c.what;
    // The 40 entries must be at least max_steam_libraries for this to hold. Raising that constant
    // above 40 means making the generated text longer too.
    EXPECT_EQ(parse_library_folders(many).size(), max_steam_libraries);
}

// Every path a test uses lies under the temporary tree, so the real home and the installed games
// play no part. The distribution lists and PATH belong to the whole process, which is why both are
// copied when the fixture is built and put back afterwards.
struct places_test : ::testing::Test {
    temp_tree tree;
    std::string home;
    distribution_places_t saved = distribution_places();
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    // The distribution lists hold one program folder and one data folder. The program folder is
    // also the last entry of PATH, so a place reached by both routes can be checked for coming out
    // once.
    void SetUp() override {
        home = tree.host("home");
        tree.mkdir("home");
        distribution_places() = {{tree.host("usr/games")}, {tree.host("usr/share/games/eduke32")}};
        ::setenv("PATH", (tree.host("bin") + ":relative/bin:" + tree.host("usr/games")).c_str(), 1);
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so a failed test does
    // not leave its folders in the process-wide lists for the next one.
    void TearDown() override {
        distribution_places() = saved;
        ::setenv("PATH", saved_path.c_str(), 1);
    }
    // The target is stored in the link as given, so callers pass a full path, while the link's own
    // name is relative to the tree. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void link(const std::string& target, const std::string& rel) {
        ASSERT_EQ(::symlink(target.c_str(), tree.host(rel).c_str()), 0) << rel;
    }
    // Library paths go into the text without escaping, so they must hold no quote or backslash.
    // Their positions become the numbered keys "0", "1" and so on.
    void vdf(const std::string& rel, const paths& libraries) {
        std::string t = "\"libraryfolders\"\n{\n";
        for (size_t i = 0; i < libraries.size(); ++i)
            t += "\"" + std::to_string(i) + "\"\n{\n\"path\" \"" + libraries[i] + "\"\n}\n";
        tree.write(rel, t + "}\n");
    }
};

TEST_F(places_test, steam_libraries_gog_and_data_folders_once_each) {
    // Native Steam: ~/.steam/steam is a link to ~/.local/share/Steam; its vdf names itself, a second
    // library outside home, that library again by a link, a missing one and a file.
    tree.mkdir("home/.local/share/Steam/steamapps/common/Duke Nukem 3D/gameroot");
    // A game folder whose name does not match: it must be missing from the result.
    tree.mkdir("home/.local/share/Steam/steamapps/common/Half-Life");
    tree.mkdir("home/.steam");
    link(home + "/.local/share/Steam", "home/.steam/steam");
    tree.mkdir("mnt/lib/steamapps/common/Duke Nukem 3D Twentieth Anniversary World Tour");
    // A second name for the same library. Comparing paths as text would list its game twice, so
    // the expected list shows that the folder behind the name is what counts.
    link(tree.host("mnt/lib"), "mnt/again");
    tree.write("mnt/file", "x");
    // Of the five entries only mnt/lib adds a place. The first is the store already reached
    // through ~/.steam/steam, the third is mnt/lib again, and the last two are not folders that
    // exist.
    vdf("home/.local/share/Steam/steamapps/libraryfolders.vdf",
        {home + "/.local/share/Steam", tree.host("mnt/lib"), tree.host("mnt/again"), tree.host("mnt/gone"),
         tree.host("mnt/file")});
    // Flatpak Steam, its own library; GOG; the ports' data folders.
    tree.mkdir("home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/DUKE3D");
    tree.mkdir("home/GOG Games/Duke Nukem 3D Atomic Edition");
    tree.mkdir("home/GOG Games/Other Game");
    tree.mkdir("home/.config/eduke32");
    tree.mkdir("usr/share/games/eduke32");

    // The order is part of the check: native Steam with its further libraries, Flatpak Steam, GOG,
    // the port's folder in the home, then the distribution's data folder. A place keeps the
    // spelling by which it was first reached.
    EXPECT_EQ(group_file_places(home),
              (paths{home + "/.steam/steam/steamapps/common/Duke Nukem 3D",  // first reached by the link
                     tree.host("mnt/lib/steamapps/common/Duke Nukem 3D Twentieth Anniversary World Tour"),
                     home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/DUKE3D",
                     home + "/GOG Games/Duke Nukem 3D Atomic Edition", home + "/.config/eduke32",
                     tree.host("usr/share/games/eduke32")}));
}

TEST_F(places_test, program_places_from_path_the_distribution_and_flatpak) {
    tree.mkdir("bin");
    tree.mkdir("usr/games");
    tree.mkdir("home/.local/share/flatpak/exports/bin");
    // PATH's relative entry is no place; /usr/games comes once though PATH names it too.
    EXPECT_EQ(port_program_places(home),
              (paths{tree.host("bin"), tree.host("usr/games"), home + "/.local/share/flatpak/exports/bin"}));

    ::chmod(tree.write("usr/games/eduke32", "#!/bin/sh\n").c_str(), 0755);
    ::chmod(tree.write("usr/games/readme", "text").c_str(), 0644);
    ::chmod(tree.write("usr/games/other", "#!/bin/sh\n").c_str(), 0755);
    // Folders usually carry execute bits as well, so this entry fails a search that looks at the
    // mode alone.
    tree.mkdir("usr/games/dir");
    // A link to a program is listed under its own name beside its target. Files are not merged
    // here the way the places are.
    link(tree.host("usr/games/eduke32"), "usr/games/eduke32-link");
    EXPECT_EQ(
        executables_in(tree.host("usr/games")),
        (paths{tree.host("usr/games/eduke32"), tree.host("usr/games/eduke32-link"), tree.host("usr/games/other")}));
    // The filter is given the bare file name, not the full path: rfind("edu", 0) == 0 holds only
    // for text that begins with "edu".
    EXPECT_EQ(executables_in(tree.host("usr/games"), [](const std::string& n) { return n.rfind("edu", 0) == 0; }),
              (paths{tree.host("usr/games/eduke32"), tree.host("usr/games/eduke32-link")}));
}

// Depth counts from the start folder: store is 0, gameroot is 1 and a/b/c is 3, so a limit of 2
// leaves out the last file. Names match without regard to case, and the folder DUKE3D.GRP.d is no
// match.
TEST_F(places_test, the_group_file_search_is_bounded_and_never_loops) {
    tree.write("store/DUKE3D.GRP", "a");
    tree.write("store/gameroot/duke3d.grp", "b");
    tree.write("store/a/b/c/DUKE3D.GRP", "too deep at 3");
    tree.mkdir("store/DUKE3D.GRP.d");
    tree.mkdir("store/x");
    // Through this link store/DUKE3D.GRP can also be reached as store/x/up/DUKE3D.GRP, which is
    // within the depth limit. The limit alone would therefore end the walk but still report the
    // file twice.
    link(tree.host("store"), "store/x/up");  // a loop
    link(tree.host("store/x/up"), "store/x/up2");
    EXPECT_EQ(find_named_files(tree.host("store"), "DUKE3D.GRP", 2),
              (paths{tree.host("store/DUKE3D.GRP"), tree.host("store/gameroot/duke3d.grp")}));
    // A start folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(find_named_files(tree.host("missing"), "DUKE3D.GRP", 3), paths{});
}

}  // namespace

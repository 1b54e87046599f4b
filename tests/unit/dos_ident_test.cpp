// The host identity behind DOS paths: the same directory reached by two names is one place.
#include "platform/dos_ident.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/unit/support/temp_drives.h"

namespace {

TEST(dos_ident, same_place_by_drive_link_and_alias) {
    temp_tree tree;
    tree.mkdir("c/GAMES/DUKE3D");
    tree.mkdir("c/long directory name");
    tree.write("c/GAMES/E1L1.MAP", "map");
    std::filesystem::create_directory_symlink(tree.host("c/GAMES/DUKE3D"), tree.host("c/LINK"));
    mount_drives("C=" + tree.host("c") + ";D=" + tree.host("c/GAMES"));

    dos_ident games, via_d, duke, via_link, file, alias;
    ASSERT_EQ(dos_identify("C:\\GAMES\\", &games), 0);
    ASSERT_EQ(dos_identify("D:\\", &via_d), 0);
    ASSERT_EQ(dos_identify("c:\\games\\duke3d", &duke), 0);
    ASSERT_EQ(dos_identify("C:\\LINK\\", &via_link), 0);
    ASSERT_EQ(dos_identify("D:\\E1L1.MAP", &file), 0);
    ASSERT_EQ(dos_identify("C:\\LON~9AA0", &alias), 0);
    EXPECT_EQ(games, via_d);
    EXPECT_EQ(duke, via_link);
    EXPECT_FALSE(games == duke);
    EXPECT_FALSE(file == games);
    EXPECT_FALSE(alias == games);

    struct {
        const char* path;
        int error;
    } missing[] = {
        {"C:\\NOWHERE\\", ENOENT},
        {"C:\\GAMES\\NONE.MAP", ENOENT},
        {"Q:\\", ENODEV},
    };
    for (const auto& m : missing) {
        errno = 0;
        EXPECT_EQ(dos_identify(m.path, &games), -1) << m.path;
        EXPECT_EQ(errno, m.error) << m.path;
    }
}

// A path one name below a directory identified before is looked up in that directory alone; it
// must come to what identifying it on its own gives.
TEST(dos_ident, below_a_directory_found_before) {
    temp_tree tree;
    tree.mkdir("c/GAMES/long directory name/MAPS");
    tree.write("c/GAMES/E1L1.MAP", "map");
    std::filesystem::create_directory_symlink(tree.host("c/GAMES/long directory name"), tree.host("c/GAMES/LINK"));
    mount_drives("C=" + tree.host("c"));
    std::shared_ptr<const dos_resolution> games;
    dos_ident id;
    ASSERT_EQ(dos_identify("C:\\GAMES\\", &id, &games), 0);
    struct {
        const char* path;
        const char* same_as;  // null: fails as on its own
    } rows[] = {
        {"C:\\GAMES\\LON~9AA0\\", "C:\\GAMES\\long directory name"},
        {"C:\\GAMES\\long directory name", "C:\\GAMES\\LON~9AA0"},
        {"C:\\GAMES\\link\\", "C:\\GAMES\\LON~9AA0"},
        {"C:\\GAMES\\e1l1.map", "C:\\GAMES\\E1L1.MAP"},
        {"C:\\GAMES\\LON~9AA0\\MAPS\\", "C:\\GAMES\\long directory name\\MAPS"},  // two names below
        {"C:\\GAMES\\..\\GAMES\\", "C:\\GAMES"},
        {"C:\\GAMES\\NONE\\", nullptr},
        {"C:\\GAMES\\*.MAP", nullptr},
    };
    for (const auto& r : rows) {
        dos_ident near_id, own_id;
        errno = 0;
        const int near_rc = dos_identify(r.path, &near_id, nullptr, games.get());
        const int near_errno = errno;
        if (!r.same_as) {
            errno = 0;
            EXPECT_EQ(near_rc, -1) << r.path;
            EXPECT_EQ(dos_identify(r.path, &own_id), -1) << r.path;
            EXPECT_EQ(near_errno, errno) << r.path;
            continue;
        }
        ASSERT_EQ(near_rc, 0) << r.path;
        ASSERT_EQ(dos_identify(r.same_as, &own_id), 0) << r.same_as;
        EXPECT_EQ(near_id, own_id) << r.path;
    }
    // A change made since: the directory found before is not taken on its word.
    ASSERT_EQ(dos_rename("C:\\GAMES\\E1L1.MAP", "C:\\GAMES\\E1L2.MAP"), 0);
    EXPECT_EQ(dos_identify("C:\\GAMES\\E1L1.MAP", &id, nullptr, games.get()), -1);
    EXPECT_EQ(dos_identify("C:\\GAMES\\E1L2.MAP", &id, nullptr, games.get()), 0);
}

}  // namespace

// The disk search leaves other users' homes alone, but not one's own home, nor a place a drive names.
// The places are read once per process, so each set of drives runs in a child with its own HOME.
TEST(dos_ident, other_users_homes_are_private_unless_a_drive_names_them) {
    temp_tree tree;
    tree.mkdir("c/homes/me/maps");
    tree.mkdir("c/homes/other/maps");
    tree.mkdir("c/games");
    struct place_case {
        const char* drives;  // after C:
        const char* dos_path;
        bool private_place;
    };
    const std::string other = tree.host("c/homes/other");
    const place_case cases[] = {
        {"", "C:\\HOMES\\OTHER\\", true}, {"", "C:\\HOMES\\OTHER\\MAPS\\", false},
        {"", "C:\\HOMES\\ME\\", false},   {"", "C:\\HOMES\\", false},
        {"", "C:\\GAMES\\", false},       {";D=", "C:\\HOMES\\OTHER\\", false},
    };
    for (const place_case& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("HOME", tree.host("c/homes/me").c_str(), 1);
            mount_drives("C=" + tree.host("c") + c.drives + (c.drives[0] ? other : ""));
            dos_ident ident;
            _exit(dos_identify(c.dos_path, &ident) == 0 && dos_ident_is_private_place(ident) == c.private_place ? 0
                                                                                                                : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.dos_path << c.drives;
    }
}

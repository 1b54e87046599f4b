// The host identity behind DOS paths: the same directory reached by two names is one place.
#include "platform/dos_ident.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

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

    struct { const char* path; int error; } missing[] = {
        {"C:\\NOWHERE\\", ENOENT}, {"C:\\GAMES\\NONE.MAP", ENOENT}, {"Q:\\", ENODEV},
    };
    for (const auto& m : missing) {
        errno = 0;
        EXPECT_EQ(dos_identify(m.path, &games), -1) << m.path;
        EXPECT_EQ(errno, m.error) << m.path;
    }
}

}  // namespace

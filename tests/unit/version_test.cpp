// Versions from module stamps and the version banner.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "forms/version.h"

namespace {

TEST(version, version_of_stamp) {
    struct stamp_case {
        const char* stamp;
        const char* version;
    };
    const stamp_case cases[] = {
        {"P_V_N=1.06P_N=MUVO", "1.06"},
        {"P_V_N=2.10P_N=A=B", "2.10"},  // the first "=" counts
        {"no equals sign", "?.??"},
        {"", "?.??"},
        {"X=1", "1"},  // a stamp cut short gives what is there
        {"X=", ""},
    };
    for (const stamp_case& c : cases) EXPECT_STREQ(version_of_stamp(c.stamp), c.version) << c.stamp;
}

// "  Built " and a date as __DATE__ writes it ("Jul 16 1996", "Jul  6 1996").
const std::regex build_part("  Built [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}$");

TEST(version, banner_ends_at_width_with_the_build_date) {
    struct banner_case {
        const char* name;
        int width;
        size_t length;
    };
    const banner_case cases[] = {
        {"Muvora", 76, 76}, {"Muvora Initial Setup", 76, 76},
        {"Muvora", 80, 80}, {"Muvora", 200, 80},  // never wider than the screen
        {"Muvora", 20, 37},                       // too narrow: nothing padded, nothing cut
    };
    for (const banner_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width));
        const std::string banner = version_banner(c.name, "P_V_N=1.06P_N=MUVO", c.width);
        EXPECT_EQ(banner.size(), c.length);
        EXPECT_EQ(banner.rfind(std::string(c.name) + "  Ver.  1.06", 0), 0u);
        EXPECT_TRUE(std::regex_search(banner, build_part)) << banner;
        // Between the version and the build part: blanks only.
        const size_t head = std::string(c.name).size() + 12, tail = 19;
        if (c.length > head + tail) {
            EXPECT_EQ(banner.substr(head, c.length - head - tail), std::string(c.length - head - tail, ' '));
        }
    }
}

TEST(version, banner_of_a_stamp_without_version_and_a_long_name) {
    EXPECT_EQ(std::string(version_banner("X", "broken", 40)).rfind("X  Ver.  ?.??", 0), 0u);
    const std::string name(300, 'n');
    const std::string banner = version_banner(name.c_str(), "P_V_N=1.06P_N=MUVO", 76);
    EXPECT_EQ(banner.size(), 99u + 19u);  // the name is cut, the build part kept
    EXPECT_TRUE(std::regex_search(banner, build_part)) << banner;
}

}  // namespace

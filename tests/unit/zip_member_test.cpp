// The zip member reader: members packed by the real zip at each level, read whole and cut at a
// limit; damage found by the CRC check; members listed and read by name; Zip64 packages, which
// the archive lister reads too.
#include "files/zip_member.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/map_file.h"
#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/temp_drives.h"

namespace {

using bytes = std::vector<uint8_t>;

std::string text(const bytes& b) { return std::string(b.begin(), b.end()); }

uint16_t u16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | uint32_t(u16(s, at + 2)) << 16; }

// ---- Contents to pack ----

std::string prose(size_t size, unsigned seed) {
    static const char* words[] = {"sector", "wall",  "sprite", "the", "door", "opens", "when", "a",
                                  "switch", "lifts", "water",  "of",  "red",  "key",   "card", "zone"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        s += words[rng() % 16];
        s += rng() % 9 == 0 ? ".\n" : " ";
        if (rng() % 50 == 0) s += std::to_string(rng() % 100000);
    }
    s.resize(size);
    return s;
}

// Bytes from a steep distribution over all 256 values, so the codes reach their longest lengths.
std::string skewed(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> steep(0.09);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(std::min(255, steep(rng)));
    return s;
}

std::string noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// ---- Packages made by the real zip ----

struct zip_test : ::testing::Test {
    temp_tree tree;
    void SetUp() override { mount_drives("C=" + tree.root()); }
    // P.ZIP holding `content` as DATA.MAP, packed with the zip options given; returns its bytes.
    std::string zip(const std::string& content, const std::string& options) {
        tree.write("SRC/DATA.MAP", content);
        const std::string command =
            "cd '" + tree.host("SRC") + "' && rm -f ../P.ZIP && zip -q " + options + " ../P.ZIP DATA.MAP";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return tree.read("P.ZIP");
    }
};

TEST_F(zip_test, members_of_every_level_come_back_byte_for_byte) {
    const std::pair<const char*, std::string> contents[] = {
        {"text", prose(150000, 1)},
        {"binary map", map_file_bytes(map_grid(40, 30, 512, 8))},
        {"skewed bytes", skewed(200000, 2)},
        {"random", noise(100000, 3)},
        {"random, then text", noise(100000, 10) + prose(100000, 11)},
        {"a short line", "the door opens when the switch lifts, the door opens when the key card is used"},
        {"empty", ""},
        {"one byte", "x"},
        {"1 MB of everything",
         prose(300000, 4) + skewed(300000, 5) + noise(100000, 6) +
             map_file_bytes(map_grid(64, 64, 1024, 8)).substr(0, 348576)},
    };
    for (const auto& [what, content] : contents) {
        for (const char* level : {"-0", "-1", "-6", "-9"}) {
            SCOPED_TRACE(std::string(what) + " " + level);
            const std::string package = zip(content, level);
            // The whole way the preview takes, by name, and from memory.
            std::vector<uint8_t> out;
            std::string name, reason;
            ASSERT_TRUE(zip_first_member("C:\\P.ZIP", ".MAP", content.size() + 10, out, name, reason)) << reason;
            EXPECT_TRUE(text(out) == content);  // not printed: up to a megabyte
            ASSERT_TRUE(zip_read_member("C:\\P.ZIP", "data.map", SIZE_MAX, out, reason)) << reason;
            EXPECT_TRUE(text(out) == content);
            ASSERT_TRUE(zip_read_member_bytes(package.data(), package.size(), "DATA.MAP", SIZE_MAX, out, reason))
                << reason;
            EXPECT_TRUE(text(out) == content);
        }
    }
}

TEST_F(zip_test, the_limit_cuts_anywhere_and_counts_as_success) {
    const std::string content = prose(300000, 7) + noise(70000, 8) + prose(100000, 9);
    for (const char* level : {"-0", "-1", "-9"}) {
        zip(content, level);
        for (size_t limit : {size_t(0), size_t(1), size_t(1000), size_t(300001), size_t(320000), content.size() - 1,
                             content.size(), content.size() + 1}) {
            SCOPED_TRACE(std::string(level) + " limit " + std::to_string(limit));
            std::vector<uint8_t> out;
            std::string name, reason;
            ASSERT_TRUE(zip_first_member("C:\\P.ZIP", ".MAP", limit, out, name, reason)) << reason;
            EXPECT_TRUE(text(out) == content.substr(0, limit));
        }
    }
}

// The offset of the first member's data and of its central entry in a package zip wrote to a file.
size_t data_start(const std::string& package) { return 30 + u16(package, 26) + u16(package, 28); }
size_t central_start(const std::string& package) { return u32(package, package.size() - 22 + 16); }

TEST_F(zip_test, damage_the_crc_finds_is_refused_with_its_reason) {
    const std::string content = prose(50000, 12);
    struct damage {
        const char* what;
        const char* options;
        std::function<void(std::string&)> harm;
        std::string reason;
    };
    const damage cases[] = {
        {"a stored member with one byte of data flipped", "-0", [](std::string& p) { p[data_start(p) + 20000] ^= 1; },
         "damaged package: DATA.MAP fails its CRC check"},
        {"a deflated member whose recorded CRC differs in one bit", "-9",
         [](std::string& p) { p[central_start(p) + 16] ^= 1; }, "damaged package: DATA.MAP fails its CRC check"},
        {"a deflated member whose first block has type 3", "-9", [](std::string& p) { p[data_start(p)] |= 6; },
         "damaged package: DATA.MAP cannot be unpacked (invalid block type)"},
        {"a deflated member whose recorded packed size ends its stream early", "-9",
         [](std::string& p) { p.replace(central_start(p) + 20, 4, std::string("\x64\0\0\0", 4)); },
         "damaged package: DATA.MAP is cut short"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::string package = zip(content, d.options);
        d.harm(package);
        tree.write("P.ZIP", package);
        // The check covers the whole member, even when only its start is wanted.
        for (size_t limit : {SIZE_MAX, size_t(100)}) {
            std::vector<uint8_t> out{1, 2, 3};
            std::string name, reason;
            EXPECT_FALSE(zip_first_member("C:\\P.ZIP", ".MAP", limit, out, name, reason));
            EXPECT_EQ(reason, d.reason);
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(zip_test, members_are_listed_and_read_by_name) {
    tree.write("SRC/README.TXT", "read me first");
    tree.write("SRC/maps/E1L1.MAP", "a map");
    ASSERT_EQ(std::system(("cd '" + tree.host("SRC") + "' && zip -q -r ../R.ZIP README.TXT maps").c_str()), 0);
    std::vector<zip_entry> members;
    std::string reason;
    ASSERT_TRUE(zip_list_members("C:\\R.ZIP", members, reason)) << reason;
    std::vector<std::string> names;
    for (const zip_entry& m : members) names.push_back(m.name + " " + std::to_string(m.size));
    EXPECT_EQ(names, (std::vector<std::string>{"README.TXT 13", "maps/ 0", "maps/E1L1.MAP 5"}));

    std::vector<uint8_t> out;
    ASSERT_TRUE(zip_read_member("C:\\R.ZIP", "Maps/e1l1.map", SIZE_MAX, out, reason)) << reason;
    EXPECT_EQ(text(out), "a map");
    EXPECT_FALSE(zip_read_member("C:\\R.ZIP", "E1L1.MAP", SIZE_MAX, out, reason));
    EXPECT_EQ(reason, "no E1L1.MAP in the package");
    EXPECT_FALSE(zip_list_members("C:\\NONE.ZIP", members, reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_TRUE(members.empty());
}

// zip -fz writes Zip64 fields wherever it can: the member's size in its extra field and the
// directory's place in the Zip64 end record. Both readers of ZIPs must read such a package; from a
// pipe zip writes the sizes behind the data. The member reader finds it behind a self-extracting
// program too (the lister goes by the first bytes, so it takes that for no archive).
TEST_F(zip_test, zip64_packages_are_read_by_the_member_reader_and_the_archive_lister) {
    const std::string content = prose(70000, 13);
    tree.write("SRC/DATA.MAP", content);
    ASSERT_EQ(std::system(("cd '" + tree.host("SRC") + "' && zip -q -fz - DATA.MAP > ../PIPE.ZIP").c_str()), 0);
    const std::string plain = zip(content, "-fz");
    ASSERT_GE(plain.size(), 22u);
    ASSERT_EQ(u32(plain, plain.size() - 22 + 16), 0xFFFFFFFFu) << "zip wrote no Zip64 end record";
    tree.write("SFX.ZIP", std::string(3000, 'x') + plain);
    for (const char* path : {"C:\\P.ZIP", "C:\\PIPE.ZIP", "C:\\SFX.ZIP"}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> out;
        std::string name, reason;
        ASSERT_TRUE(zip_first_member(path, ".MAP", SIZE_MAX, out, name, reason)) << reason;
        EXPECT_TRUE(text(out) == content);
        if (path == std::string("C:\\SFX.ZIP")) continue;
        const archive_entry* e = archive_read(path, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(e->name) + " " + std::to_string(e->size), "DATA.MAP " + std::to_string(content.size()));
        EXPECT_EQ(e->next, nullptr);
        archive_free();
    }
}

}  // namespace

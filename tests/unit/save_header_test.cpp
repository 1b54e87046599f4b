// The DOS game's saved-game header, from files written as the game writes them (the engine's LZW
// and record differences), good, cut, of another version and with hostile block lengths.
#include "files/save_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/support/dos_save_file.h"

namespace {

using namespace dos_save_file;

TEST(SaveHeader, ReadsTheFieldsAndThePictureAsTheGameWroteThem) {
    for (uint32_t version : {116u, 117u, 28u}) {
        const auto f = dos_save(version, "HOLLYWOOD HOLOCAUST", 0, 4, 2);
        const save_header h = read_dos_save(f.data(), f.size());
        ASSERT_TRUE(h.ok) << h.why;
        EXPECT_EQ(h.version, version);
        EXPECT_EQ(h.name, "HOLLYWOOD HOLOCAUST");
        EXPECT_EQ(h.episode, 0);
        EXPECT_EQ(h.level, 4);
        EXPECT_EQ(h.skill, 2);
        EXPECT_EQ(h.players, 1);
        ASSERT_EQ(h.picture.size(), 16000u);
        EXPECT_EQ(h.picture[0], 0);
        EXPECT_EQ(h.picture[159], 15);
        EXPECT_EQ(h.picture[99 * 160 + 5], 3 * 16);
    }
}

TEST(SaveHeader, WhatDoesNotReadSaysWhy) {
    const auto good = dos_save(117, "E1L1", 0, 0, 1);
    std::vector<uint8_t> hostile = good;
    hostile[0] = 0xFF;  // a block longer than the file
    hostile[1] = 0x7F;
    std::vector<uint8_t> strings = good;
    strings[5] = 0x7F;  // a string count far beyond the block: a code that names no string
    struct bad_case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"empty", {}, "not a saved game"},
        {"another version", dos_save(27, "X", 0, 0, 0), "version 27 not read"},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "header cut short or damaged"},
        {"hostile length", hostile, "not a saved game"},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a saved game"},
    };
    for (const bad_case& c : cases) {
        const save_header h = read_dos_save(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(h.ok) << c.what;
        EXPECT_EQ(h.why, c.why) << c.what;
    }
    const save_header h = read_dos_save(strings.data(), strings.size());
    EXPECT_FALSE(h.ok && h.version == 117 && h.name == "E1L1" && !h.picture.empty()) << "a damaged block read as good";
    // Cut in the picture: the fields read, the picture is not drawn.
    const save_header cut = read_dos_save(good.data(), 120);
    EXPECT_TRUE(cut.ok);
    EXPECT_TRUE(cut.picture.empty());
}

TEST(SaveHeader, GroupPalette) {
    std::vector<uint8_t> grp(16);
    std::memcpy(grp.data(), "KenSilverman", 12);
    grp[12] = 2;
    auto entry = [&](const char* name, uint32_t size) {
        uint8_t e[16] = {};
        std::memcpy(e, name, std::strlen(name));
        std::memcpy(e + 12, &size, 4);
        grp.insert(grp.end(), e, e + 16);
    };
    entry("GAME.CON", 3);
    entry("PALETTE.DAT", 800);
    grp.insert(grp.end(), {'a', 'b', 'c'});
    for (int i = 0; i < 800; ++i) grp.push_back(static_cast<uint8_t>(i % 64));
    auto from = [&grp](uint64_t offset, void* to, size_t count) {
        if (offset > grp.size() || grp.size() - offset < count) return false;
        std::memcpy(to, grp.data() + offset, count);
        return true;
    };
    uint8_t palette[768];
    ASSERT_TRUE(read_group_palette(from, palette));
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[65], 1);
    grp[12] = 0xFF;  // more entries than the file holds
    EXPECT_FALSE(read_group_palette(from, palette));
    grp[12] = 2;
    grp.resize(grp.size() - 100);  // the palette cut
    EXPECT_FALSE(read_group_palette(from, palette));
}

}  // namespace

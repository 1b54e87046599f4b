// The DOS game's saved-game header, from files written as the game writes them (the engine's LZW
// and record differences), good, cut, of another version and with hostile block lengths.
#include "files/save_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The engine's LZW compressor (one block), as the game writes its saves.
std::vector<uint8_t> lzw_compress(const std::vector<uint8_t>& in) {
    const long n = static_cast<long>(in.size());
    std::vector<uint8_t> ch(n + 512);
    std::vector<int> child(n + 512, -1), sibling(n + 512, -1);
    for (int i = 0; i < 256; ++i) {
        ch[i] = static_cast<uint8_t>(i);
        sibling[i] = (i + 1) & 255;
    }
    std::vector<uint8_t> out(n + 32, 0);
    long addrcnt = 256, pos = 0, bitcnt = 32, numbits = 8, top = 256, addr = 0;
    auto put = [&](long value) {
        for (int b = 0; b < 32 && (bitcnt + b) / 8 < static_cast<long>(out.size()); ++b)
            if ((value >> b) & 1) out[(bitcnt + b) / 8] |= static_cast<uint8_t>(1 << ((bitcnt + b) % 8));
        bitcnt += numbits;
        if ((value & ((top >> 1) - 1)) > ((addrcnt - 1) & ((top >> 1) - 1))) --bitcnt;
    };
    do {
        addr = in[pos];
        for (;;) {
            ++pos;
            if (pos == n) break;
            if (child[addr] < 0) {
                child[addr] = static_cast<int>(addrcnt);
                break;
            }
            long next = child[addr];
            bool added = false;
            while (ch[next] != in[pos]) {
                if (sibling[next] < 0) {
                    sibling[next] = static_cast<int>(addrcnt);
                    added = true;
                    break;
                }
                next = sibling[next];
            }
            if (added) break;
            addr = next;
        }
        if (pos < n) ch[addrcnt] = in[pos];
        child[addrcnt] = sibling[addrcnt] = -1;
        put(addr);
        if (++addrcnt > top) {
            ++numbits;
            top <<= 1;
        }
    } while (pos < n && bitcnt < n * 8);
    const long bytes = (bitcnt + 7) / 8;
    out[0] = static_cast<uint8_t>(n);
    out[1] = static_cast<uint8_t>(n >> 8);
    if (bytes < n) {
        out[2] = static_cast<uint8_t>(addrcnt);
        out[3] = static_cast<uint8_t>(addrcnt >> 8);
        out.resize(bytes);
        return out;
    }
    std::vector<uint8_t> stored{out[0], out[1], 0, 0};
    stored.insert(stored.end(), in.begin(), in.end());
    return stored;
}

// One record write of the game: differences from the record before, in one block.
void write_records(std::vector<uint8_t>& file, const void* data, size_t record, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> diff(record * count);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < record; ++j)
            diff[i * record + j] = static_cast<uint8_t>(p[i * record + j] - (i == 0 ? 0 : p[(i - 1) * record + j]));
    const std::vector<uint8_t> block = lzw_compress(diff);
    file.push_back(static_cast<uint8_t>(block.size()));
    file.push_back(static_cast<uint8_t>(block.size() >> 8));
    file.insert(file.end(), block.begin(), block.end());
}

std::vector<uint8_t> dos_save(uint32_t version, const char* name, int episode, int level, int skill) {
    std::vector<uint8_t> f;
    int32_t players = 1;
    char label[19] = {};
    std::memcpy(label, name, std::min(sizeof label, std::strlen(name)));
    write_records(f, &version, 4, 1);
    write_records(f, &players, 4, 1);
    write_records(f, label, 19, 1);
    write_records(f, &episode, 4, 1);
    write_records(f, &level, 4, 1);
    write_records(f, &skill, 4, 1);
    std::vector<uint8_t> picture(160 * 100);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i % 160) / 10 + (i / 160) / 25 * 16);
    write_records(f, picture.data(), 160, 100);
    f.resize(f.size() + 5000, 0x55);  // the rest of the game's state
    return f;
}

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

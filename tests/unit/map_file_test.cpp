/*
 * Checks the map reader from raw bytes to parsed records, using real map files and small grids
 * made by the map builder. The bytes go through map_read_bytes, and the tests compare the counts,
 * the fields or the exact refusal text. The damage tests patch a known good two-room file at
 * offsets worked out from its layout, so those offsets and the record sizes have to stay in step
 * with what map_file_bytes writes. The last test reads through a DOS path instead, which needs the
 * drives mounted first.
 */
#include "files/map_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers check for emptiness
// to tell a missing fixture from a refused map. Binary mode keeps the bytes as they are on hosts
// that translate line ends.
std::string fixture_bytes(const std::string& name) {
    std::ifstream in(std::string(MUVO_FIXTURES) + "/real/map/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the bytes of each real map say: header fields and the three counts.
struct real_map {
    const char* file;
    int32_t version, x, y, z;
    int16_t angle, sector;
    size_t sectors, walls, sprites, tiles;
};
// The last column is compared with map_tiles_used, which counts different tile numbers, not uses:
// the first map has one sector and four walls but only 1 tile.
const real_map real_maps[] = {
    {"Derfies_build-engine-editor_1_squares.map", 7, 0, 0, 0, 0, 0, 1, 4, 0, 1},
    {"DraxTube_Duke-Nukem-2001-Vita-port__CLIPSHAPE0.MAP", 7, 22914, 3272, -31680, 1222, 19, 30, 230, 21, 13},
    {"LordMisfit_NR-IotDM_E1L8.MAP", 7, 29683, 33796, -3072, 2042, 0, 8, 100, 37, 34},
    {"LordMisfit_NR-IotDM_externalmaps_hub3.map", 7, 42377, 14990, 2944, 2039, 8, 9, 49, 21, 14},
    {"LordMisfit_NR-IotDM_warp.map", 9, 29953, 35585, -5050, 1536, 9, 314, 2384, 564, 77},
    {"LordMisfit_NR-IotDM_warp_zoo.map", 8, -255, 124670, -5108, 1549, 9, 1036, 5691, 1410, 242},
    {"StrikerMan780_StrikerDM_pk3_maps_DX-CONAM.map", 7, 1545, 23096, -40960, 1557, 27, 54, 419, 44, 24},
    {"StrikerMan780_StrikerDM_pk3_maps_SHIELDTEST.map", 9, 29134, 34543, -3328, 1679, 0, 4, 24, 26, 16},
    {"StrikerMan780_StrikerDM_pk3_tests_hightile.map", 7, 32632, 27659, 0, 1549, 0, 1, 5, 1, 2},
    {"branung_DNA4PC_DNALVL1.map", 7, 32601, 32650, 2147, 1891, 65, 75, 526, 109, 55},
};

TEST(map_file, reads_the_real_maps_as_their_bytes_say) {
    for (const real_map& r : real_maps) {
        // Names the map in each failure below. The ASSERT lines leave the whole test, so maps
        // after the first unreadable one are not tried.
        SCOPED_TRACE(r.file);
        const std::string bytes = fixture_bytes(r.file);
        ASSERT_FALSE(bytes.empty());
        map_data m;
        std::string reason;
        ASSERT_TRUE(map_read_bytes(bytes.data(), bytes.size(), m, reason)) << reason;
        EXPECT_EQ(m.version, r.version);
        EXPECT_EQ(m.start_x, r.x);
        EXPECT_EQ(m.start_y, r.y);
        EXPECT_EQ(m.start_z, r.z);
        EXPECT_EQ(m.start_angle, r.angle);
        EXPECT_EQ(m.start_sector, r.sector);
        EXPECT_EQ(m.sectors.size(), r.sectors);
        EXPECT_EQ(m.walls.size(), r.walls);
        EXPECT_EQ(m.sprites.size(), r.sprites);
        EXPECT_EQ(map_tiles_used(m).size(), r.tiles);
    }
}

TEST(map_file, reads_the_fields_of_each_record_in_place) {
    // The one-room map: a 1024-unit square around the origin.
    const std::string bytes = fixture_bytes("Derfies_build-engine-editor_1_squares.map");
    map_data m;
    std::string reason;
    ASSERT_TRUE(map_read_bytes(bytes.data(), bytes.size(), m, reason)) << reason;
    EXPECT_EQ(m.sectors[0].wallptr, 0);
    EXPECT_EQ(m.sectors[0].wallnum, 4);
    const map_bounds b = map_wall_bounds(m);
    EXPECT_EQ(b.min_x, -512);
    EXPECT_EQ(b.min_y, -512);
    EXPECT_EQ(b.max_x, 512);
    EXPECT_EQ(b.max_y, 512);
    for (int i = 0; i < 4; ++i) {
        // The four walls form a closed loop, 0 to 1 to 2 to 3 and back to 0, which the modulo
        // expresses. With a single sector no wall has a neighbour, hence nextwall -1.
        EXPECT_EQ(m.walls[i].point2, (i + 1) % 4);
        EXPECT_EQ(m.walls[i].nextwall, -1);
    }

    // Every field of a hand-made map comes back where it was written.
    map_data made = map_grid(2, 1, 512);
    // The values probe sign and width: -5 has to come back negative and not as 251, and -123456
    // does not fit into 16 bits.
    made.walls[3].shade = -5;
    made.walls[3].ypanning = 200;
    made.walls[3].extra = -2;
    made.sectors[1].floorz = -123456;
    made.sectors[1].visibility = 77;
    map_sprite s{};
    s.x = 100, s.y = 200, s.z = -300, s.picnum = 1405, s.xoffset = -3, s.sectnum = 1, s.ang = 1536, s.extra = 9;
    made.sprites.push_back(s);
    const std::string written = map_file_bytes(made);
    ASSERT_TRUE(map_read_bytes(written.data(), written.size(), m, reason)) << reason;
    // Writing the map that was read has to give the same bytes again, which also covers the fields
    // not checked by name. As m still held the one-room map before this read, it shows too that a
    // read replaces the old records and does not add to them.
    EXPECT_EQ(map_file_bytes(m), written);
    EXPECT_EQ(m.walls[3].shade, -5);
    EXPECT_EQ(m.sprites[0].ang, 1536);
    EXPECT_EQ(m.sprites[0].xoffset, -3);
    EXPECT_EQ(m.sectors[1].floorz, -123456);
}

TEST(map_file, refuses_files_that_are_no_maps) {
    map_data m;
    std::string reason;
    const std::string text = fixture_bytes("Ohmo_ShootMapping_TestMap.1.map");
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(map_read_bytes(text.data(), text.size(), m, reason));
    // rfind with position 0 tests for a prefix. The number after it is left open, since it comes
    // from whatever text the file begins with.
    EXPECT_EQ(reason.rfind("not a map file (version ", 0), 0u) << reason;
    EXPECT_FALSE(map_read_bytes("", 0, m, reason));
    EXPECT_EQ(reason, "not a map file: too short");
    // The fourth argument of map_grid is the version. The rest of the map is well formed, so the
    // version alone causes the refusal.
    std::string v6 = map_file_bytes(map_grid(1, 1, 512, 6));
    EXPECT_FALSE(map_read_bytes(v6.data(), v6.size(), m, reason));
    EXPECT_EQ(reason, "not a map file (version 6)");
}

// Offsets into the two-room map (2 sectors, 8 walls, 1 sprite).
constexpr size_t sectors_at = 20, walls_at = sectors_at + 2 + 2 * 40, sprites_at = walls_at + 2 + 8 * 32;

// Stores the low byte first. The masks make negative values work: -2 becomes FE FF. Both at and at
// + 1 must lie inside the string.
void put16(std::string& b, size_t at, int v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// harm changes a copy of the good file in place and may shorten it; reason is compared as a whole,
// not as a prefix.
struct damage {
    const char* what;
    std::function<void(std::string&)> harm;
    const char* reason;
};

TEST(map_file, refuses_damaged_maps_with_the_reason) {
    map_data two = map_grid(2, 1, 512);
    map_sprite s{};
    s.sectnum = 1;
    two.sprites.push_back(s);
    const std::string good = map_file_bytes(two);
    // 20 bytes of header, 2 + 80 for the sectors, 2 + 256 for the walls and 2 + 44 for the sprite
    // make 406. If the layout differed, the patches below would hit other fields, so the test
    // stops here.
    ASSERT_EQ(good.size(), sprites_at + 2 + 44);

    // A patch address is the block's start, 2 for the count, the records before it and the field's
    // place in the record: point2 of wall 3 is at 102 + 2 + 96 + 8 = 208. Of the two sector counts
    // too large for the file, 900 is reported as a cut file but 1025 as over the limit, so the
    // limit has to be checked before the length.
    const damage cases[] = {
        {"cut in the header", [](std::string& b) { b.resize(12); }, "cut short in the header"},
        {"cut before the sector count", [](std::string& b) { b.resize(sectors_at + 1); },
         "cut short before the sectors"},
        {"cut in the sectors", [](std::string& b) { b.resize(sectors_at + 2 + 60); }, "cut short in the sectors"},
        {"cut before the wall count", [](std::string& b) { b.resize(walls_at); }, "cut short before the walls"},
        {"cut in the walls", [](std::string& b) { b.resize(walls_at + 2 + 7 * 32 + 31); }, "cut short in the walls"},
        {"cut before the sprite count", [](std::string& b) { b.resize(sprites_at + 1); },
         "cut short before the sprites"},
        {"cut in the sprites", [](std::string& b) { b.resize(b.size() - 1); }, "cut short in the sprites"},
        {"sector count larger than the file", [](std::string& b) { put16(b, sectors_at, 900); },
         "cut short in the sectors"},
        {"wall count larger than the file", [](std::string& b) { put16(b, walls_at, 8000); }, "cut short in the walls"},
        {"sprite count larger than the file", [](std::string& b) { put16(b, sprites_at, 2); },
         "cut short in the sprites"},
        {"more sectors than the version allows", [](std::string& b) { put16(b, sectors_at, 1025); },
         "1025 sectors, more than version 7 allows (1024)"},
        {"point2 past the walls", [](std::string& b) { put16(b, walls_at + 2 + 3 * 32 + 8, 8); },
         "wall 3: point2 is 8, the map has 8 walls"},
        {"negative point2", [](std::string& b) { put16(b, walls_at + 2 + 8, -1); },
         "wall 0: point2 is -1, the map has 8 walls"},
        {"nextwall past the walls", [](std::string& b) { put16(b, walls_at + 2 + 1 * 32 + 10, 300); },
         "wall 1: nextwall is 300, the map has 8 walls"},
        {"nextsector past the sectors", [](std::string& b) { put16(b, walls_at + 2 + 1 * 32 + 12, 2); },
         "wall 1: nextsector is 2, the map has 2 sectors"},
        {"sector walls running past the end", [](std::string& b) { put16(b, sectors_at + 2 + 40 + 2, 5); },
         "sector 1: walls 4..8, the map has 8 walls"},
        {"sector walls starting before the first", [](std::string& b) { put16(b, sectors_at + 2, -2); },
         "sector 0: walls -2..1, the map has 8 walls"},
        {"start sector past the sectors", [](std::string& b) { put16(b, 18, 2); },
         "start sector is 2, the map has 2 sectors"},
        {"sprite in no sector", [](std::string& b) { put16(b, sprites_at + 2 + 24, 7); },
         "sprite 0: sector is 7, the map has 2 sectors"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from a fresh copy, so one damage does not carry over into the next.
        std::string bytes = good;
        d.harm(bytes);
        map_data m;
        std::string reason;
        EXPECT_FALSE(map_read_bytes(bytes.data(), bytes.size(), m, reason));
        EXPECT_EQ(reason, d.reason);
        // Even when the fault lies in the last block, as with the sprite's sector, the records
        // read before it must not be left in the map.
        EXPECT_TRUE(m.walls.empty() && m.sectors.empty() && m.sprites.empty());
    }
}

TEST(map_file, version_8_takes_the_larger_limits_and_trailing_bytes_are_ignored) {
    std::string bytes = map_file_bytes(map_grid(64, 64, 256, 8));  // 4096 sectors, 16384 walls
    bytes += "trailing";
    map_data m;
    std::string reason;
    ASSERT_TRUE(map_read_bytes(bytes.data(), bytes.size(), m, reason)) << reason;
    EXPECT_EQ(m.walls.size(), 16384u);
    // The same grid as above with only the version changed, so the sector limit is seen to depend
    // on the version.
    std::string v7 = map_file_bytes(map_grid(64, 64, 256, 7));
    EXPECT_FALSE(map_read_bytes(v7.data(), v7.size(), m, reason));
    EXPECT_EQ(reason, "4096 sectors, more than version 7 allows (1024)");
}

TEST(map_file, counts_only_the_tiles_that_show) {
    map_data m = map_grid(1, 1, 512);  // floor 0, ceiling 1, walls 2
    m.walls[0].overpicnum = 50;        // not masked: never drawn
    m.walls[1].overpicnum = 60;
    m.walls[1].cstat = 0x10;
    map_sprite s{};
    s.picnum = -1;
    m.sprites.push_back(s);
    // The result is sorted and free of duplicates, and the sprite's -1 is listed like any other
    // number. Wall 1 adds 60 because its cstat has bit 0x10 set; wall 0 lacks the bit, so 50 is
    // missing.
    EXPECT_EQ(map_tiles_used(m), (std::vector<int>{-1, 0, 1, 2, 60}));
}

TEST(map_file, reads_a_file_through_its_dos_path) {
    temp_tree tree;
    tree.write("GOOD.MAP", map_file_bytes(map_grid(2, 2, 512)));
    tree.write("BAD.MAP", "not a map at all");
    // Makes the temporary directory drive C, without which the paths below would lead nowhere.
    mount_drives("C=" + tree.root());
    map_data m;
    std::string reason;
    EXPECT_TRUE(map_read_file("C:\\GOOD.MAP", m, reason)) << reason;
    EXPECT_EQ(m.sectors.size(), 4u);
    EXPECT_FALSE(map_read_file("C:\\BAD.MAP", m, reason));
    EXPECT_EQ(reason.rfind("not a map file", 0), 0u);
    EXPECT_FALSE(map_read_file("C:\\NONE.MAP", m, reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
}

}  // namespace

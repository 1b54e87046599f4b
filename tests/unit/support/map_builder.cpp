/*
 * Builds small maps in memory and turns a map into the bytes of a map file. The two map makers
 * fill in sectors and walls whose indexes refer to each other, so the order of the push_back calls
 * decides the numbering. map_file_bytes then writes header, sectors, walls and sprites in that
 * order, without checking the links.
 */
#include "tests/unit/support/map_builder.h"

#include <cstdint>

namespace {

// Appends integers low byte first, whatever the host's byte order: i32(0x01020304) gives 04 03 02
// 01.
struct writer {
    std::string out;
    void i32(int32_t v) {
        // The cast to unsigned comes before the shift, so a negative value yields its two's
        // complement bytes.
        for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF);
    }
    void i16(int16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(v) >> 8);
    }
    void u8(uint8_t v) { out += static_cast<char>(v); }
};

}  // namespace

std::string map_file_bytes(const map_data& m) {
    writer w;
    w.i32(m.version);
    w.i32(m.start_x);
    w.i32(m.start_y);
    w.i32(m.start_z);
    w.i16(m.start_angle);
    w.i16(m.start_sector);
    // Each list is preceded by its length in 16 bits, so a list must stay within 32767 entries for
    // the count to match.
    w.i16(static_cast<int16_t>(m.sectors.size()));
    for (const map_sector& s : m.sectors) {
        // The order and width of these writes are the record layout; swapping two fields shifts or
        // mixes up what a reader gets.
        w.i16(s.wallptr), w.i16(s.wallnum), w.i32(s.ceilingz), w.i32(s.floorz);
        w.i16(s.ceilingstat), w.i16(s.floorstat), w.i16(s.ceilingpicnum), w.i16(s.ceilingheinum);
        w.u8(static_cast<uint8_t>(s.ceilingshade)), w.u8(s.ceilingpal), w.u8(s.ceilingxpanning),
            w.u8(s.ceilingypanning);
        w.i16(s.floorpicnum), w.i16(s.floorheinum);
        w.u8(static_cast<uint8_t>(s.floorshade)), w.u8(s.floorpal), w.u8(s.floorxpanning), w.u8(s.floorypanning);
        w.u8(s.visibility), w.u8(s.filler), w.i16(s.lotag), w.i16(s.hitag), w.i16(s.extra);
    }
    w.i16(static_cast<int16_t>(m.walls.size()));
    for (const map_wall& x : m.walls) {
        w.i32(x.x), w.i32(x.y), w.i16(x.point2), w.i16(x.nextwall), w.i16(x.nextsector), w.i16(x.cstat);
        w.i16(x.picnum), w.i16(x.overpicnum), w.u8(static_cast<uint8_t>(x.shade)), w.u8(x.pal);
        w.u8(x.xrepeat), w.u8(x.yrepeat), w.u8(x.xpanning), w.u8(x.ypanning);
        w.i16(x.lotag), w.i16(x.hitag), w.i16(x.extra);
    }
    w.i16(static_cast<int16_t>(m.sprites.size()));
    for (const map_sprite& s : m.sprites) {
        w.i32(s.x), w.i32(s.y), w.i32(s.z), w.i16(s.cstat), w.i16(s.picnum);
        w.u8(static_cast<uint8_t>(s.shade)), w.u8(s.pal), w.u8(s.clipdist), w.u8(s.filler);
        w.u8(s.xrepeat), w.u8(s.yrepeat), w.u8(static_cast<uint8_t>(s.xoffset)), w.u8(static_cast<uint8_t>(s.yoffset));
        w.i16(s.sectnum), w.i16(s.statnum), w.i16(s.ang), w.i16(s.owner);
        w.i16(s.xvel), w.i16(s.yvel), w.i16(s.zvel), w.i16(s.lotag), w.i16(s.hitag), w.i16(s.extra);
    }
    return w.out;
}

map_data map_grid(int columns, int rows, int size, int version) {
    map_data m;
    m.version = version;
    m.start_x = size / 2;
    m.start_y = size / 2;
    auto room = [columns](int c, int r) { return r * columns + c; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Rooms are numbered row by row and each adds four walls, so room n owns walls 4n to
            // 4n + 3.
            const int base = 4 * room(c, r);
            map_sector s{};
            s.wallptr = static_cast<int16_t>(base);
            s.wallnum = 4;
            s.floorpicnum = 0;
            s.ceilingpicnum = 1;
            m.sectors.push_back(s);
            const int x0 = c * size, y0 = r * size, x1 = x0 + size, y1 = y0 + size;
            // Clockwise as the engine stores them: top, right, bottom, left; -1 where no neighbour.
            const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            const int neighbours[4] = {r > 0 ? room(c, r - 1) : -1, c + 1 < columns ? room(c + 1, r) : -1,
                                       r + 1 < rows ? room(c, r + 1) : -1, c > 0 ? room(c - 1, r) : -1};
            for (int k = 0; k < 4; ++k) {
                map_wall w{};
                w.x = corners[k][0];
                w.y = corners[k][1];
                // The remainder closes the loop: the fourth wall points back to the room's first.
                w.point2 = static_cast<int16_t>(base + (k + 1) % 4);
                // In a 2 x 1 grid, room 0's right wall (k = 1) gets nextsector 1 and nextwall 4 +
                // 3 = 7, the left wall of room 1, which in turn points back to wall 1.
                w.nextsector = static_cast<int16_t>(neighbours[k]);
                // The neighbour's wall on the same line is the opposite side of its room.
                w.nextwall = static_cast<int16_t>(neighbours[k] < 0 ? -1 : 4 * neighbours[k] + (k + 2) % 4);
                w.picnum = 2;
                m.walls.push_back(w);
            }
        }
    return m;
}

map_data map_room_with_platform(int size, int inner, int raise) {
    map_data m;
    m.version = 7;
    m.start_x = m.start_y = size / 8;
    // Size 1024 and inner 256 give lo 384 and hi 640, with the start at 128, outside the platform.
    const int lo = (size - inner) / 2, hi = lo + inner;
    auto loop = [&m](int x0, int y0, int x1, int y1, bool clockwise, int next_sector, int next_loop) {
        // The loop's first wall number is the count so far, so the calls below must run in the
        // order that wallptr and next_loop assume.
        const int base = static_cast<int>(m.walls.size());
        const int cw[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const int ccw[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int k = 0; k < 4; ++k) {
            map_wall w{};
            w.x = clockwise ? cw[k][0] : ccw[k][0];
            w.y = clockwise ? cw[k][1] : ccw[k][1];
            w.point2 = static_cast<int16_t>(base + (k + 1) % 4);
            w.nextsector = static_cast<int16_t>(next_sector);
            // The other side of the same line: the other loop walks it the other way.
            w.nextwall = static_cast<int16_t>(next_sector < 0 ? -1 : next_loop + 3 - k);
            w.picnum = 2;
            m.walls.push_back(w);
        }
    };
    map_sector outer{}, platform{};
    outer.wallptr = 0, outer.wallnum = 8, outer.floorz = 0;
    // The platform's walls follow the outer sector's eight: 0 to 3 outline, 4 to 7 hole, 8 to 11
    // platform.
    platform.wallptr = 8, platform.wallnum = 4, platform.floorz = -raise;
    m.sectors = {outer, platform};
    loop(0, 0, size, size, true, -1, 0);
    // Hole and platform share corners but run in opposite directions, so partners count down: wall
    // 4 pairs with 8 + 3 - 0 = 11, and wall 11 with 4 + 3 - 3 = 4.
    loop(lo, lo, hi, hi, false, 1, 8);
    loop(lo, lo, hi, hi, true, 0, 4);
    return m;
}

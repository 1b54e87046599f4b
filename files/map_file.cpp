/*
 * Turns the bytes of a Build map into sector, wall and sprite records, or into a reason why it
 * cannot. map_read_file gathers the bytes through the DOS file calls and hands them to
 * map_read_bytes, which runs one map_parser over them. The parser takes header, sectors, walls and
 * sprites in file order, moving one offset past each record, and compares indices only once all
 * three lists are filled, since they point at one another. The last two functions derive preview
 * facts from a map already read.
 */
#include "files/map_file.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/le_bytes.h"
#include "platform/dos_files.h"

namespace {

// Limits of the engine that wrote each version; a count beyond them is no map of that version.
struct version_limits {
    int sectors, walls, sprites;
};
// Leaves `limits` unset when it returns false, so the caller must not look at them then.
bool limits_of(int32_t version, version_limits& limits) {
    if (version == 7) {
        limits = {1024, 8192, 4096};
        return true;
    }
    if (version == 8 || version == 9) {
        limits = {4096, 16384, 16384};
        return true;
    }
    return false;
}

// Little-endian fields read one after the other from a record known to be complete.
struct field_reader {
    // Moves with each read and knows no end: the caller has to make sure beforehand that the whole
    // record is there.
    const uint8_t* p;
    int32_t i32() {
        const uint32_t v = le32(p);
        p += 4;
        return static_cast<int32_t>(v);
    }
    int16_t i16() {
        const uint16_t v = le16(p);
        p += 2;
        return static_cast<int16_t>(v);
    }
    // Goes through the signed read and back, which keeps the bits: bytes 40 9C give -25536 there
    // and 40000 here.
    uint16_t u16() { return static_cast<uint16_t>(i16()); }
    uint8_t u8() { return *p++; }
    int8_t i8() { return static_cast<int8_t>(*p++); }
};

// The order of the reads is the file layout and their widths add up to map_sector_bytes, so
// dropping or widening one shifts all that follow. `r` is a copy; the parser's own offset does not
// move here.
map_sector read_sector(field_reader r) {
    map_sector s;
    s.wallptr = r.i16();
    s.wallnum = r.i16();
    s.ceilingz = r.i32();
    s.floorz = r.i32();
    s.ceilingstat = r.i16();
    s.floorstat = r.i16();
    s.ceilingpicnum = r.i16();
    s.ceilingheinum = r.i16();
    s.ceilingshade = r.i8();
    s.ceilingpal = r.u8();
    s.ceilingxpanning = r.u8();
    s.ceilingypanning = r.u8();
    s.floorpicnum = r.i16();
    s.floorheinum = r.i16();
    s.floorshade = r.i8();
    s.floorpal = r.u8();
    s.floorxpanning = r.u8();
    s.floorypanning = r.u8();
    s.visibility = r.u8();
    s.filler = r.u8();
    s.lotag = r.i16();
    s.hitag = r.i16();
    s.extra = r.i16();
    return s;
}

// Two coordinates (8 bytes), six 16-bit fields (12), six single bytes and three 16-bit fields (6)
// make the 32 of map_wall_bytes.
map_wall read_wall(field_reader r) {
    map_wall w;
    w.x = r.i32();
    w.y = r.i32();
    w.point2 = r.i16();
    w.nextwall = r.i16();
    w.nextsector = r.i16();
    w.cstat = r.i16();
    w.picnum = r.i16();
    w.overpicnum = r.i16();
    w.shade = r.i8();
    w.pal = r.u8();
    w.xrepeat = r.u8();
    w.yrepeat = r.u8();
    w.xpanning = r.u8();
    w.ypanning = r.u8();
    w.lotag = r.i16();
    w.hitag = r.i16();
    w.extra = r.i16();
    return w;
}

// 12 bytes of position, 4 of cstat and picnum, 8 single bytes and ten 16-bit fields (20) make the
// 44 of map_sprite_bytes.
map_sprite read_sprite(field_reader r) {
    map_sprite s;
    s.x = r.i32();
    s.y = r.i32();
    s.z = r.i32();
    s.cstat = r.i16();
    s.picnum = r.i16();
    s.shade = r.i8();
    s.pal = r.u8();
    s.clipdist = r.u8();
    s.filler = r.u8();
    s.xrepeat = r.u8();
    s.yrepeat = r.u8();
    s.xoffset = r.i8();
    s.yoffset = r.i8();
    s.sectnum = r.i16();
    s.statnum = r.i16();
    s.ang = r.i16();
    s.owner = r.i16();
    s.xvel = r.i16();
    s.yvel = r.i16();
    s.zvel = r.i16();
    s.lotag = r.i16();
    s.hitag = r.i16();
    s.extra = r.i16();
    return s;
}

// Walks the file's sections; every read is checked against the bytes left.
class map_parser {
public:
    map_parser(const uint8_t* data, size_t size, map_data& map) : data_(data), size_(size), map_(map) {}

    // Fills the caller's map as it goes, so a false return can leave it half filled;
    // map_read_bytes clears it then.
    bool parse() {
        // Four bytes are enough for the version, so a short foreign file is refused by its version
        // before the full header is asked for.
        if (size_ < 4) return fail("not a map file: too short");
        field_reader r{data_};
        map_.version = r.i32();
        version_limits limits;
        if (!limits_of(map_.version, limits))
            return fail("not a map file (version " + std::to_string(map_.version) + ")");
        if (size_ < map_header_bytes) return fail("cut short in the header");
        map_.start_x = r.i32();
        map_.start_y = r.i32();
        map_.start_z = r.i32();
        map_.start_angle = r.i16();
        map_.start_sector = r.i16();
        // `r` has read 4 + 12 + 4 = 20 bytes; from here on at_ keeps the position.
        at_ = map_header_bytes;

        int sectors = 0, walls = 0, sprites = 0;
        if (!count("sectors", limits.sectors, map_sector_bytes, sectors)) return false;
        map_.sectors.reserve(static_cast<size_t>(sectors));
        for (int i = 0; i < sectors; ++i) map_.sectors.push_back(read_sector(next(map_sector_bytes)));
        if (!count("walls", limits.walls, map_wall_bytes, walls)) return false;
        map_.walls.reserve(static_cast<size_t>(walls));
        for (int i = 0; i < walls; ++i) map_.walls.push_back(read_wall(next(map_wall_bytes)));
        if (!count("sprites", limits.sprites, map_sprite_bytes, sprites)) return false;
        map_.sprites.reserve(static_cast<size_t>(sprites));
        for (int i = 0; i < sprites; ++i) map_.sprites.push_back(read_sprite(next(map_sprite_bytes)));
        return check_indices();
    }

    std::string reason;

private:
    bool fail(std::string why) {
        reason = std::move(why);
        return false;
    }

    // A section's 16-bit count; its records must all be in the file.
    bool count(const char* section, int limit, size_t record, int& n) {
        // at_ never passes size_, so this unsigned subtraction cannot wrap round.
        if (size_ - at_ < 2) return fail(std::string("cut short before the ") + section);
        // Read unsigned, because 40000 taken as signed would be negative and slip under the limit.
        n = field_reader{data_ + at_}.u16();
        at_ += 2;
        if (n > limit)
            return fail(std::to_string(n) + " " + section + ", more than version " + std::to_string(map_.version) +
                        " allows (" + std::to_string(limit) + ")");
        // Compares whole records left with records promised: 100 bytes hold 100 / 32 = 3 walls, so
        // a count of 4 is refused.
        if ((size_ - at_) / record < static_cast<size_t>(n)) return fail(std::string("cut short in the ") + section);
        return true;
    }

    // Checks nothing itself: it may be called only as many times as count has accepted for the
    // section.
    field_reader next(size_t record) {
        field_reader r{data_ + at_};
        at_ += record;
        return r;
    }

    static bool in_range(int value, int count) { return value >= 0 && value < count; }

    bool check_indices() {
        const int sectors = static_cast<int>(map_.sectors.size());
        const int walls = static_cast<int>(map_.walls.size());
        const std::string of_walls = ", the map has " + std::to_string(walls) + " walls";
        const std::string of_sectors = ", the map has " + std::to_string(sectors) + " sectors";
        // -1 passes too, and in a map without sectors it is the only value that does.
        if (map_.start_sector < -1 || map_.start_sector >= sectors)
            return fail("start sector is " + std::to_string(map_.start_sector) + of_sectors);
        for (int i = 0; i < sectors; ++i) {
            const map_sector& s = map_.sectors[static_cast<size_t>(i)];
            // The 16-bit fields are added as int, so 32767 + 1 does not turn negative. With 200
            // walls, 200 + 0 passes as an empty run at the end, while 199 + 2 fails.
            if (s.wallptr < 0 || s.wallnum < 0 || s.wallptr + s.wallnum > walls)
                return fail("sector " + std::to_string(i) + ": walls " + std::to_string(s.wallptr) + ".." +
                            std::to_string(s.wallptr + s.wallnum - 1) + of_walls);
        }
        for (int i = 0; i < walls; ++i) {
            const map_wall& w = map_.walls[static_cast<size_t>(i)];
            const std::string name = "wall " + std::to_string(i) + ": ";
            if (!in_range(w.point2, walls)) return fail(name + "point2 is " + std::to_string(w.point2) + of_walls);
            // -1 stands for no neighbour. nextwall and nextsector are tested apart, so one may be
            // -1 without the other.
            if (w.nextwall != -1 && !in_range(w.nextwall, walls))
                return fail(name + "nextwall is " + std::to_string(w.nextwall) + of_walls);
            if (w.nextsector != -1 && !in_range(w.nextsector, sectors))
                return fail(name + "nextsector is " + std::to_string(w.nextsector) + of_sectors);
        }
        // Sprites get no exemption for -1: each has to lie in an existing sector.
        for (size_t i = 0; i < map_.sprites.size(); ++i)
            if (!in_range(map_.sprites[i].sectnum, sectors))
                return fail("sprite " + std::to_string(i) + ": sector is " + std::to_string(map_.sprites[i].sectnum) +
                            of_sectors);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    map_data& map_;
};

}  // namespace

bool map_read_bytes(const void* data, size_t size, map_data& map, std::string& reason) {
    map = map_data{};
    // A null pointer counts as an empty buffer and so ends as too short.
    map_parser parser(static_cast<const uint8_t*>(data), data ? size : 0, map);
    if (parser.parse()) return true;
    map = map_data{};
    reason = parser.reason;
    return false;
}

bool map_read_file(const char* dos_path, map_data& map, std::string& reason) {
    map = map_data{};
    const int handle = dos_open(dos_path, O_RDONLY);
    if (handle < 0) {
        reason = dos_error_text(errno);
        return false;
    }
    // Read whole, but never more than the largest map: what follows is not the map's.
    std::vector<uint8_t> bytes;
    size_t have = 0;
    for (;;) {
        // Grows by up to 64 KB a turn. Once the size is held at map_max_bytes, `have` catches up
        // with it and the loop ends.
        bytes.resize(std::min(map_max_bytes, have + 65536));
        if (have == bytes.size()) break;
        const long n = dos_read(handle, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            // Taken before dos_close, which may set errno anew.
            reason = std::strerror(errno);
            dos_close(handle);
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    dos_close(handle);
    // Passes `have` and not bytes.size(), as the buffer past the last read holds only zero
    // filling.
    return map_read_bytes(bytes.data(), have, map, reason);
}

map_bounds map_wall_bounds(const map_data& map) {
    map_bounds b;
    if (map.walls.empty()) return b;
    // Starts from a real wall, because the zeros in `b` would count as a point: walls at x 500 and
    // 900 must give a minimum of 500.
    b.min_x = b.max_x = map.walls[0].x;
    b.min_y = b.max_y = map.walls[0].y;
    for (const map_wall& w : map.walls) {
        b.min_x = std::min(b.min_x, w.x);
        b.max_x = std::max(b.max_x, w.x);
        b.min_y = std::min(b.min_y, w.y);
        b.max_y = std::max(b.max_y, w.y);
    }
    return b;
}

std::vector<int> map_tiles_used(const map_data& map) {
    constexpr int16_t masked_or_one_way = 0x10 | 0x20;
    std::vector<int> tiles;
    tiles.reserve(2 * (map.sectors.size() + map.walls.size()) + map.sprites.size());
    for (const map_sector& s : map.sectors) {
        tiles.push_back(s.ceilingpicnum);
        tiles.push_back(s.floorpicnum);
    }
    for (const map_wall& w : map.walls) {
        tiles.push_back(w.picnum);
        if (w.cstat & masked_or_one_way) tiles.push_back(w.overpicnum);
    }
    for (const map_sprite& s : map.sprites) tiles.push_back(s.picnum);
    // Sorted as numbers: negative ones (no real tile) first, as they are stored.
    std::sort(tiles.begin(), tiles.end());
    // unique drops only equal neighbours and so needs the sort: 5, 3, 5 becomes 3, 5, 5 and then
    // 3, 5.
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

#include "files/zip_directory.h"

#include <algorithm>
#include <vector>

#include "files/le_bytes.h"

namespace {

constexpr uint32_t end_sig = 0x06054b50;
constexpr uint32_t zip64_locator_sig = 0x07064b50;
constexpr uint32_t zip64_end_sig = 0x06064b50;
constexpr size_t end_bytes = 22;
constexpr size_t locator_bytes = 20;
constexpr size_t zip64_end_bytes = 56;
constexpr size_t central_bytes = 46;
constexpr size_t max_comment = 0xFFFF;
constexpr uint64_t unknown_end = UINT64_MAX;
constexpr uint32_t full32 = 0xFFFFFFFF;

bool is_sig(const zip_read_at& read, uint64_t pos, uint32_t sig) {
    uint8_t b[4];
    return read(pos, b, 4) && le32(b) == sig;
}

bool zip64_end_at(const zip_read_at& read, uint64_t pos, uint8_t (&rec)[zip64_end_bytes]) {
    return read(pos, rec, sizeof rec) && le32(rec) == zip64_end_sig;
}

// The directory's size and position from the Zip64 end record that the locator in front of the end
// record names; `end` becomes where that record starts, since it follows the directory.
void take_zip64_end(const zip_read_at& read, uint64_t end_pos, uint64_t& size, uint64_t& pos, uint64_t& end) {
    uint8_t loc[locator_bytes], rec[zip64_end_bytes];
    if (end_pos < locator_bytes || !read(end_pos - locator_bytes, loc, sizeof loc) || le32(loc) != zip64_locator_sig)
        return;
    // The recorded offset is off by whatever sits in front of the archive; the record itself
    // usually lies right before the locator.
    uint64_t at = le64(loc + 8);
    if (!zip64_end_at(read, at, rec)) {
        if (end_pos < locator_bytes + zip64_end_bytes) return;
        at = end_pos - locator_bytes - zip64_end_bytes;
        if (!zip64_end_at(read, at, rec)) return;
    }
    size = le64(rec + 40);
    pos = le64(rec + 48);
    end = at;
}

// The directory an end record at `end_pos` names, found where it says or, when something sits in
// front of the archive, right before the record.
bool directory_of(const zip_read_at& read, uint64_t end_pos, const uint8_t* record, zip_place& place) {
    uint64_t size = le32(record + 12), pos = le32(record + 16), end = end_pos;
    if (size == full32 || pos == full32 || le16(record + 10) == 0xFFFF) take_zip64_end(read, end_pos, size, pos, end);
    if (size > end) return false;
    if (size > 0 && pos <= end - size && is_sig(read, pos, zip_central_sig)) {
        place = {pos, size, 0};
        return true;
    }
    const uint64_t before_end = end - size;
    if (size > 0 && !is_sig(read, before_end, zip_central_sig)) return false;
    place = {before_end, size, static_cast<int64_t>(before_end) - static_cast<int64_t>(pos)};
    return true;
}

// Replaces the 32-bit fields that say "see the Zip64 field" with the values there, which come in
// this order and only for the fields that need them.
void take_zip64_extra(const uint8_t* extra, size_t len, zip_entry& e) {
    for (size_t p = 0; len - p >= 4;) {
        const uint16_t tag = le16(extra + p), n = le16(extra + p + 2);
        if (n > len - p - 4) return;
        if (tag == 0x0001) {
            const uint8_t* field = extra + p + 4;
            size_t left = n;
            for (uint64_t* value : {&e.size, &e.packed, &e.local_offset}) {
                if (*value != full32) continue;
                if (left < 8) return;
                *value = le64(field);
                field += 8;
                left -= 8;
            }
            return;
        }
        p += 4u + n;
    }
}

zip_entry entry_of(const uint8_t* h, const uint8_t* rest) {
    zip_entry e;
    const size_t name_len = le16(h + 28);
    e.name.assign(reinterpret_cast<const char*>(rest), name_len);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.time = le16(h + 12);
    e.date = le16(h + 14);
    e.crc = le32(h + 16);
    e.packed = le32(h + 20);
    e.size = le32(h + 24);
    e.attributes = h[38];
    e.local_offset = le32(h + 42);
    take_zip64_extra(rest + name_len, le16(h + 30), e);
    return e;
}

}  // namespace

bool zip_find_directory(const zip_read_at& read, uint64_t size, zip_place& place) {
    const uint64_t tail = std::min<uint64_t>(size, end_bytes + max_comment);
    if (tail < end_bytes) return false;
    const uint64_t base = size - tail;
    std::vector<uint8_t> buf(tail);
    if (!read(base, buf.data(), buf.size())) return false;
    for (size_t i = buf.size() - end_bytes + 1; i-- > 0;)
        if (le32(&buf[i]) == end_sig && directory_of(read, base + i, &buf[i], place)) return true;
    return false;
}

zip_walk_end zip_walk_directory(const zip_read_at& read, uint64_t pos, uint64_t end, unsigned max_entries,
                                const std::function<bool(const zip_entry&)>& visit) {
    const zip_walk_end no_entry = end == unknown_end ? zip_walk_end::done : zip_walk_end::cut;
    std::vector<uint8_t> rest;
    uint8_t h[central_bytes];
    for (unsigned n = 0; n < max_entries && pos != end; ++n) {
        if (end - pos < central_bytes || !read(pos, h, sizeof h) || le32(h) != zip_central_sig) return no_entry;
        const size_t named = le16(h + 28) + size_t(le16(h + 30));
        const uint64_t record = central_bytes + named + le16(h + 32);
        if (record > end - pos) return zip_walk_end::cut;
        rest.resize(named);
        if (!read(pos + central_bytes, rest.data(), named)) return zip_walk_end::cut;
        if (!visit(entry_of(h, rest.data()))) return zip_walk_end::stopped;
        pos += record;
    }
    return zip_walk_end::done;
}

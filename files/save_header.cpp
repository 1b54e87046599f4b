#include "files/save_header.h"

#include <strings.h>

#include <cstring>

#include "files/le_bytes.h"

namespace {

// The versions whose header the released game reads (1.4, 1.5 and the shareware 1.3); others say
// which they are.
bool known_version(uint32_t v) { return v == 116 || v == 117 || v == 28; }

constexpr size_t block_limit = 16384;  // the engine's LZW block size

// The engine's LZW (one block): the two-byte length of the block's output, the two-byte count of
// strings, then the codes, each as wide as the table needs, one bit less where the top value
// cannot occur. A count of 0 is a stored block. Every code names an earlier string, so a hostile
// block ends in an error, never in a loop.
bool lzw_block(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
    if (size < 4) return false;
    const size_t length = le16(in), strings = le16(in + 2);
    if (length > block_limit) return false;
    out.assign(length, 0);
    if (strings == 0) {
        if (length > size - 4) return false;
        std::memcpy(out.data(), in + 4, length);
        return true;
    }
    std::vector<uint16_t> first(strings + 2), prefix(strings + 2);
    std::vector<uint8_t> stack;
    for (int i = 0; i < 256 && static_cast<size_t>(i) < first.size(); ++i)
        first[i] = prefix[i] = static_cast<uint16_t>(i);
    size_t current = 256, bits = 8, top = 256, bit = 32, at = 0;
    auto byte_at = [&](size_t i) -> uint32_t { return i < size ? in[i] : 0; };
    do {
        const size_t p = bit >> 3;
        const uint32_t word = byte_at(p) | byte_at(p + 1) << 8 | byte_at(p + 2) << 16 | byte_at(p + 3) << 24;
        size_t code = (word >> (bit & 7)) & (top - 1);
        bit += bits;
        if ((code & ((top >> 1) - 1)) > ((current - 1) & ((top >> 1) - 1))) {
            code &= (top >> 1) - 1;
            --bit;
        }
        if (code >= current || current >= prefix.size() || (bit >> 3) > size + 4) return false;
        prefix[current] = static_cast<uint16_t>(code);
        stack.clear();
        while (code >= 256) {
            stack.push_back(static_cast<uint8_t>(first[code]));
            code = prefix[code];
        }
        if (at + stack.size() + 1 > length) return false;
        out[at++] = static_cast<uint8_t>(code);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) out[at++] = *it;
        first[current - 1] = static_cast<uint16_t>(code);
        first[current] = static_cast<uint16_t>(code);
        if (++current > top) {
            ++bits;
            top <<= 1;
        }
    } while (current < strings);
    return true;
}

// The game's compressed read of `count` records of `record` bytes: blocks as needed, each record
// after the first the sum of the one before and the block's bytes.
class record_reader {
public:
    record_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool read(void* target, size_t record, size_t count) {
        if (record > block_limit) {
            count *= record;
            record = 1;
        }
        uint8_t* p = static_cast<uint8_t*>(target);
        if (!next_block()) return false;
        for (size_t i = 0; i < count; ++i) {
            if (at_ >= block_.size() && !next_block()) return false;
            if (block_.size() - at_ < record) return false;
            for (size_t j = 0; j < record; ++j)
                p[i * record + j] = static_cast<uint8_t>((i == 0 ? 0 : p[(i - 1) * record + j]) + block_[at_ + j]);
            at_ += record;
        }
        return true;
    }

private:
    bool next_block() {
        if (size_ - pos_ < 2) return false;
        const size_t length = le16(data_ + pos_);
        if (length > size_ - pos_ - 2) return false;
        const bool ok = lzw_block(data_ + pos_ + 2, length, block_);
        pos_ += 2 + length;
        at_ = 0;
        return ok;
    }

    const uint8_t* data_;
    size_t size_, pos_ = 0, at_ = 0;
    std::vector<uint8_t> block_;
};

int32_t as_int(const uint8_t (&b)[4]) { return static_cast<int32_t>(le32(b)); }

}  // namespace

save_header read_dos_save(const uint8_t* data, size_t size) {
    save_header h;
    record_reader r(data, size);
    uint8_t v[4], players[4], episode[4], level[4], skill[4];
    char name[20] = {};
    if (!r.read(v, 4, 1)) {
        h.why = "not a saved game";
        return h;
    }
    h.version = le32(v);
    if (!known_version(h.version)) {
        h.why = "version " + std::to_string(h.version) + " not read";
        return h;
    }
    if (!r.read(players, 4, 1) || !r.read(name, 19, 1) || !r.read(episode, 4, 1) || !r.read(level, 4, 1) ||
        !r.read(skill, 4, 1)) {
        h.why = "header cut short or damaged";
        return h;
    }
    h.players = as_int(players);
    h.episode = as_int(episode);
    h.level = as_int(level);
    h.skill = as_int(skill);
    for (char c : name) {
        if (c == '\0') break;
        h.name += static_cast<unsigned char>(c) >= ' ' ? c : '?';
    }
    std::vector<uint8_t> picture(save_picture_width * save_picture_height);
    if (r.read(picture.data(), save_picture_width, save_picture_height)) h.picture = std::move(picture);
    h.ok = true;
    return h;
}

bool read_group_palette(const read_at_function& read, uint8_t (&palette)[768]) {
    uint8_t head[16];
    if (!read(0, head, sizeof head) || std::memcmp(head, "KenSilverman", 12) != 0) return false;
    const uint64_t count = le32(head + 12);
    if (count > 1u << 20) return false;  // no group holds that many
    uint64_t offset = 16 + count * 16;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!read(16 + i * 16, entry, sizeof entry)) return false;
        char name[13] = {};
        std::memcpy(name, entry, 12);
        if (strcasecmp(name, "PALETTE.DAT") == 0) return le32(entry + 12) >= 768 && read(offset, palette, 768);
        offset += le32(entry + 12);
    }
    return false;
}

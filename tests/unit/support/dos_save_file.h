/*
 * Builds the bytes of a saved game in memory. dos_save passes each header field and the picture to
 * write_records, which turns records into differences, has lzw_compress pack them and appends the
 * block after its 16-bit length. The state bytes at the end are appended raw, outside any block.
 * Sizes are stored in 16 bits, so a block and its input must stay below 65536 bytes.
 */
#pragma once
// A DOS saved game as the game writes it (the engine's LZW, records stored as differences), for
// the tests and benchmarks that read save headers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dos_save_file {

// The engine's LZW compressor (one block), as the game writes its saves.
inline std::vector<uint8_t> lzw_compress(const std::vector<uint8_t>& in) {
    // The loop below reads in[0] before it tests the length, so the input needs at least one byte.
    const long n = static_cast<long>(in.size());
    std::vector<uint8_t> ch(static_cast<size_t>(n) + 512);
    std::vector<int> child(static_cast<size_t>(n) + 512, -1), sibling(static_cast<size_t>(n) + 512, -1);
    for (int i = 0; i < 256; ++i) {
        ch[i] = static_cast<uint8_t>(i);
        sibling[i] = (i + 1) & 255;
    }
    std::vector<uint8_t> out(static_cast<size_t>(n) + 32, 0);
    // Codes start at bit 32, behind the four header bytes: the unpacked size and the final code
    // count.
    long addrcnt = 256, pos = 0, bitcnt = 32, numbits = 8, top = 256, addr = 0;
    auto put = [&](long value) {
        for (int b = 0; b < 32 && (bitcnt + b) / 8 < static_cast<long>(out.size()); ++b)
            if ((value >> b) & 1) out[(bitcnt + b) / 8] |= static_cast<uint8_t>(1 << ((bitcnt + b) % 8));
        bitcnt += numbits;
        // Codes in use end at addrcnt - 1. When the low bits of a code exceed those of that limit,
        // its top bit must be 0 and is left out. With addrcnt 257, code 65 takes 8 bits instead of
        // 9, because 256 + 65 is not assigned yet.
        if ((value & ((top >> 1) - 1)) > ((addrcnt - 1) & ((top >> 1) - 1))) --bitcnt;
    };
    do {
        addr = in[pos];
        // Follows the longest known string through the child and sibling links; the byte that ends
        // the match starts the next string. A long run of byte 7 gives codes 7, 256, 257, each
        // standing for one byte more than the last.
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
    // Packing that saves nothing is dropped for the raw bytes with a zero code count. The loop
    // above also stops early once the output is as long as the input.
    if (bytes < n) {
        out[2] = static_cast<uint8_t>(addrcnt);
        out[3] = static_cast<uint8_t>(addrcnt >> 8);
        out.resize(static_cast<size_t>(bytes));
        return out;
    }
    std::vector<uint8_t> stored{out[0], out[1], 0, 0};
    stored.insert(stored.end(), in.begin(), in.end());
    return stored;
}

// One record write of the game: differences from the record before, in one block.
inline void write_records(std::vector<uint8_t>& file, const void* data, size_t record, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The first record is kept as it is, and later bytes wrap modulo 256: 3 after 5 gives 254. A
    // 4-byte field is always stored raw and takes 10 bytes in the file: length 2, block header 4,
    // data 4.
    std::vector<uint8_t> diff(record * count);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < record; ++j)
            diff[i * record + j] = static_cast<uint8_t>(p[i * record + j] - (i == 0 ? 0 : p[(i - 1) * record + j]));
    const std::vector<uint8_t> block = lzw_compress(diff);
    file.push_back(static_cast<uint8_t>(block.size()));
    file.push_back(static_cast<uint8_t>(block.size() >> 8));
    file.insert(file.end(), block.begin(), block.end());
}

// A whole save: the header, the picture, then `rest` bytes of the game's state.
inline std::vector<uint8_t> dos_save(uint32_t version, const char* name, int episode, int level, int skill,
                                     size_t rest = 5000) {
    std::vector<uint8_t> f;
    int32_t players = 1;
    char label[19] = {};
    // Shorter names are padded with zeros; one of 19 characters or more fills the label and leaves
    // no terminator.
    std::memcpy(label, name, std::min(sizeof label, std::strlen(name)));
    write_records(f, &version, 4, 1);
    write_records(f, &players, 4, 1);
    write_records(f, label, 19, 1);
    write_records(f, &episode, 4, 1);
    write_records(f, &level, 4, 1);
    write_records(f, &skill, 4, 1);
    std::vector<uint8_t> picture(160 * 100);
    // Sixteen columns 10 wide and four bands 25 high give values 0 to 63. Rows within a band are
    // equal, so their differences are zero and pack well.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i % 160) / 10 + (i / 160) / 25 * 16);
    write_records(f, picture.data(), 160, 100);
    f.resize(f.size() + rest, 0x55);
    return f;
}

}  // namespace dos_save_file

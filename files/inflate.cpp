/*
 * Unpacks raw deflate data into a byte vector of at most a given size. inflate_raw hands the input
 * callback to an inflater, whose run loop reads each block header and passes the block to stored
 * or, once its decode tables are ready, to codes. Bits come through one 64-bit buffer that refill
 * tops up from input pieces of any size, so a code may straddle two pieces. The output vector
 * doubles as the history that matches copy from. A fault travels up as false with its text in
 * fault_, while reaching the size limit counts as success.
 */
#include "files/inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int max_code_bits = 15;
constexpr size_t litlen_symbols = 288;  // 286 and 287 take part in the fixed code but are never valid
constexpr size_t dist_symbols = 32;     // likewise 30 and 31
constexpr size_t max_lengths = 286 + 30;

constexpr std::array<uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> dist_base = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the lengths of its code-length code.
constexpr std::array<uint8_t, 19> length_order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One slot of a decode table. In the root table a slot either gives the symbol of the code its low
// bits begin with (`bits` long in all), or links to a second-level table indexed by the bits after
// the root's (`sub` of them, the table starting at `symbol`). `bits` 0: no code begins this way.
struct slot {
    uint16_t symbol = 0;
    uint8_t bits = 0;
    uint8_t sub = 0;
};

// A canonical Huffman code as a two-level lookup table: one look at `root_bits` bits finds nearly
// every code, the longer ones take one more.
struct decode_table {
    int root_bits = 0;
    std::vector<slot> slots;
};

// Builds `table` from the code lengths of `count` symbols; the fault, empty if none. Only where
// `lenient` may the code be empty (a block without distances) or a single one-bit code (a block
// with one distance), as encoders make them; any other incomplete code is damage.
std::string build(decode_table& table, const uint8_t* lengths, size_t count, int root_bits, const char* what,
                  bool lenient) {
    std::array<uint16_t, max_code_bits + 1> per_length{};
    for (size_t s = 0; s < count; ++s) ++per_length[lengths[s]];
    // Length 0 means the symbol has no code. Left in, these symbols would shift the first codes
    // computed below.
    per_length[0] = 0;
    int left = 1, longest = 0;
    size_t used = 0;
    for (int bits = 1; bits <= max_code_bits; ++bits) {
        // left is the number of codes of this length still free. Lengths 1, 2, 2 give 1 and then
        // 0, a complete code; three codes of length 1 give -1, which is too many.
        left = 2 * left - per_length[bits];
        if (left < 0) return std::string("the ") + what + " code is over-subscribed";
        if (per_length[bits] != 0) longest = bits;
        used += per_length[bits];
    }
    const bool tolerated = lenient && (used == 0 || (used == 1 && per_length[1] == 1));
    if (left > 0 && !tolerated) return std::string("the ") + what + " code is incomplete";

    // The first code of each length, as the canonical code hands them out in symbol order.
    std::array<uint32_t, max_code_bits + 1> next{};
    // Lengths 1, 2, 2 give next[1] = 0 and next[2] = 2, so the symbols get the codes 0, 10 and 11.
    for (int bits = 1, code = 0; bits <= max_code_bits; ++bits) {
        code = (code + per_length[bits - 1]) << 1;
        next[bits] = static_cast<uint32_t>(code);
    }
    table.root_bits = root_bits;
    const int sub_bits = std::max(0, longest - root_bits);
    const uint32_t root_size = 1u << root_bits, root_mask = root_size - 1;
    // Replaces whatever an earlier block left. Slots that no code fills keep bits 0, which decode
    // reports as a fault.
    table.slots.assign(root_size, slot{});
    for (size_t s = 0; s < count; ++s) {
        const int bits = lengths[s];
        if (bits == 0) continue;
        // Codes are sent from their top bit down, and the table is indexed by the bits as they come.
        uint32_t code = next[bits]++, index = 0;
        // Reverses the code: 10 becomes index 01, which is 1.
        for (int i = 0; i < bits; ++i, code >>= 1) index = index << 1 | (code & 1);
        const slot found{static_cast<uint16_t>(s), static_cast<uint8_t>(bits), 0};
        if (bits <= root_bits) {
            // The bits after a short code can be anything, so its slot is repeated for each of
            // their values: a two-bit code at index 1 also fills 5, 9, 13 and so on.
            for (uint32_t i = index; i < root_size; i += 1u << bits) table.slots[i] = found;
            continue;
        }
        // The first long code with these root bits creates the second-level table, and later ones
        // share it. Each is sized for the longest code, so with at most 288 symbols the start
        // positions fit the 16-bit symbol field.
        if (table.slots[index & root_mask].sub == 0) {
            table.slots[index & root_mask] = {static_cast<uint16_t>(table.slots.size()),
                                              static_cast<uint8_t>(root_bits), static_cast<uint8_t>(sub_bits)};
            table.slots.resize(table.slots.size() + (size_t(1) << sub_bits));
        }
        const size_t start = table.slots[index & root_mask].symbol;
        // With 10 root bits and a longest code of 13, a second-level table has 8 slots and an
        // 11-bit code fills every second one, 4 in all. The slot keeps the full length, so decode
        // drops root and second-level bits together.
        for (uint32_t i = index >> root_bits; i < 1u << sub_bits; i += 1u << (bits - root_bits))
            table.slots[start + i] = found;
    }
    return {};
}

struct fixed_tables {
    decode_table litlen, dist;
    fixed_tables() {
        std::array<uint8_t, litlen_symbols + dist_symbols> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
        std::fill(lengths.begin() + 288, lengths.end(), 5);
        // Both codes are built with their never-valid symbols. With 286 and 30 symbols they would
        // be incomplete, and build would return before filling the table.
        build(litlen, lengths.data(), litlen_symbols, 10, "", false);
        build(dist, lengths.data() + litlen_symbols, dist_symbols, 8, "", false);
    }
};

class inflater {
public:
    // Keeps references to input and out, so both must outlive the object.
    inflater(const inflate_input& input, size_t limit, std::vector<uint8_t>& out)
        : input_(input), out_(out), limit_(limit) {}

    bool run() {
        // Also ends when the output is full, even before the last block; a limit of 0 succeeds
        // without reading any input.
        for (bool last = false; !last && pos_ < limit_;) {
            uint32_t header = 0;
            if (!take(3, header)) return false;
            // The lowest bit marks the last block and the two above it give the type: header 5 is
            // a last block of type 2.
            last = header & 1;
            bool done = false;
            switch (header >> 1) {
            case 0: done = stored(); break;
            case 1: {
                // Built on first use and then shared by all inflaters; it is only read afterwards.
                static const fixed_tables fixed;
                done = codes(fixed.litlen, fixed.dist);
                break;
            }
            case 2: done = dynamic() && codes(litlen_, dist_); break;
            default: return fail("block type 3 is not valid");
            }
            if (!done) return false;
        }
        out_.resize(pos_);
        return true;
    }
    const std::string& fault() const { return fault_; }

private:
    const inflate_input& input_;
    bool input_over_ = false;
    const uint8_t* in_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t bitbuf_ = 0;  // bits above bitcnt_ are always zero
    unsigned bitcnt_ = 0;

    std::vector<uint8_t>& out_;
    size_t pos_ = 0;
    const size_t limit_;

    decode_table litlen_, dist_, lengths_code_;
    std::string fault_;

    bool fail(std::string why) {
        fault_ = std::move(why);
        return false;
    }

    // Called only when the current piece is used up, so a piece must stay valid until the callback
    // is called again. After the end has been reported, the callback is not called any more.
    bool next_piece() {
        if (input_over_) return false;
        const uint8_t* piece = nullptr;
        const size_t size = input_(piece);
        if (size == 0 || piece == nullptr) {
            input_over_ = true;
            return false;
        }
        in_ = piece;
        end_ = piece + size;
        return true;
    }

    // Tops the bit buffer up to at least 48 bits (all a length and distance pair can need) while
    // input lasts.
    void refill() {
        while (bitcnt_ < 48) {
            if (end_ - in_ >= 8) {
                uint64_t word;
                std::memcpy(&word, in_, sizeof word);
                if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
                // Takes as many whole bytes as fit below bit 63: with 10 bits held it takes 6
                // bytes and ends at 58. The mask removes the bytes not taken, since the next
                // refill ORs them in again at the same place.
                const unsigned take = (63 - bitcnt_) / 8;
                bitbuf_ |= (word & ((uint64_t(1) << (take * 8)) - 1)) << bitcnt_;
                in_ += take;
                bitcnt_ += take * 8;
                return;
            }
            // Returning with fewer bits is no fault here; take and decode compare the count with
            // what they really need.
            if (in_ == end_ && !next_piece()) return;
            bitbuf_ |= uint64_t(*in_++) << bitcnt_;
            bitcnt_ += 8;
        }
    }

    void drop(unsigned bits) {
        bitbuf_ >>= bits;
        bitcnt_ -= bits;
    }

    // Zero bits is a valid request, made for lengths and distances without extra bits; it gives 0
    // and needs no input.
    bool take(unsigned bits, uint32_t& value) {
        if (bitcnt_ < bits) refill();
        if (bitcnt_ < bits) return fail("input cut short");
        value = static_cast<uint32_t>(bitbuf_ & ((uint64_t(1) << bits) - 1));
        drop(bits);
        return true;
    }

    bool decode(const decode_table& table, uint32_t& symbol, const char* what) {
        if (bitcnt_ < max_code_bits) refill();
        slot s = table.slots[bitbuf_ & ((1u << table.root_bits) - 1)];
        if (s.sub != 0) s = table.slots[s.symbol + ((bitbuf_ >> table.root_bits) & ((1u << s.sub) - 1))];
        if (s.bits == 0) return fail(std::string("a ") + what + " code the block does not define");
        // Near the end of the input the lookup also sees the zero bits above bitcnt_, so the code
        // found may be longer than what is left.
        if (s.bits > bitcnt_) return fail("input cut short");
        drop(s.bits);
        symbol = s.symbol;
        return true;
    }

    // Makes room for `count` more bytes of output (never past the limit).
    uint8_t* room(size_t count) {
        // Growth at least doubles the vector, with a minimum of 65536 bytes, so single bytes do
        // not each cost a resize. Callers must keep pos_ + count within limit_. A resize can move
        // the data, so pointers taken earlier are no longer valid.
        if (pos_ + count > out_.size())
            out_.resize(std::min(limit_, std::max({pos_ + count, out_.size() * 2, size_t(65536)})));
        return out_.data() + pos_;
    }

    bool stored() {
        // Input enters the buffer in whole bytes, so the remainder modulo 8 is the unused rest of
        // the current byte. With 53 bits held, 5 are dropped.
        drop(bitcnt_ % 8);
        uint32_t length = 0, complement = 0;
        if (!take(16, length) || !take(16, complement)) return false;
        // The second number is the first with all bits inverted: length 5 comes with 0xFFFA.
        if (length != (~complement & 0xFFFF)) return fail("a stored block's length does not match its check");
        // The first bytes may already sit in the bit buffer, whole since it was aligned.
        for (; length > 0 && bitcnt_ >= 8; --length) {
            if (pos_ == limit_) return true;
            *room(1) = static_cast<uint8_t>(bitbuf_);
            ++pos_;
            drop(8);
        }
        // The bit buffer is empty if bytes are still due, so the rest can be copied straight from
        // the pieces without losing order.
        while (length > 0) {
            if (pos_ == limit_) return true;
            if (in_ == end_ && !next_piece()) return fail("input cut short");
            const size_t n = std::min({size_t(length), size_t(end_ - in_), limit_ - pos_});
            std::memcpy(room(n), in_, n);
            in_ += n;
            pos_ += n;
            length -= static_cast<uint32_t>(n);
        }
        return true;
    }

    bool dynamic() {
        uint32_t lit_count = 0, dist_count = 0, lengths_count = 0;
        if (!take(5, lit_count) || !take(5, dist_count) || !take(4, lengths_count)) return false;
        lit_count += 257;
        dist_count += 1;
        lengths_count += 4;
        // Five bits can give up to 288 here and 32 for distances. The two tests also keep total
        // within the lengths array; the third count cannot exceed its 19 places.
        if (lit_count > 286) return fail(std::to_string(lit_count) + " literal/length codes, more than 286");
        if (dist_count > 30) return fail(std::to_string(dist_count) + " distance codes, more than 30");

        std::array<uint8_t, length_order.size()> code_lengths{};
        for (uint32_t i = 0; i < lengths_count; ++i) {
            uint32_t bits = 0;
            if (!take(3, bits)) return false;
            code_lengths[length_order[i]] = static_cast<uint8_t>(bits);
        }
        std::string why = build(lengths_code_, code_lengths.data(), code_lengths.size(), 7, "code length", false);
        if (!why.empty()) return fail(std::move(why));

        std::array<uint8_t, max_lengths> lengths{};
        const uint32_t total = lit_count + dist_count;
        // Literal/length and distance lengths form one sequence, so a repeat may run across the
        // border between the two.
        for (uint32_t n = 0; n < total;) {
            uint32_t symbol = 0;
            if (!decode(lengths_code_, symbol, "code length")) return false;
            if (symbol < 16) {
                lengths[n++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint32_t repeat = 0;
            uint8_t value = 0;
            // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 give runs of zeros, 3
            // to 10 and 11 to 138 long.
            if (symbol == 16) {
                if (n == 0) return fail("a code length repeat comes before any code length");
                value = lengths[n - 1];
                if (!take(2, repeat)) return false;
                repeat += 3;
            } else if (symbol == 17) {
                if (!take(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!take(7, repeat)) return false;
                repeat += 11;
            }
            if (repeat > total - n) return fail("a code length repeat runs past the last code");
            std::fill_n(lengths.begin() + n, repeat, value);
            n += repeat;
        }
        // Without a code for symbol 256 the block could not end before the output limit or a
        // fault.
        if (lengths[256] == 0) return fail("the block has no end-of-block code");
        why = build(litlen_, lengths.data(), lit_count, 10, "literal/length", true);
        if (why.empty()) why = build(dist_, lengths.data() + lit_count, dist_count, 8, "distance", true);
        return why.empty() || fail(std::move(why));
    }

    bool codes(const decode_table& litlen, const decode_table& dist) {
        while (pos_ < limit_) {
            uint32_t symbol = 0;
            if (!decode(litlen, symbol, "literal/length")) return false;
            if (symbol < 256) {
                *room(1) = static_cast<uint8_t>(symbol);
                ++pos_;
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            if (symbol >= length_base.size())
                return fail("length code " + std::to_string(symbol + 257) + " is not valid");
            uint32_t length = 0, distance = 0;
            if (!take(length_extra[symbol], length)) return false;
            // Symbol 266 is index 9, with base 13 and one extra bit, so the length is 13 or 14.
            // Distance symbol 5 likewise gives 7 or 8.
            length += length_base[symbol];
            if (!decode(dist, symbol, "distance")) return false;
            if (symbol >= dist_base.size()) return fail("distance code " + std::to_string(symbol) + " is not valid");
            if (!take(dist_extra[symbol], distance)) return false;
            distance += dist_base[symbol];
            // History reaches back across earlier blocks, but not before the first output byte.
            // copy_match relies on this test for its source pointer.
            if (distance > pos_)
                return fail("distance " + std::to_string(distance) + " goes back before the start of the output");
            copy_match(length, distance);
        }
        return true;
    }

    void copy_match(size_t length, size_t distance) {
        const size_t n = std::min(length, limit_ - pos_);
        uint8_t* to = room(n);
        // Taken from the pointer room returned, because room may have moved the vector. With
        // distance 2 after "AB", a length of 5 adds "ABABA".
        const uint8_t* from = to - distance;
        if (distance >= n) {
            std::memcpy(to, from, n);
        } else {
            // The copy overlaps what it writes: a run repeating the last `distance` bytes.
            for (size_t i = 0; i < n; ++i) to[i] = from[i];
        }
        pos_ += n;
    }
};

}  // namespace

// True also when the output stopped at the limit, so a vector of exactly that size may hold just
// the beginning. On failure out is emptied; reason is written only then.
bool inflate_raw(const inflate_input& input, size_t limit, std::vector<uint8_t>& out, std::string& reason) {
    out.clear();
    inflater unpacker(input, limit, out);
    if (unpacker.run()) return true;
    out.clear();
    reason = unpacker.fault();
    return false;
}

bool inflate_raw(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out, std::string& reason) {
    bool given = false;
    const inflate_input whole = [&](const uint8_t*& piece) -> size_t {
        // The whole input is one piece, and the second call reports the end. An empty input
        // therefore fails as cut short unless the limit is 0.
        if (given) return 0;
        given = true;
        piece = data;
        return size;
    };
    return inflate_raw(whole, limit, out, reason);
}

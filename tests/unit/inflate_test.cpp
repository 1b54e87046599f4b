// The DEFLATE reader: members packed by the real zip at each level, read whole and in pieces;
// hand-made streams for each kind of damage; the output limit.
#include "files/inflate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/map_file.h"
#include "files/zip_member.h"
#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/temp_drives.h"

namespace {

using bytes = std::vector<uint8_t>;

// Bytes are copied one for one, zeros included, and text() turns them back the same way, so
// comparing strings compares the exact bytes.
bytes of(const std::string& s) { return bytes(s.begin(), s.end()); }
std::string text(const bytes& b) { return std::string(b.begin(), b.end()); }

// ---- Contents to pack ----

std::string prose(size_t size, unsigned seed) {
    static const char* words[] = {"sector", "wall",  "sprite", "the", "door", "opens", "when", "a",
                                  "switch", "lifts", "water",  "of",  "red",  "key",   "card", "zone"};
    // A fixed seed gives the same contents on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::string s;
    // The loop may run past the size by part of a word or number, and the resize below cuts the
    // text to exactly the size asked for. Repeated words give the packer matches to copy, while
    // the numbers spliced in now and then break them up.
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
    // The chance of value k is 0.09 * 0.91^k, so 0 turns up about 9 times in 100 and each higher
    // value a little less often than the one before.
    std::geometric_distribution<int> steep(0.09);
    std::string s(size, '\0');
    // The cap comes before the narrowing to char. Without it a draw of 256 would wrap to 0 and add
    // to the most frequent value instead of the rarest ones.
    for (char& c : s) c = static_cast<char>(std::min(255, steep(rng)));
    return s;
}

// Even random bytes hold next to nothing to compress, which pushes zip towards stored blocks or a
// member it does not compress at all.
std::string noise(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// ---- Members packed by the real zip ----

struct packed_member {
    // 0 is zip's method for plain stored data and 8 is DEFLATE. first_member also leaves 0, with
    // no data, when the package has no local header at its start.
    uint16_t method = 0;
    bytes data;  // the packed bytes as the package holds them
};

// Reads two bytes, low one first: 50 4B gives 0x4B50. Going through uint8_t keeps a byte of 0x80
// or more from turning negative and setting the upper bits. The caller must make sure that at + 1
// lies within the string.
uint16_t u16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
// The upper half is widened to unsigned before the shift, because a uint16_t would promote to int
// and a value of 0x8000 or more would not fit once shifted by 16.
uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | uint32_t(u16(s, at + 2)) << 16; }

// The first member of a package zip wrote to a file (so its sizes sit in the local header).
packed_member first_member(const std::string& package) {
    packed_member m;
    // The length test stands first because u32 would otherwise read past the end of a short
    // string. 30 is the size of the fixed part of a local header.
    if (package.size() < 30 || u32(package, 0) != 0x04034b50) return m;
    m.method = u16(package, 8);
    // The name and the extra field follow the fixed part, and their lengths are at 26 and 28. With
    // an 8-byte name and no extra field the data starts at 38.
    const size_t start = 30 + u16(package, 26) + u16(package, 28);
    m.data = of(package.substr(start, u32(package, 18)));
    return m;
}

// Hands the stream out in pieces of `piece` bytes.
inflate_input in_pieces(const bytes& stream, size_t piece, size_t& at) {
    // The stream and `at` are held by reference, so both must outlive the returned function, and
    // the caller sets `at` to 0 first. Ten bytes in pieces of four come out as 4, 4, 2 and then 0,
    // which tells the reader that the input has ended.
    return [&stream, piece, &at](const uint8_t*& data) -> size_t {
        const size_t n = std::min(piece, stream.size() - at);
        data = stream.data() + at;
        at += n;
        return n;
    };
}

// The temporary tree is mounted as drive C, so the package that zip writes at the top of the tree
// is what the product code opens as C:\P.ZIP.
struct zip_test : ::testing::Test {
    temp_tree tree;
    void SetUp() override { mount_drives("C=" + tree.root()); }
    // Packs the content as the single member DATA.MAP and returns the package's bytes. The old
    // package is removed first because zip adds to one that exists. The test machine needs a shell
    // and the zip program.
    std::string zip(const std::string& content, const std::string& level) {
        tree.write("SRC/DATA.MAP", content);
        const std::string command =
            "cd '" + tree.host("SRC") + "' && rm -f ../P.ZIP && zip -q " + level + " ../P.ZIP DATA.MAP";
        // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, which a
        // function returning a string cannot do.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return tree.read("P.ZIP");
    }
};

// Each content at each level is read two ways: through zip_first_member, which finds and unpacks
// the member itself, and through inflate_raw on the packed bytes in several piece sizes. Agreement
// with the content in both separates a fault in the package handling from one in the bit reading.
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
    std::set<int> first_block_kinds;
    for (const auto& [what, content] : contents) {
        for (const char* level : {"-0", "-1", "-6", "-9"}) {
            SCOPED_TRACE(std::string(what) + " " + level);
            const std::string package = zip(content, level);
            // The whole way the preview takes.
            std::vector<uint8_t> out;
            std::string name, reason;
            // The limit is ten bytes above the content, so it cannot be what ends the output, not
            // even for the empty member.
            ASSERT_TRUE(zip_first_member("C:\\P.ZIP", ".MAP", content.size() + 10, out, name, reason)) << reason;
            EXPECT_TRUE(text(out) == content);  // not printed: up to a megabyte

            const packed_member m = first_member(package);
            // Level -0 stores the member, and zip also does so at other levels when compression
            // does not pay. There is then no DEFLATE stream to read in pieces.
            if (m.method == 0) continue;
            ASSERT_EQ(m.method, 8);
            ASSERT_FALSE(m.data.empty());
            // Bit 0 of a stream is the last-block flag and bits 1 and 2 are the block type. A
            // first byte of 0x05 gives 5 >> 1 & 3 = 2, a dynamic block.
            first_block_kinds.insert(m.data[0] >> 1 & 3);
            // Pieces of one byte split every field and code that crosses a byte edge, 7 puts the
            // edges at odd places, 4096 is an ordinary buffer size, and the last hands over
            // everything at once.
            for (size_t piece : {size_t(1), size_t(7), size_t(4096), m.data.size()}) {
                SCOPED_TRACE("pieces of " + std::to_string(piece));
                // A new position for each piece size, since the input function keeps a reference
                // to it and would otherwise start at the end.
                size_t at = 0;
                // `out` still holds the previous run's bytes here, so the checks below also need
                // inflate_raw to replace its contents instead of adding to them.
                ASSERT_TRUE(inflate_raw(in_pieces(m.data, piece, at), SIZE_MAX, out, reason)) << reason;
                ASSERT_EQ(out.size(), content.size());
                EXPECT_TRUE(text(out) == content);
            }
        }
    }
    // The contents are chosen so that stored, fixed and dynamic blocks all come up.
    EXPECT_EQ(first_block_kinds, (std::set<int>{0, 1, 2}));
}

// Stopping at the limit must return true with exactly the first `limit` bytes, wherever in a block
// or a copied run that point falls.
TEST_F(zip_test, the_limit_cuts_anywhere_and_counts_as_success) {
    // Text fills 0 to 299999, noise 300000 to 369999 and text again up to 469999. The limits
    // 300001 and 320000 therefore stop just inside the noise and well within it.
    const std::string content = prose(300000, 7) + noise(70000, 8) + prose(100000, 9);
    for (const char* level : {"-1", "-9"}) {
        const packed_member m = first_member(zip(content, level));
        ASSERT_EQ(m.method, 8);
        for (size_t limit : {size_t(0), size_t(1), size_t(1000), size_t(300001), size_t(320000), content.size() - 1,
                             content.size(), content.size() + 1}) {
            SCOPED_TRACE(std::string(level) + " limit " + std::to_string(limit));
            std::vector<uint8_t> out;
            std::string reason;
            ASSERT_TRUE(inflate_raw(m.data.data(), m.data.size(), limit, out, reason)) << reason;
            // substr stops at the end of the content, so a limit one above the size expects the
            // whole of it.
            EXPECT_TRUE(text(out) == content.substr(0, limit));
        }
    }
}

// ---- Hand-made streams ----

// Bits in the order DEFLATE packs them: values from their lowest bit, Huffman codes from their top.
struct bit_writer {
    bytes out;
    // 8 means that no byte is open, so the first bit written adds one. An unused writer therefore
    // yields no bytes at all.
    int used = 8;
    // For header fields and extra bits: put(2, 2) writes 0 and then 1.
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit(value >> i & 1);
    }
    // For Huffman codes, the other way round: code(2, 2) writes 1 and then 0. Using put() for a
    // code would send a different symbol whenever its bits are not symmetrical.
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit(code >> i & 1);
    }
    // Only closes the current byte. Its unwritten bits stay zero, and nothing is added until the
    // next bit or byte.
    void align() { used = 8; }
    void byte(uint8_t b) {
        align();
        out.push_back(b);
    }

private:
    void bit(uint32_t b) {
        if (used == 8) {
            out.push_back(0);
            used = 0;
        }
        // Each bit goes above those already in the byte. The opening bits 1, 1, 0 of a last fixed
        // block make 0x03.
        out.back() = static_cast<uint8_t>(out.back() | b << used++);
    }
};

// The code table DEFLATE fixes for these blocks. 'a' is 97, so it gets 0x30 + 97 = 0x91 in 8 bits;
// end of block, 256, is seven zero bits. Symbols 286 and 287 have codes too, although no valid
// stream uses them, and the damage tests depend on that.
void fixed_symbol(bit_writer& w, int symbol) {
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

// A fixed block of the given literal/length symbols (and the distance codes after lengths).
bytes fixed_block(const std::vector<std::pair<int, int>>& symbols) {
    bit_writer w;
    w.put(1, 1);
    // Type 1 is the fixed block; the bit before it marks the block as the last.
    w.put(1, 2);
    for (const auto& [symbol, distance_code] : symbols) {
        fixed_symbol(w, symbol);
        // The second number counts only for length symbols. Extra bits are not written, so a valid
        // length must be one without them, such as 257 for 3 bytes, and a valid distance code must
        // be 0 to 3.
        if (symbol > 256) w.code(distance_code, 5);
    }
    return w.out;
}

// The canonical code of each symbol for the given lengths.
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
    std::array<int, 16> count{}, next{};
    for (int l : lengths) ++count[l];
    // Length 0 marks a symbol with no code. Counting those would shift every code that follows.
    count[0] = 0;
    // The first code of each length is the one after the last shorter code, with a zero appended.
    // Lengths {1, 2, 2} give next[1] = 0 and next[2] = (0 + 1) << 1 = 2, so the codes are 0, 10
    // and 11. Over-full sets are not refused here, because the damage tests need to write them.
    for (int bits = 1, code = 0; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = static_cast<uint32_t>(next[lengths[s]]++);
    return codes;
}

using sends = std::vector<std::pair<int, int>>;  // code-length symbols and the value of their extra bits

// The code-length code the hand-made blocks use: lengths 0, 1 and 2 and the repeats 16 and 18.
std::vector<int> usual_lengths_code() {
    // Three codes of 2 bits and two of 3 bits fill the code exactly: 3/4 + 2/8 = 1. Blocks that
    // use it can send no code length above 2, so a test that needs longer ones must supply its own
    // lengths_code.
    std::vector<int> cl(19, 0);
    cl[0] = cl[1] = cl[2] = 2;
    cl[16] = cl[18] = 3;
    return cl;
}

// The lengths sent as they are, runs of zeros as repeats.
sends as_sends(const std::vector<int>& lengths) {
    sends out;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        // Symbol 18 stands for 11 to 138 zeros, with the count less 11 in its extra bits; shorter
        // runs go out one zero at a time. The 158 zeros between 'a' and end of block become 138
        // and 20, that is {18, 127} and {18, 9}.
        if (run >= 11) {
            out.push_back({18, static_cast<int>(run - 11)});
            i += run;
        } else {
            out.push_back({lengths[i++], 0});
        }
    }
    return out;
}

// A final dynamic block: the counts, the code-length code, the code lengths; then the block's own
// symbols and distance codes follow through `codes`.
struct dynamic_block {
    // These lengths serve both to write the header and to work out the codes in symbol() and
    // distance(), so they must not change once header() has run.
    std::vector<int> litlen, dist;  // code lengths by symbol
    // Replaced before header() by the tests that damage the code-length code itself.
    std::vector<int> lengths_code = usual_lengths_code();
    bit_writer w;

    // Nothing is written yet. header() must come first, then the symbols in stream order; each
    // returns the block so that calls can be chained.
    dynamic_block(std::vector<int> lit, std::vector<int> distances)
        : litlen(std::move(lit)), dist(std::move(distances)) {}
    // Writes whatever it is given: the counts can be overridden and need not agree with the
    // lengths sent, which is how the damage tests build impossible headers. A negative count means
    // the size of the vector.
    dynamic_block& header(const sends& s, int lit_count = -1, int dist_count = -1) {
        w.put(1, 1);
        w.put(2, 2);
        // The counts are stored less their minimum: 258 literal/length codes are sent as 1 and 287
        // as 30, which still fits in 5 bits though it is over the permitted 286.
        w.put((lit_count < 0 ? static_cast<int>(litlen.size()) : lit_count) - 257, 5);
        w.put((dist_count < 0 ? static_cast<int>(dist.size()) : dist_count) - 1, 5);
        // All 19 code-length lengths are sent, so this field is 15 whichever of them are zero.
        w.put(19 - 4, 4);
        // The order DEFLATE prescribes for these lengths. Writing them by symbol number would give
        // the reader another code.
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int symbol : order) w.put(lengths_code[symbol], 3);
        const std::vector<uint32_t> cl = canonical(lengths_code);
        for (const auto& [symbol, extra] : s) {
            w.code(cl[symbol], lengths_code[symbol]);
            // The repeats carry extra bits right after their code: 2 for symbol 16 and 7 for
            // symbol 18.
            if (symbol == 16) w.put(extra, 2);
            if (symbol == 18) w.put(extra, 7);
        }
        return *this;
    }
    dynamic_block& header() {
        // DEFLATE sends the two sets of lengths as one sequence, so a run of zeros may cross from
        // the first into the second.
        std::vector<int> all = litlen;
        all.insert(all.end(), dist.begin(), dist.end());
        return header(as_sends(all));
    }
    // The symbol needs a length above zero; without one no bits would be written and the stream
    // would simply lack it.
    dynamic_block& symbol(int s) {
        w.code(canonical(litlen)[s], litlen[s]);
        return *this;
    }
    // No extra bits follow, which suits distance codes 0 to 3, the distances 1 to 4. Higher ones
    // need their extra bits from raw().
    dynamic_block& distance(int d) {
        w.code(canonical(dist)[d], dist[d]);
        return *this;
    }
    // For bits that no defined code produces, lowest bit first.
    dynamic_block& raw(uint32_t value, int count) {
        w.put(value, count);
        return *this;
    }
};

// Literal/length code lengths: 258 symbols, the given ones set.
std::vector<int> litlen_with(std::initializer_list<std::pair<int, int>> set) {
    // 258 entries reach up to symbol 257, the first length symbol, so higher symbols cannot be set
    // here.
    std::vector<int> l(258, 0);
    for (const auto& [symbol, length] : set) l[symbol] = length;
    return l;
}

// 'a' one bit, end of block and length 3 two bits each.
std::vector<int> a_end_and_3() { return litlen_with({{'a', 1}, {256, 2}, {257, 2}}); }

// Joins on whole bytes, so the left stream must end at a byte edge. A stored block does; after a
// Huffman block that is not the last, its padding bits would be read as the next block's header.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes stored_block(bool last, const std::string& content) {
    bit_writer w;
    w.put(last, 1);
    w.put(0, 2);
    const auto n = static_cast<uint16_t>(content.size());
    // The length, low byte first, then its complement as the check: "xy" gives 02 00 FD FF. The
    // first byte() call also skips the rest of the header byte, as the format requires. The
    // content must stay below 65536 bytes for the length to fit.
    for (uint8_t b : {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)}) w.byte(b);
    for (char c : content) w.byte(static_cast<uint8_t>(c));
    return w.out;
}

TEST(inflate, hand_made_streams_of_each_block_kind) {
    struct good {
        const char* what;
        bytes stream;
        std::string content;
    };
    // In the "aaaa" case a copy of 3 bytes from distance 1 reads bytes it has just written, so it
    // must go byte by byte. The distance sets {1} and {0} are not full codes, but DEFLATE allows a
    // single one-bit distance code and a block without distances.
    const good cases[] = {
        {"a fixed block with nothing in it", fixed_block({{256, 0}}), ""},
        {"a run copied from one byte back, with a single one-bit distance code",
         dynamic_block(a_end_and_3(), {1}).header().symbol('a').symbol(257).distance(0).symbol(256).w.out, "aaaa"},
        {"literals only, with no distance code at all",
         dynamic_block(a_end_and_3(), {0}).header().symbol('a').symbol('a').symbol(256).w.out, "aa"},
        {"a stored block, then a fixed one, then bytes that are not read",
         stored_block(false, "xy") + fixed_block({{'z', 0}, {256, 0}}) + of("junk"), "xyz"},
    };
    for (const good& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        std::string reason;
        ASSERT_TRUE(inflate_raw(c.stream.data(), c.stream.size(), SIZE_MAX, out, reason)) << reason;
        EXPECT_EQ(text(out), c.content);
    }
}

TEST(inflate, damaged_streams_are_refused_with_their_reason) {
    // Only fills the constructor; the case that uses it overrides the counts to 258 + 1 = 259
    // lengths. Its two repeats of 138 zeros make 276, which runs past them.
    std::vector<int> lengths_259(259, 0);
    // Sends a single code length after the code-length code. The refusal must come from the code
    // itself, before the reader misses the remaining lengths.
    const auto with_lengths_code = [](std::vector<int> cl) {
        dynamic_block b(a_end_and_3(), {1});
        b.lengths_code = std::move(cl);
        return b.header(sends{{0, 0}}).w.out;
    };
    std::vector<int> cl_overfull(19, 0), cl_short(19, 0), cl_single(19, 0);
    // Three codes of one bit need 3/2 of the space, two of two bits fill 1/2, and a lone one-bit
    // code also fills 1/2. The last is refused here although a distance code of the same shape is
    // accepted.
    cl_overfull[0] = cl_overfull[1] = cl_overfull[2] = 1;
    cl_short[0] = cl_short[1] = 2;
    cl_single[0] = 1;
    // The whole stream is 115 bits, or 15 bytes. The case that keeps 12 bytes, 96 bits, ends after
    // lengths for 97 + 1 + 138 = 236 of the 259 symbols, so the cut falls within the code lengths.
    bytes good_dynamic = dynamic_block(a_end_and_3(), {1}).header().symbol('a').symbol(256).w.out;
    struct bad {
        const char* what;
        bytes stream;
        std::string reason;
    };
    // Each stream carries one kind of damage, and the exact reason is compared, so the order of
    // the reader's checks matters. The trailing raw(0, 16) gives the reader enough bits to look up
    // the undefined code; without them it could report short input instead.
    const bad cases[] = {
        {"nothing at all", {}, "input cut short"},
        {"block type 3", bytes{0x07}, "block type 3 is not valid"},
        {"a stored length that fails its check", bytes{0x01, 0x05, 0x00, 0x00, 0x00, 'a'},
         "a stored block's length does not match its check"},
        {"a stored block cut short", bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, "input cut short"},
        {"a fixed block with no end", fixed_block({{'a', 0}, {'b', 0}}), "input cut short"},
        {"length code 286", fixed_block({{'a', 0}, {286, 0}}), "length code 286 is not valid"},
        {"length code 287", fixed_block({{287, 0}}), "length code 287 is not valid"},
        {"distance code 30", fixed_block({{'a', 0}, {257, 30}}), "distance code 30 is not valid"},
        {"distance code 31", fixed_block({{'a', 0}, {257, 31}}), "distance code 31 is not valid"},
        {"a distance before the start", fixed_block({{'a', 0}, {257, 1}, {256, 0}}),
         "distance 2 goes back before the start of the output"},
        {"a distance into nothing", fixed_block({{257, 0}, {256, 0}}),
         "distance 1 goes back before the start of the output"},
        {"287 literal/length codes", dynamic_block(a_end_and_3(), {1}).header({}, 287).w.out,
         "287 literal/length codes, more than 286"},
        {"31 distance codes", dynamic_block(a_end_and_3(), {1}).header({}, 258, 31).w.out,
         "31 distance codes, more than 30"},
        {"an over-subscribed code-length code", with_lengths_code(cl_overfull),
         "the code length code is over-subscribed"},
        {"an incomplete code-length code", with_lengths_code(cl_short), "the code length code is incomplete"},
        {"a code-length code of a single code", with_lengths_code(cl_single), "the code length code is incomplete"},
        {"an over-subscribed literal/length code",
         dynamic_block(litlen_with({{'a', 1}, {256, 1}, {257, 1}}), {1}).header().w.out,
         "the literal/length code is over-subscribed"},
        {"an incomplete literal/length code", dynamic_block(litlen_with({{'a', 1}, {256, 2}}), {1}).header().w.out,
         "the literal/length code is incomplete"},
        {"no end-of-block code", dynamic_block(litlen_with({{'a', 1}, {'b', 1}}), {1}).header().w.out,
         "the block has no end-of-block code"},
        {"an over-subscribed distance code", dynamic_block(a_end_and_3(), {1, 1, 1}).header().w.out,
         "the distance code is over-subscribed"},
        {"an incomplete distance code", dynamic_block(a_end_and_3(), {2, 2}).header().w.out,
         "the distance code is incomplete"},
        {"a repeat before any length", dynamic_block(a_end_and_3(), {1}).header(sends{{16, 0}}).w.out,
         "a code length repeat comes before any code length"},
        {"a repeat past the last length",
         dynamic_block(lengths_259, {}).header(sends{{18, 127}, {18, 127}}, 258, 1).w.out,
         "a code length repeat runs past the last code"},
        {"a code the literal/length code leaves out",
         dynamic_block(litlen_with({{256, 1}}), {1}).header().raw(1, 1).raw(0, 16).w.out,
         "a literal/length code the block does not define"},
        {"a distance where the block has none",
         dynamic_block(a_end_and_3(), {0}).header().symbol('a').symbol(257).raw(0, 16).w.out,
         "a distance code the block does not define"},
        {"a dynamic block cut in its code lengths", bytes(good_dynamic.begin(), good_dynamic.begin() + 12),
         "input cut short"},
    };
    // The good stream the cut one comes from is sound, so the cut alone is what fails.
    std::vector<uint8_t> out;
    std::string reason;
    ASSERT_TRUE(inflate_raw(good_dynamic.data(), good_dynamic.size(), SIZE_MAX, out, reason)) << reason;
    ASSERT_EQ(text(out), "a");
    for (const bad& c : cases) {
        SCOPED_TRACE(c.what);
        // Old content and an empty reason show that a failure clears the output and sets its own
        // reason, instead of leaving what the previous case left there.
        out.assign(5, 'q');
        reason.clear();
        EXPECT_FALSE(inflate_raw(c.stream.data(), c.stream.size(), SIZE_MAX, out, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(out.empty());
    }
}

// The first stream is damaged at its third symbol: a limit of 2 stops before it and succeeds,
// while a limit of 3 needs that symbol and fails with no output. In the second, a limit of 2 ends
// inside the copied run.
TEST(inflate, damage_beyond_the_limit_is_never_read) {
    const bytes stream = fixed_block({{'a', 0}, {'b', 0}, {286, 0}});
    const bytes run = dynamic_block(a_end_and_3(), {1}).header().symbol('a').symbol(257).distance(0).symbol(256).w.out;
    struct cut {
        // Points at the streams above, which must outlive the table.
        const bytes* stream;
        size_t limit;
        bool ok;
        std::string content;
    };
    for (const cut& c :
         {cut{&stream, 2, true, "ab"}, cut{&stream, 3, false, ""}, cut{&run, 2, true, "aa"}, cut{&run, 0, true, ""}}) {
        SCOPED_TRACE(c.limit);
        std::vector<uint8_t> out;
        std::string reason;
        EXPECT_EQ(inflate_raw(c.stream->data(), c.stream->size(), c.limit, out, reason), c.ok) << reason;
        EXPECT_EQ(text(out), c.content);
    }
}

}  // namespace

/*
 * Reads the headers of three kinds of saved game into one save_header, and the palette out of a
 * group file. The DOS reader draws records through record_reader, which unpacks blocks with
 * lzw_block and undoes the differences; the EDuke32 reader picks fields at fixed offsets; the Raze
 * reader fetches zip members through a callback and parses info.json with json_members. Each
 * reader returns early with `why` set and `ok` still false when the header does not read. A
 * picture that fails to read does not undo `ok`.
 */
#include "files/save_header.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/le_bytes.h"
#include "files/zip_member.h"

namespace {

// The versions whose header the released game reads (1.4, 1.5 and the shareware 1.3); others say
// which they are.
bool known_version(uint32_t v) { return v == 116 || v == 117 || v == 28; }

// Bounds both the output of one block and the largest record that is read whole.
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
    // A stored block holds its bytes right after the four-byte head.
    if (strings == 0) {
        if (length > size - 4) return false;
        std::memcpy(out.data(), in + 4, length);
        return true;
    }
    // The strings form a tree: prefix[c] is the string that c extends and first[c] the byte it
    // adds, which is the first byte of the string that followed. The two spare places leave room
    // for the entry being built at `current`.
    std::vector<uint16_t> first(strings + 2), prefix(strings + 2);
    std::vector<uint8_t> stack;
    for (int i = 0; i < 256 && static_cast<size_t>(i) < first.size(); ++i)
        first[i] = prefix[i] = static_cast<uint16_t>(i);
    // Codes 0 to 255 stand for single bytes, so new strings start at 256, and the count in the
    // head includes those 256: a count of 258 means two codes. `bit` starts at 32, behind the
    // four-byte head.
    size_t current = 256, bits = 8, top = 256, bit = 32, at = 0;
    // Bytes past the end read as 0, so the four-byte window can slide over the end of the input
    // without a test for each byte.
    auto byte_at = [&](size_t i) -> uint32_t { return i < size ? in[i] : 0; };
    do {
        const size_t p = bit >> 3;
        const uint32_t word = byte_at(p) | byte_at(p + 1) << 8 | byte_at(p + 2) << 16 | byte_at(p + 3) << 24;
        size_t code = (word >> (bit & 7)) & (top - 1);
        bit += bits;
        // The highest code possible now is current - 1. If the low bits exceed that value's low
        // bits, the top bit must be 0 and was not stored, so one bit goes back to the stream. With
        // current = 257 the highest code is 256, so a nine-bit read whose low eight bits are not 0
        // was really an eight-bit code.
        if ((code & ((top >> 1) - 1)) > ((current - 1) & ((top >> 1) - 1))) {
            code &= (top >> 1) - 1;
            --bit;
        }
        // Requiring code < current makes each prefix smaller than its own index, so the walk below
        // steps down to a single byte and ends. The other tests keep the table write in bounds and
        // stop codes made of the zeros past the input.
        if (code >= current || current >= prefix.size() || (bit >> 3) > size + 4) return false;
        prefix[current] = static_cast<uint16_t>(code);
        stack.clear();
        // Walking the prefixes yields the string from its last byte to its second; what remains in
        // `code` is its first byte, so the stack is written out in reverse after it.
        while (code >= 256) {
            stack.push_back(static_cast<uint8_t>(first[code]));
            code = prefix[code];
        }
        if (at + stack.size() + 1 > length) return false;
        out[at++] = static_cast<uint8_t>(code);
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) out[at++] = *it;
        // This string's first byte completes the entry begun one round earlier. In the first round
        // that touches place 255, which is harmless because `first` is read for codes from 256 up.
        first[current - 1] = static_cast<uint16_t>(code);
        // A provisional value for the case where the next code names this very entry before it is
        // complete: that string then ends in the byte it starts with.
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

    // Each call starts on a fresh block and drops what was left of the last one, so calls must
    // follow the fields in the order they were saved, with the same record sizes.
    bool read(void* target, size_t record, size_t count) {
        // A record larger than a block is read as single bytes, each then a difference from the
        // byte before it.
        if (record > block_limit) {
            count *= record;
            record = 1;
        }
        uint8_t* p = static_cast<uint8_t*>(target);
        if (!next_block()) return false;
        for (size_t i = 0; i < count; ++i) {
            if (at_ >= block_.size() && !next_block()) return false;
            // A record does not run across two blocks; too few bytes left in this one is an error.
            if (block_.size() - at_ < record) return false;
            // Sums wrap at 256: a byte of 250 above a difference of 10 gives 4. The first record
            // has none before it and is stored as it is.
            for (size_t j = 0; j < record; ++j)
                p[i * record + j] = static_cast<uint8_t>((i == 0 ? 0 : p[(i - 1) * record + j]) + block_[at_ + j]);
            at_ += record;
        }
        return true;
    }

private:
    // Each block is preceded by its packed length in two bytes. pos_ stays at or below size_,
    // which keeps the subtractions from wrapping.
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

// Takes the bits as signed, so FF FF FF FF reads as -1.
int32_t as_int(const uint8_t (&b)[4]) { return static_cast<int32_t>(le32(b)); }

// A name from a fixed field: up to its first NUL, anything below a blank shown as '?'.
std::string field_text(const char* p, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && p[i] != '\0'; ++i) text += static_cast<unsigned char>(p[i]) >= ' ' ? p[i] : '?';
    return text;
}

// The top-level members of a JSON object, as Raze writes info.json: each key with its value's
// text (a string unescaped, anything else as written). Nested values are skipped whole; text past
// a fault is not read.
class json_members {
public:
    // Parses everything at once. Members read before a fault stay available to find().
    explicit json_members(const std::string& text) : t_(text) {
        skip_blanks();
        if (!take('{')) return;
        for (;;) {
            skip_blanks();
            std::string key, value;
            if (!string_at(key)) return;
            skip_blanks();
            if (!take(':')) return;
            skip_blanks();
            if (!value_at(value)) return;
            members_.emplace_back(std::move(key), std::move(value));
            skip_blanks();
            if (!take(',')) return;
        }
    }
    // The first of several equal keys wins. The pointer leads into this object and lasts no longer
    // than it does.
    const std::string* find(const char* key) const {
        for (const auto& [k, v] : members_)
            if (k == key) return &v;
        return nullptr;
    }

private:
    void skip_blanks() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
    }
    bool take(char c) {
        if (at_ >= t_.size() || t_[at_] != c) return false;
        ++at_;
        return true;
    }
    // A string; \uXXXX beyond ASCII becomes '?'.
    bool string_at(std::string& out) {
        if (!take('"')) return false;
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= t_.size()) return false;
            const char e = t_[at_++];
            if (e == 'u') {
                if (t_.size() - at_ < 4) return false;
                const unsigned long code = std::strtoul(t_.substr(at_, 4).c_str(), nullptr, 16);
                at_ += 4;
                out += code >= ' ' && code < 0x7F ? static_cast<char>(code) : '?';
            } else {
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        }
        return false;
    }
    // Takes a value up to the comma or closing bracket at its own level: from [1,2], "b":3 it
    // returns "[1,2]". Text that ends inside a bracket is a failure.
    bool value_at(std::string& out) {
        if (at_ < t_.size() && t_[at_] == '"') return string_at(out);
        int depth = 0;
        const size_t start = at_;
        for (; at_ < t_.size(); ++at_) {
            const char c = t_[at_];
            // Strings inside a nested value are stepped over as a unit, so that brackets and
            // commas in them do not count.
            if (c == '"') {
                std::string ignored;
                if (!string_at(ignored)) return false;
                // string_at stops behind the closing quote; stepping back offsets the loop's own
                // ++at_.
                --at_;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        out = t_.substr(start, at_ - start);
        while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r' || out.back() == '\t'))
            out.pop_back();
        return depth == 0 && !out.empty();
    }

    // A reference, not a copy: the constructor alone may use it, as read_raze_save passes a
    // temporary that is gone right after. find() works on the copies in members_.
    const std::string& t_;
    size_t at_ = 0;
    std::vector<std::pair<std::string, std::string>> members_;
};

// "E2L7" (any case) as episode and level counted from 0; false for any other label.
bool episode_level(const std::string& label, int32_t& episode, int32_t& level) {
    int e = 0, l = 0;
    char end = 0;
    // The skipped letters do not count, so 2 means both numbers and nothing behind them. "E2L7"
    // gives 1 and 6; "E2L7x" also fills `end`, returns 3 and is refused.
    if (std::sscanf(label.c_str(), "%*1[eE]%d%*1[lL]%d%c", &e, &l, &end) != 2 || e < 1 || e > 9 || l < 1 || l > 99)
        return false;
    episode = e - 1;
    level = l - 1;
    return true;
}

constexpr size_t eduke32_header_bytes = 328;
constexpr int raze_min_version = 21;  // older saves Raze itself no longer loads
constexpr size_t info_limit = 64 * 1024, picture_limit = 4u << 20;

}  // namespace

save_header read_dos_save(const uint8_t* data, size_t size) {
    save_header h;
    record_reader r(data, size);
    uint8_t v[4], players[4], episode[4], level[4], skill[4];
    // One byte more than the record of 19, so the name ends in a NUL even when the record is full.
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
    // The order of these reads is the layout of the file, and each field lies in a block of its
    // own.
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
    // 160 bytes a record, 100 records: each row is stored as its difference from the row above. A
    // failure leaves the picture empty and the header valid.
    if (r.read(picture.data(), save_picture_width, save_picture_height)) h.picture = std::move(picture);
    h.ok = true;
    return h;
}

bool read_group_palette(const read_at_function& read, uint8_t (&palette)[768]) {
    uint8_t head[16];
    if (!read(0, head, sizeof head) || std::memcmp(head, "KenSilverman", 12) != 0) return false;
    const uint64_t count = le32(head + 12);
    // Also bounds the walk through the directory below.
    if (count > 1u << 20) return false;  // no group holds that many
    // Entries give sizes but no offsets, so a member's place is the sum of the sizes before it.
    // With 2 entries the data starts at 48; after a first member of 100 bytes the second lies at
    // 148.
    uint64_t offset = 16 + count * 16;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!read(16 + i * 16, entry, sizeof entry)) return false;
        // A name of full length has no NUL in its 12 bytes; the 13th supplies it.
        char name[13] = {};
        std::memcpy(name, entry, 12);
        if (strcasecmp(name, "PALETTE.DAT") == 0) return le32(entry + 12) >= 768 && read(offset, palette, 768);
        offset += le32(entry + 12);
    }
    return false;
}

save_header read_eduke32_save(const uint8_t* data, size_t size) {
    save_header h;
    if (size < 11 || (std::memcmp(data, "E32SAVEGAME", 11) != 0 && std::memcmp(data, "EDuke32SAVE", 11) != 0)) {
        h.why = "not an EDuke32 save";
        return h;
    }
    if (std::memcmp(data, "EDuke32SAVE", 11) == 0) {
        h.why = "an older EDuke32 save, not read";
        return h;
    }
    // The fields below reach up to byte 72 + 224 = 296, so this one test covers every read.
    if (size < eduke32_header_bytes) {
        h.why = "header cut short";
        return h;
    }
    const uint8_t major = data[11], minor = data[12];
    if (major != 1 || minor != 7) {
        h.why = "EDuke32 save format " + std::to_string(major) + "." + std::to_string(minor) + " not read";
        return h;
    }
    h.version = le16(data + 14);
    h.name = field_text(reinterpret_cast<const char*>(data + 36), 32);
    h.players = data[68];
    h.episode = data[69];
    h.level = data[70];
    h.skill = data[71];
    h.map = field_text(reinterpret_cast<const char*>(data + 72), 224);
    h.no_picture = "EDuke32's picture is not drawn";
    h.ok = true;
    return h;
}

save_header read_raze_save(const zip_member_reader& member) {
    save_header h;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!member("info.json", info_limit, bytes, why)) {
        h.why = "not a Raze save: " + why;
        return h;
    }
    const json_members info(std::string(bytes.begin(), bytes.end()));
    const std::string* engine = info.find("Engine");
    const std::string* version = info.find("Save Version");
    if (engine == nullptr || version == nullptr) {
        h.why = "info.json without its engine and version";
        return h;
    }
    if (*engine != "Raze.Duke") {
        h.why = "a save of " + engine->substr(0, 30) + ", not of this game";
        return h;
    }
    char* end = nullptr;
    const long v = std::strtol(version->c_str(), &end, 10);
    // Refuses a value without digits, with anything behind them, or out of range. A number too
    // large for strtol comes back as its limit and fails the upper bound.
    if (end == version->c_str() || *end != '\0' || v < raze_min_version || v > 1000000) {
        h.why = "Raze save version " + version->substr(0, 12) + " not read";
        return h;
    }
    h.version = static_cast<uint32_t>(v);
    auto text = [&](const char* key, size_t limit) {
        const std::string* value = info.find(key);
        return value == nullptr ? std::string() : field_text(value->c_str(), std::min(limit, value->size()));
    };
    h.name = text("Title", 40);
    h.map = text("Map Label", 40);
    if (h.map.empty()) h.map = text("Map File", 60);
    h.when = text("Creation Time", 40);
    // Fixed values: nothing is looked up in info.json for these two, and -1 marks the skill as
    // unknown.
    h.players = 1;
    h.skill = -1;
    // episode_level sets both numbers or neither, so a map that is no such label leaves both at -1
    // and `map` has to name it.
    if (!episode_level(h.map, h.episode, h.level)) h.episode = h.level = -1;
    h.ok = true;
    // `bytes` and `why` are used again here; the fields are already copied, and the reason goes
    // into no_picture because the save itself has been read.
    if (!member("savepic.png", picture_limit, bytes, why))
        h.no_picture = "no picture: " + why;
    else if (!decode_png(bytes.data(), bytes.size(), h.photo, why, 512))
        h.no_picture = "no picture: " + why;
    return h;
}

save_header read_raze_save_bytes(const uint8_t* data, size_t size) {
    // The callback refers to this call's arguments, so it must not outlive the call;
    // read_raze_save uses it while running and keeps no copy.
    return read_raze_save([&](const char* name, size_t limit, std::vector<uint8_t>& bytes, std::string& why) {
        return zip_read_member_bytes(data, size, name, limit, bytes, why);
    });
}

save_header read_raze_save_file(const char* dos_path) {
    return read_raze_save([&](const char* name, size_t limit, std::vector<uint8_t>& bytes, std::string& why) {
        return zip_read_member(dos_path, name, limit, bytes, why);
    });
}

// The ports' saved-game headers, from files laid out as their source writes them: EDuke32's packed
// header, Raze's zip of info.json and savepic.png; and the PNG reader under hostile sizes.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/png_image.h"
#include "files/save_header.h"

namespace {

using bytes = std::vector<uint8_t>;

// Low byte first, as zip wants its numbers. put32 builds on this, so the signature 0x04034b50
// comes out as 50 4B 03 04, the letters PK and two small bytes. Bits above the sixteenth are
// dropped.
void put16(bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// EDuke32's savehead_t of format 1.7 (328 bytes), the screenshot offset and some state behind it.
bytes esv(const char* magic, uint8_t major, uint8_t minor, const char* name, int volume, int level, int skill) {
    bytes b(328 + 4 + 100, 0);
    // Copies 11 bytes without a terminator, so a magic passed in needs at least 11 characters.
    std::memcpy(b.data(), magic, 11);
    b[11] = major;
    b[12] = minor;
    b[13] = 8;
    b[14] = 0x48;  // byte version 328
    b[15] = 0x01;
    // The name field runs from 36 to 67. The buffer starts as zeros, so a name of up to 31
    // characters keeps its NUL; a longer one would run into the bytes set next.
    std::memcpy(b.data() + 36, name, std::strlen(name));
    b[68] = 1;
    b[69] = static_cast<uint8_t>(volume);
    b[70] = static_cast<uint8_t>(level);
    b[71] = static_cast<uint8_t>(skill);
    std::memcpy(b.data() + 72, "mymap.map", 9);
    return b;
}

TEST(EDuke32SaveHeader, FieldsAndWhatDoesNotRead) {
    const bytes good = esv("E32SAVEGAME", 1, 7, "before the boss", 1, 6, 3);
    const save_header h = read_eduke32_save(good.data(), good.size());
    ASSERT_TRUE(h.ok) << h.why;
    EXPECT_EQ(h.name, "before the boss");
    EXPECT_EQ(h.episode, 1);
    EXPECT_EQ(h.level, 6);
    EXPECT_EQ(h.skill, 3);
    EXPECT_EQ(h.map, "mymap.map");
    EXPECT_EQ(h.version, 328u);
    EXPECT_FALSE(h.no_picture.empty());

    bytes unterminated = good;
    // Fills from 36 up to the header's end: 36 + 32 + 4 + 224 + 32 = 328. Magic and version stay
    // intact, so the file still reads and the field widths alone can end the texts.
    std::memset(unterminated.data() + 36, 'x', 32 + 4 + 224 + 32);  // no NUL in any text field
    const struct {
        const char* what;
        bytes file;
        const char* why;
    } cases[] = {
        {"cut", bytes(good.begin(), good.begin() + 200), "header cut short"},
        {"older layout", esv("EDuke32SAVE", 1, 4, "x", 0, 0, 0), "an older EDuke32 save, not read"},
        {"another format", esv("E32SAVEGAME", 1, 8, "x", 0, 0, 0), "EDuke32 save format 1.8 not read"},
        {"no save", bytes(500, 'A'), "not an EDuke32 save"},
        {"empty", bytes(), "not an EDuke32 save"},
    };
    // The reasons are compared whole. The cut file has a valid magic and version but 200 of 328
    // bytes, so it must be told apart from a file that is no save. For the empty one data() may be
    // null.
    for (const auto& c : cases) {
        const save_header bad = read_eduke32_save(c.file.data(), c.file.size());
        EXPECT_FALSE(bad.ok) << c.what;
        EXPECT_EQ(bad.why, c.why) << c.what;
    }
    const save_header long_name = read_eduke32_save(unterminated.data(), unterminated.size());
    ASSERT_TRUE(long_name.ok);
    EXPECT_EQ(long_name.name.size(), 32u) << "the name stops at its field";
    EXPECT_EQ(long_name.map.size(), 224u);
}

// ---- PNG and zip as Raze writes them ----

void chunk(bytes& png, const char* type, const bytes& body) {
    // PNG numbers are big-endian. The length counts the body alone, while the checksum covers type
    // and body, which is why both are joined in `typed` first.
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(n >> s));
    bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(crc >> s));
}

bytes be(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// An RGB picture: the left half red, the right half blue; rows filtered by `filter` (0..4).
bytes png(uint32_t width, uint32_t height, int filter = 1, uint32_t claimed_width = 0) {
    // `claimed_width` goes into the header alone and the rows are still built from `width`, so a
    // file can lie about its size while its checksums stay right. Zero means no lie.
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes head = be(claimed_width ? claimed_width : width);
    for (uint8_t b : be(height)) head.push_back(b);
    head.insert(head.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", head);
    bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // The filter number is written even when no such filter is applied here: 9 gives a
        // well-formed file with a row type the decoder must refuse.
        raw.push_back(static_cast<uint8_t>(filter));
        // With filter 1 the finished row is differenced from its last byte backwards, so the byte
        // three places before is still the original. In a row of ten pixels byte 15, the red of
        // the first blue pixel, becomes 0 - 200, stored as 56.
        bytes row;
        for (uint32_t x = 0; x < width; ++x) {
            const bytes pixel = x < width / 2 ? bytes{200, 0, 0} : bytes{0, 0, 200};
            row.insert(row.end(), pixel.begin(), pixel.end());
        }
        // Filter 1 (Sub) stores each byte less the one a pixel before; 0 stores it as is.
        for (size_t i = row.size(); filter == 1 && i-- > 3;) row[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives room for the worst case. `size` goes in as that room and comes back as
    // the length used, so the buffer must be cut to it before it becomes a chunk.
    bytes packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

// A zip of stored members.
bytes zip(const std::vector<std::pair<std::string, bytes>>& members) {
    // Local headers and data go to `z` while the directory records collect in `central`, which is
    // appended once the last member is written.
    bytes z, central;
    for (const auto& [name, data] : members) {
        const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        // Taken before the local header is written, since the directory record must point at that
        // header's start.
        const uint32_t at = static_cast<uint32_t>(z.size());
        put32(z, 0x04034b50);
        put16(z, 20), put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0x21);
        // A stored member has the same packed and unpacked size, hence the size twice.
        put32(z, crc), put32(z, static_cast<uint32_t>(data.size())), put32(z, static_cast<uint32_t>(data.size()));
        put16(z, static_cast<uint32_t>(name.size())), put16(z, 0);
        z.insert(z.end(), name.begin(), name.end());
        z.insert(z.end(), data.begin(), data.end());
        put32(central, 0x02014b50);
        put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0x21);
        put32(central, crc), put32(central, static_cast<uint32_t>(data.size())),
            put32(central, static_cast<uint32_t>(data.size()));
        put16(central, static_cast<uint32_t>(name.size())), put16(central, 0), put16(central, 0), put16(central, 0),
            put16(central, 0);
        put32(central, 0), put32(central, at);
        central.insert(central.end(), name.begin(), name.end());
    }
    const uint32_t dir_at = static_cast<uint32_t>(z.size());
    z.insert(z.end(), central.begin(), central.end());
    // The end record comes last and leads a reader back to the directory by its size and the
    // offset saved before appending.
    put32(z, 0x06054b50);
    put16(z, 0), put16(z, 0), put16(z, static_cast<uint32_t>(members.size())),
        put16(z, static_cast<uint32_t>(members.size()));
    put32(z, static_cast<uint32_t>(central.size())), put32(z, dir_at), put16(z, 0);
    return z;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// `version` is inserted without quotes, so a caller can pass a number or a quoted string. The
// default title carries JSON escapes that must be undone on reading, and the nested "Title" must
// not replace the outer one.
std::string info(const char* engine, const char* version, const char* title = "by the \\\"red\\\" door") {
    return std::string("{\n\t\"Software\": \"Raze 1.9\",\n\t\"Save Version\": ") + version + ",\n\t\"Engine\": \"" +
        engine +
        "\",\n\t\"Game Resource\": \"DUKE3D.GRP\",\n\t\"Map Name\": \"Hollywood\",\n\t\"Creation Time\": \"Sat Jun 1 "
        "12:00:00 2024\",\n\t\"Title\": \"" +
        title +
        "\",\n\t\"Map File\": \"file://mymap.map\",\n\t\"Map Label\": \"E1L3\",\n\t\"Nested\": {\"Title\": \"no\"}\n}";
}

TEST(RazeSaveHeader, FieldsAndPicture) {
    // The picture comes before info.json here and after it in the other test, so members must be
    // found by name and not by place.
    const bytes save = zip({{"savepic.png", png(240, 180)}, {"info.json", text(info("Raze.Duke", "23"))}});
    const save_header h = read_raze_save_bytes(save.data(), save.size());
    ASSERT_TRUE(h.ok) << h.why;
    EXPECT_EQ(h.name, "by the \"red\" door");
    EXPECT_EQ(h.map, "E1L3");
    // The label counts from one and the header from zero: E1L3 gives episode 0, level 2. The
    // EDuke32 test gets its numbers back as stored.
    EXPECT_EQ(h.episode, 0);
    EXPECT_EQ(h.level, 2);
    EXPECT_EQ(h.when, "Sat Jun 1 12:00:00 2024");
    EXPECT_EQ(h.version, 23u);
    // These stop the test on a wrong size, before the pixel indexes below could reach outside the
    // buffer.
    ASSERT_EQ(h.photo.width, 240);
    ASSERT_EQ(h.photo.height, 180);
    EXPECT_EQ(h.photo.rgb[0], 200);                        // red at the left
    EXPECT_EQ(h.photo.rgb[(180 * 240 - 1) * 3 + 2], 200);  // blue at the right
}

TEST(RazeSaveHeader, WhatDoesNotReadSaysWhy) {
    const bytes pic = png(240, 180);
    const struct {
        const char* what;
        bytes file;
        const char* why;
    } cases[] = {
        {"no zip", text("plain text, no zip at all"), "not a Raze save: "},
        {"no info", zip({{"savepic.png", pic}}), "not a Raze save: "},
        {"another game", zip({{"info.json", text(info("Raze.Blood", "23"))}}),
         "a save of Raze.Blood, not of this game"},
        {"too old", zip({{"info.json", text(info("Raze.Duke", "20"))}}), "Raze save version 20 not read"},
        {"no number", zip({{"info.json", text(info("Raze.Duke", "\"x\""))}}), "Raze save version x not read"},
        {"cut json", zip({{"info.json", text(info("Raze.Duke", "23").substr(0, 40))}}),
         "info.json without its engine and version"},
    };
    // Just the beginning is compared, so a reason may go on with details after the given text. The
    // JSON cut at 40 characters ends inside the key "Save Version", before any value.
    for (const auto& c : cases) {
        const save_header h = read_raze_save_bytes(c.file.data(), c.file.size());
        EXPECT_FALSE(h.ok) << c.what;
        EXPECT_EQ(h.why.substr(0, std::strlen(c.why)), c.why) << c.what << ": " << h.why;
    }
    // The picture is last, so half the length loses the directory and end record, though info.json
    // itself is still there.
    bytes cut = zip({{"info.json", text(info("Raze.Duke", "23"))}, {"savepic.png", pic}});
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(read_raze_save_bytes(cut.data(), cut.size()).ok) << "a zip cut in half has no directory";
    // A good save whose picture does not read keeps its fields and says why there is no picture.
    const bytes huge = zip({{"info.json", text(info("Raze.Duke", "23"))}, {"savepic.png", png(4, 4, 1, 70000)}});
    // The 70000 stands in the picture's header alone, its data being 4 x 4. Finding the number in
    // the message shows that the claim was what got refused.
    const save_header h = read_raze_save_bytes(huge.data(), huge.size());
    EXPECT_TRUE(h.ok);
    EXPECT_TRUE(h.photo.rgb.empty());
    EXPECT_NE(h.no_picture.find("70000"), std::string::npos) << h.no_picture;
}

TEST(PngImage, FiltersAndHostileSizes) {
    for (int filter : {0, 1}) {
        const bytes p = png(10, 3, filter);
        rgb_image img;
        std::string why;
        ASSERT_TRUE(decode_png(p.data(), p.size(), img, why)) << why;
        // Column 4 is the last red one. Under filter 1 its stored red is 200 - 200 = 0, so 200
        // appears only if the sums are carried along the row.
        EXPECT_EQ(img.rgb[4 * 3], 200);
        EXPECT_EQ(img.rgb[9 * 3 + 2], 200);
        EXPECT_EQ(img.rgb[9 * 3], 0);
    }
    const bytes whole = png(8, 8);
    // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes end within the type of the
    // IDAT chunk.
    const bytes cut_png(whole.begin(), whole.begin() + 40);
    const struct {
        const char* what;
        bytes file;
    } cases[] = {
        {"claims more columns than its data holds", png(4, 4, 1, 8)},
        {"claims a side past the limit", png(4, 4, 1, 0xFFFFFFFF)},
        {"unknown filter", png(4, 4, 9)},
        {"cut", cut_png},
        {"no PNG", bytes(100, 7)},
    };
    // The first case claims 8 columns, needing 4 rows of 25 bytes, but holds 4 rows of 13. A
    // refusal must give a reason and leave the image empty, so no half-decoded picture reaches a
    // caller.
    for (const auto& c : cases) {
        rgb_image img;
        std::string why;
        EXPECT_FALSE(decode_png(c.file.data(), c.file.size(), img, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(img.rgb.empty()) << c.what;
    }
}

}  // namespace

/*
 * Checks how ZIP, ARJ, ARC and LHA archives are listed, from memory and through a mounted drive.
 * The input comes from fixture files, from archivers installed on the system, or from small
 * builders that put headers together byte by byte so that a test can damage one field at a known
 * offset. Results are compared as "NAME size" strings, with the archive's last member first. The
 * reader holds a single list, so an entry pointer is good only until the next read or
 * archive_free.
 */
#include "files/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/unit/support/temp_drives.h"

namespace {

using bytes = std::string;

// Archive headers store numbers low byte first: 0x2A43 becomes the bytes 43 2A.
bytes le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// The low half goes first, so 0x04034b50 comes out as 50 4B 03 04, the "PK\x03\x04" that opens a
// ZIP member.
bytes le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
bytes le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
// Built with an explicit length, so that a zero still gives one byte; a string literal holding
// only a NUL would add nothing.
bytes byte(unsigned v) { return bytes(1, char(v)); }

// "NAME size" per entry, in list order.
std::vector<std::string> listing(const archive_entry* e) {
    // The names are copied, so the result stays good after the reader drops its list. A null
    // pointer gives an empty vector.
    std::vector<std::string> out;
    for (; e; e = e->next) out.push_back(std::string(e->name) + " " + std::to_string(e->size));
    return out;
}

// Leaves the list in the reader's hands; the next read replaces it, and tests that end here call
// archive_free where they want it gone.
std::vector<std::string> list_bytes(const bytes& data, unsigned options = 0) {
    return listing(archive_read_bytes(data.data(), data.size(), options));
}

// Binary mode and the raw buffer copy keep NULs and line ends as they are. A file that cannot be
// opened gives an empty string.
bytes file_bytes(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using names = std::vector<std::string>;

// ---- hand-made archives ----

// A stored ZIP; with `descriptor` the local headers carry no sizes and a descriptor follows the
// data, as a writer on a pipe makes them.
struct zip_member {
    std::string name;
    bytes data;
    uint8_t attributes = 0;
};

// Lays out local headers with their data, then the central directory, then the end record.
// Checksums are written as zero, so these archives serve for listing and not for unpacking.
bytes make_zip(const std::vector<zip_member>& members, bool descriptor = false) {
    bytes out, central;
    for (size_t i = 0; i < members.size(); ++i) {
        const zip_member& m = members[i];
        // The offset is taken before anything of this member is appended, so that the central
        // entry points at its local header.
        const uint32_t offset = uint32_t(out.size()), size = uint32_t(m.data.size());
        // Flag value 8 announces that the sizes follow the data. The time grows by one per member,
        // which gives each its own stamp.
        const uint16_t flags = descriptor ? 8 : 0, time = uint16_t(0x6000 + i), date = 0x2A43;
        out += le32(0x04034b50) + le16(10) + le16(flags) + le16(0) + le16(time) + le16(date) + le32(0) +
            le32(descriptor ? 0 : size) + le32(descriptor ? 0 : size) + le16(uint16_t(m.name.size())) + le16(0) +
            m.name + m.data;
        // The descriptor is a signature, a checksum and the two sizes, 16 bytes in all.
        if (descriptor) out += le32(0x08074b50) + le32(0) + le32(size) + le32(size);
        // The central entry carries the true sizes in both variants. With descriptors it is
        // therefore the place to learn a member's size without searching through its data.
        central += le32(0x02014b50) + le16(20) + le16(10) + le16(flags) + le16(0) + le16(time) + le16(date) + le32(0) +
            le32(size) + le32(size) + le16(uint16_t(m.name.size())) + le16(0) + le16(0) + le16(0) + le16(0) +
            le32(m.attributes) + le32(offset) + m.name;
    }
    // Taken while out holds only the local part, so it is the offset at which the central
    // directory will start.
    const uint32_t directory = uint32_t(out.size());
    const uint16_t n = uint16_t(members.size());
    return out + central + le32(0x06054b50) + le16(0) + le16(0) + le16(n) + le16(n) + le32(uint32_t(central.size())) +
        le32(directory) + le16(0);
}

// ARJ: a header with the archiver's fixed 30-byte part, the stored path and an empty comment,
// optional extended headers, then the data.
struct arj_file {
    std::string path;
    bytes data;
    uint8_t type = 0;  // 0 binary, 2 main header, 3 directory
    // Where the file name starts within the path: 5 for MAPS/E1L1.MAP, which skips "MAPS/".
    uint16_t name_pos = 0;
    // The contents of each extended header; arj_header adds the size and checksum around them.
    std::vector<bytes> extended = {};
    bool terminated = true;  // the path and comment end with NULs
};

// The basic header is 30 fixed bytes, the path and two NULs, so A.MAP gives a size of 37. That
// size leaves out the marker, the size field itself and the checksum that follows. Offsets patched
// by the tests count from the marker, four bytes ahead of the fixed part.
bytes arj_header(const arj_file& f) {
    bytes basic = byte(30) + byte(11) + byte(1) + byte(0) + byte(0) + byte(0) + byte(f.type) + byte(0) + le16(0x6000) +
        le16(0x2A43) + le32(uint32_t(f.data.size())) + le32(uint32_t(f.data.size())) + le32(0) + le16(f.name_pos) +
        le16(0x20) + le16(0);
    basic += f.path;
    // The first NUL ends the path, the second is the whole of the empty comment.
    if (f.terminated) basic += bytes(2, '\0');
    bytes out = "\x60\xEA" + le16(uint16_t(basic.size())) + basic + le32(0);
    // Each extended header is its size, its bytes and a checksum; the size of zero added after the
    // loop ends the chain, and is written even when there are none.
    for (const bytes& e : f.extended) out += le16(uint16_t(e.size())) + e + le32(0);
    return out + le16(0) + f.data;
}

bytes make_arj(const std::vector<arj_file>& files) {
    // The archive's own header, type 2, must come before the files. It has the same marker as they
    // do, so nth counts it as number 0 and the first file as number 1.
    bytes out = arj_header({"PACK.ARJ", "", 2});
    for (const arj_file& f : files) out += arj_header(f);
    // A marker with a header size of zero closes the archive.
    return out + "\x60\xEA" + le16(0);
}

// ARC: marker, method, 13-byte name, sizes and stamp; method 1 has no uncompressed size.
bytes arc_header(unsigned method, std::string name, const bytes& data, uint32_t size) {
    // Pads a short name with NULs and cuts a long one. A name of exactly 13 characters fills the
    // field and has no terminator.
    name.resize(13, '\0');
    // Marker, method and name take 15 bytes, so the packed size sits at offset 15, where several
    // tests patch it.
    bytes out = "\x1A" + byte(method) + name + le32(uint32_t(data.size())) + le16(0x2A43) + le16(0x6000) + le16(0);
    // The header is 25 bytes long for method 1 and 29 for the others; a reader that takes the
    // wrong length misses the next marker.
    if (method != 1) out += le32(size);
    return out + data;
}
// The length is given because the second byte is a NUL, at which a plain literal would stop.
const bytes arc_end("\x1A\0", 2);

// LHA extended headers: each is a type, its data and the size of the next one.
struct lha_ext {
    uint8_t type;
    bytes data;
};

// Each size counts the type byte, the data and the two-byte size that follows. One extension of
// type 1 with "A.MAP" gives the size 8, the type, the five characters and a closing size of 0.
bytes ext_chain(const std::vector<lha_ext>& exts) {  // the first size, then the headers
    // Asked for the index past the last extension it gives 0, which ends the chain; with no
    // extensions at all the chain is just that zero.
    auto size_of = [&](size_t i) { return i < exts.size() ? le16(uint16_t(3 + exts[i].data.size())) : le16(0); };
    bytes out = size_of(0);
    for (size_t i = 0; i < exts.size(); ++i) out += byte(exts[i].type) + exts[i].data + size_of(i + 1);
    return out;
}

struct lha_member {
    std::string method;
    std::string name;
    bytes data;
    // The unpacked size to write in the header. It is independent of the data's length, so five
    // bytes of data can claim to be 900.
    uint32_t size;
    uint8_t attributes = 0x20;
    std::vector<lha_ext> exts = {};
    bytes level0_area = {};  // extended area of a level 0 header
    uint32_t unix_time = 0;  // level 2
};

// The first byte counts the header without itself and the checksum byte after it, which is left
// zero. For A.MAP the body is 27 bytes and the data starts at offset 29. The name's length sits at
// offset 21.
bytes lha_level0(const lha_member& m) {
    const bytes body = m.method + le32(uint32_t(m.data.size())) + le32(m.size) + le16(0x6000) + le16(0x2A43) +
        byte(m.attributes) + byte(0) + byte(unsigned(m.name.size())) + m.name + le16(0) + m.level0_area;
    return byte(unsigned(body.size())) + byte(0) + body + m.data;
}

// At this level only the size of the first extension belongs to the counted header. The extensions
// themselves lie after it and are counted in the packed size, so a reader must take them off again
// to find the length of the data.
bytes lha_level1(const lha_member& m) {
    const bytes chain = ext_chain(m.exts);
    // Everything after the first size field: the extensions with their linking sizes.
    const bytes rest = chain.substr(2);
    // With one extension of four bytes and three bytes of data the packed size is 7 + 3 = 10.
    const bytes body = m.method + le32(uint32_t(rest.size() + m.data.size())) + le32(m.size) + le16(0x6000) +
        le16(0x2A43) + byte(m.attributes) + byte(1) + byte(unsigned(m.name.size())) + m.name + le16(0) + "M" +
        chain.substr(0, 2);
    return byte(unsigned(body.size())) + byte(0) + body + rest + m.data;
}

// Here the leading size takes two bytes and covers the whole header, itself and the extensions
// included, while the packed size is the data alone. The level byte is at offset 20 and the first
// extension's size at 24. There is no name field, so the name has to come from an extension.
bytes lha_level2(const lha_member& m) {
    const bytes tail = m.method + le32(uint32_t(m.data.size())) + le32(m.size) + le32(m.unix_time) +
        byte(m.attributes) + byte(2) + le16(0) + "U" + ext_chain(m.exts);
    return le16(uint16_t(tail.size() + 2)) + tail + m.data;
}

// A header size of zero where the next member would begin ends the archive.
const bytes lha_end(1, '\0');

// MUVO_FIXTURES must be a string literal defined by the build, since it is joined to the rest only
// after becoming a std::string.
const std::string real_dir = std::string(MUVO_FIXTURES) + "/real/arc/";

// ---- the formats, by their first bytes ----

struct format_case {
    bytes first;
    archive_format format;
};

TEST(archive_format_of, tells_the_format_by_the_first_bytes) {
    const format_case cases[] = {
        {"PK\x03\x04", archive_zip},
        {bytes("\x60\xEA\x00\x00", 4), archive_arj},
        {"\x20\x14-lh0-", archive_lha},
        {"\x20\x14-lz5-", archive_lha},  // recognised; the walk then finds no "-lh" method
        {bytes("\x1A\x02", 2) + "NAME", archive_arc},
        {"PK\x05\x06", archive_unknown},  // an empty ZIP has no file header first
        {"MZ\x90\x00", archive_unknown},
        {"ZOO ", archive_unknown},
        {"", archive_unknown},
    };
    for (const format_case& c : cases) {
        // PrintToString shows unprintable bytes as escapes, so a failing signature can be read in
        // the output.
        EXPECT_EQ(archive_format_of(reinterpret_cast<const unsigned char*>(c.first.data()), c.first.size()), c.format)
            << testing::PrintToString(c.first);
    }
}

// ---- archives written by others ----

struct real_case {
    const char* file;
    names listed;
};

// GoogleTest finds this by the argument's namespace and prints the file's name in place of the raw
// bytes of the struct.
void PrintTo(const real_case& c, std::ostream* os) { *os << c.file; }

class real_archives : public testing::TestWithParam<real_case> {};

TEST_P(real_archives, list_their_files) {
    EXPECT_EQ(list_bytes(file_bytes(real_dir + GetParam().file)), GetParam().listed) << GetParam().file;
}

const names lha_files = {"file2 78", "file1 60"};  // directories and links are -lhd- entries
const names license = {"LICENSE 11357"};

INSTANTIATE_TEST_SUITE_P(
    fixtures, real_archives,
    testing::Values(real_case{"flank1er_blud2e_blud2e.zip",
                              {"sounds_old.c 18038", "sounds.con 65744", "pic_table.co 88536", "defs.con 143852"}},
                    // data descriptors: read through the end record; "dir/" is dropped
                    real_case{"libarchive_test_read_format_zip.zip", {"file2 18", "file1 18"}},
                    real_case{"libarchive_test_read_format_zip_length_at_end.zip", {"hello.txt 6"}},
                    real_case{"libarchive_test_read_format_zip_comment_stored_1.zip", {"build.sh 23", "file0 0"}},
                    // directories named with and without a final slash, marked by their DOS attribute
                    real_case{"libarchive_test_read_format_zip_msdos.zip", {"foo 0", "abc 0"}},
                    real_case{"libarchive_test_read_format_zip_malformed1.zip", {}},
                    real_case{"libarchive_test_read_format_zip_sfx", {}},  // begins with the program
                    real_case{"mkrueger_unarc-rs_arc_crunch.arc", license},
                    real_case{"mkrueger_unarc-rs_arc_squashed.arc", license},
                    real_case{"mkrueger_unarc-rs_arc_store.arc", license},
                    real_case{"mkrueger_unarc-rs_arj_method1.arj", license},
                    real_case{"mkrueger_unarc-rs_arj_method4.arj", license},
                    real_case{"mkrueger_unarc-rs_arj_stored.arj", license},
                    real_case{"mkrueger_unarc-rs_zoo_default.zoo", {}},
                    real_case{"libarchive_test_read_format_lha_header0.lzh", lha_files},
                    real_case{"libarchive_test_read_format_lha_header1.lzh", lha_files},
                    real_case{"libarchive_test_read_format_lha_header2.lzh", lha_files},
                    real_case{"libarchive_test_read_format_lha_lh0.lzh", lha_files},
                    real_case{"libarchive_test_read_format_lha_lh6.lzh", lha_files},
                    real_case{"libarchive_test_read_format_lha_withjunk.lzh", lha_files}));

TEST(real_archives_stamps, come_from_the_headers) {
    // ARJ keeps the low byte of the file's access mode as its attributes.
    const bytes arj = file_bytes(real_dir + "mkrueger_unarc-rs_arj_stored.arj");
    // This pointer is used only up to the next archive_read_bytes, which replaces the list it
    // belongs to.
    archive_entry* e = archive_read_bytes(arj.data(), arj.size(), 0);
    ASSERT_NE(e, nullptr);
    // Written on a Unix host: the stamp is a Unix time.
    uint16_t date = 0, time = 0;
    // The expected stamp goes through the platform's own conversion, so the test does not depend
    // on the time zone it runs in.
    dos_time_from_host(0x66460118, &date, &time);
    EXPECT_EQ(e->date, date);
    EXPECT_EQ(e->time, time);
    // A mode such as octal 0664 is 0x1B4, whose low byte is this 0xB4.
    EXPECT_EQ(e->attributes, 0xB4);
    const bytes zip = file_bytes(real_dir + "libarchive_test_read_format_zip_msdos.zip");
    e = archive_read_bytes(zip.data(), zip.size(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "foo");
    EXPECT_EQ(e->date, dos_pack_date(2016, 4, 2));
    EXPECT_EQ(e->time, dos_pack_time(18, 39, 30));
    archive_free();
}

// ---- archives made by the archivers of the system, read from disk ----

bool have(const char* tool) {
    // The shell's command -v exits with 0 only when it finds the tool; its output is thrown away.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct tool_case {
    const char* label;
    const char* tool;
    const char* command;  // run in the tree; writes X (read as C:\X)
    names listed;
    bool stamped = true;  // entries carry the files' stamp
};

void PrintTo(const tool_case& c, std::ostream* os) { *os << c.label; }

class archivers : public testing::TestWithParam<tool_case> {
protected:
    // Runs before each case, so each archiver works in a fresh tree. The contents are 6, 7 and 6
    // bytes long, the sizes expected in the listings.
    void SetUp() override {
        tree.write("maps/e1l1.map", "hello\n");
        tree.write("readme.txt", "readme\n");
        tree.write("levelpack12.map", "level\n");  // 15 characters
        mount_drives("C=" + tree.root());
        // The stamps are set after the files have been written, since writing would renew them.
        // The seconds are even because a DOS time counts in steps of two.
        ASSERT_EQ(run("touch -d '2001-02-03 04:05:06' maps maps/e1l1.map readme.txt levelpack12.map"), 0);
    }
    // The cd applies to this one shell only; the command does not run if the tree cannot be
    // entered.
    int run(const std::string& command) { return std::system(("cd '" + tree.root() + "' && " + command).c_str()); }
    temp_tree tree;
};

TEST_P(archivers, list_the_files_last_first) {
    const tool_case& c = GetParam();
    if (!have(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    // The parentheses put a whole pipeline under the redirections. Input from /dev/null keeps an
    // archiver that asks a question from waiting for an answer.
    ASSERT_EQ(run("(" + std::string(c.command) + ") >/dev/null 2>&1 </dev/null"), 0) << c.command;
    archive_entry* e = archive_read("C:\\X", 0);
    EXPECT_EQ(listing(e), c.listed) << c.label;
    // The stamp check is skipped where the archiver had no file to take a stamp from. No entry may
    // be a directory, although maps is packed in several cases.
    for (; e && c.stamped; e = e->next) {
        EXPECT_EQ(e->date, dos_pack_date(2001, 2, 3)) << c.label << " " << e->name;
        EXPECT_EQ(e->time, dos_pack_time(4, 5, 6)) << c.label << " " << e->name;
        EXPECT_EQ(e->attributes & dos_attr_directory, 0) << c.label << " " << e->name;
    }
    archive_free();
}

// The reverse of the order on zip's command line, without the maps directory. The 15-character
// name is cut to its first 12, which leaves the dot but not the extension.
const names three = {"levelpack12. 6", "readme.txt 7", "e1l1.map 6"};
// For the commands that name readme.txt first and maps second.
const names three_arj = {"levelpack12. 6", "e1l1.map 6", "readme.txt 7"};

// The archives are renamed to X, or written there directly, so the reader gets no hint from an
// extension.
INSTANTIATE_TEST_SUITE_P(
    debian, archivers,
    testing::Values(
        tool_case{"zip", "zip", "zip -q X.ZIP maps maps/e1l1.map readme.txt levelpack12.map && mv X.ZIP X", three},
        tool_case{"zip with data descriptors", "zip",
                  "zip -q -fd X.ZIP maps maps/e1l1.map readme.txt levelpack12.map && mv X.ZIP X", three},
        tool_case{"zip to a pipe", "zip", "zip -q - maps maps/e1l1.map readme.txt levelpack12.map | cat > X", three},
        tool_case{"zip from a pipe", "zip", "cat readme.txt | zip -q - - | cat > X", {"- 7"}, false},
        tool_case{"zip64", "zip", "zip -q -fz X.ZIP maps maps/e1l1.map readme.txt levelpack12.map && mv X.ZIP X",
                  three},
        tool_case{"arj", "arj", "arj a -y X.ARJ readme.txt maps/e1l1.map levelpack12.map && mv X.ARJ X", three_arj},
        // arc keeps its members sorted by name
        tool_case{"arc", "arc", "arc a X.ARC readme.txt maps/e1l1.map && mv X.ARC X", {"readme.txt 7", "e1l1.map 6"}},
        tool_case{"lha level 0", "lha", "lha a0 X.LZH readme.txt maps levelpack12.map && mv X.LZH X", three_arj},
        tool_case{"lha level 1", "lha", "lha a1 X.LZH readme.txt maps levelpack12.map && mv X.LZH X", three_arj},
        tool_case{"lha level 2", "lha", "lha a2 X.LZH readme.txt maps levelpack12.map && mv X.LZH X", three_arj}),
    [](const testing::TestParamInfo<tool_case>& info) {
        // Test names may hold only letters, digits and underscores, so "zip to a pipe" becomes
        // zip_to_a_pipe. Two labels that differ only in punctuation would collide.
        std::string s;
        for (const char* p = info.param.label; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return s;
    });

TEST(archive_read, takes_the_format_from_the_content_not_the_name) {
    if (!have("arj")) GTEST_SKIP() << "arj is not installed";
    temp_tree tree;
    tree.write("e1l1.map", "hello\n");
    tree.write("readme.txt", "readme\n");
    // An ARJ archive is given a ZIP name; a reader that trusted the name would find no ZIP header
    // in it.
    ASSERT_EQ(std::system(("cd '" + tree.root() +
                           "' && arj a -y P.ARJ e1l1.map readme.txt >/dev/null 2>&1"
                           " && mv P.ARJ PACK.ZIP")
                              .c_str()),
              0);
    mount_drives("C=" + tree.root());
    EXPECT_EQ(listing(archive_read("C:\\PACK.ZIP", 0)), (names{"readme.txt 7", "e1l1.map 6"}));
    archive_free();
}

TEST(archive_read, keeps_one_list_at_a_time) {
    temp_tree tree;
    tree.write("A.ARC", arc_header(2, "ONE.MAP", "1", 1) + arc_end);
    tree.write("B.ARC", arc_header(2, "TWO.MAP", "22", 2) + arc_header(2, "THREE.MAP", "333", 3) + arc_end);
    tree.write("TEXT.ZIP", "not an archive at all");
    mount_drives("C=" + tree.root());
    EXPECT_EQ(listing(archive_read("C:\\A.ARC", 0)), (names{"ONE.MAP 1"}));
    // The second read must replace the first list, not add to it: ONE.MAP may no longer appear.
    EXPECT_EQ(listing(archive_read("C:\\B.ARC", 0)), (names{"THREE.MAP 3", "TWO.MAP 2"}));
    EXPECT_EQ(listing(archive_entries()), (names{"THREE.MAP 3", "TWO.MAP 2"}));
    archive_free();
    EXPECT_EQ(archive_entries(), nullptr);
    archive_free();  // twice is harmless
    // Fills the list again, so that the next lines show a failed read clearing it and not merely
    // leaving it empty.
    EXPECT_EQ(archive_read("C:\\A.ARC", 0) != nullptr, true);
    EXPECT_EQ(archive_read("C:\\MISSING.ZIP", 0), nullptr);
    EXPECT_EQ(archive_entries(), nullptr);
    EXPECT_EQ(archive_read("C:\\TEXT.ZIP", 0), nullptr);
    EXPECT_EQ(archive_read("C:\\", 0), nullptr);  // a directory
}

TEST(archive_read, reads_from_disk_what_it_reads_from_memory) {
    // Headers and names across the boundaries of the reader's window on the file.
    std::vector<zip_member> many;
    // The directory part runs from 0 to 299 characters and the data from 0 to 6 bytes, so the
    // headers fall at ever different distances. The last member, 1999, has 1999 % 7 = 4 bytes of
    // data, the size expected for the front entry.
    for (int i = 0; i < 2000; ++i) {
        many.push_back(
            {std::string(size_t(i % 300), 'D') + "/F" + std::to_string(i) + ".MAP", bytes(size_t(i % 7), 'x')});
    }
    temp_tree tree;
    std::vector<std::pair<std::string, bytes>> archives = {{"MANY.ZIP", make_zip(many)}};
    for (const char* f :
         {"flank1er_blud2e_blud2e.zip", "mkrueger_unarc-rs_arj_stored.arj", "mkrueger_unarc-rs_arc_store.arc",
          "libarchive_test_read_format_lha_header2.lzh", "libarchive_test_read_format_zip_length_at_end.zip"}) {
        // Named by the number of archives so far, 1.DAT onwards, so these names say nothing about
        // the format.
        archives.push_back({std::to_string(archives.size()) + ".DAT", file_bytes(real_dir + f)});
    }
    mount_drives("C=" + tree.root());
    for (const auto& [name, data] : archives) {
        tree.write(name, data);
        const names from_memory = list_bytes(data);
        // Without this, two empty listings would count as agreement.
        EXPECT_FALSE(from_memory.empty()) << name;
        EXPECT_EQ(listing(archive_read(("C:\\" + name).c_str(), 0)), from_memory) << name;
    }
    EXPECT_EQ(list_bytes(archives[0].second).size(), 2000u);
    EXPECT_EQ(list_bytes(archives[0].second).front(), "F1999.MAP 4");
    archive_free();
}

// ---- hand-made archives: the variants and edge cases of each format ----

struct bytes_case {
    const char* label;
    // A function and not the bytes themselves, so that an archive is built when its test runs.
    std::function<bytes()> make;
    names listed;
    unsigned options = 0;
};

void PrintTo(const bytes_case& c, std::ostream* os) { *os << c.label; }

class hand_made : public testing::TestWithParam<bytes_case> {};

TEST_P(hand_made, lists_what_is_sound) {
    // The list is compared before archive_free, and leaves nothing behind for the next case.
    EXPECT_EQ(list_bytes(GetParam().make(), GetParam().options), GetParam().listed) << GetParam().label;
    archive_free();
}

std::string label_name(const testing::TestParamInfo<bytes_case>& info) {
    std::string s;
    for (const char* p = info.param.label; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

// Byte offset of the n-th (from 0) occurrence of a signature.
size_t nth(const bytes& b, const bytes& sig, int n) {
    // Each further search starts one byte after the last hit. With too few occurrences the result
    // is npos.
    size_t at = b.find(sig);
    while (n-- > 0 && at != bytes::npos) at = b.find(sig, at + 1);
    return at;
}

// Overwrites in place, so the length and all later offsets stay as they were as long as the new
// bytes fit. An offset of npos makes replace throw, which reports a signature that was not found.
bytes patched(bytes b, size_t at, const bytes& with) { return b.replace(at, with.size(), with); }

// The directory comes first and is marked both by its final slash and by the DOS attribute 0x10.
// In nth's counting MAPS/ is 0, E1L1.MAP is 1 and README.TXT is 2.
const std::vector<zip_member> maps_zip = {
    {"MAPS/", "", 0x10}, {"MAPS/E1L1.MAP", "map data"}, {"README.TXT", "read me"}};

INSTANTIATE_TEST_SUITE_P(
    zip, hand_made,
    testing::Values(
        bytes_case{"directory entry dropped", [] { return make_zip(maps_zip); }, {"README.TXT 7", "E1L1.MAP 8"}},
        bytes_case{"directory entry kept on request",
                   [] { return make_zip(maps_zip); },
                   {"README.TXT 7", "E1L1.MAP 8", "MAPS\\ 0"},
                   archive_keep_dirs},
        bytes_case{"local headers on request",
                   [] { return make_zip(maps_zip); },
                   {"README.TXT 7", "E1L1.MAP 8"},
                   archive_zip_local},
        bytes_case{"backslashes and a 15-character name",
                   [] {
                       // The path is dropped first, then the 15 characters that remain are cut to
                       // 12.
                       return make_zip({{"A\\B\\LONGERNAME1.MAP", "x"}});
                   },
                   {"LONGERNAME1. 1"}},
        bytes_case{"data descriptors", [] { return make_zip(maps_zip, true); }, {"README.TXT 7", "E1L1.MAP 8"}},
        // the stored inner archive must not be taken for the outer one's headers
        bytes_case{"a zip stored in a zip with data descriptors",
                   [] {
                       // The inner archive is 41 bytes of local header and data, 55 of central
                       // directory and 22 of end record, hence the 118. Its SETUP.EXE must not
                       // show up in the list.
                       return make_zip({{"INNER.ZIP", make_zip({{"SETUP.EXE", "MZ"}})}, {"E2L1.MAP", "m"}}, true);
                   },
                   {"E2L1.MAP 1", "INNER.ZIP 118"}},
        bytes_case{"data descriptors without an end record",
                   [] {
                       // With the end record gone and zero sizes in the local headers, nothing is
                       // left that tells where the members end, so the list is empty.
                       bytes z = make_zip(maps_zip, true);
                       return z.substr(0, nth(z, "PK\x05\x06", 0));
                   },
                   {}},
        bytes_case{
            "a local size pointing elsewhere: the end record finds the directory",
            [] { return patched(make_zip(maps_zip), nth(make_zip(maps_zip), "PK\x03\x04", 1) + 18, le32(0x7FFFFFF0)); },
            {"README.TXT 7", "E1L1.MAP 8"}},
        bytes_case{"no end record, sizes in the local headers",
                   [] {
                       // The same cut as in the descriptor case, but here the local headers hold
                       // the sizes and the members can be walked one after another.
                       bytes z = make_zip(maps_zip);
                       return z.substr(0, nth(z, "PK\x05\x06", 0));
                   },
                   {"README.TXT 7", "E1L1.MAP 8"}},
        bytes_case{"a central name running past the end keeps the entries before",
                   [] {
                       bytes z = make_zip(maps_zip);
                       // Offset 28 of a central entry is the length of its name; 65535 reaches far
                       // past the end of this small archive. README.TXT is lost and the two
                       // entries before it are read, of which the directory is dropped.
                       return patched(z, nth(z, "PK\x01\x02", 2) + 28, le16(0xFFFF));
                   },
                   {"E1L1.MAP 8"}},
        bytes_case{"cut inside the central directory",
                   [] {
                       // Only 20 of the 46 fixed bytes of README.TXT's central entry are left. Its
                       // local header is still whole, yet the file is not expected in the list.
                       bytes z = make_zip(maps_zip);
                       return z.substr(0, nth(z, "PK\x01\x02", 2) + 20);
                   },
                   {"E1L1.MAP 8"}},
        bytes_case{"a name with a NUL inside",
                   [] {
                       // The explicit length of 13 keeps the NUL and what follows it in the stored
                       // name; the listed name stops at the NUL.
                       return make_zip({{bytes("E1L1.MAP\0.EXE", 13), "m"}});
                   },
                   {"E1L1.MAP 1"}},
        bytes_case{"a local header alone", [] { return bytes("PK\x03\x04", 4); }, {}}),
    label_name);

INSTANTIATE_TEST_SUITE_P(
    arj, hand_made,
    testing::Values(bytes_case{"main header makes no entry, the second file comes first",
                               [] {
                                   // Position 5 points past "MAPS/" in the first path; the second
                                   // has no directory and keeps position 0.
                                   return make_arj({{"MAPS/E1L1.MAP", "12345", 0, 5}, {"README.TXT", "12"}});
                               },
                               {"README.TXT 2", "E1L1.MAP 5"}},
                    bytes_case{"directory dropped",
                               [] {
                                   return make_arj({{"MAPS", "", 3}, {"MAPS/E1L1.MAP", "1", 0, 5}});
                               },
                               {"E1L1.MAP 1"}},
                    bytes_case{"directory kept on request",
                               [] {
                                   // Type 3 makes this a directory. It has no final slash in the
                                   // archive, and its listed name gets none.
                                   return make_arj({{"MAPS", "", 3}, {"MAPS/E1L1.MAP", "1", 0, 5}});
                               },
                               {"E1L1.MAP 1", "MAPS 0"},
                               archive_keep_dirs},
                    bytes_case{"extended headers are stepped over",
                               [] {
                                   // The two extensions take 10 and 12 bytes with their sizes and
                                   // checksums. Unless both are passed, B.MAP's marker is not
                                   // found.
                                   return make_arj({{"A.MAP", "1", 0, 0, {"abcd", "efghij"}}, {"B.MAP", "22"}});
                               },
                               {"B.MAP 2", "A.MAP 1"}},
                    bytes_case{"the entry name position past the path takes the whole path",
                               [] {
                                   // The path has only 12 characters, so 200 cannot be a position
                                   // in it. The name then comes from the whole path, and its
                                   // directory is still removed.
                                   return make_arj({{"DIR\\E3L2.MAP", "1", 0, 200}});
                               },
                               {"E3L2.MAP 1"}},
                    bytes_case{"a path without terminator ends with the header",
                               [] {
                                   arj_file f{"ABCDEFGHIJKLMNOP", "1"};
                                   // The header ends right after the 16 characters. What follows
                                   // is its checksum, which must not be read as part of the name.
                                   f.terminated = false;
                                   return make_arj({f});
                               },
                               {"ABCDEFGHIJKL 1"}},
                    bytes_case{"cut inside the second header",
                               [] {
                                   bytes a = make_arj({{"A.MAP", "1"}, {"B.MAP", "2"}});
                                   // Marker, size and 16 of the 30 fixed bytes remain of B.MAP's
                                   // header, so only the entry before it counts.
                                   return a.substr(0, nth(a, "\x60\xEA", 2) + 20);
                               },
                               {"A.MAP 1"}},
                    bytes_case{"a header size past the end",
                               [] {
                                   bytes a = make_arj({{"A.MAP", "1"}, {"B.MAP", "2"}});
                                   // Offset 2 is the header size, and 2000 is more than the
                                   // archive has left.
                                   return patched(a, nth(a, "\x60\xEA", 2) + 2, le16(2000));
                               },
                               {"A.MAP 1"}},
                    bytes_case{"a header too short for its fields",
                               [] {
                                   bytes a = make_arj({{"A.MAP", "1"}, {"B.MAP", "2"}});
                                   // A size of 10 lies within the archive but cannot hold the 30
                                   // fixed bytes.
                                   return patched(a, nth(a, "\x60\xEA", 2) + 2, le16(10));
                               },
                               {"A.MAP 1"}},
                    bytes_case{"data size past the end",
                               [] {
                                   bytes a = make_arj({{"A.MAP", "1"}, {"B.MAP", "2"}});
                                   // Offset 16 is A.MAP's packed size. The entry itself is sound
                                   // and stays, with the unpacked size 1, but the step to B.MAP
                                   // leads out of the archive.
                                   return patched(a, nth(a, "\x60\xEA", 1) + 16, le32(0xFFFFFFF0));
                               },
                               {"A.MAP 1"}}),
    label_name);

INSTANTIATE_TEST_SUITE_P(
    arc, hand_made,
    testing::Values(bytes_case{"method 1 has no uncompressed size",
                               [] {
                                   // The 99 is not written for method 1, so the list shows the
                                   // packed size, 7. NEW.MAP has both sizes and shows the unpacked
                                   // one, 100.
                                   return arc_header(1, "OLD.MAP", "1234567", 99) +
                                       arc_header(8, "NEW.MAP", "123", 100) + arc_end;
                               },
                               {"NEW.MAP 100", "OLD.MAP 7"}},
                    bytes_case{"a name of 13 characters without terminator",
                               [] { return arc_header(2, "ABCDEFGHIJKLM", "1", 1) + arc_end; },
                               {"ABCDEFGHIJKL 1"}},
                    bytes_case{"no end marker", [] { return arc_header(2, "A.MAP", "1", 1); }, {"A.MAP 1"}},
                    bytes_case{"a size past the end ends the walk",
                               [] {
                                   // B.MAP's packed size is damaged at offset 15. Its own entry is
                                   // complete and is listed, but C.MAP after it cannot be reached.
                                   return arc_header(2, "A.MAP", "1", 1) +
                                       patched(arc_header(2, "B.MAP", "2", 1), 15, le32(0xFFFFFFFF)) +
                                       arc_header(2, "C.MAP", "3", 1);
                               },
                               {"B.MAP 1", "A.MAP 1"}},
                    bytes_case{
                        "cut inside a header",
                        [] { return arc_header(2, "A.MAP", "1", 1) + arc_header(2, "B.MAP", "2", 1).substr(0, 20); },
                        {"A.MAP 1"}},
                    bytes_case{"another byte where the marker belongs",
                               [] { return arc_header(2, "A.MAP", "1", 1) + "X" + arc_header(2, "B.MAP", "2", 1); },
                               {"A.MAP 1"}}),
    label_name);

const lha_member lha_dir_entry = {"-lhd-", "MAPS\\", "", 0, 0x10};

INSTANTIATE_TEST_SUITE_P(
    lha, hand_made,
    testing::Values(
        bytes_case{"level 0 with a DOS path",
                   [] {
                       // E1L1.MAP has 5 packed bytes and claims 900 unpacked ones: the list shows
                       // 900, while the step to the next header uses 5.
                       return lha_level0(lha_dir_entry) + lha_level0({"-lh5-", "MAPS\\E1L1.MAP", "12345", 900}) +
                           lha_level0({"-lh0-", "README.TXT", "12", 2}) + lha_end;
                   },
                   {"README.TXT 2", "E1L1.MAP 900"}},
        bytes_case{"level 0 directory kept on request",
                   [] { return lha_level0(lha_dir_entry) + lha_end; },
                   {"MAPS\\ 0"},
                   archive_keep_dirs},
        bytes_case{"level 0 with an extended area",
                   [] {
                       lha_member m{"-lh5-", "A.MAP", "1", 1};
                       // These 12 bytes are counted in the header's size, which grows from 27 to
                       // 39. A reader that stopped after the name and checksum would look for
                       // B.MAP too early.
                       m.level0_area = "U" + bytes(11, '\x01');
                       return lha_level0(m) + lha_level0({"-lh0-", "B.MAP", "22", 2}) + lha_end;
                   },
                   {"B.MAP 2", "A.MAP 1"}},
        bytes_case{"level 1 with a directory extension",
                   [] {
                       // The byte 0xFF stands in for the path separator in a directory extension.
                       // This entry has no name at all, just that extension.
                       lha_member dir{"-lhd-", "", "", 0, 0x20, {{0x02, "maps\xFF"}}};
                       lha_member file{"-lh5-", "e1l1.map", "abc", 3, 0x20, {{0x02, "maps\xFF"}, {0x54, "tttt"}}};
                       return lha_level1(dir) + lha_level1(file) + lha_end;
                   },
                   {"e1l1.map 3"}},
        bytes_case{"level 1 file name extension",
                   [] {
                       // The header's own name is empty and the extension of type 1 supplies it,
                       // cut to 12 characters like any other.
                       return lha_level1({"-lh5-", "", "abc", 3, 0x20, {{0x01, "LEVELPACK12.MAP"}}}) + lha_end;
                   },
                   {"LEVELPACK12. 3"}},
        bytes_case{"level 1 chain with a size too small keeps the entry",
                   [] {
                       bytes h = lha_level1({"-lh5-", "A.MAP", "abc", 3, 0x20, {{0x54, "tttt"}}});
                       // Offset 30 is the first extension's size: 2 bytes of size and checksum, 20
                       // up to the name, 5 of name and 3 for checksum and system byte. A size of 1
                       // is below the smallest possible, 3. B.MAP is still found, since the packed
                       // size already covers the extensions.
                       h = patched(h, 2 + 20 + 5 + 3, le16(1));
                       return h + lha_level1({"-lh5-", "B.MAP", "x", 1}) + lha_end;
                   },
                   {"B.MAP 1", "A.MAP 3"}},
        bytes_case{
            "level 2",
            [] {
                lha_member dir{"-lhd-", "", "", 0, 0x20, {{0x01, ""}, {0x02, "maps\xFF"}}};
                // The name and the directory come in separate extensions, after one of another
                // type that has to be passed over.
                lha_member file{"-lh5-", "", "abcd", 4, 0x20, {{0x00, "cc"}, {0x01, "e1l1.map"}, {0x02, "maps\xFF"}}};
                return lha_level2(dir) + lha_level2(file) +
                    lha_level2({"-lh0-", "", "z", 1, 0x20, {{0x01, "readme.txt"}}}) + lha_end;
            },
            {"readme.txt 1", "e1l1.map 4"}},
        bytes_case{"level 2 directory kept on request",
                   [] {
                       // Only the last part of the path is listed, and the final 0xFF becomes a
                       // backslash.
                       return lha_level2({"-lhd-", "", "", 0, 0x20, {{0x02, "maps\xFFsub\xFF"}}}) + lha_end;
                   },
                   {"sub\\ 0"},
                   archive_keep_dirs},
        bytes_case{"level 2 header shorter than its fields",
                   [] {
                       // The true size is 34. With 20 the header would end before its first
                       // extension size at offset 24, so there is no entry.
                       return patched(lha_level2({"-lh0-", "", "z", 1, 0x20, {{0x01, "A.MAP"}}}), 0, le16(20));
                   },
                   {}},
        bytes_case{"level 2 extension running past the header",
                   [] {
                       bytes h = lha_level2({"-lh0-", "", "z", 1, 0x20, {{0x01, "A.MAP"}}});
                       // The first extension claims 0x4000 bytes in a header of 34. The entry
                       // stays, but the name was in that extension, so it is listed with an empty
                       // one.
                       return patched(h, 24, le16(0x4000)) + lha_end;
                   },
                   {" 1"}},
        bytes_case{"level 3 ends the archive",
                   [] {
                       // Offset 20 holds the level. The remainder is a sound level 2 header, so
                       // the level alone must end the walk.
                       return patched(lha_level2({"-lh0-", "", "z", 1, 0x20, {{0x01, "A.MAP"}}}), 20, byte(3));
                   },
                   {}},
        bytes_case{"a method other than -lh ends the archive",
                   [] {
                       // The format test accepts an archive that starts with -lz5-, but the walk
                       // stops at such a member.
                       return lha_level0({"-lh0-", "A.MAP", "1", 1}) + lha_level0({"-lz5-", "B.MAP", "1", 1});
                   },
                   {"A.MAP 1"}},
        bytes_case{"a name longer than the header",
                   [] {
                       // Offset 21 is the name's length, and 200 is more than the whole header
                       // holds.
                       return lha_level0({"-lh0-", "A.MAP", "1", 1}) +
                           patched(lha_level0({"-lh0-", "B.MAP", "1", 1}), 21, byte(200));
                   },
                   {"A.MAP 1"}},
        bytes_case{"no end byte",
                   [] {
                       return lha_level0({"-lh0-", "A.MAP", "1", 1});
                   },
                   {"A.MAP 1"}}),
    label_name);

TEST(lha_headers, carry_stamps_and_attributes) {
    // level 0 and 1: DOS stamp and attribute byte; extension 0x40 adds attribute bits
    bytes a = lha_level1({"-lh5-", "A.MAP", "1", 1, 0x20, {{0x40, le16(0x01)}}}) + lha_end;
    archive_entry* e = archive_read_bytes(a.data(), a.size(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->attributes, 0x21);
    EXPECT_EQ(e->time, 0x6000);
    EXPECT_EQ(e->date, 0x2A43);
    // level 2: a Unix time, taken as local time
    lha_member m{"-lh5-", "", "1", 1, 0x20, {{0x01, "B.MAP"}, {0x40, le16(0x02)}}};
    m.unix_time = 1000000000;
    a = lha_level2(m) + lha_end;
    e = archive_read_bytes(a.data(), a.size(), 0);
    ASSERT_NE(e, nullptr);
    uint16_t date = 0, time = 0;
    // Converted by the same function as in the ARJ stamp test, so that the time zone plays no
    // part.
    dos_time_from_host(1000000000, &date, &time);
    EXPECT_EQ(e->date, date);
    EXPECT_EQ(e->time, time);
    EXPECT_EQ(e->attributes, 0x22);
    archive_free();
}

// ---- files larger than 4 GB ----

class big_files : public testing::Test {
protected:
    void SetUp() override {
        mount_drives("C=" + tree.root());
        // Opened directly on the host, because the tests need to write at offsets far beyond the
        // end of the file.
        fd = ::open(tree.host("BIG.ARC").c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // The descriptor is still -1 if SetUp could not open the file.
        if (fd >= 0) ::close(fd);
    }
    // Writes at an offset, leaving a hole in front (no disk space is used for it).
    void put(uint64_t at, const bytes& b) {
        // The skip returns from put alone; a test that calls it has to ask IsSkipped itself before
        // going on.
        if (::pwrite(fd, b.data(), b.size(), off_t(at)) != ssize_t(b.size())) GTEST_SKIP() << "no sparse files here";
    }
    temp_tree tree;
    int fd = -1;
};

TEST_F(big_files, arc_headers_beyond_four_gigabytes) {
    const uint32_t huge = 0xFFFFFFF0;
    bytes first = arc_header(2, "BIG.DAT", "", huge);
    // The header was built with no data and so with a packed size of 0; offset 15 now claims
    // 4294967280 bytes, which the file holds as a hole.
    first = patched(first, 15, le32(huge));
    put(0, first);
    // 29 + 4294967280 = 4294967309, which is 13 past what 32 bits can hold. An offset that wrapped
    // around would land inside the first header.
    const uint64_t second = first.size() + uint64_t(huge);
    put(second, arc_header(2, "E1L1.MAP", "abcd", 4) + arc_end);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(listing(archive_read("C:\\BIG.ARC", 0)), (names{"E1L1.MAP 4", "BIG.DAT 4294967280"}));
    archive_free();
}

TEST_F(big_files, zip64_directory_beyond_four_gigabytes) {
    // A streamed member of 5 GB, then its central directory, the Zip64 end record and locator.
    const uint64_t member = 5ull << 30;
    const bytes name = "BIG.DAT";
    put(0,
        le32(0x04034b50) + le16(45) + le16(8) + le16(0) + le32(0) + le32(0) + le32(0) + le32(0) +
            le16(uint16_t(name.size())) + le16(0) + name);
    // 37 bytes of local header and name, the 5 GB of data, and 24 bytes for a Zip64 descriptor,
    // which are left as a hole. The directory can therefore be found only through the records at
    // the end.
    const uint64_t dir = 30 + name.size() + member + 24;
    // Both 32-bit size fields of the entry are all ones, which sends a reader to this extra field
    // for the 64-bit sizes.
    const bytes zip64_extra = le16(1) + le16(16) + le64(member) + le64(member);
    bytes central = le32(0x02014b50) + le16(45) + le16(45) + le16(8) + le16(0) + le16(0x6000) + le16(0x2A43) + le32(0) +
        le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le16(uint16_t(name.size())) + le16(uint16_t(zip64_extra.size())) +
        le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + name + zip64_extra;
    // No local header is written for this member; the listing needs its central entry only.
    central += le32(0x02014b50) + le16(45) + le16(10) + le16(0) + le16(0) + le16(0x6000) + le16(0x2A43) + le32(0) +
        le32(6) + le32(6) + le16(8) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(0xFFFFFFFF) + "E1L1.MAP";
    const uint64_t end64 = dir + central.size();
    // The 44 counts what follows the first 12 bytes, so the record is 56 bytes long. It gives the
    // directory's size and offset in 64 bits.
    const bytes record = le32(0x06064b50) + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) + le64(2) + le64(2) +
        le64(central.size()) + le64(dir);
    // The locator stands directly before the end record and leads to the Zip64 record.
    const bytes locator = le32(0x07064b50) + le32(0) + le64(end64) + le32(1);
    // The size and offset are all ones here, so the directory must be looked up through the
    // locator.
    const bytes end =
        le32(0x06054b50) + le16(0) + le16(0) + le16(2) + le16(2) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le16(0);
    put(dir, central + record + locator + end);
    if (HasFatalFailure() || IsSkipped()) return;
    // The 5 GB member is listed as 4294967295, the largest number that fits in 32 bits.
    EXPECT_EQ(listing(archive_read("C:\\BIG.ARC", 0)), (names{"E1L1.MAP 6", "BIG.DAT 4294967295"}));
    archive_free();
}

}  // namespace

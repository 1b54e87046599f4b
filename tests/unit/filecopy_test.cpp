/*
 * Checks copying, comparing and digesting files by DOS paths, on real files whose bytes are
 * written and read back from the host side. The fixture mounts one temporary tree as both C: and
 * D:, and some tests lower the free memory figure to steer the buffer size. A copy answers 0 when
 * done, -1 when memory is short, -2 for the source, -3 for the destination and -4 when writing or
 * the caller's note fails.
 */
#include "frontend/filecopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/dos_files.h"
#include "tests/unit/support/size_limit.h"
#include "tests/unit/support/temp_drives.h"

namespace {

constexpr long default_free_memory = 550000;
constexpr size_t chunk = 57344;  // what that much free memory gives

// i * 131 alone repeats every 256 bytes, and 57344 is 224 * 256, so without i / 251 every chunk
// would look the same. With seed 1, byte 0 is 7 and byte 57344 is 7 + 228 = 235, so a repeated or
// misplaced chunk shows.
std::string pattern(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

class FileCopy : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("MAPS");
        // D: shows the same directory as C:, so one file has two DOS names.
        mount_drives("C=" + tree.root() + ";D=" + tree.root());
    }
    // The figure outlives the fixture: a test that leaves it at 13192 bytes would shrink the
    // buffers of the tests after it.
    void TearDown() override { dos_set_free_memory(default_free_memory); }
    temp_tree tree;
};

TEST_F(FileCopy, CopiesEveryByte) {
    // An empty file, one byte, a last chunk one byte short, full, or followed by a single byte,
    // and 172049 bytes: three full chunks and 17 more.
    const size_t sizes[] = {0, 1, 8191, chunk - 1, chunk, chunk + 1, 3 * chunk + 17};
    for (size_t size : sizes) {
        const std::string content = pattern(size, static_cast<unsigned>(size));
        tree.write("MAPS/SRC.MAP", content);
        EXPECT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP"), 0) << size;
        EXPECT_EQ(tree.read("MAPS/DST.MAP"), content) << size;
    }
}

// If the old file were only written over from its start, 99997 of its 100000 bytes would remain
// behind the three new ones.
TEST_F(FileCopy, ReplacesALongerDestination) {
    tree.write("MAPS/SRC.MAP", "new");
    tree.write("MAPS/DST.MAP", pattern(100000));
    EXPECT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP"), 0);
    EXPECT_EQ(tree.read("MAPS/DST.MAP"), "new");
}

TEST_F(FileCopy, ErrorCodes) {
    tree.write("MAPS/SRC.MAP", "data");
    tree.write("MAPS/RO.MAP", "kept");
    unsigned attr = 0;
    ASSERT_EQ(dos_getattr("C:\\MAPS\\RO.MAP", &attr), 0);
    ASSERT_EQ(dos_setattr("C:\\MAPS\\RO.MAP", attr | dos_attr_readonly), 0);
    // The code tells which side failed: -2 when the source is missing or a directory, -3 when the
    // destination has no directory, is read-only, is itself a directory or lies on a drive that is
    // not mounted.
    const struct {
        const char* from;
        const char* to;
        int code;
    } cases[] = {
        {"C:\\MAPS\\NONE.MAP", "C:\\MAPS\\DST.MAP", -2},
        {"C:\\MAPS", "C:\\MAPS\\DST.MAP", -2},  // a directory is no source
        {"C:\\MAPS\\SRC.MAP", "C:\\NODIR\\DST.MAP", -3},
        {"C:\\MAPS\\SRC.MAP", "C:\\MAPS\\RO.MAP", -3},
        {"C:\\MAPS\\SRC.MAP", "C:\\MAPS", -3},
        {"C:\\MAPS\\SRC.MAP", "Q:\\DST.MAP", -3},
    };
    for (const auto& c : cases) EXPECT_EQ(copy_file(c.from, c.to), c.code) << c.from << " -> " << c.to;
    EXPECT_FALSE(tree.exists("MAPS/DST.MAP"));
    EXPECT_EQ(tree.read("MAPS/RO.MAP"), "kept");
}

TEST_F(FileCopy, OntoItselfFailsAndKeepsTheFile) {
    // Emptying the destination before reading would destroy the source, and 70000 bytes span two
    // chunks, so later damage shows too.
    const std::string content = pattern(70000);
    tree.write("MAPS/SRC.MAP", content);
    // A hard link and a symbolic link are the same file too.
    ASSERT_EQ(::link(tree.host("MAPS/SRC.MAP").c_str(), tree.host("MAPS/HARD.MAP").c_str()), 0);
    ASSERT_EQ(::symlink("SRC.MAP", tree.host("MAPS/SOFT.MAP").c_str()), 0);
    // Comparing path text would catch only the first name; the others differ by case, a detour
    // over .., drive letter or link, so the file itself has to be recognised.
    const char* same[] = {"C:\\MAPS\\SRC.MAP", "c:\\maps\\src.map",  "C:\\MAPS\\..\\MAPS\\SRC.MAP",
                          "D:\\MAPS\\SRC.MAP", "C:\\MAPS\\HARD.MAP", "C:\\MAPS\\SOFT.MAP"};
    for (const char* other : same) {
        EXPECT_EQ(copy_file("C:\\MAPS\\SRC.MAP", other), -3) << other;
        EXPECT_EQ(tree.read("MAPS/SRC.MAP"), content) << other;
    }
}

TEST_F(FileCopy, ChunkFromFreeMemory) {
    const std::string content = pattern(20000);
    tree.write("MAPS/SRC.MAP", content);
    // 5000 bytes are kept free and the smallest chunk is 8192, so 13191 is one byte too few. The
    // copy must then give up without leaving a destination.
    dos_set_free_memory(5000 + 8191);
    EXPECT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP"), -1);
    EXPECT_FALSE(tree.exists("MAPS/DST.MAP"));
    // With 13192 bytes the 20000 go over in three rounds: 8192, 8192 and 3616.
    dos_set_free_memory(5000 + 8192);  // one 8 KB chunk at a time
    EXPECT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP"), 0);
    EXPECT_EQ(tree.read("MAPS/DST.MAP"), content);
}

TEST_F(FileCopy, TheCopyIsANewOrdinaryFile) {
    tree.write("MAPS/SRC.MAP", "data");
    int h = dos_open("C:\\MAPS\\SRC.MAP", O_RDWR);
    ASSERT_GE(h, 0);
    dos_setftime(h, dos_pack_date(1996, 1, 29), dos_pack_time(12, 0, 0));
    dos_close(h);
    dos_setattr("C:\\MAPS\\SRC.MAP", dos_attr_readonly);
    ASSERT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP"), 0);
    dos_find_t f;
    ASSERT_EQ(dos_findfirst("C:\\MAPS\\DST.MAP", dos_attr_readonly | dos_attr_hidden | dos_attr_system, &f), 0);
    EXPECT_EQ(f.attrib & dos_attr_readonly, 0);
    int year, month, day;
    dos_getdate(&year, &month, &day);
    EXPECT_EQ(f.date, dos_pack_date(year, month, day));
}

TEST_F(FileCopy, FilesIdentical) {
    const std::string a = pattern(3 * chunk + 5);
    std::string late = a;
    // Offset 114691, the fourth byte after two full chunks. Flipping one bit keeps the length
    // equal, so the contents must be read that far to tell the two apart.
    late[2 * chunk + 3] ^= 1;
    const struct {
        const char* what;
        std::string first, second;
        int result;
    } cases[] = {
        {"equal", a, a, 1},
        {"both empty", "", "", 1},
        {"one byte differs in the third chunk", a, late, 0},
        {"first is a prefix of the second", a.substr(0, chunk + 9), a, 0},
        {"second is a prefix of the first", a, a.substr(0, 100), 0},
        {"one empty", "", "x", 0},
    };
    for (const auto& c : cases) {
        tree.write("MAPS/ONE.MAP", c.first);
        tree.write("MAPS/TWO.MAP", c.second);
        EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "C:\\MAPS\\TWO.MAP"), c.result) << c.what;
    }
    // Unlike a copy, a comparison accepts one file under two names. The next calls keep -1, a side
    // that cannot be read, apart from 0 for different.
    EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "D:\\MAPS\\ONE.MAP"), 1);
    EXPECT_EQ(files_identical("C:\\MAPS\\NONE.MAP", "C:\\MAPS\\ONE.MAP"), -1);
    EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "C:\\MAPS\\NONE.MAP"), -1);
    EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "C:\\MAPS"), -1);
}

TEST_F(FileCopy, FilesIdenticalNeedsTwoChunks) {
    tree.write("MAPS/ONE.MAP", pattern(30000));
    tree.write("MAPS/TWO.MAP", pattern(30000));
    // Each file needs a buffer of its own, so the least is 5000 + 2 * 8192 = 21384 bytes and 21383
    // must fail. A caller that only tests the result for truth would take this -1 for equal.
    dos_set_free_memory(5000 + 2 * 8192 - 1);
    EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "C:\\MAPS\\TWO.MAP"), -1);
    dos_set_free_memory(5000 + 2 * 8192);
    EXPECT_EQ(files_identical("C:\\MAPS\\ONE.MAP", "C:\\MAPS\\TWO.MAP"), 1);
}

}  // namespace

TEST_F(FileCopy, AFailedCopyLeavesNoPartOfItself) {
    const std::string content = pattern(47167);
    tree.write("MAPS/SRC.CON", content);
    tree.write("MAPS/OLD.CON", "the earlier copy");
    int missing = 0, replaced = 0;
    {
        // No file may grow past 8192 bytes inside this block, so the 47167 bytes cannot be
        // finished. The results are only kept here and checked after the block, when the limit is
        // gone.
        file_size_limit full(8192);
        missing = copy_file("C:\\MAPS\\SRC.CON", "C:\\MAPS\\NEW.CON");
        replaced = copy_file("C:\\MAPS\\SRC.CON", "C:\\MAPS\\OLD.CON");
    }
    EXPECT_EQ(missing, -4);
    EXPECT_EQ(replaced, -4);
    EXPECT_FALSE(tree.exists("MAPS/NEW.CON")) << "a cut copy would pass for a copy";
    // The old content survives because the new bytes first go to a file under copy_temp_name, and
    // the destination's name takes them over only once they are complete.
    EXPECT_EQ(tree.read("MAPS/OLD.CON"), "the earlier copy");
    EXPECT_FALSE(tree.exists(std::string("MAPS/") + copy_temp_name));
}

// Renaming a finished copy over LINK.MAP would turn the link into an ordinary file and leave
// REAL.MAP old, so the copy has to land in the file the link points to.
TEST_F(FileCopy, ALinkedDestinationStaysALinkAndTheDigestIsTheCopys) {
    tree.write("MAPS/SRC.MAP", "new bytes");
    tree.write("REAL.MAP", "old");
    ASSERT_EQ(::symlink(tree.host("REAL.MAP").c_str(), tree.host("MAPS/LINK.MAP").c_str()), 0);
    file_digest copied, found, other;
    ASSERT_EQ(copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\LINK.MAP", &copied), 0);
    struct stat st;
    ASSERT_EQ(::lstat(tree.host("MAPS/LINK.MAP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(tree.read("REAL.MAP"), "new bytes");
    ASSERT_EQ(file_digest_of("C:\\REAL.MAP", &found), 0);
    EXPECT_EQ(found, copied);
    EXPECT_EQ(found.size, 9u);
    tree.write("OTHER.MAP", "new byteS");
    ASSERT_EQ(file_digest_of("C:\\OTHER.MAP", &other), 0);
    EXPECT_NE(other.hash, found.hash);
    EXPECT_EQ(file_digest_of("C:\\NONE.MAP", &other), -1);
}

// The note before naming is told the complete copy's digest while the name still holds what it
// held (nothing, or the older file); a note that fails leaves the name as it was and no copy.
TEST_F(FileCopy, TheNoteBeforeNamingComesBeforeTheNameHoldsTheCopy) {
    const struct {
        const char* name;
        const char* before;  // the destination's content before, nullptr: none
        bool note_ok;
    } cases[] = {
        {"a new destination", nullptr, true},
        {"an existing destination", "older", true},
        {"a failed note, new destination", nullptr, false},
        {"a failed note, existing destination", "older", false},
    };
    const std::string content = pattern(3 * chunk + 5);
    tree.write("MAPS/SRC.MAP", content);
    file_digest source;
    ASSERT_EQ(file_digest_of("C:\\MAPS\\SRC.MAP", &source), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(tree.host("MAPS/DST.MAP").c_str());
        if (c.before) tree.write("MAPS/DST.MAP", c.before);
        int told = 0;
        std::string held_when_told = "?";
        file_digest noted, copied;
        const int result = copy_file("C:\\MAPS\\SRC.MAP", "C:\\MAPS\\DST.MAP", &copied, [&](const file_digest& d) {
            ++told;
            noted = d;
            held_when_told = tree.exists("MAPS/DST.MAP") ? tree.read("MAPS/DST.MAP") : "none";
            // Stands for the reason the note failed. The clean-up after a false answer must not
            // overwrite errno, because the caller reads it together with the -4.
            errno = ENOSPC;
            return c.note_ok;
        });
        EXPECT_GE(told, 1);
        EXPECT_EQ(noted, source);
        EXPECT_EQ(held_when_told, c.before ? c.before : "none");
        if (c.note_ok) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(copied, source);
            EXPECT_EQ(tree.read("MAPS/DST.MAP"), content);
        } else {
            EXPECT_EQ(result, -4);
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(tree.exists("MAPS/DST.MAP"), c.before != nullptr);
            if (c.before) { EXPECT_EQ(tree.read("MAPS/DST.MAP"), c.before); }
        }
        EXPECT_FALSE(tree.exists(std::string("MAPS/") + copy_temp_name));
    }
}

// One reading gives the head and, asked for, the whole file's digest, also past the head.
TEST_F(FileCopy, AFilesHeadAndDigestComeFromOneReading) {
    // Sizes around the 4096-byte buffer: empty, shorter, an exact fit, one byte too many, and
    // 172033 bytes, where the digest must go on long after the head is full.
    for (size_t size : {size_t(0), size_t(100), size_t(4096), size_t(4097), 3 * chunk + 1}) {
        SCOPED_TRACE(size);
        const std::string content = pattern(size);
        tree.write("MAPS/F.MAP", content);
        char head[4096];
        file_digest digest, whole;
        ASSERT_EQ(file_digest_of("C:\\MAPS\\F.MAP", &whole), 0);
        const long got = file_head("C:\\MAPS\\F.MAP", head, sizeof head, &digest);
        ASSERT_EQ(got, static_cast<long>(std::min(size, sizeof head)));
        EXPECT_EQ(std::string(head, static_cast<size_t>(got)), content.substr(0, sizeof head));
        EXPECT_EQ(digest, whole);
    }
    EXPECT_EQ(file_head("C:\\MAPS\\NONE.MAP", nullptr, 0), -1);
}

// Between two file systems the host's kernel copy may refuse; the copy goes on by read and write.
TEST(FileCopyAcrossFileSystems, CopiesEveryByte) {
    temp_tree here;
    char shm_pattern[] = "/dev/shm/muvo_copy_XXXXXX";
    const char* shm = ::mkdtemp(shm_pattern);
    struct stat a, b;
    // Equal st_dev means one file system, so the copy would cross nothing. The tests run left to
    // right, so stat is not reached with a null shm.
    if (!shm || ::stat(shm, &a) != 0 || ::stat(here.root().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        if (shm) ::rmdir(shm);
        GTEST_SKIP() << "no second file system to copy to";
    }
    mount_drives("C=" + here.root() + ";D=" + shm);
    const std::string content = pattern(3 * chunk + 5);
    here.write("SRC.MAP", content);
    EXPECT_EQ(copy_file("C:\\SRC.MAP", "D:\\DST.MAP"), 0);
    EXPECT_EQ(copy_file("C:\\SRC.MAP", "D:\\DST.MAP"), 0);  // over an existing file, through the temporary name
    const std::string copied = std::string(shm) + "/DST.MAP";
    // The copy lies outside the temp_tree, so it is read back with stdio. If it cannot be opened,
    // back stays empty and the comparison fails.
    FILE* f = std::fopen(copied.c_str(), "rb");
    std::string back;
    if (f) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) back.append(buf, n);
        std::fclose(f);
    }
    EXPECT_EQ(back, content);
    ::unlink(copied.c_str());
    ::rmdir(shm);
}

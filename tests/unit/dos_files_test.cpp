// DOS file services on real temporary directories mounted as drives.
#include "platform/dos_files.h"

#include "platform/drives.h"
#include "platform/drives_host.h"
#include "tests/unit/support/temp_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// "NAME/attrib" of everything a search finds, in order.
std::vector<std::string> find_all(const std::string& pattern, unsigned attrib) {
    std::vector<std::string> r;
    dos_find_t f;
    // One record carries the search from the first call to the next ones. Any nonzero result ends
    // the loop, so a failed search and one without matches both give an empty list; tests that
    // care about errno call dos_findfirst themselves.
    for (int rc = dos_findfirst(pattern.c_str(), attrib, &f); rc == 0; rc = dos_findnext(&f))
        r.push_back(std::string(f.name) + "/" + std::to_string(f.attrib));
    return r;
}

using names = std::vector<std::string>;

// Gives the search tests a directory with mixed case names, a dot file, a name without extension
// and a subdirectory. The host files keep their case while the DOS side is expected to show upper
// case.
class Find : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("dir/b.map", "bb");
        t.write("dir/A.MAP", "a");
        t.write("dir/c.txt", "ccc");
        t.write("dir/.hidden.map", "h");
        t.write("dir/noext", "n");
        t.mkdir("dir/Sub");
        t.write("root.txt", "r");
        mount_drives("C=" + t.root());
    }
    temp_tree t;
};

// Results come in byte order of the host names, not of the DOS names: "A.MAP" and "Sub" precede
// "b.map" because capitals sort first, and ".hidden.map" precedes them all. Attribute bits widen a
// search: 0x10 adds directories and 0x02 hidden files, while ordinary files are found even with 0.
// A mask without a dot, such as "*", matches only names that have no extension.
TEST_F(Find, FiltersByMaskAndAttributes) {
    struct row {
        std::string pattern;
        unsigned attrib;
        names found;
    } rows[] = {
        {"C:\\DIR\\*.*", 0, {"A.MAP/0", "B.MAP/0", "C.TXT/0", "NOEXT/0"}},
        {"C:\\DIR\\*.*", 0x10, {"./16", "../16", "A.MAP/0", "SUB/16", "B.MAP/0", "C.TXT/0", "NOEXT/0"}},
        {"C:\\DIR\\*.*",
         0x17,
         {"./16", "../16", "HID~FE5B.MAP/2", "A.MAP/0", "SUB/16", "B.MAP/0", "C.TXT/0", "NOEXT/0"}},
        {"C:\\DIR\\*.MAP", 0x02, {"HID~FE5B.MAP/2", "A.MAP/0", "B.MAP/0"}},
        {"c:/dir/*.map", 0, {"A.MAP/0", "B.MAP/0"}},
        {"C:\\DIR\\?.*", 0, {"A.MAP/0", "B.MAP/0", "C.TXT/0"}},
        {"C:\\DIR\\*", 0x10, {"./16", "../16", "SUB/16", "NOEXT/0"}},
        {"C:\\DIR\\B.MAP", 0x17, {"B.MAP/0"}},
        {"C:\\DIR\\SUB", 0x00, {}},  // a directory needs 0x10
        {"C:\\DIR\\SUB", 0x10, {"SUB/16"}},
        {"C:\\DIR\\C.TXTX", 0, {"C.TXT/0"}},  // characters beyond a field are dropped
        {"C:\\DIR\\NOEXT.", 0, {"NOEXT/0"}},
        {"C:\\*.*", 0x10, {"DIR/16", "ROOT.TXT/0"}},  // no "." and ".." in a root
        {"C:\\DIR\\", 0x17, {}},
        {"C:\\DIR\\*.*", 0x08, {}},  // no volume labels
    };
    for (const auto& r : rows) EXPECT_EQ(find_all(r.pattern, r.attrib), r.found) << r.pattern << " " << r.attrib;
}

TEST_F(Find, RelativePatternsAndErrors) {
    ASSERT_EQ(dos_chdir("\\DIR"), 0);
    // All three forms start from the current directory set above: a bare mask, a drive without a
    // backslash, and a step up to the parent, which here is the root of C:.
    EXPECT_EQ(find_all("*.TXT", 0), names{"C.TXT/0"});
    EXPECT_EQ(find_all("C:*.TXT", 0), names{"C.TXT/0"});
    EXPECT_EQ(find_all("..\\*.TXT", 0), names{"ROOT.TXT/0"});
    dos_find_t f;
    EXPECT_EQ(dos_findfirst("C:\\DIR\\*.XYZ", 0x17, &f), -1);
    EXPECT_EQ(errno, ENOENT);
    // Calling dos_findnext on a record whose first search failed must end with ENOENT again, so a
    // caller's loop stops instead of reading stale entries.
    EXPECT_EQ(dos_findnext(&f), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_findfirst("C:\\NODIR\\*.*", 0, &f), -1);
    EXPECT_STREQ(strerror(errno), "No such file or directory");
    EXPECT_EQ(dos_findfirst("C:\\ROOT.TXT\\*.*", 0, &f), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(dos_findfirst("K:\\*.*", 0, &f), -1);
    EXPECT_EQ(errno, ENODEV);
    // Going up from the root of a drive is an error and not a way into the host directory that
    // holds the mounted tree.
    EXPECT_EQ(dos_findfirst("C:\\..\\*.*", 0, &f), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Find, RecordFields) {
    std::string big = t.write("dir/big.dat", "");
    // 5,000,000,000 bytes do not fit the signed 32-bit size of the record, so the size is expected
    // to stop at INT32_MAX instead of wrapping round.
    ASSERT_EQ(truncate(big.c_str(), 5000000000LL), 0);  // sparse: no space used
    chmod(t.host("dir/c.txt").c_str(), 0444);
    struct tm when = {};
    when.tm_year = 1996 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 29;
    when.tm_hour = 13;
    when.tm_min = 45;
    // DOS stores seconds in steps of two, so 31 has to come back as 30.
    when.tm_sec = 31;
    // A negative value lets mktime work out daylight saving itself. Both this conversion and the
    // expected fields are local time, so the test gives the same result in any time zone.
    when.tm_isdst = -1;
    utimbuf times{mktime(&when), mktime(&when)};
    ASSERT_EQ(utime(t.host("dir/b.map").c_str(), &times), 0);

    dos_find_t f;
    ASSERT_EQ(dos_findfirst("C:\\DIR\\BIG.DAT", 0, &f), 0);
    EXPECT_EQ(f.size, INT32_MAX);
    ASSERT_EQ(dos_findfirst("C:\\DIR\\C.TXT", 0, &f), 0);
    EXPECT_EQ(f.attrib, dos_attr_readonly);
    EXPECT_EQ(f.size, 3);
    ASSERT_EQ(dos_findfirst("C:\\DIR\\B.MAP", 0, &f), 0);
    EXPECT_EQ(f.date, dos_pack_date(1996, 1, 29));
    EXPECT_EQ(f.time, dos_pack_time(13, 45, 30));
    EXPECT_EQ(f.size, 2);
    ASSERT_EQ(dos_findfirst("C:\\DIR\\SUB", 0x10, &f), 0);
    EXPECT_EQ(f.size, 0);
}

TEST_F(Find, LinksAreListedAsTheirTargets) {
    ASSERT_EQ(symlink("b.map", t.host("dir/link.map").c_str()), 0);
    ASSERT_EQ(symlink("Sub", t.host("dir/linkdir").c_str()), 0);
    ASSERT_EQ(symlink("gone.map", t.host("dir/dead.map").c_str()), 0);
    // The type and size come from the target: linkdir has attribute 16 like a real directory, and
    // LINK.MAP below has the 2 bytes of b.map.
    EXPECT_EQ(find_all("C:\\DIR\\L*.*", 0x10), (names{"LINK.MAP/0", "LINKDIR/16"}));
    dos_find_t f;
    ASSERT_EQ(dos_findfirst("C:\\DIR\\LINK.MAP", 0, &f), 0);
    EXPECT_EQ(f.size, 2);
    // A link whose target is gone has nothing to describe, so it is left out even with attribute
    // 0x17.
    EXPECT_EQ(dos_findfirst("C:\\DIR\\DEAD.MAP", 0x17, &f), -1);
    // Only files and directories are listed: opening a pipe would wait for ever.
    ASSERT_EQ(mkfifo(t.host("dir/pipe.map").c_str(), 0644), 0);
    EXPECT_EQ(dos_findfirst("C:\\DIR\\PIPE.MAP", 0x17, &f), -1);
    // Links to the directory itself or above would make an endless tree.
    ASSERT_EQ(symlink(".", t.host("dir/Sub/self").c_str()), 0);
    ASSERT_EQ(symlink("../..", t.host("dir/Sub/up").c_str()), 0);
    ASSERT_EQ(symlink(t.root().c_str(), t.host("dir/Sub/root").c_str()), 0);
    // Only the two dot entries remain: self, up and root lead to the directory itself or to one
    // above it, by relative and by absolute links. A program that walks subdirectories would
    // otherwise never finish.
    EXPECT_EQ(find_all("C:\\DIR\\SUB\\*.*", 0x17), (names{"./16", "../16"}));
    // A link to a directory is a directory on the way.
    t.write("dir/Sub/in.txt", "x");
    EXPECT_EQ(find_all("C:\\DIR\\LINKDIR\\*.TXT", 0), names{"IN.TXT/0"});
}

TEST(PseudoFilesystems, AreNeverListed) {
    struct stat st;
    if (stat("/proc/self", &st) != 0) GTEST_SKIP() << "no /proc here";
    // First the pseudo file system is itself the drive; further down it lies inside a drive
    // mounted at the host's root. Both the search and the path translation must refuse it, since
    // either one alone would still leave a way to open its files.
    drives_set("P=/proc");
    dos_find_t f;
    EXPECT_EQ(dos_findfirst("P:\\*.*", 0x17, &f), -1);
    EXPECT_EQ(errno, ENOENT);
    std::string host;
    EXPECT_FALSE(dos_to_host("P:\\SELF\\STATUS", host));

    drives_set("C=/");
    std::vector<std::string> root = find_all("C:\\*.*", 0x17);
    EXPECT_FALSE(root.empty());
    // The rest of the root is still listed, so the filter drops single entries and not the whole
    // directory.
    for (const auto& entry : root) {
        EXPECT_NE(entry, "PROC/16");
        EXPECT_NE(entry, "SYS/16");
    }
    EXPECT_EQ(dos_findfirst("C:\\PROC\\*.*", 0x17, &f), -1);
    EXPECT_FALSE(dos_to_host("C:\\PROC\\SELF\\STATUS", host));
}

// A packed date is (year - 1980) << 9 | month << 5 | day, and a time is hour << 11 | minute << 5 |
// second / 2. So 1 January 1980 is 0 | 32 | 1 = 0x0021, and 31 seconds become 15. Moments outside
// 1980 to 2107 move to the nearest end with date and time together: the last second of 1979
// becomes midnight on 1 January 1980, not 23:59 on that day.
TEST(Dates, PackingAndClamping) {
    struct row {
        int year, month, day, hour, minute, second;
        uint16_t date, time;
    } rows[] = {
        {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
        {1996, 1, 29, 13, 45, 31, uint16_t((16 << 9) | (1 << 5) | 29), uint16_t((13 << 11) | (45 << 5) | 15)},
        {2000, 2, 29, 23, 59, 59, uint16_t((20 << 9) | (2 << 5) | 29), uint16_t((23 << 11) | (59 << 5) | 29)},
        {2107, 12, 31, 12, 0, 0, uint16_t((127 << 9) | (12 << 5) | 31), uint16_t(12 << 11)},
        {1979, 12, 31, 23, 59, 59, 0x0021, 0x0000},
        {1970, 1, 1, 0, 0, 0, 0x0021, 0x0000},
        {2108, 1, 1, 0, 0, 0, uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)},
    };
    for (const auto& r : rows) {
        struct tm when = {};
        when.tm_year = r.year - 1900;
        when.tm_mon = r.month - 1;
        when.tm_mday = r.day;
        when.tm_hour = r.hour;
        when.tm_min = r.minute;
        when.tm_sec = r.second;
        when.tm_isdst = -1;
        // Starting from 1 shows that the function really writes its results, because several rows
        // expect a time of 0.
        uint16_t date = 1, time = 1;
        dos_time_from_host(mktime(&when), &date, &time);
        EXPECT_EQ(date, r.date) << r.year << "-" << r.month << "-" << r.day;
        EXPECT_EQ(time, r.time) << r.year << "-" << r.month << "-" << r.day;
    }
    // The whole date is clamped, not just the year: 6 June 1975 becomes 1 January 1980 and not 6
    // June 1980.
    EXPECT_EQ(dos_pack_date(1975, 6, 6), dos_pack_date(1980, 1, 1));
    EXPECT_EQ(dos_pack_date(2200, 6, 6), dos_pack_date(2107, 12, 31));
    EXPECT_EQ(dos_pack_time(10, 20, 59), dos_pack_time(10, 20, 58));
}

// Mounts two separate trees, so that renames can be tried across drives, and gives C: one short
// name and one long name that is reachable only through its 8.3 alias.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        t.write("game/user.con", "define x");
        t.write("game/LongFileName.txt", "long");
        mount_drives("C=" + t.root() + ";D=" + d.root());
    }
    temp_tree t, d;
};

TEST_F(Files, HandlesReachTheHostFiles) {
    int h = dos_open("C:\\GAME\\USER.CON", O_RDONLY);
    ASSERT_GE(h, 0);
    char buf[32] = {};
    // The buffer has room for 32 bytes but the file holds 8, so a short count is the normal answer
    // at the end of a file. The zeroed buffer supplies the terminator for the comparison below.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "define x");
    EXPECT_EQ(dos_lseek(h, 2, SEEK_SET), 2);
    EXPECT_EQ(dos_read(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "fin");
    EXPECT_EQ(dos_close(h), 0);

    // Opening an alias writes the file behind it; a new name is stored upper case.
    h = dos_open("C:\\GAME\\LON~161E.TXT", O_WRONLY | O_TRUNC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "new", 3), 3);
    // The stamp is set after the write, because writing changes the modification time on the host.
    // Eight seconds is an even number and so survives the two-second steps.
    ASSERT_EQ(dos_setftime(h, dos_pack_date(1997, 3, 4), dos_pack_time(5, 6, 8)), 0);
    uint16_t date = 0, time = 0;
    ASSERT_EQ(dos_getftime(h, &date, &time), 0);
    EXPECT_EQ(date, dos_pack_date(1997, 3, 4));
    EXPECT_EQ(time, dos_pack_time(5, 6, 8));
    dos_close(h);
    EXPECT_EQ(t.read("game/LongFileName.txt"), "new");

    struct row {
        const char* dos;
        const char* host;
    } created[] = {
        {"C:\\GAME\\temp.$$$", "game/TEMP.$$$"},
        {"c:\\game\\User.Con", "game/user.con"},  // equal but for case: the existing file
        {"C:\\game\\new file.txt", "game/NEW FILE.TXT"},
    };
    // Each name is created through its DOS spelling and read back through the exact host spelling,
    // which shows where the file really landed.
    for (const auto& r : created) {
        h = dos_creat(r.dos);
        ASSERT_GE(h, 0) << r.dos;
        dos_write(h, "made", 4);
        dos_close(h);
        EXPECT_EQ(t.read(r.host), "made") << r.dos;
    }
    // On a host that tells case apart, a second file could have appeared beside user.con; this
    // shows the existing one was reused.
    EXPECT_FALSE(t.exists("game/USER.CON"));

    FILE* f = dos_fopen("C:\\GAME\\restore.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("a\r\nb", f);
    std::fclose(f);
    EXPECT_EQ(t.read("game/RESTORE.DAT"), "a\r\nb");
    f = dos_fopen("c:\\game\\RESTORE.DAT", "r");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "a\r\n");  // no line-end translation
    std::fclose(f);

    EXPECT_EQ(dos_open("C:\\GAME\\MISSING.TXT", O_RDONLY), -1);
    EXPECT_STREQ(strerror(errno), "No such file or directory");
    EXPECT_EQ(dos_fopen("C:\\NODIR\\X.TXT", "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // The host's own open accepts a directory for reading, so this refusal has to come from the
    // DOS layer, and the same goes for dos_fopen below.
    EXPECT_EQ(dos_open("C:\\GAME", O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(dos_fopen("C:\\GAME", "rb"), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(dos_creat("Z:\\X.TXT"), -1);
    EXPECT_EQ(errno, ENODEV);
}

// The kernel copy goes from both positions; where the host refuses it, nothing has moved and the
// caller's read and write carry on from there.
TEST_F(Files, CopyRestCopiesInTheKernelOrSaysItCannot) {
    // With the 4 bytes of "tail" the file has 200004 bytes. Skipping 200000 leaves just the tail,
    // so a copy that ignored the read position would show up in both the count and the content.
    const std::string content(200000, 'k');
    t.write("game/big.dat", content + "tail");
    t.write("game/empty.dat", "");
    int pipe_ends[2];
    // The pipe is shared by the whole table and closed after the loop; the loop closes only the
    // output files it opened itself.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const struct {
        const char* name;
        const char* from;
        long skip;
        int out;  // -1: a new file OUT.DAT on C:
        int out_flags;
        long expected;
    } cases[] = {
        {"whole file", "C:\\GAME\\BIG.DAT", 0, -1, O_WRONLY | O_CREAT | O_TRUNC, 200004},
        {"from the position", "C:\\GAME\\BIG.DAT", 200000, -1, O_WRONLY | O_CREAT | O_TRUNC, 4},
        {"into a file opened to append", "C:\\GAME\\BIG.DAT", 0, -1, O_WRONLY | O_CREAT | O_APPEND, dos_copy_refused},
        {"into a pipe", "C:\\GAME\\BIG.DAT", 0, pipe_ends[1], 0, dos_copy_refused},
        {"nothing to copy", "C:\\GAME\\EMPTY.DAT", 0, -1, O_WRONLY | O_CREAT | O_TRUNC, dos_copy_refused},
    };
    for (const auto& c : cases) {
        ::unlink(t.host("game/OUT.DAT").c_str());
        const int in = dos_open(c.from, O_RDONLY);
        ASSERT_GE(in, 0) << c.name;
        ASSERT_EQ(dos_lseek(in, c.skip, SEEK_SET), c.skip);
        const int out = c.out >= 0 ? c.out : ::open(t.host("game/OUT.DAT").c_str(), c.out_flags, 0644);
        ASSERT_GE(out, 0) << c.name;
        EXPECT_EQ(dos_copy_rest(in, out), c.expected) << c.name;
        // On success the read position moves by the number of bytes copied, for example 200000 +
        // 4. On refusal it must not move, or the caller's own read loop would miss data.
        EXPECT_EQ(dos_lseek(in, 0, SEEK_CUR), c.expected >= 0 ? c.skip + c.expected : c.skip) << c.name;
        if (c.out < 0) {
            // A refusal must leave the output empty as well, since the caller then writes
            // everything from the start. An empty source counts as a refusal too, and the caller's
            // loop simply finds the end at once.
            EXPECT_EQ(t.read("game/OUT.DAT"),
                      c.expected >= 0 ? (content + "tail").substr(static_cast<size_t>(c.skip)) : "")
                << c.name;
            ::close(out);
        }
        dos_close(in);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

TEST_F(Files, ReadOnlyFilesAreKept) {
    ASSERT_EQ(dos_setattr("C:\\GAME\\USER.CON", dos_attr_readonly), 0);
    unsigned a = 0;
    ASSERT_EQ(dos_getattr("C:\\GAME\\USER.CON", &a), 0);
    EXPECT_EQ(a, dos_attr_readonly);
    EXPECT_EQ(dos_open("C:\\GAME\\USER.CON", O_RDWR), -1);
    EXPECT_EQ(errno, EACCES);
    // Creating normally empties an existing file, so the refusal has to come before anything is
    // cut; the content check further down confirms it.
    EXPECT_EQ(dos_creat("C:\\GAME\\USER.CON"), -1);
    EXPECT_EQ(dos_fopen("C:\\GAME\\USER.CON", "ab"), nullptr);
    // The host decides removal by the rights on the directory and not by those on the file, so a
    // read-only file is kept only because the DOS layer checks the attribute.
    EXPECT_EQ(dos_unlink("C:\\GAME\\USER.CON"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(t.read("game/user.con"), "define x");
    int h = dos_open("C:\\GAME\\USER.CON", O_RDONLY);
    EXPECT_GE(h, 0);
    dos_close(h);

    // Clearing the attribute is what makes the same dos_unlink call succeed afterwards.
    ASSERT_EQ(dos_setattr("C:\\GAME\\USER.CON", 0), 0);
    ASSERT_EQ(dos_getattr("C:\\GAME\\USER.CON", &a), 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(dos_unlink("C:\\GAME\\USER.CON"), 0);
    EXPECT_FALSE(t.exists("game/user.con"));
    EXPECT_EQ(dos_unlink("C:\\GAME\\USER.CON"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A file written without a name shows nowhere until it is named; it never takes a name that
// exists, and one left unnamed is gone with its handle.
TEST_F(Files, AnUnnamedFileAppearsOnlyWhenNamed) {
    int h = dos_creat_unnamed("C:\\GAME\\new.art");
    // Only this error means that the host file system lacks the feature. Any other failure goes on
    // to the assertion below and fails the test.
    if (h < 0 && errno == EOPNOTSUPP) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "tiles", 5), 5);
    EXPECT_EQ(find_all("C:\\GAME\\*.ART", 0), names{});
    // The file gets its name while the handle is still open; once the handle is closed, an unnamed
    // file is gone and there is nothing left to name.
    ASSERT_EQ(dos_name_new_file(h, "C:\\GAME\\new.art"), 0);
    dos_close(h);
    EXPECT_EQ(t.read("game/NEW.ART"), "tiles");
    EXPECT_EQ(find_all("C:\\GAME\\*.ART", 0), names{"NEW.ART/0"});

    // A taken name is refused at once, and the comparison ignores case: the host file is user.con.
    EXPECT_EQ(dos_creat_unnamed("C:\\GAME\\USER.CON"), -1);
    EXPECT_EQ(errno, EEXIST);
    h = dos_creat_unnamed("C:\\GAME\\LATE.CON");
    ASSERT_GE(h, 0);
    dos_write(h, "mine", 4);
    t.write("game/LATE.CON", "theirs");  // made meanwhile, behind the platform's back
    // The name was free when the file was created, so it has to be checked again at naming time.
    // The other writer's content must survive.
    EXPECT_EQ(dos_name_new_file(h, "C:\\GAME\\LATE.CON"), -1);
    EXPECT_EQ(errno, EEXIST);
    dos_close(h);
    EXPECT_EQ(t.read("game/LATE.CON"), "theirs");

    h = dos_creat_unnamed("C:\\GAME\\LEFT.CON");
    ASSERT_GE(h, 0);
    dos_write(h, "cut", 3);
    dos_close(h);
    // LEFT.CON is absent because its handle was closed without naming it. The order again follows
    // host names, with LongFileName.txt between LATE.CON and NEW.ART.
    EXPECT_EQ(find_all("C:\\GAME\\*.*", 0), (names{"LATE.CON/0", "LON~161E.TXT/0", "NEW.ART/0", "USER.CON/0"}));
}

TEST_F(Files, AttributesOfNames) {
    t.write("game/.cfg", "");
    unsigned a = 0;
    ASSERT_EQ(dos_getattr("C:\\GAME", &a), 0);
    EXPECT_EQ(a, dos_attr_directory);
    // A leading dot on the host is what makes a file hidden here, and the file is reached by its
    // alias, which leaves the dot out.
    ASSERT_EQ(dos_getattr("C:\\GAME\\CFG~A278", &a), 0);
    EXPECT_EQ(a, dos_attr_hidden);
    EXPECT_EQ(dos_getattr("C:\\GAME\\NONE", &a), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Files, RenameKeepsWhatExists) {
    t.write("game/other.con", "other");
    EXPECT_EQ(dos_rename("C:\\GAME\\USER.CON", "C:\\GAME\\OTHER.CON"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(t.read("game/other.con"), "other");
    // Two drives count as two devices even if their directories share one host file system, so a
    // caller has to copy and delete instead.
    EXPECT_EQ(dos_rename("C:\\GAME\\USER.CON", "D:\\USER.CON"), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(dos_rename("C:\\GAME\\NONE.CON", "C:\\GAME\\X.CON"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_rename("C:\\GAME\\USER.CON", "C:\\GAME\\user.bak"), 0);
    EXPECT_EQ(t.read("game/USER.BAK"), "define x");
    // The source is named by its alias and the target lies in another directory: the long host
    // file moves and takes the new upper-case name.
    EXPECT_EQ(dos_rename("C:\\GAME\\LON~161E.TXT", "C:\\LONG.TXT"), 0);
    EXPECT_EQ(t.read("LONG.TXT"), "long");
    // Both spellings lead to one file, so the rule against overwriting an existing target must not
    // turn this into EEXIST.
    EXPECT_EQ(dos_rename("C:\\GAME\\user.bak", "C:\\GAME\\USER.BAK"), 0);  // the same file
    EXPECT_EQ(t.read("game/USER.BAK"), "define x");
}

TEST_F(Files, Directories) {
    ASSERT_EQ(dos_mkdir("C:\\GAME\\backup"), 0);
    struct stat st;
    EXPECT_EQ(stat(t.host("game/BACKUP").c_str(), &st), 0);
    EXPECT_EQ(dos_mkdir("C:\\GAME\\BACKUP"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(dos_mkdir("C:\\NONE\\SUB"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(find_all("C:\\GAME\\B*.*", 0x10), names{"BACKUP/16"});

    ASSERT_EQ(dos_chdir("C:\\GAME\\BACKUP"), 0);
    // The current directory is tested before it is left; after the change to the root, the same
    // call succeeds further down. The order of these steps is therefore part of the test.
    EXPECT_EQ(dos_rmdir("C:\\GAME\\BACKUP"), -1);  // current directory of C
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_rmdir("C:\\"), -1);
    EXPECT_EQ(dos_rmdir("C:\\GAME"), -1);  // not empty
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(dos_rmdir("C:\\GAME\\BACKUP"), 0);
    EXPECT_FALSE(t.exists("game/BACKUP"));
    EXPECT_EQ(dos_rmdir("C:\\GAME\\BACKUP"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Drives are numbered from 1 for A:, so 3 is C:, 14 is N: and 19 is S:. dos_ioctl_removable
// answers 0 for a removable drive and 1 for a fixed one. Drives 2 and 26 are not mounted and give
// ENODEV.
TEST(DriveServices, AnswerByKind) {
    temp_tree t;
    drives_set("C=" + t.root() + ";A=" + t.root() + ",removable;N=" + t.root() + ",remote;S=" + t.root() + ",subst");
    struct row {
        int drive;
        int removable;
        uint16_t dx;
    } rows[] = {
        {3, 1, 0x0800},
        {1, 0, 0x0800},
        {14, 1, 0x1000},
        {19, 1, 0x8800},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dos_ioctl_removable(r.drive), r.removable) << r.drive;
        uint16_t dx = 0;
        EXPECT_EQ(dos_ioctl_remote(r.drive, &dx), 0);
        EXPECT_EQ(dx, r.dx) << r.drive;
        uint64_t free_bytes = 0;
        EXPECT_EQ(dos_diskfree(r.drive, &free_bytes), 0);
        EXPECT_GT(free_bytes, 0u);
    }
    uint16_t dx = 0;
    EXPECT_EQ(dos_ioctl_remote(2, &dx), -1);
    EXPECT_EQ(dos_ioctl_removable(2), -1);
    EXPECT_EQ(errno, ENODEV);
    uint64_t free_bytes = 0;
    EXPECT_EQ(dos_diskfree(26, &free_bytes), -1);
    EXPECT_EQ(errno, ENODEV);

    EXPECT_EQ(dos_free_memory(), 550000);
    // The amount is kept for the whole process, so the default is put back below; otherwise
    // another test that expects it could fail depending on the order of the run.
    dos_set_free_memory(12000);
    EXPECT_EQ(dos_free_memory(), 12000);
    dos_set_free_memory(550000);

    int year = 0, month = 0, day = 0;
    dos_getdate(&year, &month, &day);
    time_t now = ::time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    EXPECT_EQ(year, today.tm_year + 1900);
    EXPECT_EQ(month, today.tm_mon + 1);
}

}  // namespace

namespace {

// host name -> 8.3 name of a directory, as the listing in use gives it.
std::vector<std::string> listing_of(const std::string& dir) {
    std::vector<host_dir_entry> entries;
    std::vector<std::string> r;
    // A directory that cannot be listed gives an empty result, the same as an empty directory.
    if (host_dir_list(dir, entries))
        for (const host_dir_entry& e : entries) r.push_back(e.host_name + "=" + e.short_name);
    return r;
}

// The same read from the host now, leaving the cache as it is.
std::vector<std::string> listing_read_now(const std::string& dir) {
    struct stat st;
    host_dir_reading reading;
    std::vector<std::string> r;
    // Builds the same "host=short" strings in the same way as listing_of, so the two results can
    // be compared whole, order included.
    if (stat(dir.c_str(), &st) == 0 && host_dir_read(dir, st, reading))
        for (const host_dir_entry& e : reading.data->entries) r.push_back(e.host_name + "=" + e.short_name);
    return r;
}

}  // namespace

// The platform keeps the listings of directories it changes up to date instead of reading them
// again: after every change, the listing in use is the one a new reading gives, and every 8.3 name
// leads to its own file.
TEST(KeptListings, AgreeWithANewReadingAfterEveryChange) {
    temp_tree t;
    t.write("G/Long Name One.map", "1");
    t.write("G/E1L1.MAP", "m");
    mount_drives("C=" + t.root());
    const std::string g = t.host("G");
    auto create = [](const char* path) {
        int h = dos_creat(path);
        return h >= 0 && dos_close(h) == 0;
    };
    // The steps run in order on one directory and build on each other: A.CON is renamed to Z.CON,
    // which later takes part in the replace together with X.MAP. The collision step matters most.
    // "LONG NAME 1839.MAP" sorts before "LONG NAME 571.MAP", so the new file takes the alias from
    // the older one, which needs another; when the new file goes, the alias has to return. Adding
    // or dropping a single entry is thus not enough to keep the listing right.
    struct step {
        const char* what;
        std::function<bool()> change;
    } steps[] = {
        {"a long name", [&] { return create("C:\\G\\long name two.map"); }},
        {"a plain name", [&] { return create("C:\\G\\A.CON"); }},
        {"a name sorting first", [&] { return create("C:\\G\\0.TXT"); }},
        {"a long name", [&] { return create("C:\\G\\LONG NAME 571.MAP"); }},
        // Both come to LON~7BB3.MAP: the one sorting first takes it.
        {"a name whose alias collides", [&] { return create("C:\\G\\LONG NAME 1839.MAP"); }},
        {"the colliding name gone", [&] { return dos_unlink("C:\\G\\LONG NAME 1839.MAP") == 0; }},
        {"a case variant made elsewhere, then a name",
         [&] {
             // The directory's time set apart, so the change behind the platform's back is seen.
             t.write("G/e1l1.map", "m");
             // Any time that differs from the remembered one will do; a fixed one in the past
             // cannot fall into the same clock tick by chance. The create that follows must then
             // notice the extra e1l1.map instead of just adding X.MAP to an outdated listing.
             timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             return utimensat(AT_FDCWD, g.c_str(), times, 0) == 0 && create("C:\\G\\X.MAP");
         }},
        {"a file named when complete",
         [&] {
             const int h = dos_creat_unnamed("C:\\G\\B.ART");
             const bool named = h >= 0 && dos_write(h, "b", 1) == 1 && dos_name_new_file(h, "C:\\G\\B.ART") == 0;
             // The handle is closed whether or not naming worked. Where unnamed files are not
             // supported the step counts as done without a change; with a negative handle the
             // calls before this are skipped, so errno still belongs to dos_creat_unnamed.
             return (h >= 0 && dos_close(h) == 0 && named) || (h < 0 && errno == EOPNOTSUPP);
         }},
        {"a directory", [&] { return dos_mkdir("C:\\G\\NEWDIR") == 0; }},
        {"a rename within", [&] { return dos_rename("C:\\G\\A.CON", "C:\\G\\Z.CON") == 0; }},
        {"a rename into the directory",
         [&] { return t.write("H.MAP", "h").size() > 0 && dos_rename("C:\\H.MAP", "C:\\G\\H.MAP") == 0; }},
        {"a rename out of it", [&] { return dos_rename("C:\\G\\0.TXT", "C:\\0.TXT") == 0; }},
        {"a replace", [&] { return dos_replace("C:\\G\\Z.CON", "C:\\G\\X.MAP") == 0; }},
        {"the directory gone", [&] { return dos_rmdir("C:\\G\\NEWDIR") == 0; }},
        {"a long name gone", [&] { return dos_unlink("C:\\G\\LONG NAME TWO.MAP") == 0; }},
    };
    for (const step& s : steps) {
        ASSERT_TRUE(s.change()) << s.what;
        // The listing in use is fetched before the fresh reading, so the comparison shows what the
        // platform had by itself after the change.
        const std::vector<std::string> kept = listing_of(g);
        EXPECT_EQ(kept, listing_read_now(g)) << s.what;
        // The lookups made before the change follow it.
        for (const std::string& e : kept) {
            const size_t eq = e.find('=');
            std::string host;
            ASSERT_TRUE(dos_to_host(("C:\\G\\" + e.substr(eq + 1)).c_str(), host)) << s.what;
            // The entry is split at its equals sign and the short name translated back. It must
            // give exactly the host name beside it, which also catches two files sharing one alias
            // or an old translation still in use.
            EXPECT_EQ(host, g + "/" + e.substr(0, eq)) << s.what;
        }
    }
}

TEST(KeptListings, ASearchUnderWayKeepsItsListing) {
    temp_tree t;
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP", "D.TMP"}) t.write(std::string("T/") + name, "x");
    mount_drives("C=" + t.root());
    std::vector<std::string> removed;
    dos_find_t f;
    // Each file is deleted as soon as it is found, so the directory shrinks during the search. If
    // dos_findnext counted positions in the updated listing, removing A.TMP would move B.TMP to
    // the front and the next call would skip to C.TMP.
    for (int rc = dos_findfirst("C:\\T\\*.*", 0, &f); rc == 0; rc = dos_findnext(&f)) {
        removed.push_back(f.name);
        ASSERT_EQ(dos_unlink(("C:\\T\\" + std::string(f.name)).c_str()), 0) << f.name;
    }
    EXPECT_EQ(removed, (std::vector<std::string>{"A.TMP", "B.TMP", "C.TMP", "D.TMP"}));
    // The search keeps its old view, but a new listing must already show the directory empty.
    EXPECT_EQ(listing_of(t.host("T")), std::vector<std::string>{});
}

TEST(KeptListings, AChangeBehindTheirBackInTheSameTickIsSeenOnceItSettled) {
    temp_tree t;
    t.write("G/OLD.MAP", "o");
    mount_drives("C=" + t.root());
    // Creating the file through the platform brings its kept listing up to date, together with the
    // directory's time at that moment.
    int h = dos_creat("C:\\G\\NEW.MAP");
    ASSERT_GE(h, 0);
    dos_close(h);
    // Another program adds a file, and the directory's time stays what the platform saw.
    struct stat before;
    ASSERT_EQ(stat(t.host("G").c_str(), &before), 0);
    t.write("G/OTHER.MAP", "x");
    // Putting the old modification time back imitates a change within the same clock tick:
    // comparing that time alone would find no difference.
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, t.host("G").c_str(), times, 0), 0);
    // Waits 120 ms so that the directory's time is no longer recent. Only then is the platform
    // expected to see the added file.
    usleep(120000);
    std::string host;
    // The lookup by name comes first and must find the new file without a listing having been
    // asked for; the full listing is checked after it.
    ASSERT_TRUE(dos_to_host("C:\\G\\OTHER.MAP", host));
    EXPECT_EQ(listing_of(t.host("G")),
              (std::vector<std::string>{"NEW.MAP=NEW.MAP", "OLD.MAP=OLD.MAP", "OTHER.MAP=OTHER.MAP"}));
}

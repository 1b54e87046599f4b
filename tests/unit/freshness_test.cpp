// The freshness rules of the listing cache: the pure rules on given times, the change count and
// the facts through the drive services.
#include "platform/freshness.h"

#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "tests/unit/support/temp_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

constexpr long long ms = 1000000;

timespec at(long long sec, long long ns) { return timespec{time_t(sec), long(ns)}; }

// Works on the total in nanoseconds so that a sum past a full second carries: 1000 s plus 2000 ms
// gives 1002 s and 0 ns. Seconds near 1000000000 come to about 10^18 ns, which a long long still
// holds.
timespec later(const timespec& t, long long ns) {
    long long total = (long long)t.tv_sec * 1000000000LL + t.tv_nsec + ns;
    return at(total / 1000000000LL, total % 1000000000LL);
}

// Everything not set here is zero, so the rules can decide only by device, inode, modification
// time and file mode.
struct stat dir_stat(dev_t dev, ino_t ino, const timespec& mtime) {
    struct stat st {};
    st.st_dev = dev;
    st.st_ino = ino;
    st.st_mtim = mtime;
    st.st_mode = S_IFDIR | 0755;
    return st;
}

TEST(Freshness, SettledReadingsHold) {
    // A time with no nanoseconds is taken as a whole-second stamp, behind which a second change
    // can hide for longer. So fine settles between 40 and 60 ms after the change, coarse between 2
    // and 3 s.
    const timespec fine = at(1000, 123456789), coarse = at(1000, 0);
    struct row {
        const char* what;
        timespec mtime;
        long long read_after;
        bool settled;
    } rows[] = {
        {"read in the tick of the change", fine, 0, false},
        {"read 40 ms after", fine, 40 * ms, false},
        {"read 60 ms after", fine, 60 * ms, true},
        {"whole seconds, read 2 s after", coarse, 2000 * ms, false},
        {"whole seconds, read 3 s after", coarse, 3000 * ms, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(listing_settled(r.mtime, later(r.mtime, r.read_after)), r.settled) << r.what;
        listing_stamp stamp{7, 42, r.mtime, later(r.mtime, r.read_after)};
        EXPECT_EQ(listing_holds(stamp, dir_stat(7, 42, r.mtime)), r.settled) << r.what;
    }
    // Read 100 ms after the change and so settled; from here on only identity or modification time
    // can make it fail.
    const listing_stamp stamp{7, 42, fine, later(fine, 100 * ms)};
    EXPECT_TRUE(listing_holds(stamp, dir_stat(7, 42, fine)));
    EXPECT_FALSE(listing_holds(stamp, dir_stat(7, 43, fine))) << "another directory in its place";
    EXPECT_FALSE(listing_holds(stamp, dir_stat(8, 42, fine))) << "another filesystem";
    EXPECT_FALSE(listing_holds(stamp, dir_stat(7, 42, later(fine, 1)))) << "changed since";
}

TEST(Freshness, KeptReadingsHoldUntilTheirChangeSettles) {
    const timespec fine = at(2000, 5), coarse = at(2000, 0);
    struct row {
        const char* what;
        timespec mtime;
        long long now_after;
        bool holds;
    } rows[] = {
        {"own change just made", fine, 1 * ms, true},
        {"own change 40 ms ago", fine, 40 * ms, true},
        {"own change settled: read again", fine, 60 * ms, false},
        {"whole seconds, 2 s ago", coarse, 2000 * ms, true},
        {"whole seconds, 3 s ago", coarse, 3000 * ms, false},
    };
    for (const row& r : rows) {
        // Read time and change time are equal, so listing_holds would refuse this stamp. A kept
        // listing follows the opposite rule: it counts while the change is fresh and ends once the
        // change has settled, when a new reading can be relied on.
        const listing_stamp stamp{3, 9, r.mtime, r.mtime};
        EXPECT_EQ(kept_listing_holds(stamp, dir_stat(3, 9, r.mtime), later(r.mtime, r.now_after)), r.holds) << r.what;
    }
    // At 2 ms the age alone would let it hold; the modification time, 1 ms later than the stamp's,
    // is what refuses it.
    const listing_stamp stamp{3, 9, fine, fine};
    EXPECT_FALSE(kept_listing_holds(stamp, dir_stat(3, 9, later(fine, ms)), later(fine, 2 * ms)))
        << "changed by someone else after the own change";
}

TEST(Freshness, ResolvedFoldersHoldWhileNoFolderChangedForFiftyMilliseconds) {
    const timespec found = at(500, 900 * ms);
    const folder_stamp stamp{7, 42, 12, found};
    // Same device and inode as the stamp, so only the file type can give it away.
    struct stat file = dir_stat(7, 42, found);
    file.st_mode = S_IFREG | 0644;
    struct row {
        const char* what;
        struct stat now_stat;
        uint64_t folder_changes;
        long long age;
        bool holds;
    } rows[] = {
        {"just found", dir_stat(7, 42, found), 12, 0, true},
        {"40 ms old", dir_stat(7, 42, found), 12, 40 * ms, true},
        {"its listing changed since (rules 1 and 2 judge that)", dir_stat(7, 42, later(found, ms)), 12, ms, true},
        {"60 ms old: an outside change above may show", dir_stat(7, 42, found), 12, 60 * ms, false},
        {"a folder changed through the services", dir_stat(7, 42, found), 13, ms, false},
        {"another directory in its place", dir_stat(7, 43, found), 12, ms, false},
        {"another filesystem", dir_stat(8, 42, found), 12, ms, false},
        {"a file in its place", file, 12, ms, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(resolved_folder_holds(stamp, r.now_stat, r.folder_changes, later(found, r.age)), r.holds) << r.what;
        // This check gets no stat and goes by change count and age alone: for another directory in
        // its place at 1 ms it says yes where resolved_folder_holds says no.
        EXPECT_EQ(resolved_folder_current(stamp, r.folder_changes, later(found, r.age)),
                  r.folder_changes == 12 && r.age < 50 * ms)
            << r.what;
    }
}

// Directories whose last change lies far back, so that their readings are settled (rule 1).
void age(const std::string& path) {
    // Access time, then modification time. The 500 ns keep the stamp from counting as a
    // whole-second one.
    timespec old[2] = {at(1000000000, 500), at(1000000000, 500)};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

TEST(Freshness, AChangeThroughTheServicesOutdatesEarlierResolutions) {
    temp_tree t;
    t.write("OLD/FILE.TXT", "x");
    // Comes after the write, which itself stamps the directory with the present time.
    age(t.host("OLD"));
    mount_drives("C=" + t.root());
    dos_resolution dir, file;
    ASSERT_TRUE(dos_resolve("C:\\OLD\\", dir, resolve_stat | resolve_names));
    ASSERT_TRUE(dos_resolve_near(dir, "C:\\OLD\\FILE.TXT", file));
    EXPECT_TRUE(file.exists);
    ASSERT_EQ(dos_rename("C:\\OLD", "C:\\NEW"), 0);
    // dir keeps the change count of the moment it was resolved; the rename moved the count on,
    // which marks the earlier result as outdated.
    EXPECT_NE(dir.changes, host_changes());
    // The directory it was found in is gone: resolved again from the root, nothing is found.
    EXPECT_FALSE(dos_resolve_near(dir, "C:\\OLD\\FILE.TXT", file));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(dos_resolve("C:\\NEW\\FILE.TXT", file));
    EXPECT_TRUE(file.exists);
}

TEST(Freshness, FactsAreCurrentOnlyWhenReadForTheCaller) {
    temp_tree t;
    t.write("D/MAP.MAP", "1");
    age(t.host("D"));
    mount_drives("C=" + t.root());
    bool fresh = false;
    auto first = host_dir_snapshot(t.host("D"), nullptr, &fresh);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(first->facts.at(0).size, 1);
    // The file grows behind the cache's back; its directory stays as it was.
    t.write("D/MAP.MAP", "12345");
    // The same old time as before, so judged by its directory the cached listing looks unchanged.
    age(t.host("D"));
    auto second = host_dir_snapshot(t.host("D"), nullptr, &fresh);
    EXPECT_FALSE(fresh) << "served from the cache: its facts may be old";
    EXPECT_EQ(second->entries.at(0).host_name, "MAP.MAP") << "its names are right";
    // Dropping the cached listing forces a new reading, which finds 5 bytes where the first found
    // 1.
    host_dir_forget(t.host("D"));
    auto third = host_dir_snapshot(t.host("D"), nullptr, &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(third->facts.at(0).size, 5);
}

}  // namespace

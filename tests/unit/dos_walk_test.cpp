// Walks over many directories, as the setup program's disk search makes them: what the platform
// reads ahead, keeps from one call to the next and converts must be what the host says.
#include "platform/dos_files.h"
#include "platform/dos_ident.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "tests/unit/support/temp_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int sibling_count = 40;

std::string sibling(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    return name;
}

// Every record a search of `dir` finds: "NAME attrib size date time".
std::vector<std::string> records(const std::string& dir) {
    std::vector<std::string> r;
    dos_find_t f;
    for (int rc = dos_findfirst((dir + "*.*").c_str(), 0x17, &f); rc == 0; rc = dos_findnext(&f))
        r.push_back(std::string(f.name) + " " + std::to_string(f.attrib) + " " + std::to_string(f.size) + " " +
                    std::to_string(f.date) + " " + std::to_string(f.time));
    return r;
}

// What a search finds with nothing remembered: the listing read by the search itself.
std::vector<std::string> records_read_now(const temp_tree& t, const std::string& dos_dir, const std::string& host) {
    host_dir_forget(t.host(host));
    return records(dos_dir);
}

void age_directory(const std::string& host) {
    // An old modification time: listings of the directory count as settled at once.
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    utimensat(AT_FDCWD, host.c_str(), times, 0);
}

class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < sibling_count; ++i) {
            std::string d = "W/" + sibling(i) + "/";
            t.write(d + "F1.DAT", std::string(size_t(i + 1), 'x'));
            t.write(d + "Long Name " + std::to_string(i) + ".txt", "long");
            t.write(d + ".hidden", "h");
            age_directory(t.host(d));
        }
        age_directory(t.host("W"));
        age_directory(t.root());
        mount_drives("C=" + t.root());
    }

    // Searches every sibling in the given order, as a walk does (identity, then the search), and
    // compares each with a search that reads the directory itself afterwards. `before_visit`
    // runs before sibling k is searched.
    template <typename F> void walk_and_compare(bool descending, F before_visit) {
        std::vector<std::vector<std::string>> walked(sibling_count);
        // A walk starts with nothing remembered, as the setup program's does.
        host_dir_forget(t.host("W"));
        for (int k = 0; k < sibling_count; ++k) host_dir_forget(t.host("W/" + sibling(k)));
        records("C:\\W\\");
        for (int n = 0; n < sibling_count; ++n) {
            int k = descending ? sibling_count - 1 - n : n;
            before_visit(k);
            std::string dos = "C:\\W\\" + sibling(k) + "\\";
            dos_ident id;
            ASSERT_EQ(dos_identify(dos.c_str(), &id), 0) << dos;
            walked[k] = records(dos);
            // The helpers get time to read ahead, as they do while a search classifies files.
            usleep(300);
        }
        for (int k = 0; k < sibling_count; ++k) {
            std::string dos = "C:\\W\\" + sibling(k) + "\\";
            EXPECT_GE(walked[k].size(), 5u) << dos;  // ".", "..", three entries
            EXPECT_EQ(walked[k], records_read_now(t, dos, "W/" + sibling(k))) << dos;
        }
    }
    temp_tree t;
};

TEST_F(Walk, ListingsReadAheadAreWhatTheHostSays) {
    for (bool descending : {true, false}) {
        host_dir_forget(t.host("W"));
        walk_and_compare(descending, [](int) {});
    }
}

TEST_F(Walk, ChangesMadeDuringTheWalkAreSeen) {
    // Through the services: a file open before the walk, written when the walk has come close.
    int h = dos_open("C:\\W\\D19\\F1.DAT", O_WRONLY);
    ASSERT_GE(h, 0);
    walk_and_compare(true, [h](int k) {
        if (k != 20) return;
        EXPECT_EQ(dos_write(h, "a much longer content", 21), 21);
    });
    dos_close(h);
    EXPECT_EQ(t.read("W/D19/F1.DAT"), "a much longer content");
    // Behind the platform's back: a name added to a directory the walk comes to next.
    walk_and_compare(true, [this](int k) {
        if (k == 25) t.write("W/" + sibling(24) + "/NEW.MAP", "new");
    });
    std::vector<std::string> d24 = records("C:\\W\\D24\\");
    ASSERT_EQ(d24.size(), 6u);
    EXPECT_EQ(d24[5].substr(0, 8), "NEW.MAP ");
}

TEST_F(Walk, FactsOfARememberedListingAreAskedAgain) {
    const std::string dos = "C:\\W\\D07\\";
    std::vector<std::string> first = records(dos);
    ASSERT_EQ(first.size(), 5u);
    // Rewritten in place: the directory itself does not change, so its listing stays remembered.
    struct stat before;
    ASSERT_EQ(stat(t.host("W/D07").c_str(), &before), 0);
    t.write("W/D07/F1.DAT", "now twelve b");
    timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, t.host("W/D07").c_str(), times, 0);
    dos_find_t f;
    ASSERT_EQ(dos_findfirst("C:\\W\\D07\\F1.DAT", 0, &f), 0);
    EXPECT_EQ(f.size, 12);
}

TEST_F(Walk, DotsTellTheirOwnDirectories) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 7 * 86400;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, t.host("W").c_str(), times, 0), 0);
    ASSERT_EQ(chmod(t.host("W/D03").c_str(), 0555), 0);
    std::vector<std::string> found = records("C:\\W\\D03\\");
    ASSERT_GE(found.size(), 2u);
    for (const auto& [index, host] : {std::pair{0, std::string("W/D03")}, std::pair{1, std::string("W")}}) {
        struct stat st;
        ASSERT_EQ(stat(t.host(host).c_str(), &st), 0);
        uint16_t date = 0, time = 0;
        dos_time_from_host(st.st_mtime, &date, &time);
        std::string attrib = (st.st_mode & S_IWUSR) ? "16" : "17";
        EXPECT_EQ(
            found[size_t(index)],
            std::string(index ? ".." : ".") + " " + attrib + " 0 " + std::to_string(date) + " " + std::to_string(time));
    }
}

TEST_F(Walk, ListingsReadAheadGrowOld) {
    records("C:\\W\\");
    records("C:\\W\\D39\\");
    records("C:\\W\\D38\\");
    usleep(2000);  // D37 and on are read ahead by now
    // Rewritten in place: its directory does not change, only a new look at the file tells.
    t.write("W/D37/F1.DAT", "twenty-six bytes of text..");
    usleep(20000);
    dos_find_t f;
    ASSERT_EQ(dos_findfirst("C:\\W\\D37\\F1.DAT", 0, &f), 0);
    EXPECT_EQ(f.size, 26);
}

TEST_F(Walk, IdentityThenSearchSeesChangesInBetween) {
    dos_ident id;
    ASSERT_EQ(dos_identify("C:\\W\\D05\\", &id), 0);
    ASSERT_EQ(dos_rename("C:\\W\\D05", "C:\\W\\E05"), 0);
    dos_find_t f;
    EXPECT_EQ(dos_findfirst("C:\\W\\D05\\*.*", 0x17, &f), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_findfirst("C:\\W\\E05\\*.*", 0x17, &f), 0);
    // A new directory in the old one's place: "." tells its own time.
    ASSERT_EQ(dos_identify("C:\\W\\E05\\", &id), 0);
    ASSERT_EQ(dos_rename("C:\\W\\E05", "C:\\W\\F05"), 0);
    ASSERT_EQ(mkdir(t.host("W/E05").c_str(), 0777), 0);
    struct stat made;
    ASSERT_EQ(stat(t.host("W/E05").c_str(), &made), 0);
    ASSERT_EQ(dos_findfirst("C:\\W\\E05\\*.*", 0x17, &f), 0);
    EXPECT_STREQ(f.name, ".");
    uint16_t date = 0, time = 0;
    dos_time_from_host(made.st_mtime, &date, &time);
    EXPECT_EQ(f.date, date);
    EXPECT_EQ(f.time, time);

    // The search right after the identity gives what a search on its own gives.
    ASSERT_EQ(dos_identify("C:\\W\\D06\\", &id), 0);
    std::vector<std::string> after_identity = records("C:\\W\\D06\\");
    EXPECT_EQ(after_identity, records_read_now(t, "C:\\W\\D06\\", "W/D06"));
    // A relative path names another directory once the current one changed.
    t.write("W/D06/SUB/ONLY6.TXT", "6");
    t.write("W/D07/SUB/ONLY7.TXT", "7");
    ASSERT_EQ(dos_chdir("C:\\W\\D06"), 0);
    ASSERT_EQ(dos_identify("SUB\\", &id), 0);
    ASSERT_EQ(dos_chdir("C:\\W\\D07"), 0);
    ASSERT_EQ(dos_findfirst("SUB\\*.*", 0, &f), 0);
    EXPECT_STREQ(f.name, "ONLY7.TXT");
}

TEST(WalkNames, CaseVariantsOfALongNameLeadToTheFirst) {
    temp_tree t;
    t.write("long name.txt", "second");
    t.write("Long Name.txt", "first");
    mount_drives("C=" + t.root());
    std::string host;
    ASSERT_TRUE(dos_to_host("C:\\LONG NAME.TXT", host));
    EXPECT_EQ(host, t.host("Long Name.txt"));
}

TEST(WalkNames, ValidNamesEqualButForCase) {
    // Every name a valid 8.3 name: the first in byte order keeps it, the others get aliases of their own.
    temp_tree t;
    for (const char* name : {"readme", "README", "Readme", "E1L1.MAP"}) t.write(name, "x");
    std::vector<host_dir_entry> entries;
    ASSERT_TRUE(host_dir_list(t.root(), entries));
    std::vector<std::string> listed;
    for (const auto& e : entries) listed.push_back(e.host_name + "=" + e.short_name);
    EXPECT_EQ(listed,
              (std::vector<std::string>{"E1L1.MAP=E1L1.MAP", "README=README", "Readme=REA~3DDB", "readme=REA~EAA0"}));
}

// Packed dates and times against the zone's own rules, second by second around offset changes
// (the conversion remembers the minute it converted last).
TEST(WalkDates, ConversionFollowsTheZone) {
    const char* old_tz = std::getenv("TZ");
    std::string saved = old_tz ? old_tz : "";
    struct zone {
        const char* tz;
        long long around;  // a moment of an offset change (or any moment)
    } zones[] = {
        {"UTC", 946684799LL},                // 1999-12-31 23:59:59
        {"Europe/Berlin", 1711846800LL},     // 2024-03-31 01:00 UTC, summer time begins
        {"Europe/Berlin", 1729990800LL},     // 2024-10-27 01:00 UTC, summer time ends
        {"America/St_Johns", 1710052200LL},  // half-hour zone, 2024-03-10 05:30 UTC
        {"Asia/Kathmandu", 1700000000LL},    // a quarter-hour offset
        {"right/UTC", 1483228826LL},         // 2016-12-31 23:59:60 with leap seconds counted
    };
    auto check = [](const char* tz, long long s) {
        time_t when = time_t(s);
        struct tm t;
        ASSERT_NE(localtime_r(&when, &t), nullptr);
        uint16_t date = 0, time = 0;
        dos_time_from_host(s, &date, &time);
        EXPECT_EQ(date, dos_pack_date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)) << tz << " " << s;
        EXPECT_EQ(time, dos_pack_time(t.tm_hour, t.tm_min, t.tm_sec)) << tz << " " << s;
    };
    for (const zone& z : zones) {
        setenv("TZ", z.tz, 1);
        tzset();
        check(z.tz, 1700000000LL);  // one moment in every zone in turn
        for (long long s = z.around - 150; s <= z.around + 150; ++s) check(z.tz, s);
        for (long long s = z.around + 150; s >= z.around - 150; --s) check(z.tz, s);
        check(z.tz, 1700000000LL);
    }
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

/*
 * Checks the numbered backup copies of maps, from the two helper calculations up to whole runs of
 * backup_map. The fixture mounts a temporary directory as C:, writes one map and allows ten copies
 * and ten days. A test then plants or edits files, runs a backup and compares the names and
 * contents of the entire backup directory, so an unwanted deletion shows as well as a missing
 * copy. In a series .000 is the newest copy and older ones move up by one. Failures are followed
 * through the error box with scripted keys.
 */
#include "frontend/map_backups.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "files/dir_util.h"
#include "forms/window.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// 1980 is a leap year, so its last day is 365 and 1981 starts at 366. Four years make 1461 days,
// which gives 5 * 1461 = 7305 for the start of 2000.
TEST(DayNumber, CountsDaysFrom1980) {
    const struct {
        int day, month, year, number;
    } cases[] = {
        {1, 1, 1980, 0},    {31, 1, 1980, 30},   {1, 2, 1980, 31},   {29, 2, 1980, 59},
        {1, 3, 1980, 60},   {31, 12, 1980, 365}, {1, 1, 1981, 366},  {1, 3, 1981, 425},
        {1, 1, 1984, 1461}, {1, 1, 1985, 1827},  {1, 1, 2000, 7305},
    };
    for (const auto& c : cases)
        EXPECT_EQ(day_number(c.day, c.month, c.year), c.number) << c.day << "." << c.month << "." << c.year;
    // Every fourth year has a 29 February, 2100 included.
    EXPECT_EQ(day_number(1, 3, 2100) - day_number(28, 2, 2100), 2);
    EXPECT_EQ(day_number(1, 3, 2023) - day_number(28, 2, 2023), 1);
    EXPECT_EQ(day_number(1, 1, 2024) - day_number(31, 12, 2023), 1);
}

// The dot and exactly three digits are required, and everything else gives -1. ".-12" and ". 12"
// are there because a usual number conversion would accept the sign or the blank.
TEST(BackupNumber, DotAndThreeDigits) {
    const struct {
        const char* ext;
        int number;
    } cases[] = {
        {".000", 0},  {".009", 9},   {".123", 123}, {".999", 999}, {".12", -1},  {".A12", -1},
        {".BAK", -1}, {".0000", -1}, {"0000", -1},  {"", -1},      {".-12", -1}, {". 12", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(backup_number(c.ext), c.number) << c.ext;
}

// What the error box showed, seen from its help key.
help_topic shown_topic;
std::string shown_text;
// Runs while the box is still open, so the screen holds its message; after the box has closed it
// would be too late.
void note_help(help_topic topic) {
    shown_topic = topic;
    shown_text = screen_text();
}

class Backups : public ::testing::Test {
protected:
    void SetUp() override {
        while (top_window) close_window();
        // Keys left over from an earlier test could otherwise answer a box in this one.
        bios_flush_keys();
        bios_set_video_mode(3);
        screen_init(0xB800, 0);
        key_poll_hook = poll_key;
        help_show_hook = note_help;
        shown_topic = 0;
        shown_text.clear();
        tree.mkdir("BAK");
        mount_drives("C=" + tree.root());
        settings_reset_defaults();
        // Without a closing backslash on purpose, since the backup has to add it.
        std::strcpy(system_settings.Backup_path, "C:\\BAK");
        system_settings.n_backup = 10;
        system_settings.days_backup = 10;
        edit("first");
    }
    void TearDown() override {
        help_show_hook = nullptr;
        settings_reset_defaults();
    }

    // A backup that must fail with the error box, closed with Esc.
    void expect_failure(const char* map_path) {
        // F1 makes the box call the help hook, which notes topic and text; Esc then closes it.
        // Both keys must be used up, which proves that a box was open.
        scripted_keys keys({key_f1, key_esc});
        EXPECT_NE(backup_map(map_path), 0);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_EQ(shown_topic, 500);
        EXPECT_NE(shown_text.find("Backup failed"), std::string::npos);
        // Cleared so that a second call in the same test cannot pass on the text of the first box.
        shown_text.clear();
    }

    void edit(const std::string& content) { tree.write("MAPS/MYMAP.MAP", content); }
    int backup() { return backup_map("C:\\MAPS\\MYMAP.MAP"); }

    // A file in the backup directory dated `days` before today.
    void put(const std::string& name, const std::string& content, int days = 0) {
        tree.write("BAK/" + name, content);
        // A new file already carries today's date, so there is nothing to change.
        if (days == 0) return;
        uint16_t date, time;
        dos_time_from_host(static_cast<long long>(std::time(nullptr)) - days * 86400LL, &date, &time);
        int h = dos_open(("C:\\BAK\\" + name).c_str(), O_RDWR);
        // ASSERT leaves just this helper; the calling test goes on with a file that is still dated
        // today.
        ASSERT_GE(h, 0);
        dos_setftime(h, date, time);
        dos_close(h);
    }

    // Name -> content of everything in the backup directory.
    std::map<std::string, std::string> backups(const std::string& dir = "BAK") {
        // The map sorts by name, so the order in which the directory search returns the files does
        // not matter.
        std::map<std::string, std::string> all;
        dos_find_t f;
        std::string pattern = "C:\\" + dir + "\\*.*";
        for (int r = dos_findfirst(pattern.c_str(), 0x07, &f); r == 0; r = dos_findnext(&f))
            all[f.name] = tree.read(dir + "/" + f.name);
        return all;
    }

    temp_tree tree;
};

using series = std::map<std::string, std::string>;

TEST_F(Backups, FirstCopyAndSlashAdded) {
    EXPECT_EQ(backup(), 0);
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "first"}}));
    EXPECT_STREQ(system_settings.Backup_path, "C:\\BAK\\");
}

// Backups switched off count as success: the result is 0 and no copy is made.
TEST_F(Backups, NothingWithoutDirectoryOrCount) {
    system_settings.n_backup = 0;
    EXPECT_EQ(backup(), 0);
    system_settings.n_backup = 10;
    system_settings.Backup_path[0] = 0;
    EXPECT_EQ(backup(), 0);
    EXPECT_TRUE(backups().empty());
}

TEST_F(Backups, UnchangedMapMakesOneCopy) {
    backup();
    // At 30 days this is past the limit of 10, so its survival proves that an unchanged map ends
    // the run before pruning.
    put("OTHER.001", "old", 30);  // pruning does not run either
    backup();
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "first"}, {"OTHER.001", "old"}}));
    // Same size, other bytes: a new copy.
    edit("firsT");
    // The changed map makes a full run, and now OTHER.001 is pruned as well.
    backup();
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "firsT"}, {"MYMAP.001", "first"}}));
}

// Five versions are saved in turn. A count of 3 keeps e5, e4 and e3, while a count of 10 keeps the
// five that exist.
TEST_F(Backups, SeriesIsKeptToTheCount) {
    const struct {
        int count;
        series kept;
    } cases[] = {
        {1, {{"MYMAP.000", "e5"}}},
        {3, {{"MYMAP.000", "e5"}, {"MYMAP.001", "e4"}, {"MYMAP.002", "e3"}}},
        {10, {{"MYMAP.000", "e5"}, {"MYMAP.001", "e4"}, {"MYMAP.002", "e3"}, {"MYMAP.003", "e2"}, {"MYMAP.004", "e1"}}},
    };
    for (const auto& c : cases) {
        // Empties the directory so that copies from the previous count do not join the series.
        for (const auto& entry : backups()) dos_unlink(("C:\\BAK\\" + entry.first).c_str());
        system_settings.n_backup = static_cast<int16_t>(c.count);
        for (int i = 1; i <= 5; ++i) {
            edit("e" + std::to_string(i));
            ASSERT_EQ(backup(), 0);
        }
        EXPECT_EQ(backups(), c.kept) << c.count;
    }
}

// Age applies to copies of other maps too: with a limit of 10 days those of 20 go and the one of 5
// stays.
TEST_F(Backups, OldCopiesOfEveryMapAreDeleted) {
    put("MYMAP.000", "m0", 0);
    put("MYMAP.001", "m1", 20);
    put("OTHER.003", "o3", 20);
    put("OTHER.004", "o4", 5);
    edit("new");
    backup();
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "new"}, {"MYMAP.001", "m0"}, {"OTHER.004", "o4"}}));
}

// With a limit of 0, copies dated today stay and those from yesterday go.
TEST_F(Backups, ZeroDaysDeletesEverythingBeforeToday) {
    system_settings.days_backup = 0;
    put("MYMAP.000", "m0", 0);
    put("MYMAP.001", "m1", 1);
    put("OTHER.000", "o0", 1);
    put("OTHER.001", "o1", 0);
    edit("new");
    backup();
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "new"}, {"MYMAP.001", "m0"}, {"OTHER.001", "o1"}}));
}

// At 400 days and with a count of 1, the files without a three-digit extension would go if they
// were taken for copies. MYMAP2 and MYMA check that the whole name is compared, not its beginning.
TEST_F(Backups, OnlyNumberedCopiesOfTheMapAreTouched) {
    system_settings.n_backup = 1;
    put("MYMAP.BAK", "b", 400);
    put("MYMAP.12", "c", 400);
    put("MYMAP.A12", "d", 400);
    put("MYMAP", "e", 400);
    put("MYMAP2.000", "f");
    put("MYMA.000", "g");
    put("MYMAP.000", "h");
    backup();
    EXPECT_EQ(backups(),
              (series{{"MYMAP.BAK", "b"},
                      {"MYMAP.12", "c"},
                      {"MYMAP.A12", "d"},
                      {"MYMAP", "e"},
                      {"MYMAP2.000", "f"},
                      {"MYMA.000", "g"},
                      {"MYMAP.000", "first"}}));
}

// The renumbering adds one to each number and does not close gaps: 000 becomes 001 and 005 becomes
// 006.
TEST_F(Backups, GapsMoveUpWithTheSeries) {
    put("MYMAP.000", "a");
    put("MYMAP.005", "b");
    backup();
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "first"}, {"MYMAP.001", "a"}, {"MYMAP.006", "b"}}));
}

// The dot in the directory name must not be mistaken for the start of the extension.
TEST_F(Backups, DirectoryWithADotInItsPath) {
    tree.mkdir("MAP.BAK");
    std::strcpy(system_settings.Backup_path, "C:\\MAP.BAK\\");
    tree.write("MAP.BAK/MYMAP.000", "a");
    backup();
    EXPECT_EQ(backups("MAP.BAK"), (series{{"MYMAP.000", "first"}, {"MYMAP.001", "a"}}));
}

// The series is found by the map's name without its directory, so the second map pushes the first
// one's copy up to 001.
TEST_F(Backups, MapsOfOneNameShareOneSeries) {
    backup();
    tree.write("OTHER/MYMAP.MAP", "elsewhere");
    backup_map("C:\\OTHER\\MYMAP.MAP");
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "elsewhere"}, {"MYMAP.001", "first"}}));
}

// The old copies move up before the map is read, so a failed run leaves NEW.001 and no NEW.000.
// The series of another map is not touched.
TEST_F(Backups, MissingMapRenumbersThenFails) {
    put("MYMAP.000", "a");
    expect_failure("C:\\MAPS\\NEW.MAP");
    put("NEW.000", "n");
    expect_failure("C:\\MAPS\\NEW.MAP");
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "a"}, {"NEW.001", "n"}}));
}

TEST_F(Backups, MissingBackupDirectoryFails) {
    std::strcpy(system_settings.Backup_path, "C:\\NOBAK");
    expect_failure("C:\\MAPS\\MYMAP.MAP");
    EXPECT_FALSE(tree.exists("NOBAK"));
}

// The backup reads directories itself, so it must leave the global list pointing to the caller's
// entries and not free them.
TEST_F(Backups, AListHeldByThePickerSurvives) {
    tree.write("MAPS/E1L1.MAP", "x");
    dir_entry* held = nullptr;
    ASSERT_EQ(dir_read(&held, "C:\\MAPS\\*.MAP", "*.MAP", dir_class_files), 2);
    dir_list = held;
    put("MYMAP.000", "a");
    backup();
    EXPECT_EQ(dir_list, held);
    char path[path_buf_size];
    // Building a path from the held entry shows that it is still usable after the backup, beyond
    // the pointer being the same.
    ASSERT_EQ(entry_full_path(held, path), 0);
    EXPECT_STREQ(path, "C:\\MAPS\\E1L1.MAP");
    EXPECT_EQ(backups(), (series{{"MYMAP.000", "first"}, {"MYMAP.001", "a"}}));
    // The list belongs to the test that read it, so it is freed here.
    dir_free(held);
}

}  // namespace

// Where the settings live (portable or per user) and two running copies saving one MUVO.DAT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "files/dir_util.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "platform/drives.h"
#include "platform/file_lock.h"
#include "platform/program_drive.h"
#include "tests/unit/support/ordinary_user.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// The DOS name of the file that the tests reach through the tree as MUVO/MUVO.DAT, since drive C
// is mounted on the tree's root.
constexpr const char* dat = "C:\\MUVO\\MUVO.DAT";

// Gives each test an empty tree as drive C with the program in C:\MUVO. The settings, the mounts
// and the program path are globals, so they are set up before a test and the settings and paths
// put back after it.
class SettingsPlace : public ::testing::Test {
protected:
    void SetUp() override {
        tree.mkdir("MUVO");
        mount_drives("C=" + tree.root());
        set_own_program_path("C:\\MUVO\\MUVO.EXE");
        set_settings_directory("");
        settings_reset_defaults();
    }
    void TearDown() override {
        settings_reset_defaults();
        set_settings_directory("");
        set_own_program_path("");
    }

    // Another running copy: loads, changes what `change` changes, saves, and ends.
    void other_copy(const std::function<void()>& change) {
        // The child gets its own copy of all globals, so what it changes in the settings reaches
        // the parent through the file alone, as with two separate programs.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            settings_reset_defaults();
            int rc = rw_settings(1) == 0 ? 0 : 1;
            change();
            // The exit code names the step that failed: 1 for the load, 2 for the save. After a
            // failed load nothing is saved.
            if (rc == 0 && rw_settings(0) != 0) rc = 2;
            // Leaves at once, without destroying the fixture or returning to the test runner,
            // which would otherwise go on in the child as well.
            _exit(rc);
        }
        int status = 0;
        // The parent waits here, so the other copy's save is complete before the test goes on.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    // Gives the value stored for a key, or "(none)" if the key is missing. The line break and the
    // equals sign are part of the search, so Map_path_1 doesn't match Map_path_10. A key on the
    // very first line has no break before it and isn't found.
    std::string line(const std::string& key) {
        const std::string text = tree.read("MUVO/MUVO.DAT");
        const size_t at = text.find("\r\n" + key + "=");
        if (at == std::string::npos) return "(none)";
        // Skips the line break (2), the key and the equals sign (1). For "Selected" the value
        // starts 11 characters after the match.
        const size_t start = at + 2 + key.size() + 1;
        return text.substr(start, text.find("\r\n", start) - start);
    }

    temp_tree tree;
};

TEST_F(SettingsPlace, TwoCopiesKeepEachOthersChanges) {
    tree.write("MUVO/MUVO.DAT", "Map_path_1=C:\\ONE.MAP\r\nSelected=3\r\n");
    ASSERT_EQ(rw_settings(1), 0);  // copy A starts
    other_copy([] { std::strcpy(map_slots[6].Map_path, "C:\\SEVEN.MAP"); });
    std::strcpy(map_slots[5].Map_path, "C:\\SIX.MAP");
    // Copy A loaded before slot 7 was filled, so it holds an empty path there. The save has to
    // take the other copy's value from the file and add just what A itself changed since its load,
    // here slot 6.
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(line("Map_path_6"), "C:\\SIX.MAP");
    EXPECT_EQ(line("Map_path_7"), "C:\\SEVEN.MAP");
    EXPECT_EQ(line("Map_path_1"), "C:\\ONE.MAP");
    EXPECT_STREQ(map_slots[6].Map_path, "C:\\SEVEN.MAP");  // copy A now holds B's slot too

    // B again (it loads the merged file), then A with nothing new of its own: nothing undone.
    other_copy([] { map_slots[6].Map_path[0] = '\0'; });
    ASSERT_EQ(rw_settings(0), 0);
    // An empty value, not "(none)": the key is still written when its path was cleared.
    EXPECT_EQ(line("Map_path_7"), "");
    EXPECT_EQ(line("Map_path_6"), "C:\\SIX.MAP");
}

TEST_F(SettingsPlace, OnOneKeyTheLaterSaveWins) {
    tree.write("MUVO/MUVO.DAT", "Selected=3\r\nDuke_path=C:\\DUKE\\DUKE3D.EXE\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    other_copy([] {
        system_settings.Selected = 7;
        system_settings.Auto_run = 1;
    });
    // Both copies started from 3 and changed the same key. A saves last, so 9 replaces 7, while
    // Auto_run, which A never touched, keeps the other copy's 1.
    system_settings.Selected = 9;
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(line("Selected"), "9");
    EXPECT_EQ(line("Auto_run"), "1");
    EXPECT_EQ(line("Duke_path"), "C:\\DUKE\\DUKE3D.EXE");
    other_copy([] { system_settings.Selected = 4; });
    EXPECT_EQ(line("Selected"), "4");
}

TEST_F(SettingsPlace, AKilledCopyLeavesNoLockBehind) {
    tree.write("MUVO/MUVO.DAT", "Selected=3\r\n");
    ASSERT_EQ(rw_settings(1), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_file_lock lock(dat, "MUVO.LCK");
        if (!lock.held()) _exit(1);
        // Keeps the lock until the process is killed, so the destructor of the lock never runs.
        for (;;) pause();
    }
    // Held by the other copy: a short wait gives up.
    for (int i = 0; i < 200 && !tree.exists("MUVO/MUVO.LCK"); ++i) usleep(10000);
    // The file can exist a moment before the lock on it is taken, so seeing it isn't enough and a
    // little more time is allowed.
    usleep(50000);
    EXPECT_FALSE(dos_file_lock(dat, "MUVO.LCK", 50).held());
    kill(pid, SIGKILL);
    // Waits until the killed process is really gone. Its lock ends with it, and the save below
    // must then get through although MUVO.LCK may still lie there.
    waitpid(pid, nullptr, 0);
    system_settings.Selected = 5;
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(line("Selected"), "5");
}

TEST_F(SettingsPlace, BadLockFiles) {
    const std::string before = "Selected=3\r\n";
    tree.write("MUVO/MUVO.DAT", before);
    ASSERT_EQ(rw_settings(1), 0);
    system_settings.Selected = 6;

    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    tree.write("MUVO/MUVO.LCK", std::string("\0\xff garbage", 10));  // never read: no harm
    ASSERT_EQ(rw_settings(0), 0);
    EXPECT_EQ(line("Selected"), "6");

    // Puts the old text back and loads it, so that 8 is a change against the 3 in the file and the
    // save has something to write.
    tree.write("MUVO/MUVO.DAT", before);
    ASSERT_EQ(rw_settings(1), 0);
    system_settings.Selected = 8;
    // The lock file must go first, since a directory can't be made under a name that is taken.
    std::filesystem::remove(tree.host("MUVO/MUVO.LCK"));
    tree.mkdir("MUVO/MUVO.LCK");
    errno = 0;
    EXPECT_EQ(rw_settings(0), -1);
    EXPECT_STREQ(settings_save_failure(errno), "Settings not saved: lock file MUVO.LCK: Is a directory");
    // Without the lock nothing is written: the file keeps its old bytes.
    EXPECT_EQ(tree.read("MUVO/MUVO.DAT"), before);
}

TEST_F(SettingsPlace, SettingsPathThatIsADirectory) {
    tree.mkdir("MUVO/MUVO.DAT");
    EXPECT_EQ(rw_settings(1), -1);
    errno = 0;
    EXPECT_EQ(rw_settings(0), -1);
    EXPECT_EQ(errno, EISDIR);
    // Takes a host path and returns the error number instead of leaving it in errno.
    EXPECT_EQ(dir_write_error(tree.host("MUVO/MUVO.DAT/x")), ENOENT);
}

// An installed copy: PREFIX/bin/muvo with the help file in PREFIX/share/muvora.
std::string make_prefix(const temp_tree& t) {
    t.write("prefix/share/muvora/MUVO.HLP", "h");
    t.write("prefix/bin/muvo", "");
    t.write("prefix/lib/muvora/MUVOINIT.PGM", "");
    return t.host("prefix");
}

// Sets an environment variable for as long as the object lives. An empty value removes the
// variable, and the destructor brings back what was there, telling a variable that was unset from
// one that was set but empty.
struct env_value {
    const char* name;
    std::string old;
    bool had;
    env_value(const char* n, const std::string& value) : name(n), had(std::getenv(n) != nullptr) {
        // Copied because the text getenv points to may change once setenv is called.
        if (had) old = std::getenv(n);
        if (value.empty())
            unsetenv(n);
        else
            setenv(n, value.c_str(), 1);
    }
    ~env_value() {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
};

// A help file beside the program decides for portable, with everything in that folder. Otherwise
// the prefix layout makes it installed: the settings go below XDG_CONFIG_HOME if that is an
// absolute path, else below .config in HOME.
TEST_F(SettingsPlace, TheProgramsPlaces) {
    const std::string prefix = make_prefix(tree);
    tree.write("portable/MUVO.HLP", "h");
    tree.write("portable/bin/MUVO.HLP", "h");
    struct {
        std::string program, xdg, home;
        bool installed;
        std::string settings, help, setup;
    } cases[] = {
        {"portable/muvo", "", "/h", false, "portable", "portable/MUVO.HLP", "portable/MUVOINIT.PGM"},
        // A help file beside the program makes it portable even in a bin folder.
        {"portable/bin/muvo", "", "/h", false, "portable/bin", "portable/bin/MUVO.HLP", "portable/bin/MUVOINIT.PGM"},
        {"prefix/bin/muvo", tree.host("xdg"), "/h", true, "xdg/muvora", "prefix/share/muvora/MUVO.HLP",
         "prefix/lib/muvora/MUVOINIT.PGM"},
        {"prefix/lib/muvora/MUVOINIT.PGM", tree.host("xdg"), "/h", true, "xdg/muvora", "prefix/share/muvora/MUVO.HLP",
         "prefix/lib/muvora/MUVOINIT.PGM"},
        // A relative XDG_CONFIG_HOME is no value.
        {"prefix/bin/muvo", "rel", tree.host("home"), true, "home/.config/muvora", "prefix/share/muvora/MUVO.HLP",
         "prefix/lib/muvora/MUVOINIT.PGM"},
        {"prefix/bin/muvo", "", tree.host("home"), true, "home/.config/muvora", "prefix/share/muvora/MUVO.HLP",
         "prefix/lib/muvora/MUVOINIT.PGM"},
    };
    for (const auto& c : cases) {
        // Both variables are restored at the end of each pass, so no case sees the values of the
        // one before.
        env_value xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        const program_places p = program_places_for(tree.host(c.program));
        EXPECT_EQ(p.installed, c.installed) << c.program;
        EXPECT_EQ(p.settings_dir, tree.host(c.settings)) << c.program;
        EXPECT_EQ(p.help_file, tree.host(c.help)) << c.program;
        EXPECT_EQ(p.setup_program, tree.host(c.setup)) << c.program;
    }
}

// Run as an ordinary user: the file written where it belongs, or the reason it cannot be.
TEST_F(SettingsPlace, SavesWhereTheSettingsLive) {
    struct {
        const char* name;
        std::function<void(const temp_tree&)> prepare;  // as the tests' user
        bool per_user;
        const char* dat_dir;  // relative to the tree
        int error;            // of dir_write_error and the save; 0: written
    } cases[] = {
        {"portable writable", [](const temp_tree&) {}, false, "MUVO", 0},
        {"portable read-only", [](const temp_tree& t) { chmod(t.host("MUVO").c_str(), 0555); }, false, "MUVO", EACCES},
        {"installed with XDG_CONFIG_HOME", [](const temp_tree&) {}, true, "xdg/muvora", 0},
        {"installed in an unwritable config dir",
         [](const temp_tree& t) {
             t.mkdir("xdg/muvora");
             // The owner may read and enter the directory but not create files in it.
             chmod(t.host("xdg/muvora").c_str(), 0500);
         },
         true, "xdg/muvora", EACCES},
        {"portable, MUVO.DAT a link",
         [](const temp_tree& t) {
             t.write("real/MUVO.DAT", "Selected=2\r\n");
             symlink(t.host("real/MUVO.DAT").c_str(), t.host("MUVO/MUVO.DAT").c_str());
         },
         false, "MUVO", 0},
    };
    for (const auto& c : cases) {
        // A tree for each case, so that neither files nor changed permissions carry over to the
        // next.
        temp_tree t;
        t.mkdir("MUVO");
        // The superuser isn't stopped by permission bits, so the read-only cases need an ordinary
        // user. The steps report through the returned text, where empty means success.
        const std::string failure = as_ordinary_user(t.root(), [&]() -> std::string {
            mount_drives("C=" + t.root());
            c.prepare(t);
            const std::string dir = t.host(c.dat_dir);
            if (c.per_user) {
                const int made = make_private_dir(dir);
                // EACCES is let through because in the unwritable case the refusal has to show in
                // dir_write_error and in the save below.
                if (made != 0 && made != EACCES) return "cannot make the settings directory";
                std::string dos;
                if (!host_to_dos(dir, dos)) return "no DOS form of " + dir;
                set_settings_directory(dos.c_str());
            }
            if (dir_write_error(dir) != c.error) return "dir_write_error " + std::to_string(dir_write_error(dir));
            settings_reset_defaults();
            // The result is ignored: apart from the link case there is no MUVO.DAT to load yet.
            rw_settings(1);
            system_settings.Selected = 9;
            errno = 0;
            const int saved = rw_settings(0);
            if ((saved == 0) != (c.error == 0)) return "save gave " + std::to_string(saved);
            if (saved != 0) return errno == c.error ? "" : std::string("errno ") + std::strerror(errno);
            struct stat st;
            const std::string file = dir + "/MUVO.DAT";
            // lstat looks at the name itself, so a link that was replaced by a plain file is
            // noticed.
            if (lstat(file.c_str(), &st) != 0) return "no file";
            if (std::string(c.name).find("link") != std::string::npos) {
                if (!S_ISLNK(st.st_mode)) return "the link was replaced";
                if (t.read("real/MUVO.DAT").find("Selected=9\r\n") == std::string::npos) return "target not written";
            }
            if (c.per_user) {
                // Per-user settings are for their owner alone: 0600 for the file and 0700 for its
                // directory. The mask drops the bits for the file type.
                if ((st.st_mode & 0777) != 0600) return "file mode " + std::to_string(st.st_mode & 0777);
                if (stat(dir.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) return "directory mode";
            }
            return "";
        });
        EXPECT_EQ(failure, "") << c.name;
    }
}

}  // namespace

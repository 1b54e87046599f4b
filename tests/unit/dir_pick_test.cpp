// The directory picker on the in-memory screen, with the scripted keyboard and real temporary
// directories mounted as drives. What the user sees at each key is captured while the bar is up.
#include "forms/dir_pick.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "forms/window.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/host_dir.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/ordinary_user.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// The tests recognise parts of the window by these values: 0x70 is the bar, 0x2E a plain file,
// 0x2A a read-only one, 0x2C a hidden one and 0x7A the path line. bar() depends on 0x70 being used
// for nothing else on the screen.
constexpr attribute default_colors[pick_color_count] = {0x2F, 0x2F, 0x2F, 0x2E, 0x2A, 0x2C, 0x2F, 0x70, 0x7A};

// The screen as it stood when a key was read.
struct frame {
    // The offset of row 25 is the number of bytes in the 25 rows before it, so a frame holds rows
    // 0 to 24. Tests with a taller screen collect their own lines.
    std::array<uint8_t, video_offset(0, 25)> cells;
    std::string text(int x, int y, int width) const {
        std::string s;
        for (int i = 0; i < width; ++i) s += static_cast<char>(cells[video_offset(x + i, y)]);
        return s;
    }
    attribute attr(int x, int y) const { return cells[video_offset(x, y) + 1]; }
};

// A text of blanks becomes empty: the first search finds nothing and everything is erased, then
// the second gives npos, and npos + 1 is 0, which is still a valid position in the empty string.
std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// There is one frame for each key that is read, so frames[i] shows the screen before key i takes
// effect and the last one shows the result of all keys but the final one.
std::vector<frame> frames;
std::function<void(size_t)> on_key;  // runs at each key, after the frame was taken

// Runs as the key filter. The frame is taken first, then on_key may change the disk, and the key
// is passed on unchanged, so such a change falls between the drawing and the reaction to the key.
key_code snapshot(key_code key) {
    frame f;
    std::memcpy(f.cells.data(), video_memory(), f.cells.size());
    frames.push_back(f);
    if (on_key) on_key(frames.size() - 1);
    return key;
}

key_code alt(char letter) { return alt_letter_key(letter); }

// Gives every test two fresh directory trees as drives E and D and options at their defaults. The
// hooks, frames and colours are globals and are set again in SetUp, because a test may leave them
// changed.
struct DirPick : ::testing::Test {
    temp_tree e, d;
    dir_pick_options options;  // what pick() opens the picker with

    void SetUp() override {
        reset_text_screen();
        key_poll_hook = poll_key;
        key_filter_hook = snapshot;
        std::memcpy(dir_pick_colors, default_colors, sizeof dir_pick_colors);
        frames.clear();
        on_key = nullptr;

        e.write("ROOT.TXT", "r");
        e.write("MAPS/E1L1.MAP", "map1");
        e.write("MAPS/E1L2.MAP", "map2");
        e.write("MAPS/README.TXT", "text");
        e.write("MAPS/OLD/X.MAP", "x");
        d.write("SUB/A.MAP", "a");
        mount_drives("E=" + e.root() + ";D=" + d.root());
        // Drives count from A as 1, so 5 makes E the current drive; paths without a drive letter
        // are resolved there.
        dos_setdrive(5);
    }
    void TearDown() override {
        key_filter_hook = nullptr;
        on_key = nullptr;
        std::memcpy(dir_pick_colors, default_colors, sizeof dir_pick_colors);
        // Whatever key ended the picker, its window and its directory list must be gone. Checked
        // here, this covers every test of the fixture.
        EXPECT_EQ(top_window, nullptr) << "a window was left open";
        EXPECT_EQ(dir_list, nullptr) << "the list was not freed";
    }

    // Runs the picker with the keys; every key must be used.
    int pick(std::string& path, const std::vector<key_code>& keys, const char* mask = "*.*", unsigned classes = 0,
             const char* title = "Pick") {
        // The picker edits the path in place, so the string is copied into a full-sized buffer and
        // the result is copied back, also after Esc.
        char buf[path_buf_size];
        std::snprintf(buf, sizeof buf, "%s", path.c_str());
        scripted_keys script;
        for (key_code k : keys) script.push(k);
        int rc = dir_pick(title, buf, mask, classes, 7, options);
        EXPECT_EQ(script.left(), 0u) << "the picker ended before its last key";
        path = buf;
        return rc;
    }

    // The text of grid cell (k, n) with the default geometry (window at 10, 3; path line below).
    static std::string cell(const frame& f, int k, int n, int width = 14, int left = 10, int top = 3,
                            int grid_row = 1) {
        // The 1 steps over the left frame. With the defaults cell (3, 0) begins at 10 + 1 + 3 * 14
        // = 53 on row 4. The grid row is 2 when the path line stands above the names.
        return trim(f.text(left + 1 + k * width, top + grid_row + n, width));
    }
    // The text under the bar.
    static std::string bar(const frame& f) {
        // Looks row by row for the first cell in 0x70 and takes the run of that colour as the bar.
        // A screen without a bar gives an empty string.
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < video_mode_columns; ++x)
                if (f.attr(x, y) == 0x70) {
                    int w = 0;
                    while (x + w < video_mode_columns && f.attr(x + w, y) == 0x70) ++w;
                    return trim(f.text(x, y, w));
                }
        return "";
    }
};

TEST(DirPickColumns, GeometryFollowsTheColumns) {
    // A cell is 14 wide for the name; date modes 1 and 2 add 11 and 17, size modes 1, 2 and 3 add
    // 8, 10 and 6. Modes 2 and 2 thus give 14 + 17 + 10 = 41. The expected left edge is (77 -
    // columns * width) / 2 rounded down, for two columns of 25 that is 27 / 2 = 13.
    struct {
        int date, size, width, columns, left;
    } cases[] = {
        {0, 0, 14, 4, 10}, {2, 2, 41, 1, 18}, {1, 0, 25, 2, 13},  {0, 1, 22, 2, 16}, {0, 3, 20, 3, 8},
        {1, 3, 31, 1, 23}, {2, 1, 39, 1, 19}, {7, -1, 14, 4, 10},  // modes out of range count as none
    };
    // One object goes through all the cases, so set_columns must overwrite what the previous modes
    // left behind.
    dir_pick_options options;
    for (const auto& c : cases) {
        EXPECT_EQ(options.set_columns(c.date, c.size), c.width) << c.date << "," << c.size;
        EXPECT_EQ(options.column_width, c.width);
        EXPECT_EQ(options.columns, c.columns) << c.date << "," << c.size;
        EXPECT_EQ(options.left, c.left) << c.date << "," << c.size;
    }
    // The defaults are the geometry of modes 0, 0.
    const dir_pick_options defaults;
    options.set_columns(0, 0);
    EXPECT_EQ(options.column_width, defaults.column_width);
    EXPECT_EQ(options.columns, defaults.columns);
    EXPECT_EQ(options.left, defaults.left);
}

TEST(DirPickFormat, SizeAndDateColumns) {
    // The date and time are fixed, so the expected cells can spell them out: day 7, month 3, shown
    // as " 7/ 3-1996".
    auto entry = [](const char* name, int32_t size, uint8_t attrib = 0) {
        dir_entry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.size = size;
        e.attribute = attrib;
        e.date = dos_pack_date(1996, 3, 7);
        e.time = dos_pack_time(14, 5, 0);
        return e;
    };
    // K and M are steps of 1000 and the number is rounded, so 499 becomes 0K and 9998 becomes 10K.
    // Size mode 3 keeps at most four digits: 9998 is still shown in bytes, 9999 turns into 10K,
    // and 9999000 turns into 10M.
    struct {
        int date, size;
        dir_entry e;
        const char* cell;
    } cases[] = {
        {0, 0, entry("E1L1.MAP", 5), " E1L1.MAP     "},
        {0, 1, entry("A", 9998), " A                10K "},
        {0, 1, entry("A", 499), " A                 0K "},
        {0, 2, entry("A", 9998), " A                 9998 "},
        {0, 3, entry("A", 9998), " A            9998  "},
        {0, 3, entry("A", 9999), " A              10K "},
        {0, 3, entry("A", 9998999), " A            9999K "},
        {0, 3, entry("A", 9999000), " A              10M "},
        {0, 3, entry("A", 0), " A               0  "},
        {0, 3, entry("OLD", 0, 0x10), " OLD          <DIR> "},
        {0, 1, entry("OLD", 0, 0x10), " OLD          <DIR>   "},
        // The largest size keeps every digit; only the separating blank goes.
        {0, 2, entry("BIG", INT32_MAX), " BIG          2147483647"},
        {0, 1, entry("BIG", INT32_MAX), " BIG          2147484K"},
        {0, 3, entry("BIG", INT32_MAX), " BIG          2147M "},
        {1, 0, entry("A", 1), " A             7/ 3-1996 "},
        {2, 0, entry("A", 1), " A            14:05  7/ 3-1996 "},
        {2, 2, entry("A", 1), " A                    1 14:05  7/ 3-1996 "},
    };
    dir_pick_options options;
    for (const auto& c : cases) {
        options.set_columns(c.date, c.size);
        char out[64];
        dir_pick_format_entry(options, &c.e, out, sizeof out);
        EXPECT_EQ(std::string(out), c.cell) << c.e.name << " modes " << c.date << "," << c.size;
        // The cell must fill its column exactly, even where a long number uses up the separating
        // blank, as the columns stand directly side by side.
        EXPECT_EQ(std::strlen(out), static_cast<size_t>(options.column_width));
    }
    // The pseudo entries (no date, no time) show blanks in the date column.
    dir_entry parent{};
    std::strcpy(parent.name, "..");
    parent.attribute = 0x10;
    options.set_columns(2, 2);
    char out[64];
    dir_pick_format_entry(options, &parent, out, sizeof out);
    EXPECT_EQ(std::string(out), " ..           <DIR>                      ");
    // The cell needs 41 characters and a terminator. Ten bytes get an empty string rather than the
    // beginning of the cell.
    char tiny[10];
    dir_pick_format_entry(options, &parent, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "") << "a buffer too small gets nothing";
}

TEST_F(DirPick, OpensOnASubdirectoryWithTheBarOnTheParent) {
    put_string_at(0, 10, "underneath");
    const std::string before = screen_text();
    std::string path = "E:\\MAPS\\OLD\\*.MAP";
    EXPECT_EQ(pick(path, {key_esc}), key_esc);
    EXPECT_EQ(path, "E:\\MAPS\\OLD\\*.MAP");
    ASSERT_EQ(frames.size(), 1u);
    const frame& f = frames[0];
    EXPECT_EQ(f.text(10, 3, 1), "\xC9");  // double frame at the default place
    // Four columns of 14 and the frame make 58 cells, so the right edge is 10 + 57 = 67. Fifteen
    // names, the path line and the frame make 18 rows, so the bottom is 3 + 17 = 20.
    EXPECT_EQ(f.text(67, 20, 1), "\xBC");
    EXPECT_NE(f.text(10, 3, 58).find(" Pick "), std::string::npos);
    EXPECT_EQ(cell(f, 0, 0), "\\");
    EXPECT_EQ(cell(f, 0, 1), "..");
    EXPECT_EQ(cell(f, 0, 2), "X.MAP");
    EXPECT_EQ(cell(f, 0, 3), "");
    EXPECT_EQ(bar(f), "..");
    EXPECT_EQ(f.text(11, 19, 56), " " + std::string("E:\\MAPS\\OLD\\*.MAP") + std::string(38, ' '));
    EXPECT_EQ(screen_text(), before) << "the screen beneath comes back";
}

TEST_F(DirPick, OpensOnADriveRootWithTheBarOnTheFirstEntry) {
    // The path has no mask, so the one passed to the picker is added, and the completed path is
    // written back even though Esc ends it. A drive root lists no root or parent entry, which puts
    // the bar on the first name.
    std::string path = "E:\\";
    EXPECT_EQ(pick(path, {key_esc}), key_esc);
    EXPECT_EQ(path, "E:\\*.*");
    EXPECT_EQ(cell(frames[0], 0, 0), "MAPS");
    EXPECT_EQ(cell(frames[0], 0, 1), "ROOT.TXT");
    EXPECT_EQ(bar(frames[0]), "MAPS");
}

// The default geometry takes a tall terminal's height, one more row of names per extra line; a
// caller's own geometry stays where it put it. Afterwards the screen is 25 rows again.
TEST_F(DirPick, DefaultGeometryTakesTheHeightOfTheTerminal) {
    // The tallest window has 4 * 50 = 200 cells, and 300 files leave enough names for a whole page
    // down beyond that.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MANY/F%03d.TXT", i);
        e.write(name, "");
    }
    // Entry i of the listing: the root, the parent, then the files in order.
    auto entry = [](int i) {
        // The root and the parent come first, so a file's number is two less than its place in the
        // list: entry 15 is F013.TXT.
        char name[32];
        std::snprintf(name, sizeof name, "F%03d.TXT", i - 2);
        return i == 0 ? std::string("\\") : i == 1 ? std::string("..") : std::string(name);
    };
    struct tall_frame {
        int rows = 0;
        std::vector<std::string> lines;
    };
    // The defaults give 10 rows of the terminal to other things, so 40 lines show 30 names a
    // column. The bottom row is top + name rows + 2, here 3 + 30 + 2 = 35. The last case has its
    // own top and rows and keeps the 25-row screen on a 40-line terminal.
    const struct {
        int lines, top, rows;  // the caller's top and rows; 3, 15 are the defaults
        int shown_rows, name_rows, bottom;
    } cases[] = {
        {25, 3, 15, 25, 15, 20},
        {40, 3, 15, 40, 30, 35},
        {60, 3, 15, 60, 50, 55},
        {40, 2, 10, 25, 10, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, top " << c.top << ", rows " << c.rows);
        video_set_terminal_lines(c.lines);
        options.top = c.top;
        options.rows = c.rows;
        put_string_at(0, 10, "underneath");
        const std::string before = screen_text();
        std::vector<tall_frame> seen;
        frames.clear();
        // The rows are read through screen_row because a frame would end at row 24.
        on_key = [&](size_t) {
            tall_frame f;
            f.rows = screen_rows();
            for (int y = 0; y < f.rows; ++y) f.lines.push_back(screen_row(y));
            seen.push_back(f);
        };
        std::string path = "E:\\MANY\\*.*";
        EXPECT_EQ(pick(path, {key_pgdn, key_esc}), key_esc);
        ASSERT_EQ(seen.size(), 2u);
        const tall_frame& f = seen[0];
        EXPECT_EQ(f.rows, c.shown_rows);
        ASSERT_EQ(static_cast<int>(f.lines.size()), c.shown_rows);
        EXPECT_EQ(f.lines[c.top].substr(10, 1), "\xC9");
        EXPECT_EQ(f.lines[c.bottom].substr(67, 1), "\xBC") << "the frame ends after the path line";
        EXPECT_EQ(trim(f.lines[c.bottom - 1].substr(11, 56)), "E:\\MANY\\*.*");
        for (int k = 0; k < 4; ++k) {
            // The list runs down a column before it goes on in the next one. Column k starts with
            // entry k * name_rows and ends just before the start of column k + 1.
            EXPECT_EQ(trim(f.lines[c.top + 1].substr(11 + k * 14, 14)), entry(k * c.name_rows)) << k;
            EXPECT_EQ(trim(f.lines[c.bottom - 2].substr(11 + k * 14, 14)), entry((k + 1) * c.name_rows - 1)) << k;
        }
        // PgDn moves the bar from the parent by a whole window of names, to the last cell.
        EXPECT_EQ(trim(seen[1].lines[c.bottom - 2].substr(11 + 3 * 14, 14)), entry(4 * c.name_rows + 1));
        EXPECT_EQ(screen_rows(), 25) << "the screen is 25 rows again";
        EXPECT_EQ(screen_text(), before) << "the screen beneath comes back";
    }
    // The terminal height outlives the test, and the tests with frames count on 25 rows.
    video_set_terminal_lines(25);
}

// A resize while the picker is open lays it out at the new height (one row of names per line, as
// it opens) with the bar on the same entry; a caller's own geometry stays as it is.
TEST_F(DirPick, AResizeRedrawsItAtTheNewHeightWithTheBarKept) {
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MANY/F%03d.TXT", i);
        e.write(name, "");
    }
    struct seen_screen {
        int rows;
        int bottom = -1;  // the row of the frame's lower right corner
        std::string bar;
    };
    std::vector<seen_screen> seen;
    // Notes the height, the row of the corner at column 67 and the text under the bar. The corner
    // tells how far down the window reaches, whichever geometry is in use.
    on_key = [&](size_t) {
        seen_screen s{screen_rows(), -1, ""};
        for (int y = 0; y < s.rows; ++y) {
            if (screen_row(y, 67, 1) == "\xBC") s.bottom = y;
            for (int x = 0; x < 80 && s.bar.empty(); ++x)
                if (screen_attr(x, y) == 0x70) s.bar = trim(screen_row(y, x, 14));
        }
        seen.push_back(s);
    };
    const struct {
        const char* what;
        bool full_height;  // the default geometry, or one of the caller's
    } geometries[] = {{"default geometry", true}, {"the caller's geometry", false}};
    for (const auto& g : geometries) {
        SCOPED_TRACE(g.what);
        seen.clear();
        // Fifteen rows is the default and lets the window follow the terminal; ten counts as the
        // caller's choice and stays, with its bottom at 3 + 10 + 2 = 15.
        options.rows = g.full_height ? 15 : 10;
        put_string_at(0, 10, "underneath");
        const std::string before = screen_text();
        std::string path = "E:\\MANY\\*.*";
        options.select = "F040.TXT";
        // The resizes are not seen as keys by the filter, so nine events give five records. The
        // blank does nothing in the picker and merely marks a moment to look at. Down is recorded
        // before it acts, so the third record still shows F040.TXT and the fourth is the first
        // with F041.TXT.
        EXPECT_EQ(pick(path,
                       {key_space, resize_to(40), key_space, resize_to(60), key_down, resize_to(25), key_space,
                        resize_to(40), key_esc}),
                  key_esc);
        ASSERT_EQ(seen.size(), 5u);
        const int rows[] = {25, 40, 60, 25, 40};
        const int bottoms_full[] = {20, 35, 55, 20, 35};
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].rows, g.full_height ? rows[i] : 25);
            EXPECT_EQ(seen[i].bottom, g.full_height ? bottoms_full[i] : 15);
            EXPECT_EQ(seen[i].bar, i < 3 ? "F040.TXT" : "F041.TXT") << "the bar stays on its entry";
        }
        EXPECT_EQ(screen_rows(), 25);
        EXPECT_EQ(screen_text(), before) << "the screen beneath comes back";
    }
    options.select.clear();
    video_set_terminal_lines(25);
}

TEST_F(DirPick, EnterWalksTheTreeAndChoosesAFile) {
    // The bar starts on the parent, so in MAPS one Down reaches OLD and two reach the first file.
    // Directories are listed whatever the mask is, which is why OLD has to be counted with *.MAP
    // and also with the single name E1L2.MAP. On Esc the path returned holds the directory reached
    // and the mask, after Enter on a file it holds the file's name.
    struct {
        const char* what;
        const char* start;
        const char* mask;
        std::vector<key_code> keys;
        int rc;
        const char* path;
    } cases[] = {
        {"root entry", "E:\\MAPS\\OLD\\*.MAP", "*.MAP", {key_up, key_enter, key_esc}, 27, "E:\\*.MAP"},
        {"parent", "E:\\MAPS\\OLD\\*.MAP", "*.MAP", {key_enter, key_esc}, 27, "E:\\MAPS\\*.MAP"},
        {"subdirectory", "E:\\MAPS\\*.MAP", "*.MAP", {key_down, key_enter, key_esc}, 27, "E:\\MAPS\\OLD\\*.MAP"},
        {"file", "E:\\MAPS\\*.MAP", "*.MAP", {key_down, key_down, key_enter}, 13, "E:\\MAPS\\E1L1.MAP"},
        {"file in a subdirectory",
         "E:\\MAPS\\",
         "*.MAP",
         {key_down, key_enter, key_down, key_enter},
         13,
         "E:\\MAPS\\OLD\\X.MAP"},
        {"bare name takes the mask's extension",
         "E:\\MAPS\\E1L2",
         "*.MAP",
         {key_down, key_down, key_enter},
         13,
         "E:\\MAPS\\E1L2.MAP"},
        {"lower case", "e:\\maps\\*.txt", "*.MAP", {key_esc}, 27, "E:\\MAPS\\*.TXT"},
        {"relative to the current directory", "OLD\\", "*.MAP", {key_esc}, 27, "E:\\MAPS\\OLD\\*.MAP"},
        {"the mask stays across directories",
         "E:\\MAPS\\*.TXT",
         "*.MAP",
         {key_enter, key_down, key_enter},
         13,
         "E:\\ROOT.TXT"},
    };
    for (const auto& c : cases) {
        // The case "OLD\" is resolved against the current directory, so it is set again for every
        // case instead of relying on what the previous one left.
        ASSERT_EQ(dos_chdir("E:\\MAPS"), 0);
        char buf[path_buf_size];
        std::snprintf(buf, sizeof buf, "%s", c.start);
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        EXPECT_EQ(dir_pick("Pick", buf, c.mask, 0, 7), c.rc) << c.what;
        EXPECT_STREQ(buf, c.path) << c.what;
        EXPECT_EQ(script.left(), 0u) << c.what;
    }
}

TEST_F(DirPick, MovingKeysAndScrollingBySingleEntries) {
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "MANY/F%03d", i);
        e.write(name, "");
    }
    // Mounted as a drive of its own, MANY is a root and has no root or parent entry, so the entry
    // with index n is the file with number n.
    mount_drives("F=" + e.host("MANY") + ";E=" + e.root());
    // The window holds 4 * 15 = 60 names. Page down moves the bar from 0 to 60 and scrolls only as
    // far as needed, so F001 is at the top left. End goes to 99, and 99 - 59 = 40 makes F040 the
    // first name shown.
    struct {
        const char* what;
        std::vector<key_code> keys;
        const char* bar;
        const char* top_left;
    } cases[] = {
        {"start", {}, "F000", "F000"},
        {"down", {key_down, key_down}, "F002", "F000"},
        {"up stops at the first", {key_up}, "F000", "F000"},
        {"right is one column", {key_right}, "F015", "F000"},
        {"left goes back", {key_right, key_right, key_left}, "F015", "F000"},
        {"page down is one screen", {key_pgdn}, "F060", "F001"},
        {"page up", {key_pgdn, key_pgup}, "F000", "F000"},
        {"end", {key_end}, "F099", "F040"},
        {"down stops at the last", {key_end, key_down}, "F099", "F040"},
        {"home", {key_end, key_home}, "F000", "F000"},
        {"second page down stops at the last", {key_pgdn, key_pgdn}, "F099", "F040"},
    };
    for (const auto& c : cases) {
        frames.clear();
        std::string path = "F:\\*.*";
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        script.push(key_esc);
        char buf[path_buf_size];
        std::strcpy(buf, path.c_str());
        EXPECT_EQ(dir_pick("Pick", buf, "*.*", 0, 7), 27);
        // The last frame was taken when Esc was read, after the keys of the case had done their
        // work.
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(bar(frames.back()), c.bar) << c.what;
        EXPECT_EQ(cell(frames.back(), 0, 0), c.top_left) << c.what;
    }

    // Sixty steps down from the top scroll by one entry, so every column shifts by one.
    frames.clear();
    std::string path = "F:\\*.*";
    scripted_keys script;
    for (int i = 0; i < 60; ++i) script.push(key_down);
    script.push(key_esc);
    char buf[path_buf_size];
    std::strcpy(buf, path.c_str());
    EXPECT_EQ(dir_pick("Pick", buf, "*.*", 0, 7), 27);
    // Sixty steps and Esc make 61 frames. After 59 steps the bar is in the last cell and nothing
    // has scrolled; the next step brings in F060 and drops F000.
    ASSERT_EQ(frames.size(), 61u);
    EXPECT_EQ(cell(frames[59], 0, 0), "F000");
    EXPECT_EQ(bar(frames[59]), "F059");
    EXPECT_EQ(cell(frames[60], 0, 0), "F001");
    EXPECT_EQ(cell(frames[60], 1, 0), "F016");
    EXPECT_EQ(cell(frames[60], 3, 14), "F060");
    EXPECT_EQ(bar(frames[60]), "F060");
}

TEST_F(DirPick, LetterSearchIsCyclic) {
    for (const char* n : {"L1/ALPHA.TXT", "L1/MIKE.TXT", "L1/ZULU.TXT", "L2/ALPHA.TXT", "L2/MIKE.TXT", "L2/MOON.TXT",
                          "L2/ZULU.TXT", "L2/-DASH.TXT"})
        e.write(n, "");
    mount_drives("F=" + e.host("L1") + ";G=" + e.host("L2"));
    // The search starts behind the bar, goes round the end of the list and ignores case, so a
    // second M leads from MIKE to MOON and a third one back to MIKE. If nothing else matches, the
    // bar stays. The first name in bars is the one before a key was pressed.
    struct {
        const char* what;
        const char* path;
        std::vector<key_code> keys;
        std::vector<std::string> bars;
    } cases[] = {
        {"the only match stays", "F:\\*.*", {'M', 'M'}, {"ALPHA.TXT", "MIKE.TXT", "MIKE.TXT"}},
        {"two matches alternate", "G:\\*.*", {'m', 'M', 'M'}, {"-DASH.TXT", "MIKE.TXT", "MOON.TXT", "MIKE.TXT"}},
        {"no match stays", "F:\\*.*", {'Q', '1'}, {"ALPHA.TXT", "ALPHA.TXT", "ALPHA.TXT"}},
        {"wraps around", "F:\\*.*", {key_end, 'a'}, {"ALPHA.TXT", "ZULU.TXT", "ALPHA.TXT"}},
        // Blank, + and - never search, even with names that start with them.
        {"ignored keys",
         "G:\\*.*",
         {key_down, '-', ' ', '+'},
         {"-DASH.TXT", "ALPHA.TXT", "ALPHA.TXT", "ALPHA.TXT", "ALPHA.TXT"}},
    };
    for (const auto& c : cases) {
        frames.clear();
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        script.push(key_esc);
        char buf[path_buf_size];
        std::strcpy(buf, c.path);
        EXPECT_EQ(dir_pick("Pick", buf, "*.*", 0, 7), 27);
        std::vector<std::string> bars;
        for (const frame& f : frames) bars.push_back(bar(f));
        EXPECT_EQ(bars, c.bars) << c.what;
    }
}

TEST_F(DirPick, SizesDatesAndColoursOnScreen) {
    struct {
        const char* name;
        // The sizes lie on both sides of the points where the display changes from bytes to K and
        // from K to M.
        off_t size;
    } files[] = {{"S/A.DAT", 9998}, {"S/B.DAT", 9999}, {"S/C.DAT", 9998999}, {"S/D.DAT", 9999000}};
    struct tm when = {};
    when.tm_year = 1996 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 30;
    // With -1 mktime finds out itself whether summer time applies, so the file keeps the local
    // date that the cell is expected to show.
    when.tm_isdst = -1;
    utimbuf times{mktime(&when), mktime(&when)};
    for (const auto& f : files) {
        std::string host = e.write(f.name, "");
        // truncate sets the size without writing the contents, so a file of nearly ten million
        // bytes costs nothing to make.
        ASSERT_EQ(truncate(host.c_str(), f.size), 0);
        ASSERT_EQ(utime(host.c_str(), &times), 0);
    }
    e.write("S/RO.DAT", "");
    chmod(e.host("S/RO.DAT").c_str(), 0444);
    e.write("S/.hid", "");
    // The name shown for .hid is worked out by the same function the listing can be compared with,
    // so the test does not spell it out.
    const std::string hidden = dos_short_name(e.host("S"), ".hid");
    e.mkdir("S/SUB");

    int width = options.set_columns(1, 3);
    ASSERT_EQ(width, 31);
    std::string path = "E:\\S\\*.*";
    EXPECT_EQ(pick(path, {key_esc}), 27);
    const frame& f = frames[0];
    const int left = 23;
    std::vector<std::string> cells;
    for (int n = 0; n < 9; ++n) cells.push_back(cell(f, 0, n, width, left));
    // SUB, the hidden file and RO.DAT carry the time of the test run, so their tails are taken
    // from the screen and just the part in front is compared.
    EXPECT_EQ(cells,
              (std::vector<std::string>{
                  "\\            <DIR>", "..           <DIR>", "SUB          <DIR>" + cells[2].substr(18),
                  "A.DAT        9998   7/ 3-1996", "B.DAT          10K  7/ 3-1996", "C.DAT        9999K  7/ 3-1996",
                  "D.DAT          10M  7/ 3-1996", hidden + std::string(13 - hidden.size(), ' ') + cells[7].substr(13),
                  "RO.DAT" + cells[8].substr(6)}));
    // Each class in its colour, the blank marker column included; the rest is filler.
    struct {
        // Row 1 is left out because the bar covers the parent entry with its own colour. Row 9 is
        // the first one behind the nine entries.
        int row;
        attribute a;
    } colours[] = {{0, 0x2F}, {2, 0x2F}, {3, 0x2E}, {7, 0x2C}, {8, 0x2A}, {9, 0x2F}};
    for (const auto& c : colours) {
        EXPECT_EQ(f.attr(left + 1, 4 + c.row), c.a) << "row " << c.row;
        EXPECT_EQ(f.attr(left + width, 4 + c.row), c.a) << "row " << c.row;
    }
    EXPECT_EQ(f.attr(left + 1, 4 + 15), 0x7A) << "path line";
    EXPECT_EQ(f.attr(left, 3), 0x2F) << "border";
    EXPECT_EQ(bar(f), "..           <DIR>");
}

TEST_F(DirPick, PathLinePlaces) {
    // Mode 0 has no path line, 1 puts it above the names and 2 below them. The line adds one row
    // to the 15 names and the frame, 18 instead of 17, and above the names it pushes the grid down
    // by one.
    struct {
        int path_line;
        int height;
        int path_row;
        int grid_row;
    } cases[] = {{0, 17, -1, 1}, {1, 18, 1, 2}, {2, 18, 16, 1}};
    for (const auto& c : cases) {
        frames.clear();
        options.path_line = c.path_line;
        std::string path = "E:\\MAPS\\OLD\\*.*";
        EXPECT_EQ(pick(path, {key_esc}), 27);
        const frame& f = frames[0];
        EXPECT_EQ(f.text(10, 3 + c.height - 1, 1), "\xC8") << "bottom frame, path line " << c.path_line;
        if (c.path_line) { EXPECT_EQ(trim(f.text(11, 3 + c.path_row, 56)), "E:\\MAPS\\OLD\\*.*"); }
        EXPECT_EQ(cell(f, 0, 1, 14, 10, 3, c.grid_row), "..") << "path line " << c.path_line;
        EXPECT_EQ(bar(f), "..");
    }
}

// The bottom line names the real file behind an alias under the bar, and the picker can open with
// the bar on a given entry.
TEST_F(DirPick, PathLineShowsTheHostNameBehindAnAlias) {
    e.write("LONG/the big city.map", "m");
    e.write("LONG/SHORT.MAP", "s");
    const std::string alias = dos_alias("the big city.map");
    // The entry to start on is given by its alias, the name that the listing holds, and not by the
    // long host name.
    options.select = alias;
    std::string path = "E:\\LONG\\*.*";
    EXPECT_EQ(pick(path, {key_up, key_esc}), 27);  // the alias sorts after SHORT.MAP
    ASSERT_EQ(frames.size(), 2u);
    const struct {
        // The host name is added behind the path only while the bar is on an alias. On SHORT.MAP
        // the line has to be cleared back to the plain path.
        std::string under_bar, line;
    } want[] = {{alias, "E:\\LONG\\*.*  \x1A the big city.map"}, {"SHORT.MAP", "E:\\LONG\\*.*"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bar(frames[i]), want[i].under_bar);
        EXPECT_EQ(trim(frames[i].text(11, 3 + 16, 56)), want[i].line);
    }
}

TEST_F(DirPick, AltLetterChangesTheDrive) {
    // Each drive has its own current directory. Alt-D goes to that one, not to the root, and takes
    // the mask along.
    ASSERT_EQ(dos_chdir("D:\\SUB"), 0);
    std::string path = "E:\\MAPS\\*.MAP";
    EXPECT_EQ(pick(path, {alt('D'), key_esc}, "*.MAP"), 27);
    EXPECT_EQ(path, "D:\\SUB\\*.MAP");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(cell(frames[1], 0, 2), "A.MAP");
    EXPECT_EQ(trim(frames[1].text(11, 19, 56)), "D:\\SUB\\*.MAP");

    // No drive Q: the key is swallowed and nothing changes.
    frames.clear();
    path = "E:\\MAPS\\*.MAP";
    EXPECT_EQ(pick(path, {alt('Q'), alt('Z'), key_esc}, "*.MAP"), 27);
    EXPECT_EQ(path, "E:\\MAPS\\*.MAP");
    ASSERT_EQ(frames.size(), 3u);
    // The whole screens are compared, attributes included, so neither the bar nor the path line
    // may change.
    EXPECT_EQ(frames[1].cells, frames[0].cells);
    EXPECT_EQ(frames[2].cells, frames[0].cells);

    // Called directly, the hook shows its contract: a letter without a drive is handled and leaves
    // the path alone, a valid one cuts the path to the drive and asks for a new read, and other
    // keys give 0 so that the picker deals with them.
    char p[path_buf_size] = "E:\\X";
    EXPECT_EQ(dir_pick_drive_key(alt('Q'), p, nullptr), pick_handled);
    EXPECT_EQ(dir_pick_drive_key(alt('E'), p, nullptr), pick_handled | pick_reread);
    EXPECT_STREQ(p, "E:");
    EXPECT_EQ(dir_pick_drive_key(0x1A00, p, nullptr), 0u) << "a scan code where no letter key is";
    EXPECT_EQ(dir_pick_drive_key(key_f7, p, nullptr), 0u);
    EXPECT_EQ(dir_pick_drive_key(0x2064, p, nullptr), 0u) << "a character key";
}

// A key hook scripted per key; records what it was shown.
struct hook_call {
    key_code key;
    // A copy, because the picker goes on working in the buffer it shows to the hook.
    std::string path;
    std::string entry;
};
std::vector<hook_call> hook_calls;
std::function<unsigned(key_code, char*)> hook_answer;
dir_key_hook chained_hook;

// Notes the call and then asks hook_answer. An answer of 0 leaves the key open, and it goes on to
// chained_hook if there is one. The entry is null when the list is empty and is noted as "(none)".
unsigned test_key_hook(key_code key, char* path, dir_entry* entry) {
    hook_calls.push_back({key, path, entry ? entry->name : "(none)"});
    unsigned flags = hook_answer ? hook_answer(key, path) : 0;
    if (flags == 0 && chained_hook) return chained_hook(key, path, entry);
    return flags;
}

TEST_F(DirPick, KeyHookFlags) {
    // pick_end returns the key itself and pick_as_esc returns 27, both with the path as it stands.
    // pick_handled keeps the picker from acting on the key. In the re-read case the hook writes a
    // directory without a mask; *.MAP stays in force and one Down from the parent reaches X.MAP.
    struct {
        const char* what;
        std::function<unsigned(key_code, char*)> answer;
        std::vector<key_code> keys;
        int rc;
        const char* path;
    } cases[] = {
        {"end returns the key",
         [](key_code k, char*) { return k == key_f2 ? pick_end : 0u; },
         {key_down, key_f2},
         key_f2,
         "E:\\MAPS\\*.MAP"},
        {"as Esc", [](key_code k, char*) { return k == key_f2 ? pick_as_esc : 0u; }, {key_f2}, 27, "E:\\MAPS\\*.MAP"},
        {"handled skips Enter",
         [](key_code k, char*) { return k == key_enter ? pick_handled : 0u; },
         {key_down, key_down, key_enter, key_esc},
         27,
         "E:\\MAPS\\*.MAP"},
        {"re-read from a changed path",
         [](key_code k, char* p) {
             if (k != key_f3) return 0u;
             std::strcpy(p, "E:\\MAPS\\OLD\\");
             return pick_reread | pick_handled;
         },
         {key_f3, key_down, key_enter},
         13,
         "E:\\MAPS\\OLD\\X.MAP"},
        {"unhandled keys reach the chained drive hook",
         [](key_code, char*) { return 0u; },
         {alt('D'), key_esc},
         27,
         "D:\\*.MAP"},
    };
    for (const auto& c : cases) {
        hook_calls.clear();
        hook_answer = c.answer;
        // The hook in the default options is the one for the drive keys. It is kept here so that
        // Alt-D still works behind the test's hook.
        chained_hook = options.key_hook;
        options.key_hook = test_key_hook;
        std::string path = "E:\\MAPS\\*.MAP";
        EXPECT_EQ(pick(path, c.keys, "*.MAP"), c.rc) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
        // The hook is called once for each key, Enter and Esc included, before the picker acts on
        // it.
        ASSERT_EQ(hook_calls.size(), c.keys.size()) << c.what;
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(hook_calls[i].key, c.keys[i]) << c.what;
        // Without the reset the next round would store test_key_hook as its own chained hook, and
        // a key left open would call it without end.
        options = {};
    }
    hook_answer = nullptr;
}

TEST_F(DirPick, KeyHookSeesThePathAndTheEntryUnderTheBar) {
    hook_calls.clear();
    hook_answer = nullptr;
    chained_hook = nullptr;
    options.key_hook = test_key_hook;
    std::string path = "E:\\MAPS\\*.MAP";
    EXPECT_EQ(pick(path, {key_down, key_down, key_up, key_esc}, "*.MAP"), 27);
    ASSERT_EQ(hook_calls.size(), 4u);
    // The entry is the one under the bar before the key moves it, so the first Down still sees the
    // parent.
    EXPECT_EQ(hook_calls[0].entry, "..");
    EXPECT_EQ(hook_calls[1].entry, "OLD");
    EXPECT_EQ(hook_calls[2].entry, "E1L1.MAP");
    EXPECT_EQ(hook_calls[3].entry, "OLD");
    EXPECT_EQ(hook_calls[0].path, "E:\\MAPS\\*.MAP");

    // An empty listing: no entry, filler everywhere, Enter and letters do nothing.
    hook_calls.clear();
    frames.clear();
    path = "E:\\*.ZZZ";
    // The files class leaves out the directories and no file matches the mask, so nothing remains
    // to put a bar on. Enter has nothing to open and the path must come back unchanged.
    EXPECT_EQ(pick(path, {key_enter, 'R', key_down, key_esc}, "*.ZZZ", dir_class_files), 27);
    ASSERT_EQ(hook_calls.size(), 4u);
    for (const hook_call& h : hook_calls) EXPECT_EQ(h.entry, "(none)");
    EXPECT_EQ(path, "E:\\*.ZZZ");
    EXPECT_EQ(trim(frames[0].text(11, 4, 56)), "");
    EXPECT_EQ(frames[0].attr(11, 5), 0x2F) << "filler";
    EXPECT_EQ(frames[0].attr(30, 4), 0x2F) << "filler";
}

// Keeps the directories and the .MAP files, then lets the hook before it colour them.
dir_read_hook previous_read_hook;
int read_hook_calls;
void maps_only(dir_entry** head) {
    ++read_hook_calls;
    // The marking has to come first, as pruning keeps what carries the mark 0x40, besides the
    // directories. The list is passed by the address of its head because the first entry itself
    // may be removed.
    dir_mark_masks(*head, "*.map", 0x40);
    dir_prune(head, 0x40, 0, 0);
    if (previous_read_hook) previous_read_hook(head);
}

TEST_F(DirPick, ReadAndCompareHooks) {
    e.write("MAPS/A.ZIP", "");
    // The default read hook gives the files their colours. Replacing it without this chain would
    // lose them.
    previous_read_hook = options.read_hook;
    read_hook_calls = 0;
    options.read_hook = maps_only;
    std::string path = "E:\\MAPS\\*.*";
    EXPECT_EQ(pick(path, {key_enter, key_down, key_enter, key_esc}), 27);
    // The list is read on opening, after Enter on the parent and after Enter on MAPS. In the root
    // Down has nowhere to go, since MAPS is the one entry left.
    EXPECT_EQ(read_hook_calls, 3) << "every read calls the hook";
    std::vector<std::string> shown;
    for (int n = 0; n < 6; ++n) shown.push_back(cell(frames[0], 0, n));
    EXPECT_EQ(shown, (std::vector<std::string>{"\\", "..", "OLD", "E1L1.MAP", "E1L2.MAP", ""}));
    EXPECT_EQ(frames[0].attr(11, 7), 0x2E) << "the chained hook still colours the files";
    EXPECT_EQ(cell(frames[1], 0, 0), "MAPS");
    EXPECT_EQ(cell(frames[1], 0, 1), "") << "ROOT.TXT is pruned";
    EXPECT_EQ(cell(frames[3], 0, 3), "E1L1.MAP");

    // Sorting by extension puts .MAP before .TXT before .ZIP.
    frames.clear();
    options = {};
    options.compare_hook = cmp_by_ext;
    path = "E:\\MAPS\\*.*";
    EXPECT_EQ(pick(path, {key_esc}), 27);
    shown.clear();
    for (int n = 3; n < 7; ++n) shown.push_back(cell(frames[0], 0, n));
    // The comparison looks at the extension, so the order of the two .MAP files is left open and
    // either may come first.
    EXPECT_TRUE(shown[0] == "E1L1.MAP" || shown[0] == "E1L2.MAP");
    EXPECT_EQ(shown[2], "README.TXT");
    EXPECT_EQ(shown[3], "A.ZIP");
}

int special_calls;
void count_special(attribute*) { ++special_calls; }

TEST_F(DirPick, SpecialKeyCallsItsHook) {
    special_calls = 0;
    options.special_hook = count_special;
    std::string path = "E:\\MAPS\\*.*";
    EXPECT_EQ(pick(path, {key_alt_f7, key_esc}), 27);
    EXPECT_EQ(special_calls, 1);

    // A key hook that handles the key keeps the special hook out.
    options.key_hook = [](key_code k, char*, dir_entry*) { return k == key_alt_f7 ? unsigned(pick_handled) : 0u; };
    EXPECT_EQ(pick(path, {key_alt_f7, key_esc}), 27);
    EXPECT_EQ(special_calls, 1);

    options.key_hook = dir_pick_drive_key;
    // The special key is now F9 and Alt-F7 has lost its meaning, so of the two keys one is counted
    // and the total goes from 1 to 2.
    options.special_key = key_f9;
    EXPECT_EQ(pick(path, {key_alt_f7, key_f9, key_esc}), 27);
    EXPECT_EQ(special_calls, 2);
}

TEST_F(DirPick, ColourSetupRecoloursThePicker) {
    // Alt-F7, down to "File", Enter opens the palette on 2E, Right gives 2F, Enter stores it, Esc
    // leaves the colour setup; the grid comes back in the new colour.
    std::string path = "E:\\MAPS\\*.MAP";
    // The first Down moves the bar to OLD, so that E1L1.MAP on row 7 is shown in its own colour.
    // The first Esc leaves the colour setup and the second one the picker.
    EXPECT_EQ(
        pick(path,
             {key_down, key_alt_f7, key_down, key_down, key_down, key_enter, key_right, key_enter, key_esc, key_esc}),
        27);
    EXPECT_EQ(dir_pick_colors[pick_file], 0x2F);
    EXPECT_EQ(frames.back().attr(12, 7), 0x2F) << "E1L1.MAP redrawn in the new colour";
    // frames[2] belongs to the first key read after Alt-F7, which is already the colour setup's.
    EXPECT_NE(frames[2].text(10, 7, 25).find("Color setup"), std::string::npos);
}

TEST_F(DirPick, UnusableInputGivesMinusOneAtOnce) {
    // A mask may have the 12 characters of an 8.3 name and no more. In each case the picker has to
    // give up before it draws or reads a key, and leave the caller's path as it was.
    struct {
        const char* what;
        const char* path;
        const char* mask;
    } cases[] = {
        {"mask of 13 characters", "E:\\MAPS\\", "ABCDEFGHI.MAP"},
        {"no such drive", "Q:\\*.*", "*.*"},
        {"climbs above the root", "E:\\..\\X\\", "*.*"},
        {"a name that cannot be merged", "E:\\MAPS\\E1L1", "*"},
        {"a name too long for a mask", "E:\\MAPS\\ABCDEFGHIJKLMNOP.MAP", "*.*"},
    };
    put_string_at(0, 10, "underneath");
    const std::string before = screen_text();
    for (const auto& c : cases) {
        char buf[path_buf_size];
        std::strcpy(buf, c.path);
        // No keys are provided, so a picker that opened in spite of the input would have nothing
        // to read.
        scripted_keys none;
        EXPECT_EQ(dir_pick("Pick", buf, c.mask, 0, 7), -1) << c.what;
        EXPECT_STREQ(buf, c.path) << c.what;
        EXPECT_EQ(screen_text(), before) << c.what;
    }
    // A path longer than any work buffer.
    std::string longer = "E:\\" + std::string(140, 'A');
    std::vector<char> buf(longer.begin(), longer.end());
    buf.push_back(0);
    scripted_keys none;
    EXPECT_EQ(dir_pick("Pick", buf.data(), buf.size(), "*.*", 0, 7), -1);
    EXPECT_EQ(dir_pick("Pick", nullptr, 0, "*.*", 0, 7), -1);
}

TEST_F(DirPick, VanishedDirectoriesAreListedEmpty) {
    // OLD goes away while its parent is on screen; entering it shows only the way back.
    on_key = [this](size_t n) {
        // Key 0 is Down. The list with OLD in it has been read by then, and Enter on OLD comes
        // after the directory is gone.
        if (n == 0) std::filesystem::remove_all(e.host("MAPS/OLD"));
    };
    std::string path = "E:\\MAPS\\*.*";
    EXPECT_EQ(pick(path, {key_down, key_enter, key_enter, key_esc}), 27);
    EXPECT_EQ(cell(frames[2], 0, 0), "\\");
    EXPECT_EQ(cell(frames[2], 0, 1), "..");
    EXPECT_EQ(cell(frames[2], 0, 2), "");
    EXPECT_EQ(cell(frames[3], 0, 2), "E1L1.MAP") << "the parent lists again";
    EXPECT_EQ(path, "E:\\MAPS\\*.*");

    // The directory on screen itself goes away: reading it again lists it empty.
    frames.clear();
    on_key = [this](size_t n) {
        if (n == 0) std::filesystem::remove_all(e.host("MAPS"));
    };
    options.key_hook = [](key_code k, char* p, dir_entry* entry) -> unsigned {
        // F3 asks for a new read with the path unchanged, which makes the picker look again at the
        // directory it is in. Other keys go to the drive hook that this one replaces.
        return k == key_f3 ? pick_reread | pick_handled : dir_pick_drive_key(k, p, entry);
    };
    path = "E:\\MAPS\\*.*";
    EXPECT_EQ(pick(path, {key_f3, key_enter, key_esc}), 27);
    EXPECT_EQ(cell(frames[1], 0, 1), "..");
    EXPECT_EQ(cell(frames[1], 0, 2), "");
    EXPECT_EQ(cell(frames[2], 0, 0), "ROOT.TXT");
    EXPECT_EQ(path, "E:\\*.*");
    on_key = nullptr;
}

// Run where permissions bind, as root ignores them.
TEST_F(DirPick, UnreadableDirectoryIsListedEmpty) {
    e.write("MAPS/LOCKED/IN.MAP", "");
    chmod(e.host("MAPS/LOCKED").c_str(), 0);
    // The body reports by its result: an empty text means success and anything else says what went
    // wrong. It checks the number of frames before it uses the third.
    EXPECT_EQ(as_ordinary_user(e.root(),
                               [this] {
                                   std::string path = "E:\\MAPS\\*.*";
                                   if (pick(path, {key_down, key_enter, key_esc}) != 27)
                                       return std::string("not left with Esc");
                                   if (frames.size() < 3) return std::string("too few frames");
                                   if (cell(frames[2], 0, 1) != ".." || cell(frames[2], 0, 2) != "")
                                       return "listed: " + cell(frames[2], 0, 1) + " " + cell(frames[2], 0, 2);
                                   if (path != "E:\\MAPS\\LOCKED\\*.*") return "ended in " + path;
                                   return std::string();
                               }),
              "");
    // With mode 0 an ordinary user could not empty the directory when the tree is removed.
    chmod(e.host("MAPS/LOCKED").c_str(), 0755);
}

TEST_F(DirPick, SmallCallerBufferIsNeverOverrun) {
    struct {
        // Seventeen bytes hold "E:\MAPS\E1L1.MAP" with its terminator exactly. "E:\MAPS\OLD\*.MAP"
        // would need 18. The guard lies directly behind the path and shows a byte written too far.
        char path[17];
        char guard[8];
    } b;
    std::memset(b.guard, 0x55, sizeof b.guard);
    std::strcpy(b.path, "E:\\MAPS\\*.MAP");
    {
        // Into OLD (its path and mask no longer fit 17), X.MAP cannot be chosen, then Esc.
        scripted_keys script{key_down, key_enter, key_down, key_enter, key_esc};
        // Enter on X.MAP cannot end the picker because the 17 characters of its path and the
        // terminator do not fit. Esc is therefore still needed, and it is read by the same picker.
        EXPECT_EQ(dir_pick("Pick", b.path, sizeof b.path, "*.MAP", 0, 7), 27);
        EXPECT_EQ(script.left(), 0u);
    }
    EXPECT_STREQ(b.path, "E:\\MAPS\\*.MAP") << "a path that does not fit is not written back";
    for (char g : b.guard) EXPECT_EQ(static_cast<uint8_t>(g), 0x55);
    {
        scripted_keys script{key_down, key_down, key_enter};
        EXPECT_EQ(dir_pick("Pick", b.path, sizeof b.path, "*.MAP", 0, 7), 13);
    }
    EXPECT_STREQ(b.path, "E:\\MAPS\\E1L1.MAP");
}

TEST_F(DirPick, DeepDirectoriesStayWithinTheWorkBuffer) {
    // Entering a directory whose path and mask would pass 127 characters does nothing.
    std::string rel = "D";
    // Makes one level more than the start path below uses, so there is a directory left to enter.
    for (int i = 0; i < 13; ++i) rel += "/DIRNAME" + std::to_string(i % 10);
    e.mkdir(rel);
    std::string dos = "E:\\D";
    for (int i = 0; i < 12; ++i) dos += "\\DIRNAME" + std::to_string(i % 10);
    dos += "\\";
    // "E:\D", twelve times nine characters and the last backslash make 113. The mask brings it to
    // 125, which still fits. One level deeper would be 113 + 9 + 12 = 134.
    ASSERT_EQ(dos.size(), 113u);
    std::string path = dos;
    EXPECT_EQ(pick(path, {key_down, key_enter, key_esc}, "ABCDEFGH.MAP"), 27);
    EXPECT_EQ(path, dos + "ABCDEFGH.MAP");
}

// A form reached from a key hook opens its own picker: that one lists with its own options, and
// the outer picker's list, hooks and geometry are there again when it closes.
TEST_F(DirPick, PickerOpenedFromAHookHasItsOwnOptions) {
    std::vector<key_code> outer_keys;
    std::string inner_path;
    int inner_rc = 0;
    options.rows = 10;
    options.top = 2;
    // maps_only calls this global after pruning, so it has to be set before the picker opens;
    // otherwise the hook of an earlier test would run.
    previous_read_hook = dir_pick_assign_colors;
    options.read_hook = maps_only;
    options.key_hook = [&](key_code k, char* p, dir_entry* entry) -> unsigned {
        // Only the outer picker has this hook, so F2 and the first Esc, which go to the inner one,
        // must not appear in the list.
        outer_keys.push_back(k);
        if (k != key_f5) return dir_pick_drive_key(k, p, entry);
        char buf[path_buf_size] = "E:\\MAPS\\*.*";
        inner_rc = dir_pick("Inner", buf, "*.*", 0, 7);
        inner_path = buf;
        // F5 is used up here, and the redraw brings back the outer window after the inner one was
        // open over it.
        return pick_handled | pick_redraw;
    };
    std::string path = "E:\\MAPS\\*.*";
    // Outer: F5; inner: F2 (nothing of the outer's), Esc; outer: Down, Down, Enter on E1L1.MAP.
    EXPECT_EQ(pick(path, {key_f5, key_f2, key_esc, key_down, key_down, key_enter}), 13);
    EXPECT_EQ(inner_rc, 27);
    EXPECT_EQ(inner_path, "E:\\MAPS\\*.*");
    EXPECT_EQ(path, "E:\\MAPS\\E1L1.MAP");
    EXPECT_EQ(outer_keys, (std::vector<key_code>{key_f5, key_down, key_down, key_enter}));
    // Both pickers read through the same filter. Frame 0 is the outer window, 1 and 2 are the
    // inner one, and from 3 on the outer one is back.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].text(10, 2, 1), "\xC9") << "the outer frame where its options put it";
    EXPECT_EQ(frames[1].text(10, 3, 1), "\xC9") << "the inner frame at the default place";
    EXPECT_EQ(cell(frames[1], 0, 5), "README.TXT") << "the outer read hook prunes nothing here";
    EXPECT_EQ(cell(frames[3], 0, 3, 14, 10, 2), "E1L1.MAP");
    EXPECT_EQ(cell(frames[3], 0, 5, 14, 10, 2), "") << "the outer list is its own again";
}

TEST_F(DirPick, AttributeClasses) {
    e.write("MAPS/RO.MAP", "");
    chmod(e.host("MAPS/RO.MAP").c_str(), 0444);
    // Class 0 lists everything. The files class includes the read-only file, the plain class
    // leaves it out, and both drop the root and parent entries together with the directories.
    struct {
        unsigned classes;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {"\\", "..", "OLD", "E1L1.MAP", "E1L2.MAP", "RO.MAP"}},
        {dir_class_files, {"E1L1.MAP", "E1L2.MAP", "RO.MAP", "", "", ""}},
        {dir_class_plain, {"E1L1.MAP", "E1L2.MAP", "", "", "", ""}},
        {dir_class_dirs, {"\\", "..", "OLD", "", "", ""}},
    };
    for (const auto& c : cases) {
        frames.clear();
        std::string path = "E:\\MAPS\\*.MAP";
        EXPECT_EQ(pick(path, {key_esc}, "*.MAP", c.classes), 27);
        std::vector<std::string> shown;
        for (int n = 0; n < 6; ++n) shown.push_back(cell(frames[0], 0, n));
        EXPECT_EQ(shown, c.shown) << std::hex << c.classes;
    }
}

}  // namespace

// In E:\MAPS with *.MAP the grid's first column (from column 11) lists the root, the parent, OLD,
// E1L1.MAP and E1L2.MAP on rows 4-8.
TEST_F(DirPick, ClicksMoveTheBarAndDoubleClicksChoose) {
    // Column 11 is the first cell of a name and 24 the last, and both count as a hit. Row 12 is
    // below the five entries, column 10 is the frame, and 5, 5 is outside the window, so none of
    // the three moves the bar or closes the picker. The wheel goes two down and one up, which
    // takes the bar from the parent to OLD.
    const struct {
        const char* what;
        std::vector<key_code> events;
        int rc;
        const char* path;
    } cases[] = {
        {"double click on a file", {click_at(15, 7), double_click_at(15, 7)}, 13, "E:\\MAPS\\E1L1.MAP"},
        {"click, then Enter", {click_at(24, 8), key_enter}, 13, "E:\\MAPS\\E1L2.MAP"},
        {"double click on a directory enters it",
         {click_at(11, 6), double_click_at(11, 6), key_esc},
         27,
         "E:\\MAPS\\OLD\\*.MAP"},
        {"the wheel moves the bar",
         {wheel_turn(false), wheel_turn(false), wheel_turn(true), key_enter, key_esc},
         27,
         "E:\\MAPS\\OLD\\*.MAP"},
        {"below the list, the frame, outside",
         {click_at(15, 12), click_at(10, 7), click_at(5, 5), key_esc},
         27,
         "E:\\MAPS\\*.MAP"},
    };
    for (const auto& c : cases) {
        std::string path = "E:\\MAPS\\*.MAP";
        EXPECT_EQ(pick(path, c.events, "*.MAP"), c.rc) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
    }
}

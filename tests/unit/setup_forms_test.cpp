// The setup forms and their items: prompts in order, the fields they edit, refused values, the
// sub-forms, and MUVO.DAT rewritten however a form is left.
#include "frontend/setup_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/dir_util.h"
#include "forms/defcolor.h"
#include "forms/w_input.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/settings.h"
#include "frontend/setup_items.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// The screen each time a key was read, and the help topics F1 asked for.
std::vector<std::string> screens;
std::vector<help_topic> topics;

// Stands in for poll_key during a test. A screen is recorded for a non-zero key only, after the
// key is taken from the script but before the form acts on it. So screens[i] shows the state that
// key i (from 0) was pressed in, and the effect of key i can first be seen in screens[i + 1]. The
// index arithmetic in the tests below rests on this.
key_code recording_poll() {
    const key_code key = poll_key();
    if (key) screens.push_back(screen_text());
    return key;
}
void record_help(help_topic topic) { topics.push_back(topic); }

// Copies at most size - 1 characters and always terminates, so a longer text is cut rather than
// overrunning the field. strncpy also clears the rest of the field. The size must be at least 1,
// because size - 1 is computed unsigned.
void set(char* field, size_t size, const char* text) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}
// The field must be a real array: sizeof on a pointer would give the size of the pointer and cut
// the text to a few characters.
#define SET(field, text) set(field, sizeof field, text)

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// How many of the recorded screens show the text.
int screens_showing(const std::string& text) {
    // Counts screens, not occurrences: a text standing twice on one screen adds one. A message box
    // that is closed by the next key is therefore counted once.
    int n = 0;
    for (const std::string& s : screens)
        if (s.find(text) != std::string::npos) ++n;
    return n;
}

// The index in this table is the item number that down_to takes: 6 is the default path, 11 is user
// program F7, 16 is the Duke path. Inserting an item in the form shifts the numbers used
// throughout the tests.
const char* const system_prompts[20] = {
    "Auto run:",        "Auto edit/build:", "Auto speed:",        "Pause before run:", "Pause after run:",
    "Enter function:",  "Default path:",    "Backup path:",       "Backup copies:",    "Backup days:",
    "User program F6:", "User program F7:", "User program F8:",   "User program F9:",  "File views:",
    "Colors",           "Duke path:",       "Ascii editor path:", "Build path:",       "Library folders:",
};
// Runs parallel to system_prompts, entry by entry. The four user program items share topic 170.
const help_topic system_topics[20] = {100, 110, 195, 120, 130, 460, 180, 510, 520, 530,
                                      170, 170, 170, 170, 430, 190, 150, 160, 140, 705};

// Prompts of the map form by item number. The quick run form shows the first ten of them, so its
// test compares against the same table.
const char* const map_prompts[12] = {
    "Episode:",           "Level:",       "Fake players:", "Skill:",    "No Monsters:", "Respawn:",
    "Multi Player mode:", "Record demo:", "Group file:",   "Con file:", "Map file:",    "User program F5:",
};
const help_topic map_topics[12] = {300, 310, 320, 330, 340, 350, 360, 450, 370, 380, 390, 400};

// A form row as the system setup shows it: the prompt over 19 cells, then the value.
std::string row(std::string prompt, const std::string& value) {
    // The longest prompts, such as "Ascii editor path:", have 18 characters, so 19 cells leave at
    // least one blank before the value. A prompt of more than 19 characters would be cut here and
    // no longer match the screen.
    prompt.resize(19, ' ');
    return prompt + value;
}

// Key sequence that moves from the first item to item n.
std::vector<key_code> down_to(int n) { return std::vector<key_code>(static_cast<size_t>(n), key_down); }

// Gives each test a fresh directory tree mounted as drive C, default settings and an open
// background window. The forms work on global settings and hooks, so whatever SetUp redirects must
// be put back in TearDown or it would leak into later tests.
struct setup_forms : ::testing::Test {
    temp_tree tree;

    void SetUp() override {
        reset_text_screen();
        key_poll_hook = recording_poll;
        key_filter_hook = nullptr;
        help_show_hook = record_help;
        settings_reset_defaults();
        // Points into the live colour table instead of copying it, so the forms are drawn with the
        // colours of the current settings. TearDown sets it back to the built-in colours.
        default_form_colors = system_settings.Colors + color_setup_border;
        screens.clear();
        topics.clear();
        tree.mkdir("MUVO");
        mount_drives("C=" + tree.root());
        // Places the program in C:\MUVO, the directory made above. The settings file is expected
        // beside it, which is where dat() reads it from.
        set_own_program_path("C:\\MUVO\\MUVO.EXE");
        open_window(0, 0, 80, 25, "", save_under, 3, 0x1F, 0x1F);
    }
    // A failed ASSERT leaves the test early, possibly with windows still open, so windows are
    // closed until none is left rather than a fixed number of times. The hooks come after that,
    // and the settings go back to their defaults last.
    void TearDown() override {
        while (top_window) close_window();
        key_poll_hook = poll_key;
        help_show_hook = nullptr;
        default_form_colors = builtin_form_colors;
        set_own_program_path("");
        settings_reset_defaults();
    }

    std::string dat() const { return tree.read("MUVO/MUVO.DAT"); }
    // The line end is part of the search, so a value must match to its last character:
    // "days_backup=50" is not found in a file that holds "days_backup=500".
    bool dat_has(const std::string& line) const { return dat().find(line + "\r\n") != std::string::npos; }

    // Runs a form over the keys; every key must be read.
    template <typename Form> static void run(Form form, const std::vector<key_code>& keys) {
        // The whole script is queued before the form starts, because form() returns only when the
        // form is left. The keys must therefore include the one that leaves it. A key still queued
        // afterwards means that the form closed earlier than the test expected.
        scripted_keys script;
        for (key_code k : keys) script.push(k);
        form();
        EXPECT_EQ(script.left(), 0u);
    }
    static void system(const std::vector<key_code>& keys) { run(system_setup, keys); }
    static void slot(const std::vector<key_code>& keys) {
        // An argument of 0 edits the map slot chosen by system_settings.Selected. An argument of
        // 1, used by quick() below, edits the separate quick_slot.
        run([] { map_setup(0); }, keys);
    }
    static void quick(const std::vector<key_code>& keys) {
        run([] { map_setup(1); }, keys);
    }

    // The prompts shown in the form's rows, read from a recorded screen.
    static std::vector<std::string> prompts_on(const std::string& screen, int column, int first_row, int rows,
                                               int width) {
        // Cuts the screen text into exactly 25 lines. Once the text is used up, the remaining
        // lines come out empty, so indexing by row stays valid for a short screen and a missing
        // row shows up as an empty prompt.
        std::vector<std::string> lines;
        size_t start = 0;
        for (int r = 0; r < 25; ++r) {
            const size_t end = screen.find('\n', start);
            lines.push_back(screen.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? screen.size() : end + 1;
        }
        std::vector<std::string> prompts;
        for (int r = first_row; r < first_row + rows; ++r) {
            // The line is padded to the right edge of the wanted column range first. Without that,
            // substr would throw on a line that ends before the column begins.
            std::string line = lines[static_cast<size_t>(r)];
            line.resize(static_cast<size_t>(column + width), ' ');
            prompts.push_back(trimmed(line.substr(static_cast<size_t>(column), static_cast<size_t>(width))));
        }
        return prompts;
    }
};

// --- System setup ---

TEST_F(setup_forms, system_setup_shows_its_prompts_in_order) {
    // Two keys give two recorded screens: the first is the form as opened, the second is the form
    // after Ctrl-PgDn has scrolled to the end.
    system({key_ctrl_pgdn, key_esc});
    ASSERT_EQ(screens.size(), 2u);
    // 20 items in a form of at most 20 rows: 18 show, centred, data fields after the longest prompt.
    EXPECT_NE(screens[0].find(" Setup "), std::string::npos);
    // A form 20 rows high on a 25-row screen starts at row (25 - 20) / 2 = 2. Its border takes
    // that row, so the first item is on row 3.
    const std::vector<std::string> first = prompts_on(screens[0], 12, 3, 18, 19);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(first[static_cast<size_t>(i)], system_prompts[i]) << "row " << i;
    const std::vector<std::string> last = prompts_on(screens[1], 12, 3, 18, 19);
    // With 20 items and 18 visible rows, the list scrolled to its end starts at item 2, hence the
    // offset.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(last[static_cast<size_t>(i)], system_prompts[i + 2]) << "row " << i;
    // Program, view and colour items show "..." rather than a value.
    for (const char* prompt : {"User program F6:", "File views:", "Colors"})
        EXPECT_NE(screens[0].find(row(prompt, "...")), std::string::npos) << prompt;
}

TEST_F(setup_forms, system_setup_items_carry_their_help_topics) {
    std::vector<key_code> keys;
    // Each pair asks for help on the current item and then steps down. Nineteen pairs cover items
    // 0 to 18 and leave the bar on item 19, where Esc ends the form.
    for (int i = 0; i < 19; ++i) {
        keys.push_back(key_f1);
        keys.push_back(key_down);
    }
    keys.push_back(key_esc);
    system(keys);
    ASSERT_EQ(topics.size(), 19u);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(topics[static_cast<size_t>(i)], system_topics[i]) << system_prompts[i];
}

TEST_F(setup_forms, system_setup_shows_the_values) {
    SET(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    SET(system_settings.DefPath, "C:\\MAPS");
    // A choice is stored as the index of its list entry, counted from 0. With None, Play, Build
    // and Setup, the value 3 is shown as "Setup".
    system_settings.Enter_func = 3;
    system({key_esc});
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    // Numbers stand right-aligned in six cells, so 10 is preceded by four blanks, while texts and
    // choices start directly after the prompt column. The settings not assigned above show their
    // defaults.
    for (const std::string& text :
         {row("Auto run:", "No"), row("Auto speed:", "    10"), row("Pause after run:", "On error"),
          row("Enter function:", "Setup"), row("Default path:", "C:\\MAPS"), row("Backup copies:", "    10"),
          row("Duke path:", "C:\\DUKE3D\\DUKE3D.EXE")})
        EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
}

TEST_F(setup_forms, choice_items_edit_their_settings) {
    struct choice_case {
        const char* name;
        int item;
        key_code key;
        // A pointer to member lets one table name a different setting in each case. It is applied
        // to the global system_settings only when the result is checked.
        uint8_t system_settings_t::*field;
        uint8_t expected;
    };
    const choice_case cases[] = {
        {"auto run", 0, 'y', &system_settings_t::Auto_run, 1},
        {"auto build", 1, 'Y', &system_settings_t::Auto_build, 1},
        {"pause before", 3, 'y', &system_settings_t::Pause_before, 1},
        {"pause after always", 4, 'a', &system_settings_t::Pause_after, 2},
        {"pause after no", 4, 'n', &system_settings_t::Pause_after, 0},
        {"enter setup", 5, 's', &system_settings_t::Enter_func, 3},
        {"enter build", 5, 'b', &system_settings_t::Enter_func, 2},
        {"enter play", 5, 'p', &system_settings_t::Enter_func, 1},
    };
    for (const choice_case& c : cases) {
        // Each case starts from the defaults, so an earlier case cannot supply the expected value.
        // "Pause after" defaults to 1 (On error), which makes both the 2 chosen by 'a' and the 0
        // chosen by 'n' real changes.
        settings_reset_defaults();
        std::vector<key_code> keys = down_to(c.item);
        keys.push_back(c.key);
        keys.push_back(key_esc);
        system(keys);
        EXPECT_EQ(system_settings.*c.field, c.expected) << c.name;
    }
}

TEST_F(setup_forms, choice_lists_pop_up_with_their_entries) {
    struct list_case {
        int item;
        std::vector<std::string> entries;
    };
    const list_case cases[] = {
        {0, {"No", "Yes"}},
        {4, {"No", "On error", "Always"}},
        {5, {"None", "Play", "Build", "Setup"}},
    };
    for (const list_case& c : cases) {
        screens.clear();
        std::vector<key_code> keys = down_to(c.item);
        keys.push_back(key_enter);  // the pop-up list
        keys.push_back(key_esc);    // back to the item
        keys.push_back(key_esc);
        system(keys);
        // Item n takes n steps down, keys 0 to n - 1, and Enter is key n. The open list is
        // therefore on the screen recorded with the next key, n + 1. For item 4 that is
        // screens[5], taken when the first Esc is read.
        const std::string& list = screens[static_cast<size_t>(c.item) + 1];
        EXPECT_NE(list.find(system_prompts[c.item]), std::string::npos);
        for (const std::string& e : c.entries) EXPECT_NE(list.find(e), std::string::npos) << e << "\n" << list;
    }
}

TEST_F(setup_forms, numbers_outside_their_range_are_refused) {
    struct range_case {
        int item;
        const char* refused;
        const char* message;
        const char* accepted;
        int16_t system_settings_t::*field;
        int16_t expected;
    };
    // Covers the first value beyond a limit (0 and 51 for 1..50, 100 for 0..99, 501 for 0..500)
    // and, in three of the cases, a value exactly on a limit that must be accepted.
    const range_case cases[] = {
        {2, "0", "Value out of range (1..50)", "7", &system_settings_t::Auto_speed, 7},
        {2, "51", "Value out of range (1..50)", "50", &system_settings_t::Auto_speed, 50},
        {8, "100", "Value out of range (0..99)", "0", &system_settings_t::n_backup, 0},
        {9, "501", "Value out of range (0..500)", "500", &system_settings_t::days_backup, 500},
    };
    for (const range_case& c : cases) {
        settings_reset_defaults();
        screens.clear();
        scripted_keys script;
        for (key_code k : down_to(c.item)) script.push(k);
        script.push_text(c.refused);
        script.push(key_enter);
        script.push(key_esc);  // closes the error box; the field is edited again
        // The new text has to replace the refused one, not extend it: 51 followed by 50 must end
        // as 50, where appending would give 5150 and be refused again.
        script.push_text(c.accepted);
        script.push(key_esc);  // a valid text is kept even when the edit ends with Esc
        system_setup();
        EXPECT_EQ(script.left(), 0u);
        // The box is up only while the Esc that closes it is read, so exactly one recorded screen
        // holds the message. Two would mean that the accepted value had been refused as well.
        EXPECT_EQ(screens_showing(c.message), 1) << c.refused;
        EXPECT_EQ(system_settings.*c.field, c.expected) << c.refused;
    }
    // Each run rewrites the file, so after the loop it holds the result of the last case, which
    // set the backup days to 500.
    EXPECT_TRUE(dat_has("days_backup=500"));
}

TEST_F(setup_forms, text_items_edit_the_paths) {
    scripted_keys script;
    for (key_code k : down_to(6)) script.push(k);
    script.push_text("C:\\MAPS");
    // Stepping to the next item ends the edit and keeps the text, so no Enter is needed between
    // the two paths. The second one is kept by the Esc that leaves the form.
    script.push(key_down);
    script.push_text("D:\\BAK");
    script.push(key_esc);
    system_setup();
    EXPECT_STREQ(system_settings.DefPath, "C:\\MAPS");
    EXPECT_STREQ(system_settings.Backup_path, "D:\\BAK");
    EXPECT_TRUE(dat_has("DefPath=C:\\MAPS"));
    EXPECT_TRUE(dat_has("Backup_path=D:\\BAK"));
}

TEST_F(setup_forms, default_path_is_cut_to_its_field) {
    scripted_keys script;
    for (key_code k : down_to(6)) script.push(k);
    // 103 characters are typed, the three of "C:\" and 100 letters. The form keeps the first 87
    // and drops the other 16 without an error box, so a single Esc still leaves it.
    script.push_text("C:\\" + std::string(100, 'A'));
    script.push(key_esc);
    system_setup();
    EXPECT_EQ(std::strlen(system_settings.DefPath), 87u);
}

// --- File-name items ---

TEST_F(setup_forms, duke_path_takes_an_existing_file_and_may_be_empty) {
    // The program items accept only a path that exists, so the file must be on the mounted drive
    // before its name is typed.
    tree.write("DUKE3D/DUKE3D.EXE", "MZ");
    scripted_keys script;
    for (key_code k : down_to(16)) script.push(k);
    script.push_text("C:\\DUKE3D\\DUKE3D.EXE");
    script.push(key_down);
    script.push_text("C:\\DUKE3D\\DUKE3D.EXE");  // Ascii editor
    script.push(key_up);
    script.push(key_esc);
    system_setup();
    EXPECT_EQ(script.left(), 0u);
    EXPECT_STREQ(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_STREQ(system_settings.Edit_path, "C:\\DUKE3D\\DUKE3D.EXE");
    EXPECT_TRUE(dat_has("Duke_path=C:\\DUKE3D\\DUKE3D.EXE"));

    // Emptied again: accepted (the game is then not configured).
    scripted_keys again;
    for (key_code k : down_to(16)) again.push(k);
    // Ctrl-Y clears the field, which still holds the path stored by the first run. Unlike a wrong
    // path, an empty one is not replaced by the old value on Esc.
    again.push(key_ctrl_y);
    again.push(key_esc);
    system_setup();
    EXPECT_EQ(again.left(), 0u);
    EXPECT_STREQ(system_settings.Duke_path, "");
}

TEST_F(setup_forms, file_items_refuse_wildcards_and_missing_files) {
    tree.write("DUKE3D/DUKE3D.EXE", "MZ");
    // The two wildcard names would both match the file just written, so they can only be refused
    // for the wildcard itself. The third has no wildcard but names a file that does not exist.
    const char* const refused[] = {"C:\\DUKE3D\\*.EXE", "C:\\DUKE3D\\DUKE?D.EXE", "C:\\DUKE3D\\NONE.EXE"};
    const int items[] = {16, 17, 18};
    for (int item : items) {
        for (const char* path : refused) {
            settings_reset_defaults();
            // All three paths are set to a valid value before each of the nine runs. This shows
            // that a refused text neither changes its own field nor ends up in one of the other
            // two.
            SET(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
            SET(system_settings.Edit_path, "C:\\DUKE3D\\DUKE3D.EXE");
            SET(system_settings.Build_path, "C:\\DUKE3D\\DUKE3D.EXE");
            scripted_keys script;
            for (key_code k : down_to(item)) script.push(k);
            script.push_text(path);
            // No error box has to be closed here, in contrast to a refused number after Enter: the
            // one Esc drops the text and leaves the form.
            script.push(key_esc);  // an invalid path is put back
            system_setup();
            EXPECT_EQ(script.left(), 0u);
            EXPECT_STREQ(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE") << path;
            EXPECT_STREQ(system_settings.Edit_path, "C:\\DUKE3D\\DUKE3D.EXE") << path;
            EXPECT_STREQ(system_settings.Build_path, "C:\\DUKE3D\\DUKE3D.EXE") << path;
        }
    }
}

TEST_F(setup_forms, duke_path_picker_chooses_a_file) {
    tree.write("DUKE3D/DUKE3D.EXE", "MZ");
    tree.write("DUKE3D/README.TXT", "text");
    // The file is missing but its directory exists, which is enough for the picker to open there.
    // The test would not show this with a path that was already the expected one.
    SET(system_settings.Duke_path, "C:\\DUKE3D\\GONE.EXE");
    scripted_keys script;
    for (key_code k : down_to(16)) script.push(k);
    script.push(key_enter);  // the picker, in the field's directory, listing *.exe
    script.push(key_end);    // the bar on the last entry: the only program
    script.push(key_enter);
    script.push(key_esc);
    system_setup();
    EXPECT_EQ(script.left(), 0u);
    EXPECT_STREQ(system_settings.Duke_path, "C:\\DUKE3D\\DUKE3D.EXE");
    ASSERT_GE(screens.size(), 18u);
    // Sixteen steps down are keys 0 to 15 and Enter is key 16, so the picker is first seen with
    // key 17, the End key. The size check above keeps this index valid.
    const std::string& picker = screens[17];
    EXPECT_NE(picker.find("DUKE3D.EXE"), std::string::npos) << picker;
    EXPECT_EQ(picker.find("README.TXT"), std::string::npos) << picker;
}

// --- Sub-forms ---

TEST_F(setup_forms, program_form_edits_the_user_program) {
    tree.write("TOOLS/MAPTOOL.EXE", "MZ");
    SET(user_programs[1].Name, "Old name");
    // Chosen longer than the 127 characters the settings file keeps, so that the full text in
    // memory and the cut text read back from the file can be told apart.
    const std::string argument(250, 'x');
    scripted_keys script;
    for (key_code k : down_to(11)) script.push(k);
    script.push(key_enter);  // "User program F7:"
    script.push_text("Tools");
    script.push(key_down);
    script.push_text("abc");
    script.push(key_down);
    script.push('g');  // Start directory: Group file
    script.push(key_down);
    script.push('a');  // Pause after: Always
    script.push(key_down);
    script.push_text(argument);
    script.push(key_down);
    script.push_text("C:\\TOOLS\\MAPTOOL.EXE");
    script.push(key_down);
    script.push(key_enter);  // Color: the palette at once
    // Each step right raises the colour number by one. Two steps from the initial colour 0 give
    // the 2 checked below.
    script.push(key_right);
    script.push(key_right);
    script.push(key_enter);
    script.push(key_esc);  // leaves the program form
    script.push(key_esc);  // leaves the system setup
    system_setup();
    EXPECT_EQ(script.left(), 0u);

    const pgm_record& p = user_programs[1];
    EXPECT_STREQ(p.Name, "Tools");
    EXPECT_STREQ(p.Stuff, "abc");
    EXPECT_EQ(p.Start_dir, 5);
    EXPECT_EQ(p.Pause_after, 2);
    ASSERT_NE(p.Args, nullptr);
    EXPECT_EQ(std::string(p.Args), argument);
    EXPECT_STREQ(p.Path, "C:\\TOOLS\\MAPTOOL.EXE");
    EXPECT_EQ(p.Color, 2);
    EXPECT_STREQ(user_programs[0].Name, "");

    // The program form, titled with the item's prompt, with its seven prompts.
    ASSERT_GE(screens.size(), 13u);
    // Eleven steps down and Enter are keys 0 to 11, so screens[12] is taken as the first letter of
    // the new name is read. The form is open but not yet edited, which is why the old name can
    // still be found on it.
    const std::string& form = screens[12];
    EXPECT_NE(form.find("User program F7:"), std::string::npos);
    for (const char* prompt :
         {"Name:", "Stuff keys:", "Start directory:", "Pause after:", "Argument:", "Program:", "Color"})
        EXPECT_NE(form.find(prompt), std::string::npos) << prompt << "\n" << form;
    EXPECT_NE(form.find("Old name"), std::string::npos);
    // The parent row keeps showing "..." and never the program's name.
    EXPECT_EQ(screens.back().find("Tools"), std::string::npos);
    // The last screen is the parent form, recorded with the final Esc after the program form has
    // closed. The 16 characters of the prompt are followed by three blanks to fill its 19 cells.
    EXPECT_NE(screens.back().find("User program F7:   ..."), std::string::npos);

    // MUVO.DAT keeps the first 127 characters of the argument.
    EXPECT_TRUE(dat_has("User_2_Name=Tools"));
    // The defaults are restored first, so the argument found afterwards must come from the file
    // and not from the edit still in memory.
    settings_reset_defaults();
    ASSERT_EQ(rw_settings(1), 0);
    ASSERT_NE(user_programs[1].Args, nullptr);
    EXPECT_EQ(std::strlen(user_programs[1].Args), 127u);
}

TEST_F(setup_forms, sub_form_items_give_keys_other_than_enter_to_the_form) {
    // Starting on item 10, 'x' does nothing and F1 gives topic 170. Four steps down reach item 14
    // with 430, one more reaches item 15 with 190, and two steps up return to item 13, again 170.
    std::vector<key_code> keys = down_to(10);  // "User program F6:"
    for (key_code k : {key_code{'x'}, key_f1, key_down, key_down, key_down, key_down, key_f1, key_down, key_f1, key_up,
                       key_up, key_f1, key_esc})
        keys.push_back(k);
    system(keys);
    EXPECT_EQ(topics, (std::vector<help_topic>{170, 430, 190, 170}));
    EXPECT_EQ(screens_showing("Name:"), 0);
    EXPECT_EQ(screens_showing("File views setup"), 0);
    EXPECT_EQ(screens_showing("Color setup"), 0);
}

TEST_F(setup_forms, file_views_form_edits_the_views) {
    tree.write("TEXT/README.TXT", "one\r\ntwo\r\n");
    // Bookmarks and position are given to the view whose path is about to be typed. They must
    // survive the change, so the form may edit the path but not reset the rest of the record.
    file_views[2].bookmarks[1] = 12;
    file_views[2].position = 30;
    SET(file_views[4].path, "C:\\TEXT\\README.TXT");
    scripted_keys script;
    for (key_code k : down_to(14)) script.push(k);
    script.push(key_enter);  // "File views setup"
    script.push('y');        // 50 lines mode
    script.push(key_down);
    script.push(key_down);
    script.push(key_down);
    // Item 0 is the 50 lines mode and item n is the file for Shift-Fn. Three steps down therefore
    // reach Shift-F3, stored in file_views[2], and two more reach Shift-F5 in file_views[4].
    script.push_text("C:\\TEXT\\README.TXT");  // Shift-F3
    script.push(key_down);
    script.push(key_down);
    script.push_text("C:\\TEXT\\NONE.TXT");  // Shift-F5: refused, the old path comes back
    script.push(key_esc);
    script.push(key_esc);
    system_setup();
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(system_settings.Many_lines, 1);
    EXPECT_STREQ(file_views[2].path, "C:\\TEXT\\README.TXT");
    EXPECT_EQ(file_views[2].bookmarks[1], 12);
    EXPECT_EQ(file_views[2].position, 30);
    EXPECT_STREQ(file_views[4].path, "C:\\TEXT\\README.TXT");

    ASSERT_GE(screens.size(), 16u);
    const std::string& form = screens[15];
    EXPECT_NE(form.find("File views setup"), std::string::npos);
    EXPECT_NE(form.find("50 lines mode:"), std::string::npos);
    for (int n = 1; n <= 12; ++n) {
        // The colon is part of the prompt searched for. Without it "File for Shift-F1" would also
        // be found in the rows for F10, F11 and F12.
        const std::string prompt = "File for Shift-F" + std::to_string(n) + ":";
        EXPECT_NE(form.find(prompt), std::string::npos) << prompt << "\n" << form;
    }
    EXPECT_TRUE(dat_has("Many_lines=1"));
}

TEST_F(setup_forms, colors_item_edits_the_whole_table) {
    scripted_keys script;
    for (key_code k : down_to(15)) script.push(k);
    script.push(key_enter);  // the colour list of 19 names
    script.push(key_down);   // "Run duke"
    script.push(key_enter);  // the palette
    script.push(key_right);
    script.push(key_enter);
    script.push(key_esc);  // closes the colour list
    script.push(key_esc);
    system_setup();
    EXPECT_EQ(script.left(), 0u);
    // One step right in the palette raises the colour by one. The loop below checks that the other
    // entries keep their defaults, since the list edits the whole table.
    EXPECT_EQ(system_settings.Colors[color_run_duke], color_table_defaults[color_run_duke] + 1);
    for (int i = 0; i < color_count; ++i) {
        if (i == color_run_duke) continue;
        EXPECT_EQ(system_settings.Colors[i], color_table_defaults[i]) << i;
    }
    ASSERT_GE(screens.size(), 17u);
    const std::string& list = screens[16];
    EXPECT_NE(list.find("Color setup"), std::string::npos);
    EXPECT_NE(list.find("Colors"), std::string::npos);
    for (int i = 0; i < color_count; ++i)
        EXPECT_NE(list.find(color_table_names[i]), std::string::npos) << color_table_names[i];
}

// --- Saving however the form is left ---

TEST_F(setup_forms, every_form_rewrites_muvo_dat_when_it_closes) {
    struct close_case {
        const char* name;
        void (*form)();
        std::vector<key_code> keys;
    };
    // The sub-form case goes to the first item and ten steps down to "User program F6:", opens its
    // form, and needs two Esc keys: one for the sub-form and one for the setup itself.
    const close_case cases[] = {
        {"system, Esc at once", system_setup, {key_esc}},
        {"system, Alt-F10", system_setup, {key_down, key_alt_f10}},
        {"system, Esc inside a sub-form first",
         system_setup,
         {key_ctrl_pgup, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down,
          key_down, key_enter, key_esc, key_esc}},
        {"map setup, Esc", [] { map_setup(0); }, {key_esc}},
        {"map setup, Alt-F10", [] { map_setup(0); }, {key_down, key_alt_f10}},
        {"map setup, Esc on the last item",
         [] { map_setup(0); },
         {key_enter, key_enter, key_enter, key_down, key_down, key_down, key_down, key_down, key_down, key_down,
          key_down, key_ctrl_pgdn, key_esc}},
        {"quick run setup, Esc", [] { map_setup(1); }, {key_esc}},
    };
    for (const close_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is no setting at all, so its absence afterwards proves that the file was
        // written anew and not just left in place or appended to.
        tree.write("MUVO/MUVO.DAT", "stale\r\n");
        system_settings.Selected = 4;
        scripted_keys script;
        for (key_code k : c.keys) script.push(k);
        c.form();
        EXPECT_EQ(script.left(), 0u) << c.name;
        EXPECT_TRUE(dat_has("Selected=4")) << c.name;
        EXPECT_EQ(dat().find("stale"), std::string::npos) << c.name;
        // Saving must also clear the flag for unsaved changes, even in the cases where the form
        // was left without an edit.
        EXPECT_FALSE(settings_changed) << c.name;
    }
}

// --- Map setup ---

TEST_F(setup_forms, map_setup_shows_its_prompts_and_topics) {
    system_settings.Selected = 2;
    std::vector<key_code> keys;
    for (int i = 0; i < 12; ++i) {
        keys.push_back(key_f1);
        keys.push_back(key_down);
    }
    keys.push_back(key_esc);
    slot(keys);
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find("Setup for map 3"), std::string::npos);
    // 12 items in 14 rows: all show; column 12 for the 60-wide form.
    const std::vector<std::string> prompts = prompts_on(screens[0], 12, (25 - 14) / 2 + 1, 12, 19);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(prompts[static_cast<size_t>(i)], map_prompts[i]) << i;
    ASSERT_EQ(topics.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(topics[static_cast<size_t>(i)], map_topics[i]) << map_prompts[i];
}

TEST_F(setup_forms, quick_run_setup_has_ten_items) {
    std::vector<key_code> keys;
    // One pair more than there are items: a step down on the last item leaves the bar there
    // instead of wrapping to the first, so the eleventh F1 repeats the topic of item 9.
    for (int i = 0; i < 11; ++i) {
        keys.push_back(key_f1);
        keys.push_back(key_down);
    }
    keys.push_back(key_esc);
    quick(keys);
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find("Quick run setup"), std::string::npos);
    const std::vector<std::string> prompts = prompts_on(screens[0], 12, (25 - 12) / 2 + 1, 10, 19);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(prompts[static_cast<size_t>(i)], map_prompts[i]) << i;
    EXPECT_EQ(screens[0].find("Map file:"), std::string::npos);
    EXPECT_EQ(screens[0].find("User program F5:"), std::string::npos);
    ASSERT_EQ(topics.size(), 11u);  // F1 on the last item twice
    EXPECT_EQ(topics[9], 380);
    EXPECT_EQ(topics[10], 380);
}

TEST_F(setup_forms, map_setup_edits_the_selected_slot) {
    system_settings.Selected = 5;
    scripted_keys script;
    script.push('2');
    // Enter on a valid number moves on to the next item, so after episode, level and players the
    // bar is on the skill. The choice items that follow are left with a step down.
    script.push(key_enter);
    script.push_text("11");
    script.push(key_enter);
    script.push('4');
    script.push(key_enter);
    script.push('l');  // Skill: Let's Rock
    script.push(key_down);
    script.push('y');  // No Monsters
    script.push(key_down);
    script.push('v');  // Respawn: Inventory items only
    script.push(key_down);
    script.push('n');  // Match (NoRespawn)
    script.push(key_down);
    script.push('y');  // Record demo
    script.push(key_esc);
    map_setup(0);
    EXPECT_EQ(script.left(), 0u);
    const map_slot& s = map_slots[5];
    EXPECT_EQ(s.Map_episode, 2);
    EXPECT_EQ(s.Map_level, 11);
    EXPECT_EQ(s.Map_players, 4);
    EXPECT_EQ(s.Map_skill, 2);
    EXPECT_EQ(s.Map_nomonsters, 1);
    EXPECT_EQ(s.Map_respawn, 3);
    EXPECT_EQ(s.Map_mp, 3);
    EXPECT_EQ(s.Map_demo, 1);
    // The neighbouring slot keeps its default, which shows that Selected was used as an index from
    // 0. The file and the form title count from 1, so slot 5 is saved as Map_level_6.
    EXPECT_EQ(map_slots[4].Map_episode, 0);
    EXPECT_TRUE(dat_has("Map_level_6=11"));
}

TEST_F(setup_forms, map_setup_numbers_keep_to_their_ranges) {
    struct range_case {
        int item;
        const char* refused;
        const char* message;
    };
    const range_case cases[] = {
        {0, "4", "Value out of range (0..3)"},
        {1, "12", "Value out of range (0..11)"},
        {2, "9", "Value out of range (0..8)"},
    };
    for (const range_case& c : cases) {
        settings_reset_defaults();
        screens.clear();
        scripted_keys script;
        for (key_code k : down_to(c.item)) script.push(k);
        script.push_text(c.refused);
        script.push(key_enter);
        script.push(key_esc);  // the error box
        script.push('1');
        script.push(key_esc);
        map_setup(0);
        EXPECT_EQ(script.left(), 0u);
        EXPECT_EQ(screens_showing(c.message), 1) << c.refused;
        // After the reset the three numbers are 0 and only the current item is edited, so a sum of
        // 1 means that the 1 was stored in place of the refused number and the other two stayed as
        // they were.
        EXPECT_EQ(map_slots[0].Map_episode + map_slots[0].Map_level + map_slots[0].Map_players, 1) << c.refused;
    }
}

TEST_F(setup_forms, level_above_the_form_range_stays_until_edited) {
    // The form accepts levels 0 to 11 only. The range is checked when the field is edited, so a
    // larger stored level passes through unchanged and is written back to the file.
    map_slots[0].Map_level = 15;
    slot({key_esc});
    EXPECT_EQ(map_slots[0].Map_level, 15);
    EXPECT_TRUE(dat_has("Map_level_1=15"));
}

TEST_F(setup_forms, map_files_follow_their_checks) {
    tree.write("MAPS/E1.CON", "define x 1\r\n");
    tree.write("MAPS/MY.GRP", "KenSilverman");
    scripted_keys script;
    for (key_code k : down_to(8)) script.push(k);
    script.push_text("C:\\MAPS\\MY");  // completed with .grp, then found
    script.push(key_down);
    script.push_text("C:\\MAPS\\E1");  // completed with .con
    script.push(key_down);
    script.push_text("C:\\MAPS\\NEW.MAP");  // a map still to be made
    // Two steps up lead from the map file back to the group file, which by now holds the completed
    // name. That name, not the empty default, is what the refused text must give way to.
    script.push(key_up);
    script.push(key_up);
    script.push_text("C:\\MAPS\\NONE.GRP");  // refused: put back on Esc
    script.push(key_esc);
    map_setup(0);
    EXPECT_EQ(script.left(), 0u);
    const map_slot& s = map_slots[0];
    // Compared without regard to case because the form adds its extension in lower case to a name
    // typed in capitals. The map path was typed in full and must match exactly.
    EXPECT_STRCASEEQ(s.Map_group, "C:\\MAPS\\MY.grp");
    EXPECT_STRCASEEQ(s.Map_con, "C:\\MAPS\\E1.con");
    EXPECT_STREQ(s.Map_path, "C:\\MAPS\\NEW.MAP");
}

TEST_F(setup_forms, map_file_refuses_wildcards) {
    // The old map does not exist on the drive. It is still put back, because a refused edit
    // restores the previous text whatever it names.
    SET(map_slots[0].Map_path, "C:\\MAPS\\OLD.MAP");
    scripted_keys script;
    for (key_code k : down_to(10)) script.push(k);
    script.push_text("C:\\MAPS\\*.MAP");
    script.push(key_esc);
    map_setup(0);
    EXPECT_EQ(script.left(), 0u);
    EXPECT_STREQ(map_slots[0].Map_path, "C:\\MAPS\\OLD.MAP");
}

TEST_F(setup_forms, slot_program_form_edits_the_slot_program) {
    system_settings.Selected = 9;
    scripted_keys script;
    for (key_code k : down_to(11)) script.push(k);
    script.push(key_enter);
    script.push_text("Slot tool");
    script.push(key_esc);
    script.push(key_esc);
    map_setup(0);
    EXPECT_EQ(script.left(), 0u);
    EXPECT_STREQ(map_slots[9].Map_pgm.Name, "Slot tool");
    ASSERT_GE(screens.size(), 13u);
    EXPECT_NE(screens[12].find("User program F5:"), std::string::npos);
    // The argument text was unset: the form gave it an empty one.
    ASSERT_NE(map_slots[9].Map_pgm.Args, nullptr);
    EXPECT_STREQ(map_slots[9].Map_pgm.Args, "");
}

TEST_F(setup_forms, quick_run_setup_edits_the_quick_slot) {
    scripted_keys script;
    script.push('3');
    // A step down ends the edit of a number just as Enter does, and the typed digit is kept.
    script.push(key_down);
    script.push('7');
    script.push(key_esc);
    map_setup(1);
    EXPECT_EQ(script.left(), 0u);
    EXPECT_EQ(quick_slot.Map_episode, 3);
    EXPECT_EQ(quick_slot.Map_level, 7);
    EXPECT_EQ(map_slots[0].Map_episode, 0);
}

TEST_F(setup_forms, map_setup_makes_the_default_directory_current) {
    tree.mkdir("MAPS/NEW");
    char cwd[128];
    struct dir_case {
        const char* def_path;
        const char* expected;
    };
    // The order of the cases matters, since the current directory carries over from one to the
    // next. The first makes MAPS\NEW current, the next two must leave it there, and the last
    // returns to the root, which is reported as an empty string without drive or backslash.
    const dir_case cases[] = {
        {"C:\\MAPS\\NEW", "MAPS\\NEW"},
        {"C:\\GONE", "MAPS\\NEW"},  // cannot be changed to: the directory stays
        {"", "MAPS\\NEW"},
        {"C:\\", ""},
    };
    for (const dir_case& c : cases) {
        SET(system_settings.DefPath, c.def_path);
        quick({key_esc});
        ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
        EXPECT_STREQ(cwd, c.expected) << c.def_path;
    }
}

TEST_F(setup_forms, selected_slot_outside_the_list_edits_the_first) {
    // An index beyond the slot list must not be used to reach into map_slots. The form falls back
    // to slot 0, which both the edited value and the title "map 1" confirm.
    system_settings.Selected = 200;
    scripted_keys script{'1', key_esc};
    map_setup(0);
    EXPECT_EQ(map_slots[0].Map_episode, 1);
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find("Setup for map 1"), std::string::npos);
}

}  // namespace

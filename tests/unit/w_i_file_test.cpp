// The file-name item: its checks, the characters it refuses, what it puts back, the directory
// picker on Enter or after an invalid path, and its buffer's size.
#include "forms/w_i_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/window.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/getlin.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"
#include "tests/unit/support/text_screen.h"

namespace {

// Taken together, the cases of path_checks tell the bits apart: 0x02 refuses wildcards, 0x04 asks
// for an existing file, 0x08 lets a bare name take the mask's extension and 0x10 accepts an empty
// field. So 0x16 is 0x10 + 0x04 + 0x02.
constexpr uint8_t checks_exe = 0x16;  // may be empty, no wildcards, must exist
constexpr uint8_t checks_con = 0x1E;  // and the extension of the mask completes a bare name
constexpr uint8_t checks_map = 0x1A;  // may be empty, no wildcards, need not exist

// Gives a test its own temporary tree, mounted as drive C, with C:\GAME as the current directory.
// Relative names such as user.con and the picker of an empty field therefore resolve to C:\GAME.
// The tree is a member, so it outlives the form that TearDown deletes.
struct file_name_item : ::testing::Test {
    temp_tree tree;
    w_input* form = nullptr;

    // The hooks and the line editor's state are globals, so they are set here whatever an earlier
    // test left in them. The drive has to be mounted before dos_chdir can reach it, and a failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        reset_text_screen();
        key_poll_hook = text_frame_poll;
        key_filter_hook = nullptr;
        help_show_hook = nullptr;
        line_edit_state = line_edit_state_rec{};
        text_frames.clear();

        tree.write("GAME/DUKE3D.GRP", "grp");
        tree.write("GAME/DUKE3D.EXE", "exe");
        tree.write("GAME/USER.CON", "con");
        tree.write("GAME/MAPS/E1L1.MAP", "map");
        tree.write("GAME/MAPS/PACK.ZIP", "zip");
        tree.write("GAME/MAPS/README.TXT", "text");
        mount_drives("C=" + tree.root());
        ASSERT_EQ(dos_chdir("C:\\GAME"), 0);
    }
    void TearDown() override {
        // The form goes first and closes its own window; the loop then closes what a failed test
        // left open, such as a picker, so the next test starts with no window.
        delete form;
        while (top_window) close_window();
        key_poll_hook = poll_key;
    }

    // Puts one item in a fresh form and draws it, which opens the window and settles prompt_column
    // and data_width before edit is called. It may be called in a loop: the former form is deleted
    // first, and deleting the initial null does nothing.
    w_i_fname* place(w_i_fname* item) {
        delete form;
        form = new w_input(0, 0, 60, 0, 0, "Form");
        form->add(item);
        form->draw_all();
        return item;
    }
};

// --- Checks ---

TEST_F(file_name_item, path_checks) {
    // The last column is what the buffer holds after the check, since path_valid may write to it.
    // With *.map *.zip the bare E1L1 becomes E1L1.zip, from the last mask, and is refused because
    // that file does not exist, although E1L1.MAP does; the added extension stays in the buffer.
    const struct {
        const char* name;
        const char* path;
        uint8_t checks;
        const char* patterns;
        bool valid;
        const char* after;
    } cases[] = {
        {"empty_allowed", "", checks_exe, "*.exe", true, ""},
        {"empty_refused", "", 0x06, "*.exe", false, ""},
        {"existing_file", "C:\\GAME\\DUKE3D.EXE", checks_exe, "*.exe", true, "C:\\GAME\\DUKE3D.EXE"},
        {"relative_existing", "user.con", checks_exe, "*.con", true, "user.con"},
        {"missing_file", "C:\\GAME\\NOPE.EXE", checks_exe, "*.exe", false, "C:\\GAME\\NOPE.EXE"},
        {"wildcard_star", "C:\\GAME\\*.EXE", checks_exe, "*.exe", false, "C:\\GAME\\*.EXE"},
        {"wildcard_question", "C:\\GAME\\DUKE3?.EXE", checks_map, "*.map", false, "C:\\GAME\\DUKE3?.EXE"},
        {"wildcard_allowed_without_0x02", "C:\\GAME\\*.EXE", 0x14, "*.exe", true, "C:\\GAME\\*.EXE"},
        {"no_checks_at_all", "Q:\\NOWHERE", 0x10, "*.exe", true, "Q:\\NOWHERE"},
        {"bare_name_completed", "C:\\GAME\\DUKE3D", checks_con, "*.grp", true, "C:\\GAME\\DUKE3D.grp"},
        {"bare_name_not_completed_without_0x08", "C:\\GAME\\DUKE3D", checks_exe, "*.grp", false, "C:\\GAME\\DUKE3D"},
        {"own_extension_kept", "C:\\GAME\\USER.CON", checks_con, "*.grp", true, "C:\\GAME\\USER.CON"},
        {"last_mask_gives_the_extension", "C:\\GAME\\MAPS\\E1L1", checks_con, "*.map *.zip", false,
         "C:\\GAME\\MAPS\\E1L1.zip"},
        {"map_need_not_exist", "C:\\GAME\\MAPS\\NEW.MAP", checks_map, "*.map *.zip", true, "C:\\GAME\\MAPS\\NEW.MAP"},
        {"directory_is_no_file", "C:\\GAME\\MAPS", checks_exe, "*.*", false, "C:\\GAME\\MAPS"},
        {"climbing_above_the_root", "C:\\..\\..\\..\\etc\\hostname", checks_exe, "*.*", false,
         "C:\\..\\..\\..\\etc\\hostname"},
        {"relative_climb", "..\\..\\..\\..\\..\\etc\\hostname", checks_exe, "*.*", false,
         "..\\..\\..\\..\\..\\etc\\hostname"},
        {"bad_drive", "Q:\\GAME\\DUKE3D.EXE", checks_exe, "*.exe", false, "Q:\\GAME\\DUKE3D.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char path[88];
        std::strcpy(path, c.path);
        w_i_fname item(0, "File:", path, c.patterns, 0, c.checks);
        EXPECT_EQ(item.path_valid(), c.valid);
        EXPECT_STREQ(path, c.after);
    }
}

// The checks are 0x10 alone, so abcd.txt need not exist and Down leaves the field without a
// picker. The characters <, > and | are dropped while the rest of the text goes in, 11 typed
// characters giving 8.
TEST_F(file_name_item, refuses_redirection_characters_as_typed) {
    char path[88] = "";
    auto* item = place(new w_i_fname(0, "File:", path, "*.*", 0, 0x10));
    EXPECT_EQ(item->default_width(), 20);
    EXPECT_EQ(item->data_width, 40);
    scripted_keys keys;
    keys.push_text("a<b>c|d.txt");
    keys.push(key_down);
    EXPECT_EQ(item->edit(), key_down);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_STREQ(path, "abcd.txt");
}

// --- Editing and the picker ---

struct edit_case {
    const char* name;
    const char* start;
    uint8_t checks;
    const char* patterns;
    std::vector<key_code> keys;  // the text is typed first
    const char* typed;
    // 0 tells the form to edit the same item again, as after a picker opened with Enter; another
    // value is the key that ended the edit.
    key_code result;
    const char* path;
    const char* picker_path;  // the picker's path line, or null when no picker may open
};

// The picker opens in two ways that end differently. After Enter on a usable path, closing it
// makes edit return 0. After Down on an invalid path, Esc in the picker goes back to editing, so
// those scripts need a further key to leave the item.
TEST_F(file_name_item, editing) {
    // Esc in the field puts the start text back if the typed one fails the checks: C:\X*.CON has a
    // wildcard, so USER.CON returns. After Ctrl-Y the field is empty, which 0x10 allows, so Esc
    // leaves it empty. A picker with several masks shows *.* in its path line, one with a single
    // mask shows that mask in capitals.
    const edit_case cases[] = {
        {"down_completes_and_moves_on",
         "",
         checks_con,
         "*.grp",
         {key_down},
         "C:\\GAME\\DUKE3D",
         key_down,
         "C:\\GAME\\DUKE3D.grp",
         nullptr},
        {"enter_opens_the_picker_in_the_paths_directory",
         "",
         checks_con,
         "*.grp",
         {key_enter, key_esc},
         "C:\\GAME\\DUKE3D",
         0,
         "C:\\GAME\\DUKE3D.grp",
         "C:\\GAME\\*.GRP"},
        {"empty_field_picker_in_the_current_directory",
         "",
         checks_exe,
         "*.exe",
         {key_enter, key_esc},
         "",
         0,
         "",
         "C:\\GAME\\*.EXE"},
        {"a_choice_in_the_picker",
         "",
         checks_exe,
         "*.exe",
         {key_enter, key_end, key_enter},
         "",
         0,
         "C:\\GAME\\DUKE3D.EXE",
         "C:\\GAME\\*.EXE"},
        {"invalid_path_opens_the_picker_then_esc_puts_back",
         "C:\\GAME\\USER.CON",
         checks_con,
         "*.con",
         {key_down, key_esc, key_esc},
         "C:\\GAME\\NOPE",
         key_esc,
         "C:\\GAME\\USER.CON",
         "C:\\GAME\\*.CON"},
        {"esc_puts_an_invalid_path_back",
         "C:\\GAME\\USER.CON",
         checks_con,
         "*.con",
         {key_esc},
         "C:\\X*.CON",
         key_esc,
         "C:\\GAME\\USER.CON",
         nullptr},
        {"esc_keeps_a_valid_path",
         "C:\\GAME\\USER.CON",
         checks_con,
         "*.con",
         {key_ctrl_y, key_esc},
         "",
         key_esc,
         "",
         nullptr},
        {"a_map_to_be_made",
         "",
         checks_map,
         "*.map *.zip",
         {key_up},
         "C:\\GAME\\MAPS\\NEW.MAP",
         key_up,
         "C:\\GAME\\MAPS\\NEW.MAP",
         nullptr},
        {"wildcards_lead_to_the_picker",
         "",
         checks_map,
         "*.map *.zip",
         {key_down, key_esc, key_ctrl_y, key_down},
         "C:\\GAME\\MAPS\\*.MAP",
         key_down,
         "",
         "C:\\GAME\\MAPS\\*.*"},
        {"climbing_opens_no_picker",
         "C:\\GAME\\DUKE3D.EXE",
         checks_exe,
         "*.exe",
         {key_enter, key_esc},
         "C:\\..\\..\\..\\etc\\hostname",
         key_esc,
         "C:\\GAME\\DUKE3D.EXE",
         nullptr},
        {"other_keys_with_a_valid_path_return",
         "C:\\GAME\\DUKE3D.EXE",
         checks_exe,
         "*.exe",
         {key_tab},
         "",
         key_tab,
         "C:\\GAME\\DUKE3D.EXE",
         nullptr},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        text_frames.clear();
        char path[88];
        std::strcpy(path, c.start);
        auto* item = place(new w_i_fname(150, "Duke path:", path, c.patterns, 0, c.checks));
        scripted_keys keys;
        keys.push_text(c.typed);
        for (key_code k : c.keys) keys.push(k);
        EXPECT_EQ(item->edit(), c.result);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_STREQ(path, c.path);
        // The form is titled Form, so the prompt between two frame characters can come from the
        // picker's title alone.
        EXPECT_EQ(some_text_frame_shows("\xCD Duke path: \xCD"), c.picker_path != nullptr)
            << "the picker is titled with the prompt";
        if (c.picker_path) { EXPECT_TRUE(some_text_frame_shows(std::string(" ") + c.picker_path)); }
        EXPECT_EQ(top_window->next, nullptr) << "the picker is closed";
        // The field shows the path as it stands.
        EXPECT_EQ(screen_row(form->y + 1, form->x + 2 + item->prompt_column, 40).substr(0, std::strlen(c.path)),
                  c.path);
    }
}

TEST_F(file_name_item, several_masks_list_matching_files_and_directories_only) {
    char path[88] = "C:\\GAME\\MAPS\\E1L1.MAP";
    auto* item = place(new w_i_fname(390, "Map file:", path, "*.map *.zip", 0, checks_map));
    scripted_keys keys{key_enter, key_esc};
    EXPECT_EQ(item->edit(), 0);
    EXPECT_STREQ(path, "C:\\GAME\\MAPS\\E1L1.MAP");
    // A frame is taken for a key that is read: the first shows the form at Enter, the second the
    // picker at Esc.
    ASSERT_EQ(text_frames.size(), 2u);
    const std::string& picker = text_frames[1];
    EXPECT_NE(picker.find("E1L1.MAP"), std::string::npos);
    EXPECT_NE(picker.find("PACK.ZIP"), std::string::npos);
    EXPECT_NE(picker.find(".."), std::string::npos);
    EXPECT_EQ(picker.find("README.TXT"), std::string::npos);
}

// No length is passed, so the limit comes from the array type: 16 bytes hold 15 characters and the
// terminator. C:\GAME\MAPS\A_ is exactly 15 long, so the rest of the text and the XYZ after End
// are dropped, and the .map that checks_map would add to a bare name has no room and is left out.
TEST_F(file_name_item, edits_at_most_its_buffer_size_minus_one) {
    struct {
        char path[16];
        char guard[16];
    } b;
    // The guard follows path directly in the struct, so a write past the 16 bytes would change one
    // of its G characters.
    std::memset(&b, 'G', sizeof b);
    std::strcpy(b.path, "C:\\A.MAP");
    auto* item = place(new w_i_fname(0, "Map file:", b.path, "*.map", 0, checks_map));
    scripted_keys keys;
    keys.push_text("C:\\GAME\\MAPS\\A_VERY_LONG_NAME.MAP");
    keys.push(key_end);
    keys.push_text("XYZ");
    keys.push(key_down);
    EXPECT_EQ(item->edit(), key_down);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_STREQ(b.path, "C:\\GAME\\MAPS\\A_");
    EXPECT_EQ(std::string(b.guard, sizeof b.guard), std::string(sizeof b.guard, 'G'));
}

TEST_F(file_name_item, a_picked_file_too_long_for_the_buffer_cannot_be_chosen) {
    tree.write("GAME/LONGDIRNA/SUBDIRNM/X.EXE", "x");
    // The directory is made current because an empty field opens the picker there; its own path of
    // 26 characters would not fit into the 20-byte field.
    ASSERT_EQ(dos_chdir("C:\\GAME\\LONGDIRNA\\SUBDIRNM"), 0);
    struct {
        char path[20];
        char guard[8];
    } b;
    std::memset(&b, 'G', sizeof b);
    b.path[0] = 0;
    auto* item = place(new w_i_fname(0, "Program:", b.path, "*.exe", 0, checks_exe));
    // "C:\GAME\LONGDIRNA\SUBDIRNM\X.EXE" needs 33 bytes: the picker cannot give it, so Enter there
    // does nothing and Esc leaves the field empty.
    scripted_keys keys{key_enter, key_end, key_enter, key_esc};
    EXPECT_EQ(item->edit(), 0);
    EXPECT_STREQ(b.path, "");
    EXPECT_EQ(std::string(b.guard, sizeof b.guard), std::string(sizeof b.guard, 'G'));
}

TEST_F(file_name_item, in_a_form_a_choice_stays_on_the_item) {
    char duke[88] = "", build[88] = "";
    w_input f(0, 0, 60, 23, 0, "Setup");
    f.add(new w_i_fname(150, "Duke path:", duke, "*.exe", 0, checks_exe));
    f.add(new w_i_fname(140, "Build path:", build, "*.exe", 0, checks_exe));
    // The picker's choice leaves the item with 0: the same item is edited again; Down moves on.
    scripted_keys keys{key_enter, key_end, key_enter, key_down, key_esc};
    EXPECT_EQ(f.run(0), key_esc);
    EXPECT_EQ(keys.left(), 0u);
    EXPECT_STREQ(duke, "C:\\GAME\\DUKE3D.EXE");
    EXPECT_STREQ(build, "");
    EXPECT_EQ(f.current, 1);
    f.clear_items();
}

// The form sits at column 10, row 2; the fields' data start at column 24 on rows 3 and 4.
TEST_F(file_name_item, a_click_on_the_current_path_opens_the_picker) {
    // Column 24 is the form's column 10, plus 2 for the frame and a blank, plus 12 for "Build
    // path:" and a blank. So column 30 is in a data field and column 15 in a prompt, while column
    // 10 and row 2 are the frame.
    const struct {
        const char* what;
        std::vector<uint16_t> events;  // then Esc
        const char* build;
        int current;
    } cases[] = {
        {"click to move there, click to open",
         {click_at(30, 4), click_at(30, 4), key_end, key_enter},
         "C:\\GAME\\DUKE3D.EXE",
         1},
        {"double click", {click_at(30, 4), double_click_at(30, 4), key_end, key_enter}, "C:\\GAME\\DUKE3D.EXE", 1},
        {"a click on the prompt only moves", {click_at(15, 4), click_at(15, 4)}, "", 1},
        {"a click on the frame does nothing", {click_at(10, 4), click_at(30, 2)}, "", 0},
    };
    // The first click on row 4 makes the second item current; a click or double click on its data
    // then opens the picker, where End and Enter choose the file. The 0 that comes back keeps the
    // item current, so the closing Esc ends the run with current at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char duke[88] = "", build[88] = "";
        w_input f(0, 0, 60, 23, 0, "Setup");
        f.add(new w_i_fname(150, "Duke path:", duke, "*.exe", 0, checks_exe));
        f.add(new w_i_fname(140, "Build path:", build, "*.exe", 0, checks_exe));
        scripted_keys keys;
        for (uint16_t e : c.events) keys.push(e);
        keys.push(key_esc);
        EXPECT_EQ(f.run(0), key_esc);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_STREQ(build, c.build);
        EXPECT_STREQ(duke, "");
        EXPECT_EQ(f.current, c.current);
        f.clear_items();
    }
}

}  // namespace

namespace {

TEST_F(file_name_item, program_fields_also_list_host_programs) {
    ::chmod(tree.write("GAME/eduke32", "#!/bin/sh\n").c_str(), 0755);
    ::chmod(tree.write("GAME/notes", "text\n").c_str(), 0644);
    ::chmod(tree.write("GAME/run.sh", "#!/bin/sh\n").c_str(), 0755);
    char path[88] = "C:\\GAME\\DUKE3D.EXE";
    // The flag adds host files without an extension whose execute bit is set, listed in capitals
    // beside the matches of *.exe. Here eduke32 qualifies, notes lacks the bit, and run.sh is
    // executable but has an extension outside the mask.
    auto* item = place(new w_i_fname(150, "Duke path:", path, "*.exe", 0, checks_exe | fname_host_programs));
    scripted_keys keys{key_enter, key_esc};
    EXPECT_EQ(item->edit(), 0);
    ASSERT_EQ(text_frames.size(), 2u);
    const std::string& picker = text_frames[1];
    EXPECT_NE(picker.find("DUKE3D.EXE"), std::string::npos);
    EXPECT_NE(picker.find("EDUKE32"), std::string::npos);
    EXPECT_EQ(picker.find("NOTES"), std::string::npos) << "no execute bit";
    EXPECT_EQ(picker.find("RUN.SH"), std::string::npos) << "an extension the masks do not name";
    EXPECT_EQ(picker.find("USER.CON"), std::string::npos);
}

// A typed path that starts with a slash is looked up on the mounted drives. With C mounted on the
// tree, the host path of GAME/eduke32 comes back as C:\GAME\EDUKE32; a path outside the drives
// brings a message and leaves the former path in the field.
TEST_F(file_name_item, a_typed_host_path_becomes_the_dos_path_that_reaches_it) {
    ::chmod(tree.write("GAME/eduke32", "#!/bin/sh\n").c_str(), 0755);
    const struct {
        std::string typed;
        const char* path;
        bool refused;
    } cases[] = {
        {tree.host("GAME/eduke32"), "C:\\GAME\\EDUKE32", false},
        {"/no/drive/reaches/this", "C:\\GAME\\DUKE3D.EXE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        text_frames.clear();
        char path[88] = "C:\\GAME\\DUKE3D.EXE";
        auto* item = place(new w_i_fname(150, "Duke path:", path, "*.exe", 0, checks_exe | fname_host_programs));
        scripted_keys keys;
        keys.push_text(c.typed.c_str());  // the first key typed replaces the field
        keys.push(key_tab);
        if (c.refused) keys.push(key_esc), keys.push(key_tab);  // the message ends on Esc; then the kept path
        EXPECT_EQ(item->edit(), key_tab);
        EXPECT_EQ(keys.left(), 0u);
        EXPECT_STREQ(path, c.path);
        EXPECT_EQ(some_text_frame_shows("No drive reaches /no/drive"), c.refused);
    }
}

}  // namespace

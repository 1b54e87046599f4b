#include "frontend/main_screen.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/map_preview.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/game_files.h"
#include "frontend/main_frame.h"
#include "frontend/map_backups.h"
#include "frontend/package_texts.h"
#include "frontend/packages.h"
#include "frontend/play_cycle.h"
#include "frontend/quick_run.h"
#include "frontend/runner.h"
#include "frontend/save_browser.h"
#include "frontend/setup_forms.h"
#include "frontend/view_loop.h"
#include "platform/terminal.h"
#include "screen/border.h"
#include "screen/cprintf.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MAIN_SCREEN";

bool (*mouse_driver_present)() = terminal_has_mouse;

namespace {

constexpr help_topic main_topic = 90;
constexpr help_topic mouse_topic = 480;
constexpr int page_size = 10;
constexpr int first_slot_row = 3;
constexpr int status_row = 23;
constexpr int label_width = 19;
constexpr attribute selected_attr = 0x70;

attribute menu_attr() { return system_settings.Colors[color_menu]; }
attribute warning_attr() { return system_settings.Colors[color_warnings]; }
attribute dim_attr() { return static_cast<attribute>((menu_attr() & 0xF0) | 7); }
attribute dim_program_attr() { return static_cast<attribute>((menu_attr() & 0x70) | 7); }

// Settings may hold any byte; the list never reads past its slots.
int selected_index() { return system_settings.Selected < map_slot_count ? system_settings.Selected : 0; }
map_slot& selected_slot() { return map_slots[selected_index()]; }

// Name and extension of a DOS path.
const char* file_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

bool ext_is(const char* path, bool (*test)(const char*)) { return path[0] != '\0' && test(path); }

void put_label(int column, int row, const std::string& text, attribute a) {
    set_attr(a);
    // 18 columns of text and one blank, so a long name never runs into the next label.
    put_padded_at(2 + column * label_width, row, text.c_str(), label_width - 1);
    put_char(' ');
}

// "F5:" and the program's label: its name, else its file's name; only the key text without a path.
void put_program_label(int column, int row, const char* key_text, const pgm_record& program) {
    std::string text = key_text;
    if (program.Path[0] != '\0') {
        char name[sizeof program.Name + 1];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof program.Name), program.Name);
        text += name[0] != '\0' ? name : file_part(program.Path);
    }
    put_label(column, row, text, program.Path[0] != '\0' ? menu_attr() : dim_program_attr());
}

void draw_slot_lines() {
    int page = selected_index() / page_size * page_size;
    for (int i = 0; i < page_size; ++i) {
        int n = page + i;
        set_attr(n == selected_index() ? selected_attr : menu_attr());
        // Cut to the line, so that long paths never run over the frame.
        screen_printf_at(2, first_slot_row + i, "%2i: %-72.72s", n + 1, slot_text(map_slots[n]).c_str());
    }
}

void draw_status_line() {
    bool hint = false;
    std::string text = status_text(selected_slot(), &hint);
    set_attr(hint ? warning_attr() : menu_attr());
    put_padded_at(1, status_row, text.c_str(), 78);
}

void draw_key_bar() {
    const system_settings_t& s = system_settings;
    const map_slot& slot = selected_slot();
    const attribute menu = menu_attr(), dim = dim_attr();
    const bool empty = slot_text(slot).empty();
    const bool has_map = slot.Map_path[0] != '\0';
    const bool map_file = ext_is(slot.Map_path, is_map_file);

    put_label(0, 14, "F1:Help", menu);
    put_label(1, 14, "F2:Play", empty || s.Duke_path[0] == '\0' ? dim : menu);
    if (ext_is(slot.Map_path, is_zip_file))
        put_label(2, 14, "F3:View text file", menu);
    else
        put_label(2, 14, "F3:Edit map", !has_map || s.Build_path[0] == '\0' || !map_file ? dim : menu);
    put_label(3, 14, "F4:Edit con", slot.Map_con[0] == '\0' || s.Edit_path[0] == '\0' ? dim : menu);

    put_program_label(0, 15, "F5:", slot.Map_pgm);
    static const char* const user_keys[user_program_count] = {"F6:", "F7:", "F8:", "F9:"};
    for (int i = 0; i < user_program_count; ++i)
        put_program_label((i + 1) % 4, 15 + (i + 1) / 4, user_keys[i], user_programs[i]);
    put_label(1, 16, "F10:Last DOS scr.", menu);
    put_label(2, 16, "F11:.MAP setup", menu);
    put_label(3, 16, "F12:System setup", menu);

    for (int i = 0; i < file_view_count; ++i) {
        const file_view& view = file_views[i];
        char path[sizeof view.path + 1];
        std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof view.path), view.path);
        char text[100];
        std::snprintf(text, sizeof text, "S-F%i:%s", i + 1, file_part(path));
        put_label(i % 4, 18 + i / 4, text, path[0] != '\0' ? menu : dim);
    }

    const bool no_backup_dir = s.Backup_path[0] == '\0';
    put_label(0, 22, "A-F2:Quick run", menu);
    put_label(1, 22, "A-F3:Rst. backup", !has_map || no_backup_dir || s.n_backup == 0 || !map_file ? dim : menu);
    const attribute game_files = no_backup_dir || s.Duke_path[0] == '\0' ? dim : menu;
    put_label(2, 22, "A-F5:Backup DUKE", game_files);
    put_label(3, 22, "A-F6:Cleanup DUKE", game_files);
    static_assert(preview_label_first_column == 2 && preview_label_last_column == 2 + label_width - 2);
    put_label(0, preview_label_row, std::string(map_preview_key_name) + ":Map preview",
              map_preview_offered(slot.Map_path) ? menu : dim);
    put_label(1, preview_label_row, "A-F8:Saved games", s.Duke_path[0] == '\0' ? dim : menu);
}

void draw_main_screen() {
    draw_slot_lines();
    draw_status_line();
    draw_key_bar();
}

// Every slot line and key-bar label is a shortcut for its key: a click on a slot line selects it
// ('1'..'0' of the page), a double click runs Enter; the wheel moves the selection.
void set_main_screen_clicks() {
    mouse_zones_clear();
    mouse_wheel_keys(key_up, key_down);
    for (int i = 0; i < page_size; ++i)
        mouse_zone(2, first_slot_row + i, 76, 1, static_cast<key_code>(i == 9 ? '0' : '1' + i), key_enter);
    struct label {
        int column, row;
        key_code key;
    };
    static const label labels[] = {
        {0, 14, key_f1},
        {1, 14, key_f2},
        {2, 14, key_f3},
        {3, 14, key_f4},
        {0, 15, key_f5},
        {1, 15, key_f6},
        {2, 15, key_f7},
        {3, 15, key_f8},
        {0, 16, key_f9},
        {1, 16, key_f10},
        {2, 16, key_f11},
        {3, 16, key_f12},
        {0, 22, key_alt_f2},
        {1, 22, key_alt_f3},
        {2, 22, key_alt_f5},
        {3, 22, key_alt_f6},
        {1, preview_label_row, key_alt_f8},
    };
    for (const label& l : labels) mouse_zone(2 + l.column * label_width, l.row, label_width - 1, 1, l.key);
    // Shift-F1 .. Shift-F10 are one run of scan codes; Shift-F11 and Shift-F12 are not.
    for (int i = 0; i < file_view_count; ++i) {
        const key_code key = i < 10 ? static_cast<key_code>(key_shift_f1 + (i << 8))
            : i == 10               ? key_shift_f11
                                    : key_shift_f12;
        mouse_zone(2 + i % 4 * label_width, 18 + i / 4, label_width - 1, 1, key);
    }
    mouse_zone(preview_label_first_column, preview_label_row,
               preview_label_last_column - preview_label_first_column + 1, 1, map_preview_key);
}

// What a key did to the loop.
enum class key_result { nothing, acted, leave };

void select_slot(int n) { system_settings.Selected = static_cast<uint8_t>(n); }

// The operations behind the keys.
void play_selected() { edit_play_cycle(cycle_step::play); }
void edit_selected_map() { edit_play_cycle(cycle_step::edit_map); }
void edit_selected_con() { edit_play_cycle(cycle_step::edit_con); }
void show_package_texts() { view_package_texts(selected_slot()); }
void setup_selected_map() { map_setup(0); }
void run_program(pgm_record& program) { run_user_program(program); }
void view_file_number(int n) { view_file(n, nullptr); }
void preview_selected_map() {
    const map_slot& slot = selected_slot();
    map_preview(std::string(slot.Map_path, strnlen(slot.Map_path, sizeof slot.Map_path)).c_str());
}

key_result dispatch(key_code key) {
    const int selected = selected_index();
    const int page = selected / page_size * page_size;
    if (key >= '1' && key <= '9') {
        select_slot(page + key - '1');
        return key_result::nothing;
    }
    if (key >= key_shift_f1 && key <= key_shift_f10 && (key & 0xFF) == 0) {
        view_file_number(((key - key_shift_f1) >> 8) + 1);
        return key_result::acted;
    }
    switch (key) {
    case '0': select_slot(page + 9); return key_result::nothing;
    case key_up: select_slot(selected == 0 ? map_slot_count - 1 : selected - 1); return key_result::nothing;
    case key_down: select_slot((selected + 1) % map_slot_count); return key_result::nothing;
    case key_pgup:
        if (selected >= page_size) select_slot(selected - page_size);
        return key_result::nothing;
    case key_pgdn:
        if (selected < map_slot_count - page_size) select_slot(selected + page_size);
        return key_result::nothing;
    case key_alt_0: select_slot(0); return key_result::nothing;
    case key_alt_1: select_slot(10); return key_result::nothing;
    case key_alt_2: select_slot(20); return key_result::nothing;
    case key_alt_3: select_slot(30); return key_result::nothing;
    case key_enter:
        switch (system_settings.Enter_func) {
        case 1: play_selected(); return key_result::acted;
        case 2: edit_selected_map(); return key_result::acted;
        case 3: setup_selected_map(); return key_result::acted;
        default: return key_result::nothing;
        }
    case key_f2: play_selected(); return key_result::acted;
    case key_f3:
        if (ext_is(selected_slot().Map_path, is_zip_file))
            show_package_texts();
        else
            edit_selected_map();
        return key_result::acted;
    case key_f4: edit_selected_con(); return key_result::acted;
    case key_f5: run_program(selected_slot().Map_pgm); return key_result::acted;
    case key_f6: run_program(user_programs[0]); return key_result::acted;
    case key_f7: run_program(user_programs[1]); return key_result::acted;
    case key_f8: run_program(user_programs[2]); return key_result::acted;
    case key_f9: run_program(user_programs[3]); return key_result::acted;
    case key_f10: show_last_dos_screen(); return key_result::nothing;
    case key_f11: setup_selected_map(); return key_result::acted;
    case key_f12:
        system_setup();
        main_frame(25);
        return key_result::acted;
    case key_shift_f11: view_file_number(11); return key_result::acted;
    case key_shift_f12: view_file_number(12); return key_result::acted;
    case key_alt_f2:
        quick_run();
        main_frame(25);
        return key_result::acted;
    case key_alt_f3: recover_map_backup(); return key_result::acted;
    case key_alt_f5: backup_duke(); return key_result::acted;
    case key_alt_f6: cleanup_duke(); return key_result::acted;
    case key_alt_f7: show_package_texts(); return key_result::acted;
    case key_alt_f8: browse_saves(); return key_result::acted;
    case map_preview_key: preview_selected_map(); return key_result::nothing;
    case key_alt_f10:
    case key_alt_q:
    case key_alt_x: return key_result::leave;
    default: return key_result::nothing;
    }
}

}  // namespace

std::string slot_text(const map_slot& slot) {
    char text[256];
    // Every field is read within its array, terminated or not.
    auto field = [](const char* f, size_t size) { return std::string(f, strnlen(f, size)); };
    const std::string map = field(slot.Map_path, sizeof slot.Map_path);
    const std::string group = field(slot.Map_group, sizeof slot.Map_group);
    const std::string con = field(slot.Map_con, sizeof slot.Map_con);
    if (!map.empty()) {
        const char* name = file_part(map.c_str());
        std::string dir = map.substr(0, static_cast<size_t>(name - map.c_str()));
        std::snprintf(text, sizeof text, "%-13s   %-50s", name, dir.c_str());
    } else if (slot.Map_episode != 0 || slot.Map_level != 0) {
        int n = std::snprintf(text, sizeof text, "Episode %i level %2i", slot.Map_episode, slot.Map_level);
        if (!group.empty())
            std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "  Group file %s", file_part(group.c_str()));
    } else if (!group.empty()) {
        std::snprintf(text, sizeof text, "Group file %s", file_part(group.c_str()));
    } else if (!con.empty()) {
        std::snprintf(text, sizeof text, "Con file %s", file_part(con.c_str()));
    } else {
        text[0] = '\0';
    }
    return text;
}

std::string status_text(const map_slot& slot, bool* hint) {
    const system_settings_t& s = system_settings;
    *hint = true;
    if (s.Build_path[0] == '\0' || s.Duke_path[0] == '\0') return " Press F12 to setup DUKE and BUILD path";
    if (slot_text(slot).empty()) return " Press F11 to setup .MAP file";
    *hint = false;

    static const char* const respawn_names[] = {"Mon.", "Itm.", "Inv.", "All "};
    char piece[64];
    std::string text;
    auto add = [&](int n) { text.append(piece, static_cast<size_t>(n < 0 ? 0 : n)); };
    add(slot.Map_episode ? std::snprintf(piece, sizeof piece, " E%i  ", slot.Map_episode)
                         : std::snprintf(piece, sizeof piece, "%5s", ""));
    add(slot.Map_level ? std::snprintf(piece, sizeof piece, "L%02i  ", slot.Map_level)
                       : std::snprintf(piece, sizeof piece, "%5s", ""));
    text += slot.Map_nomonsters ? "NoM.  " : "Mon.    ";
    text += slot.Map_demo ? "Demo  " : "      ";
    add(slot.Map_players < 2 ? std::snprintf(piece, sizeof piece, "Solo    ")
                             : std::snprintf(piece, sizeof piece, "%i F.MP  ", slot.Map_players));
    add(slot.Map_skill ? std::snprintf(piece, sizeof piece, "Skill %i  ", slot.Map_skill)
                       : std::snprintf(piece, sizeof piece, "%9s", ""));
    if (slot.Map_respawn >= 1 && slot.Map_respawn <= 4)
        add(std::snprintf(piece, sizeof piece, "Respawn %s  ", respawn_names[slot.Map_respawn - 1]));
    else
        text += std::string(11, ' ');
    const std::string group(slot.Map_group, strnlen(slot.Map_group, sizeof slot.Map_group));
    const std::string con(slot.Map_con, strnlen(slot.Map_con, sizeof slot.Map_con));
    add(std::snprintf(piece, sizeof piece, "%-14.14s", group.empty() ? "" : file_part(group.c_str())));
    add(std::snprintf(piece, sizeof piece, "%-12.12s", con.empty() ? "" : file_part(con.c_str())));
    return text;
}

void main_screen_loop() {
    main_frame(25);
    bool redraw = true;
    bool mouse_test_pending = true;
    for (;;) {
        if (redraw) {
            draw_main_screen();
            redraw = false;
        }
        if (mouse_test_pending && system_settings.Build_path[0] != '\0') {
            mouse_test_pending = false;
            if (!mouse_driver_present || !mouse_driver_present()) {
                message_box(mouse_topic, box_warning, "Mouse driver not loaded");
                set_attr(menu_attr());
            }
        }
        const uint8_t before = system_settings.Selected;
        set_main_screen_clicks();
        const key_result result = dispatch(get_key_help(main_topic));
        if (system_settings.Selected != before) {
            redraw = true;
            settings_changed = true;
            skip_next_map_backup = false;
        }
        if (result == key_result::leave) return;
        if (result == key_result::acted) redraw = true;
    }
}

/*
 * Runs the main screen: a page of map slots, a status line for the selected slot and a bar of key
 * labels. main_screen_loop draws them, sets the mouse zones, waits for a key and hands it to
 * dispatch, which searches the key_bar table first and then the keys without a label. The
 * key_result that comes back decides whether to draw again or to leave. Drawing, conditions and
 * actions share system_settings.Selected and the slot it points to, so a change of selection is
 * noticed by comparing it before and after the key, not by a return value.
 */
#include "frontend/main_screen.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/map_preview.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/game_files.h"
#include "frontend/library_view.h"
#include "frontend/main_frame.h"
#include "frontend/map_backups.h"
#include "frontend/net_form.h"
#include "frontend/package_texts.h"
#include "frontend/packages.h"
#include "frontend/play_cycle.h"
#include "frontend/quick_run.h"
#include "frontend/runner.h"
#include "frontend/save_browser.h"
#include "frontend/setup_forms.h"
#include "frontend/view_loop.h"
#include "platform/drives.h"
#include "platform/terminal.h"
#include "screen/border.h"
#include "screen/cprintf.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MAIN_SCREEN";

// A replaceable hook: main_screen_loop takes a null pointer here to mean that there is no mouse.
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
// Keeps the upper four bits of the menu colour and sets the lower four to 7: 0x1F becomes 0x17.
attribute dim_attr() { return static_cast<attribute>((menu_attr() & 0xF0) | 7); }
// Also drops the top bit, unlike dim_attr: a menu colour of 0x9F gives 0x17 here and 0x97 there.
attribute dim_program_attr() { return static_cast<attribute>((menu_attr() & 0x70) | 7); }

// Settings may hold any byte; the list never reads past its slots.
int selected_index() { return system_settings.Selected < map_slot_count ? system_settings.Selected : 0; }
map_slot& selected_slot() { return map_slots[selected_index()]; }

// Name and extension of a DOS path.
const char* file_part(const char* path) {
    const char* name = path;
    // The result points into `path` itself, so it lives only as long as the path does; a path that
    // ends in a backslash gives an empty name.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

// An empty path answers false without calling the test.
bool ext_is(const char* path, bool (*test)(const char*)) { return path[0] != '\0' && test(path); }

void draw_slot_lines() {
    // First slot of the page shown: selection 27 gives 20, and the lines are numbered 21 to 30.
    // The loop reads ten slots from there, so map_slot_count has to stay a multiple of page_size.
    int page = selected_index() / page_size * page_size;
    for (int i = 0; i < page_size; ++i) {
        int n = page + i;
        set_attr(n == selected_index() ? selected_attr : menu_attr());
        // Cut to the line, so that long paths never run over the frame.
        screen_printf_at(2, first_slot_row + i, "%2i: %-72.72s", n + 1, slot_text(map_slots[n]).c_str());
    }
}

void draw_status_line() {
    // status_text sets this when its text is a setup hint rather than the slot's state; such a
    // hint is shown in the warning colour.
    bool hint = false;
    std::string text = status_text(selected_slot(), &hint);
    set_attr(hint ? warning_attr() : menu_attr());
    put_padded_at(1, status_row, text.c_str(), 78);
}

// What a key did to the loop.
enum class key_result { nothing, acted, leave };

// --- What the labels show ---

bool can_play() { return !slot_text(selected_slot()).empty() && system_settings.Duke_path[0] != '\0'; }
bool has_map_file() { return ext_is(selected_slot().Map_path, is_map_file); }
bool can_edit_map() { return has_map_file() && system_settings.Build_path[0] != '\0'; }
bool can_edit_con() {
    // The environment does not change while the program runs: PATH is searched once.
    static const bool host_editor = host_editor_command().kind == program_kind::host;
    // Either editor will do: the one set up in Edit_path or one found on the host.
    return selected_slot().Map_con[0] != '\0' && (system_settings.Edit_path[0] != '\0' || host_editor);
}
bool has_backup_dir() { return system_settings.Backup_path[0] != '\0'; }
bool can_restore_backup() { return has_map_file() && has_backup_dir() && system_settings.n_backup != 0; }
bool can_keep_game_files() { return has_backup_dir() && system_settings.Duke_path[0] != '\0'; }
bool can_preview() { return map_preview_offered(selected_slot().Map_path); }
bool has_game() { return system_settings.Duke_path[0] != '\0'; }
bool selected_is_package() { return ext_is(selected_slot().Map_path, is_zip_file); }

// A label as drawn: its text (cut to the label's width) and colour.
struct label_look {
    std::string text;
    attribute attr;
};

// One key-bar label: the key a click on it gives, where it stands (column 0..3 of 19 characters
// from screen column 2, and a screen row), its text (or the key part the look adds to), how it
// looks now, and what the key does. The bar is drawn, made clickable and dispatched from this
// table only.
struct bar_label {
    key_code key;
    int column, row;
    const char* text;
    // Gets the label itself, so that one function can serve several labels and build on their
    // text.
    label_look (*look)(const bar_label&);
    key_result (*act)();  // null: the key is taken before the loop sees it (F1 by the help)
};

label_look always_lit(const bar_label& l) { return {l.text, menu_attr()}; }
// The condition is a template argument, not a stored value, so each use is a plain function whose
// address fits the `look` field.
template <bool (*ready)()> label_look lit_when(const bar_label& l) {
    return {l.text, ready() ? menu_attr() : dim_attr()};
}

// A zip package shows its texts with F3, a map is edited.
label_look f3_look(const bar_label&) {
    // texts_or_edit_map makes the same choice by the same test; change both together, or the label
    // will promise something the key does not do.
    if (selected_is_package()) return {"F3:View text file", menu_attr()};
    return {"F3:Edit map", can_edit_map() ? menu_attr() : dim_attr()};
}

// "F5:" and the program's label: its name, else its file's name; only the key text without a path.
label_look program_look(const bar_label& l, const pgm_record& program) {
    std::string text = l.text;
    if (program.Path[0] != '\0') {
        char name[sizeof program.Name + 1];
        // The precision stops the read at the end of the Name array even when no terminator is
        // stored there; the extra byte of the buffer holds the one written here.
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof program.Name), program.Name);
        text += name[0] != '\0' ? name : file_part(program.Path);
    }
    return {text, program.Path[0] != '\0' ? menu_attr() : dim_program_attr()};
}
label_look slot_program_look(const bar_label& l) { return program_look(l, selected_slot().Map_pgm); }
// Programs count from 0, so F6 shows and runs user_programs[0]; F5 belongs to the selected slot's
// own program.
template <int n> label_look user_program_look(const bar_label& l) { return program_look(l, user_programs[n]); }

// "S-F1:" and the name of the file the view shows.
template <int n> label_look view_look(const bar_label& l) {
    // Views count from 1 to match their keys, Shift-F1 to Shift-F12, so the array index is one
    // less.
    const file_view& view = file_views[n - 1];
    char path[sizeof view.path + 1];
    std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof view.path), view.path);
    return {std::string(l.text) + file_part(path), path[0] != '\0' ? menu_attr() : dim_attr()};
}

label_look preview_look(const bar_label& l) {
    return {std::string(l.text) + ":Map preview", can_preview() ? menu_attr() : dim_attr()};
}

// --- What the keys do ---

void select_slot(int n) { system_settings.Selected = static_cast<uint8_t>(n); }

// These wrappers bind the arguments, because acts and keeps_screen take only functions without
// parameters.
void play_selected() { edit_play_cycle(cycle_step::play); }
void edit_selected_map() { edit_play_cycle(cycle_step::edit_map); }
void edit_selected_con() { edit_play_cycle(cycle_step::edit_con); }
void show_package_texts() { view_package_texts(selected_slot()); }
void setup_selected_map() { map_setup(0); }
void texts_or_edit_map() {
    if (selected_is_package())
        show_package_texts();
    else
        edit_selected_map();
}
void run_slot_program() { run_user_program(selected_slot().Map_pgm); }
template <int n> void run_program() { run_user_program(user_programs[n]); }
template <int n> void view_file_number() { view_file(n, nullptr); }
// The system setup and the quick run may change the colours: the frame is drawn again.
void system_setup_framed() {
    system_setup();
    main_frame(25);
}
void quick_run_framed() {
    quick_run();
    main_frame(25);
}
void preview_selected_map() {
    const map_slot& slot = selected_slot();
    // The path is copied within its field first, since map_preview gets a plain C string and the
    // field may lack a terminator.
    map_preview(std::string(slot.Map_path, strnlen(slot.Map_path, sizeof slot.Map_path)).c_str());
}

// The screen is drawn again after these, not after those that leave it as it was.
template <void (*operation)()> key_result acts() {
    operation();
    return key_result::acted;
}
// Meant only for operations that leave the main screen as they found it. A change of selection
// still causes a redraw, because the loop checks that separately.
template <void (*operation)()> key_result keeps_screen() {
    operation();
    return key_result::nothing;
}

// An entry here is all a new label needs to be drawn, clicked and run. Keys must be unique:
// dispatch takes the first match, and a key listed here never reaches the switch in
// dispatch_unlabelled.
const bar_label key_bar[] = {
    {key_f1, 0, 14, "F1:Help", always_lit, nullptr},
    {key_f2, 1, 14, "F2:Play", lit_when<can_play>, acts<play_selected>},
    {key_f3, 2, 14, "F3:", f3_look, acts<texts_or_edit_map>},
    {key_f4, 3, 14, "F4:Edit con", lit_when<can_edit_con>, acts<edit_selected_con>},
    {key_f5, 0, 15, "F5:", slot_program_look, acts<run_slot_program>},
    {key_f6, 1, 15, "F6:", user_program_look<0>, acts<run_program<0>>},
    {key_f7, 2, 15, "F7:", user_program_look<1>, acts<run_program<1>>},
    {key_f8, 3, 15, "F8:", user_program_look<2>, acts<run_program<2>>},
    {key_f9, 0, 16, "F9:", user_program_look<3>, acts<run_program<3>>},
    {key_f10, 1, 16, "F10:Last DOS scr.", always_lit, keeps_screen<show_last_dos_screen>},
    {key_f11, 2, 16, "F11:.MAP setup", always_lit, acts<setup_selected_map>},
    {key_f12, 3, 16, "F12:System setup", always_lit, acts<system_setup_framed>},
    {key_shift_f1, 0, 18, "S-F1:", view_look<1>, acts<view_file_number<1>>},
    {key_shift_f2, 1, 18, "S-F2:", view_look<2>, acts<view_file_number<2>>},
    {key_shift_f3, 2, 18, "S-F3:", view_look<3>, acts<view_file_number<3>>},
    {key_shift_f4, 3, 18, "S-F4:", view_look<4>, acts<view_file_number<4>>},
    {key_shift_f5, 0, 19, "S-F5:", view_look<5>, acts<view_file_number<5>>},
    {key_shift_f6, 1, 19, "S-F6:", view_look<6>, acts<view_file_number<6>>},
    {key_shift_f7, 2, 19, "S-F7:", view_look<7>, acts<view_file_number<7>>},
    {key_shift_f8, 3, 19, "S-F8:", view_look<8>, acts<view_file_number<8>>},
    {key_shift_f9, 0, 20, "S-F9:", view_look<9>, acts<view_file_number<9>>},
    {key_shift_f10, 1, 20, "S-F10:", view_look<10>, acts<view_file_number<10>>},
    {key_shift_f11, 2, 20, "S-F11:", view_look<11>, acts<view_file_number<11>>},
    {key_shift_f12, 3, 20, "S-F12:", view_look<12>, acts<view_file_number<12>>},
    {key_alt_f2, 0, 22, "A-F2:Quick run", always_lit, acts<quick_run_framed>},
    {key_alt_f3, 1, 22, "A-F3:Rst. backup", lit_when<can_restore_backup>, acts<recover_map_backup>},
    {key_alt_f5, 2, 22, "A-F5:Backup DUKE", lit_when<can_keep_game_files>, acts<backup_duke>},
    {key_alt_f6, 3, 22, "A-F6:Cleanup DUKE", lit_when<can_keep_game_files>, acts<cleanup_duke>},
    {map_preview_key, 0, preview_label_row, map_preview_key_name, preview_look, keeps_screen<preview_selected_map>},
    {library_key, 1, preview_label_row, library_label, always_lit, acts<library_view>},
    {key_alt_n, 3, preview_label_row, "A-N:Play together", lit_when<can_play>, acts<net_play_form>},
    {key_alt_s, 2, preview_label_row, "A-S:Saved games", lit_when<has_game>, acts<browse_saves>},
};
// The templates above index both arrays with fixed numbers, so a changed count has to stop the
// build until the table is adapted.
static_assert(user_program_count == 4 && file_view_count == 12, "a label for each program and view");
// The first label covers screen columns 2 to 19, that is 18 characters; the preview constants have
// to agree with this layout.
static_assert(preview_label_first_column == 2 && preview_label_last_column == 2 + label_width - 2);

// Gives screen columns 2, 21, 40 and 59; the last label ends at 76 with its blank at 77, inside
// the frame.
int label_x(const bar_label& l) { return 2 + l.column * label_width; }

void draw_key_bar() {
    for (const bar_label& l : key_bar) {
        // Looks are worked out anew at each drawing, so names and colours follow the selected slot
        // and the settings without any update step.
        const label_look look = l.look(l);
        set_attr(look.attr);
        // 18 columns of text and one blank, so a long name never runs into the next label.
        put_padded_at(label_x(l), l.row, look.text.c_str(), label_width - 1);
        put_char(' ');
    }
}

void draw_main_screen() {
    draw_slot_lines();
    draw_status_line();
    draw_key_bar();
}

// Every slot line and key-bar label is a shortcut for its key: a click on a slot line selects it
// ('1'..'0' of the page), a double click runs Enter; the wheel moves the selection.
void set_main_screen_clicks() {
    // The loop comes here before every key, so the old zones are removed first and do not pile up.
    mouse_zones_clear();
    mouse_wheel_keys(key_up, key_down);
    for (int i = 0; i < page_size; ++i)
        mouse_zone(2, first_slot_row + i, 76, 1, static_cast<key_code>(i == 9 ? '0' : '1' + i), key_enter);
    // The zone is one column narrower than the label's place: a click on the blank between two
    // labels hits neither.
    for (const bar_label& l : key_bar) mouse_zone(label_x(l), l.row, label_width - 1, 1, l.key);
}

// The keys without a label: the selection, Enter, the texts of a package and leaving.
key_result dispatch_unlabelled(key_code key) {
    const int selected = selected_index();
    const int page = selected / page_size * page_size;
    if (key >= '1' && key <= '9') {
        // Digits count within the page shown: on the page that starts at slot index 20, key 3
        // selects index 22, the line numbered 23.
        select_slot(page + key - '1');
        return key_result::nothing;
    }
    switch (key) {
    case '0': select_slot(page + 9); return key_result::nothing;
    // Up and down wrap around the whole list, from the first slot to the last and back, not around
    // the page.
    case key_up: select_slot(selected == 0 ? map_slot_count - 1 : selected - 1); return key_result::nothing;
    case key_down: select_slot((selected + 1) % map_slot_count); return key_result::nothing;
    case key_pgup:
        // Paging keeps the line within the page, 27 to 17 for example, and does nothing on the
        // first page; Page Down likewise stops at the last.
        if (selected >= page_size) select_slot(selected - page_size);
        return key_result::nothing;
    case key_pgdn:
        if (selected < map_slot_count - page_size) select_slot(selected + page_size);
        return key_result::nothing;
    // Alt-0 to Alt-3 jump to the first slot of the first four pages; the fixed indexes need a list
    // of more than 30 slots.
    case key_alt_0: select_slot(0); return key_result::nothing;
    case key_alt_1: select_slot(10); return key_result::nothing;
    case key_alt_2: select_slot(20); return key_result::nothing;
    case key_alt_3: select_slot(30); return key_result::nothing;
    case key_enter:
        // Enter does what the settings choose; a value other than 1, 2 or 3 leaves it without
        // effect.
        switch (system_settings.Enter_func) {
        case 1: play_selected(); return key_result::acted;
        case 2: edit_selected_map(); return key_result::acted;
        case 3: setup_selected_map(); return key_result::acted;
        default: return key_result::nothing;
        }
    case key_alt_f7: show_package_texts(); return key_result::acted;
    case key_alt_f10:
    case key_alt_q:
    case key_alt_x: return key_result::leave;
    default: return key_result::nothing;
    }
}

key_result dispatch(key_code key) {
    for (const bar_label& l : key_bar)
        if (l.key == key) return l.act ? l.act() : key_result::nothing;
    return dispatch_unlabelled(key);
}

}  // namespace

// Shows the first thing that is set, in this order: map, episode or level, group file, con file.
// An empty result means the slot is not set up, and both can_play and status_text rely on that.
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
        // `n` is the length written, 18 for "Episode 2 level  5"; the group file is appended at
        // that place, within the room left in the buffer.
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

// The two hints come first, in the order a user has to follow: program paths, then the slot.
// `hint` is true for these and is cleared once the slot's real state is shown.
std::string status_text(const map_slot& slot, bool* hint) {
    const system_settings_t& s = system_settings;
    *hint = true;
    if (s.Build_path[0] == '\0' || s.Duke_path[0] == '\0') return " Press F12 to setup DUKE and BUILD path";
    if (slot_text(slot).empty()) return " Press F11 to setup .MAP file";
    *hint = false;

    static const char* const respawn_names[] = {"Mon.", "Itm.", "Inv.", "All "};
    char piece[64];
    std::string text;
    // snprintf returns the length the text would have had, even if it was cut, so each piece has
    // to fit into `piece`; a longer one would make append read past the buffer. A negative result
    // adds nothing.
    auto add = [&](int n) { text.append(piece, static_cast<size_t>(n < 0 ? 0 : n)); };
    // An unset episode leaves five blanks, as wide as " E1  ", so the fields after it keep their
    // columns.
    add(slot.Map_episode ? std::snprintf(piece, sizeof piece, " E%i  ", slot.Map_episode)
                         : std::snprintf(piece, sizeof piece, "%5s", ""));
    add(slot.Map_level ? std::snprintf(piece, sizeof piece, "L%02i  ", slot.Map_level)
                       : std::snprintf(piece, sizeof piece, "%5s", ""));
    text += slot.Map_nomonsters ? "NoM.  " : "Mon.    ";
    text += slot.Map_demo ? "Demo  " : "      ";
    // Both 0 and 1 players count as solo; "Solo" with its blanks is as wide as "2 F.MP  ", eight
    // characters.
    add(slot.Map_players < 2 ? std::snprintf(piece, sizeof piece, "Solo    ")
                             : std::snprintf(piece, sizeof piece, "%i F.MP  ", slot.Map_players));
    add(slot.Map_skill ? std::snprintf(piece, sizeof piece, "Skill %i  ", slot.Map_skill)
                       : std::snprintf(piece, sizeof piece, "%9s", ""));
    // Values 1 to 4 pick names 0 to 3; the test also keeps any other stored byte from indexing
    // past the names.
    if (slot.Map_respawn >= 1 && slot.Map_respawn <= 4)
        add(std::snprintf(piece, sizeof piece, "Respawn %s  ", respawn_names[slot.Map_respawn - 1]));
    else
        text += std::string(11, ' ');
    const std::string group(slot.Map_group, strnlen(slot.Map_group, sizeof slot.Map_group));
    const std::string con(slot.Map_con, strnlen(slot.Map_con, sizeof slot.Map_con));
    // The width pads a short name and the precision cuts a long one, so the group takes exactly 14
    // columns and the con file 12.
    add(std::snprintf(piece, sizeof piece, "%-14.14s", group.empty() ? "" : file_part(group.c_str())));
    add(std::snprintf(piece, sizeof piece, "%-12.12s", con.empty() ? "" : file_part(con.c_str())));
    // The map's real name where its short one is an alias, in the room the fields leave.
    if (const std::string host = dos_host_name(slot.Map_path); !host.empty()) {
        // Trailing blanks of empty fields are dropped first, which leaves the most room for the
        // host name before draw_status_line limits the line to 78 columns.
        text.erase(text.find_last_not_of(' ') + 1);
        text += "  \x1A " + host;
    }
    return text;
}

// Returns only when a key gives key_result::leave; main then calls shut_down.
void main_screen_loop() {
    main_frame(25);
    bool redraw = true;
    bool mouse_test_pending = true;
    for (;;) {
        if (redraw) {
            draw_main_screen();
            redraw = false;
        }
        // The mouse is tested once, and only when a Build path is set; without one the test waits
        // until a setup has filled it in, and is tried again on each pass.
        if (mouse_test_pending && system_settings.Build_path[0] != '\0') {
            mouse_test_pending = false;
            if (!mouse_driver_present || !mouse_driver_present()) {
                message_box(mouse_topic, box_warning, "Mouse driver not loaded");
                set_attr(menu_attr());
            }
        }
        // Taken before the key is handled, so a selection moved by an action's own screen is
        // noticed just like one moved by the arrow keys.
        const uint8_t before = system_settings.Selected;
        set_main_screen_clicks();
        const key_result result = dispatch(get_key_help(main_topic));
        if (system_settings.Selected != before) {
            redraw = true;
            // shut_down writes the settings only when this flag is set; without it the new
            // selection would be lost at the end of the run.
            settings_changed = true;
            // The request to skip a backup must not carry over to another slot's map.
            skip_next_map_backup = false;
        }
        if (result == key_result::leave) return;
        if (result == key_result::acted) redraw = true;
    }
}

#include "frontend/quick_run.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/dir_pick.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/package_texts.h"
#include "frontend/play_cycle.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "frontend/setup_forms.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=QUICKRUN";

const char quick_run_hint[] = "F2:Run  F3:View text  F11:Setup  CR:Copy to ##  ESC:Back  ALT-x:Drive x";

namespace {

constexpr help_topic topic_quick_run = 670;
constexpr help_topic topic_copy_to_slot = 680;
constexpr attribute hint_attr = 0x4F;
constexpr uint8_t keep_bit = 0x40;

void quick_read_hook(dir_entry** head) {
    // Marking comes before pruning, which goes by this bit.
    dir_mark_masks(*head, "*.map *.zip", keep_bit);
    dir_prune(head, keep_bit, 0, 0);  // directories stay
    dir_pick_assign_colors(head);
}

// Attribute bit 0x10 is the DOS directory flag: a directory named MAPS.ZIP passes the name test
// but can't be played.
bool playable(const dir_entry* entry) {
    return entry && !(entry->attribute & 0x10) && (is_map_file(entry->name) || is_zip_file(entry->name));
}

// The quick run remembers the file it last played or showed.
bool remember(const dir_entry* entry) {
    // As large as the slot's field, so the copy below fits; on failure the slot keeps its old
    // path.
    char path[sizeof quick_slot.Map_path];
    if (entry_full_path(entry, path) != 0) return false;
    std::strcpy(quick_slot.Map_path, path);
    settings_changed = true;
    return true;
}

unsigned quick_key_hook(key_code key, char* path, dir_entry* entry) {
    switch (key) {
    case key_f11:
        map_setup(1);
        settings_changed = true;
        return pick_handled | pick_redraw;
    case key_f2:
        if (!playable(entry)) break;
        if (remember(entry)) {
            // Saved before the play, so the remembered file is on disk even if the run ends in the
            // game. A failed save leaves the flag set and doesn't stop the play.
            if (settings_changed && save_settings() == 0) settings_changed = false;
            play_slot(quick_slot);
        }
        // The list stays as it was (the play brackets its own listings), and so does the bar.
        return pick_handled | pick_redraw;
    case key_f3:
    case key_alt_f7:
        if (!playable(entry)) break;
        if (remember(entry)) view_package_texts(quick_slot);
        return pick_handled | pick_redraw;
    default: break;
    }
    return dir_pick_drive_key(key, path, entry);
}

// The hint on the last row is a window of its own, so that moving it to a new last row gives the
// screen under it back. `shown`: it is open (then it is the top window while the picker lays itself
// out).
void show_hint(bool& shown) {
    if (shown) close_window();
    open_window(1, screen_rows() - 1, 78, 1, nullptr, save_under | no_clear, 0, hint_attr, hint_attr);
    shown = true;
    char line[79];
    std::snprintf(line, sizeof line, "%-78s", quick_run_hint);
    set_attr(hint_attr);
    put_string_at(0, 0, line);
}

// The hint's labels are clickable as the keys they name (the drive letters are no one key).
void hint_clicks() {
    static const struct {
        const char* label;
        key_code key;
    } labels[] = {{"F2:Run", key_f2},
                  {"F3:View text", key_f3},
                  {"F11:Setup", key_f11},
                  {"CR:Copy to ##", key_enter},
                  {"ESC:Back", key_esc}};
    for (const auto& l : labels)
        if (const char* at = std::strstr(quick_run_hint, l.label))
            mouse_zone(1 + static_cast<int>(at - quick_run_hint), screen_rows() - 1,
                       static_cast<int>(std::strlen(l.label)), 1, l.key);
}

// Enter on a map: offer it, with the quick run's options, to the selected slot.
void offer_to_slot(const char* chosen) {
    // A zip package is turned away here, and the length check is what lets the path be copied
    // below.
    if (!is_map_file(chosen) || std::strlen(chosen) >= sizeof quick_slot.Map_path) return;
    char dir[path_buf_size], name[path_buf_size];
    if (path_split(chosen, dir, name) != 0) return;
    const int slot = system_settings.Selected % map_slot_count;
    char question[path_buf_size + 40];
    std::snprintf(question, sizeof question, "Setup %i with %s (Y/N) ?>Y", slot + 1, name);
    if (ask_yes_no(question, 1, 0, topic_copy_to_slot) != 1) return;
    map_slot_assign(map_slots[slot], quick_slot);  // the slot's F5 program goes with it: none
    // Set after the assignment, so the chosen map stands whatever path the quick slot held.
    std::strcpy(map_slots[slot].Map_path, chosen);
    settings_changed = true;
}

}  // namespace

void quick_run() {
    if (quick_slot.Map_path[0] == '\0') {
        std::snprintf(quick_slot.Map_path, sizeof quick_slot.Map_path, "%s", system_settings.DefPath);
        path_add_slash(quick_slot.Map_path);
    }
    char path[path_buf_size];
    char dir[path_buf_size];
    if (path_split(quick_slot.Map_path, dir) == 0)
        std::snprintf(path, sizeof path, "%s", dir);
    else
        std::snprintf(path, sizeof path, "%s", quick_slot.Map_path);

    dir_pick_options options;
    options.set_columns(2, 2);
    // A tall terminal gives the picker its extra lines, also after a resize; the hint stays on the
    // last row.
    options.rows = 19;
    options.top = 2;
    options.full_height = true;
    bool hint_shown = false;
    options.layout_hook = [&hint_shown] { show_hint(hint_shown); };
    options.read_hook = quick_read_hook;
    options.key_hook = quick_key_hook;
    options.preview = true;
    options.clicks_hook = hint_clicks;

    const int result = dir_pick("Quick run", path, "*.*", dir_class_all, topic_quick_run, options);
    if (hint_shown) close_window();
    if (result == key_enter) offer_to_slot(path);
}

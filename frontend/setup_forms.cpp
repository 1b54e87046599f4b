/*
 * Builds the two setup screens of the program and binds their fields straight to the global
 * settings, so an edit needs no copying back. Both functions fill a local form item by item and
 * then hand it to run_and_save, which runs it, drops the items and writes the settings file.
 * Leaving with Esc is therefore no undo: whatever the fields hold by then is saved. Some items
 * open forms of their own, which rely on this last step for their saving.
 */
#include "frontend/setup_forms.h"

#include <cstdio>

#include "forms/w_i_file.h"
#include "forms/w_input.h"
#include "frontend/library_settings.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "frontend/setup_items.h"
#include "frontend/startup_paths.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SETUP_FORMS";

namespace {

constexpr help_topic no_topic = 0;
constexpr uint8_t existing_file = fname_no_wild | fname_must_exist | fname_may_be_empty;  // 0x16
// Adds the default extension bit: 0x16 | 0x08 = 0x1E.
constexpr uint8_t existing_completed = existing_file | fname_default_ext;                 // 0x1E
// The must-exist bit 0x04 is left out, so 0x1E becomes 0x1A and a map name can be entered before
// its file is there.
constexpr uint8_t any_map_name = fname_no_wild | fname_default_ext | fname_may_be_empty;  // 0x1A

const hot_key_string enter_func_list[] = {"NNone", "PPlay", "BBuild", "SSetup", ""};
const hot_key_string skill_list[] = {"DDefault",       "PPiece of Cake", "LLet's Rock",
                                     "CCome Get Some", "DDamn I'm Good", ""};
// The first character of an entry is its hot key and the rest is the label. Keys must differ
// within a list, hence "v" for the inventory entry, as "I" already belongs to "Items only".
const hot_key_string respawn_list[] = {"DDefault", "MMonsters only", "IItems only", "vInventory items only", "AAll",
                                       ""};
// "N" picks the last entry because "M" is taken by Duke Match.
const hot_key_string multi_player_list[] = {"DDefault", "MDuke Match", "CCo Op", "NMatch (NoRespawn)", ""};

// Runs the form from its first item, closes it and saves the settings, whatever key left it.
void run_and_save(w_input& form) {
    form.run(0);
    // The items were made with new and handed to the form; nothing in the setup functions deletes
    // them.
    form.clear_items();
    save_settings();
}

}  // namespace

void system_setup() {
    system_settings_t& s = system_settings;
    w_input form(0, 0, 60, 23, no_topic, "Setup");
    form.add(new w_i_list(help_topic{100}, "Auto run:", s.Auto_run, no_yes_list));
    form.add(new w_i_list(help_topic{110}, "Auto edit/build:", s.Auto_build, no_yes_list));
    // The last two arguments are the lowest and highest value, so 0 is no speed, while the two
    // backup numbers below may be 0.
    form.add(new w_i_num(help_topic{195}, "Auto speed:", s.Auto_speed, 1, 50));
    form.add(new w_i_list(help_topic{120}, "Pause before run:", s.Pause_before, no_yes_list));
    form.add(new w_i_list(help_topic{130}, "Pause after run:", s.Pause_after, pause_after_list));
    form.add(new w_i_list(help_topic{460}, "Enter function:", s.Enter_func, enter_func_list));
    form.add(new w_i_str(help_topic{180}, "Default path:", s.DefPath));
    form.add(new w_i_str(help_topic{510}, "Backup path:", s.Backup_path));
    form.add(new w_i_num(help_topic{520}, "Backup copies:", s.n_backup, 0, 99));
    form.add(new w_i_num(help_topic{530}, "Backup days:", s.days_backup, 0, 500));
    // Matched to user_programs by index: F6 is record 0 and F9 record 3. If user_program_count
    // grows, add a prompt too, or the new entries are null pointers.
    static const char* const program_prompts[user_program_count] = {
        "User program F6:", "User program F7:", "User program F8:", "User program F9:"};
    for (int i = 0; i < user_program_count; ++i)
        form.add(new w_i_pgm(help_topic{170}, program_prompts[i], user_programs[i]));
    // Takes no field, because the form it opens works on the global file views.
    form.add(new w_i_views(help_topic{430}, "File views:"));
    // Without a colour pointer the item edits the whole colour table.
    form.add(new w_i_colors(help_topic{190}, "Colors"));
    // Program fields also list host programs (source ports, Linux editors).
    form.add(
        new w_i_fname(help_topic{150}, "Duke path:", s.Duke_path, "*.exe", 0, existing_file | fname_host_programs));
    form.add(new w_i_fname(help_topic{160}, "Ascii editor path:", s.Edit_path, "*.exe *.com *.bat", 0,
                           existing_file | fname_host_programs));
    form.add(
        new w_i_fname(help_topic{140}, "Build path:", s.Build_path, "*.exe", 0, existing_file | fname_host_programs));
    form.add(new w_i_str(help_topic{705}, "Library folders:", library_folders));
    run_and_save(form);
}

void map_setup(int quick) {
    // File pickers of empty fields start in the default directory; a bad one is silently kept.
    change_to_dir(system_settings.DefPath);

    // Settings may hold any byte; the form never edits past the slots.
    const int selected = system_settings.Selected < map_slot_count ? system_settings.Selected : 0;
    // A reference, not a copy: the items below write into the chosen slot itself.
    map_slot& slot = quick ? quick_slot : map_slots[selected];
    // Declared before the form, so it is still there when the form is destroyed.
    char title[32];
    if (quick)
        std::snprintf(title, sizeof title, "Quick run setup");
    else
        std::snprintf(title, sizeof title, "Setup for map %i", selected + 1);

    // The height is the number of items plus two: 10 items give 12 for the quick run, 12 items
    // give 14 for a slot. A new item needs one row more.
    w_input form(0, 0, 60, quick ? 12 : 14, no_topic, title);
    form.add(new w_i_num(help_topic{300}, "Episode:", slot.Map_episode, 0, 3));
    form.add(new w_i_num(help_topic{310}, "Level:", slot.Map_level, 0, 11));
    form.add(new w_i_num(help_topic{320}, "Fake players:", slot.Map_players, 0, 8));
    form.add(new w_i_list(help_topic{330}, "Skill:", slot.Map_skill, skill_list));
    form.add(new w_i_list(help_topic{340}, "No Monsters:", slot.Map_nomonsters, no_yes_list));
    form.add(new w_i_list(help_topic{350}, "Respawn:", slot.Map_respawn, respawn_list));
    form.add(new w_i_list(help_topic{360}, "Multi Player mode:", slot.Map_mp, multi_player_list));
    form.add(new w_i_list(help_topic{450}, "Record demo:", slot.Map_demo, no_yes_list));
    form.add(new w_i_fname(help_topic{370}, "Group file:", slot.Map_group, "*.grp", 0, existing_completed));
    form.add(new w_i_fname(help_topic{380}, "Con file:", slot.Map_con, "*.con", 0, existing_completed));
    if (!quick) {
        form.add(new w_i_fname(help_topic{390}, "Map file:", slot.Map_path, "*.map *.zip", 0, any_map_name));
        form.add(new w_i_pgm(help_topic{400}, "User program F5:", slot.Map_pgm));
    }
    run_and_save(form);
}

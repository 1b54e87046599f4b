/*
 * Lets one line of a setup form stand for a whole group of values. The three item classes draw the
 * same dots and share edit_dots, which waits for a key and on Enter runs the dialog passed in as a
 * lambda. Dialogs nest: a program item opens program_form, whose own colour item opens color_setup
 * for a single byte. The inner forms change the records in place and simply return, so control
 * falls back to the outer form, still on the same item.
 */
#include "frontend/setup_items.h"

#include <cstdio>

#include "forms/defcolor.h"
#include "forms/w_i_file.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SETUP_ITEMS";

// These two lists are visible to other sources only because setup_items.h declares them extern
// first; a const array is otherwise private to its source file.
const hot_key_string no_yes_list[] = {"NNo", "YYes", ""};
// The hot key need not be the label's first letter: "e" picks "On error".
const hot_key_string pause_after_list[] = {"NNo", "eOn error", "AAlways", ""};

namespace {

constexpr help_topic no_topic = 0;
constexpr const char* dots = "...";
constexpr const char* program_masks = "*.exe *.com *.bat";
constexpr uint8_t existing_file = fname_no_wild | fname_must_exist | fname_may_be_empty;  // 0x16
constexpr uint8_t existing_program = existing_file | fname_host_programs;

const hot_key_string start_dir_list[] = {"PProgram", "BBuild", "DDuke", "MMap file", "CCon file", "GGroup file", ""};

// The edit of every item here: the field in the bar colour until a key; Enter runs the item's
// own dialog and keeps the form on the item, any other key goes back to the form.
template <typename Item, typename Open> key_code edit_dots(Item& item, Open open) {
    // Nothing is typed into the dots, so the cursor stays hidden until the item is left.
    show_cursor(0);
    set_attr(item.colors[2]);
    put_padded_at(item.x + item.prompt_column, item.y, dots, item.data_width);
    key_code key = get_key_help(item.topic);
    if (key == key_enter) {
        open();
        // Enter is used up here; passed on, it would reach the form as a key of its own.
        key = 0;
    }
    // Takes the bar colour off again and restores the field after a dialog.
    item.draw();
    show_cursor(1);
    return key;
}

}  // namespace

void program_form(const char* title, pgm_record& record) {
    w_input form(0, 0, 70, 9, no_topic, title);
    form.add(new w_i_str(help_topic{200}, "Name:", record.Name));
    form.add(new w_i_str(help_topic{210}, "Stuff keys:", record.Stuff));
    form.add(new w_i_list(help_topic{220}, "Start directory:", record.Start_dir, start_dir_list));
    form.add(new w_i_list(help_topic{230}, "Pause after:", record.Pause_after, pause_after_list));
    form.add(new w_i_astr(help_topic{240}, "Argument:", record.Args, 250));
    form.add(new w_i_fname(help_topic{250}, "Program:", record.Path, program_masks, 0, existing_program));
    // The address makes this item edit the record's one colour byte, not the table.
    form.add(new w_i_colors(help_topic{260}, "Color", &record.Color));
    form.run(0);
    form.clear_items();
}

void file_views_form() {
    w_input form(0, 0, 60, 18, no_topic, "File views setup");
    form.add(new w_i_list(help_topic{470}, "50 lines mode:", system_settings.Many_lines, no_yes_list));
    // Counted from 1 for the prompt and from 0 for the array: Shift-F1 edits file_views[0],
    // Shift-F12 edits file_views[11].
    for (int n = 1; n <= file_view_count; ++n) {
        char prompt[24];
        // The longest prompt, "File for Shift-F12:", takes 19 characters and the end, which fits
        // in 24.
        std::snprintf(prompt, sizeof prompt, "File for Shift-F%i:", n);
        form.add(new w_i_fname(help_topic{420}, prompt, file_views[n - 1].path, "*.*", 0, existing_file));
    }
    form.run(0);
    form.clear_items();
}

// --- w_i_pgm ---

w_i_pgm::w_i_pgm(help_topic topic_, const char* prompt_, pgm_record& record_)
    : w_i_item(topic_, prompt_), record(record_) {
    // edit_dots pads the bar to this width, the same 20 that default_width gives.
    data_width = 20;
}

void w_i_pgm::draw() { draw_common(dots); }

key_code w_i_pgm::edit() {
    return edit_dots(*this, [this] { program_form(prompt, record); });
}

// --- w_i_views ---

w_i_views::w_i_views(help_topic topic_, const char* prompt_) : w_i_item(topic_, prompt_) { data_width = 20; }

void w_i_views::draw() { draw_common(dots); }

key_code w_i_views::edit() {
    return edit_dots(*this, [] { file_views_form(); });
}

// --- w_i_colors ---

w_i_colors::w_i_colors(help_topic topic_, const char* prompt_, uint8_t* color_)
    : w_i_item(topic_, prompt_), color(color_) {
    data_width = 20;
}

void w_i_colors::draw() { draw_common(dots); }

key_code w_i_colors::edit() {
    return edit_dots(*this, [this] {
        if (color) {
            // Count, names and colour bytes go together, so a single byte needs a list of one
            // name.
            const char* const names[1] = {prompt};
            color_setup(1, prompt, color, names);
        } else {
            color_setup(color_count, prompt, system_settings.Colors, color_table_names);
        }
    });
}

/*
 * Shows the map library as a full-window list and runs its key and mouse loop. Each round of
 * library_view() redraws the screen, takes one key and hands it to handle(); while the index walk
 * runs, a short step of it takes the place of waiting. The list is view_state::shown, indices into
 * the index's entries, which reselect() rebuilds when the filter, the order or the index's
 * generation changes. Bar moves change only the cursor, and draw() brings it back into range.
 * Playing and copying write to the shared quick_slot and map_slots and save the settings at once.
 */
#include "frontend/library_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "files/release_text.h"
#include "forms/map_preview.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/library_settings.h"
#include "frontend/play_cycle.h"
#include "frontend/settings.h"
#include "frontend/settings_save.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=LIBRARY_VIEW";

namespace {

constexpr help_topic topic_copy_to_slot = 680;
// The longest the loop goes without looking at the keyboard while the index is being built: a
// larger value makes typing lag, a smaller one spends more of the time on redrawing.
constexpr unsigned step_ms = 40;
constexpr key_code key_shift_tab = 0x0F00;
constexpr key_code key_ctrl_r = 0x12;
// Column c has the code 0x7800 + (c << 8), so 0x7A00 sorts by column 2, the version. Clicks on the
// headings send the same codes.
constexpr key_code sort_key_first = 0x7800;  // Alt-1 .. Alt-8: sort by column 1 .. 8
constexpr unsigned char cut_mark = 0xAF;     // », where a name goes on beyond its column

struct column_def {
    const char* heading;
    int width;
    bool right;
};
// In the order of library_column, which also indexes the cells of library_line(). The widths add
// up to 72; with 7 gaps and the mark in front a line fills exactly 80 columns, so widening one
// column means narrowing another.
const column_def columns[library_column_count] = {
    {"Name", 19, false}, {"Title / Author", 19, false}, {"V", 1, false},    {"Sect", 4, true},
    {"Walls", 5, true},  {"Plays", 11, false},          {"Date", 8, false}, {"Size", 5, true},
};
// The screen column where list column c begins: 1 for the mark, then each earlier width and its
// gap. Column 2 begins at 1 + 20 + 20 = 41.
int column_x(int c) {
    int x = 1;
    for (int i = 0; i < c; ++i) x += columns[i].width + 1;
    return x;
}

// The cast to unsigned char is needed: tolower is undefined for the negative values that bytes
// above 0x7F have where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A map inside a package shows as "PACK.ZIP:E1.MAP", so two maps of one package can be told apart.
std::string shown_name(const library_entry& e) {
    return name_to_screen(e.member.empty() ? e.host_name : e.host_name + ":" + e.member);
}
// An author without a title gives "? / Smith", so that the author is not taken for the title; a
// title alone stands without a slash.
std::string title_author(const library_entry& e) {
    if (e.title.empty() && e.author.empty()) return "";
    if (e.author.empty()) return e.title;
    return (e.title.empty() ? std::string("?") : e.title) + " / " + e.author;
}

// Fitted to a width: padded, or cut with a mark so that a cut never passes for the whole.
std::string fit(const std::string& s, int width, bool right = false) {
    // The width must be at least 1, since the mark takes the last place: a name of 20 characters
    // in 19 columns keeps 18 and the mark.
    const size_t w = static_cast<size_t>(width);
    if (s.size() > w) return s.substr(0, w - 1) + static_cast<char>(cut_mark);
    const std::string pad(w - s.size(), ' ');
    return right ? pad + s : s + pad;
}

// Day, month and two-digit year out of the packed DOS date: 5 bits of day, 4 of month, then the
// years since 1980, so a 17 there prints as 97. Sorting uses mtime itself, not this text.
std::string date_text(int64_t mtime) {
    uint16_t date = 0, time = 0;
    dos_time_from_host(mtime, &date, &time);
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%02u", date & 31u, (date >> 5) & 15u, (1980u + (date >> 9)) % 100u);
    return text;
}

// Keeps sizes within the 5 columns by rounding to thousands or millions: 9998 stays as it is, 9999
// becomes "10K", 9998999 becomes "9999K" and 9999000 becomes "10M". The units are decimal, not
// 1024.
std::string size_text(int64_t size) {
    char text[24];
    if (size <= 9998)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(size));
    else if (size < 9999000)
        std::snprintf(text, sizeof text, "%lldK", static_cast<long long>((size + 500) / 1000));
    else
        std::snprintf(text, sizeof text, "%lldM", static_cast<long long>((size + 500000) / 1000000));
    return text;
}

// Below, equal or above as -1, 0 or 1. col_name falls to the default and gives 0: library_select()
// then decides by the names it has already lowered.
int compare(const library_entry& a, const library_entry& b, library_column c) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (c) {
    case col_title: return cmp(lower(title_author(a)), lower(title_author(b)));
    case col_version: return cmp(a.version, b.version);
    case col_sectors: return cmp(a.sectors, b.sectors);
    case col_walls: return cmp(a.walls, b.walls);
    case col_plays: return cmp(a.verdict, b.verdict);
    case col_date: return cmp(a.mtime, b.mtime);
    case col_size: return cmp(a.size, b.size);
    default: return 0;
    }
}

}  // namespace

// The words may match in different fields, in any order, and anywhere inside a word. The line
// breaks between the fields keep a filter word from matching across the end of one and the start
// of the next.
bool library_matches(const library_entry& e, const std::string& filter) {
    const std::string hay = lower(e.host_name + "\n" + e.member + "\n" + e.title + "\n" + e.author);
    size_t at = 0;
    while (at < filter.size()) {
        // Without a further space, find gives npos and min turns it into the filter's end. Two
        // spaces in a row make an empty word, which is skipped, so a trailing space while typing
        // changes nothing.
        const size_t end = std::min(filter.find(' ', at), filter.size());
        if (end > at && hay.find(lower(filter.substr(at, end - at))) == std::string::npos) return false;
        at = end + 1;
    }
    return true;
}

std::vector<size_t> library_select(const std::vector<library_entry>& entries, const std::string& filter,
                                   const library_order& order) {
    std::vector<size_t> keep;
    keep.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if ((!order.duplicates_only || entries[i].duplicate) && (filter.empty() || library_matches(entries[i], filter)))
            keep.push_back(i);
    // Names compare without case; ties go by name, so equal keys keep one order.
    std::vector<std::string> names(entries.size());
    // Lowered once per kept entry and not inside the comparison, which runs many times; the slots
    // of dropped entries stay empty and are not read.
    for (size_t i : keep) names[i] = lower(shown_name(entries[i]));
    std::stable_sort(keep.begin(), keep.end(), [&](size_t x, size_t y) {
        const library_entry &a = entries[x], &b = entries[y];
        // Hash and size come before the chosen column, so that copies stand together. The column
        // and its direction order only the copies within a group; the groups themselves stay in
        // ascending order of the hash.
        if (order.duplicates_only) {
            const uint64_t ka = uint64_t(a.hash) << 32 | a.map_bytes, kb = uint64_t(b.hash) << 32 | b.map_bytes;
            if (ka != kb) return ka < kb;
        }
        int c = compare(a, b, order.column);
        if (c == 0) c = names[x] < names[y] ? -1 : names[y] < names[x] ? 1 : 0;
        // The direction also turns the ties by name. Equal entries must give false both ways, as
        // the sort requires, hence > and < and not a negated result.
        return order.descending ? c > 0 : c < 0;
    });
    return keep;
}

std::string library_line(const library_entry& e) {
    // Zero in both version and sectors means the header gave nothing: the counts stay blank then,
    // as a 0 would look like a real count.
    const bool facts = e.version != 0 || e.sectors != 0;
    const std::string cells[library_column_count] = {
        shown_name(e),
        title_author(e),
        e.version ? std::to_string(e.version) : "?",
        facts ? std::to_string(e.sectors) : "",
        facts ? std::to_string(e.walls) : "",
        e.verdict,
        date_text(e.mtime),
        size_text(e.size),
    };
    // One mark only: an entry that is both a copy and has a problem shows '=', and the detail line
    // still tells the problem.
    std::string line(1, e.duplicate ? '=' : !e.problem.empty() ? '!' : ' ');
    for (int c = 0; c < library_column_count; ++c) {
        line += fit(cells[c], columns[c].width, columns[c].right);
        if (c + 1 < library_column_count) line += ' ';
    }
    return line;
}

namespace {

// What the view keeps while it is open.
struct view_state {
    library_index index;
    std::string filter;
    library_order order;
    // Positions in index.entries(), not copies, so they hold only for the list they were selected
    // from; `generation` tells which one that was.
    std::vector<size_t> shown;
    size_t cursor = 0, top = 0;
    unsigned generation = 0;
    int rows = 25;
    // Four rows are taken by the title, the headings, the detail line and the key line: 25 rows
    // leave 21 for the list.
    int list_rows() const { return rows - 4; }
};

attribute menu() { return system_settings.Colors[color_menu]; }
attribute heading() { return system_settings.Colors[color_view_heading]; }
constexpr attribute bar_attr = 0x70;

const library_entry* current(const view_state& v) {
    return v.cursor < v.shown.size() ? &v.index.entries()[v.shown[v.cursor]] : nullptr;
}

void reselect(view_state& v) {
    // The bar stays on the same file where it can.
    const library_entry* was = current(v);
    // The member belongs to the key because all maps of a package share one dos_path. If the entry
    // is no longer shown, the bar goes to the first line.
    const std::string path = was ? was->dos_path + "\n" + was->member : "";
    v.shown = library_select(v.index.entries(), v.filter, v.order);
    v.cursor = 0;
    for (size_t i = 0; i < v.shown.size() && !path.empty(); ++i) {
        const library_entry& e = v.index.entries()[v.shown[i]];
        if (e.dos_path + "\n" + e.member == path) v.cursor = i;
    }
    v.generation = v.index.generation();
}

void draw(view_state& v) {
    char top[100];
    std::snprintf(top, sizeof top, " Map library   %zu of %zu   Find: %s_", v.shown.size(), v.index.entries().size(),
                  v.filter.c_str());
    set_attr(heading());
    put_padded_at(0, 0, top, 80);
    std::string head(" ");
    for (int c = 0; c < library_column_count; ++c) {
        std::string h = columns[c].heading;
        // The sorted column gives up its last heading character for a CP437 arrow, up for
        // ascending: "Walls" becomes "Wall" and the arrow.
        if (c == v.order.column)
            h = h.substr(0, static_cast<size_t>(columns[c].width - 1)) + (v.order.descending ? "\x19" : "\x18");
        head += fit(h, columns[c].width) + (c + 1 < library_column_count ? " " : "");
    }
    put_padded_at(0, 1, head.c_str(), 80);

    const size_t rows = static_cast<size_t>(v.list_rows());
    // handle() moves the cursor down without a limit, so it is clamped here, before the scroll
    // position is derived from it. With 21 rows, top 0 and cursor 30, top becomes 10.
    if (v.cursor >= v.shown.size()) v.cursor = v.shown.empty() ? 0 : v.shown.size() - 1;
    if (v.cursor < v.top) v.top = v.cursor;
    if (v.cursor >= v.top + rows) v.top = v.cursor - rows + 1;
    for (size_t r = 0; r < rows; ++r) {
        const size_t i = v.top + r;
        set_attr(i == v.cursor ? bar_attr : menu());
        const std::string line = i < v.shown.size() ? library_line(v.index.entries()[v.shown[i]]) : "";
        put_padded_at(0, 2 + static_cast<int>(r), line.c_str(), 80);
    }

    std::string detail;
    if (const library_entry* e = current(v)) {
        // What could not be read comes first: a long path must not push it off the line.
        detail = " " + e->verdict;
        if (!e->problem.empty()) detail += ": " + e->problem;
        detail += "   " + name_to_screen(e->folder + "/" + e->host_name) + (e->member.empty() ? "" : " : " + e->member);
    }
    set_attr(heading());
    put_padded_at(0, v.rows - 2, fit(detail, 80).c_str(), 80);

    std::string bottom;
    if (v.index.running())
        bottom = " Reading: " + std::to_string(v.index.entries().size()) + " found  " +
            name_to_screen(v.index.folder_now()) + "  Esc:Stop";
    else
        bottom = "Enter:Play Ctrl-P:Preview F4:Slot Tab:Sort Ctrl-R:Reverse Ctrl-D:Copies Esc:Back";  // 80 wide
    if (!v.index.running() && v.index.folders_unreadable())
        bottom = " " + std::to_string(v.index.folders_unreadable()) + " folders could not be read. " + bottom;
    set_attr(system_settings.Colors[color_warnings]);
    put_padded_at(0, v.rows - 1, fit(bottom, 80).c_str(), 80);
}

void set_clicks() {
    mouse_zones_clear();
    mouse_wheel_keys(key_up, key_down);
    mouse_take_clicks(true);
    for (int c = 0; c < library_column_count; ++c)
        mouse_zone(column_x(c), 1, columns[c].width, 1, static_cast<key_code>(sort_key_first + (c << 8)));
}

bool fits_slot(const library_entry& e) {
    // Strictly less, as the field also holds the closing zero; a path cut short would name another
    // file.
    if (e.dos_path.size() < sizeof quick_slot.Map_path) return true;
    message_box(library_topic, box_error, "The path is too long for a slot: %s", e.dos_path.c_str());
    return false;
}

// Enter: played as the quick run plays, with the quick run's options.
void play(const library_entry& e) {
    if (!fits_slot(e)) return;
    // Only the path is replaced; the quick run's other options stay and apply to this map.
    std::snprintf(quick_slot.Map_path, sizeof quick_slot.Map_path, "%s", e.dos_path.c_str());
    settings_changed = true;
    // After a failed save the flag stays set, so the way out of the program tries once more.
    if (save_settings() == 0) settings_changed = false;
    play_slot(quick_slot);
}

bool slot_empty(const map_slot& s) {
    return s.Map_path[0] == '\0' && s.Map_group[0] == '\0' && s.Map_con[0] == '\0' && s.Map_episode == 0 &&
        s.Map_level == 0;
}

// F4: into the selected slot when it is empty, else into the first empty one (else the selected),
// with the quick run's options, as the quick run puts a map into a slot.
void copy_to_slot(const library_entry& e) {
    if (!fits_slot(e)) return;
    // The remainder keeps a stored selection within the slot table.
    int slot = system_settings.Selected % map_slot_count;
    if (!slot_empty(map_slots[slot]))
        for (int i = 0; i < map_slot_count; ++i)
            if (slot_empty(map_slots[i])) {
                slot = i;
                break;
            }
    char question[200];
    std::snprintf(question, sizeof question, "Setup %i with %s (Y/N) ?>Y", slot + 1, fit(shown_name(e), 40).c_str());
    if (ask_yes_no(question, 1, 0, topic_copy_to_slot) != 1) return;
    // The whole quick slot is copied first and the path set after it; the other way round the copy
    // would overwrite the chosen path.
    map_slot_assign(map_slots[slot], quick_slot);
    std::snprintf(map_slots[slot].Map_path, sizeof map_slots[slot].Map_path, "%s", e.dos_path.c_str());
    system_settings.Selected = static_cast<uint8_t>(slot);
    settings_changed = true;
    if (save_settings() == 0) settings_changed = false;
}

// The same column again reverses the order; another column starts ascending. The copies-only
// switch survives either way.
void sort_by(view_state& v, int column) {
    if (v.order.column == column)
        v.order.descending = !v.order.descending;
    else
        v.order = {static_cast<library_column>(column), false, v.order.duplicates_only};
}

// Returns false when the view is to close.
bool handle(view_state& v, key_code key) {
    const size_t page = static_cast<size_t>(v.list_rows());
    const library_entry* e = current(v);
    if (key >= sort_key_first && key < sort_key_first + (library_column_count << 8) && (key & 0xFF) == 0) {
        sort_by(v, (key - sort_key_first) >> 8);
        reselect(v);
        return true;
    }
    // Cases that return leave the list as it is; those that break changed the filter or the order
    // and reach reselect() at the end.
    switch (key) {
    case key_esc:
        if (!v.index.running()) return false;
        v.index.stop();
        return true;
    case key_up: v.cursor = v.cursor ? v.cursor - 1 : 0; return true;
    case key_down: ++v.cursor; return true;
    case key_pgup: v.cursor = v.cursor > page ? v.cursor - page : 0; return true;
    case key_pgdn: v.cursor += page; return true;
    case key_home: v.cursor = 0; return true;
    case key_end: v.cursor = v.shown.empty() ? 0 : v.shown.size() - 1; return true;
    case key_tab: sort_by(v, (v.order.column + 1) % library_column_count); break;
    case key_shift_tab: sort_by(v, (v.order.column + library_column_count - 1) % library_column_count); break;
    case key_ctrl_r: v.order.descending = !v.order.descending; break;
    case key_ctrl_d: v.order.duplicates_only = !v.order.duplicates_only; break;
    case key_backspace:
        if (!v.filter.empty()) v.filter.pop_back();
        break;
    case key_ctrl_y: v.filter.clear(); break;
    case key_enter:
    case key_f2:
        if (e) play(*e);
        return true;
    case map_preview_key:
        if (e) map_preview(e->dos_path.c_str());
        return true;
    case key_f4:
        if (e) copy_to_slot(*e);
        return true;
    case key_mouse: {
        const mouse_click& c = mouse_last_click();
        if (c.y >= 2 && c.y < 2 + v.list_rows()) {
            // The row may lie below the last entry: draw() clamps the cursor afterwards, and a
            // double click plays only when an entry is there.
            v.cursor = v.top + static_cast<size_t>(c.y - 2);
            if (c.double_click && v.cursor < v.shown.size()) play(v.index.entries()[v.shown[v.cursor]]);
        }
        return true;
    }
    default:
        if (key < 0x20 || key > 0xFF || v.filter.size() >= 60) return true;
        v.filter += static_cast<char>(key);
        break;
    }
    reselect(v);
    return true;
}

// The next key: at once while the index is being built (nothing when none was typed), else waited for.
key_code next_key(view_state& v, resize_watch& watch) {
    if (!v.index.running()) return get_key_help(library_topic, watch);
    // The step comes before the look at the keyboard. With no key and no resize the result is 0,
    // and the loop just redraws with what the step found.
    v.index.step(step_ms);
    key_wait(0);
    return bios_key_ready(keyboard_flags & 1) || watch.stale() ? get_key_help(library_topic, watch) : 0;
}

// The view's window over the whole height of the terminal.
void open_view_window(view_state& v) {
    set_screen_rows(tall_screen_rows());
    // Read back after setting, so the layout follows the height the screen really has.
    v.rows = screen_rows();
    open_window(0, 0, 80, v.rows, "", save_under, 0, menu(), menu());
}

}  // namespace

void library_view() {
    view_state v;
    const int rows_before = screen_rows();
    open_view_window(v);
    resize_watch watch;
    v.index.start(library_roots(library_folders), installed_art(system_settings.Duke_path), library_cache_path());
    reselect(v);
    bool was_running = true, open = true;
    while (open) {
        // A step may have changed the entries that `shown` points into, so the list is selected
        // anew before draw() uses it.
        if (v.generation != v.index.generation()) reselect(v);
        draw(v);
        set_clicks();
        const key_code key = next_key(v, watch);
        // Tested after next_key(), where the last step runs, and before handle(), so an Esc that
        // closes the view finds the index already saved. was_running makes this happen once.
        if (was_running && !v.index.running()) {
            if (v.index.needs_saving()) v.index.save();
            was_running = false;
        }
        if (key == key_resize) {
            // The bar stays on its entry; draw() keeps it in sight.
            close_window();
            open_view_window(v);
        } else if (key != 0) {
            open = handle(v, key);
        }
    }
    if (v.index.running()) v.index.stop();
    if (was_running && v.index.needs_saving()) v.index.save();
    close_window();
    set_screen_rows(rows_before);
}

/*
 * Shows the vault of the selected slot's map as a list with a picture pane, and plays, deletes or
 * copies out the chosen file. Listing sorts files into kinds by host name and reads each header
 * once; the list lines and the picture are then drawn from that stored header without opening the
 * file again. The loop in browse_saves keeps the list and the cursor, and lists the vault anew
 * after each action. Enter hands its choice over through the globals play_load_slot and play_demo,
 * which must be set before play_slot is called and are cleared after it.
 */
#include "frontend/save_browser.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/defcolor.h"
#include "forms/w_input.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/filecopy.h"
#include "frontend/play_cycle.h"
#include "frontend/save_vault.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/program_kind.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SAVEBROWSER";

// Indexed by the browser_* enumerators, so the order must match theirs and that of
// browser_color_names. The high digit is the background and the low one the text: 0x1E is yellow
// on blue.
attribute save_browser_colors[browser_color_count] = {0x1F, 0x1E, 0x17, 0x70, 0x1B};

namespace {

const char* const browser_color_names[browser_color_count] = {"Border", "Title", "List", "Chosen line", "Keys"};
constexpr help_topic topic_browser = 720;
constexpr size_t header_bytes = 64 * 1024;  // the DOS header and picture, EDuke32's header, lie well inside
// The list fills columns 1 to 39 and the picture columns 41 to 78, which leaves the window's
// border at 0 and 79 untouched; both use rows 1 to 21, above the key line on row 23.
constexpr int list_width = 39, rows = 21, picture_columns = 38, picture_rows = 21;

// Ignores case, and wants at least one character before the extension: a file named just ".esv"
// does not match.
bool ends_with(const std::string& name, const char* ext) {
    const size_t n = std::strlen(ext);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

bool read_head(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes.resize(header_bytes);
    // Cut down to what was really read, so the header readers get the true length of a file
    // shorter than 64 KB.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return true;
}

// Unpacks the DOS directory stamp: years since 1980 from bit 9, month from bit 5, day below; hours
// from bit 11, minutes from bit 5, seconds dropped. Date 0x5821 with time 0x6DC0 gives "2024-01-01
// 13:46".
std::string dos_date(uint16_t date, uint16_t time) {
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                  time >> 11, (time >> 5) & 63);
    return text;
}

save_header read_header(const std::string& path, stored_kind kind) {
    save_header h;
    // Raze's reader takes the path instead of a buffer, so the 64 KB limit of read_head does not
    // apply to it.
    if (kind == stored_kind::raze_save) return read_raze_save_file(path.c_str());
    if (kind == stored_kind::dos_demo || kind == stored_kind::eduke32_demo) {
        // Demos are not opened at all; ok is set so that save_line gives them a normal line, and
        // the text goes where the picture would be.
        h.ok = true;
        h.no_picture = "A demo: Enter shows it";
        return h;
    }
    std::vector<uint8_t> bytes;
    if (!read_head(path, bytes)) {
        h.why = std::string("can't be read: ") + std::strerror(errno);
        return h;
    }
    return kind == stored_kind::dos_save ? read_dos_save(bytes.data(), bytes.size())
                                         : read_eduke32_save(bytes.data(), bytes.size());
}

// The 16 colours of the PC as red, green, blue (0..63).
const uint8_t pc_rgb[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                               {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                               {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Takes the smallest squared distance among the first `colours` entries of pc_rgb; on a tie the
// lower index wins. Passing 8 limits the choice to the colours a background can have.
int nearest(const uint8_t* rgb, int colours) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < colours; ++i) {
        const int dr = rgb[0] - pc_rgb[i][0], dg = rgb[1] - pc_rgb[i][1], db = rgb[2] - pc_rgb[i][2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

// The game's palette from its group file; a grey ramp when it does not read.
void game_palette(uint8_t (&palette)[768]) {
    // The ramp is laid down first, so every early return below leaves a usable palette. Dividing
    // by 4 brings 0..255 into 0..63.
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<uint8_t>(i / 4);
    char dir[path_buf_size];
    if (system_settings.Duke_path[0] == '\0' || path_split(system_settings.Duke_path, dir) != 0) return;
    FILE* f = dos_fopen((std::string(dir) + "DUKE3D.GRP").c_str(), "rb");
    if (f == nullptr) return;
    // Read into a buffer of its own, so a read that fails halfway leaves the ramp whole.
    uint8_t read[768];
    if (read_group_palette(
            [f](uint64_t offset, void* to, size_t count) {
                return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(to, 1, count, f) == count;
            },
            read))
        std::memcpy(palette, read, sizeof read);
    std::fclose(f);
}

// Gives none when no game is set, when its path has no host equivalent, and for a game that is not
// a host program.
port_kind game_port() {
    std::string host;
    if (system_settings.Duke_path[0] == '\0' || !dos_to_host(system_settings.Duke_path, host) ||
        program_kind_of(host) != program_kind::host)
        return port_kind::none;
    return port_kind_of(host, false);
}

// What Enter does with a save or demo: sets what the play is to start on; false with the reason
// when the game has no way to.
bool choose_start(const vault_save& s, std::string& why) {
    const port_kind port = game_port();
    // The moved route is the answer for everything but EDuke32 and Raze, an unset game path
    // included.
    const bool dos_game = game_save_route() == save_route::moved;
    switch (s.kind) {
    case stored_kind::dos_save:
        // Only the nine-character form carries a slot digit at index 4: GAME3.SAV loads slot 3,
        // while a name such as GAMEA_01.SAV falls through to the refusal.
        if (!dos_game || s.name.size() != 9 || s.name[4] < '0' || s.name[4] > '9') break;
        play_load_slot = s.name[4] - '0';
        return true;
    case stored_kind::dos_demo:
        if (!dos_game) break;
        play_demo = s.name;
        return true;
    case stored_kind::eduke32_demo:
        if (port != port_kind::eduke32) break;
        play_demo = s.name;
        return true;
    default: break;
    }
    // EDuke32 and Raze saves end up here whatever game is set up; they can only be looked at,
    // deleted or copied out.
    why = s.kind == stored_kind::dos_demo || s.kind == stored_kind::eduke32_demo
        ? "This demo is not of the game that is set up"
        : "This game has no switch to start on a save";
    return false;
}

void copy_out(const std::string& vault, const vault_save& s) {
    char target[path_buf_size];
    // Offers the host name if it is no longer than an 8.3 name (12 characters with the dot), else
    // the DOS name.
    std::snprintf(target, sizeof target, "%s", s.host_name.size() <= 12 ? s.host_name.c_str() : s.name.c_str());
    w_input form(0, 0, 70, 3, topic_browser, "Copy the file to");
    form.add(new w_i_str(topic_browser, "?>", target, 79));
    const key_code key = form.run(0);
    form.clear_items();
    if (key == key_esc || key == key_alt_f10 || target[0] == '\0') return;
    // A result of 1 means the user kept the existing file, which needs no message.
    if (copy_save_out(vault + s.name, target) < 0)
        message_box(topic_browser, box_error, "Can't copy to %.50s: %s", target, std::strerror(errno));
}

void delete_save(const std::string& vault, const vault_save& s) {
    char question[80];
    std::snprintf(question, sizeof question, "Delete %.40s (Y/N) ?>N", s.host_name.c_str());
    // The question shows the host name, but the file is removed by its DOS name.
    if (ask_yes_no(question, 0, 0, topic_browser) == 1 && dos_unlink((vault + s.name).c_str()) != 0)
        message_box(topic_browser, box_error, "Can't delete %.40s: %s", s.host_name.c_str(), std::strerror(errno));
}

void draw_browser(const std::vector<vault_save>& saves, int chosen, int top, const uint8_t* palette) {
    const attribute* c = save_browser_colors;
    set_attr(c[browser_list]);
    char line[list_width + 1];
    if (saves.empty()) put_string_at(2, 1, "No saved games for this map yet");
    for (int i = 0; i < rows; ++i) {
        const int n = top + i;
        set_attr(n == chosen ? c[browser_chosen] : c[browser_list]);
        // Pads and cuts to exactly 39 characters, so a short text wipes a longer one and no text
        // runs into the picture.
        std::snprintf(line, sizeof line, "%-*.*s", list_width, list_width,
                      n < static_cast<int>(saves.size()) ? save_line(saves[n]).c_str() : "");
        // Rows past the end of the list are written as blanks. With no saves no row is written,
        // since the first would cover the message above.
        if (n < static_cast<int>(saves.size()) || !saves.empty()) put_string_at(1, 1 + i, line);
    }
    set_attr(c[browser_keys]);
    put_string_at(1, 23, "Enter:Play  Del:Delete  F5:Copy out  Alt-F7:Colours  F1:Help  Esc:Back");
    if (!saves.empty()) {
        const save_header& h = saves[chosen].header;
        if (!h.ok) {
            // The reason is passed in a header without any picture, so it is shown in the middle
            // of the pane and the rows around it are blanked.
            save_header why;
            why.no_picture = h.why;
            draw_save_picture(why, palette, 41, 1);
        } else {
            draw_save_picture(h, palette, 41, 1);
        }
    }
}

}  // namespace

// Needs the host name, because an extension like .dsave does not fit an 8.3 name. Whatever matches
// nothing, such as the vault's own ORIGIN.TXT, is none and stays out of the list.
stored_kind stored_kind_of(const std::string& host_name) {
    if (is_dos_save_name(host_name.c_str())) return stored_kind::dos_save;
    if (ends_with(host_name, ".esv")) return stored_kind::eduke32_save;
    if (ends_with(host_name, ".dsave")) return stored_kind::raze_save;
    if (ends_with(host_name, ".dmo")) return stored_kind::dos_demo;
    if (ends_with(host_name, ".edm")) return stored_kind::eduke32_demo;
    return stored_kind::none;
}

std::vector<vault_save> list_vault_saves(const std::string& vault) {
    std::vector<vault_save> saves;
    dos_find_t found;
    // Attribute mask 0x07 also finds read-only, hidden and system files, but no directories.
    for (int r = dos_findfirst((vault + "*.*").c_str(), 0x07, &found); r == 0; r = dos_findnext(&found)) {
        vault_save s;
        s.name = found.name;
        std::string host;
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole string is taken.
        s.host_name = dos_to_host((vault + found.name).c_str(), host) ? host.substr(host.rfind('/') + 1) : s.name;
        s.kind = stored_kind_of(s.host_name);
        if (s.kind == stored_kind::none) continue;
        s.size = found.size;
        s.date = dos_date(found.date, found.time);
        s.header = read_header(vault + found.name, s.kind);
        saves.push_back(std::move(s));
    }
    std::sort(saves.begin(), saves.end(),
              [](const vault_save& a, const vault_save& b) { return a.host_name < b.host_name; });
    return saves;
}

// Expects a DOS save's name to have passed is_dos_save_name, which makes name[4] exist, and a date
// of at least two characters, since the century is skipped below.
std::string save_line(const vault_save& s) {
    char text[160];
    const size_t digit = s.host_name.find_first_of("0123456789");
    const char slot = s.kind == stored_kind::dos_save ? s.name[4] : digit != std::string::npos ? '#' : '?';
    const char* date = s.date.c_str() + 2;
    if (!s.header.ok) {
        std::snprintf(text, sizeof text, "%c %-14.14s %s", slot, s.host_name.c_str(), s.header.why.c_str());
    } else if (s.kind == stored_kind::dos_demo || s.kind == stored_kind::eduke32_demo) {
        // Sizes are rounded up to whole K: 1024 bytes show as 1K, 1025 as 2K.
        std::snprintf(text, sizeof text, "D %-14.14s demo %s %ldK", s.host_name.c_str(), date, (s.size + 1023) / 1024);
    } else {
        char where[32];
        // The header counts from 0 and the line from 1: episode 0, level 2 shows as E1L3. Values
        // out of range give way to the first five characters of the map's name.
        if (s.header.episode >= 0 && s.header.episode < 99 && s.header.level >= 0 && s.header.level < 99)
            std::snprintf(where, sizeof where, "E%dL%-2d", s.header.episode + 1, s.header.level + 1);
        else
            std::snprintf(where, sizeof where, "%-5.5s", s.header.map.c_str());
        // Two blanks stand in for an unknown skill, so the date keeps its column.
        char skill[16] = "  ";
        if (s.header.skill >= 0 && s.header.skill < 10) std::snprintf(skill, sizeof skill, "S%d", s.header.skill);
        // Up to four characters from the first digit on: save0012.dsave gives 0012. A name without
        // digits gives its first four characters.
        const std::string number = s.kind == stored_kind::dos_save
            ? std::string(1, slot)
            : s.host_name.substr(digit == std::string::npos ? 0 : digit, 4);
        std::snprintf(text, sizeof text, "%-4.4s %-12.12s %s %s %s %ldK", number.c_str(), s.header.name.c_str(), where,
                      skill, date, (s.size + 1023) / 1024);
    }
    return text;
}

void draw_save_picture(const save_header& h, const uint8_t* palette, int x0, int y0) {
    // The DOS picture is recognised by its exact size alone, and goes before a photo if a header
    // has both.
    const bool dos = h.picture.size() == save_picture_width * save_picture_height;
    const bool photo = !h.photo.rgb.empty();
    if (!dos && !photo) {
        set_attr(save_browser_colors[browser_list]);
        char line[picture_columns + 1];
        const std::string why = h.no_picture.empty() ? "No picture" : h.no_picture;
        for (int row = 0; row < picture_rows; ++row) {
            std::snprintf(line, sizeof line, "%-*.*s", picture_columns, picture_columns,
                          row == picture_rows / 2 ? why.c_str() : "");
            put_string_at(x0, y0 + row, line);
        }
        return;
    }
    const int w = dos ? save_picture_width : h.photo.width, ht = dos ? save_picture_height : h.photo.height;
    // A pixel as red, green, blue of 0..63.
    auto pixel = [&](int x, int y, uint8_t(&rgb)[3]) {
        if (dos) {
            std::memcpy(rgb, palette + h.picture[static_cast<size_t>(y) * w + x] * 3, 3);
        } else {
            const uint8_t* p = h.photo.rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(p[i] / 4);
        }
    };
    for (int row = 0; row < picture_rows; ++row)
        for (int col = 0; col < picture_columns; ++col) {
            uint8_t top[3], bottom[3];
            const int x = col * w / picture_columns;
            pixel(x, (2 * row) * ht / (2 * picture_rows), top);
            pixel(x, (2 * row + 1) * ht / (2 * picture_rows), bottom);
            // 0xDF is the upper half block of the PC character set: the text colour paints the top
            // sample, the background the bottom one. The background is held to 8 colours so that
            // bit 7 of the attribute, blinking on many text screens, stays clear. Top 14 over
            // bottom 1 gives 0x1E.
            set_attr(static_cast<attribute>(nearest(top, 16) | nearest(bottom, 8) << 4));
            put_string_at(x0 + col, y0 + row, "\xDF");
        }
}

int copy_save_out(const std::string& from, const std::string& to) {
    if (dos_same_file(from.c_str(), to.c_str())) {
        errno = EINVAL;  // a copy onto itself would empty it
        return -1;
    }
    unsigned attrib = 0;
    // A target whose attributes can't be read counts as not there, and the copy goes ahead without
    // a question.
    if (dos_getattr(to.c_str(), &attrib) == 0) {
        if (attrib & dos_attr_directory) {
            errno = EISDIR;
            return -1;
        }
        char question[100];
        std::snprintf(question, sizeof question, "Replace %.60s (Y/N) ?>N", to.c_str());
        if (ask_yes_no(question, 0, 0, topic_browser) != 1) return 1;
    }
    return copy_file(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

void browse_saves() {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    const std::string vault = vault_of(slot.Map_path);
    uint8_t palette[768];
    game_palette(palette);
    int chosen = 0, top = 0;
    std::vector<vault_save> saves = list_vault_saves(vault);
    const attribute* c = save_browser_colors;
    open_window(0, 0, 80, 25, "Saved games", save_under, 3, c[browser_border], c[browser_title]);
    show_cursor(0);
    for (;;) {
        const int count = static_cast<int>(saves.size());
        // The keys below move the cursor unchecked; it is brought back into range here, also when
        // a delete has shortened the list. An empty list gives count - 1 = -1, which the outer max
        // turns into 0.
        chosen = std::max(0, std::min(chosen, count - 1));
        top = std::max(0, std::min(top, chosen));
        if (chosen >= top + rows) top = chosen - rows + 1;
        draw_browser(saves, chosen, top, palette);
        const key_code key = get_key_help(topic_browser);
        if (key == key_esc || key == key_alt_f10) break;
        if (key == color_key) {
            color_setup(browser_color_count, "Saved games", save_browser_colors, browser_color_names);
            // The list picks up new colours on the next drawing, but the frame was drawn with the
            // old ones.
            redraw_window(0, c[browser_border], c[browser_title]);
        }
        if (key == key_up) --chosen;
        if (key == key_down) ++chosen;
        if (key == key_pgup) chosen -= rows;
        if (key == key_pgdn) chosen += rows;
        // Mere cursor moves go back to drawing without reading the vault again; an empty list must
        // not reach the indexing below.
        if (saves.empty() || (key != key_del && key != key_f5 && key != key_enter)) continue;
        const vault_save s = saves[static_cast<size_t>(std::max(0, std::min(chosen, count - 1)))];
        if (key == key_del) delete_save(vault, s);
        if (key == key_f5) copy_out(vault, s);
        std::string why;
        if (key == key_enter && !choose_start(s, why)) message_box(topic_browser, box_warning, "%.70s", why.c_str());
        // choose_start fills `why` only when it refuses, so an empty one means the start is set.
        if (key == key_enter && why.empty()) {
            close_window();
            play_slot(slot);
            // Cleared however the play ended, or the next play of a slot would start on this save
            // or demo again.
            play_load_slot = -1;
            play_demo.clear();
            open_window(0, 0, 80, 25, "Saved games", save_under, 3, c[browser_border], c[browser_title]);
            show_cursor(0);
        }
        // A play may have added saves and a delete removed one. The cursor keeps its line number,
        // not its file.
        saves = list_vault_saves(vault);
    }
    close_window();
}

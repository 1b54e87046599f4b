#include "frontend/save_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/play_cycle.h"
#include "frontend/save_vault.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SAVEBROWSER";

namespace {

constexpr help_topic topic_browser = 700;
constexpr size_t header_bytes = 64 * 1024;  // the header and picture lie well inside
constexpr int list_width = 40, rows = 21;

bool read_head(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes.resize(header_bytes);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return true;
}

std::string dos_date(uint16_t date, uint16_t time) {
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                  time >> 11, (time >> 5) & 63);
    return text;
}

// The 16 colours of the PC as red, green, blue (0..63).
const uint8_t pc_rgb[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                               {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                               {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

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
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<uint8_t>(i / 4);
    char dir[path_buf_size];
    if (system_settings.Duke_path[0] == '\0' || path_split(system_settings.Duke_path, dir) != 0) return;
    FILE* f = dos_fopen((std::string(dir) + "DUKE3D.GRP").c_str(), "rb");
    if (f == nullptr) return;
    uint8_t read[768];
    if (read_group_palette(
            [f](uint64_t offset, void* to, size_t count) {
                return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(to, 1, count, f) == count;
            },
            read))
        std::memcpy(palette, read, sizeof read);
    std::fclose(f);
}

// The picture in half blocks: 40 columns by 25 rows of two pixels, every fourth pixel across and
// every second down.
void draw_picture(const std::vector<uint8_t>& picture, const uint8_t (&palette)[768], int x0, int y0) {
    if (picture.size() != save_picture_width * save_picture_height) {
        set_attr(system_settings.Colors[color_menu]);
        put_string_at(x0 + 2, y0 + 10, "No picture");
        return;
    }
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 40; ++col) {
            const uint8_t top = picture[(row * 4) * save_picture_width + col * 4];
            const uint8_t bottom = picture[(row * 4 + 2) * save_picture_width + col * 4];
            set_attr(static_cast<attribute>(nearest(palette + top * 3, 16) | nearest(palette + bottom * 3, 8) << 4));
            put_string_at(x0 + col, y0 + row, "\xDF");
        }
}

}  // namespace

std::vector<vault_save> list_vault_saves(const std::string& vault) {
    std::vector<vault_save> saves;
    dos_find_t found;
    for (int r = dos_findfirst((vault + "*.*").c_str(), 0x07, &found); r == 0; r = dos_findnext(&found)) {
        if (!is_dos_save_name(found.name)) continue;
        vault_save s;
        s.name = found.name;
        s.size = found.size;
        s.date = dos_date(found.date, found.time);
        std::vector<uint8_t> bytes;
        if (read_head(vault + found.name, bytes))
            s.header = read_dos_save(bytes.data(), bytes.size());
        else
            s.header.why = "can't be read";
        saves.push_back(std::move(s));
    }
    std::sort(saves.begin(), saves.end(), [](const vault_save& a, const vault_save& b) { return a.name < b.name; });
    return saves;
}

std::string save_line(const vault_save& s) {
    char text[120];
    const char slot = s.name.size() > 4 ? s.name[4] : '?';
    if (!s.header.ok)
        std::snprintf(text, sizeof text, "%c %-12s %s", slot, s.name.c_str(), s.header.why.c_str());
    else
        std::snprintf(text, sizeof text, "%c %-19s E%dL%-2d S%d %s %ldK", slot, s.header.name.c_str(),
                      s.header.episode + 1, s.header.level + 1, s.header.skill, s.date.c_str() + 2,
                      (s.size + 1023) / 1024);
    return text;
}

void browse_saves() {
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    const std::string vault = vault_of(slot.Map_path);
    uint8_t palette[768];
    game_palette(palette);
    int chosen = 0;
    for (;;) {
        std::vector<vault_save> saves = list_vault_saves(vault);
        const attribute menu = system_settings.Colors[color_menu];
        open_window(0, 0, 80, 25, "Saved games", save_under, 3, menu, menu);
        set_attr(menu);
        if (saves.empty()) put_string_at(2, 1, "No saved games for this map yet");
        chosen = std::min(chosen, static_cast<int>(saves.size()) - 1);
        if (chosen < 0) chosen = 0;
        for (int i = 0; i < static_cast<int>(saves.size()) && i < rows; ++i) {
            set_attr(i == chosen ? attribute(0x70) : menu);
            char line[list_width];
            std::snprintf(line, sizeof line, "%-38.38s", save_line(saves[i]).c_str());
            put_string_at(1, 1 + i, line);
        }
        set_attr(menu);
        put_string_at(1, 23, "Enter:Play  Del:Delete  Esc:Back  F1:Help");
        if (!saves.empty()) draw_picture(saves[chosen].header.picture, palette, 39, 0);
        const key_code key = get_key_help(topic_browser);
        close_window();
        if (key == key_esc) return;
        if (key == key_up && chosen > 0) --chosen;
        if (key == key_down && chosen + 1 < static_cast<int>(saves.size())) ++chosen;
        if (saves.empty()) continue;
        const vault_save& s = saves[chosen];
        if (key == key_del) {
            char question[80];
            std::snprintf(question, sizeof question, "Delete %s (Y/N) ?>N", s.name.c_str());
            if (ask_yes_no(question, 0, 0, topic_browser) == 1 && dos_unlink((vault + s.name).c_str()) != 0)
                message_box(topic_browser, box_error, "Can't delete %s", s.name.c_str());
        }
        if (key == key_enter) {
            if (game_save_route() != save_route::moved || s.name.size() != 9 || s.name[4] < '0' || s.name[4] > '9') {
                message_box(topic_browser, box_warning, "This game has no switch to start on a save");
                continue;
            }
            play_load_slot = s.name[4] - '0';
            play_slot(slot);
            play_load_slot = -1;
        }
    }
}

#include "forms/map_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/art_file.h"
#include "files/dir_util.h"
#include "files/zip_member.h"
#include "forms/defcolor.h"
#include "forms/window.h"
#include "platform/drives.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

attribute map_preview_colors[preview_color_count] = {0x1F, 0x1E, 0x1F, 0x10, 0x1F, 0x1C, 0x1E};
const char* const map_preview_color_names[preview_color_count] = {
    "Border", "Title", "Facts", "Map", "One-sided wall", "Two-sided wall", "Player start"};

namespace {

constexpr help_topic preview_topic = 690;
constexpr uint8_t upper_half = 0xDF, lower_half = 0xDC, full_block = 0xDB;
constexpr uint8_t arrows[4] = {0x1A, 0x19, 0x1B, 0x18};  // east, south, west, north

const char* game_path = nullptr;
size_t game_path_size = 0;

enum pixel : uint8_t { empty = 0, two_sided = 1, one_sided = 2 };  // one-sided walls win a shared pixel

// The mapping of map units onto a grid of pixels, centred, the same scale both ways.
struct projection {
    double scale = 0, offset_x = 0, offset_y = 0;
    int64_t min_x = 0, min_y = 0;

    projection(const map_data& m, int width, int height) {
        int64_t lo_x = m.start_x, hi_x = m.start_x, lo_y = m.start_y, hi_y = m.start_y;
        for (const map_wall& w : m.walls) {
            lo_x = std::min<int64_t>(lo_x, w.x), hi_x = std::max<int64_t>(hi_x, w.x);
            lo_y = std::min<int64_t>(lo_y, w.y), hi_y = std::max<int64_t>(hi_y, w.y);
        }
        min_x = lo_x, min_y = lo_y;
        const double span_x = static_cast<double>(hi_x - lo_x), span_y = static_cast<double>(hi_y - lo_y);
        const double fit_x = span_x > 0 ? (width - 1) / span_x : HUGE_VAL;
        const double fit_y = span_y > 0 ? (height - 1) / span_y : HUGE_VAL;
        scale = std::min(fit_x, fit_y);
        if (scale == HUGE_VAL) scale = 0;  // a single point
        offset_x = ((width - 1) - span_x * scale) / 2;
        offset_y = ((height - 1) - span_y * scale) / 2;
    }
    int px(int32_t x) const { return static_cast<int>(std::lround(offset_x + static_cast<double>(x - min_x) * scale)); }
    int py(int32_t y) const { return static_cast<int>(std::lround(offset_y + static_cast<double>(y - min_y) * scale)); }
};

struct raster {
    int width, height;
    std::vector<uint8_t> pixels;
    raster(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), empty) {}

    void plot(int x, int y, uint8_t kind) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        p = std::max(p, kind);
    }
    void line(int x0, int y0, int x1, int y1, uint8_t kind) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            plot(x0, y0, kind);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    uint8_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The cell for a pair of pixels, one above the other.
void put_pixels(uint8_t top, uint8_t bottom, const attribute* colors) {
    const uint8_t kind = std::max(top, bottom);
    const attribute a = kind == one_sided ? colors[preview_one_sided]
        : kind == two_sided               ? colors[preview_two_sided]
                                          : colors[preview_map];
    const uint8_t ch = top && bottom ? full_block : top ? upper_half : bottom ? lower_half : ' ';
    screen_emit(ch, a);
}

std::string file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
    return name;
}

// What the preview shows: the map, or why there is none.
struct preview_content {
    std::string title;
    bool ok = false;
    std::string reason;
    map_data map;
    size_t tiles = 0;
    int missing_art = -1;
};

preview_content load(const char* dos_path) {
    preview_content c;
    std::string name = file_name(dos_path);
    if (const std::string host = dos_host_name(dos_path); !host.empty()) name += " (" + host + ")";
    c.title = name;
    if (dos_path[0] == '\0') {
        c.reason = "no map file given";
    } else if (is_zip_file(dos_path)) {
        std::vector<uint8_t> bytes;
        std::string member;
        if (zip_first_member(dos_path, ".MAP", map_max_bytes, bytes, member, c.reason)) {
            c.title = name + ": " + file_name(member.c_str());
            c.ok = map_read_bytes(bytes.data(), bytes.size(), c.map, c.reason);
        }
    } else {
        c.ok = map_read_file(dos_path, c.map, c.reason);
    }
    if (!c.ok) return c;
    const std::vector<int> tiles = map_tiles_used(c.map);
    c.tiles = tiles.size();
    char dir[path_buf_size];
    if (game_path && game_path_size > 0) {
        const std::string program(game_path, strnlen(game_path, game_path_size));
        if (!program.empty() && path_split(program.c_str(), dir, sizeof dir, nullptr, 0) == 0)
            c.missing_art = art_tiles_missing(dir, tiles);
    }
    return c;
}

void draw_content(const preview_content& c) {
    const attribute* colors = map_preview_colors;
    const window_rec* w = top_window;
    const int width = w->width - 2, map_rows = w->height - 4;
    set_attr(colors[preview_facts]);
    if (c.ok) {
        map_draw(c.map, 1, 1, width, map_rows, colors);
        put_padded_at(1, map_rows + 1, (" " + map_facts_line(c.map)).c_str(), width);
        put_padded_at(1, map_rows + 2, (" " + map_tiles_line(c.tiles, c.missing_art)).c_str(), width);
        return;
    }
    set_attr(colors[preview_map]);
    for (int row = 1; row <= map_rows; ++row) repeat_char_at(1, row, ' ', width);
    set_attr(colors[preview_facts]);
    put_padded_at(1, map_rows + 1, " This file cannot be shown:", width);
    put_padded_at(1, map_rows + 2, (" " + c.reason).c_str(), width);
}

}  // namespace

void map_preview_set_game_path(const char* path, size_t size) {
    game_path = path;
    game_path_size = path ? size : 0;
}

bool map_preview_offered(const char* path) { return path && (is_map_file(path) || is_zip_file(path)); }

void map_draw(const map_data& m, int x, int y, int width, int height, const attribute* colors) {
    if (width <= 0 || height <= 0) return;
    raster r(width, 2 * height);
    const projection p(m, r.width, r.height);
    const int walls = static_cast<int>(m.walls.size());
    for (int i = 0; i < walls; ++i) {
        const map_wall& a = m.walls[static_cast<size_t>(i)];
        // The reader keeps every index in range; a map put together otherwise draws what it can.
        if (a.point2 < 0 || a.point2 >= walls) continue;
        const map_wall& b = m.walls[static_cast<size_t>(a.point2)];
        r.line(p.px(a.x), p.py(a.y), p.px(b.x), p.py(b.y), a.nextwall >= 0 ? two_sided : one_sided);
    }
    for (int row = 0; row < height; ++row) {
        goto_xy(x, y + row);
        for (int col = 0; col < width; ++col) put_pixels(r.at(col, 2 * row), r.at(col, 2 * row + 1), colors);
    }
    const int sx = p.px(m.start_x), sy = p.py(m.start_y);
    const int quarter = (((m.start_angle & 2047) + 256) / 512) % 4;
    goto_xy(x + sx, y + sy / 2);
    screen_emit(arrows[quarter], colors[preview_player]);
}

std::string map_facts_line(const map_data& m) {
    const map_bounds b = map_wall_bounds(m);
    char line[160];
    std::snprintf(line, sizeof line, "Version %d  Sectors %zu  Walls %zu  Sprites %zu  Size %lld x %lld", m.version,
                  m.sectors.size(), m.walls.size(), m.sprites.size(), static_cast<long long>(b.max_x) - b.min_x,
                  static_cast<long long>(b.max_y) - b.min_y);
    return line;
}

std::string map_tiles_line(size_t tile_count, int missing_art) {
    std::string line = "Tiles " + std::to_string(tile_count);
    if (missing_art == 0) line += "  needs no art of its own";
    if (missing_art > 0)
        line += "  needs art of its own: " + std::to_string(missing_art) + (missing_art == 1 ? " tile" : " tiles");
    return line;
}

void map_preview(const char* dos_path) {
    const preview_content c = load(dos_path ? dos_path : "");
    const attribute* colors = map_preview_colors;
    char title[window_title_size];
    std::snprintf(title, sizeof title, "%.*s", 70, c.title.c_str());
    open_window(0, 1, 80, screen_rows() - 2, title, save_under, 3, colors[preview_border], colors[preview_title]);
    show_cursor(0);
    for (;;) {
        draw_content(c);
        if (get_key_help(preview_topic) != color_key) break;
        color_setup(preview_color_count, "Map preview", map_preview_colors, map_preview_color_names);
        redraw_window(0, colors[preview_border], colors[preview_title]);
    }
    close_window();
}

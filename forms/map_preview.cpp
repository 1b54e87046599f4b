#include "forms/map_preview.h"

#include <algorithm>
#include <array>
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
#include "platform/pc_colours.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

// Indexed by the preview_ constants, as is the name table below, so both must keep the same order.
// The colour setup edits this table in place.
attribute map_preview_colors[preview_color_count] = {0x1F, 0x1E, 0x1F, 0x10, 0x1F, 0x1C, 0x1E, 0x1A};
const char* const map_preview_color_names[preview_color_count] = {
    "Border", "Title", "Facts", "Map", "One-sided wall", "Two-sided wall", "Player start", "Sprites"};

namespace {

constexpr help_topic preview_topic = 690;
constexpr uint8_t upper_half = 0xDF, lower_half = 0xDC, full_block = 0xDB;
constexpr uint8_t arrows[4] = {0x1A, 0x19, 0x1B, 0x18};  // east, south, west, north
constexpr uint8_t sprite_mark = 0xF9;                    // a small dot

// The caller's buffer itself, not a copy: it must stay valid, and a path changed in it counts from
// the next load on.
const char* game_path = nullptr;
size_t game_path_size = 0;

enum pixel : uint8_t { empty = 0, two_sided = 1, one_sided = 2 };  // one-sided walls win a shared pixel

// The mapping of map units onto a grid of pixels, the same scale both ways: at zoom 1 the whole
// map centred, else `zoom` times larger around the view's centre.
struct projection {
    double scale = 0, offset_x = 0, offset_y = 0;
    double span_x = 0, span_y = 0;  // of the map, in its units
    int64_t min_x = 0, min_y = 0;

    projection(const map_data& m, int width, int height, const map_view& view) {
        int64_t lo_x = m.start_x, hi_x = m.start_x, lo_y = m.start_y, hi_y = m.start_y;
        for (const map_wall& w : m.walls) {
            lo_x = std::min<int64_t>(lo_x, w.x), hi_x = std::max<int64_t>(hi_x, w.x);
            lo_y = std::min<int64_t>(lo_y, w.y), hi_y = std::max<int64_t>(hi_y, w.y);
        }
        min_x = lo_x, min_y = lo_y;
        span_x = static_cast<double>(hi_x - lo_x), span_y = static_cast<double>(hi_y - lo_y);
        const double fit_x = span_x > 0 ? (width - 1) / span_x : HUGE_VAL;
        const double fit_y = span_y > 0 ? (height - 1) / span_y : HUGE_VAL;
        scale = std::min(fit_x, fit_y);
        if (scale == HUGE_VAL) scale = 0;  // a single point
        scale *= view.zoom;
        offset_x = ((width - 1) - span_x * scale) / 2 - view.pan_x * span_x * scale;
        offset_y = ((height - 1) - span_y * scale) / 2 - view.pan_y * span_y * scale;
    }
    double fx(int32_t x) const { return offset_x + static_cast<double>(x - min_x) * scale; }
    double fy(int32_t y) const { return offset_y + static_cast<double>(y - min_y) * scale; }
};

// Cuts the segment to the box 0..w-1 x 0..h-1 (Liang-Barsky); false when nothing of it is inside.
bool clip(double& x0, double& y0, double& x1, double& y1, int w, int h) {
    // t0 and t1 bound the part of the segment still inside, as fractions of its length. From
    // (-10,5) to (10,5) in a box 11 wide, the left edge gives -10 / -20, so t0 becomes 0.5 and the
    // new start is x = 0.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, (w - 1) - x0, y0, (h - 1) - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly outside it, or the edge puts no
        // limit on it. This also keeps the division below from dividing by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The far end goes first, because both ends are computed from the original x0 and y0.
    x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
    x0 = x0 + t0 * dx, y0 = y0 + t0 * dy;
    return true;
}

struct raster {
    int width, height;
    std::vector<uint8_t> pixels;
    raster(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), empty) {}

    // Drops points outside the grid, so callers may round to just past an edge. Keeping the larger
    // kind makes the result independent of the order in which walls are drawn.
    void plot(int x, int y, uint8_t kind) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        p = std::max(p, kind);
    }
    // True for points that round to a pixel of the grid, hence the half pixel of margin; exactly
    // -0.5 rounds to -1 and is left to plot to drop.
    bool inside(double x, double y) const { return x >= -0.5 && y >= -0.5 && x < width - 0.5 && y < height - 0.5; }
    // A segment in pixel units: only its part inside is walked, however far a zoom puts its ends.
    void segment(double x0, double y0, double x1, double y1, uint8_t kind) {
        if (!(inside(x0, y0) && inside(x1, y1)) && !clip(x0, y0, x1, y1, width, height)) return;
        line(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x1)),
             static_cast<int>(std::lround(y1)), kind);
    }
    // Bresenham's line in all directions, both ends included. dy is kept negative so that one
    // error term serves both axes.
    void line(int x0, int y0, int x1, int y1, uint8_t kind) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            plot(x0, y0, kind);
            if (x0 == x1 && y0 == y1) return;
            // Both tests use the error from before this step, so a diagonal step can move x and y
            // together. From (0,0) to (2,1) it plots (0,0), (1,1) and (2,1).
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // Unlike plot it does not check the range; the coordinates must lie in the grid.
    uint8_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

attribute wall_attr(uint8_t kind, const attribute* colors) {
    return kind == one_sided ? colors[preview_one_sided]
        : kind == two_sided  ? colors[preview_two_sided]
                             : colors[preview_map];
}

// The cell for a pair of pixels, one above the other.
void put_pixels(uint8_t top, uint8_t bottom, const attribute* colors) {
    const uint8_t ch = top && bottom ? full_block : top ? upper_half : bottom ? lower_half : ' ';
    // A cell has one colour for both pixels, so the stronger kind decides: a two-sided pixel above
    // a one-sided one becomes a full block in the one-sided colour.
    screen_emit(ch, wall_attr(std::max(top, bottom), colors));
}

// The braille cell for the 2 x 4 pixels from (px, py): in video memory the half blocks of its
// upper and lower halves, shown as its dots.
void put_braille(const raster& r, int px, int py, const attribute* colors) {
    // The bit of each dot in a Unicode braille character, by row and column; added to 0x2800 they
    // give the character.
    static constexpr uint8_t dot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    uint8_t bits = 0, kind = empty;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            if (const uint8_t k = r.at(px + dx, py + dy)) bits |= dot[dy][dx], kind = std::max(kind, k);
    // 0x1B holds the dots of the upper two rows, 0xE4 those of the lower two. Dots at top left and
    // bottom right give bits 0x81: a full block, with the glyph 0x2881.
    const bool top = bits & 0x1B, bottom = bits & 0xE4;
    // Taken before the cell is written, since writing moves the cursor on to the next one.
    const int column = where_x(), row = where_y();
    put_pixels(top ? kind : uint8_t{empty}, bottom ? kind : uint8_t{empty}, colors);
    if (bits) video_set_wide_glyph(column, row, 0x2800u + bits);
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
    // -1 while unknown: no game path is set, it could not be split, or the map did not load.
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
        // On failure c.ok stays false and c.reason is what gets shown. The title names the member
        // only once it has been read.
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
        // The length is bounded by the buffer's size, so a path without a terminator is not read
        // past its end.
        const std::string program(game_path, strnlen(game_path, game_path_size));
        if (!program.empty() && path_split(program.c_str(), dir, sizeof dir, nullptr, 0) == 0)
            c.missing_art = art_tiles_missing(dir, tiles);
    }
    return c;
}

// The drawing's cells inside the preview's window, above the two lines of facts.
struct drawing_area {
    int width, rows;
};
drawing_area area_of(const window_rec* w) { return {w->width - 2, w->height - 4}; }

void draw_content(const preview_content& c, const map_view& view) {
    const attribute* colors = map_preview_colors;
    const auto [width, map_rows] = area_of(top_window);
    set_attr(colors[preview_facts]);
    if (c.ok) {
        map_draw(c.map, 1, 1, width, map_rows, colors, view);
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

// The preview's window for the screen as it is (opening, a resize): the whole terminal, and the
// drawing and facts fitted to it by draw_content. On the 80-column screen it sits between the main
// screen's top and bottom rows; a wider one has nothing of that screen to line up with, so the
// window takes every row.
void open_preview_window(const char* title, bool takes_drags) {
    set_screen_rows(tall_screen_rows());
    set_screen_columns(tall_screen_columns());
    const int margin = screen_columns() > video_mode_columns ? 0 : 1;
    open_window(0, margin, screen_columns(), screen_rows() - 2 * margin, title, save_under, 3,
                map_preview_colors[preview_border], map_preview_colors[preview_title]);
    mouse_wheel_keys('+', '-');
    mouse_take_drags(takes_drags);
    show_cursor(0);
}

void close_preview_window() {
    video_clear_wide_glyphs();
    close_window();
}

}  // namespace

// A null path turns the count of missing art off.
void map_preview_set_game_path(const char* path, size_t size) {
    game_path = path;
    game_path_size = path ? size : 0;
}

bool map_preview_offered(const char* path) { return path && (is_map_file(path) || is_zip_file(path)); }

namespace {

// Every move keeps the view's centre on the map.
void pan(double& p, double by) { p = std::clamp(p + by, -0.5, 0.5); }

}  // namespace

bool map_view_key(map_view& v, key_code key) {
    const double step = 0.25 / v.zoom;
    switch (key) {
    case '+':
    case '=': v.zoom = std::min(v.zoom * 2, map_view_max_zoom); return true;
    case '-': v.zoom = std::max(v.zoom / 2, 1); return true;
    case '0': v.zoom = 1, v.pan_x = v.pan_y = 0; return true;
    case key_left: pan(v.pan_x, -step); return true;
    case key_right: pan(v.pan_x, step); return true;
    case key_up: pan(v.pan_y, -step); return true;
    case key_down: pan(v.pan_y, step); return true;
    case 'm':
    case 'M': v.marks = !v.marks; return true;
    default: return false;
    }
}

void map_view_drag(map_view& v, const map_data& m, int width, int height, int columns, int rows) {
    if (width <= 0 || height <= 0) return;
    const int cell_w = v.braille ? 2 : 1, cell_h = v.braille ? 4 : 2;
    const projection p(m, width * cell_w, height * cell_h, v);
    // The pan counts in parts of the map's span; a map without extent along an axis stays put.
    const double seen_x = p.span_x * p.scale, seen_y = p.span_y * p.scale;
    if (seen_x > 0) pan(v.pan_x, -columns * cell_w / seen_x);
    if (seen_y > 0) pan(v.pan_y, -rows * cell_h / seen_y);
}

std::vector<uint8_t> map_floor_bands(const std::vector<int32_t>& floor_z, int band_count) {
    std::vector<int32_t> levels = floor_z;
    std::sort(levels.begin(), levels.end(), std::greater<>());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const size_t bands = std::min(levels.size(), static_cast<size_t>(std::clamp(band_count, 1, map_max_bands)));
    std::vector<uint8_t> out;
    out.reserve(floor_z.size());
    for (const int32_t z : floor_z) {
        const auto rank =
            static_cast<size_t>(std::lower_bound(levels.begin(), levels.end(), z, std::greater<>()) - levels.begin());
        out.push_back(static_cast<uint8_t>(rank * bands / levels.size()));
    }
    return out;
}

namespace {

// Contrast as the accessibility guidelines measure it, from the VGA palette.
double luminance(int pc_colour) {
    auto linear = [](uint8_t level) {
        const double c = level / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const vga_rgb& c = vga_palette[pc_colour & 15];
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(int a, int b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// 3:1 leaves the default light red walls only black besides their blue.
constexpr double band_min_contrast = 2.0;

}  // namespace

std::vector<uint8_t> map_band_backgrounds(const attribute* colors) {
    std::vector<uint8_t> out{static_cast<uint8_t>((colors[preview_map] >> 4) & 7)};
    for (uint8_t bg = 0; bg < 8 && out.size() < map_max_bands; ++bg) {
        bool readable = bg != out.front();
        for (const int i : {preview_one_sided, preview_two_sided, preview_player, preview_sprite})
            readable = readable && contrast(colors[i] & 15, bg) >= band_min_contrast;
        if (readable) out.push_back(bg);
    }
    return out;
}

namespace {

// What a shaded drawing puts behind each cell: the colour table of each band (band 0 is the
// table itself) and the band of each cell, none when the drawing is not shaded.
struct shading {
    std::array<std::array<attribute, preview_color_count>, map_max_bands> tables{};
    std::vector<uint8_t> cell_band;
    int width = 0;
    const attribute* colors = nullptr;

    const attribute* at(int column, int row) const {
        if (cell_band.empty()) return colors;
        return tables[cell_band[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)]]
            .data();
    }
};

// Where the scan line at `y` (pixels) crosses a sector's walls.
struct crossing {
    int sector;
    double x;
    bool operator<(const crossing& o) const { return sector != o.sector ? sector < o.sector : x < o.x; }
};

// The first and last of `count` cells whose centres (first at `centre`, `size` apart) lie in
// [lo, hi), or in [lo, hi] when `closed`; first > last when none does.
std::pair<int, int> cells_between(double lo, double hi, double centre, int size, int count, bool closed = false) {
    auto at = [&](double v) { return std::clamp((v - centre) / size, -1.0, count + 1.0); };
    const int last = closed ? static_cast<int>(std::floor(at(hi))) : static_cast<int>(std::ceil(at(hi))) - 1;
    return {std::max(0, static_cast<int>(std::ceil(at(lo)))), std::min(count - 1, last)};
}

// Each cell takes the band of the sector its centre lies in: one scan line per row of cells,
// even-odd over each sector's walls, so the loops of sectors inside it are holes in a sector.
void fill_sectors(const map_data& m, const projection& p, int cell_w, int cell_h, const std::vector<uint8_t>& band,
                  shading& s, int height) {
    const double centre_x = (cell_w - 1) / 2.0, centre_y = (cell_h - 1) / 2.0;
    std::vector<std::vector<crossing>> rows(static_cast<size_t>(height));
    const int walls = static_cast<int>(m.walls.size());
    for (int sector = 0; sector < static_cast<int>(m.sectors.size()); ++sector) {
        if (band[static_cast<size_t>(sector)] == 0) continue;  // band 0 is what the cells hold already
        const map_sector& sec = m.sectors[static_cast<size_t>(sector)];
        const int end = std::min(walls, sec.wallptr + sec.wallnum);
        for (int i = std::max(0, static_cast<int>(sec.wallptr)); i < end; ++i) {
            const map_wall& a = m.walls[static_cast<size_t>(i)];
            if (a.point2 < 0 || a.point2 >= walls) continue;
            const map_wall& b = m.walls[static_cast<size_t>(a.point2)];
            const double xa = p.fx(a.x), ya = p.fy(a.y), xb = p.fx(b.x), yb = p.fy(b.y);
            if (ya == yb) continue;
            const auto [first, last] = cells_between(std::min(ya, yb), std::max(ya, yb), centre_y, cell_h, height);
            for (int row = first; row <= last; ++row) {
                const double y = row * cell_h + centre_y;
                rows[static_cast<size_t>(row)].push_back({sector, xa + (y - ya) * (xb - xa) / (yb - ya)});
            }
        }
    }
    for (int row = 0; row < height; ++row) {
        std::vector<crossing>& line = rows[static_cast<size_t>(row)];
        std::sort(line.begin(), line.end());
        uint8_t* cells = s.cell_band.data() + static_cast<size_t>(row) * static_cast<size_t>(s.width);
        for (size_t i = 0; i + 1 < line.size();) {
            if (line[i].sector != line[i + 1].sector) {  // an open loop: its odd crossing is left out
                ++i;
                continue;
            }
            // Closed: a cell whose centre a wall runs through is inside, on the right as on the left.
            const auto [first, last] = cells_between(line[i].x, line[i + 1].x, centre_x, cell_w, s.width, true);
            for (int col = first; col <= last; ++col) cells[col] = band[static_cast<size_t>(line[i].sector)];
            i += 2;
        }
    }
}

shading shade(const map_data& m, const projection& p, int width, int height, int cell_w, int cell_h,
              const attribute* colors, const map_view& v) {
    shading s;
    s.colors = colors;
    s.width = width;
    if (!v.shade || m.sectors.empty()) return s;
    const std::vector<uint8_t> backgrounds = map_band_backgrounds(colors);
    std::vector<int32_t> floors;
    floors.reserve(m.sectors.size());
    for (const map_sector& sec : m.sectors) floors.push_back(sec.floorz);
    const std::vector<uint8_t> band = map_floor_bands(floors, static_cast<int>(backgrounds.size()));
    if (std::all_of(band.begin(), band.end(), [](uint8_t b) { return b == 0; })) return s;
    for (size_t b = 0; b < backgrounds.size(); ++b)
        for (int i = 0; i < preview_color_count; ++i)
            s.tables[b][static_cast<size_t>(i)] =
                b == 0 ? colors[i] : static_cast<attribute>((colors[i] & 0x8F) | backgrounds[b] << 4);
    s.cell_band.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    fill_sectors(m, p, cell_w, cell_h, band, s, height);
    return s;
}

// A mark at a point of the map, when it falls inside the area.
void put_mark(const projection& p, int32_t mx, int32_t my, int x, int y, const map_view& v, const raster& r, uint8_t ch,
              const shading& s, int color) {
    const double px = std::round(p.fx(mx)), py = std::round(p.fy(my));
    if (!r.inside(px, py)) return;
    const int cell_w = v.braille ? 2 : 1, cell_h = v.braille ? 4 : 2;
    const int cell_x = static_cast<int>(px) / cell_w, cell_y = static_cast<int>(py) / cell_h;
    goto_xy(x + cell_x, y + cell_y);
    const int column = where_x(), row = where_y();
    screen_emit(ch, s.at(cell_x, cell_y)[color]);
    video_set_wide_glyph(column, row, 0);
}

}  // namespace

void map_draw(const map_data& m, int x, int y, int width, int height, const attribute* colors, const map_view& v) {
    if (width <= 0 || height <= 0) return;
    const int cell_w = v.braille ? 2 : 1, cell_h = v.braille ? 4 : 2;
    raster r(width * cell_w, height * cell_h);
    const projection p(m, r.width, r.height, v);
    const shading shaded = shade(m, p, width, height, cell_w, cell_h, colors, v);
    const int walls = static_cast<int>(m.walls.size());
    for (int i = 0; i < walls; ++i) {
        const map_wall& a = m.walls[static_cast<size_t>(i)];
        // The reader keeps every index in range; a map put together otherwise draws what it can.
        if (a.point2 < 0 || a.point2 >= walls) continue;
        const map_wall& b = m.walls[static_cast<size_t>(a.point2)];
        r.segment(p.fx(a.x), p.fy(a.y), p.fx(b.x), p.fy(b.y), a.nextwall >= 0 ? two_sided : one_sided);
    }
    for (int row = 0; row < height; ++row) {
        goto_xy(x, y + row);
        for (int col = 0; col < width; ++col) {
            const attribute* cell_colors = shaded.at(col, row);
            if (v.braille)
                put_braille(r, col * 2, row * 4, cell_colors);
            else
                put_pixels(r.at(col, 2 * row), r.at(col, 2 * row + 1), cell_colors);
        }
    }
    if (!v.marks) return;
    for (const map_sprite& s : m.sprites) put_mark(p, s.x, s.y, x, y, v, r, sprite_mark, shaded, preview_sprite);
    const int quarter = (((m.start_angle & 2047) + 256) / 512) % 4;
    put_mark(p, m.start_x, m.start_y, x, y, v, r, arrows[quarter], shaded, preview_player);
}

std::string map_facts_line(const map_data& m) {
    const map_bounds b = map_wall_bounds(m);
    char line[160];
    // Widened before subtracting, so the size of a very large map does not overflow.
    std::snprintf(line, sizeof line, "Version %d  Sectors %zu  Walls %zu  Sprites %zu  Size %lld x %lld", m.version,
                  m.sectors.size(), m.walls.size(), m.sprites.size(), static_cast<long long>(b.max_x) - b.min_x,
                  static_cast<long long>(b.max_y) - b.min_y);
    return line;
}

// A negative missing_art means unknown and adds nothing to the tile count.
std::string map_tiles_line(size_t tile_count, int missing_art) {
    std::string line = "Tiles " + std::to_string(tile_count);
    if (missing_art == 0) line += "  needs no art of its own";
    if (missing_art > 0)
        line += "  needs art of its own: " + std::to_string(missing_art) + (missing_art == 1 ? " tile" : " tiles");
    return line;
}

namespace {

// Where a drag last was while the left button holds the map.
struct drag_grip {
    bool held = false;
    int x = 0, y = 0;
};

// A press grips the map, each move takes it along by the cells moved, the release lets go.
void follow_drag(map_view& view, drag_grip& grip, const map_data& map) {
    const mouse_drag& d = mouse_last_drag();
    if (d.phase == mouse_drag::grip) {
        grip = {true, d.x, d.y};
        return;
    }
    if (!grip.held) return;
    const drawing_area a = area_of(top_window);
    map_view_drag(view, map, a.width, a.rows, d.x - grip.x, d.y - grip.y);
    grip = {d.phase == mouse_drag::move, d.x, d.y};
}

}  // namespace

void map_preview(const char* dos_path) {
    const preview_content c = load(dos_path ? dos_path : "");
    const attribute* colors = map_preview_colors;
    char title[window_title_size];
    std::snprintf(title, sizeof title, "%.*s", 70, c.title.c_str());
    const int rows_before = screen_rows(), columns_before = screen_columns();
    open_preview_window(title, c.ok);
    terminal_report_drags(c.ok);
    resize_watch watch;
    map_view view;
    view.braille = terminal_shows_unicode();
    view.shade = terminal_colours() >= 16;
    drag_grip grip;
    for (;;) {
        draw_content(c, view);
        const key_code key = get_key_help(preview_topic, watch);
        if (key == key_mouse_drag) {
            follow_drag(view, grip, c.map);
            continue;
        }
        if (key == key_resize) {
            // The same view (zoom, centre, marks) at the new size.
            close_preview_window();
            open_preview_window(title, c.ok);
            continue;
        }
        if (c.ok && map_view_key(view, key)) continue;
        if (key != color_key) break;
        color_setup(preview_color_count, "Map preview", map_preview_colors, map_preview_color_names);
        redraw_window(0, colors[preview_border], colors[preview_title]);
    }
    terminal_report_drags(false);
    close_preview_window();
    set_screen_columns(columns_before);
    set_screen_rows(rows_before);
}

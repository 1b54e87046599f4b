// The map preview: the drawing cell by cell, the facts, the art count, packages and bad input.
#include "forms/map_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/art_file.h"
#include "files/zip_member.h"
#include "forms/defcolor.h"
#include "forms/dir_pick.h"
#include "forms/window.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/host_dir.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/dialog_probe.h"
#include "tests/unit/support/map_builder.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"
#include "tests/unit/support/temp_drives.h"

namespace {

// Indexed by the preview_ constants. 0x1F stands here three times and 0x1E twice, so a colour
// check cannot tell roles apart that share a value.
const attribute colours[preview_color_count] = {0x1F, 0x1E, 0x1F, 0x10, 0x1F, 0x1C, 0x1E};

// Screen rows written with ^ for the upper half block, _ for the lower, # for the full block
// and > for the east arrow.
std::string cp437(const std::string& picture) {
    std::string out;
    for (char c : picture) {
        switch (c) {
        case '^': out += '\xDF'; break;
        case '_': out += '\xDC'; break;
        case '#': out += '\xDB'; break;
        case '>': out += '\x1A'; break;
        default: out += c; break;
        }
    }
    return out;
}

struct drawing : dialog_test {
    // Draws the map at the top left of the screen and returns the area's rows.
    std::vector<std::string> draw(const map_data& m, int width, int height) {
        // Nothing clears the screen between two calls, so map_draw has to blank its own area: the
        // 14-column picture expects a space in column 0, where the 10-column one before it had
        // drawn a wall.
        map_draw(m, 0, 0, width, height, colours);
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) rows.push_back(screen_row(r, 0, width));
        return rows;
    }
    // The size check protects the indexing below. An ASSERT in a helper returns from the helper
    // only, so the calling test goes on.
    void expect_picture(const std::vector<std::string>& rows, const std::vector<std::string>& picture) {
        ASSERT_EQ(rows.size(), picture.size());
        for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], cp437(picture[r])) << "row " << r;
    }
};

TEST_F(drawing, one_square_room_fills_the_height_and_is_centred) {
    const map_data room = map_grid(1, 1, 1024);  // the player in the middle, facing east
    // Half blocks give each row two pixels, so 5 rows are 10 pixels high and a square room takes
    // 10 columns. The top wall is the upper half of row 0 and the bottom wall the lower half of
    // row 4.
    expect_picture(draw(room, 10, 5),
                   {
                       "#^^^^^^^^#",
                       "#        #",
                       "#    >   #",
                       "#        #",
                       "#________#",
                   });
    // screen_attr takes the column first, while screen_row takes the row first.
    EXPECT_EQ(screen_attr(0, 0), colours[preview_one_sided]);
    EXPECT_EQ(screen_attr(4, 1), colours[preview_map]);
    EXPECT_EQ(screen_attr(5, 2), colours[preview_player]);
    // A wider area keeps the room square: 10 pixels high is 10 columns wide, centred.
    expect_picture(draw(room, 14, 5),
                   {
                       "  #^^^^^^^^#  ",
                       "  #        #  ",
                       "  #    >   #  ",
                       "  #        #  ",
                       "  #________#  ",
                   });
}

TEST_F(drawing, two_rooms_share_a_two_sided_wall_in_its_own_colour) {
    const map_data rooms = map_grid(2, 1, 1024);
    // The map is twice as wide as it is high. Its height spans 9 steps between 10 pixels, so its
    // width spans 18 and takes 19 columns. In an area of 21 that leaves one blank column on each
    // side and puts the walls in columns 1, 10 and 19.
    expect_picture(draw(rooms, 21, 5),
                   {
                       " #^^^^^^^^#^^^^^^^^# ",
                       " #        #        # ",
                       " #    >   #        # ",
                       " #        #        # ",
                       " #________#________# ",
                   });
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(screen_attr(10, row), colours[preview_two_sided]) << row;
        EXPECT_EQ(screen_attr(1, row), colours[preview_one_sided]) << row;
        EXPECT_EQ(screen_attr(19, row), colours[preview_one_sided]) << row;
    }
    // Where the shared wall meets the outer ones, the outline's colour stays.
    EXPECT_EQ(screen_attr(10, 0), colours[preview_one_sided]);
}

TEST_F(drawing, the_start_arrow_points_where_the_player_looks) {
    struct facing {
        int16_t angle;
        uint8_t arrow;
    };
    // A turn has 2048 units and 512 points down the screen. The angle goes to the nearest quarter,
    // not the one below it: 2047 is one unit short of a full turn and shows east, and 700 is
    // nearer to 512 than to 1024 and shows down. Negative angles wrap, so -512 is the same as
    // 1536, up.
    for (const facing f : {facing{0, 0x1A}, facing{512, 0x19}, facing{1024, 0x1B}, facing{1536, 0x18},
                           facing{2047, 0x1A}, facing{-512, 0x18}, facing{700, 0x19}}) {
        map_data room = map_grid(1, 1, 1024);
        room.start_angle = f.angle;
        draw(room, 10, 5);
        EXPECT_EQ(static_cast<uint8_t>(screen_row(2, 5, 1)[0]), f.arrow) << f.angle;
    }
}

TEST_F(drawing, maps_without_extent_stay_inside_the_area) {
    // With the walls and sectors gone, the start is the one point left to place, and the map has
    // neither width nor height to scale by.
    map_data none = map_grid(1, 1, 1024);
    none.walls.clear();
    none.sectors.clear();
    auto rows = draw(none, 6, 3);
    EXPECT_EQ(rows[1], std::string("   ") + '\x1A' + "  ");  // the start alone, in the middle
    EXPECT_EQ(rows[0], "      ");
    // A map far from the origin with the start far outside it: both fit.
    map_data far = map_grid(1, 1, 1024);
    // The start and the room end up about 4,000,000,000 units apart in x. Each coordinate fits
    // into 32 bits but their difference does not, so the scaling has to work in a wider type. As y
    // grows downwards, the room moved to negative y appears above the start.
    for (map_wall& w : far.walls) w.x += 2000000000, w.y -= 2000000000;
    far.start_x = -2000000000;
    rows = draw(far, 20, 5);
    EXPECT_EQ(rows[4][1], '\x1A');   // the start at the bottom left
    EXPECT_EQ(rows[0][19], '\xDF');  // the room, a dot at this scale, at the top right
}

// A row as the terminal shows it: braille cells by their dots, the rest by their CP437 glyphs.
std::string shown_row(int row, int column, int width) {
    std::string out;
    const wide_glyph* wide = video_wide_glyphs();
    const uint8_t* cells = video_memory();
    for (int c = column; c < column + width; ++c) {
        const int i = row * video_stride + c;
        const bool own = wide && wide[i].code_point && wide[i].ch == cells[i * 2] && wide[i].attr == cells[i * 2 + 1];
        char utf8[4];
        out.append(utf8,
                   static_cast<size_t>(utf8_encode(own ? wide[i].code_point : cp437_to_unicode(cells[i * 2]), utf8)));
    }
    return out;
}

struct braille_drawing : dialog_test {
    std::vector<std::string> draw(const map_data& m, int width, int height, map_view view) {
        // view is a copy, so the caller's zoom, pan and marks stay as they were and the tests need
        // not ask for braille themselves.
        view.braille = true;
        map_draw(m, 0, 0, width, height, colours, view);
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) rows.push_back(shown_row(r, 0, width));
        return rows;
    }
};

TEST_F(braille_drawing, walls_are_lines_of_dots_at_each_zoom) {
    const map_data rooms = map_grid(2, 1, 1024);  // the start in the middle of the left room
    map_view view;
    // A braille cell has 2 x 4 dots, so the area is 24 x 12 dots. With 11 dots to a room side, the
    // walls fall on dot columns 1, 12 and 23: the right half of cell 0, the left half of cell 6
    // and the right half of cell 11.
    EXPECT_EQ(draw(rooms, 12, 3, view),
              (std::vector<std::string>{
                  "⢸⠉⠉⠉⠉⠉⡏⠉⠉⠉⠉⢹",
                  "⢸  →  ⡇    ⢸",
                  "⢸⣀⣀⣀⣀⣀⣇⣀⣀⣀⣀⣸",
              }));
    EXPECT_EQ(screen_attr(6, 1), colours[preview_two_sided]);
    EXPECT_EQ(screen_attr(0, 1), colours[preview_one_sided]);
    EXPECT_EQ(screen_row(0, 0, 2), "\xDB\xDF") << "video memory holds half blocks for the dots";
    // Twice as near: the shared wall in the middle, the outline and the start's room off the area.
    view.zoom = 2;
    // A room side is now about 22 dots. The shared wall stays near dot 12, the outer walls would
    // land near -10 and 34, outside 0 to 23, and the start, half a room left of the shared wall,
    // moves to cell 0.
    EXPECT_EQ(draw(rooms, 12, 3, view),
              (std::vector<std::string>{
                  "      ⡇     ",
                  "→     ⡇     ",
                  "      ⡇     ",
              }));
    // Without the marks the start is gone; what is drawn over a braille cell shows as itself.
    view.marks = false;
    draw(rooms, 12, 3, view);
    // This cell held the start's arrow in the picture before, so the blank also shows that drawing
    // again clears old marks.
    EXPECT_EQ(shown_row(1, 0, 1), " ");
    // The x replaces the half block in video memory, so the cell no longer matches its wide glyph
    // and shown_row falls back to the character itself.
    put_string_at(6, 0, "x");
    EXPECT_EQ(shown_row(0, 6, 1), "x");
}

TEST_F(braille_drawing, sprites_are_marked_and_far_walls_cost_nothing) {
    map_data room = map_grid(1, 1, 1024);
    map_sprite sprite{};
    sprite.x = 256, sprite.y = 256;
    room.sprites.push_back(sprite);
    map_view view;
    draw(room, 6, 3, view);
    // The sprite lies a quarter of the way into the 1024-unit room, about 2.75 steps of the 11
    // between its walls. That is in column 1, as cells are 2 dots wide, and in row 0, as they are
    // 4 dots high.
    EXPECT_EQ(screen_row(0, 1, 1), "\xF9");
    EXPECT_EQ(screen_attr(1, 0), colours[preview_sprite]);
    // The deepest zoom puts the ends of the walls far off the area: only what is inside is drawn.
    view.zoom = map_view_max_zoom;
    // Pan is a share of the map's size measured from its centre, so 0 is the middle and -0.5 the
    // left or top edge.
    view.pan_x = view.pan_y = -0.5;  // the room's top left corner in the middle
    // The corner lands on dot 6 of 12 both ways, inside the cell at column 3, row 1. One wall runs
    // right and one down from there; the cells to the left and above lie outside the room and stay
    // blank.
    EXPECT_EQ(draw(room, 6, 3, view),
              (std::vector<std::string>{
                  "      ",
                  "   ⡤⠤⠤",
                  "   ⡇  ",
              }));
}

TEST(map_shading, floors_rank_into_bands_from_the_lowest) {
    using v = std::vector<uint8_t>;
    const struct {
        std::vector<int32_t> floors;
        int bands;
        v expected;
    } cases[] = {
        {{}, 4, {}},
        {{0, 0, 0}, 4, {0, 0, 0}},
        {{0, -1024}, 4, {0, 1}},  // z grows downwards: -1024 is the higher floor
        {{-1024, 0, -2048, 0, 8192}, 4, {2, 1, 3, 1, 0}},
        {{0, -1, -2, -3, -4, -5, -6, -7}, 4, {0, 0, 1, 1, 2, 2, 3, 3}},
        {{0, -1, -2, -3, -4}, 2, {0, 0, 0, 1, 1}},
        {{5, 4, 3, 2, 1}, 9, {0, 0, 1, 2, 3}},  // no more than four bands
        {{5, 4}, 0, {0, 0}},
        {{INT32_MIN, INT32_MAX}, 4, {1, 0}},
    };
    for (const auto& c : cases) {
        std::string floors;
        for (int32_t z : c.floors) floors += std::to_string(z) + " ";
        EXPECT_EQ(map_floor_bands(c.floors, c.bands), c.expected) << floors << "in " << c.bands;
    }
}

TEST(map_shading, band_backgrounds_keep_every_wall_and_mark_readable) {
    using v = std::vector<uint8_t>;
    const struct {
        const char* what;
        attribute colors[preview_color_count];
        v backgrounds;
    } cases[] = {
        // Light red walls keep 2:1 only on black, red and magenta besides the map's blue.
        {"the preview's own colours", {0x1F, 0x1E, 0x1F, 0x10, 0x1F, 0x1C, 0x1E, 0x1A}, {1, 0, 4, 5}},
        {"dark grey walls", {0x1F, 0x1E, 0x1F, 0x10, 0x18, 0x1C, 0x1E, 0x1A}, {1, 0}},
        {"on grey, blue is a band", {0x7F, 0x7E, 0x7F, 0x70, 0x7F, 0x7C, 0x7E, 0x7A}, {7, 0, 1, 4}},
        {"black walls on a black map", {0x0F, 0x0E, 0x0F, 0x00, 0x00, 0x0C, 0x0E, 0x0A}, {0, 4, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(map_band_backgrounds(c.colors), c.backgrounds) << c.what;
}

// The backgrounds of a drawing's cells: '.' the map's blue, 'o' black, 'r' red, 'm' magenta.
std::vector<std::string> band_picture(int width, int height) {
    std::vector<std::string> rows;
    for (int r = 0; r < height; ++r) {
        std::string row;
        for (int c = 0; c < width; ++c) {
            const int bg = screen_attr(c, r) >> 4 & 7;
            row += bg == 1 ? '.' : bg == 0 ? 'o' : bg == 4 ? 'r' : bg == 5 ? 'm' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

struct shaded_drawing : dialog_test {
    std::vector<std::string> draw(const map_data& m, int width, int height, bool braille) {
        map_view view;
        view.shade = true;
        view.braille = braille;
        map_draw(m, 0, 0, width, height, map_preview_colors, view);
        return band_picture(width, height);
    }
};

TEST_F(shaded_drawing, a_raised_inner_square_carries_the_next_band_in_both_cell_kinds) {
    map_data room = map_room_with_platform(1024, 256, 2048);
    map_sprite sprite{};
    sprite.x = sprite.y = 500;  // on the platform
    room.sprites.push_back(sprite);
    // 20 x 20 pixels either way: the inner square is pixels 7.1 to 11.9.
    EXPECT_EQ(draw(room, 20, 10, false),
              (std::vector<std::string>{
                  "....................",
                  "....................",
                  "....................",
                  "....................",
                  "........oooo........",
                  "........oooo........",
                  "....................",
                  "....................",
                  "....................",
                  "....................",
              }));
    EXPECT_EQ(screen_attr(9, 4), 0x0A) << "the sprite's mark keeps its colour on the band";
    EXPECT_EQ(screen_attr(7, 4), map_preview_colors[preview_two_sided])
        << "the platform's wall lies just outside its band";
    EXPECT_EQ(draw(room, 10, 5, true),
              (std::vector<std::string>{
                  "..........",
                  "..........",
                  "....oo....",
                  "..........",
                  "..........",
              }));
    // With every floor at one height there is nothing to shade.
    room.sectors[1].floorz = 0;
    EXPECT_EQ(draw(room, 10, 5, true), std::vector<std::string>(5, ".........."));
}

TEST_F(shaded_drawing, a_sunken_inner_square_is_a_hole_in_the_outer_band) {
    const map_data room = map_room_with_platform(1024, 512, -2048);
    EXPECT_EQ(draw(room, 20, 10, false),
              (std::vector<std::string>{
                  "oooooooooooooooooooo",
                  "oooooooooooooooooooo",
                  "oooooooooooooooooooo",
                  "ooooo..........ooooo",
                  "ooooo..........ooooo",
                  "ooooo..........ooooo",
                  "ooooo..........ooooo",
                  "oooooooooooooooooooo",
                  "oooooooooooooooooooo",
                  "oooooooooooooooooooo",
              }));
    EXPECT_EQ(screen_attr(0, 0), 0x0F) << "the outline keeps its colour on the band";
    EXPECT_EQ(screen_attr(5, 3), map_preview_colors[preview_two_sided]) << "the hole's own wall is in the hole";
}

TEST(map_view_keys, zoom_and_moves_stay_bounded) {
    map_view v;
    // The result is true even when the zoom is already at its limit: it says that the key belongs
    // to the view, not that something changed.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(map_view_key(v, '+'));
    EXPECT_EQ(v.zoom, map_view_max_zoom);
    // Off every edge: however often an arrow is pressed, the centre stays on the map.
    const struct {
        key_code key;
        // A pointer to the member lets one loop check both axes, read below as at.*e.axis.
        double map_view::*axis;
        double bound;
    } edges[] = {{key_left, &map_view::pan_x, -0.5},
                 {key_right, &map_view::pan_x, 0.5},
                 {key_up, &map_view::pan_y, -0.5},
                 {key_down, &map_view::pan_y, 0.5}};
    for (const auto& e : edges) {
        // Works on a copy, so v still has its pan at 0 for the step check after the loop. The copy
        // is at the deepest zoom, where the steps are smallest and the way to an edge takes the
        // most presses.
        map_view at = v;
        for (int i = 0; i < 1000; ++i) map_view_key(at, e.key);
        // Compared exactly, not nearly: the pan has to be set to the bound itself when a step
        // would pass it.
        EXPECT_EQ(at.*e.axis, e.bound) << e.key;
    }
    map_view_key(v, key_right);
    EXPECT_DOUBLE_EQ(v.pan_x, 0.25 / map_view_max_zoom) << "a step is a quarter of what is seen";
    for (int i = 0; i < 10; ++i) map_view_key(v, '-');
    EXPECT_EQ(v.zoom, 1);
    map_view_key(v, '+');
    EXPECT_TRUE(map_view_key(v, '0'));
    EXPECT_EQ(v.zoom, 1);
    EXPECT_EQ(v.pan_x, 0);
    EXPECT_TRUE(map_view_key(v, 'm'));
    EXPECT_FALSE(v.marks);
    // False marks a key the view has no use for. The preview windows below close on such keys and
    // stay open on those the view takes.
    EXPECT_FALSE(map_view_key(v, 'x'));
    EXPECT_FALSE(map_view_key(v, key_esc));
}

// The map follows the pointer cell for cell, in both kinds of cells.
TEST_F(drawing, a_drag_moves_the_map_with_the_pointer_and_back) {
    const map_data rooms = map_grid(4, 4, 512);
    for (const bool braille : {false, true}) {
        SCOPED_TRACE(braille ? "braille" : "half blocks");
        map_view view;
        view.zoom = 2;
        view.braille = braille;
        // Each row as its cells' glyphs.
        using picture = std::vector<std::vector<std::string>>;
        auto draw_now = [&] {
            map_draw(rooms, 0, 0, 60, 20, colours, view);
            picture rows(20);
            for (int r = 0; r < 20; ++r)
                for (int c = 0; c < 60; ++c) rows[static_cast<size_t>(r)].push_back(shown_row(r, c, 1));
            return rows;
        };
        const picture before = draw_now();
        map_view_drag(view, rooms, 60, 20, 20, 5);
        const picture moved = draw_now();
        for (size_t r = 0; r < 15; ++r)
            EXPECT_TRUE(std::equal(before[r].begin(), before[r].begin() + 40, moved[r + 5].begin() + 20))
                << "row " << r;
        map_view_drag(view, rooms, 60, 20, -20, -5);
        EXPECT_EQ(draw_now(), before);
    }
}

TEST(map_view_drag, off_every_edge_it_stops_where_the_arrows_do) {
    const map_data rooms = map_grid(4, 2, 512);
    const struct {
        int columns, rows;
        key_code arrow;  // the key whose view moves the same way
        double map_view::*axis;
    } edges[] = {{10000, 0, key_left, &map_view::pan_x},
                 {-10000, 0, key_right, &map_view::pan_x},
                 {0, 10000, key_up, &map_view::pan_y},
                 {0, -10000, key_down, &map_view::pan_y}};
    for (const int zoom : {1, 8, map_view_max_zoom})
        for (const auto& e : edges) {
            map_view dragged, pressed;
            dragged.zoom = pressed.zoom = zoom;
            for (int i = 0; i < 3; ++i) map_view_drag(dragged, rooms, 40, 10, e.columns, e.rows);
            for (int i = 0; i < 1000; ++i) map_view_key(pressed, e.arrow);
            EXPECT_EQ(dragged.*e.axis, pressed.*e.axis) << zoom << " " << e.arrow;
            EXPECT_EQ(dragged.pan_x + dragged.pan_y, dragged.*e.axis) << "the other axis stays";
        }
    // A map without extent has nothing to move.
    map_data point = rooms;
    point.walls.clear();
    map_view v;
    map_view_drag(v, point, 40, 10, 15, 3);
    EXPECT_EQ(v.pan_x, 0);
    EXPECT_EQ(v.pan_y, 0);
}

TEST(map_preview_facts, lines_say_what_the_map_holds) {
    map_data rooms = map_grid(2, 1, 1024);
    // The shared wall counts twice, once for each room it belongs to, so two square rooms have 8
    // walls and not 7.
    EXPECT_EQ(map_facts_line(rooms), "Version 7  Sectors 2  Walls 8  Sprites 0  Size 2048 x 1024");
    // missing is what art_tiles_missing returns: -1 when there was no art to compare with, which
    // leaves the line at the bare count, 0 when the art holds all the tiles, and otherwise the
    // number to report, with "tile" in the singular for 1.
    struct tiles_case {
        size_t tiles;
        int missing;
        const char* line;
    };
    for (const tiles_case& t : {tiles_case{3, -1, "Tiles 3"}, tiles_case{3, 0, "Tiles 3  needs no art of its own"},
                                tiles_case{40, 37, "Tiles 40  needs art of its own: 37 tiles"},
                                tiles_case{3, 1, "Tiles 3  needs art of its own: 1 tile"}})
        EXPECT_EQ(map_tiles_line(t.tiles, t.missing), t.line);
}

std::string art_header_bytes(int version, int first, int last) {
    // Four 32-bit numbers, low byte first: version, tile count, first and last tile. With first
    // 900 and last 800 the count is -99, and the cast to unsigned keeps the shifts well defined
    // for it. The zeros at the end make the file longer than these 16 bytes.
    std::string b;
    for (int v : {version, last - first + 1, first, last})
        for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF);
    return b + std::string(64, '\0');
}

TEST(art_file, counts_tiles_no_readable_art_file_holds) {
    temp_tree tree;
    tree.write("GAME/TILES000.ART", art_header_bytes(1, 0, 255));
    tree.write("GAME/TILES001.ART", art_header_bytes(1, 256, 511));
    tree.write("GAME/TILES002.ART", art_header_bytes(2, 512, 767));    // not a version the engine reads
    tree.write("GAME/TILES003.ART", art_header_bytes(1, 900, 800));    // no range
    tree.write("GAME/TILESABC.ART", art_header_bytes(1, 1000, 1100));  // not a name the engine opens
    tree.write("GAME/TILES004.ART", std::string("\x01\0\0\0", 4));     // cut short
    tree.mkdir("EMPTY");
    mount_drives("C=" + tree.root());
    // 0, 255, 256 and 511 are the ends of the two good ranges, so both ends belong to a range. The
    // four missing ones are 512, found only in the version 2 file, 850, between the swapped limits
    // 900 and 800, 1000, found only under the wrong name, and 4000, found in none.
    EXPECT_EQ(art_tiles_missing("C:\\GAME\\", {0, 255, 256, 511, 512, 850, 1000, 4000}), 4);
    // With art files present, an empty list gives 0. That differs from the -1 below, which a
    // directory without art and one that does not exist both give.
    EXPECT_EQ(art_tiles_missing("C:\\GAME\\", {}), 0);
    EXPECT_EQ(art_tiles_missing("C:\\EMPTY\\", {1, 2}), -1);
    EXPECT_EQ(art_tiles_missing("C:\\NOWHERE\\", {1, 2}), -1);
    art_header h;
    ASSERT_TRUE(art_read_header("C:\\GAME\\TILES001.ART", h));
    EXPECT_EQ(h.first_tile, 256);
    EXPECT_EQ(h.last_tile, 511);
    EXPECT_FALSE(art_read_header("C:\\GAME\\TILES004.ART", h));
}

// Every host file and its size, to see that nothing was written.
std::string host_listing_of(const temp_tree& tree) {
    std::string names;
    // Directories are listed with size 0, because file_size is meant for files and may throw for a
    // directory.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
        names += e.path().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0) + "\n";
    return names;
}

// Packages made by the real zip.
struct package_test : ::testing::Test {
    temp_tree tree;
    void SetUp() override { mount_drives("C=" + tree.root()); }
    // Runs zip inside SRC, so members are stored under names relative to it, such as
    // maps/first.map. The files must have been written to SRC before the call, and the order of
    // members is their order in the archive.
    void zip(const std::string& archive, const std::vector<std::string>& members, const std::string& options = "") {
        std::string command = "cd '" + tree.host("SRC") + "' && zip -q " + options + " '" + tree.host(archive) + "'";
        for (const auto& m : members) command += " '" + m + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(package_test, the_first_map_comes_out_of_stored_and_deflated_packages) {
    const std::string first = map_file_bytes(map_grid(3, 2, 512));
    tree.write("SRC/README.TXT", std::string(3000, 'r'));
    tree.write("SRC/maps/first.map", first);
    tree.write("SRC/SECOND.MAP", map_file_bytes(map_grid(1, 1, 512)));
    // The text file comes first, so the search has to pass over a member before it finds a map. -9
    // packs with deflate and -0 only stores, which takes the reader through both methods.
    zip("DEFLATE.ZIP", {"README.TXT", "maps/first.map", "SECOND.MAP"}, "-9");
    zip("STORED.ZIP", {"README.TXT", "maps/first.map", "SECOND.MAP"}, "-0");
    for (const char* archive : {"C:\\DEFLATE.ZIP", "C:\\STORED.ZIP"}) {
        SCOPED_TRACE(archive);
        std::vector<uint8_t> bytes;
        std::string name, reason;
        ASSERT_TRUE(zip_first_member(archive, ".MAP", map_max_bytes, bytes, name, reason)) << reason;
        // The search was for .MAP, so the extension is matched without regard to case, and the
        // name comes back as stored, with its directory.
        EXPECT_EQ(name, "maps/first.map");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first);
        // Never more than asked for, whatever the member's size.
        ASSERT_TRUE(zip_first_member(archive, ".MAP", 100, bytes, name, reason)) << reason;
        // A member longer than the limit is cut and the call still succeeds. A caller that needs
        // the whole map has to pass a limit large enough, as map_max_bytes is above. The bytes of
        // the first call have to be replaced, not added to.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first.substr(0, 100));
    }
}

TEST_F(package_test, a_self_extracting_package_is_read_behind_its_program) {
    const std::string map = map_file_bytes(map_grid(1, 1, 512));
    tree.write("SRC/A.MAP", map);
    zip("PLAIN.ZIP", {"A.MAP"});
    // The directory inside the package still gives offsets as if it began at byte 0, so each is
    // now 5000 too small. The reader has to find out this shift and add it.
    tree.write("SFX.ZIP", std::string(5000, 'x') + tree.read("PLAIN.ZIP"));
    std::vector<uint8_t> bytes;
    std::string name, reason;
    ASSERT_TRUE(zip_first_member("C:\\SFX.ZIP", ".MAP", map_max_bytes, bytes, name, reason)) << reason;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), map);
}

TEST_F(package_test, damaged_and_foreign_packages_give_their_reason) {
    tree.write("SRC/README.TXT", "no maps here");
    tree.write("SRC/A.MAP", map_file_bytes(map_grid(4, 4, 512)));
    zip("NOMAP.ZIP", {"README.TXT"});
    zip("GOOD.ZIP", {"A.MAP"}, "-9");
    const std::string good = tree.read("GOOD.ZIP");
    // The deflated data starts behind the 30-byte local header and the name.
    std::string broken = good;
    // A deflate block that begins with 0xFF has both of its type bits set, which is the reserved
    // type, and zlib answers with the message expected below. Overwriting 40 bytes leaves room for
    // extra fields between the name and the data.
    for (size_t i = 30 + 5; i < 30 + 5 + 40; ++i) broken[i] = '\xFF';
    tree.write("BROKEN.ZIP", broken);
    tree.write("CUT.ZIP", "XX" + good.substr(2));  // the directory names an entry that is not there
    tree.write("TEXT.ZIP", "PK is what this file says, but it is only text, and long enough for a record.");
    struct bad {
        const char* path;
        const char* reason;
    };
    for (const bad& b : {bad{"C:\\NOMAP.ZIP", "no .MAP file in the package"}, bad{"C:\\TEXT.ZIP", "not a zip package"},
                         bad{"C:\\BROKEN.ZIP", "damaged package: A.MAP cannot be unpacked (invalid block type)"},
                         bad{"C:\\CUT.ZIP", "damaged package: the entry of A.MAP is missing"}}) {
        SCOPED_TRACE(b.path);
        std::vector<uint8_t> bytes;
        std::string name, reason;
        EXPECT_FALSE(zip_first_member(b.path, ".MAP", map_max_bytes, bytes, name, reason));
        EXPECT_EQ(reason, b.reason);
        // Holds for the broken package too, where unpacking had already begun: a failed call hands
        // out no partial data.
        EXPECT_TRUE(bytes.empty());
    }
}

struct preview_window : dialog_test {
    temp_tree tree;
    void SetUp() override {
        dialog_test::SetUp();
        mount_drives("C=" + tree.root());
        // Set after the base class has done its own set-up. The list of frames is global and
        // outlives a test, so it is emptied here as well.
        key_poll_hook = text_frame_poll;
        text_frames.clear();
    }
    void TearDown() override {
        // The game path is global state. Left set, it would add an art count to later tests, and
        // the package test expects none.
        map_preview_set_game_path(nullptr, 0);
        dialog_test::TearDown();
    }
    // The screen while the preview waited for its first key.
    std::string shown(const char* path, key_code close = key_esc) {
        // The key has to be queued before map_preview is called, because that returns only after a
        // key has closed it.
        scripted_keys keys{close};
        map_preview(path);
        EXPECT_EQ(keys.left(), 0u);
        return text_frames.empty() ? "" : text_frames.front();
    }
};

TEST_F(preview_window, shows_the_map_its_facts_and_closes_on_any_key) {
    tree.write("GAME/DUKE3D.EXE", "MZ");
    tree.write("GAME/TILES000.ART", art_header_bytes(1, 0, 1));  // holds tiles 0 and 1, not 2
    tree.write("MAPS/ROOMS.MAP", map_file_bytes(map_grid(2, 1, 1024)));
    char game[88] = "C:\\GAME\\DUKE3D.EXE";
    map_preview_set_game_path(game, sizeof game);
    // Taken once before the loop, so each of the three runs has to put the screen back exactly; a
    // trace left by one would also fail the next.
    const std::vector<uint8_t> before = memory();
    for (key_code close : {key_esc, key_code{'x'}, key_enter}) {
        text_frames.clear();
        const std::string frame = shown("C:\\MAPS\\ROOMS.MAP", close);
        EXPECT_NE(frame.find("ROOMS.MAP"), std::string::npos) << frame;
        EXPECT_NE(text_frame_line(frame, 21).find("Version 7  Sectors 2  Walls 8  Sprites 0  Size 2048 x 1024"),
                  std::string::npos)
            << frame;
        EXPECT_NE(text_frame_line(frame, 22).find("Tiles 3  needs art of its own: 1 tile"), std::string::npos) << frame;
        EXPECT_NE(frame.find('\xDB'), std::string::npos);
        EXPECT_EQ(memory(), before) << "the screen under the window is back";
        EXPECT_EQ(top_window, nullptr);
    }
}

TEST_F(preview_window, the_title_names_the_file_behind_an_alias) {
    tree.write("MAPS/the big city.map", map_file_bytes(map_grid(1, 1, 512)));
    std::string dos;
    // Turns the host path into the DOS path the preview takes. The long name has no DOS form of
    // its own, so it gets an alias, and the title shows that with the real name in brackets.
    ASSERT_TRUE(host_to_dos(tree.host("MAPS/the big city.map"), dos));
    const std::string frame = shown(dos.c_str());
    EXPECT_NE(frame.find(dos_alias("the big city.map") + " (the big city.map)"), std::string::npos) << frame;
}

TEST_F(preview_window, the_wheel_zooms_and_keys_of_the_view_keep_it_open) {
    tree.write("A.MAP", map_file_bytes(map_grid(4, 4, 512)));
    // One frame is taken for each key waited for, before that key acts: frame 0 is the whole map,
    // frame 1 follows the wheel, frame 2 Left, and frame 5 follows '0', while the preview waits
    // for Esc.
    scripted_keys keys{wheel_turn(true), key_left, wheel_turn(false), key_right, '0', key_esc};
    map_preview("C:\\A.MAP");
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(text_frames.size(), 6u);
    EXPECT_NE(text_frames[1], text_frames[0]) << "the wheel zooms in";
    EXPECT_NE(text_frames[2], text_frames[1]) << "Left moves";
    EXPECT_EQ(text_frames[5], text_frames[0]) << "0 shows the whole map again";
}

TEST_F(preview_window, a_drag_grips_the_map_moves_it_and_lets_go) {
    tree.write("A.MAP", map_file_bytes(map_grid(4, 4, 512)));
    // Zoomed in twice first, so that 20 columns stay inside the limits.
    scripted_keys keys{'+',
                       '+',
                       drag_to(50, 10),
                       click_at(40, 10),
                       drag_to(50, 10),
                       drag_to(60, 10),
                       release_at(60, 10),
                       drag_to(20, 10),
                       click_at(60, 10),
                       drag_to(40, 10),
                       key_esc};
    map_preview("C:\\A.MAP");
    EXPECT_EQ(keys.left(), 0u) << "only Esc closed it";
    ASSERT_EQ(text_frames.size(), 11u);
    const std::vector<std::string> f(text_frames.begin() + 2, text_frames.end());
    EXPECT_EQ(f[1], f[0]) << "a move before any press does nothing";
    EXPECT_EQ(f[2], f[0]) << "the press grips";
    EXPECT_NE(f[3], f[0]) << "a move takes the map along";
    EXPECT_NE(f[4], f[3]);
    EXPECT_EQ(f[6], f[4]) << "after the release a move does nothing";
    EXPECT_EQ(f[8], f[0]) << "20 columns there and 20 back";
}

std::string tall_frame;
// Keeps the first frame only, with as many rows as the screen has at that moment, and then passes
// on to poll_key so that the scripted key still arrives. tall_frame has to be emptied before each
// run, or the old picture stays.
key_code capture_tall_frame() {
    if (tall_frame.empty()) tall_frame = screen_text(screen_rows());
    return poll_key();
}

// The preview takes the terminal's height; a 25-line terminal keeps the 80 x 25 layout.
TEST_F(preview_window, takes_the_height_of_the_terminal) {
    // Takes the place of the hook from SetUp, so the picture is read from tall_frame and the
    // result of shown is not used.
    key_poll_hook = capture_tall_frame;
    tree.write("A.MAP", map_file_bytes(map_grid(2, 2, 512)));
    // The facts stand four rows above the terminal's height: 25 gives 21, 40 gives 36 and 60 gives
    // 56. For 150 lines they are in row 96 and not 146, so the preview grows to 100 rows and no
    // further.
    const struct { int lines, facts_row; } sizes[] = {{25, 21}, {40, 36}, {60, 56}, {150, 96}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.lines);
        video_set_terminal_lines(size.lines);
        tall_frame.clear();
        shown("C:\\A.MAP");
        const std::string& frame = tall_frame;
        EXPECT_NE(text_frame_line(frame, size.facts_row).find("Version 7  Sectors 4"), std::string::npos) << frame;
        EXPECT_EQ(screen_rows(), 25) << "the screen is 25 rows again after it";
    }
    // The terminal height is a global setting, so it is put back for the tests that follow.
    video_set_terminal_lines(25);
}

// The video memory, its columns and rows while the preview waited for its first key.
struct wide_look {
    std::vector<uint8_t> cells;
    int columns = 0, rows = 0;
};
wide_look wide_frame;
key_code capture_wide_frame() {
    if (wide_frame.cells.empty()) wide_frame = {dialog_test::memory(), screen_columns(), screen_rows()};
    return poll_key();
}

// The preview takes the whole terminal (at most 255 x 100): the frame on its edges, the walls of
// a map six times wider than tall over the whole inner width and centred in the height, the
// facts under them; the 80 x 25 screen under it comes back byte for byte.
TEST_F(preview_window, takes_the_whole_terminal) {
    key_poll_hook = capture_wide_frame;
    tree.write("A.MAP", map_file_bytes(map_grid(6, 1, 512)));
    fill_screen_pattern('a', 23, 0x3E);
    const std::vector<uint8_t> before = memory();
    const struct {
        int columns, lines, shown_columns, shown_rows;
    } sizes[] = {{80, 25, 80, 25}, {120, 40, 120, 40}, {200, 60, 200, 60}, {300, 150, 255, 100}};
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.columns) + "x" + std::to_string(size.lines);
        const terminal_size terminal(size.columns, size.lines);
        wide_frame = {};
        shown("C:\\A.MAP");
        const wide_look& look = wide_frame;
        ASSERT_FALSE(look.cells.empty()) << what;
        EXPECT_EQ(look.columns, size.shown_columns) << what;
        EXPECT_EQ(look.rows, size.shown_rows) << what;
        auto ch = [&](int x, int y) { return look.cells[static_cast<size_t>(video_offset(x, y))]; };
        auto attr = [&](int x, int y) { return look.cells[static_cast<size_t>(video_offset(x, y) + 1)]; };
        // Wider than 80 columns it takes every row; at 80 it sits inside the main screen's frame rows.
        const int margin = look.columns > 80 ? 0 : 1;
        const int right = look.columns - 1, top = margin, bottom = look.rows - 1 - margin;
        // The frame, cell by cell (the title sits in the top edge).
        EXPECT_EQ(ch(0, top), 0xC9) << what;
        EXPECT_EQ(ch(right, top), 0xBB) << what;
        EXPECT_EQ(ch(0, bottom), 0xC8) << what;
        EXPECT_EQ(ch(right, bottom), 0xBC) << what;
        int bad_edge = 0;
        for (int x = 1; x < right; ++x)
            bad_edge += ch(x, bottom) != 0xCD || attr(x, bottom) != map_preview_colors[preview_border];
        for (int y = top + 1; y < bottom; ++y)
            bad_edge +=
                ch(0, y) != 0xBA || ch(right, y) != 0xBA || attr(right, y) != map_preview_colors[preview_border];
        EXPECT_EQ(bad_edge, 0) << what;
        // Nothing beyond the frame changed: the rows above and below it, the unseen columns.
        int outside = 0;
        for (int x = 0; x < video_stride && margin; ++x)
            outside += std::memcmp(&look.cells[video_offset(x, 0)], &before[video_offset(x, 0)], 2) != 0 ||
                std::memcmp(&look.cells[video_offset(x, look.rows - 1)], &before[video_offset(x, look.rows - 1)], 2) !=
                    0;
        for (int y = 0; y < look.rows; ++y)
            for (int x = look.columns; x < video_stride; ++x)
                outside += std::memcmp(&look.cells[video_offset(x, y)], &before[video_offset(x, y)], 2) != 0;
        EXPECT_EQ(outside, 0) << what;
        // The walls' span: the whole inner width, centred between the drawing's top and bottom.
        const int map_top = top + 1, map_rows = bottom - top - 3;
        int first_column = video_stride, last_column = -1, first_row = -1, last_row = -1;
        for (int y = map_top; y < map_top + map_rows; ++y)
            for (int x = 1; x < right; ++x) {
                if (ch(x, y) == ' ') continue;
                first_column = std::min(first_column, x), last_column = std::max(last_column, x);
                if (first_row < 0) first_row = y;
                last_row = y;
            }
        EXPECT_EQ(first_column, 1) << what;
        EXPECT_EQ(last_column, right - 1) << what;
        const int above = first_row - map_top, below = map_top + map_rows - 1 - last_row;
        EXPECT_LE(std::abs(above - below), 1) << what << ": " << above << " rows above, " << below << " below";
        EXPECT_GT(above, 0) << what;
        std::string facts;
        for (int x = 1; x < 40; ++x) facts += static_cast<char>(ch(x, bottom - 2));
        EXPECT_EQ(facts.find(" Version 7  Sectors 6  Walls 24"), 0u) << what << ": " << facts;
        // Closed: the 80 x 25 screen as it was, byte for byte.
        EXPECT_EQ(screen_columns(), 80) << what;
        EXPECT_EQ(screen_rows(), 25) << what;
        EXPECT_EQ(bios_columns(), 80) << what;
        EXPECT_TRUE(memory() == before) << what << ": the screen under the preview is back";
    }
}

std::vector<std::string> whole_frames;  // the whole screen at each key read
key_code capture_whole_frames() {
    const key_code key = poll_key();
    if (key) whole_frames.push_back(screen_text(screen_rows()));
    return key;
}

// A resize while the preview is open draws it again at the new height with the same view: what a
// preview opened at that size shows after the same keys.
TEST_F(preview_window, a_resize_redraws_it_at_the_new_height_with_the_view_kept) {
    key_poll_hook = capture_whole_frames;
    tree.write("A.MAP", map_file_bytes(map_grid(4, 4, 512)));
    video_set_terminal_lines(40);
    whole_frames.clear();
    {
        scripted_keys keys{'+', key_left, key_esc};
        map_preview("C:\\A.MAP");
    }
    ASSERT_EQ(whole_frames.size(), 3u);
    const std::string opened_at_40 = whole_frames[2];
    EXPECT_NE(text_frame_line(opened_at_40, 36).find("Version 7  Sectors 16"), std::string::npos) << opened_at_40;

    video_set_terminal_lines(25);
    whole_frames.clear();
    {
        scripted_keys keys{'+', key_left, resize_to(40), key_right, resize_to(25), key_esc};
        map_preview("C:\\A.MAP");
        EXPECT_EQ(keys.left(), 0u) << "a resize closes nothing";
    }
    ASSERT_EQ(whole_frames.size(), 4u);
    EXPECT_EQ(whole_frames[2], opened_at_40) << "zoomed in and moved left, at 40 lines";
    EXPECT_EQ(whole_frames[3], whole_frames[1]) << "zoomed in and centred again, at 25 lines";
    EXPECT_EQ(screen_rows(), 25);
}

TEST_F(preview_window, a_package_shows_its_first_map) {
    tree.write("SRC/E1L9.MAP", map_file_bytes(map_grid(3, 3, 512)));
    tree.write("SRC/INFO.TXT", "text");
    // INFO.TXT is packed first, so the map shown is the first map and not the first member.
    const std::string command =
        "cd '" + tree.host("SRC") + "' && zip -q '" + tree.host("PACK.ZIP") + "' INFO.TXT E1L9.MAP";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string frame = shown("C:\\PACK.ZIP");
    EXPECT_NE(frame.find("PACK.ZIP: E1L9.MAP"), std::string::npos) << frame;
    EXPECT_NE(frame.find("Sectors 9  Walls 36"), std::string::npos) << frame;
    EXPECT_NE(frame.find("Tiles 3"), std::string::npos) << frame;  // no game path: no art count
    EXPECT_EQ(frame.find("art of its own"), std::string::npos) << frame;
}

TEST_F(preview_window, bad_input_shows_why_and_writes_nothing) {
    std::string cut = map_file_bytes(map_grid(2, 2, 512));
    // A map without sprites ends with its 2-byte sprite count. Taking 10 bytes removes that and
    // the last 8 bytes of the last wall, hence "cut short in the walls" below.
    cut.resize(cut.size() - 10);
    tree.write("TEXT.MAP", "// a map of another engine, in text\r\n");
    tree.write("CUT.MAP", cut);
    tree.write("SRC/BAD.MAP", "not a map either, but packed like one");
    tree.write("SRC/E1L1.MAP", map_file_bytes(map_grid(2, 2, 512)));
    const std::string command = "cd '" + tree.host("SRC") + "' && zip -q '" + tree.host("BADMAP.ZIP") +
        "' BAD.MAP && zip -q -0 '" + tree.host("FLIPPED.ZIP") + "' E1L1.MAP";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string flipped = tree.read("FLIPPED.ZIP");
    // The map was stored with -0, so there is no packed stream that could fail. A flipped bit
    // changes no length either, and the checksum is what gives it away.
    flipped[30 + 8 + 100] ^= 1;  // a byte of the stored map, past its local header, name and extra fields
    tree.write("FLIPPED.ZIP", flipped);
    // Taken after the last fixture is written and before the first preview, so a difference at the
    // end comes from the previews.
    const std::string files_before = host_listing_of(tree);
    struct bad {
        const char* path;
        const char* reason;
    };
    // The odd versions are the first four bytes of the text read as a number, low byte first: "//
    // a" is 0x61202F2F, or 1629499183, and "not " is 0x20746F6E, or 544501614.
    for (const bad& b :
         {bad{"C:\\TEXT.MAP", "not a map file (version 1629499183)"}, bad{"C:\\CUT.MAP", "cut short in the walls"},
          bad{"C:\\BADMAP.ZIP", "not a map file (version 544501614)"}, bad{"C:\\NONE.MAP", "No such file or directory"},
          bad{"C:\\FLIPPED.ZIP", "damaged package: E1L1.MAP fails its CRC check"}, bad{"", "no map file given"}}) {
        SCOPED_TRACE(b.path);
        text_frames.clear();
        const std::string frame = shown(b.path);
        EXPECT_NE(text_frame_line(frame, 21).find("This file cannot be shown:"), std::string::npos) << frame;
        EXPECT_NE(text_frame_line(frame, 22).find(b.reason), std::string::npos) << frame;
    }
    EXPECT_EQ(host_listing_of(tree), files_before);
}

TEST_F(preview_window, alt_f7_recolours_it_and_f1_shows_its_help) {
    tree.write("A.MAP", map_file_bytes(map_grid(1, 1, 512)));
    help_topic asked = 0;
    on_help = [&](help_topic t) { asked = t; };
    color_setup_topics[0] = 1;
    color_setup_topics[1] = 2;
    // F1, then Alt-F7: the colour list opens on "Border"; Enter opens the palette, Right picks the
    // next colour, Enter takes it, Esc leaves the list; Esc closes the preview.
    const attribute border = map_preview_colors[preview_border];
    scripted_keys keys{key_f1, color_key, key_enter, key_right, key_enter, key_esc, key_esc};
    map_preview("C:\\A.MAP");
    EXPECT_EQ(asked, 690);
    EXPECT_NE(map_preview_colors[preview_border], border);
    // The colour table is global, so the changed entry is put back for later tests.
    map_preview_colors[preview_border] = border;
}

}  // namespace

namespace {

// What the picker said about its label at its first key.
bool label_seen = false;
// These are globals because the key hook is a plain function and cannot capture. They keep their
// values after a pick, which the click test uses to aim its second run.
int label_row = 0, label_first = 0, label_last = 0;
// Asks again at each key until the picker reports a label, and then keeps that first answer.
// Returning 0 leaves the key to the picker, as the tests need.
unsigned ask_label(key_code, char*, dir_entry*) {
    if (!label_seen) label_seen = dir_pick_preview_label_area(&label_row, &label_first, &label_last);
    return 0;
}

struct picker_preview : preview_window {
    // Runs a picker on C:\ (A.MAP, B.TXT, PACK.ZIP and a directory) with the keys, Esc at the end.
    void pick(bool preview, std::initializer_list<key_code> keys) {
        dir_pick_options options;
        options.preview = preview;
        options.key_hook = ask_label;
        label_seen = false;
        scripted_keys script(keys);
        // This Esc ends the picker. Each preview that the keys open needs an Esc of its own in the
        // list, or this one would close the preview and leave the picker without a key.
        script.push(key_esc);
        char path[path_buf_size] = "C:\\*.*";
        EXPECT_EQ(dir_pick("Pick", path, "*.*", 0, 7, options), key_esc);
        EXPECT_EQ(script.left(), 0u);
    }
};

TEST_F(picker_preview, the_key_previews_maps_and_packages_under_the_bar) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    tree.write("B.TXT", "text");
    // A directory whose name ends like a map: the extension alone must not be enough to open a
    // preview.
    tree.mkdir("DIR.MAP");
    tree.write("SRC/IN.MAP", map_file_bytes(map_grid(1, 1, 512)));
    ASSERT_EQ(std::system(("cd '" + tree.host("SRC") + "' && zip -q ../PACK.ZIP IN.MAP").c_str()), 0);
    // A letter puts the bar on the entry; Esc closes a preview, the last Esc the picker.
    pick(true,
         {'A', map_preview_key, key_esc, 'B', map_preview_key, 'D', map_preview_key, 'P', map_preview_key, key_esc});
    // text_frames holds the picker's own screens as well, so the previews are picked out by a word
    // from their facts line. Each preview waits for one key, its Esc, and so adds one frame.
    std::vector<std::string> previews;
    for (const std::string& f : text_frames)
        if (f.find("Sectors") != std::string::npos) previews.push_back(f);
    ASSERT_EQ(previews.size(), 2u);  // nothing for the text file and the directory
    EXPECT_NE(previews[0].find("Sectors 2  Walls 8"), std::string::npos);
    EXPECT_NE(previews[1].find("PACK.ZIP: IN.MAP"), std::string::npos);

    // The label sits where the picker says, on the bottom of its frame, while it is open.
    const std::string frame = text_frames.front();
    ASSERT_TRUE(label_seen);
    // label_last is the label's last column and not the one after it, hence the + 1 in the length.
    EXPECT_EQ(text_frame_line(frame, label_row)
                  .substr(static_cast<size_t>(label_first), static_cast<size_t>(label_last - label_first + 1)),
              " Ctrl-P:Preview ");
    // 0xCD is the double horizontal line in CP437, so the frame goes on directly to the left of
    // the label.
    EXPECT_EQ(static_cast<uint8_t>(text_frame_line(frame, label_row)[static_cast<size_t>(label_first - 1)]), 0xCD);
    int row, first, last;
    EXPECT_FALSE(dir_pick_preview_label_area(&row, &first, &last)) << "gone with the picker";
}

TEST_F(picker_preview, a_click_on_the_label_is_the_key) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    // A first run only to learn where the label is; its frames are dropped before the run that
    // counts.
    pick(true, {'A'});
    ASSERT_TRUE(label_seen);
    text_frames.clear();
    // The first click opens the preview and Esc closes it. The second is one column past the
    // label's end, and if that opened a preview too, the count below would be 2.
    pick(true, {'A', click_at(label_first, label_row), key_esc, click_at(label_last + 1, label_row)});
    int previews = 0;
    for (const std::string& f : text_frames) previews += f.find("Sectors 2  Walls 8") != std::string::npos;
    EXPECT_EQ(previews, 1) << "the label opens it, the frame beside the label does nothing";
}

TEST_F(picker_preview, pickers_without_it_show_no_label_and_ignore_the_key) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    // The picker gets the preview key and then Esc. Had the key opened a preview, that Esc would
    // have closed the preview and not the picker.
    pick(false, {map_preview_key});
    EXPECT_FALSE(label_seen);
    for (const std::string& f : text_frames) {
        EXPECT_EQ(f.find("Sectors"), std::string::npos);
        EXPECT_EQ(f.find("Preview"), std::string::npos);
    }
}

}  // namespace

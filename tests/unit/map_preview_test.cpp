// The map preview: the drawing cell by cell, the facts, the art count, packages and bad input.
#include "forms/map_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        map_draw(m, 0, 0, width, height, colours);
        std::vector<std::string> rows;
        for (int r = 0; r < height; ++r) rows.push_back(screen_row(r, 0, width));
        return rows;
    }
    void expect_picture(const std::vector<std::string>& rows, const std::vector<std::string>& picture) {
        ASSERT_EQ(rows.size(), picture.size());
        for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], cp437(picture[r])) << "row " << r;
    }
};

TEST_F(drawing, one_square_room_fills_the_height_and_is_centred) {
    const map_data room = map_grid(1, 1, 1024);  // the player in the middle, facing east
    expect_picture(draw(room, 10, 5),
                   {
                       "#^^^^^^^^#",
                       "#        #",
                       "#    >   #",
                       "#        #",
                       "#________#",
                   });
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
    for (const facing f : {facing{0, 0x1A}, facing{512, 0x19}, facing{1024, 0x1B}, facing{1536, 0x18},
                           facing{2047, 0x1A}, facing{-512, 0x18}, facing{700, 0x19}}) {
        map_data room = map_grid(1, 1, 1024);
        room.start_angle = f.angle;
        draw(room, 10, 5);
        EXPECT_EQ(static_cast<uint8_t>(screen_row(2, 5, 1)[0]), f.arrow) << f.angle;
    }
}

TEST_F(drawing, maps_without_extent_stay_inside_the_area) {
    map_data none = map_grid(1, 1, 1024);
    none.walls.clear();
    none.sectors.clear();
    auto rows = draw(none, 6, 3);
    EXPECT_EQ(rows[1], std::string("   ") + '\x1A' + "  ");  // the start alone, in the middle
    EXPECT_EQ(rows[0], "      ");
    // A map far from the origin with the start far outside it: both fit.
    map_data far = map_grid(1, 1, 1024);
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
        const int i = row * video_columns + c;
        const bool own = wide && wide[i].code_point && wide[i].ch == cells[i * 2] && wide[i].attr == cells[i * 2 + 1];
        char utf8[4];
        out.append(utf8,
                   static_cast<size_t>(utf8_encode(own ? wide[i].code_point : cp437_to_unicode(cells[i * 2]), utf8)));
    }
    return out;
}

struct braille_drawing : dialog_test {
    std::vector<std::string> draw(const map_data& m, int width, int height, map_view view) {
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
    EXPECT_EQ(draw(rooms, 12, 3, view),
              (std::vector<std::string>{
                  "      ⡇     ",
                  "→     ⡇     ",
                  "      ⡇     ",
              }));
    // Without the marks the start is gone; what is drawn over a braille cell shows as itself.
    view.marks = false;
    draw(rooms, 12, 3, view);
    EXPECT_EQ(shown_row(1, 0, 1), " ");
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
    EXPECT_EQ(screen_row(0, 1, 1), "\xF9");
    EXPECT_EQ(screen_attr(1, 0), colours[preview_sprite]);
    // The deepest zoom puts the ends of the walls far off the area: only what is inside is drawn.
    view.zoom = map_view_max_zoom;
    view.pan_x = view.pan_y = -0.5;  // the room's top left corner in the middle
    EXPECT_EQ(draw(room, 6, 3, view),
              (std::vector<std::string>{
                  "      ",
                  "   ⡤⠤⠤",
                  "   ⡇  ",
              }));
}

TEST(map_view_keys, zoom_and_moves_stay_bounded) {
    map_view v;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(map_view_key(v, '+'));
    EXPECT_EQ(v.zoom, map_view_max_zoom);
    // Off every edge: however often an arrow is pressed, the centre stays on the map.
    const struct {
        key_code key;
        double map_view::*axis;
        double bound;
    } edges[] = {{key_left, &map_view::pan_x, -0.5},
                 {key_right, &map_view::pan_x, 0.5},
                 {key_up, &map_view::pan_y, -0.5},
                 {key_down, &map_view::pan_y, 0.5}};
    for (const auto& e : edges) {
        map_view at = v;
        for (int i = 0; i < 1000; ++i) map_view_key(at, e.key);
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
    EXPECT_FALSE(map_view_key(v, 'x'));
    EXPECT_FALSE(map_view_key(v, key_esc));
}

TEST(map_preview_facts, lines_say_what_the_map_holds) {
    map_data rooms = map_grid(2, 1, 1024);
    EXPECT_EQ(map_facts_line(rooms), "Version 7  Sectors 2  Walls 8  Sprites 0  Size 2048 x 1024");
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
    EXPECT_EQ(art_tiles_missing("C:\\GAME\\", {0, 255, 256, 511, 512, 850, 1000, 4000}), 4);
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
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
        names += e.path().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0) + "\n";
    return names;
}

// Packages made by the real zip.
struct package_test : ::testing::Test {
    temp_tree tree;
    void SetUp() override { mount_drives("C=" + tree.root()); }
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
    zip("DEFLATE.ZIP", {"README.TXT", "maps/first.map", "SECOND.MAP"}, "-9");
    zip("STORED.ZIP", {"README.TXT", "maps/first.map", "SECOND.MAP"}, "-0");
    for (const char* archive : {"C:\\DEFLATE.ZIP", "C:\\STORED.ZIP"}) {
        SCOPED_TRACE(archive);
        std::vector<uint8_t> bytes;
        std::string name, reason;
        ASSERT_TRUE(zip_first_member(archive, ".MAP", map_max_bytes, bytes, name, reason)) << reason;
        EXPECT_EQ(name, "maps/first.map");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first);
        // Never more than asked for, whatever the member's size.
        ASSERT_TRUE(zip_first_member(archive, ".MAP", 100, bytes, name, reason)) << reason;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first.substr(0, 100));
    }
}

TEST_F(package_test, a_self_extracting_package_is_read_behind_its_program) {
    const std::string map = map_file_bytes(map_grid(1, 1, 512));
    tree.write("SRC/A.MAP", map);
    zip("PLAIN.ZIP", {"A.MAP"});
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
        EXPECT_TRUE(bytes.empty());
    }
}

struct preview_window : dialog_test {
    temp_tree tree;
    void SetUp() override {
        dialog_test::SetUp();
        mount_drives("C=" + tree.root());
        key_poll_hook = text_frame_poll;
        text_frames.clear();
    }
    void TearDown() override {
        map_preview_set_game_path(nullptr, 0);
        dialog_test::TearDown();
    }
    // The screen while the preview waited for its first key.
    std::string shown(const char* path, key_code close = key_esc) {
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
    ASSERT_TRUE(host_to_dos(tree.host("MAPS/the big city.map"), dos));
    const std::string frame = shown(dos.c_str());
    EXPECT_NE(frame.find(dos_alias("the big city.map") + " (the big city.map)"), std::string::npos) << frame;
}

TEST_F(preview_window, the_wheel_zooms_and_keys_of_the_view_keep_it_open) {
    tree.write("A.MAP", map_file_bytes(map_grid(4, 4, 512)));
    scripted_keys keys{wheel_turn(true), key_left, wheel_turn(false), key_right, '0', key_esc};
    map_preview("C:\\A.MAP");
    EXPECT_EQ(keys.left(), 0u);
    ASSERT_EQ(text_frames.size(), 6u);
    EXPECT_NE(text_frames[1], text_frames[0]) << "the wheel zooms in";
    EXPECT_NE(text_frames[2], text_frames[1]) << "Left moves";
    EXPECT_EQ(text_frames[5], text_frames[0]) << "0 shows the whole map again";
}

std::string tall_frame;
key_code capture_tall_frame() {
    if (tall_frame.empty()) tall_frame = screen_text(screen_rows());
    return poll_key();
}

// The preview takes the terminal's height; a 25-line terminal keeps the 80 x 25 layout.
TEST_F(preview_window, takes_the_height_of_the_terminal) {
    key_poll_hook = capture_tall_frame;
    tree.write("A.MAP", map_file_bytes(map_grid(2, 2, 512)));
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
    video_set_terminal_lines(25);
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
    cut.resize(cut.size() - 10);
    tree.write("TEXT.MAP", "// a map of another engine, in text\r\n");
    tree.write("CUT.MAP", cut);
    tree.write("SRC/BAD.MAP", "not a map either, but packed like one");
    tree.write("SRC/E1L1.MAP", map_file_bytes(map_grid(2, 2, 512)));
    const std::string command = "cd '" + tree.host("SRC") + "' && zip -q '" + tree.host("BADMAP.ZIP") +
        "' BAD.MAP && zip -q -0 '" + tree.host("FLIPPED.ZIP") + "' E1L1.MAP";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string flipped = tree.read("FLIPPED.ZIP");
    flipped[30 + 8 + 100] ^= 1;  // a byte of the stored map, past its local header, name and extra fields
    tree.write("FLIPPED.ZIP", flipped);
    const std::string files_before = host_listing_of(tree);
    struct bad {
        const char* path;
        const char* reason;
    };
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
    map_preview_colors[preview_border] = border;
}

}  // namespace

namespace {

// What the picker said about its label at its first key.
bool label_seen = false;
int label_row = 0, label_first = 0, label_last = 0;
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
        script.push(key_esc);
        char path[path_buf_size] = "C:\\*.*";
        EXPECT_EQ(dir_pick("Pick", path, "*.*", 0, 7, options), key_esc);
        EXPECT_EQ(script.left(), 0u);
    }
};

TEST_F(picker_preview, the_key_previews_maps_and_packages_under_the_bar) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    tree.write("B.TXT", "text");
    tree.mkdir("DIR.MAP");
    tree.write("SRC/IN.MAP", map_file_bytes(map_grid(1, 1, 512)));
    ASSERT_EQ(std::system(("cd '" + tree.host("SRC") + "' && zip -q ../PACK.ZIP IN.MAP").c_str()), 0);
    // A letter puts the bar on the entry; Esc closes a preview, the last Esc the picker.
    pick(true,
         {'A', map_preview_key, key_esc, 'B', map_preview_key, 'D', map_preview_key, 'P', map_preview_key, key_esc});
    std::vector<std::string> previews;
    for (const std::string& f : text_frames)
        if (f.find("Sectors") != std::string::npos) previews.push_back(f);
    ASSERT_EQ(previews.size(), 2u);  // nothing for the text file and the directory
    EXPECT_NE(previews[0].find("Sectors 2  Walls 8"), std::string::npos);
    EXPECT_NE(previews[1].find("PACK.ZIP: IN.MAP"), std::string::npos);

    // The label sits where the picker says, on the bottom of its frame, while it is open.
    const std::string frame = text_frames.front();
    ASSERT_TRUE(label_seen);
    EXPECT_EQ(text_frame_line(frame, label_row)
                  .substr(static_cast<size_t>(label_first), static_cast<size_t>(label_last - label_first + 1)),
              " Ctrl-P:Preview ");
    EXPECT_EQ(static_cast<uint8_t>(text_frame_line(frame, label_row)[static_cast<size_t>(label_first - 1)]), 0xCD);
    int row, first, last;
    EXPECT_FALSE(dir_pick_preview_label_area(&row, &first, &last)) << "gone with the picker";
}

TEST_F(picker_preview, a_click_on_the_label_is_the_key) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    pick(true, {'A'});
    ASSERT_TRUE(label_seen);
    text_frames.clear();
    pick(true, {'A', click_at(label_first, label_row), key_esc, click_at(label_last + 1, label_row)});
    int previews = 0;
    for (const std::string& f : text_frames) previews += f.find("Sectors 2  Walls 8") != std::string::npos;
    EXPECT_EQ(previews, 1) << "the label opens it, the frame beside the label does nothing";
}

TEST_F(picker_preview, pickers_without_it_show_no_label_and_ignore_the_key) {
    tree.write("A.MAP", map_file_bytes(map_grid(2, 1, 512)));
    pick(false, {map_preview_key});
    EXPECT_FALSE(label_seen);
    for (const std::string& f : text_frames) {
        EXPECT_EQ(f.find("Sectors"), std::string::npos);
        EXPECT_EQ(f.find("Preview"), std::string::npos);
    }
}

}  // namespace

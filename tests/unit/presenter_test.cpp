/*
 * Checks the bytes frame_writer sends to a terminal for a screen held as character and attribute
 * pairs. Short updates are compared byte by byte; larger ones are fed to a terminal emulator,
 * whose cells are then compared with the screen. The writer remembers the last frame and sends the
 * difference, so the renders within a test build on each other and an emulator must get every
 * output in order. Further tests cover scrolling, centring, resizing and wide glyphs, and how the
 * terminal's description and the locale variables choose colours and character set.
 */
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/frame_writer.h"
#include "platform/pc_colours.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "tests/unit/support/term_emulator.h"

namespace {

// A screen of cells, as video memory holds them (rows video_stride cells apart).
struct cells {
    // Sized for the largest screen, so a test can render 25 rows and then 50 from the same cells.
    uint8_t bytes[video_stride * video_max_rows * 2];
    explicit cells(uint8_t ch = ' ', uint8_t attr = 7) {
        for (int i = 0; i < video_stride * video_max_rows; ++i) {
            bytes[i * 2] = ch;
            bytes[i * 2 + 1] = attr;
        }
    }
    // Column comes first here, while the emulator's cell() takes the row first. Nothing checks the
    // range: the position must lie within video_stride columns and video_max_rows rows.
    void put(int column, int row, uint8_t ch, uint8_t attr) {
        bytes[video_offset(column, row)] = ch;
        bytes[video_offset(column, row) + 1] = attr;
    }
};

TEST(presenter, a_one_cell_change_sends_a_short_update) {
    frame_writer writer;
    writer.resize(25, 80);
    cells screen;
    std::string first, second, third;
    writer.render(screen.bytes, 25, 80, {}, first);
    // 80 x 25 is 2000 cells, and a whole frame needs at least a byte for each.
    EXPECT_GT(first.size(), 2000u);  // the first frame is whole

    screen.put(40, 12, 'X', 7);
    writer.render(screen.bytes, 25, 80, {}, second);
    // Terminal positions count from one and name the row first, so column 40, row 12 becomes
    // 13;41. No colour is sent, because the first frame left attribute 7 in force.
    EXPECT_EQ(second, "\x1b[13;41HX");

    writer.render(screen.bytes, 25, 80, {}, third);
    EXPECT_EQ(third, "");  // nothing changed, nothing sent

    screen.put(41, 12, 'Y', 0x1E);
    screen.put(43, 12, 'Z', 0x1E);  // a gap of one unchanged cell in another colour
    third.clear();
    writer.render(screen.bytes, 25, 80, {}, third);
    // The bound leaves the writer free to jump over the unchanged cell or to write it again, but
    // not to redraw the row.
    EXPECT_LT(third.size(), 40u) << third;
    EXPECT_EQ(third.find("\x1b[H\x1b[2J"), std::string::npos);
}

TEST(presenter, glyphs_are_code_page_437) {
    struct {
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x00, " "},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x10, "\u25BA"}, {0x18, "\u2191"},
        {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xF9, "\u2219"}, {'A', "A"},
    };
    for (const auto& c : cases) {
        frame_writer writer;
        writer.resize(25, 80);
        cells screen;
        std::string first, update;
        writer.render(screen.bytes, 25, 80, {}, first);
        screen.put(0, 0, c.byte, 7);
        writer.render(screen.bytes, 25, 80, {}, update);
        // Byte 0 looks like the space it replaces and is still sent, so cells are compared by
        // their bytes. Control codes such as 0x1B must arrive as glyphs, or the terminal would
        // obey them.
        EXPECT_EQ(update, std::string("\x1b[1;1H") + c.utf8) << "byte " << int(c.byte);
    }
}

TEST(presenter, colour_sgr) {
    // An attribute holds the foreground in its low four bits, the background in the next three and
    // blinking in the top one. The PC counts blue as 1 and the terminal as 4, so 0x1E gives
    // background 44 and bright yellow 93. With eight colours the bright half becomes bold, 1;33.
    frame_caps sixteen, eight, truecolor, cube;
    eight.colours = 8;
    truecolor.palette = colour_kind::direct;
    cube.palette = colour_kind::palette256;
    struct {
        uint8_t attr;
        const frame_caps* caps;
        const char* sgr;
    } cases[] = {
        {0x07, &sixteen, "0;37;40"},
        {0x1E, &sixteen, "0;93;44"},
        {0x4E, &sixteen, "0;93;41"},
        {0x70, &sixteen, "0;30;47"},
        {0x9F, &sixteen, "0;97;44;5"},
        {0x1E, &eight, "0;1;33;44"},
        {0x07, &eight, "0;37;40"},
        {0x61, &sixteen, "0;34;43"},
        {0x1E, &truecolor, "0;38;2;255;255;85;48;2;0;0;170"},
        {0x06, &truecolor, "0;38;2;170;85;0;48;2;0;0;0"},
        {0x1E, &cube, "0;38;5;227;48;5;19"},
        {0x78, &cube, "0;38;5;240;48;5;248"},
    };
    for (const auto& c : cases) EXPECT_EQ(sgr_of_attr(c.attr, *c.caps), c.sgr) << std::hex << int(c.attr);

    // Between cells only what changed is sent.
    frame_writer writer;
    writer.resize(25, 80);
    cells screen;
    std::string first, update;
    writer.render(screen.bytes, 25, 80, {}, first);
    screen.put(0, 0, 'a', 0x17);
    screen.put(1, 0, 'b', 0x1F);
    writer.render(screen.bytes, 25, 80, {}, update);
    // From 0x07 to 0x17 just the background changes, and from 0x17 to 0x1F just the foreground.
    // The second cell follows the first directly and needs no position.
    EXPECT_EQ(update, "\x1b[1;1H\x1b[44ma\x1b[97mb");
}

// Random screens and random small edits, each frame read back through a terminal emulator.
TEST(presenter, what_the_terminal_shows_follows_every_frame) {
    for (bool eight : {false, true}) {
        frame_caps caps;
        if (eight) caps.colours = 8;
        frame_writer writer(caps);
        writer.resize(30, 90);
        emulator term(30, 90, eight);
        // Fixed seeds make a failing frame come up again on the next run.
        std::mt19937 random(eight ? 7 : 3);
        cells screen;
        for (int frame = 0; frame < 60; ++frame) {
            // Every tenth frame gets 4000 edits for 2000 cells, close to a new screen. The others
            // get 0 to 39, which tests the difference path, including frames where at most the
            // cursor changes.
            int edits = frame % 10 == 0 ? 4000 : static_cast<int>(random() % 40);
            for (int i = 0; i < edits; ++i) {
                int col = static_cast<int>(random() % 80), row = static_cast<int>(random() % 25);
                screen.put(col, row, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
            }
            frame_cursor cursor{frame % 3 != 0, static_cast<int>(random() % 80), static_cast<int>(random() % 25)};
            std::string out;
            writer.render(screen.bytes, 25, 80, cursor, out);
            term.feed(out);
            // The terminal is larger than the frame, so the frame starts at row (30 - 25) / 2 = 2
            // and column (90 - 80) / 2 = 5. The cursor is shifted by the same amounts.
            expect_shown(term, screen.bytes, 25, eight ? "8 colours" : "16 colours", 2, 5);  // centred
            if (cursor.shown) {
                VTermPos p = term.cursor();
                EXPECT_EQ(p.row, 2 + cursor.row);
                EXPECT_EQ(p.col, 5 + cursor.column);
            }
        }
        // Nothing is drawn beyond the 80 x 25 screen.
        VTermScreenCell c = term.cell(27, 85);
        // Row 2 + 25 = 27 and column 5 + 80 = 85 are the first ones past the frame's lower right
        // corner. Zero means the cell was never written.
        EXPECT_EQ(c.chars[0], 0u);
    }
}

TEST(presenter, cursor_follows_the_bios_state) {
    frame_writer writer;
    writer.resize(25, 80);
    cells screen;
    std::string out;
    writer.render(screen.bytes, 25, 80, {false, 0, 0}, out);
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    out.clear();
    // The cursor is given as shown, column, row, so {true, 5, 3} becomes 4;6 on the terminal.
    // Position comes before showing, so the cursor does not flash at its old place.
    writer.render(screen.bytes, 25, 80, {true, 5, 3}, out);
    EXPECT_EQ(out, "\x1b[4;6H\x1b[?25h");
    out.clear();
    writer.render(screen.bytes, 25, 80, {true, 5, 3}, out);
    EXPECT_EQ(out, "");
    // Hiding needs no position, and the unchanged screen adds nothing to the output.
    writer.render(screen.bytes, 25, 80, {false, 5, 3}, out);
    EXPECT_EQ(out, "\x1b[?25l");
}

TEST(presenter, small_terminal_shows_a_notice_until_large_enough) {
    frame_writer writer;
    writer.resize(20, 60);
    cells screen('#', 0x1F);
    std::string out;
    writer.render(screen.bytes, 25, 80, {}, out);
    emulator small(20, 60);
    small.feed(out);
    std::string top;
    for (int col = 0; col < 60; ++col) {
        uint32_t ch = small.cell(0, col).chars[0];
        // An unwritten cell holds 0 and is turned into a space to keep the text searchable. The
        // notice names columns before lines, unlike resize().
        top += ch ? static_cast<char>(ch) : ' ';
    }
    EXPECT_NE(top.find("60 x 20"), std::string::npos) << top;
    EXPECT_EQ(out.find('#'), std::string::npos);
    std::string again;
    writer.render(screen.bytes, 25, 80, {}, again);
    EXPECT_EQ(again, "");  // the notice is not sent again and again

    writer.resize(25, 80);
    std::string whole;
    writer.render(screen.bytes, 25, 80, {}, whole);
    // A new emulator starts blank, so the comparison holds only if the writer sends the whole
    // frame after the notice and not a difference.
    emulator big(25, 80);
    big.feed(whole);
    expect_shown(big, screen.bytes, 25, "after growing");
}

TEST(presenter, more_rows_repaint_and_show_all_of_them) {
    frame_writer writer;
    writer.resize(50, 80);
    emulator term(50, 80);
    cells screen('.', 0x02);
    std::string out;
    writer.render(screen.bytes, 25, 80, {}, out);
    term.feed(out);
    screen.put(10, 45, 'Q', 0x4F);
    out.clear();
    writer.render(screen.bytes, 50, 80, {}, out);
    term.feed(out);
    expect_shown(term, screen.bytes, 50, "50 rows");
    // Back to 25: the rows below are cleared.
    out.clear();
    writer.render(screen.bytes, 25, 80, {}, out);
    term.feed(out);
    EXPECT_EQ(term.cell(45, 10).chars[0], 0u);
}

TEST(presenter, invalidate_repaints_everything) {
    frame_writer writer;
    writer.resize(25, 80);
    cells screen('z', 0x34);
    std::string out;
    writer.render(screen.bytes, 25, 80, {}, out);
    writer.invalidate();
    std::string again;
    writer.render(screen.bytes, 25, 80, {}, again);
    emulator term(25, 80);
    // The garbage goes in before the repaint and the writer is not told what it was. The cells
    // have not changed since the last render, so without invalidate() nothing would be sent and
    // the garbage would stay.
    term.feed("garbage left by a child program");
    term.feed(again);
    expect_shown(term, screen.bytes, 25, "after invalidate");
}

}  // namespace

namespace {

// A framed text view as the viewers draw it: frame columns, a heading, numbered text lines that
// move with `top`, and a key line at the foot.
void draw_view(cells& screen, int rows, int top) {
    for (int row = 0; row < rows; ++row) {
        bool edge = row == 0 || row == rows - 1;
        for (int col = 0; col < 80; ++col) screen.put(col, row, edge ? 0xCD : ' ', 0x1F);
        screen.put(0, row, edge ? (row ? 0xC8 : 0xC9) : 0xBA, 0x1F);
        screen.put(79, row, edge ? (row ? 0xBC : 0xBB) : 0xBA, 0x1F);
    }
    char text[80];
    // The heading names `top`, so it changes with every move even when the text below can be
    // scrolled.
    std::snprintf(text, sizeof text, "C:\\MAPS\\README.TXT   line %d", top);
    for (int i = 0; text[i]; ++i) screen.put(2 + i, 1, static_cast<uint8_t>(text[i]), 0x1E);
    for (int row = 2; row < rows - 2; ++row) {
        // Each line its own text, as in a real file.
        int n = top + row - 2;
        std::mt19937 words(static_cast<unsigned>(n));
        int length = static_cast<int>(words() % 70);
        for (int i = 0; i < length; ++i)
            screen.put(2 + i, row, static_cast<uint8_t>(words() % 5 ? 'a' + words() % 26 : ' '), n % 7 ? 0x17 : 0x1A);
    }
    for (int col = 1; col < 79; ++col) screen.put(col, rows - 2, '.', 0x30);
}

}  // namespace

// The screen is the same whether the writer scrolls or redraws; a scroll sends what changed.
TEST(presenter, moved_rows_are_scrolled_and_the_screen_stays_right) {
    // A 25-row view shows 21 text lines, so going from 100 to 121 leaves none of them on screen.
    // The same holds for 10 to 56 with 50 rows and 46 text lines.
    struct {
        const char* name;
        int rows, lines;  // frame rows, terminal lines
        std::vector<int> tops;
        size_t max_bytes;  // for each move by one line
    } cases[] = {
        {"one line down and up", 25, 25, {100, 101, 102, 101, 100}, 200},
        {"a page", 25, 25, {100, 121, 142, 121}, 200},
        {"at the top and further", 25, 25, {0, 1, 0, 5, 3}, 200},
        {"50 lines on a taller terminal", 50, 60, {10, 11, 10, 56}, 200},
    };
    for (const auto& c : cases)
        for (bool scrolls : {true, false}) {
            frame_caps caps;
            // Without the scroll region capability the writer has to redraw, and the same checks
            // then show that both ways end in the same screen.
            if (!scrolls) caps.csr.clear();
            frame_writer writer(caps);
            writer.resize(c.lines, 80);
            emulator term(c.lines, 80);
            cells screen;
            for (size_t f = 0; f < c.tops.size(); ++f) {
                draw_view(screen, c.rows, c.tops[f]);
                std::string out;
                writer.render(screen.bytes, c.rows, 80, {false, 0, 0}, out);
                term.feed(out);
                std::string when =
                    std::string(c.name) + (scrolls ? "" : " (no scroll region)") + ", frame " + std::to_string(f);
                expect_shown(term, screen.bytes, c.rows, when.c_str(), (c.lines - c.rows) / 2);
                // Just moves by one line are measured, as a longer jump may need far more text.
                // The first frame is left out because it is drawn whole.
                if (scrolls && f > 0 && std::abs(c.tops[f] - c.tops[f - 1]) == 1) {
                    EXPECT_LT(out.size(), c.max_bytes) << when;
                }
            }
        }
}

// A page costs less than drawing the rows that changed, and a scroll is followed by ordinary
// updates that still land where they belong.
TEST(presenter, a_scrolled_page_costs_less_than_the_changed_rows) {
    frame_writer writer;
    writer.resize(25, 80);
    emulator term(25, 80);
    cells screen;
    draw_view(screen, 25, 100);
    std::string out;
    writer.render(screen.bytes, 25, 80, {false, 0, 0}, out);
    term.feed(out);

    // Both writers get the same two frames and differ in nothing but the scroll region, so their
    // second outputs can be compared by size.
    frame_caps no_scroll;
    no_scroll.csr.clear();
    frame_writer plain(no_scroll);
    plain.resize(25, 80);
    std::string plain_out;
    plain.render(screen.bytes, 25, 80, {false, 0, 0}, plain_out);

    draw_view(screen, 25, 110);
    out.clear();
    plain_out.clear();
    writer.render(screen.bytes, 25, 80, {false, 0, 0}, out);
    plain.render(screen.bytes, 25, 80, {false, 0, 0}, plain_out);
    term.feed(out);
    expect_shown(term, screen.bytes, 25, "half a page");
    EXPECT_LT(out.size(), plain_out.size());

    // A single cell now shows whether the writer moved its own record of the screen along with the
    // scroll. If it had not, rows would look changed and the output would pass 40 bytes.
    screen.put(40, 12, 'Q', 0x4E);
    out.clear();
    writer.render(screen.bytes, 25, 80, {true, 40, 12}, out);
    term.feed(out);
    expect_shown(term, screen.bytes, 25, "a cell after the scroll");
    EXPECT_LT(out.size(), 40u);
}

// What a terminal is told for two attributes, from what TERM, terminfo and the environment say.
TEST(presenter, colours_follow_what_the_terminal_declares) {
    // mkdtemp puts the final name into the array itself, so this cannot be a pointer to a literal.
    char dir[] = "/tmp/muvo_terminfo_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string source = std::string(dir) + "/entries.src";
    FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "muvo-rgb|256 colours and RGB,\n\tRGB, use=xterm-256color,\n"
        "muvo-tc|256 colours and Tc,\n\tTc, use=xterm-256color,\n",
        f);
    std::fclose(f);
    // The -x keeps capability names outside the standard set, which RGB and Tc are. Both entries
    // build on xterm-256color, so the host needs that one installed.
    ASSERT_EQ(std::system(("tic -x -o " + std::string(dir) + " " + source + " 2>/dev/null").c_str()), 0);
    setenv("TERMINFO", dir, 1);

    enum shown { ansi16, ansi8, cube, rgb };
    struct {
        const char* term;
        const char* colorterm;
        const char* muvo_colors;
        shown expect;
    } cases[] = {
        {"xterm", nullptr, nullptr, ansi16},        {"xterm", "truecolor", nullptr, rgb},
        {"xterm", "24bit", "terminal", ansi16},     {"xterm", nullptr, "pc", rgb},
        {"xterm-256color", nullptr, nullptr, cube}, {"xterm-256color", nullptr, "terminal", ansi16},
        {"tmux-256color", nullptr, nullptr, cube},  {"screen-256color", "truecolor", nullptr, rgb},
        {"xterm-direct", nullptr, nullptr, rgb},    {"muvo-rgb", nullptr, nullptr, rgb},
        {"muvo-tc", nullptr, nullptr, rgb},         {"linux", nullptr, nullptr, ansi8},
    };
    // A null value removes the variable, so no case inherits the setting of the one before it.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const auto& c : cases) {
        set("COLORTERM", c.colorterm);
        set("MUVO_COLORS", c.muvo_colors);
        const std::string what = std::string(c.term) + " COLORTERM=" + (c.colorterm ? c.colorterm : "") +
            " MUVO_COLORS=" + (c.muvo_colors ? c.muvo_colors : "");
        frame_caps caps;
        std::string why;
        ASSERT_TRUE(terminal_caps_for(c.term, 1, &caps, &why)) << what << ": " << why;
        frame_writer writer(caps);
        writer.resize(25, 80);
        cells screen;
        screen.put(0, 0, 'a', 0x1E);  // yellow on blue: the help's reference
        screen.put(1, 0, 'b', 0x78);  // dark grey on grey
        std::string out;
        writer.render(screen.bytes, 25, 80, {}, out);
        emulator term(25, 80, c.expect == ansi8);
        term.feed(out);
        // The indexes are the halves of the two attributes: 0x1E is foreground 14 on background 1,
        // 0x78 is 8 on 7. The RGB values are the PC palette's colours for them.
        struct {
            int column;
            int fg_index, bg_index;
            vga_rgb fg, bg;
        } want[] = {{0, 14, 1, {255, 255, 85}, {0, 0, 170}}, {1, 8, 7, {85, 85, 85}, {170, 170, 170}}};
        for (const auto& w : want) {
            VTermScreenCell cell = term.cell(0, w.column);
            if (c.expect == rgb) {
                ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg) && VTERM_COLOR_IS_RGB(&cell.bg)) << what;
                EXPECT_EQ(cell.fg.rgb.red, w.fg.r) << what;
                EXPECT_EQ(cell.fg.rgb.blue, w.fg.b) << what;
                EXPECT_EQ(cell.bg.rgb.green, w.bg.g) << what;
                EXPECT_EQ(cell.bg.rgb.blue, w.bg.b) << what;
                continue;
            }
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) << what;
            if (c.expect == cube) {
                EXPECT_EQ(cell.fg.indexed.idx, pc_xterm256[w.fg_index]) << what;
                EXPECT_EQ(cell.bg.indexed.idx, pc_xterm256[w.bg_index]) << what;
            } else {
                // Eight colours: a bright foreground is the dark one in bold.
                EXPECT_EQ(cell.fg.indexed.idx, ansi_order[w.fg_index & 7] + 8) << what;
                // Foreground 14 & 7 = 6 is yellow, 3 in the terminal's order, and 11 once bright.
                // With sixteen colours it is sent as such; with eight it comes from bold, so the
                // attribute must be set there and clear otherwise.
                EXPECT_EQ(cell.attrs.bold, c.expect == ansi8) << what;
                EXPECT_EQ(cell.bg.indexed.idx, ansi_order[w.bg_index]) << what;
            }
        }
    }
    unsetenv("COLORTERM");
    unsetenv("MUVO_COLORS");
    unsetenv("TERMINFO");
    std::system(("rm -rf " + std::string(dir)).c_str());
}

// A larger terminal shows the frame in its middle, edits, scrolls and the cursor included; a
// frame as wide as the terminal starts in its first column, a wider one is cut at the right (no
// row runs on into the next); a resize moves it to the new middle.
TEST(presenter, a_larger_terminal_shows_the_frame_centred) {
    // The expected origin is half the space left over: 40 lines for 25 rows give 7, 120 columns
    // for 80 give 20. Where the frame fills the terminal or is wider, the origin is 0.
    struct {
        int lines, columns, rows, frame_columns;
        int top, left;
    } cases[] = {{25, 80, 25, 80, 0, 0},   {40, 120, 25, 80, 7, 20},  {60, 200, 25, 80, 17, 60},
                 {60, 200, 50, 80, 5, 60}, {60, 200, 60, 200, 0, 0},  {60, 200, 60, 150, 0, 25},
                 {40, 120, 40, 200, 0, 0}, {100, 255, 100, 255, 0, 0}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.frame_columns) + " columns on " + std::to_string(c.columns) + "x" +
            std::to_string(c.lines);
        const int shown = std::min(c.frame_columns, c.columns);
        frame_writer writer;
        writer.resize(c.lines, c.columns);
        emulator term(c.lines, c.columns);
        cells screen;
        // Cells right of the frame hold '!' up to the end of the stride, so reading past the
        // frame's width would show in the comparison.
        for (int row = 0; row < c.rows; ++row)
            for (int col = 0; col < video_stride; ++col)
                screen.put(col, row, static_cast<uint8_t>(col < c.frame_columns ? 'A' + (col + row) % 26 : '!'), 0x1F);
        std::string out;
        writer.render(screen.bytes, c.rows, c.frame_columns, {true, 5, 3}, out);
        term.feed(out);
        expect_shown(term, screen.bytes, c.rows, what.c_str(), c.top, c.left, shown);
        EXPECT_EQ(term.cursor().row, c.top + 3);
        EXPECT_EQ(term.cursor().col, c.left + 5);
        EXPECT_EQ(writer.origin_row(), c.top);
        EXPECT_EQ(writer.origin_column(), c.left);
        // Rows moved up by one (a scroll) and a changed cell at the right edge.
        std::memmove(screen.bytes, screen.bytes + video_offset(0, 1), static_cast<size_t>(video_offset(0, c.rows - 1)));
        // The move left the last row as it was, so it gets new text and colour, as a scrolled view
        // would show at its foot.
        for (int col = 0; col < c.frame_columns; ++col)
            screen.put(col, c.rows - 1, static_cast<uint8_t>('a' + col % 26), 0x70);
        // Column shown - 1 is the last visible one, also for a frame that is cut. Writing there is
        // where a terminal may wrap into the next row.
        screen.put(shown - 1, 0, 'Z', 0x4E);
        out.clear();
        writer.render(screen.bytes, c.rows, c.frame_columns, {}, out);
        term.feed(out);
        expect_shown(term, screen.bytes, c.rows, (what + " after edits").c_str(), c.top, c.left, shown);
        // With no margin at the left there is no column before the frame to look at. Where there
        // is one, the right margin is at least as wide, so both positions exist.
        if (c.left > 0) {
            EXPECT_EQ(term.cell(c.top, c.left - 1).chars[0], 0u) << what << ": beside the frame";
            EXPECT_EQ(term.cell(c.top, c.left + shown).chars[0], 0u) << what << ": beside the frame";
        }
    }
    // A resize: the next frame is drawn whole in the new middle.
    frame_writer writer;
    writer.resize(40, 120);
    cells screen('#', 0x2E);
    std::string out;
    writer.render(screen.bytes, 25, 80, {}, out);
    writer.resize(60, 200);
    // The emulator is new and blank, so a writer that sent just the differences after the resize
    // would fail. The new origin is (60 - 25) / 2 = 17 and (200 - 80) / 2 = 60.
    emulator term(60, 200);
    out.clear();
    writer.render(screen.bytes, 25, 80, {}, out);
    term.feed(out);
    expect_shown(term, screen.bytes, 25, "after the resize", 17, 60);
}

namespace {

// A cell named in the table of wide glyphs shows its own character while it holds what it held;
// a change of the character alone, of the cell, or the table's end each reach the terminal.
TEST(presenter, wide_glyphs_show_while_their_cell_is_unchanged) {
    cells screen;
    std::vector<wide_glyph> wide(video_stride * video_max_rows);
    screen.put(3, 2, 0xDB, 0x1F);
    // The table has one entry for each cell, so the index is not doubled as in video memory. The
    // entry names the glyph and the character and attribute it belongs to; it counts while the
    // cell holds exactly those.
    wide[2 * video_stride + 3] = {0x28FF, 0xDB, 0x1F};
    frame_writer writer;
    writer.resize(25, 80);
    emulator term(25, 80);
    const struct {
        const char* when;
        uint32_t code_point;  // 0: the table is not given
        uint8_t ch;
        uint32_t shown;
    } steps[] = {{"braille", 0x28FF, 0xDB, 0x28FF},
                 {"other dots on the same bytes", 0x2801, 0xDB, 0x2801},
                 {"text drawn over it", 0x2801, 'x', 'x'},
                 {"the table cleared", 0, 0xDB, 0x2588}};
    // The steps share one writer and build on each other. The second changes the table and not the
    // cell, so comparing bytes alone would miss it. In the third the cell holds x where the entry
    // says 0xDB, so the glyph must give way. Without the table 0xDB is the full block again.
    for (const auto& s : steps) {
        screen.put(3, 2, s.ch, 0x1F);
        wide[2 * video_stride + 3].code_point = s.code_point;
        std::string out;
        writer.render(screen.bytes, 25, 80, {}, out, s.code_point ? wide.data() : nullptr);
        term.feed(out);
        EXPECT_EQ(term.cell(2, 3).chars[0], s.shown) << s.when;
    }
}

TEST(terminal_locale, utf8_is_named_by_the_first_variable_set) {
    // The first name that is set and not empty decides, in the order all, ctype, lang: "C" in the
    // first beats a UTF-8 language, while empty strings are passed over. Both spellings count, and
    // nothing set means no UTF-8.
    const struct {
        const char *all, *ctype, *lang;
        bool utf8;
    } cases[] = {{nullptr, nullptr, "en_GB.UTF-8", true},
                 {nullptr, nullptr, "C.utf8", true},
                 {"", "", "de_DE.UTF-8", true},
                 {"C", nullptr, "en_US.UTF-8", false},
                 {nullptr, "POSIX", "en_US.UTF-8", false},
                 {nullptr, nullptr, nullptr, false},
                 {nullptr, nullptr, "en_US.ISO-8859-1", false}};
    for (const auto& c : cases) EXPECT_EQ(locale_is_utf8(c.all, c.ctype, c.lang), c.utf8) << (c.lang ? c.lang : "-");
}

}  // namespace

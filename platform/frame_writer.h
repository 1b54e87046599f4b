#pragma once
// Turns the video memory into what a terminal needs to show it: a copy of the last frame sent, and
// for each changed row only the cells that differ, with cursor moves and colour changes only where
// needed.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video.h"

// How colours are sent: the terminal's own 16 (or 8) ANSI colours, the nearest entries of a
// 256-colour palette, or the PC's exact colours as direct colours.
enum class colour_kind { terminal, palette256, direct };

struct frame_caps {
    std::string cup = "\x1b[%i%p1%d;%p2%dH";  // terminfo cursor address
    std::string clear = "\x1b[H\x1b[2J";
    std::string civis = "\x1b[?25l";
    std::string cnorm = "\x1b[?25h";
    int colours = 16;  // below 16: a bright foreground is sent as bold
    colour_kind palette = colour_kind::terminal;
    // Scrolling a part of the screen: the scroll region, then line feeds at its foot or reverse
    // line feeds at its head. Without csr or either of ind and ri, nothing is scrolled.
    std::string csr = "\x1b[%i%p1%d;%p2%dr";
    std::string ind = "\n";
    std::string ri = "\x1bM";
};

struct frame_cursor {
    bool shown = false;
    int column = 0;
    int row = 0;
};

class frame_writer {
public:
    explicit frame_writer(const frame_caps& caps = frame_caps());
    void set_caps(const frame_caps& caps);
    // The terminal's size; a change repaints everything.
    void resize(int lines, int columns);
    // The terminal's contents are unknown (start, resume, resize): the next frame repaints all.
    void invalidate();
    bool too_small() const { return lines_ < 25 || columns_ < 80; }
    // Where the frame's top left cell lies on a larger terminal: the frame is centred.
    int origin_row() const { return origin_row_; }
    int origin_column() const { return origin_column_; }
    // Appends what brings the terminal from the last frame sent to cells (rows x columns, rows
    // video_stride cells apart): a frame as wide as the terminal starts in its first column, a
    // narrower one is centred, a wider one cut at the right. `wide`, when given, names cells shown
    // by a Unicode character of their own (see video.h).
    void render(const uint8_t* cells, int rows, int columns, frame_cursor cursor, std::string& out,
                const wide_glyph* wide = nullptr);

private:
    void move(int row, int column, std::string& out);
    void set_pen(uint8_t attr, std::string& out);
    void put_glyph(uint8_t ch, uint32_t code_point, std::string& out);
    void render_notice(std::string& out);
    void scroll_if_shifted(const uint8_t* cells, int rows, int columns, std::string& out);
    void scroll(int top, int bottom, int lines, std::string& out);

    frame_caps caps_;
    int lines_ = 25;
    int columns_ = 80;
    int origin_row_ = 0;
    int origin_column_ = 0;
    bool valid_ = false;  // the terminal shows last_
    int last_rows_ = 0;
    int last_columns_ = 0;
    int shown_columns_ = 80;  // of the frame being sent: at most the terminal's
    std::vector<uint8_t> last_;
    std::vector<uint32_t> last_wide_;  // the code point each cell was sent as, 0 for its CP437 glyph
    bool last_had_wide_ = false;
    std::vector<bool> row_unknown_;  // rows a scroll has blanked: drawn whole
    int cursor_row_ = -1;            // where the terminal's cursor is; -1 unknown
    int cursor_column_ = -1;
    int pen_ = -1;  // attribute the terminal writes with; -1 unknown
    int cursor_visible_ = -1;
    bool notice_shown_ = false;
    char glyphs_[256][4];
    uint8_t glyph_length_[256];
};

// What the terminal says of itself, for choosing the colours.
struct colour_facts {
    const char* colorterm = nullptr;    // COLORTERM
    const char* muvo_colors = nullptr;  // MUVO_COLORS: "pc" or "terminal" overrides the rest
    int colours = 8;                    // terminfo colors
    bool rgb = false;                   // terminfo RGB or Tc: direct colours
};
colour_kind choose_colours(const colour_facts& facts);

// The SGR parameters for an attribute (without ESC [ and m), as frame_writer sends after a reset.
std::string sgr_of_attr(uint8_t attr, const frame_caps& caps);

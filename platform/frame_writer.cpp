// The presenter's frame diff.
#include "platform/frame_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc_colours.h"
#include "platform/video.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=FRAME_WRITER";

// From ncurses' terminfo interface; it formats a capability without needing a terminal set up.
extern "C" char* tiparm(const char* str, ...);

namespace {

const char standard_cup[] = "\x1b[%i%p1%d;%p2%dH";

// What an attribute asks of the terminal, in the terminal's terms.
struct pen {
    std::string fg, bg;
    bool bold, blink;
};

pen pen_of(uint8_t attr, const frame_caps& caps) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    pen p;
    p.blink = attr & 0x80;
    p.bold = false;
    char buf[24];
    if (caps.palette == colour_kind::direct) {
        std::snprintf(buf, sizeof buf, "38;2;%d;%d;%d", vga_palette[fg].r, vga_palette[fg].g, vga_palette[fg].b);
        p.fg = buf;
        std::snprintf(buf, sizeof buf, "48;2;%d;%d;%d", vga_palette[bg].r, vga_palette[bg].g, vga_palette[bg].b);
        p.bg = buf;
    } else if (caps.palette == colour_kind::palette256) {
        p.fg = "38;5;" + std::to_string(pc_xterm256[fg]);
        p.bg = "48;5;" + std::to_string(pc_xterm256[bg]);
    } else {
        int base = fg >= 8 && caps.colours >= 16 ? 90 : 30;
        p.bold = fg >= 8 && caps.colours < 16;
        p.fg = std::to_string(base + pc_ansi_colour[fg & 7]);
        p.bg = std::to_string(40 + pc_ansi_colour[bg]);
    }
    return p;
}

}  // namespace

colour_kind choose_colours(const colour_facts& facts) {
    auto is = [](const char* value, const char* name) { return value && std::strcmp(value, name) == 0; };
    if (is(facts.muvo_colors, "terminal")) return colour_kind::terminal;
    if (is(facts.muvo_colors, "pc")) return colour_kind::direct;
    if (is(facts.colorterm, "truecolor") || is(facts.colorterm, "24bit") || facts.rgb) return colour_kind::direct;
    if (facts.colours >= 256) return colour_kind::palette256;
    return colour_kind::terminal;
}

std::string sgr_of_attr(uint8_t attr, const frame_caps& caps) {
    pen p = pen_of(attr, caps);
    // Bold before the colour: some terminals brighten a colour when it is set, not when drawn.
    std::string s = p.bold ? "0;1;" : "0;";
    s += p.fg + ";" + p.bg;
    if (p.blink) s += ";5";
    return s;
}

frame_writer::frame_writer(const frame_caps& caps)
    : last_(video_stride * video_max_rows * 2),
      last_wide_(video_stride * video_max_rows),
      row_unknown_(video_max_rows) {
    set_caps(caps);
    for (int b = 0; b < 256; ++b)
        glyph_length_[b] = static_cast<uint8_t>(utf8_encode(cp437_to_unicode(static_cast<uint8_t>(b)), glyphs_[b]));
}

void frame_writer::set_caps(const frame_caps& caps) {
    caps_ = caps;
    invalidate();
}

void frame_writer::resize(int lines, int columns) {
    if (lines != lines_ || columns != columns_) {
        lines_ = lines;
        columns_ = columns;
        invalidate();
    }
}

void frame_writer::invalidate() {
    valid_ = false;
    notice_shown_ = false;
    cursor_row_ = cursor_column_ = -1;
    pen_ = -1;
    cursor_visible_ = -1;
}

void frame_writer::move(int row, int column, std::string& out) {
    if (row == cursor_row_ && column == cursor_column_) return;
    if (caps_.cup == standard_cup) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", origin_row_ + row + 1, origin_column_ + column + 1);
        out += buf;
    } else if (const char* s = tiparm(caps_.cup.c_str(), origin_row_ + row, origin_column_ + column)) {
        out += s;
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void frame_writer::set_pen(uint8_t attr, std::string& out) {
    if (pen_ == attr) return;
    std::string params;
    if (pen_ < 0) {
        params = sgr_of_attr(attr, caps_);
    } else {
        // Only what changed.
        pen was = pen_of(static_cast<uint8_t>(pen_), caps_), now = pen_of(attr, caps_);
        auto add = [&params](const std::string& p) {
            if (!params.empty()) params += ';';
            params += p;
        };
        // The colour follows a change of bold, for the same reason as above.
        if (was.bold != now.bold) add(now.bold ? "1" : "22");
        if (was.blink != now.blink) add(now.blink ? "5" : "25");
        if (was.fg != now.fg || was.bold != now.bold) add(now.fg);
        if (was.bg != now.bg) add(now.bg);
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    pen_ = attr;
}

void frame_writer::put_glyph(uint8_t ch, uint32_t code_point, std::string& out) {
    if (code_point) {
        char utf8[4];
        out.append(utf8, static_cast<size_t>(utf8_encode(code_point, utf8)));
    } else {
        out.append(glyphs_[ch], glyph_length_[ch]);
    }
    // After the last column the terminal waits to wrap: its position is not to be trusted.
    if (origin_column_ + ++cursor_column_ >= columns_ || cursor_column_ >= shown_columns_)
        cursor_row_ = cursor_column_ = -1;
}

void frame_writer::render_notice(std::string& out) {
    if (notice_shown_) return;
    origin_row_ = origin_column_ = 0;
    out += "\x1b[0m";
    out += caps_.clear;
    if (!caps_.civis.empty()) out += caps_.civis;
    char text[200];
    std::snprintf(text, sizeof text,
                  "This terminal is %d x %d; the program needs at least 80 x 25. Please make the window larger.",
                  columns_, lines_);
    // Word-wrapped to the width there is.
    int width = columns_ > 0 ? columns_ : 1;
    const char* p = text;
    int row = 0;
    while (*p && row < (lines_ > 0 ? lines_ : 1)) {
        int n = static_cast<int>(std::strlen(p));
        if (n > width) {
            n = width;
            for (int i = width; i > 0; --i)
                if (p[i] == ' ') {
                    n = i;
                    break;
                }
        }
        move(row++, 0, out);
        out.append(p, static_cast<size_t>(n));
        cursor_row_ = cursor_column_ = -1;
        p += n;
        while (*p == ' ') ++p;
    }
    notice_shown_ = true;
    valid_ = false;
    pen_ = -1;
    cursor_visible_ = 0;
}

namespace {

constexpr int scroll_cost = 24;  // about what a scroll sends: region, move, feeds, region back
constexpr int move_cost = 8;     // a cursor move between changed cells

// About the bytes that bring row b to row a: the changed cells, and a cursor move for each run
// of them (short gaps are sent again, as render does).
int row_cost(const uint8_t* a, const uint8_t* b, int columns) {
    int cost = 0, last = -100;
    for (int c = 0; c < columns; ++c) {
        if (a[c * 2] == b[c * 2] && a[c * 2 + 1] == b[c * 2 + 1]) continue;
        cost += c - last <= 4 ? c - last : 1 + move_cost;
        last = c;
    }
    return cost;
}

}  // namespace

// Where the new frame holds rows of the last one moved up or down, the terminal moves them
// itself (as a text view or the help does for each line): only the rows that come in are drawn.
void frame_writer::scroll_if_shifted(const uint8_t* cells, int rows, int columns, std::string& out) {
    if (caps_.csr.empty() || rows < 3) return;
    const int row_bytes = columns * 2;
    auto now = [&](int r) { return cells + video_offset(0, r); };
    auto was = [&](int r) { return last_.data() + video_offset(0, r); };
    const int whole_row = columns + move_cost;
    std::vector<int> stays(static_cast<size_t>(rows));  // what each row sends without a scroll
    int changed = 0;
    for (int r = 0; r < rows; ++r) {
        stays[r] = row_unknown_[r] ? whole_row : row_cost(now(r), was(r), columns);
        changed += stays[r] > 0;
    }
    if (changed < 2) return;  // nothing a scroll could save
    // The shift and run of rows that saves the most.
    int best_saving = scroll_cost, best_k = 0, best_a = 0, best_b = 0;
    for (int k = -(rows - 1); k < rows; ++k) {
        if (k == 0 || (k > 0 ? caps_.ind.empty() : caps_.ri.empty())) continue;
        int a = -1, saving = 0;
        for (int r = 0; r <= rows; ++r) {
            const int from = r + k;
            const bool same = r < rows && from >= 0 && from < rows && !row_unknown_[from] &&
                std::memcmp(now(r), was(from), row_bytes) == 0;
            if (same) {
                if (a < 0) a = r, saving = 0;
                saving += stays[r];
                continue;
            }
            // Rows the scroll leaves blank are drawn whole: their cost counts against the saving.
            if (a >= 0) {
                const int b = r - 1;
                int exposed = 0;
                for (int i = 0; i < (k > 0 ? k : -k); ++i) {
                    const int e = k > 0 ? b + 1 + i : a - 1 - i;
                    exposed += whole_row - stays[e];
                }
                if (saving - exposed > best_saving) best_saving = saving - exposed, best_k = k, best_a = a, best_b = b;
                a = -1;
            }
        }
    }
    if (best_k == 0) return;
    const int top = best_k > 0 ? best_a : best_a + best_k;
    const int bottom = best_k > 0 ? best_b + best_k : best_b;
    scroll(top, bottom, best_k, out);
}

// Scrolls rows top..bottom by lines (up when positive) on the terminal and in the copy of it.
void frame_writer::scroll(int top, int bottom, int lines, std::string& out) {
    const int row_bytes = video_stride * 2;
    const int n = lines > 0 ? lines : -lines;
    if (const char* s = tiparm(caps_.csr.c_str(), origin_row_ + top, origin_row_ + bottom)) out += s;
    cursor_row_ = cursor_column_ = -1;  // setting the region homes the cursor
    move(lines > 0 ? bottom : top, 0, out);
    for (int i = 0; i < n; ++i) out += lines > 0 ? caps_.ind : caps_.ri;
    if (const char* s = tiparm(caps_.csr.c_str(), 0, lines_ - 1)) out += s;
    cursor_row_ = cursor_column_ = -1;
    uint8_t* base = last_.data();
    const int kept = bottom - top + 1 - n;
    if (lines > 0) {
        std::memmove(base + top * row_bytes, base + (top + n) * row_bytes, static_cast<size_t>(kept * row_bytes));
        for (int r = top; r < top + kept; ++r) row_unknown_[r] = row_unknown_[r + n];
        for (int r = bottom - n + 1; r <= bottom; ++r) row_unknown_[r] = true;
    } else {
        std::memmove(base + (top + n) * row_bytes, base + top * row_bytes, static_cast<size_t>(kept * row_bytes));
        for (int r = bottom; r >= top + n; --r) row_unknown_[r] = row_unknown_[r - n];
        for (int r = top; r < top + n; ++r) row_unknown_[r] = true;
    }
}

namespace {

// The code point a cell is shown by instead of its CP437 glyph, 0 for none.
uint32_t wide_at(const wide_glyph* wide, const uint8_t* cells, int index) {
    if (!wide || wide[index].code_point == 0) return 0;
    const wide_glyph& g = wide[index];
    return cells[index * 2] == g.ch && cells[index * 2 + 1] == g.attr ? g.code_point : 0;
}

}  // namespace

void frame_writer::render(const uint8_t* cells, int rows, int columns, frame_cursor cursor, std::string& out,
                          const wide_glyph* wide) {
    if (too_small()) {
        render_notice(out);
        return;
    }
    rows = std::clamp(rows, 1, video_max_rows);
    columns = std::clamp(columns, 1, video_max_columns);
    const int shown_rows = std::min(rows, lines_);
    const int shown_columns = std::min(columns, columns_);
    const int row_bytes = shown_columns * 2;
    bool repaint = !valid_ || rows != last_rows_ || columns != last_columns_;
    shown_columns_ = shown_columns;
    // Rows that hold the same bytes may differ in their wide cells: while any are about, every
    // cell is compared and nothing is scrolled.
    const bool any_wide = wide || last_had_wide_;
    if (repaint) {
        // A larger terminal shows the frame in its middle.
        origin_row_ = (lines_ - shown_rows) / 2;
        origin_column_ = (columns_ - shown_columns) / 2;
        out += "\x1b[0m";
        out += caps_.clear;
        cursor_row_ = cursor_column_ = -1;
        pen_ = -1;
        std::fill(row_unknown_.begin(), row_unknown_.end(), false);
    } else if (!any_wide) {
        scroll_if_shifted(cells, shown_rows, shown_columns, out);
    }
    for (int row = 0; row < shown_rows; ++row) {
        const uint8_t* now = cells + video_offset(0, row);
        uint8_t* was = last_.data() + video_offset(0, row);
        uint32_t* was_wide = last_wide_.data() + row * video_stride;
        const bool whole = repaint || row_unknown_[row];
        row_unknown_[row] = false;
        if (!whole && !any_wide && std::memcmp(now, was, row_bytes) == 0) continue;
        auto glyph = [&](int c) { return wide_at(wide, cells, row * video_stride + c); };
        int column = 0;
        while (column < shown_columns) {
            const uint32_t code = glyph(column);
            if (!whole && now[column * 2] == was[column * 2] && now[column * 2 + 1] == was[column * 2 + 1] &&
                code == was_wide[column]) {
                ++column;
                continue;
            }
            // A short gap of unchanged cells in the current colours is cheaper to send again than
            // a cursor move.
            if (cursor_row_ == row && cursor_column_ >= 0 && cursor_column_ < column && column - cursor_column_ <= 4) {
                bool same_pen = true;
                for (int c = cursor_column_; c < column; ++c) same_pen = same_pen && now[c * 2 + 1] == pen_;
                if (same_pen)
                    for (int c = cursor_column_; c < column; ++c) put_glyph(now[c * 2], glyph(c), out);
            }
            move(row, column, out);
            set_pen(now[column * 2 + 1], out);
            put_glyph(now[column * 2], code, out);
            was_wide[column] = code;
            ++column;
        }
        std::memcpy(was, now, row_bytes);
    }
    valid_ = true;
    last_rows_ = rows;
    last_columns_ = columns;
    last_had_wide_ = wide != nullptr;

    bool visible = cursor.shown && cursor.row >= 0 && cursor.row < shown_rows && cursor.column >= 0 &&
        cursor.column < shown_columns;
    if (visible) {
        move(cursor.row, cursor.column, out);
        if (cursor_visible_ != 1) out += caps_.cnorm;
    } else if (cursor_visible_ != 0) {
        out += caps_.civis;
    }
    cursor_visible_ = visible ? 1 : 0;
}

// The help viewer's topics from MUVO.HLP.
//
// The help file is outside input: every count, offset and text read from it is bounded by the
// topic buffer, so a damaged file shows odd text at worst.
#include "viewers/help.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "forms/defcolor.h"
#include "forms/window.h"
#include "platform/dos_files.h"
#include "screen/ega43.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=HELP";

static void set_fallback(help_entry& entry, help_topic topic) {
    std::snprintf(entry.text, sizeof entry.text, "Undefined entry\n\nNumber %4u", static_cast<unsigned>(topic));
    entry.defined = false;
    entry.reference_count = 0;
}

static bool read_at(FILE* file, long offset, void* buffer, size_t size) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

bool help_read_topic(FILE* file, help_topic topic, help_entry& entry) {
    entry.number = topic;
    set_fallback(entry, topic);
    if (!file || topic == 0) return false;

    uint8_t head[2];
    if (!read_at(file, 0, head, sizeof head)) return false;
    const unsigned highest = head[0] | (head[1] << 8);
    if (topic > highest) return false;
    uint8_t index[3];
    if (!read_at(file, 2 + 3L * (topic - 1), index, sizeof index)) return false;
    const long offset = index[0] | (index[1] << 8) | (static_cast<long>(index[2]) << 16);
    if (offset == 0 || std::fseek(file, offset, SEEK_SET) != 0) return false;

    uint8_t record[help_record_size];
    const size_t got = std::fread(record, 1, sizeof record, file);
    if (got == 0) return false;  // past the end of the file

    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(record, 0, got));
    // A text without its end is cut to the buffer and has no references.
    const size_t text_length = nul ? static_cast<size_t>(nul - record) : std::min(got, sizeof entry.text - 1);
    std::memcpy(entry.text, record, text_length);
    entry.text[text_length] = 0;
    entry.defined = true;
    if (!nul) return true;

    size_t pos = text_length + 1;
    if (pos >= got) return true;
    const unsigned count = record[pos++];
    for (unsigned i = 0; i < count && entry.reference_count < help_max_references; ++i) {
        if (pos + 2 > got) break;
        const uint16_t target = static_cast<uint16_t>(record[pos] | (record[pos + 1] << 8));
        pos += 2;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(record + pos, 0, got - pos));
        if (!end) break;  // a label cut off by the end of the record is dropped
        const size_t length = static_cast<size_t>(end - (record + pos));
        help_reference& ref = entry.references[entry.reference_count++];
        ref.topic = target;
        const size_t kept = std::min(length, static_cast<size_t>(help_max_label));
        std::memcpy(ref.label, record + pos, kept);
        ref.label[kept] = 0;
        pos += length + 1;
    }
    return true;
}

const char* help_this_copy = nullptr;

void help_fill_in(help_entry& entry) {
    if (help_this_copy == nullptr) return;
    const std::string line = help_this_copy_line;
    std::string text = entry.text;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos;) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const size_t end = at + line.size();
        if (!starts || (end < text.size() && text[end] != '\n')) {
            at = end;
            continue;
        }
        text.replace(at, line.size(), help_this_copy);
        at += std::strlen(help_this_copy);
    }
    // Whatever the text holds, the topic stays within its buffer.
    const size_t kept = std::min(text.size(), sizeof entry.text - 1);
    std::memcpy(entry.text, text.data(), kept);
    entry.text[kept] = 0;
}

int help_line_count(const char* text) {
    int lines = 1;
    for (const char* p = text; *p; ++p) lines += *p == '\n';
    return lines;
}

void help_title(const char* text, char* title, int width) {
    if (width > 80) width = 80;
    int n = 0;
    while (n < width && text[n] && text[n] != '\n') {
        title[n] = text[n];
        ++n;
    }
    title[n] = 0;
}

int help_last_first_line(int lines, int rows) {
    const int last = lines - rows - 1;
    return last > 0 ? last : 0;
}

void help_state_load(help_viewer_state& state, FILE* file, help_topic topic) {
    if (help_read_topic(file, topic, state.entry)) help_fill_in(state.entry);
    state.lines = help_line_count(state.entry.text);
    state.last_first_line = help_last_first_line(state.lines, state.rows);
    // Slot 0 keeps the back reference while there is a way back.
    const int from = state.history_count > 0 ? 1 : 0;
    for (int i = 0; i < state.entry.reference_count; ++i) state.references[from + i] = state.entry.references[i];
    state.reference_count = from + state.entry.reference_count;
    state.first_line = 0;
    state.selected = 0;
    state.first_reference = 0;
}

void help_state_start(help_viewer_state& state, FILE* file, help_topic topic) {
    state.history_count = 0;
    help_state_load(state, file, topic);
}

bool help_state_key(help_viewer_state& state, key_code key) {
    auto scroll = [&](int by) { state.first_line = std::clamp(state.first_line + by, 0, state.last_first_line); };
    switch (key) {
    case key_up: scroll(-1); return true;
    case key_down: scroll(1); return true;
    case key_pgup: scroll(-10); return true;
    case key_pgdn: scroll(10); return true;
    case key_home: state.first_line = 0; return true;
    case key_left:
        if (state.selected > 0) --state.selected;
        return true;
    case key_right:
        if (state.selected < state.reference_count - 1) ++state.selected;
        return true;
    default: return false;
    }
}

help_topic help_state_follow(help_viewer_state& state, FILE* file) {
    const help_topic target = state.reference_count > 0 ? state.references[state.selected].topic : 0;
    if (state.history_count > 0 && state.selected == 0) {
        --state.history_count;
    } else {
        // A full way back forgets its oldest step.
        if (state.history_count == help_history_size) {
            std::memmove(state.history, state.history + 1, sizeof state.history[0] * (help_history_size - 1));
            --state.history_count;
        }
        state.history[state.history_count++] = state.entry.number;
    }
    if (state.history_count > 0) {
        help_reference& back = state.references[0];
        back.topic = state.history[state.history_count - 1];
        std::snprintf(back.label, sizeof back.label, "%s", help_back_label);
    }
    if (target == 0) return 0;
    help_state_load(state, file, target);
    return target;
}

// Whether the selected label counts as shown in a row that starts at reference `first`.
static bool selected_fits(const help_viewer_state& state, int first, int columns) {
    int left = columns;
    for (int i = first; i < state.reference_count && left > 0; ++i) {
        const int length = static_cast<int>(std::strlen(state.references[i].label));
        if (i == state.selected) return left > length || i == first;
        left -= std::min(length, left);
        if (left >= 3) left -= 3;
    }
    return false;
}

void help_fit_references(help_viewer_state& state, int columns) {
    if (state.reference_count <= 0) return;
    if (state.selected < state.first_reference) state.first_reference = state.selected;
    while (state.first_reference < state.selected && !selected_fits(state, state.first_reference, columns))
        ++state.first_reference;
}

// --- The window ---

const char* const help_color_names[help_color_count] = {"Border", "Title",           "Arrow heads",
                                                        "Text",   "Cross-reference", "Bar"};
attribute builtin_help_colors[help_color_count] = {0x2F, 0x2E, 0x2F, 0x79, 0x7E, 0x3E};
attribute* help_colors = builtin_help_colors;
const char* help_file_path = nullptr;
void (*help_color_setup)() = help_default_color_setup;

static bool help_active = false;

bool help_busy() { return help_active; }

void help_default_color_setup() { color_setup(help_color_count, "Help", help_colors, help_color_names); }

static void open_help_window(int rows) {
    open_window(centred_column(help_window_left), help_window_top, help_window_width, rows + 3, "", save_under, 3,
                help_colors[0], help_colors[1]);
    show_cursor(0);
}

// The text takes the terminal's height: its rows, and how far it can scroll, follow. The line at
// the top stays there where the new height lets it.
static void take_height(help_viewer_state& state) {
    set_screen_rows(tall_screen_rows());
    state.rows = help_text_rows + screen_rows() - 25;
    state.last_first_line = help_last_first_line(state.lines, state.rows);
    state.first_line = std::min(state.first_line, state.last_first_line);
}

// An arrow head on the frame where there is more to see, else the frame's own line.
static void frame_mark(int x, int y, bool applies, uint8_t arrow) {
    set_attr(applies ? help_colors[2] : help_colors[0]);
    put_char_at(x, y, applies ? arrow : 0xBA);
}

// At most n characters of s up to its end or a line feed; returns where the next line starts,
// or none after the last line.
static const char* put_line(const char* s, int n) {
    int i = 0;
    for (; s[i] && s[i] != '\n'; ++i)
        if (i < n) put_char(static_cast<uint8_t>(s[i]));
    return s[i] == '\n' ? s + i + 1 : nullptr;
}

// Walks the labels shown in the reference row: each one's index, first column and shown length.
template <typename Visit> static void for_each_shown_reference(const help_viewer_state& state, Visit visit) {
    int column = 2;
    int left = help_text_columns;
    for (int i = state.first_reference; i < state.reference_count && left > 0; ++i) {
        const int shown = std::min(static_cast<int>(std::strlen(state.references[i].label)), left);
        visit(i, column, shown);
        column += shown;
        left -= shown;
        if (left >= 3) {
            column += 3;
            left -= 3;
        }
    }
}

static void draw_references(const help_viewer_state& state) {
    const int row = state.rows + 1;
    set_attr(help_colors[3]);
    repeat_char_at(2, row, ' ', help_text_columns);
    for_each_shown_reference(state, [&](int i, int column, int shown) {
        const char* label = state.references[i].label;
        set_attr(i == state.selected ? help_colors[5] : help_colors[4]);
        goto_xy(column, row);
        for (int k = 0; k < shown; ++k) put_char(static_cast<uint8_t>(label[k]));
    });
}

// A click on a label of the reference row selects it and gives Enter, which follows it; any
// other click, and the second press of a double click (the topic has changed under it), nothing.
static key_code reference_click(help_viewer_state& state) {
    const mouse_click& c = mouse_last_click();
    if (c.double_click || c.y != help_window_top + state.rows + 1) return 0;
    const int x = c.x - centred_column(help_window_left);
    int hit = -1;
    for_each_shown_reference(state, [&](int i, int column, int shown) {
        if (x >= column && x < column + shown) hit = i;
    });
    if (hit < 0) return 0;
    state.selected = hit;
    return key_enter;
}

static void draw_topic(help_viewer_state& state) {
    char title[help_text_columns + 1];
    help_title(state.entry.text, title, help_text_columns);
    // A topic without a title line shows none rather than the one before.
    top_window->title[0] = '\0';
    retitle_window(title, 3, help_colors[0], help_colors[1]);

    help_fit_references(state, help_text_columns);
    const int right = help_window_width - 1;
    const int reference_row = state.rows + 1;
    frame_mark(right, 1, state.first_line > 0, 0x1E);
    frame_mark(right, state.rows, state.first_line < state.last_first_line, 0x1F);
    frame_mark(0, reference_row, state.selected > 0, 0x11);
    frame_mark(right, reference_row, state.selected < state.reference_count - 1, 0x10);

    // The title line is no text.
    const char* line = std::strchr(state.entry.text, '\n');
    if (line) ++line;
    for (int skip = 0; skip < state.first_line && line; ++skip) {
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    for (int row = 1; row <= state.rows; ++row) {
        set_attr(help_colors[3]);
        repeat_char_at(2, row, ' ', help_text_columns);
        if (!line) continue;
        goto_xy(2, row);
        line = put_line(line, help_text_columns);
    }
    if (state.reference_count > 0) draw_references(state);
}

void help_show(help_topic topic) {
    if (help_active || !help_file_path || !*help_file_path) return;
    help_viewer_state* state = new (std::nothrow) help_viewer_state;
    if (!state) return;
    FILE* file = dos_fopen(help_file_path, "rb");
    if (!file) {
        delete state;
        return;
    }
    help_active = true;
    // A tall terminal gives the text its extra lines.
    const int rows_before = screen_rows();
    take_height(*state);
    open_help_window(state->rows);
    help_state_start(*state, file, topic);
    resize_watch watch;
    for (;;) {
        draw_topic(*state);
        mouse_take_clicks(true);
        mouse_wheel_keys(key_up, key_down);
        key_code key = get_key(watch);
        if (key == key_resize) {
            close_window();
            take_height(*state);
            open_help_window(state->rows);
            continue;
        }
        if (key == key_mouse && (key = reference_click(*state)) == 0) continue;
        if (key == key_esc) break;
        if (key == key_enter) {
            if (help_state_follow(*state, file) == 0) break;
        } else if (key == color_key) {
            if (help_color_setup) help_color_setup();
            // The frame takes its new colours only when the window is opened again.
            close_window();
            open_help_window(state->rows);
        } else {
            help_state_key(*state, key);
        }
    }
    close_window();
    set_screen_rows(rows_before);
    std::fclose(file);
    help_active = false;
    delete state;
}

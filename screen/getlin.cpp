/*
 * Edits a line of text in the caller's buffer, in a field that scrolls sideways when the text is
 * wider. Each round of get_line_fresh redraws the field, waits for a key and either types it or
 * runs an editing command, until a key ends the edit. The cursor and scroll offset live in
 * line_edit_state, which the helpers read and change.
 */
#include "screen/getlin.h"

#include <cstring>

#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=GETLIN";

// One record serves every edit: options, filter and insert mode carry over to the next one, while
// cursor and scroll start again at 0.
line_edit_state_rec line_edit_state;

void set_line_key_filter(key_filter_function filter) { line_edit_state.line_key_filter = filter; }
uint8_t get_line_options() { return line_edit_state.options; }
void set_line_options(uint8_t options) { line_edit_state.options = options; }

// Returns the key itself or 0. Ins, Esc and Tab give 0 although get_line_fresh handles them.
key_code is_edit_key(key_code key) {
    switch (key) {
    case key_backspace:
    case key_del:
    case key_left:
    case key_right:
    case key_home:
    case key_end:
    case key_enter:
    case key_ctrl_a:
    case key_ctrl_s:
    case key_ctrl_d:
    case key_ctrl_f:
    case key_ctrl_y:
    case key_ctrl_g:
    case key_ctrl_t:
    case key_ctrl_left:
    case key_ctrl_right: return key;
    default: return 0;
    }
}

namespace {

// The cursor index is 8 bits wide; a text never counts longer than that.
int text_length(const char* buffer) { return static_cast<int>(strnlen(buffer, 255)); }

// Removes from..to-1. The move takes the terminator along: in "abcdef", 1 to 3 moves 4 bytes and
// leaves "adef". A start at the end of the text changes nothing.
void delete_range(char* buffer, int from, int to) {
    int length = static_cast<int>(std::strlen(buffer));
    if (from >= length || to <= from) return;
    if (to > length) to = length;
    std::memmove(buffer + from, buffer + to, static_cast<size_t>(length - to + 1));
}

void display(int x, int y, int width, int max_length, const char* buffer) {
    line_edit_state_rec& s = line_edit_state;
    if (s.cursor < s.scroll) {
        s.scroll = s.cursor;
    } else {
        // Keeps three cells in view right of the cursor when the text can outgrow the field. Width
        // 10, maximum 20, cursor 8, scroll 0: excess is 1, so scroll becomes 1.
        int margin = (width < max_length && width > 4) ? 3 : 0;
        int excess = s.cursor - s.scroll + margin - width;
        if (excess > 0) s.scroll = static_cast<uint8_t>(s.scroll + excess);
    }
    int length = text_length(buffer);
    put_padded_at(x, y, buffer + (s.scroll < length ? s.scroll : length), width);
    place_cursor(x + s.cursor - s.scroll, y);
}

void type_character(char ch, int max_length, char* buffer) {
    line_edit_state_rec& s = line_edit_state;
    if (s.cursor >= max_length) return;
    int length = static_cast<int>(std::strlen(buffer));
    if (s.insert_mode) {
        // A character pushed beyond the maximum length is lost.
        int new_length = length + 1 < max_length ? length + 1 : max_length;
        // With maximum 3, typing X at index 1 of "abc" moves only the b and gives "aXb".
        std::memmove(buffer + s.cursor + 1, buffer + s.cursor, static_cast<size_t>(new_length - s.cursor - 1));
        buffer[s.cursor] = ch;
        buffer[new_length] = 0;
    } else {
        // The new character replaces the old terminator, so the next one is written first.
        if (s.cursor >= length) buffer[s.cursor + 1] = 0;
        buffer[s.cursor] = ch;
    }
    ++s.cursor;
}

// Stops at the start of the next word, or at the terminator: from 0 in "ab  cd" it gives 4.
int word_right(const char* buffer, int c) {
    while (buffer[c] && buffer[c] != ' ') ++c;
    while (buffer[c] == ' ') ++c;
    return c;
}

int word_left(const char* buffer, int c) {
    // Stepping back first lets a cursor already on a word's start reach the previous word.
    if (c > 0) --c;
    while (c > 0 && buffer[c] == ' ') --c;
    while (c > 0 && buffer[c - 1] != ' ') --c;
    return c;
}

}  // namespace

// Returns the key that ended the edit. The buffer needs max_length + 1 bytes and is changed in
// place, so after Esc too it holds the edited text.
key_code get_line_fresh(int x, int y, int width, int max_length, char* buffer) {
    line_edit_state_rec& s = line_edit_state;
    if (max_length > line_max_length) max_length = line_max_length;
    if (max_length < 0) max_length = 0;
    s.cursor = 0;
    s.scroll = 0;
    // A character typed first replaces the old text; any other key first, even a cursor move,
    // keeps it for editing.
    bool first_key_clears = true;
    if (s.cursor > text_length(buffer)) s.cursor = static_cast<uint8_t>(text_length(buffer));

    key_code key;
    for (;;) {
        display(x, y, width, max_length, buffer);
        do {
            key = get_key();
            // A filter swallows a key by returning 0, and the wait goes on without a redraw.
            if (s.line_key_filter) key = s.line_key_filter(key);
        } while (key == 0);

        if ((key & 0xFF) >= 32) {
            if (first_key_clears) {
                first_key_clears = false;
                if (s.cursor <= max_length) buffer[s.cursor] = 0;
            }
            type_character(static_cast<char>(key & 0xFF), max_length, buffer);
            continue;
        }
        first_key_clears = false;
        bool done = false;
        switch (key) {
        case key_backspace:
            if (s.cursor > 0) {
                --s.cursor;
                delete_range(buffer, s.cursor, s.cursor + 1);
            }
            break;
        case key_ctrl_g:
        case key_del: delete_range(buffer, s.cursor, s.cursor + 1); break;
        case key_left:
        case key_ctrl_s:
            if (s.cursor > 0) --s.cursor;
            break;
        case key_right:
        case key_ctrl_d:
            // Stops at the terminator, so the cursor can't step past the text.
            if (s.cursor < max_length && buffer[s.cursor]) ++s.cursor;
            break;
        case key_home: s.cursor = 0; break;
        case key_end: s.cursor = static_cast<uint8_t>(text_length(buffer)); break;
        case key_ctrl_y:
            buffer[0] = 0;
            s.cursor = 0;
            break;
        case key_ctrl_right:
        case key_ctrl_f: s.cursor = static_cast<uint8_t>(word_right(buffer, s.cursor)); break;
        case key_ctrl_left:
        case key_ctrl_a: s.cursor = static_cast<uint8_t>(word_left(buffer, s.cursor)); break;
        // Takes the blanks after the word too, since word_right skips them.
        case key_ctrl_t: delete_range(buffer, s.cursor, word_right(buffer, s.cursor)); break;
        case key_ins: s.insert_mode = s.insert_mode ? 0 : 1; break;
        case key_enter:
        case key_esc:
        case key_tab: done = true; break;
        // key_mouse has a zero low byte, so a click handed to the dialog also ends the edit.
        default:
            // Every other extended key ends the edit; other control characters are ignored.
            done = (key & 0xFF) == 0;
            break;
        }
        if (done) break;
    }

    // Applies whichever key ended the edit; a text of blanks only becomes empty.
    if (s.options & trim_on_exit) {
        size_t length = std::strlen(buffer);
        while (length > 0 && buffer[length - 1] == ' ') buffer[--length] = 0;
    }
    return key;
}

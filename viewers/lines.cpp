// Loading, walking, drawing and scrolling the lines of a text file.
#include "viewers/lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/w_lib.h"
#include "platform/dos_files.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=LINES";

// One allocation per line, sized to its text, so files of many short lines stay small.
static text_line* new_line(const char* text, int length, uint16_t number) {
    void* block = std::malloc(sizeof(text_line) + static_cast<size_t>(length) + 1);
    if (!block) return nullptr;
    text_line* line = static_cast<text_line*>(block);
    line->number = number;
    line->flags = 0;
    line->next = nullptr;
    line->previous = nullptr;
    line->text = reinterpret_cast<char*>(line + 1);
    std::memcpy(line->text, text, static_cast<size_t>(length));
    line->text[length] = 0;
    return line;
}

text_line* lines_load(const char* path) {
    if (!path || !*path) return nullptr;
    FILE* f = dos_fopen(path, "rb");
    if (!f) return nullptr;
    std::setvbuf(f, nullptr, _IOFBF, 16384);

    char buffer[lines_max_length];
    int length = 0;
    long count = 0;
    text_line* first = nullptr;
    text_line* last = nullptr;
    bool too_large = false;

    auto append = [&]() {
        if (count >= lines_max_count) return false;
        text_line* line = new_line(buffer, length, static_cast<uint16_t>(count + 1));
        if (!line) return false;
        ++count;
        line->previous = last;
        if (last)
            last->next = line;
        else
            first = line;
        last = line;
        length = 0;
        return true;
    };

    for (;;) {
        const int c = getc_unlocked(f);
        // Ctrl-Z ends a text file, as DOS reads text files.
        if (c == EOF || c == 0x1A) {
            // A last line without a line feed is shown too.
            if (length > 0 && !append()) too_large = true;
            break;
        }
        if (c == '\r') continue;
        if (c == '\n') {
            if (!append()) {
                too_large = true;
                break;
            }
            continue;
        }
        if (c == '\t') {
            do buffer[length++] = ' ';
            while (length % 8 != 0 && length < lines_max_length);
        } else {
            buffer[length++] = static_cast<char>(c);
        }
        // A line this long is no text line: it and the rest of the file stay unshown.
        if (length >= lines_max_length) break;
    }
    std::fclose(f);

    if (too_large) {
        lines_free(first);
        message_box(lines_too_large_topic, box_error, "File to large: %s", path);
        return nullptr;
    }
    return first;
}

void lines_free(text_line* line) {
    if (!line) return;
    while (line->previous) line = line->previous;
    while (line) {
        text_line* next = line->next;
        std::free(line);
        line = next;
    }
}

text_line* lines_goto(text_line* line, unsigned number) {
    if (!line || number == 0) return line;
    while (line->number > number && line->previous) line = line->previous;
    while (line->number < number && line->next) line = line->next;
    return line;
}

void lines_draw(const text_view& view, const text_line* first) {
    const attribute normal = get_attr();
    const text_line* line = first;
    for (int row = 0; row < view.height; ++row) {
        goto_xy(view.left, view.top + row);
        if (!line) {
            set_attr(normal);
            repeat_char(' ', view.width);
            continue;
        }
        set_attr((line->flags & 1) ? view.marker : normal);
        const size_t length = std::strlen(line->text);
        const size_t skip = view.horizontal_offset < 0 ? 0 : static_cast<size_t>(view.horizontal_offset);
        put_padded(line->text + (skip < length ? skip : length), view.width);
        line = line->next;
    }
    set_attr(normal);
}

static text_line* move_back(text_line* line, long count) {
    while (count-- > 0 && line->previous) line = line->previous;
    return line;
}

static text_line* move_on(text_line* line, long count) {
    while (count-- > 0 && line->next) line = line->next;
    return line;
}

bool lines_key(key_code key, text_view& view, text_line*& top) {
    const long page = view.height - 1;
    switch (key) {
    case key_up:
        if (top) top = move_back(top, 1);
        return true;
    case key_down:
        if (top) top = move_on(top, 1);
        return true;
    case key_pgup:
        if (top) top = move_back(top, page);
        return true;
    case key_pgdn:
        if (top) top = move_on(top, page);
        return true;
    case key_ctrl_home:
        if (top) top = move_back(top, 32767);
        return true;
    case key_ctrl_end:
        if (top) top = move_on(top, 32767);
        return true;
    case key_left:
        if (view.horizontal_offset > 0) --view.horizontal_offset;
        return true;
    case key_right:
        if (view.horizontal_offset < lines_max_offset) ++view.horizontal_offset;
        return true;
    case key_home: view.horizontal_offset = 0; return true;
    case key_end: {
        long longest = 0;
        const text_line* line = top;
        for (int i = 0; i < view.height && line; ++i, line = line->next) {
            const long length = static_cast<long>(std::strlen(line->text));
            if (length > longest) longest = length;
        }
        view.horizontal_offset = longest >= view.width - 1 ? static_cast<int>(longest - view.width + 1) : 0;
        return true;
    }
    case key_f1:
        if (help_show_hook) help_show_hook(view.topic);
        return true;
    default: return false;
    }
}

// Loading, walking, drawing and scrolling the lines of a text file.
#include "viewers/lines.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/w_lib.h"
#include "platform/dos_files.h"
#include "screen/getch.h"
#include "screen/nputlin.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=LINES";

namespace {

// Lines are cut from large blocks, packed, so that files of many short lines stay small and loading
// costs no allocation per line. The blocks are chained from the first, which starts with the first
// line, so any line of the list finds them all.
struct line_block {
    line_block* next;
    size_t used;
    size_t size;
};
constexpr size_t block_size = size_t{1} << 18;
constexpr size_t block_header = (sizeof(line_block) + alignof(text_line) - 1) / alignof(text_line) * alignof(text_line);

void free_chain(line_block* b) {
    while (b) {
        line_block* next = b->next;
        std::free(b);
        b = next;
    }
}

line_block* block_of_first(text_line* first) {
    return reinterpret_cast<line_block*>(reinterpret_cast<char*>(first) - block_header);
}

// The list being built from a file, its current line in `buffer`.
struct line_list {
    char buffer[lines_max_length];
    int length = 0;
    long count = 0;
    text_line* first = nullptr;
    text_line* last = nullptr;
    line_block* blocks = nullptr;
    line_block* current = nullptr;

    void* carve(size_t bytes) {
        bytes = (bytes + alignof(text_line) - 1) / alignof(text_line) * alignof(text_line);
        if (!current || current->size - current->used < bytes) {
            line_block* b = static_cast<line_block*>(std::malloc(block_size));
            if (!b) return nullptr;
            *b = line_block{nullptr, block_header, block_size};
            (current ? current->next : blocks) = b;
            current = b;
        }
        void* at = reinterpret_cast<char*>(current) + current->used;
        current->used += bytes;
        return at;
    }

    // Ends the current line; false when it does not fit.
    bool append() {
        if (count >= lines_max_count) return false;
        void* at = carve(sizeof(text_line) + static_cast<size_t>(length) + 1);
        if (!at) return false;
        text_line* line = static_cast<text_line*>(at);
        line->number = static_cast<uint16_t>(++count);
        line->flags = 0;
        line->next = nullptr;
        line->previous = last;
        line->text = reinterpret_cast<char*>(line + 1);
        std::memcpy(line->text, buffer, static_cast<size_t>(length));
        line->text[length] = 0;
        if (last)
            last->next = line;
        else
            first = line;
        last = line;
        length = 0;
        return true;
    }

    void free_blocks() {
        free_chain(blocks);
        blocks = current = nullptr;
        first = last = nullptr;
    }
};

enum class load_end { more, done, too_large };

// Characters that are not simply copied into a line.
constexpr std::array<bool, 256> special_chars = [] {
    std::array<bool, 256> t{};
    t['\r'] = t['\n'] = t['\t'] = t[0x1A] = true;
    return t;
}();

// Takes a block of the file into the list, copying the runs between special characters whole;
// reading by character was most of the time of loading a large file.
load_end take_block(line_list& list, const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const size_t room = static_cast<size_t>(lines_max_length - list.length);
        const unsigned char* limit = static_cast<size_t>(end - p) > room ? p + room : end;
        const unsigned char* stop = p;
        while (stop < limit && !special_chars[*stop]) ++stop;
        std::memcpy(list.buffer + list.length, p, static_cast<size_t>(stop - p));
        list.length += static_cast<int>(stop - p);
        p = stop;
        if (list.length < lines_max_length) {
            if (p == end) break;
            const unsigned char c = *p++;
            if (c == 0x1A) {
                // Ctrl-Z ends a text file, as DOS reads text files.
                if (list.length > 0 && !list.append()) return load_end::too_large;
                return load_end::done;
            }
            if (c == '\n') {
                if (!list.append()) return load_end::too_large;
            } else if (c == '\t') {
                do list.buffer[list.length++] = ' ';
                while (list.length % 8 != 0 && list.length < lines_max_length);
            }  // a CR is left out
        }
        // A line this long is no text line: it and the rest of the file stay unshown.
        if (list.length >= lines_max_length) return load_end::done;
    }
    return load_end::more;
}
}  // namespace

text_line* lines_load(const char* path) {
    if (!path || !*path) return nullptr;
    FILE* f = dos_fopen(path, "rb");
    if (!f) return nullptr;
    std::setvbuf(f, nullptr, _IONBF, 0);

    line_list list;
    static thread_local unsigned char block[65536];
    load_end end = load_end::more;
    while (end == load_end::more) {
        const size_t got = std::fread(block, 1, sizeof block, f);
        if (got == 0) {
            // A last line without a line feed is shown too.
            if (list.length > 0 && !list.append()) end = load_end::too_large;
            break;
        }
        end = take_block(list, block, block + got);
    }
    std::fclose(f);

    if (end == load_end::too_large) {
        list.free_blocks();
        message_box(lines_too_large_topic, box_error, "File to large: %s", path);
        return nullptr;
    }
    return list.first;
}

void lines_free(text_line* line) {
    if (!line) return;
    while (line->previous) line = line->previous;
    free_chain(block_of_first(line));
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
        if (top) top = move_back(top, lines_max_count);
        return true;
    case key_ctrl_end:
        if (top) top = move_on(top, lines_max_count);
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

/*
 * Expands argument templates: expand_macros walks the template once, copies the text outside angle
 * brackets and looks up each word inside them in macro_words. A word either chooses a file through
 * path_by_selector or asks for a part of that file, which write_part appends. The chosen file, the
 * part waited for and the part last written live on from tag to tag within one call, so the order
 * of words matters.
 */
#include "frontend/macros.h"

#include <cstring>

#include "files/dir_util.h"
#include "frontend/settings.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=MACROS";

namespace {

constexpr size_t word_limit = 87;  // a longer run of letters is no macro word

enum part { part_none, part_drive, part_path, part_name, part_full };

// With `file` at 0 or above the word picks a path and `kind` is ignored; with -1 it asks for
// `kind`.
struct macro_word {
    const char* word;
    int file;  // selector, or -1 for a part word
    part kind;
};

// Words stand in capitals because expand_macros folds each word to capitals before it compares;
// only whole words match.
const macro_word macro_words[] = {
    {"PROGRAM", 0, part_none}, {"PGM", 0, part_none},   {"BUILD", 1, part_none}, {"DUKE", 2, part_none},
    {"MAP", 3, part_none},     {"CON", 4, part_none},   {"GROUP", 5, part_none}, {"GRP", 5, part_none},
    {"DRIVE", -1, part_drive}, {"PATH", -1, part_path}, {"DIR", -1, part_path},  {"FILENAME", -1, part_name},
    {"FNAME", -1, part_name},  {"NAME", -1, part_name}, {"FULL", -1, part_full}, {"ALL", -1, part_full},
    {"FILE", -1, part_full},
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Separators are added only between neighbouring parts: for C:\GAMES\DUKE.EXE, DRIVE PATH NAME
// gives C, then :\GAMES, then \DUKE.EXE, while PATH alone gives \GAMES.
void write_part(std::string& out, part pending, part previous, char* file, char* start_path) {
    if (pending == part_none || file[0] == 0) return;
    const char* last_slash = std::strrchr(file, '\\');
    switch (pending) {
    case part_drive: out += file[0]; break;
    case part_path:
        if (last_slash == nullptr) break;
        if (previous == part_drive) out += ':';
        // For a file in the root, C:\DUKE.EXE, the last slash is at index 2 and nothing is
        // appended; a NAME that follows still brings its backslash.
        if (last_slash - file > 2) out.append(file + 2, static_cast<size_t>(last_slash - file - 2));
        break;
    case part_name:
        if (previous == part_path) out += '\\';
        out += last_slash ? last_slash + 1 : file;
        break;
    case part_full: {
        std::string relative;
        relative_path(file, start_path, relative);
        out += relative;
        break;
    }
    case part_none: break;
    }
}

}  // namespace

char* path_by_selector(int number, char* own_path) {
    static char no_path[88];
    // The remainder keeps any stored selection within the slot array.
    map_slot& slot = map_slots[system_settings.Selected % map_slot_count];
    switch (number) {
    case 0: return own_path;
    case 1: return system_settings.Build_path;
    case 2: return system_settings.Duke_path;
    case 3: return slot.Map_path;
    case 4: return slot.Map_con;
    case 5: return slot.Map_group;
    default:
        no_path[0] = 0;  // a caller may have made it full in place
        return no_path;
    }
}

void expand_macros(const char* templ, std::string& out, char* own_path, char* start_path) {
    out.clear();
    char* file = nullptr;
    part pending = part_none, previous = part_none;
    const char* p = templ;
    while (*p) {
        if (*p != '<') {
            out += *p++;
            continue;
        }
        if (p[1] == '<') {
            out += '<';
            p += 2;
            continue;
        }
        ++p;
        for (;;) {
            while (*p == ' ') ++p;
            if (*p == 0) break;
            if (*p == '>') {
                ++p;
                break;
            }
            if (!is_letter(*p)) {
                if (static_cast<unsigned char>(*p) > ' ') {
                    out += *p;
                    // After copied punctuation write_part adds no separator, so DUKE DRIVE:PATH
                    // gives one colon, not two.
                    previous = part_none;
                }
                ++p;
            }
            std::string word;
            while (is_letter(*p)) {
                char c = *p++;
                word += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
            }
            if (!word.empty()) {
                if (word.size() <= word_limit) {
                    for (const macro_word& m : macro_words) {
                        if (word != m.word) continue;
                        if (m.file >= 0)
                            file = path_by_selector(m.file, own_path);
                        else
                            pending = m.kind;
                        break;
                    }
                }
                // A part named before any file stays pending until one is chosen, so PATH DUKE
                // works like DUKE PATH; once a file is set, a part is written at once from that
                // file.
                if (file != nullptr) {
                    write_part(out, pending, previous, file, start_path);
                    previous = pending;
                    pending = part_none;
                }
            }
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == 0) break;
        }
    }
}

#include "frontend/package_texts.h"

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "frontend/game_files.h"
#include "frontend/packages.h"
#include "frontend/view_loop.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PKGTEXTS";

const char package_text_masks[] = "*.TXT READ*.* *.ASC *.DOC *.ME *.FAQ *.INF";
const char map_text_masks[] = "*.TXT *.ASC *.DOC *.FAQ *.INF";

namespace {

constexpr help_topic topic_no_text = 296;
constexpr uint8_t text_bit = 0x40;

// Lists the files named by `pattern`, keeps those matching `masks` and shows each in list order.
// Returns how many could be shown.
int show_texts(const char* pattern, const char* masks) {
    int shown = 0;
    dir_state* saved = dir_state_save();
    dir_entry* list = nullptr;
    dir_read(&list, pattern, "*.*", dir_class_files);
    dir_mark_masks(list, masks, text_bit);
    dir_prune(&list, text_bit, 0, 1);
    for (const dir_entry* e = list; e; e = e->next) {
        char path[path_buf_size];
        if (entry_full_path(e, path) == 0 && view_text_file(path) == 1) ++shown;
    }
    dir_free(list);
    dir_state_restore(saved);
    return shown;
}

// The map's directory and name with the extension made ".*": its same-named companions.
bool companions_of(const char* map, char (&pattern)[path_buf_size]) {
    char dir[path_buf_size], name[path_buf_size];
    if (map[0] == '\0' || path_split(map, dir, name) != 0 || name[0] == '\0') return false;
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    return std::snprintf(pattern, sizeof pattern, "%s%s.*", dir, name) < static_cast<int>(sizeof pattern);
}

}  // namespace

void view_package_texts(map_slot& slot) {
    int shown = 0;
    if (is_zip_file(slot.Map_path)) {
        // The unpacked texts are the game directory's until they go.
        if (!lock_game_dir()) return;
        char t[path_buf_size];
        unzip_package(slot.Map_path, t);
        if (t[0] != '\0') {
            shown = show_texts(t, package_text_masks);
            remove_temp_dir(t);
        }
        unlock_game_dir();
    } else {
        char pattern[path_buf_size];
        if (companions_of(slot.Map_path, pattern)) shown = show_texts(pattern, map_text_masks);
    }
    if (shown == 0) message_box(topic_no_text, box_error, "No text file found");
}

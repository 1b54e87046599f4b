#include "forms/w_i_file.h"

#include <strings.h>
#include <cstring>

#include "files/dir_util.h"
#include "forms/dir_pick.h"
#include "forms/w_lib.h"
#include "platform/drives.h"
#include "platform/program_kind.h"
#include "screen/getch.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=W_I_FILE";

namespace {

// Host programs carry no extension; the execute bit tells them from other files.
void mark_host_programs(dir_entry* list, uint8_t bits) {
    for (dir_entry* e = list; e != nullptr; e = e->next) {
        if ((e->attribute & 0x10) || std::strchr(e->name, '.')) continue;
        char dos[path_buf_size];
        std::string host;
        if (entry_full_path(e, dos, sizeof dos) == 0 && dos_to_host(dos, host) && host_executable(host))
            e->selection |= bits;
    }
}

// Keeps the directories and the files that match one of the masks.
void keep_masks(dir_entry** head, const char* masks, bool host_programs) {
    dir_mark_masks(*head, masks, 0x40);
    if (host_programs) mark_host_programs(*head, 0x40);
    dir_prune(head, 0x40, 0, 0);
    dir_pick_assign_colors(head);
}

// A field whose masks take map files: its picker offers the map preview.
bool takes_maps(const char* patterns) {
    for (const char* p = patterns; *p; ++p)
        if (strncasecmp(p, ".map", 4) == 0 && (p[4] == '\0' || p[4] == ' ')) return true;
    return false;
}

}  // namespace

w_i_fname::w_i_fname(help_topic topic_, const char* prompt_, char* path_, size_t path_size_, const char* patterns_,
                     unsigned file_attributes_, uint8_t check_flags_)
    : w_i_item(topic_, prompt_),
      path(path_),
      path_size(path_size_ < path_buf_size ? path_size_ : path_buf_size),
      patterns(patterns_ ? patterns_ : ""),
      file_attributes(file_attributes_),
      check_flags(check_flags_) {
    data_width = 40;
    // Whatever the caller left in the buffer, the item never reads or writes past it.
    if (path_size > 0) path[path_size - 1] = 0;
}

key_code w_i_fname::filter_key(key_code key) {
    if (key == '<' || key == '>' || key == '|') return 0;
    return key;
}

void w_i_fname::draw() { draw_common(path); }

bool w_i_fname::take_host_path() {
    if (path[0] != '/') return true;
    std::string dos;
    if (!host_to_dos(path, dos) || dos.size() >= path_size) return false;
    std::memcpy(path, dos.c_str(), dos.size() + 1);
    return true;
}

bool w_i_fname::path_valid() {
    if (path[0] == 0) return (check_flags & fname_may_be_empty) != 0;
    if ((check_flags & fname_no_wild) && std::strpbrk(path, "*?")) return false;
    if (!(check_flags & fname_must_exist)) return true;
    if (check_flags & fname_default_ext) {
        if (const char* dot = std::strrchr(patterns, '.')) {
            char ext[5] = {};
            std::strncpy(ext, dot, 4);
            path_default_ext(path, path_size, ext);  // no room: the path is checked as it is
        }
    }
    return file_exists(path, file_attributes & ~0x10u) != 0;
}

int w_i_fname::pick() {
    char before[path_buf_size];
    std::memcpy(before, path, path_size);
    draw();
    int result = -1;
    // A path whose directory cannot be resolved (bad drive, climbing above the root) opens no
    // picker; it is left as it was.
    if (path_split(before, path, path_size, nullptr, 0) == 0) {
        dir_pick_options options;
        options.preview = takes_maps(patterns);
        const bool host_programs = (check_flags & fname_host_programs) != 0;
        const bool several = std::strchr(patterns, ' ') != nullptr || host_programs;
        const char* mask = several ? "*.*" : patterns;
        // Without room for the mask the directory alone goes to the picker, which adds the mask.
        const size_t n = std::strlen(path);
        copy_fits(path + n, path_size - n, mask);
        if (several)
            options.read_hook = [masks = patterns, host_programs](dir_entry** head) {
                keep_masks(head, masks, host_programs);
            };
        result = dir_pick(prompt, path, path_size, mask, file_attributes, topic, options);
    }
    // Esc leaves the path as it was; so does a picker that could not list the directory.
    if (result == key_esc || result == -1) std::memcpy(path, before, path_size);
    return result;
}

key_code w_i_fname::edit() {
    if (path_size == 0) return get_key_help(topic);  // no buffer: nothing to edit
    char kept[path_buf_size];
    std::memcpy(kept, path, path_size);
    const int length = static_cast<int>(path_size) - 1;
    key_code key;
    for (;;) {
        key = w_input::edit_text(this, length, path);
        if (key != key_esc && !take_host_path()) {
            message_box(topic, box_error, "No drive reaches %.40s", path);
            std::memcpy(path, kept, path_size);
            draw();
            continue;
        }
        if (key == key_esc) {
            if (!path_valid()) std::memcpy(path, kept, path_size);
            break;  // drawn, so the field shows the path that was put back
        }
        if (key != key_enter && path_valid()) break;
        const int result = pick();
        if (result == key_esc || result == -1 || path_valid()) key = 0;
        if (path_valid()) break;
    }
    draw();
    return key;
}

#include "setup/disk_search.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/dir_util.h"
#include "platform/dos_files.h"
#include "platform/dos_ident.h"
#include "setup/classify.h"
#include "setup/fnamecmp.h"
#include "setup/found.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=DISK_SEARCH";

namespace {

constexpr unsigned search_attributes = dos_attr_readonly | dos_attr_hidden | dos_attr_system | dos_attr_directory;
constexpr int last_searched_drive = 25;  // Y; Z is never searched

struct ident_hash {
    size_t operator()(const dos_ident& id) const {
        return std::hash<uint64_t>()(id.device * 0x9E3779B97F4A7C15ULL ^ id.inode);
    }
};

std::unordered_set<dos_ident, ident_hash> searched;

char compiled[setup_pattern_count][fname_size];
bool compiled_ready = false;

void compile_patterns() {
    if (compiled_ready) return;
    for (int i = 0; i < setup_pattern_count; ++i) fname_compile(setup_patterns[i], compiled[i]);
    compiled_ready = true;
}

}  // namespace

drive_facts drive_probe(int drive) {
    drive_facts facts{};
    uint16_t word = 0;
    if (dos_ioctl_remote(drive, &word) != 0) return facts;
    facts.valid = true;
    facts.substituted = (word & 0x8000) != 0;
    facts.remote = (word & 0x1000) != 0;
    facts.no_direct_access = (word & 0x0200) != 0;
    if (word & 0x0800) facts.removable = dos_ioctl_removable(drive) == 0;
    return facts;
}

namespace {

// `above`: what was found for the directory holding this one, so that only its name is looked up.
void search_from(const char* directory, const dos_resolution* above) {
    compile_patterns();
    // Links and drives sharing a host directory lead to places already searched; going there
    // again could loop forever.
    dos_ident ident;
    std::shared_ptr<const dos_resolution> resolved;
    if (dos_identify(directory, &ident, &resolved, above) != 0) return;
    if (!searched.insert(ident).second) return;
    // Other users' homes and scratch space hold nothing of this user's game (only a drive names them).
    if (dos_ident_is_private_place(ident)) return;

    show_searching(directory);
    std::vector<std::string> subdirectories;
    dos_find_t file;
    for (int rc = dos_findfirst_in(*resolved, "*.*", search_attributes, &file); rc == 0; rc = dos_findnext(&file)) {
        if (file.attrib & dos_attr_directory) {
            if (file.name[0] != '.') subdirectories.push_back(file.name);
            continue;
        }
        fname_prepare(file.name);
        bool matched = false;
        for (int i = 0; i < setup_pattern_count; ++i)
            if (fname_match(compiled[i])) classify_file(directory, &file), matched = true;
        // Host programs carry no extension: the source ports are told by their host names.
        if (!matched && !std::strchr(file.name, '.')) classify_file(directory, &file);
    }
    file.state.reset();
    // The directory found last is searched first.
    for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it) {
        char below[path_buf_size];
        int length = std::snprintf(below, sizeof below, "%s%s\\", directory, it->c_str());
        if (length < 0 || length >= int(sizeof below)) continue;  // cannot be named
        search_from(below, resolved.get());
    }
}

}  // namespace

void disk_search(const char* directory) { search_from(directory, nullptr); }

void disk_search_reset() { searched.clear(); }

unsigned long directories_searched() { return static_cast<unsigned long>(searched.size()); }

void search_drives() {
    disk_search_reset();
    for (int drive = 1; drive <= last_searched_drive; ++drive) {
        drive_facts facts = drive_probe(drive);
        if (!facts.valid || facts.removable || facts.substituted) continue;
        char root[4] = {char('A' + drive - 1), ':', '\\', 0};
        disk_search(root);
    }
    present_results();
}

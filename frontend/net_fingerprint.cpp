/*
 * Gathers the files a networked play will load, reduces them to eight digits and asks the user
 * when those differ from the host's. planned_files starts from the set game_dir_files builds and
 * lays the map's companions over it; both add through put, so a name stands once, with the path of
 * the file that wins. fingerprint_of hashes such a set, while fingerprint_accepted compares
 * finished fingerprints and needs the set just to show its names.
 */
#include "frontend/net_fingerprint.h"

#include <strings.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/con_kind.h"
#include "frontend/filecopy.h"
#include "frontend/game_files.h"
#include "platform/dos_files.h"
#include "screen/screen.h"

namespace {

// What the game reads loose from its directory besides the map: scripts, art, sounds, music, the
// Remote Ridicule bank and animations.
const char* const game_dir_masks[] = {"*.CON", "TILES*.ART", "*.RTS", "*.VOC", "*.MID", "*.ANM"};
// The kinds a map's same-named companions are installed as (CON files go by their content).
const char* const companion_exts[] = {"MAP", "RTS", "VOC", "MID", "ANM"};

// Changes a to z alone, whatever the locale, so that two machines fold a name alike.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string name_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Each plain file matching `pattern`, with its directory `dir` (ending in a backslash).
template <typename F> void each_file(const std::string& dir, const std::string& pattern, F f) {
    dos_find_t found;
    for (int r = dos_findfirst((dir + pattern).c_str(), 0, &found); r == 0; r = dos_findnext(&found))
        f(std::string(found.name));
}

// The set with one entry per name, the later entry winning (an installed file over the game's).
void put(std::vector<fingerprint_file>& set, fingerprint_file file) {
    // Entries are stored folded, so the plain comparison below finds Game.con and GAME.CON to be
    // one name.
    file.name = upper(file.name);
    for (fingerprint_file& f : set)
        if (f.name == file.name) {
            f = file;
            return;
        }
    set.push_back(std::move(file));
}

// Shifting out the low byte first gives the same text on machines of either byte order.
void append_le64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

}  // namespace

std::string fingerprint_of(const std::vector<fingerprint_file>& files) {
    std::vector<std::pair<std::string, std::string>> sorted;
    for (const fingerprint_file& f : files) sorted.emplace_back(upper(f.name), f.path);
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    // The path serves to read the bytes but does not enter the text, so equal files in different
    // directories give equal fingerprints.
    for (const auto& [name, path] : sorted) {
        text += name;
        file_digest d;
        if (file_digest_of(path.c_str(), &d) == 0) {
            // The marker tells a readable empty file from an unreadable one. GAME.CON adds 8 + 1 +
            // 16 = 25 bytes when it can be read, 9 when not.
            text += '\0';
            append_le64(text, d.size);
            append_le64(text, d.hash);
        } else {
            text += '\1';
        }
    }
    char out[9];
    // The upper half of the 64-bit hash is kept, padded with zeros so that there are eight digits
    // even for a small value.
    std::snprintf(out, sizeof out, "%08X", static_cast<unsigned>(XXH3_64bits(text.data(), text.size()) >> 32));
    return out;
}

std::vector<fingerprint_file> game_dir_files(const std::string& game_dir, const std::string& map_path) {
    std::vector<fingerprint_file> set;
    for (const char* mask : game_dir_masks)
        each_file(game_dir, mask, [&](const std::string& name) { put(set, {name, game_dir + name}); });
    // No mask above takes in *.MAP, so other maps lying in the game directory do not count.
    if (!map_path.empty()) put(set, {name_of(map_path), map_path});
    return set;
}

std::vector<fingerprint_file> planned_files(const map_slot& slot) {
    const std::string map(slot.Map_path, strnlen(slot.Map_path, sizeof slot.Map_path));
    std::string game;
    if (!game_directory(game)) return {};
    const bool loose_map = !map.empty() && is_map_file(map.c_str());
    std::vector<fingerprint_file> set = game_dir_files(game, "");
    if (!loose_map) return set;
    const size_t cut = map.size() - name_of(map).size();
    const std::string dir = map.substr(0, cut), base = name_of(map).substr(0, name_of(map).rfind('.'));
    each_file(dir, base + ".*", [&](const std::string& name) {
        const std::string path = dir + name, ext = name.substr(name.rfind('.') + 1);
        const con_kind kind = strcasecmp(ext.c_str(), "CON") == 0 ? classify_con_file(path.c_str()) : con_none;
        // Indexed by con_kind, so the order must follow that enumeration. A FOO.CON recognised as
        // con_user replaces the USER.CON entry; one of no known kind matches nothing in
        // companion_exts and is left out.
        static const char* const con_names[] = {"", "GAME.CON", "USER.CON", "DEFS.CON"};
        if (kind != con_none) {
            put(set, {con_names[kind], path});
            return;
        }
        // A .MAP file enters only when it is the slot's own map, which is why game_dir_files was
        // given no map path above.
        for (const char* e : companion_exts)
            if (strcasecmp(ext.c_str(), e) == 0 &&
                (strcasecmp(e, "MAP") != 0 || strcasecmp(name.c_str(), name_of(map).c_str()) == 0))
                put(set, {name, path});
    });
    return set;
}

std::string fingerprint_names(const std::vector<fingerprint_file>& files) {
    std::vector<std::string> names;
    for (const fingerprint_file& f : files) names.push_back(upper(f.name));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

bool fingerprint_accepted(const std::string& expected, const std::string& actual,
                          const std::vector<fingerprint_file>& files) {
    if (expected.empty() || strcasecmp(expected.c_str(), actual.c_str()) == 0) return true;
    const attribute colour = system_settings.Colors[color_warnings];
    open_window(5, 5, 70, 9, " Files differ ", save_under, 3, colour, colour);
    set_attr(colour);
    char line[80];
    std::snprintf(line, sizeof line, "The host's fingerprint is %.8s, this machine's %s.", expected.c_str(),
                  actual.c_str());
    put_string_at(2, 1, line);
    put_string_at(2, 2, "The games would drift apart. The fingerprint covers:");
    const std::string names = fingerprint_names(files);
    for (int row = 0; row < 4; ++row) {
        const size_t at = static_cast<size_t>(row) * 66;
        // This must come before substr, which throws for a start past the end. A list of 100
        // characters fills one row with 66 and the next with 34; anything beyond 4 * 66 = 264 is
        // not shown.
        if (at >= names.size()) break;
        put_string_at(2, 3 + row, names.substr(at, 66).c_str());
    }
    const bool go = ask_yes_no("Play anyway (Y/N) ?>N", 0, 0, help_topic{1160}) == 1;
    close_window();
    return go;
}

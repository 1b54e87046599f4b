#include "frontend/save_vault.h"

#include <strings.h>
#include <xxhash.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/dir_util.h"
#include "frontend/filecopy.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/dos_links.h"
#include "platform/drives.h"
#include "platform/program_kind.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=SAVEVAULT";

int play_load_slot = -1;
std::string play_demo;
void (*save_moved_hook)() = nullptr;

namespace {

const char saves_dir_name[] = "SAVES";
const char origin_name[] = "ORIGIN.TXT";
const char moving_name[] = "MOVING.$$$";  // a copy across file systems in progress
// The game's own saves wait in the front end's temporary directory of the game directory.
const char aside_dir[] = "TEMP.$$$\\SAVES\\";

std::string current_vault;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_dir(const std::string& path) {
    std::string p = path;
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    unsigned attrib = 0;
    return dos_getattr(p.c_str(), &attrib) == 0 && (attrib & dos_attr_directory);
}

bool is_file(const std::string& path) {
    unsigned attrib = 0;
    return dos_getattr(path.c_str(), &attrib) == 0 && !(attrib & dos_attr_directory);
}

// Makes a directory (trailing backslash) unless it is there; false when it is not one afterwards.
bool make_dir(const std::string& dir) {
    dos_mkdir(dir.substr(0, dir.size() - 1).c_str());
    return is_dir(dir);
}

// SAVES\ in the settings' directory, in full: a port is given its vault as an absolute path, and a
// journal's vault is checked against it. Without a known directory the current one is meant.
std::string saves_root() {
    std::string dir = settings_directory();
    if (dir.empty()) {
        char cwd[path_buf_size];
        if (dos_getcwd(0, cwd, sizeof cwd) != 0) cwd[0] = '\0';
        dir = std::string(1, static_cast<char>('A' + dos_getdrive() - 1)) + ":\\" + cwd;
        if (dir.back() != '\\') dir += '\\';
    }
    return dir + saves_dir_name + "\\";
}

bool is_link_dir(const std::string& dir) { return dos_is_link(dir.substr(0, dir.size() - 1).c_str()); }

// The plain names of a directory's files that `want` takes, in listing order.
std::vector<std::string> files_in(const std::string& dir, bool (*want)(const char*)) {
    std::vector<std::string> names;
    dos_find_t found;
    for (int r = dos_findfirst((dir + "*.*").c_str(), 0x07, &found); r == 0; r = dos_findnext(&found))
        if (want(found.name) && !dos_is_link((dir + found.name).c_str())) names.push_back(found.name);
    return names;
}

bool any_save(const char* name) { return is_dos_save_name(name); }

std::string read_origin(const std::string& vault) {
    FILE* f = dos_fopen((vault + origin_name).c_str(), "rb");
    if (f == nullptr) return "";
    char line[path_buf_size * 2] = "";
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    return line;
}

bool write_origin(const std::string& vault, const std::string& origin) {
    FILE* f = dos_fopen((vault + origin_name).c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "%s\r\n", origin.c_str());
    return std::fclose(f) == 0;
}

// The full DOS path of a map, upper case: what tells two maps of one name apart.
std::string map_origin(const char* map_path) {
    char full[path_buf_size];
    std::snprintf(full, sizeof full, "%s", map_path);
    if (path_full(full) != 0) std::snprintf(full, sizeof full, "%s", map_path);
    return upper(full);
}

std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\:") == std::string::npos ? 0 : path.find_last_of("\\:") + 1);
    name = name.substr(0, name.find('.'));
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out += c;
    return out.empty() ? "MAP" : out.substr(0, 8);
}

bool game_directory(std::string& dir) {
    char d[path_buf_size];
    if (system_settings.Duke_path[0] == '\0' || path_split(system_settings.Duke_path, d) != 0) return false;
    dir = d;
    return true;
}

// Puts a file back from a temporary copy left by a move across file systems: the source is whole.
void drop_moving(const std::string& dir) { dos_unlink((dir + moving_name).c_str()); }

// Moves a save between game directory and vault; when both places hold the name, identical files
// are one (the copy of a move that ended before its delete), different ones both stay.
bool settle(const std::string& from, const std::string& to) {
    if (!is_file(from)) return true;
    if (move_save(from, to) == 0) return true;
    if (errno == EEXIST && files_identical(from.c_str(), to.c_str()) == 1) return dos_unlink(from.c_str()) == 0;
    return false;
}

void add(std::string& list, const std::string& name) { list += (list.empty() ? "" : " ") + name; }

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    return false;
}

// The demo of a play that records or shows one goes into the vault: the one shown back to its
// name, a recorded one under a dated name. The game's own DEMO1.DMO, back already, stays.
void return_demo(const std::string& game, const play_record& record, std::string& left) {
    const std::string aside = game + aside_dir;
    if (record.demo.empty() || !is_file(game + dos_demo_name)) return;
    if (listed(record.saves_aside, dos_demo_name) && !is_file(aside + dos_demo_name)) return;
    const std::string to = record.demo == "*" ? dated_demo_name(record.vault, ".DMO") : record.demo;
    if (!settle(game + dos_demo_name, record.vault + to)) add(left, dos_demo_name);
}

// The swap back, shared by the play and the repair: every save in the game directory that is not
// the game's own goes into the vault, then the set-aside ones come back.
std::string return_saves(const std::string& game, const play_record& record) {
    const std::string aside = game + aside_dir;
    std::string left;
    drop_moving(record.vault);
    drop_moving(game);
    return_demo(game, record, left);
    for (const std::string& name : files_in(game, any_save)) {
        // A game's own save that is no longer aside is back (or never left): it stays.
        if (listed(record.saves_aside, name) && !is_file(aside + name)) continue;
        if (!settle(game + name, record.vault + name)) add(left, name);
    }
    for (const std::string& name : record.saves_aside)
        if (!settle(aside + name, game + name)) add(left, name);
    drop_moving(game);
    dos_rmdir((aside.substr(0, aside.size() - 1)).c_str());
    dos_rmdir((game + "TEMP.$$$").c_str());
    return left;
}

}  // namespace

bool is_dos_save_name(const char* name) {
    const std::string n = upper(name);
    if (n.size() < 9 || n.compare(0, 4, "GAME") != 0 || n.compare(n.size() - 4, 4, ".SAV") != 0) return false;
    const std::string middle = n.substr(4, n.size() - 8);
    if (middle.size() == 1) return std::isdigit(static_cast<unsigned char>(middle[0]));
    return middle.size() == 4 && std::isalpha(static_cast<unsigned char>(middle[0])) && middle[1] == '_' &&
        std::isdigit(static_cast<unsigned char>(middle[2])) && std::isdigit(static_cast<unsigned char>(middle[3]));
}

std::string vault_of(const char* map_path) {
    const std::string saves = saves_root();
    if (map_path == nullptr || map_path[0] == '\0') return saves + "NOMAP\\";
    const std::string origin = map_origin(map_path);
    const unsigned hash = static_cast<unsigned>(XXH3_64bits(origin.data(), origin.size()));
    const std::string base = base_name(origin);
    for (unsigned probe = 0; probe < 4096; ++probe) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "%03X", (hash + probe) & 0xFFF);
        const std::string vault = saves + base + "." + ext + "\\";
        const std::string there = read_origin(vault);
        if (there.empty() || there == origin) return vault;
    }
    return saves + base + ".FFF\\";
}

save_route game_save_route() {
    std::string host;
    if (system_settings.Duke_path[0] == '\0' || !dos_to_host(system_settings.Duke_path, host) ||
        program_kind_of(host) != program_kind::host)
        return save_route::moved;
    const port_kind port = port_kind_of(host, false);
    return port == port_kind::eduke32 || port == port_kind::raze ? save_route::port_dir : save_route::moved;
}

const std::string& play_vault() { return current_vault; }

bool save_swap::plan(const char* map_path, play_record& record, std::string& why, bool recording) {
    std::string game;
    if (!game_directory(game)) return true;  // no game to play: nothing to swap
    const std::string saves = saves_root();
    const std::string vault = vault_of(map_path);
    // A link would take the saves out of the settings' directory, where no repair looks for them.
    if ((is_dir(saves) && is_link_dir(saves)) || (is_dir(vault) && is_link_dir(vault))) {
        why = "The saves folder " + vault + " is a link; nothing was moved";
        return false;
    }
    if (!make_dir(saves) || !make_dir(vault) || is_link_dir(saves) || is_link_dir(vault)) {
        why = "Can't create " + vault + ": " + std::strerror(errno != 0 ? errno : ENOTDIR);
        return false;
    }
    const std::string origin = map_path != nullptr && map_path[0] != '\0' ? map_origin(map_path) : "NOMAP";
    if (read_origin(vault).empty() && !write_origin(vault, origin)) {
        why = "Can't write " + vault + origin_name + ": " + std::strerror(errno);
        return false;
    }
    port_dir_ = game_save_route() == save_route::port_dir;
    record.vault = vault;
    if (!port_dir_) {
        record.saves_aside = files_in(game, any_save);
        record.saves_in = files_in(vault, any_save);
        if (!play_demo.empty() && !is_file(vault + play_demo)) {
            why = "No demo " + play_demo + " in " + vault;
            return false;
        }
        record.demo = !play_demo.empty() ? play_demo : recording ? "*" : "";
        if (!record.demo.empty() && is_file(game + dos_demo_name)) record.saves_aside.push_back(dos_demo_name);
    }
    record_ = record;
    return true;
}

bool save_swap::swap_in(std::string& why) {
    if (!planned()) return true;
    current_vault = record_.vault;
    if (port_dir_) return true;
    const std::string game = record_.game, aside = game + aside_dir;
    bool ok = record_.saves_aside.empty() || (make_dir(game + "TEMP.$$$\\") && make_dir(aside));
    for (size_t i = 0; ok && i < record_.saves_aside.size(); ++i)
        ok = move_save(game + record_.saves_aside[i], aside + record_.saves_aside[i]) == 0 ||
            !is_file(game + record_.saves_aside[i]);
    for (size_t i = 0; ok && i < record_.saves_in.size(); ++i)
        ok = move_save(record_.vault + record_.saves_in[i], game + record_.saves_in[i]) == 0;
    if (ok && !record_.demo.empty() && record_.demo != "*")
        ok = move_save(record_.vault + record_.demo, game + dos_demo_name) == 0;
    if (!ok) {
        why = std::string("Saves not put in place: ") + std::strerror(errno);
        const std::string left = return_saves(game, record_);
        if (!left.empty()) why += "; left: " + left;
        current_vault.clear();
        return false;
    }
    journal_note_saves(false);
    return true;
}

std::string save_swap::swap_out() {
    current_vault.clear();
    play_load_slot = -1;
    play_demo.clear();
    if (planned() && port_dir_) name_port_demos(record_.vault);
    if (!planned() || port_dir_) return "";
    const std::string left = return_saves(record_.game, record_);
    if (left.empty()) journal_note_saves(true);
    return left;
}

void finish_left_saves(const play_record& record, std::string& left) {
    if (record.vault.empty()) return;
    const std::string saves = saves_root();
    // A journal names its vault; only one of ours, directly in SAVES\ and no link, is written to.
    const std::string vault = upper(record.vault);
    const bool ours = vault.size() > saves.size() && vault.compare(0, saves.size(), upper(saves)) == 0 &&
        vault.find('\\', saves.size()) == vault.size() - 1 && is_dir(vault) && !is_link_dir(vault) &&
        !is_link_dir(saves);
    if (!ours) {
        add(left, "saves (vault " + record.vault + ")");
        return;
    }
    const std::string l = return_saves(record.game, record);
    if (!l.empty()) add(left, l);
}

namespace {
int move_file(const std::string& from, const std::string& to);
}

int move_save(const std::string& from, const std::string& to) {
    const int result = move_file(from, to);
    if (result == 0 && save_moved_hook != nullptr) save_moved_hook();
    return result;
}

namespace {
int move_file(const std::string& from, const std::string& to) {
    if (dos_rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return -1;
    if (is_file(to)) {
        errno = EEXIST;
        return -1;
    }
    const std::string dir = to.substr(0, to.find_last_of('\\') + 1);
    const std::string temp = dir + moving_name;
    dos_unlink(temp.c_str());
    if (copy_file(from.c_str(), temp.c_str()) != 0) {
        const int saved = errno;
        dos_unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    if (dos_rename(temp.c_str(), to.c_str()) != 0) {
        const int saved = errno;
        dos_unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return dos_unlink(from.c_str());
}
}  // namespace

std::string dated_demo_name(const std::string& vault, const char* ext) {
    int year = 0, month = 0, day = 0;
    dos_getdate(&year, &month, &day);
    char name[16];
    for (int n = 1; n < 100; ++n) {
        std::snprintf(name, sizeof name, "%02d%02d%02d%02d%s", year % 100, month, day, n, ext);
        if (!is_file(vault + name)) return name;
    }
    std::snprintf(name, sizeof name, "%02d%02d%02d99%s", year % 100, month, day, ext);
    return name;
}

void name_port_demos(const std::string& vault) {
    for (const std::string& name : files_in(vault, [](const char* n) {
             const std::string u = upper(n);
             return u.size() == 12 && u.compare(0, 5, "EDEMO") == 0 && u.compare(8, 4, ".EDM") == 0;
         }))
        move_save(vault + name, vault + dated_demo_name(vault, ".EDM"));
}

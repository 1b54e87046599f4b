/*
 * Gathers the host directories where game ports and group files may lie, and searches a given
 * directory for files by name or for executables. Candidates come from PATH, fixed system places,
 * folders under the home directory and Steam libraries, whose paths are parsed out of Steam's own
 * text files. They pass through a place_list, which keeps existing directories in the order they
 * were added. Places that are missing or cannot be read add nothing to a result and raise no
 * error.
 */
#include "platform/host_places.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include "platform/host_dir.h"

namespace {

// A libraryfolders.vdf is a few kilobytes; a larger file is read no further.
constexpr size_t vdf_max_bytes = 1 << 20;

struct vdf_token {
    enum kind_t { text, open, close } kind;
    std::string value;
};

// The tokens of the file: quoted strings with \\ and \" escapes, and braces. An unclosed string
// (a cut file) ends the list.
std::vector<vdf_token> vdf_tokens(std::string_view in) {
    std::vector<vdf_token> tokens;
    // Whatever stands outside quotes and is no brace, blanks and bare words alike, is passed over.
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '{' || c == '}') {
            tokens.push_back({c == '{' ? vdf_token::open : vdf_token::close, ""});
        } else if (c == '"') {
            std::string value;
            bool closed = false;
            for (++i; i < in.size(); ++i) {
                if (in[i] == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is taken as it stands, so an escaped quote does
                // not end the string and a doubled backslash gives one.
                if (in[i] == '\\' && i + 1 < in.size()) ++i;
                value += in[i];
            }
            if (!closed) break;
            tokens.push_back({vdf_token::text, std::move(value)});
        }
    }
    return tokens;
}

// Takes absolute paths without control characters and without a part that is exactly "." or "..".
// Whole parts are compared, so "/mnt/..games" passes while "/mnt/../games" does not.
bool acceptable_library(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    for (unsigned char c : path)
        if (c < ' ' || c == 0x7F) return false;
    // For "/a/.." the parts are "a" (start 1, slash 2) and ".." (start 3, slash at the end of the
    // path), and the second one refuses it.
    for (size_t start = 1; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view part(path.data() + start, slash - start);
        if (part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that cannot be opened reads as an empty string, because gcount is then 0.
std::string read_at_most(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Existing directories, each once however it was reached (a link, a second spelling).
class place_list {
public:
    // stat follows links, so device and inode are those of the directory itself. The spelling
    // added first is the one kept.
    void add(const std::string& dir) {
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (seen_.insert({st.st_dev, st.st_ino}).second) dirs_.push_back(dir);
    }
    // Moves the list out while seen_ stays filled, so this is the last call on a list.
    std::vector<std::string> take() { return std::move(dirs_); }

private:
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::vector<std::string> dirs_;
};

// readdir gives names in no set order; sorting them makes results the same from run to run. A
// directory that cannot be opened gives no names.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool holds_duke(const std::string& name) { return dos_upper(name).find("DUKE") != std::string::npos; }

// Each game folder about the game in the library's steamapps/common.
void add_library_games(place_list& places, const std::string& library) {
    const std::string common = host_join(library, "steamapps/common");
    for (const std::string& name : names_in(common))
        if (holds_duke(name)) places.add(host_join(common, name));
}

// The root counts as a library itself, and both files may name it or each other's libraries again.
// The local place_list drops such repeats, so no library is scanned twice.
void add_steam(place_list& places, const std::string& steam_root) {
    if (!is_dir(steam_root)) return;
    place_list libraries;
    libraries.add(steam_root);
    for (const char* vdf : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
        for (const std::string& library :
             parse_library_folders(read_at_most(host_join(steam_root, vdf), vdf_max_bytes)))
            libraries.add(library);
    for (const std::string& library : libraries.take()) add_library_games(places, library);
}

// Depth is the number of levels still allowed below dir: at 0 only its own files are looked at.
// The entered set stops a link back to a directory already searched from being followed round
// again. The caller passes upper_name already in upper case.
void find_in(const std::string& dir, const std::string& upper_name, int depth,
             std::set<std::pair<dev_t, ino_t>>& entered, std::vector<std::string>& found) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!entered.insert({st.st_dev, st.st_ino}).second) return;
    for (const std::string& name : names_in(dir)) {
        const std::string path = host_join(dir, name);
        // Dangling links and entries that vanished since the names were read are skipped.
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && dos_upper(name) == upper_name) found.push_back(path);
        if (S_ISDIR(st.st_mode) && depth > 0) find_in(path, upper_name, depth - 1, entered, found);
    }
}

}  // namespace

// Returned by reference to one static object, so a change made by a caller holds for later
// searches too.
distribution_places_t& distribution_places() {
    static distribution_places_t places{
        {"/usr/games", "/usr/local/games", "/usr/bin", "/usr/local/bin", "/opt/eduke32", "/opt/raze",
         "/var/lib/flatpak/exports/bin"},
        {"/usr/share/games/eduke32", "/usr/local/share/games/eduke32", "/usr/share/games/raze"}};
    return places;
}

// A library path is the value of a "path" key at any depth, or of an all-digit key directly inside
// the outermost block. So "1" "/mnt/games" at depth 1 is taken, as is "path" "/mnt/games" inside a
// block "1" at depth 2, while a numeric key at depth 3 is not.
std::vector<std::string> parse_library_folders(std::string_view text) {
    const std::vector<vdf_token> tokens = vdf_tokens(text);
    std::vector<std::string> libraries;
    int depth = 0;
    for (size_t i = 0; i < tokens.size() && libraries.size() < max_steam_libraries; ++i) {
        const vdf_token& t = tokens[i];
        if (t.kind != vdf_token::text) {
            depth += t.kind == vdf_token::open ? 1 : -1;
            continue;
        }
        // A key followed by a brace names a block. Only the key is passed over here, so that the
        // next round sees the brace and adjusts the depth.
        if (i + 1 >= tokens.size() || tokens[i + 1].kind != vdf_token::text) continue;
        // Stepping onto the value keeps it from being read as the next key, which would shift
        // every pair after it.
        const std::string& value = tokens[++i].value;
        const bool named = t.value == "path" || (depth == 1 && all_digits(t.value));
        if (named && acceptable_library(value)) libraries.push_back(value);
    }
    return libraries;
}

// The order is PATH, then the system's places, then those under home; a directory reached twice
// keeps its earlier position.
std::vector<std::string> port_program_places(const std::string& home) {
    place_list places;
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (size_t start = 0; start < dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        const std::string dir = dirs.substr(start, colon - start);
        // Empty and relative entries would depend on the current directory and are left out:
        // "/usr/bin::bin:/opt" offers "/usr/bin" and "/opt".
        if (!dir.empty() && dir[0] == '/') places.add(dir);
        start = colon + 1;
    }
    for (const std::string& dir : distribution_places().programs) places.add(dir);
    if (!home.empty()) {
        places.add(host_join(home, ".local/share/flatpak/exports/bin"));
        places.add(host_join(home, ".local/bin"));
    }
    return places.take();
}

// With an empty home only the system's data directories are offered; otherwise they come last,
// after Steam, GOG and the ports' own folders.
std::vector<std::string> group_file_places(const std::string& home) {
    place_list places;
    if (!home.empty()) {
        for (const char* steam :
             {".steam/steam", ".local/share/Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam",
              ".var/app/com.valvesoftware.Steam/data/Steam"})
            add_steam(places, host_join(home, steam));
        const std::string gog = host_join(home, "GOG Games");
        for (const std::string& name : names_in(gog))
            if (holds_duke(name)) places.add(host_join(gog, name));
        for (const char* data : {".config/eduke32", ".local/share/eduke32", ".eduke32", ".config/raze"})
            places.add(host_join(home, data));
    }
    for (const std::string& data : distribution_places().data) places.add(data);
    return places.take();
}

std::vector<std::string> find_named_files(const std::string& dir, const std::string& name, int depth) {
    std::set<std::pair<dev_t, ino_t>> entered;
    std::vector<std::string> found;
    find_in(dir, dos_upper(name), depth, entered, found);
    // The walk is ordered by name within each directory, not by whole path: it enters "a" before
    // "a-b", yet "a-b/X" sorts before "a/X" because '-' precedes '/'.
    std::sort(found.begin(), found.end());
    return found;
}

// A null wanted accepts every name. Results follow the byte order of the names.
std::vector<std::string> executables_in(const std::string& dir, bool (*wanted)(const std::string& name)) {
    std::vector<std::string> programs;
    for (const std::string& name : names_in(dir)) {
        if (wanted && !wanted(name)) continue;
        const std::string path = host_join(dir, name);
        struct stat st;
        // Directories usually carry the execute permission too, so the regular file test is needed
        // beside access.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
            programs.push_back(path);
    }
    return programs;
}

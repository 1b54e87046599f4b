/*
 * Works out where the program's files and settings live from the path of its executable, and makes
 * host directories reachable through DOS drive letters. The place functions only look at the file
 * system and the environment. drives_cover changes shared state: the drive table behind drives_all
 * and drives_set, and on success the MUVO_DRIVES variable. The directory helpers report failures
 * as errno values, 0 meaning success.
 */
#include "platform/program_drive.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=PROGRAM_DRIVE";

namespace {

const char* kind_name(drive_kind kind) {
    switch (kind) {
    case drive_kind::removable: return "removable";
    case drive_kind::remote: return "remote";
    case drive_kind::subst: return "subst";
    case drive_kind::fixed: break;
    }
    return "fixed";
}

// The root is its own parent, which ends the recursion in make_private_dir; "/usr" gives "/", and
// a path without a slash gives "".
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A drive list separates entries by ';' and the kind by ','.
bool listable(const std::string& dir) { return !dir.empty() && dir.find_first_of(";,") == std::string::npos; }

std::string user_settings_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, and the home directory is used instead.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/muvora";
    const std::string home = home_directory();
    return home.empty() ? "" : home + "/.config/muvora";
}

// The installation prefix of a program in PREFIX/bin or PREFIX/lib/muvora; "" for any other place.
std::string prefix_of(const std::string& dir) {
    // "/usr/bin" and "/usr/lib/muvora" both give "/usr"; "/bin" gives "/".
    if (name_of(dir) == "bin") return parent_of(dir);
    if (name_of(dir) == "muvora" && name_of(parent_of(dir)) == "lib") return parent_of(parent_of(dir));
    return "";
}

// Two drives give "C=/,fixed;Z=/data,fixed": the last separator is dropped, and no drives give an
// empty list.
std::string drive_list(const std::vector<drive_info>& drives) {
    std::string list;
    for (const drive_info& d : drives) list += std::string(1, d.letter) + "=" + d.root + "," + kind_name(d.kind) + ";";
    if (!list.empty()) list.pop_back();
    return list;
}

// Searches down from Z and stops at D, so A to C are never handed out; 0 means all the others are
// taken.
char free_letter(const std::vector<drive_info>& drives) {
    for (char l = 'Z'; l >= 'D'; --l) {
        bool used = false;
        for (const drive_info& d : drives) used = used || d.letter == l;
        if (!used) return l;
    }
    return 0;
}

}  // namespace

program_places program_places_for(const std::string& program_host_path) {
    program_places p;
    p.program_dir = parent_of(program_host_path);
    const std::string beside = p.program_dir == "/" ? "/" : p.program_dir + "/";
    p.help_file = beside + "MUVO.HLP";
    p.setup_program = beside + "MUVOINIT.PGM";
    p.settings_dir = p.program_dir;
    // A help file beside the program wins, even in a directory named bin, and keeps the settings
    // there too.
    if (is_file(p.help_file)) return p;
    const std::string prefix = prefix_of(p.program_dir);
    if (prefix.empty()) return p;
    // An empty root keeps "/share" from becoming "//share" when the prefix is "/".
    const std::string root = prefix == "/" ? "" : prefix;
    if (!is_file(root + "/share/muvora/MUVO.HLP")) return p;
    p.installed = true;
    p.help_file = root + "/share/muvora/MUVO.HLP";
    p.setup_program = root + "/lib/muvora/MUVOINIT.PGM";
    p.settings_dir = user_settings_dir();
    return p;
}

program_places own_program_places() {
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return program_places_for(n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string());
}

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

std::string home_drive_list() {
    std::string home = home_directory();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home that is missing or holds a list separator falls back to the whole file system as C.
    return listable(home) && is_dir(home) ? "C=" + home : "C=/";
}

// All or nothing: if one directory can't be covered, the earlier drive table is put back and
// neither MUVO_DRIVES nor given changes.
bool drives_cover(const std::vector<std::string>& host_dirs, std::vector<std::string>* given) {
    const std::vector<drive_info> before = drives_all();
    std::vector<drive_info> drives = before;
    std::vector<std::string> named;
    for (const std::string& dir : host_dirs) {
        std::string dos;
        if (host_to_dos(dir, dos)) continue;
        const char letter = free_letter(drives);
        bool ok = letter != 0 && listable(dir) && is_dir(dir);
        if (ok) {
            drives.push_back(drive_info{letter, dir, drive_kind::fixed});
            // Later directories may lie below this one: then they need no letter of their own.
            ok = drives_set(drive_list(drives)) == static_cast<int>(drives.size());
        }
        if (!ok) {
            // An unchanged size means drives_set was never called here, so there is nothing to
            // undo.
            if (drives.size() != before.size()) drives_set(drive_list(before));
            return false;
        }
        named.push_back(std::string(1, letter) + ": (" + dir + ")");
    }
    // Set only once every directory is covered, so programs started later inherit the complete
    // list.
    if (drives.size() != before.size()) setenv("MUVO_DRIVES", drive_list(drives).c_str(), 1);
    if (given != nullptr) given->insert(given->end(), named.begin(), named.end());
    return true;
}

// Creates missing parents first, each with mode 0700; directories that already exist keep their
// mode.
int make_private_dir(const std::string& host_dir) {
    if (host_dir.empty() || host_dir[0] != '/') return ENOENT;
    if (is_dir(host_dir)) return 0;
    const std::string parent = parent_of(host_dir);
    if (parent != host_dir) {
        const int e = make_private_dir(parent);
        if (e != 0) return e;
    }
    // EEXIST is let through because another process may have created the entry since the check;
    // the last test then tells a directory from a file.
    if (mkdir(host_dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return is_dir(host_dir) ? 0 : ENOTDIR;
}

int dir_write_error(const std::string& host_dir) {
    if (!is_dir(host_dir)) {
        struct stat st;
        return stat(host_dir.c_str(), &st) == 0 ? ENOTDIR : ENOENT;
    }
    // Creating an entry in a directory takes search permission as well as write permission.
    return access(host_dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

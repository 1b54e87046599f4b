/*
 * Turns DOS paths into device and inode pairs, and tests such a pair against a set of host
 * directories that a disk search leaves alone. The set is filled through stat, which follows
 * links, so another spelling of the same directory still matches. It is built on the first query
 * and kept, while the drive roots are looked at again whenever a query hits it.
 */
#include "platform/dos_ident.h"

#include <sys/stat.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "platform/drives.h"
#include "platform/drives_host.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DOS_IDENT";

// Both outputs are written only on success; after -1 they hold what they held before.
int dos_identify(const char* dos_path, dos_ident* ident, std::shared_ptr<const dos_resolution>* resolved,
                 const dos_resolution* near) {
    auto r = std::make_shared<dos_resolution>();
    const unsigned want = resolve_stat | resolve_names;
    if (!(near ? dos_resolve_near(*near, dos_path, *r, want) : dos_resolve(dos_path, *r, want))) return -1;
    if (!r->exists) {
        errno = ENOENT;
        return -1;
    }
    if (!r->have_stat) return -1;  // errno from the host's stat
    if (ident) {
        ident->device = static_cast<uint64_t>(r->st.st_dev);
        ident->inode = static_cast<uint64_t>(r->st.st_ino);
    }
    if (resolved) *resolved = std::move(r);
    return 0;
}

namespace {

using ident_key = std::pair<uint64_t, uint64_t>;

// A place that is missing or is no directory is left out without an error.
void add_place(std::set<ident_key>& places, const std::string& host) {
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        places.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

// Read once: the places and the users' homes do not move while the program runs.
std::set<ident_key> private_places() {
    std::set<ident_key> places;
    for (const char* dir : {"/tmp", "/var/tmp", "/dev/shm", "/root"}) add_place(places, dir);
    const char* home_env = std::getenv("HOME");
    std::string home = home_env != nullptr ? home_env : "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    const size_t slash = home.rfind('/');
    // /home/ann gives /home; /root, whose only slash is the first character, falls back to /home.
    const std::string homes = slash != std::string::npos && slash > 0 ? home.substr(0, slash) : "/home";
    if (DIR* d = ::opendir(homes.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') add_place(places, homes + "/" + e->d_name);
        ::closedir(d);
    }
    // One's own home (and the folders above it) is no one else's.
    struct stat st;
    // For /home/ann this drops /home/ann, then /home, and stops at the empty string. It must
    // follow the inserts, as the listing above adds the user's own home too.
    for (std::string up = home; !up.empty(); up = up.substr(0, up.rfind('/')))
        if (::stat(up.c_str(), &st) == 0)
            places.erase({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    return places;
}

}  // namespace

bool dos_ident_is_private_place(const dos_ident& ident) {
    static const std::set<ident_key> places = private_places();
    if (!places.count({ident.device, ident.inode})) return false;
    struct stat st;
    // Only the root itself is exempt: with a drive on /home, /home/bob below it still counts as
    // private.
    for (const drive_info& d : drives_all())
        if (::stat(d.root.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == ident.device &&
            static_cast<uint64_t>(st.st_ino) == ident.inode)
            return false;
    return true;
}

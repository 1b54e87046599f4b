// Reading one host directory as DOS sees it: pseudo filesystems, dangling links and links to an
// ancestor left out, the entries in byte order of their host names, each with its 8.3 name.
#include "platform/host_dir.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

bool valid_dos_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// --- Pseudo filesystems: they do not exist on DOS ---

// Filesystem types that never hold user files (f_type values of statfs).
bool pseudo_magic(unsigned long type) {
    static const unsigned long magics[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x65735543,  // fusectl
        0x19800202,  // mqueue
        0x958458f6,  // hugetlbfs
        0x0187,      // autofs
        0x42494e4d,  // binfmt_misc
        0x6e736673,  // nsfs
        0xde5e81e4,  // efivarfs
        0xf97cff8c,  // selinuxfs
        0x43415d53,  // smackfs
        0x07655821,  // resctrl
        0x6c6f6f70,  // binderfs
        0x67596969,  // rpc_pipefs
        0x6e667364,  // nfsd
    };
    for (unsigned long m : magics)
        if ((type & 0xffffffffUL) == m) return true;
    return false;
}

constexpr unsigned long tmpfs_magic = 0x01021994;

// devtmpfs reports the tmpfs magic; only the mount table tells them apart.
bool devtmpfs_device(dev_t dev) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majmin, word;
        fields >> id >> parent >> majmin;
        unsigned maj = 0, min = 0;
        if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) != 2) continue;
        if (makedev(maj, min) != dev) continue;
        while (fields >> word && word != "-") {}
        std::string fstype;
        fields >> fstype;
        if (fstype == "devtmpfs") return true;
    }
    return false;
}

// Asked by the threads that read ahead too. Never destroyed: they may be at work while the program
// exits.
pthread_mutex_t pseudo_lock = PTHREAD_MUTEX_INITIALIZER;
std::map<dev_t, bool>& pseudo_known() {
    static std::map<dev_t, bool>* known = new std::map<dev_t, bool>;
    return *known;
}

bool pseudo_fs(const std::string& path, dev_t dev) {
    pthread_mutex_lock(&pseudo_lock);
    std::map<dev_t, bool>& known = pseudo_known();
    auto it = known.find(dev);
    int answer = it == known.end() ? -1 : it->second;
    pthread_mutex_unlock(&pseudo_lock);
    if (answer >= 0) return answer != 0;
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return false;
    bool pseudo = pseudo_magic((unsigned long)fs.f_type);
    if (!pseudo && (unsigned long)fs.f_type == tmpfs_magic) pseudo = devtmpfs_device(dev);
    pthread_mutex_lock(&pseudo_lock);
    known[dev] = pseudo;
    pthread_mutex_unlock(&pseudo_lock);
    return pseudo;
}

void alias_parts(const std::string& name, std::string& base, std::string& ext) {
    std::string s;
    for (char c : name)
        if (c != ' ') s += c;
    size_t lead = s.find_first_not_of('.');
    s = lead == std::string::npos ? "" : s.substr(lead);
    size_t dot = s.rfind('.');
    std::string b = dot == std::string::npos ? s : s.substr(0, dot);
    std::string e = dot == std::string::npos ? "" : s.substr(dot + 1);
    base.clear();
    ext.clear();
    for (char c : b) base += valid_dos_char((unsigned char)dos_upper_char(c)) ? dos_upper_char(c) : '_';
    for (char c : e) {
        if (ext.size() == 3) break;
        ext += valid_dos_char((unsigned char)dos_upper_char(c)) ? dos_upper_char(c) : '_';
    }
}

// FNV-1a of the whole host name, folded to 16 bits: four hex digits in the alias.
unsigned name_hash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return (h >> 16) ^ (h & 0xffff);
}

std::string hashed_alias(const std::string& base, const std::string& ext, unsigned hash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r = base.substr(0, std::min<size_t>(base.size(), 3)) + "~";
    for (int shift = 12; shift >= 0; shift -= 4) r += hex[(hash >> shift) & 15];
    if (!ext.empty()) r += "." + ext;
    return r;
}

// Short names for host names given in byte order: valid names keep their upper-case form (the
// first of names equal but for case), the rest get the alias of their own name. Names whose
// aliases collide are told apart in byte order: the first keeps it, the next ones take the
// following hash values that are free. True when every name got its own (dos_short_form).
bool assign_short_names(std::vector<host_dir_entry>& entries) {
    // Most directories hold only valid names distinct but for case: each is its own short name.
    bool all_plain = true;
    for (size_t i = 0; i < entries.size() && all_plain; ++i) {
        entries[i].short_name = dos_upper(entries[i].host_name);
        all_plain = dos_valid_83(entries[i].short_name);
    }
    if (all_plain) {
        std::vector<const std::string*> sorted;
        sorted.reserve(entries.size());
        for (const host_dir_entry& e : entries) sorted.push_back(&e.short_name);
        std::sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        for (size_t i = 1; i < sorted.size() && all_plain; ++i) all_plain = *sorted[i - 1] != *sorted[i];
        if (all_plain) return true;
    }
    for (host_dir_entry& e : entries) e.short_name.clear();
    std::set<std::string> taken;
    bool own_forms = true;  // no valid name lost its form to one equal but for case
    for (host_dir_entry& e : entries) {
        std::string up = dos_upper(e.host_name);
        if (!dos_valid_83(up)) continue;
        if (taken.insert(up).second)
            e.short_name = std::move(up);
        else
            own_forms = false;
    }
    std::vector<host_dir_entry*> displaced;
    for (host_dir_entry& e : entries) {
        if (!e.short_name.empty()) continue;
        std::string alias = dos_alias(e.host_name);
        if (taken.insert(alias).second)
            e.short_name = std::move(alias);
        else
            displaced.push_back(&e);
    }
    for (host_dir_entry* e : displaced) {
        std::string base, ext;
        alias_parts(e->host_name, base, ext);
        unsigned hash = name_hash(e->host_name);
        std::string alias;
        do {
            hash = (hash + 1) & 0xffff;
            alias = hashed_alias(base, ext, hash);
        } while (!taken.insert(alias).second);
        e->short_name = std::move(alias);
    }
    return own_forms && displaced.empty();
}

timespec now_realtime() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// A listing read while its directory's modification time was recent may miss a change made later
// in the same timestamp tick, which leaves that time as it was: such a listing is read again until
// one is read well after the last change. Whole-second times come from coarse filesystems.
bool settled(const timespec& mtime, const timespec& read_at) {
    long long ns = (long long)(read_at.tv_sec - mtime.tv_sec) * 1000000000LL + (read_at.tv_nsec - mtime.tv_nsec);
    long long margin = mtime.tv_nsec == 0 ? 2500000000LL : 50000000LL;
    return ns > margin;
}

// A link to the directory itself or to one above it would make an endless tree, which no DOS
// disk has (a walk over every directory would never end): such links are left out.
bool link_to_ancestor(const dirent* e, const std::string& full, std::string& dir_real) {
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    struct stat lst;
    if (lstat(full.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return false;
    char buf[PATH_MAX];
    if (!realpath(full.c_str(), buf)) return true;
    std::string target = buf;
    if (dir_real.empty()) {
        std::string dir = full.substr(0, full.rfind('/'));
        if (!realpath(dir.empty() ? "/" : dir.c_str(), buf)) return false;
        dir_real = buf;
    }
    if (target == "/") return true;
    return dir_real == target || dir_real.compare(0, target.size() + 1, target + "/") == 0;
}

}  // namespace

char dos_upper_char(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string dos_upper(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = dos_upper_char(c);
    return r;
}

bool dos_valid_83(const std::string& up) {
    if (up.empty() || up[0] == '.') return false;
    size_t dot = up.find('.');
    std::string base = up.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
    for (unsigned char c : base)
        if (!valid_dos_char(c)) return false;
    for (unsigned char c : ext)
        if (!valid_dos_char(c)) return false;
    return true;
}

// BASE and EXT of an alias: blanks and leading dots dropped, invalid characters made '_'.
std::string host_join(const std::string& dir, const std::string& name) {
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

host_entry_facts host_facts_of(const struct stat& st) {
    host_entry_facts f;
    f.mode = uint32_t(st.st_mode);
    f.size = int64_t(st.st_size);
    f.mtime = int64_t(st.st_mtime);
    f.device = uint64_t(st.st_dev);
    f.inode = uint64_t(st.st_ino);
    f.links = uint64_t(st.st_nlink);
    return f;
}

bool host_dir_read(const std::string& dir, const struct stat& dst, host_dir_reading& out) {
    out = host_dir_reading{};
    out.dev = dst.st_dev;
    out.ino = dst.st_ino;
    out.mtime = dst.st_mtim;
    out.read_at = now_realtime();
    out.data = std::make_shared<host_listing>();
    if (pseudo_fs(dir, dst.st_dev)) return true;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    const int fd = dirfd(d);
    struct found_entry {
        std::string name;
        host_entry_facts facts;
    };
    std::vector<found_entry> found;
    found.reserve(32);
    std::string dir_real;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0) continue;                // dangling link, vanished entry
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // devices, sockets, fifos
        if (st.st_dev != dst.st_dev && pseudo_fs(host_join(dir, name), st.st_dev)) continue;
        if (S_ISDIR(st.st_mode) && link_to_ancestor(e, host_join(dir, name), dir_real)) continue;
        found.push_back({name, host_facts_of(st)});
    }
    closedir(d);
    std::sort(found.begin(), found.end(), [](const found_entry& a, const found_entry& b) { return a.name < b.name; });
    host_listing& l = *out.data;
    l.entries.resize(found.size());
    l.facts.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        l.entries[i].host_name = std::move(found[i].name);
        l.facts.push_back(found[i].facts);
    }
    l.own_forms = assign_short_names(l.entries);
    return true;
}

bool host_assign_short_names(host_listing& listing) {
    listing.own_forms = assign_short_names(listing.entries);
    return listing.own_forms;
}

std::string dos_short_form(const std::string& host_name) {
    std::string up = dos_upper(host_name);
    return dos_valid_83(up) ? up : dos_alias(host_name);
}

std::string dos_alias(const std::string& host_name) {
    std::string base, ext;
    alias_parts(host_name, base, ext);
    return hashed_alias(base, ext, name_hash(host_name));
}

bool host_dir_kept_reading_holds(const host_dir_reading& r, const struct stat& dir_stat) {
    return r.dev == dir_stat.st_dev && r.ino == dir_stat.st_ino && r.mtime.tv_sec == dir_stat.st_mtim.tv_sec &&
        r.mtime.tv_nsec == dir_stat.st_mtim.tv_nsec && !settled(r.mtime, now_realtime());
}

bool host_dir_reading_holds(const host_dir_reading& r, const struct stat& dir_stat) {
    return r.dev == dir_stat.st_dev && r.ino == dir_stat.st_ino && r.mtime.tv_sec == dir_stat.st_mtim.tv_sec &&
        r.mtime.tv_nsec == dir_stat.st_mtim.tv_nsec && settled(r.mtime, r.read_at);
}

// Reading one host directory as DOS sees it: pseudo filesystems, dangling links and links to an
// ancestor left out, the entries in byte order of their host names, each with its 8.3 name.
#include "platform/host_dir.h"

#include <dirent.h>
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
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/terminal.h"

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

// What each filesystem is, asked once per device.
std::map<dev_t, bool>& pseudo_known() {
    static std::map<dev_t, bool> known;
    return known;
}

bool pseudo_fs(const std::string& path, dev_t dev) {
    std::map<dev_t, bool>& known = pseudo_known();
    auto it = known.find(dev);
    if (it != known.end()) return it->second;
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return false;
    bool pseudo = pseudo_magic((unsigned long)fs.f_type);
    if (!pseudo && (unsigned long)fs.f_type == tmpfs_magic) pseudo = devtmpfs_device(dev);
    known[dev] = pseudo;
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

// The forms of an alias, tried in turn once every hash value of the one before is taken in a
// directory: ever fewer letters of the name and more hex digits of its hash.
struct alias_form {
    size_t letters;
    int digits;
};
constexpr alias_form alias_forms[dos_alias_forms] = {{3, 4}, {2, 5}, {1, 6}, {0, 7}};

// FNV-1a of the whole host name, folded to the bits of the form's hex digits.
uint32_t name_hash(const std::string& name, int digits) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    const int bits = 4 * digits;
    return (h ^ (h >> bits)) & ((1u << bits) - 1);
}

std::string hashed_alias(const std::string& base, const std::string& ext, const alias_form& form, uint32_t hash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r = base.substr(0, std::min(base.size(), form.letters)) + "~";
    for (int shift = 4 * (form.digits - 1); shift >= 0; shift -= 4) r += hex[(hash >> shift) & 15];
    if (!ext.empty()) r += "." + ext;
    return r;
}

// Loops over the names of a directory look whether the program was asked to end this often; a
// directory of fewer names is read and named whole, so that a play's own steps before the way out
// never fail for it.
bool (*stop_hook)() = nullptr;
constexpr size_t names_between_checks = 65536;

bool stop_check(size_t done) { return done > 0 && done % names_between_checks == 0 && host_dir_stop_asked(); }

// The hash values of one alias form, name part and extension known to be taken. A probe for the
// next free one skips a run of taken values at once (each taken value links to the one after it,
// the links shortened on the way), so probing stays linear however full the form gets.
class alias_values {
public:
    // Kept in a table of every value when there are not many more values than names, else only
    // the taken ones.
    alias_values(int digits, size_t names) : size_(uint64_t(1) << (4 * digits)) {
        if (size_ <= 16 * uint64_t(names)) dense_.assign(size_, 0);
    }
    bool full() const { return taken_ == size_; }
    // The first value from `from` on (round the end) not known to be taken; not when full().
    uint32_t next_free(uint32_t from) {
        uint32_t v = from;
        for (uint32_t after; (after = link(v)) != 0;) v = after - 1;
        for (uint32_t after; (after = link(from)) != 0 && after - 1 != v; from = after - 1) set_link(from, v + 1);
        return v;
    }
    void take(uint32_t v) {
        set_link(v, uint32_t((v + 1) % size_) + 1);
        ++taken_;
    }

private:
    // The value after a taken one, plus one; 0 for a value not known to be taken.
    uint32_t link(uint32_t v) const {
        if (!dense_.empty()) return dense_[v];
        auto it = sparse_.find(v);
        return it == sparse_.end() ? 0 : it->second;
    }
    void set_link(uint32_t v, uint32_t after) {
        if (!dense_.empty())
            dense_[v] = after;
        else
            sparse_[v] = after;
    }

    uint64_t size_;
    uint64_t taken_ = 0;
    std::vector<uint32_t> dense_;
    std::unordered_map<uint32_t, uint32_t> sparse_;
};

// The short names a directory's entries took so far, and the probes of each alias form.
class alias_table {
public:
    explicit alias_table(size_t names) : names_(names) { taken_.reserve(names); }
    // Whether `name` was free; it is taken now.
    bool take(const std::string& name) { return taken_.insert(name).second; }
    // A free alias for a name whose own alias is taken, in the first form not yet full: the next
    // free hash value after its own in the first form, its own value when free (else the next
    // free one) in the later ones. Empty when every form is full.
    std::string probe(const std::string& host_name) {
        std::string base, ext;
        alias_parts(host_name, base, ext);
        for (int f = 0; f < dos_alias_forms; ++f) {
            const alias_form& form = alias_forms[f];
            const uint32_t mask = (1u << 4 * form.digits) - 1;
            std::string key = base.substr(0, std::min(base.size(), form.letters)) + char('0' + f) + ext;
            alias_values& values = values_.try_emplace(std::move(key), form.digits, names_).first->second;
            uint32_t v = (name_hash(host_name, form.digits) + (f == 0)) & mask;
            while (!values.full()) {
                v = values.next_free(v);
                std::string alias = hashed_alias(base, ext, form, v);
                values.take(v);
                if (take(alias)) return alias;
            }
        }
        return {};
    }

private:
    size_t names_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, alias_values> values_;
};

// Valid names keep their upper-case form, the first of names equal but for case; false when one
// lost it.
bool name_valid_ones(std::vector<host_dir_entry>& entries, alias_table& names) {
    bool own_forms = true;
    for (host_dir_entry& e : entries) {
        std::string up = dos_upper(e.host_name);
        if (!dos_valid_83(up)) continue;
        if (names.take(up))
            e.short_name = std::move(up);
        else
            own_forms = false;
    }
    return own_forms;
}

// Short names for host names given in byte order: valid names keep their upper-case form (the
// first of names equal but for case), the rest get the alias of their own name. Names whose
// aliases collide are told apart in byte order: the first keeps it, the next ones take the
// following hash values that are free, then the later forms (alias_forms). True when every name
// got its own (dos_short_form). `stopped` when the program was asked to end first. A name that
// finds every form full is left without one.
bool assign_short_names(std::vector<host_dir_entry>& entries, bool& stopped) {
    stopped = false;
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
    alias_table names(entries.size());
    const bool own_forms = name_valid_ones(entries, names);
    std::vector<host_dir_entry*> displaced;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (stop_check(i)) return !(stopped = true);
        host_dir_entry& e = entries[i];
        if (!e.short_name.empty()) continue;
        std::string alias = dos_alias(e.host_name);
        if (names.take(alias))
            e.short_name = std::move(alias);
        else
            displaced.push_back(&e);
    }
    for (size_t i = 0; i < displaced.size(); ++i) {
        if (stop_check(i)) return !(stopped = true);
        displaced[i]->short_name = names.probe(displaced[i]->host_name);
    }
    return own_forms && displaced.empty();
}

// Names into a listing; entries left without one are not listed. False when stopped.
bool name_listing(host_listing& l) {
    bool stopped = false;
    l.own_forms = assign_short_names(l.entries, stopped);
    if (stopped) {
        errno = EINTR;
        return false;
    }
    host_listing_drop(l, [&l](size_t i) { return l.entries[i].short_name.empty(); });
    return true;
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
    out.read_at = realtime_now();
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
    for (size_t seen = 1; dirent* e = readdir(d); ++seen) {
        if (stop_check(seen)) {
            closedir(d);
            errno = EINTR;
            return false;
        }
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
    return name_listing(l);
}

bool host_assign_short_names(host_listing& listing) { return name_listing(listing); }

bool host_dir_stop_asked() { return stop_hook ? stop_hook() : terminal_quit_pending(); }

void host_dir_set_stop_hook(bool (*hook)()) { stop_hook = hook; }

std::string dos_short_form(const std::string& host_name) {
    std::string up = dos_upper(host_name);
    return dos_valid_83(up) ? up : dos_alias(host_name);
}

std::string dos_alias(const std::string& host_name) { return dos_alias_in_form(host_name, 0); }

std::string dos_alias_in_form(const std::string& host_name, int form) {
    std::string base, ext;
    alias_parts(host_name, base, ext);
    const alias_form& f = alias_forms[form];
    return hashed_alias(base, ext, f, name_hash(host_name, f.digits));
}

// The drive table, DOS <-> host path translation and the 8.3 names of host entries. The per-drive
// current directories live here too, because relative DOS paths are resolved against them.
#include "platform/drives.h"

#include "platform/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <atomic>
#include <map>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DRIVES";

namespace {

constexpr size_t dos_path_max = 127;

struct drive_slot {
    bool used = false;
    drive_info info;
    std::string cwd;  // as DOS function 47h gives it: "GAMES\DUKE3D", "" for the root
};

drive_slot slots[27];  // 1 = A .. 26 = Z
int current_drive = 0;
bool initialised = false;

void ensure_init() {
    if (!initialised) drives_init();
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = ascii_upper(c);
    return r;
}

bool valid_dos_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool listable_name(const std::string& name) {
    for (unsigned char c : name)
        if (c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string join_host(const std::string& dir, const std::string& name) {
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// Lexically normalised absolute host path ("." and empty components dropped, ".." applied).
std::string normalise_host(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string r;
    for (auto& p : parts) r += "/" + p;
    return r.empty() ? "/" : r;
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
        while (fields >> word && word != "-") {
        }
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

// --- 8.3 names ---

bool valid_83(const std::string& up) {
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
    for (char c : b) base += valid_dos_char((unsigned char)ascii_upper(c)) ? ascii_upper(c) : '_';
    for (char c : e) {
        if (ext.size() == 3) break;
        ext += valid_dos_char((unsigned char)ascii_upper(c)) ? ascii_upper(c) : '_';
    }
}

std::string make_alias(const std::string& base, const std::string& ext, unsigned n) {
    std::string tail = "~" + std::to_string(n);
    size_t keep = tail.size() >= 8 ? 0 : 8 - tail.size();
    keep = std::min<size_t>(keep, 6);
    std::string r = base.substr(0, std::min(keep, base.size())) + tail;
    if (!ext.empty()) r += "." + ext;
    return r;
}

// Short names for host names given in byte order: valid names keep their upper-case form (the
// first of names equal but for case), the rest get BASE~N.EXT in byte order, skipping taken names.
void assign_short_names(std::vector<host_dir_entry>& entries) {
    // Most directories hold only valid names distinct but for case: each is its own short name.
    bool all_plain = true;
    for (size_t i = 0; i < entries.size() && all_plain; ++i) {
        entries[i].short_name = upper(entries[i].host_name);
        all_plain = valid_83(entries[i].short_name);
    }
    if (all_plain) {
        std::vector<const std::string*> sorted;
        sorted.reserve(entries.size());
        for (const host_dir_entry& e : entries) sorted.push_back(&e.short_name);
        std::sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
        for (size_t i = 1; i < sorted.size() && all_plain; ++i) all_plain = *sorted[i - 1] != *sorted[i];
        if (all_plain) return;
    }
    for (host_dir_entry& e : entries) e.short_name.clear();
    std::set<std::string> taken;
    for (host_dir_entry& e : entries) {
        std::string up = upper(e.host_name);
        if (valid_83(up) && taken.insert(up).second) e.short_name = up;
    }
    std::map<std::pair<std::string, std::string>, unsigned> next;
    for (host_dir_entry& e : entries) {
        if (!e.short_name.empty()) continue;
        std::string base, ext;
        alias_parts(e.host_name, base, ext);
        // Earlier names of the same stem took every number below the counter.
        unsigned& n = next[{base.substr(0, 6), ext}];
        std::string alias;
        do {
            alias = make_alias(base, ext, ++n);
        } while (!taken.insert(alias).second);
        e.short_name = alias;
    }
}

// --- The per-directory cache ---

struct dir_cache {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec read_at{};
    std::shared_ptr<host_listing> data;
    // Name lookups are made on first use: a walk over a disk lists most directories without
    // ever looking a name up in them.
    std::vector<uint32_t> by_short;                           // entries in order of short names
    std::vector<std::pair<std::string, uint32_t>> by_upper;  // upper-cased host names, in order
    uint64_t used = 0;  // last use, for eviction
};

std::unordered_map<std::string, dir_cache> cache;
constexpr size_t cache_limit = 256;
uint64_t use_counter = 0;

void read_ahead_release(std::vector<std::shared_ptr<host_listing>>& listings);

// A walk over a whole disk visits thousands of directories: keep the recently used half.
void evict_old_listings() {
    std::vector<uint64_t> uses;
    uses.reserve(cache.size());
    for (auto& [dir, c] : cache) uses.push_back(c.used);
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    uint64_t cut = uses[uses.size() / 2];
    std::vector<std::shared_ptr<host_listing>> gone;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.used < cut) {
            gone.push_back(std::move(it->second.data));
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    read_ahead_release(gone);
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

host_entry_facts facts_of(const struct stat& st) {
    host_entry_facts f;
    f.mode = uint32_t(st.st_mode);
    f.size = int64_t(st.st_size);
    f.mtime = int64_t(st.st_mtime);
    f.device = uint64_t(st.st_dev);
    f.inode = uint64_t(st.st_ino);
    f.links = uint64_t(st.st_nlink);
    return f;
}

bool read_listing(const std::string& dir, const struct stat& dst, dir_cache& out) {
    out = dir_cache{};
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
        if (!listable_name(name)) continue;
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0) continue;  // dangling link, vanished entry
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // devices, sockets, fifos
        if (st.st_dev != dst.st_dev && pseudo_fs(join_host(dir, name), st.st_dev)) continue;
        if (S_ISDIR(st.st_mode) && link_to_ancestor(e, join_host(dir, name), dir_real)) continue;
        found.push_back({name, facts_of(st)});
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
    assign_short_names(l.entries);
    return true;
}

// --- Reading ahead ---
//
// A walk over a tree (the setup program's search of every disk) lists one directory after the
// other, and takes the host's word on every entry of each. While the caller works through one
// directory, two helper threads read the listings of the siblings it will come to next, in the
// order it takes them. What they read is used only as a listing read now would be: the directory
// must be unchanged (the rules of the cache), the listing at most read_ahead_age old, and no
// change made through the file services since (those drop everything read ahead).

constexpr int read_ahead_helpers = 2;
constexpr size_t read_ahead_depth = 16;          // listings read ahead and not yet taken
// What the host said this long ago counts as what it says now.
constexpr long long moments_ns = 10000000;
constexpr long long read_ahead_age = moments_ns;
constexpr size_t read_ahead_batches = 64;

long long monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The subdirectories of one listed directory, in listing order.
struct read_ahead_batch {
    uint64_t id = 0;
    std::string parent;
    std::vector<std::string> names;
    std::vector<char> open;  // neither read ahead nor asked for yet
    long long last = -1;     // the one the caller asked for last
    long long cursor = -1;   // where the helpers go on
    bool descending = true;
    int asked = 0;
    // How many to read ahead. Where each subdirectory holds a tree of its own, the caller takes
    // long to come to the next one and what was read would grow old: none, until the batch of the
    // subdirectory the caller is in is read ahead to its end.
    size_t depth = read_ahead_depth;
};

struct read_ahead_result {
    dir_cache listing;
    uint64_t batch = 0;
    long long begun = 0;  // monotonic
};

struct read_ahead_slot {
    bool used = false;
    std::string dir;
    read_ahead_result result;
};

struct read_ahead_state {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;
    pthread_cond_t landed = PTHREAD_COND_INITIALIZER;  // a listing read ahead is ready
    std::vector<read_ahead_batch> batches;             // the newest last
    read_ahead_slot ready[2 * read_ahead_depth];
    std::string being_read[read_ahead_helpers];  // "" for a helper not reading
    uint64_t being_read_batch[read_ahead_helpers] = {};
    // Advanced whenever the caller asks for a listing: helpers that just ran out of work look for
    // more when it moves, before they go to sleep.
    std::atomic<uint64_t> asked{0};
    // Listings the cache let go, released by the helpers: they made them, and memory goes back
    // fastest to the thread that took it.
    std::vector<std::shared_ptr<host_listing>> discard;
    uint64_t next_id = 1;
    uint64_t current = 0;     // the batch the caller is walking through
    uint64_t generation = 0;  // advanced by a drop: what is being read then is thrown away
    size_t idle = 0;          // helpers waiting for work
    bool started = false, failed = false;
    bool any = false;  // something was scheduled since the last drop (the caller's thread only)
};

// Never destroyed: the helpers may be at work while the program exits.
read_ahead_state& read_ahead() {
    static read_ahead_state* s = new read_ahead_state;
    return *s;
}

read_ahead_batch* current_batch(read_ahead_state& s) {
    for (auto it = s.batches.rbegin(); it != s.batches.rend(); ++it)
        if (it->id == s.current) return &*it;
    return nullptr;
}

// Under the lock: listings of a batch read ahead or being read and not yet taken; too old ones
// are let go.
size_t read_ahead_pending(read_ahead_state& s, uint64_t batch) {
    long long now = monotonic_ns();
    size_t pending = 0;
    for (int i = 0; i < read_ahead_helpers; ++i)
        if (!s.being_read[i].empty() && s.being_read_batch[i] == batch) ++pending;
    for (read_ahead_slot& slot : s.ready) {
        if (!slot.used) continue;
        if (now - slot.result.begun > read_ahead_age) {
            slot.used = false;
            slot.result = read_ahead_result{};
        } else if (slot.result.batch == batch) {
            ++pending;
        }
    }
    return pending;
}

// The batch that lists `dir` among its subdirectories.
read_ahead_batch* batch_holding(read_ahead_state& s, std::string_view dir) {
    size_t slash = dir.rfind('/');
    if (slash == std::string_view::npos) return nullptr;
    std::string_view parent = slash == 0 ? dir.substr(0, 1) : dir.substr(0, slash);
    std::string_view name = dir.substr(slash + 1);
    for (auto it = s.batches.rbegin(); it != s.batches.rend(); ++it) {
        if (it->parent != parent) continue;
        if (std::binary_search(it->names.begin(), it->names.end(), name,
                               [](std::string_view a, std::string_view b) { return a < b; }))
            return &*it;
        return nullptr;
    }
    return nullptr;
}

bool read_ahead_next(read_ahead_batch& b, std::string& dir, uint64_t& batch) {
    const long long n = (long long)b.names.size();
    while (b.cursor >= 0 && b.cursor < n) {
        long long i = b.cursor;
        b.cursor += b.descending ? -1 : 1;
        if (!b.open[i]) continue;
        b.open[i] = 0;
        dir = join_host(b.parent, b.names[i]);
        batch = b.id;
        return true;
    }
    return false;
}

// Under the lock: the next directory to read ahead, if any.
bool read_ahead_pick(read_ahead_state& s, std::string& dir, uint64_t& batch) {
    read_ahead_batch* b = current_batch(s);
    if (!b || b->asked < 2) return false;  // one look into a subdirectory is no walk yet
    if (read_ahead_pending(s, b->id) >= b->depth) return false;
    if (read_ahead_next(*b, dir, batch)) return true;
    // All of this directory is read ahead: the walk goes on with the next subdirectory of the one
    // above, which comes in time now.
    read_ahead_batch* up = batch_holding(s, b->parent);
    if (!up || read_ahead_pending(s, up->id) > 0) return false;
    return read_ahead_next(*up, dir, batch);
}

void* read_ahead_helper(void* arg) {
    const size_t me = reinterpret_cast<uintptr_t>(arg);
    read_ahead_state& s = read_ahead();
    std::vector<std::shared_ptr<host_listing>> to_release;
    pthread_mutex_lock(&s.lock);
    for (;;) {
        std::string dir;
        uint64_t batch = 0;
        for (;;) {
            if (!s.discard.empty()) {
                to_release.swap(s.discard);
                pthread_mutex_unlock(&s.lock);
                to_release.clear();
                pthread_mutex_lock(&s.lock);
                continue;
            }
            if (read_ahead_pick(s, dir, batch)) break;
            // The caller asks for the next listing soon during a walk: wait for that awake a
            // little, sleeping costs both sides a system call.
            const uint64_t seen = s.asked.load(std::memory_order_relaxed);
            pthread_mutex_unlock(&s.lock);
            const long long until = monotonic_ns() + 100000;
            while (s.asked.load(std::memory_order_relaxed) == seen && monotonic_ns() < until) {
            }
            pthread_mutex_lock(&s.lock);
            if (s.asked.load(std::memory_order_relaxed) != seen) continue;
            ++s.idle;
            pthread_cond_wait(&s.work, &s.lock);
            --s.idle;
        }
        const uint64_t generation = s.generation;
        s.being_read[me] = dir;
        s.being_read_batch[me] = batch;
        pthread_mutex_unlock(&s.lock);
        read_ahead_result r;
        r.batch = batch;
        r.begun = monotonic_ns();
        struct stat st;
        bool ok = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && read_listing(dir, st, r.listing);
        read_ahead_result old;
        pthread_mutex_lock(&s.lock);
        s.being_read[me].clear();
        if (ok && generation == s.generation) {
            read_ahead_slot* slot = nullptr;
            for (read_ahead_slot& candidate : s.ready)
                if (!candidate.used) {
                    slot = &candidate;
                    break;
                } else if (!slot || candidate.result.begun < slot->result.begun) {
                    slot = &candidate;  // all taken: the oldest goes
                }
            if (slot->used) old = std::move(slot->result);
            slot->used = true;
            slot->dir = dir;
            slot->result = std::move(r);
        }
        pthread_cond_broadcast(&s.landed);
        if (old.listing.data) {
            pthread_mutex_unlock(&s.lock);
            old = read_ahead_result{};
            pthread_mutex_lock(&s.lock);
        }
    }
    return nullptr;
}

// The caller's thread: starts the helpers once, with every signal blocked so that signals keep
// going to the program's own thread.
bool read_ahead_start(read_ahead_state& s) {
    if (s.started || s.failed) return s.started;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    int made = 0;
    for (int i = 0; i < read_ahead_helpers; ++i) {
        pthread_t t;
        if (pthread_create(&t, nullptr, read_ahead_helper, reinterpret_cast<void*>(uintptr_t(i))) != 0) break;
        pthread_detach(t);
        ++made;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    s.started = made > 0;
    s.failed = !s.started;
    return s.started;
}

// The caller asks for the listing of `dir`: what was read ahead for it, and the direction of the walk.
bool read_ahead_take(const std::string& dir, read_ahead_result& out) {
    read_ahead_state& s = read_ahead();
    if (!s.any) return false;
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return false;
    std::string_view whole(dir);
    std::string_view parent = slash == 0 ? whole.substr(0, 1) : whole.substr(0, slash);
    std::string_view name = whole.substr(slash + 1);
    pthread_mutex_lock(&s.lock);
    s.asked.fetch_add(1, std::memory_order_relaxed);
    const uint64_t was_current = s.current;
    for (auto it = s.batches.rbegin(); it != s.batches.rend(); ++it) {
        if (it->parent != parent) continue;
        auto pos = std::lower_bound(it->names.begin(), it->names.end(), name,
                                    [](const std::string& a, std::string_view b) { return a < b; });
        if (pos == it->names.end() || *pos != name) break;
        long long i = pos - it->names.begin();
        if (it->last >= 0 && i != it->last) it->descending = i < it->last;
        it->last = i;
        it->cursor = it->descending ? i - 1 : i + 1;
        it->open[i] = 0;
        ++it->asked;
        s.current = it->id;
        break;
    }
    // Being read ahead right now: that is sooner done than reading it again.
    for (;;) {
        bool reading = false;
        for (const std::string& d : s.being_read) reading = reading || d == dir;
        if (!reading) break;
        pthread_cond_wait(&s.landed, &s.lock);
    }
    bool found = false;
    for (read_ahead_slot& slot : s.ready)
        if (slot.used && slot.dir == dir) {
            out = std::move(slot.result);
            slot.used = false;
            found = true;
            break;
        }
    // Idle helpers are woken when the walk moved elsewhere or half of what they read was taken:
    // waking them for every directory would cost more than it brings.
    if (s.idle > 0) {
        const read_ahead_batch* b = current_batch(s);
        if (b && (s.current != was_current || read_ahead_pending(s, b->id) <= b->depth / 2))
            pthread_cond_broadcast(&s.work);
    }
    pthread_mutex_unlock(&s.lock);
    return found && monotonic_ns() - out.begun <= read_ahead_age;
}

// The cache lets listings go: the helpers, when there are any, free them.
void read_ahead_release(std::vector<std::shared_ptr<host_listing>>& listings) {
    read_ahead_state& s = read_ahead();
    if (!s.started) return;  // freed here
    pthread_mutex_lock(&s.lock);
    for (auto& l : listings) s.discard.push_back(std::move(l));
    if (s.idle > 0) pthread_cond_signal(&s.work);
    pthread_mutex_unlock(&s.lock);
    listings.clear();
}

// The caller has just read `dir` for a search: its subdirectories may be walked next.
void read_ahead_schedule(const std::string& dir, const host_listing& l) {
    read_ahead_batch b;
    for (size_t i = 0; i < l.entries.size(); ++i)
        if (S_ISDIR(l.facts[i].mode)) {
            b.names.push_back(l.entries[i].host_name);
            // A directory's link count is 2 plus its subdirectories where the filesystem keeps it so;
            // such a batch is read ahead only from the batches below it (see read_ahead_pick).
            if (l.facts[i].links > 2) b.depth = 0;
        }
    if (b.names.size() < 2) return;  // nothing to walk through
    read_ahead_state& s = read_ahead();
    if (!read_ahead_start(s)) return;
    b.parent = dir;
    b.open.assign(b.names.size(), 1);
    pthread_mutex_lock(&s.lock);
    b.id = s.next_id++;
    for (auto it = s.batches.begin(); it != s.batches.end(); ++it)
        if (it->parent == dir) {
            s.batches.erase(it);
            break;
        }
    if (s.batches.size() >= read_ahead_batches) s.batches.erase(s.batches.begin());
    s.batches.push_back(std::move(b));
    pthread_mutex_unlock(&s.lock);
    s.any = true;
}

// Everything read ahead is forgotten, and what is being read will be thrown away.
void read_ahead_drop() {
    read_ahead_state& s = read_ahead();
    if (!s.any) return;
    pthread_mutex_lock(&s.lock);
    s.batches.clear();
    for (read_ahead_slot& slot : s.ready)
        if (slot.used) {
            slot.used = false;
            s.discard.push_back(std::move(slot.result.listing.data));
            slot.result = read_ahead_result{};
        }
    s.current = 0;
    ++s.generation;
    if (s.idle > 0 && !s.discard.empty()) pthread_cond_signal(&s.work);
    pthread_mutex_unlock(&s.lock);
    s.any = false;
}

// The walk over a disk identifies each directory and searches it at once: the search takes the
// resolution just made for the identity instead of walking the path again.
struct kept_resolution {
    bool valid = false;
    std::string dos_path;
    long long at = 0;  // monotonic ns
    std::string host;
    int drive = 0;
    std::vector<std::string> comps;
    bool exists = false, have_stat = false, have_parent = false;
    struct stat result {};
    struct stat parent {};
};
kept_resolution kept;

void forget_kept() { kept.valid = false; }

// The listing of a host directory, from the cache while the directory is unchanged. `known` is
// the directory's stat when the caller has just taken it; `fresh` tells whether it was read now.
dir_cache* listing(const std::string& dir, const struct stat* known = nullptr, bool* fresh = nullptr) {
    struct stat own;
    if (!known) {
        if (stat(dir.c_str(), &own) != 0) return nullptr;
        known = &own;
    }
    const struct stat& dst = *known;
    if (!S_ISDIR(dst.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    if (fresh) *fresh = false;
    auto it = cache.find(dir);
    if (it != cache.end()) {
        dir_cache& c = it->second;
        if (c.dev == dst.st_dev && c.ino == dst.st_ino && c.mtime.tv_sec == dst.st_mtim.tv_sec &&
            c.mtime.tv_nsec == dst.st_mtim.tv_nsec && settled(c.mtime, c.read_at)) {
            c.used = ++use_counter;
            return &c;
        }
    } else {
        if (cache.size() >= cache_limit) evict_old_listings();
        it = cache.emplace(dir, dir_cache{}).first;
    }
    dir_cache& c = it->second;
    read_ahead_result ahead;
    if (read_ahead_take(dir, ahead)) {
        const dir_cache& a = ahead.listing;
        if (a.dev == dst.st_dev && a.ino == dst.st_ino && a.mtime.tv_sec == dst.st_mtim.tv_sec &&
            a.mtime.tv_nsec == dst.st_mtim.tv_nsec && settled(a.mtime, a.read_at)) {
            c = std::move(ahead.listing);
            c.used = ++use_counter;
            if (fresh) *fresh = true;
            return &c;
        }
    }
    if (!read_listing(dir, dst, c)) {
        int e = errno;
        cache.erase(it);
        errno = e;
        return nullptr;
    }
    c.used = ++use_counter;
    if (fresh) *fresh = true;
    return &c;
}

// The entry of a listed directory that a DOS component names: its 8.3 name, else its host name
// without regard to case (the first such name in byte order).
const host_dir_entry* match(dir_cache& c, const std::string& component) {
    const std::vector<host_dir_entry>& entries = c.data->entries;
    const std::string up = upper(component);
    if (c.by_short.size() != entries.size()) {
        c.by_short.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) c.by_short[i] = uint32_t(i);
        std::sort(c.by_short.begin(), c.by_short.end(),
                  [&entries](uint32_t a, uint32_t b) { return entries[a].short_name < entries[b].short_name; });
    }
    auto s = std::lower_bound(c.by_short.begin(), c.by_short.end(), up,
                              [&entries](uint32_t i, const std::string& u) { return entries[i].short_name < u; });
    if (s != c.by_short.end() && entries[*s].short_name == up) return &entries[*s];
    if (c.by_upper.size() != entries.size()) {
        c.by_upper.clear();
        c.by_upper.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) c.by_upper.emplace_back(upper(entries[i].host_name), uint32_t(i));
        std::sort(c.by_upper.begin(), c.by_upper.end());  // equal names: the first in byte order first
    }
    auto h = std::lower_bound(c.by_upper.begin(), c.by_upper.end(), up,
                              [](const std::pair<std::string, uint32_t>& e, const std::string& u) { return e.first < u; });
    if (h != c.by_upper.end() && h->first == up) return &entries[h->second];
    return nullptr;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool parse_entry(const std::string& entry, drive_info& out, std::string& why) {
    size_t eq = entry.find('=');
    if (eq != 1 || !std::isalpha((unsigned char)entry[0])) {
        why = "not LETTER=HOSTDIR";
        return false;
    }
    out.letter = ascii_upper(entry[0]);
    std::string dir = entry.substr(2);
    out.kind = drive_kind::fixed;
    size_t comma = dir.rfind(',');
    if (comma != std::string::npos) {
        std::string kind = dir.substr(comma + 1);
        dir = dir.substr(0, comma);
        if (kind == "fixed") out.kind = drive_kind::fixed;
        else if (kind == "removable") out.kind = drive_kind::removable;
        else if (kind == "remote") out.kind = drive_kind::remote;
        else if (kind == "subst") out.kind = drive_kind::subst;
        else {
            why = "unknown kind";
            return false;
        }
    }
    if (dir.empty() || dir[0] != '/') {
        why = "host directory not absolute";
        return false;
    }
    dir = normalise_host(dir);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "host directory missing";
        return false;
    }
    out.root = dir;
    return true;
}

// Makes the drive holding the host's working directory current (with that directory), else the
// first drive at its root.
void adopt_host_cwd() {
    current_drive = 0;
    char buf[PATH_MAX];
    std::string dos;
    if (getcwd(buf, sizeof buf) && host_to_dos(buf, dos) && dos.size() >= 3) {
        int drive = dos[0] - 'A' + 1;
        current_drive = drive;
        slots[drive].cwd = dos.substr(3);
        if (slots[drive].cwd.size() > 64) slots[drive].cwd.clear();
        if (slots[drive].cwd.empty()) {
            if (chdir(slots[drive].info.root.c_str()) != 0) {
            }
        }
        return;
    }
    for (int d = 1; d <= 26; ++d)
        if (slots[d].used) {
            current_drive = d;
            if (chdir(slots[d].info.root.c_str()) != 0) {
            }
            return;
        }
}

std::string join_dos(const std::vector<std::string>& parts) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += '\\';
        r += parts[i];
    }
    return r;
}

}  // namespace

int drives_set(const std::string& drive_list) {
    initialised = true;
    forget_kept();
    read_ahead_drop();
    for (auto& s : slots) s = drive_slot{};
    int valid = 0;
    size_t i = 0;
    while (i <= drive_list.size()) {
        size_t j = drive_list.find(';', i);
        if (j == std::string::npos) j = drive_list.size();
        std::string entry = drive_list.substr(i, j - i);
        i = j + 1;
        if (entry.empty()) continue;
        drive_info info;
        std::string why;
        if (!parse_entry(entry, info, why)) {
            std::fprintf(stderr, "MUVO_DRIVES: entry \"%s\" ignored (%s)\n", entry.c_str(), why.c_str());
            continue;
        }
        drive_slot& slot = slots[info.letter - 'A' + 1];
        if (slot.used) {
            std::fprintf(stderr, "MUVO_DRIVES: entry \"%s\" ignored (drive given twice)\n", entry.c_str());
            continue;
        }
        slot.used = true;
        slot.info = info;
        ++valid;
    }
    adopt_host_cwd();
    return valid;
}

void drives_init() {
    const char* env = std::getenv("MUVO_DRIVES");
    std::string drive_list = env && *env ? env : "C=/";
    if (drives_set(drive_list) == 0 && drive_list != "C=/") drives_set("C=/");
}

const drive_info* drive_get(int drive) {
    ensure_init();
    if (drive < 1 || drive > 26 || !slots[drive].used) return nullptr;
    return &slots[drive].info;
}

std::vector<drive_info> drives_all() {
    ensure_init();
    std::vector<drive_info> r;
    for (int d = 1; d <= 26; ++d)
        if (slots[d].used) r.push_back(slots[d].info);
    return r;
}

bool host_dir_list(const std::string& dir, std::vector<host_dir_entry>& entries) {
    const dir_cache* c = listing(dir);
    if (!c) return false;
    entries = c->data->entries;
    return true;
}

std::shared_ptr<const host_listing> host_dir_snapshot(const std::string& dir, const struct stat* dir_stat,
                                                      bool* fresh) {
    bool read_now = false;
    const dir_cache* c = listing(dir, dir_stat, &read_now);
    if (!c) return nullptr;
    if (read_now) read_ahead_schedule(dir, *c->data);
    if (fresh) *fresh = read_now;
    return c->data;
}

void host_dir_forget(const std::string& dir) {
    cache.erase(dir);
    read_ahead_drop();
    forget_kept();
}

void host_files_changed() {
    read_ahead_drop();
    forget_kept();
}

bool dos_valid_name(const std::string& name) { return valid_83(upper(name)); }

bool dos_resolve_stat(const char* dos_path, std::string& host, int* drive_out, std::vector<std::string>* comps_out,
                      bool* last_exists, struct stat* result_stat, bool* have_stat, struct stat* parent_stat,
                      bool* have_parent) {
    ensure_init();
    if (have_stat) *have_stat = false;
    if (have_parent) *have_parent = false;
    if (!dos_path || !*dos_path) {
        errno = ENOENT;
        return false;
    }
    std::string path = dos_path;
    if (path.size() > dos_path_max) {
        errno = ENAMETOOLONG;
        return false;
    }
    int drive = current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        if (!std::isalpha((unsigned char)path[0])) {
            errno = ENODEV;
            return false;
        }
        drive = ascii_upper(path[0]) - 'A' + 1;
        path = path.substr(2);
    }
    if (drive < 1 || drive > 26 || !slots[drive].used) {
        errno = ENODEV;
        return false;
    }
    const drive_slot& slot = slots[drive];
    std::vector<std::string> given;
    given.reserve(16);
    auto split_into = [&given](const std::string& text) -> bool {
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = text.find_first_of("\\/", i);
            if (j == std::string::npos) j = text.size();
            std::string part = text.substr(i, j - i);
            i = j + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (given.empty()) return false;  // above the drive's root
                given.pop_back();
                continue;
            }
            // "NAME." is NAME with an empty extension, and trailing blanks are no part of a DOS name.
            size_t end = part.find_last_not_of(". ");
            if (end == std::string::npos) return false;
            given.push_back(part.substr(0, end + 1));
        }
        return true;
    };
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (!absolute && !split_into(slot.cwd)) {
        errno = ENOENT;
        return false;
    }
    if (!split_into(path)) {
        errno = ENOENT;
        return false;
    }
    size_t full_length = 3;
    for (size_t k = 0; k < given.size(); ++k) full_length += given[k].size() + (k ? 1 : 0);
    if (full_length > dos_path_max) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string h;
    h.reserve(slot.info.root.size() + 2 * dos_path_max + 2);
    h = slot.info.root;
    std::vector<std::string> comps;
    if (comps_out) comps.reserve(given.size());
    bool exists = true;
    // The stat that showed a directory on the way serves its listing too.
    struct stat on_way;
    bool have_on_way = false;
    for (size_t k = 0; k < given.size(); ++k) {
        const std::string& part = given[k];
        bool last = k + 1 == given.size();
        if (has_wildcard(part)) {
            errno = ENOENT;
            return false;
        }
        if (!have_on_way) {  // the drive's root
            if (stat(h.c_str(), &on_way) != 0) {
                errno = ENOENT;
                return false;
            }
            have_on_way = true;
        }
        dir_cache* c = listing(h, &on_way);
        if (!c) {
            if (errno != ENOTDIR) errno = ENOENT;
            return false;
        }
        const host_dir_entry* e = match(*c, part);
        if (!e) {
            if (!last) {
                errno = ENOENT;
                return false;
            }
            exists = false;
            std::string up = upper(part);
            if (h != "/") h += '/';
            h += up;
            if (comps_out) comps.push_back(std::move(up));
            break;
        }
        if (comps_out) comps.push_back(e->short_name);
        if (h != "/") h += '/';
        h += e->host_name;
        if (!last) {
            if (stat(h.c_str(), &on_way) != 0 || !S_ISDIR(on_way.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            have_on_way = true;
        }
    }
    if (parent_stat && exists && have_on_way) {
        *parent_stat = on_way;  // the directory the last component was found in
        if (have_parent) *have_parent = true;
    }
    if (result_stat && exists) {
        bool ok = stat(h.c_str(), result_stat) == 0;  // errno from the host when it fails
        if (have_stat) *have_stat = ok;
    }
    host = std::move(h);
    if (drive_out) *drive_out = drive;
    if (comps_out) *comps_out = std::move(comps);
    if (last_exists) *last_exists = exists;
    return true;
}

bool dos_resolve(const char* dos_path, std::string& host, int* drive_out, std::vector<std::string>* comps_out,
                 bool* last_exists) {
    return dos_resolve_stat(dos_path, host, drive_out, comps_out, last_exists, nullptr, nullptr);
}

namespace {


void give_kept(std::string& host, int* drive, std::vector<std::string>* comps, bool* last_exists,
               struct stat* result_stat, bool* have_stat, struct stat* parent_stat, bool* have_parent) {
    host = kept.host;
    if (drive) *drive = kept.drive;
    if (comps) *comps = kept.comps;
    if (last_exists) *last_exists = kept.exists;
    if (result_stat) *result_stat = kept.result;
    if (have_stat) *have_stat = result_stat && kept.have_stat;
    if (parent_stat) *parent_stat = kept.parent;
    if (have_parent) *have_parent = parent_stat && kept.have_parent;
}

}  // namespace

bool dos_resolve_stat_keep(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* comps,
                           bool* last_exists, struct stat* result_stat, bool* have_stat, struct stat* parent_stat,
                           bool* have_parent) {
    forget_kept();
    if (!dos_path) return dos_resolve_stat(dos_path, host, drive, comps, last_exists, result_stat, have_stat);
    kept_resolution k;
    if (!dos_resolve_stat(dos_path, k.host, &k.drive, &k.comps, &k.exists, &k.result, &k.have_stat, &k.parent,
                          &k.have_parent))
        return false;
    k.dos_path = dos_path;
    k.at = monotonic_ns();
    k.valid = true;
    kept = std::move(k);
    give_kept(host, drive, comps, last_exists, result_stat, have_stat, parent_stat, have_parent);
    return true;
}

bool dos_resolve_stat_again(const char* dos_path, std::string& host, int* drive, std::vector<std::string>* comps,
                            bool* last_exists, struct stat* result_stat, bool* have_stat, struct stat* parent_stat,
                            bool* have_parent) {
    if (kept.valid && dos_path && kept.dos_path == dos_path && monotonic_ns() - kept.at <= moments_ns) {
        kept.valid = false;
        give_kept(host, drive, comps, last_exists, result_stat, have_stat, parent_stat, have_parent);
        return true;
    }
    forget_kept();
    return dos_resolve_stat(dos_path, host, drive, comps, last_exists, result_stat, have_stat, parent_stat,
                            have_parent);
}

bool dos_to_host(const char* dos_path, std::string& host) {
    return dos_resolve(dos_path, host, nullptr, nullptr, nullptr);
}

namespace {

bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// The drive whose root holds `path` (the longest such root), and `path` relative to it.
int drive_holding(const std::string& path, std::string& rest, bool canonical) {
    int best = 0;
    size_t best_len = 0;
    for (int d = 1; d <= 26; ++d) {
        if (!slots[d].used) continue;
        std::string root = slots[d].info.root;
        if (canonical) {
            char buf[PATH_MAX];
            if (!realpath(root.c_str(), buf)) continue;
            root = buf;
        }
        if (inside(path, root) && (best == 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
            rest = root == "/" ? path.substr(1) : path.substr(std::min(path.size(), root.size() + 1));
        }
    }
    return best;
}

}  // namespace

bool host_to_dos(const std::string& host, std::string& dos) {
    ensure_init();
    if (host.empty() || host[0] != '/') {
        errno = EINVAL;
        return false;
    }
    std::string path = normalise_host(host);
    std::string rest;
    int drive = drive_holding(path, rest, false);
    std::string dir;
    if (drive) {
        dir = slots[drive].info.root;
    } else {
        char buf[PATH_MAX];
        if (!realpath(path.c_str(), buf)) {
            errno = ENOENT;
            return false;
        }
        drive = drive_holding(buf, rest, true);
        if (!drive) {
            errno = ENOENT;
            return false;
        }
        char rbuf[PATH_MAX];
        if (!realpath(slots[drive].info.root.c_str(), rbuf)) return false;
        dir = rbuf;
    }
    std::string out = std::string(1, char('A' + drive - 1)) + ":\\";
    size_t i = 0;
    bool first = true;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        std::string short_name = dos_short_name(dir, part);
        if (short_name.empty()) {
            // Not listed: a name about to be created can still be written in DOS form.
            struct stat st;
            std::string full = join_host(dir, part);
            if (lstat(full.c_str(), &st) == 0 || !valid_83(upper(part))) {
                errno = ENOENT;
                return false;
            }
            short_name = upper(part);
        }
        if (!first) out += '\\';
        out += short_name;
        first = false;
        dir = join_host(dir, part);
    }
    dos = out;
    return true;
}

std::string dos_short_name(const std::string& dir, const std::string& name) {
    if (!listable_name(name)) return "";
    const dir_cache* c = listing(dir);
    if (!c) return "";
    // The entries are in byte order of their host names.
    const std::vector<host_dir_entry>& entries = c->data->entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const host_dir_entry& e, const std::string& n) { return e.host_name < n; });
    if (it == entries.end() || it->host_name != name) return "";
    return it->short_name;
}

std::string dos_program_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    std::string dos;
    if (!host_to_dos(buf, dos)) return "";
    return dos;
}

// --- Current drive and directories (the services of dos_files.h that keep this state) ---

int dos_getdrive() {
    ensure_init();
    return current_drive;
}

int dos_setdrive(int drive) {
    ensure_init();
    forget_kept();
    if (drive < 1 || drive > 26 || !slots[drive].used) {
        errno = ENODEV;
        return -1;
    }
    current_drive = drive;
    std::string host;
    std::string dos = std::string(1, char('A' + drive - 1)) + ":\\" + slots[drive].cwd;
    if (!dos_to_host(dos.c_str(), host)) host = slots[drive].info.root;
    if (chdir(host.c_str()) != 0) {
        // DOS keeps the drive current even when its directory went away.
    }
    return 0;
}

int dos_getcwd(int drive, char* buffer, size_t size) {
    ensure_init();
    if (drive == 0) drive = current_drive;
    if (drive < 1 || drive > 26 || !slots[drive].used) {
        errno = ENODEV;
        return -1;
    }
    const std::string& cwd = slots[drive].cwd;
    if (!buffer || size < cwd.size() + 1) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return 0;
}

int dos_chdir(const char* path) {
    std::string host;
    int drive = 0;
    std::vector<std::string> comps;
    bool exists = false;
    if (!dos_resolve(path, host, &drive, &comps, &exists)) return -1;
    if (!exists) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    std::string cwd = join_dos(comps);
    if (cwd.size() > 64) {  // DOS keeps at most 64 characters of current directory
        errno = ENAMETOOLONG;
        return -1;
    }
    if (drive == current_drive && chdir(host.c_str()) != 0) return -1;
    slots[drive].cwd = cwd;
    forget_kept();
    return 0;
}

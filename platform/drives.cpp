// The drive table, DOS <-> host path translation, and the cache of host directory listings that
// the translation walks through. The per-drive current directories live here too, because
// relative DOS paths are resolved against them.
#include "platform/drives.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/drives_host.h"
#include "platform/freshness.h"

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
uint64_t change_count = 0;
uint64_t folder_count = 0;  // freshness.h, rule 5

void folders_changed() {
    ++folder_count;
    ++change_count;
}

void ensure_init() {
    if (!initialised) drives_init();
}

bool mapped(int drive) { return drive >= 1 && drive <= 26 && slots[drive].used; }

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

// --- The per-directory cache ---

struct dir_cache {
    host_dir_reading reading;
    // Name lookups are made on first use: a walk over a disk lists most directories without
    // ever looking a name up in them.
    bool have_lookups = false;
    std::vector<uint32_t> by_short;  // entries in order of short names
    // Upper-cased host names of the entries listed under another name (long names, the later of
    // names equal but for case), in order: the others are found by their short names.
    std::vector<std::pair<std::string, uint32_t>> by_upper;
    uint64_t used = 0;     // last use, for eviction
    uint64_t checked = 0;  // change_count when last found to hold
    bool kept_up = false;  // brought up to date through the platform's own changes since read
    // Entries removed through the platform's own changes stay in place, marked, until a caller
    // is handed the listing or half of it is gone: removing a run of files costs in proportion
    // to the run, not to the listing for each file.
    std::vector<char> gone;
    size_t gone_count = 0;
};

std::unordered_map<std::string, dir_cache> cache;
constexpr size_t cache_limit = 256;
uint64_t use_counter = 0;

// A walk over a whole disk visits thousands of directories: keep the recently used half.
void evict_old_listings() {
    std::vector<uint64_t> uses;
    uses.reserve(cache.size());
    for (auto& [dir, c] : cache) uses.push_back(c.used);
    std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
    uint64_t cut = uses[uses.size() / 2];
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.used < cut)
            it = cache.erase(it);
        else
            ++it;
    }
}

// The listing of a host directory, from the cache while the directory is unchanged. `known` is
// the directory's stat when the caller has just taken it; `source` tells where it came from.
dir_cache* listing(const std::string& dir, const struct stat* known = nullptr, listing_source* source = nullptr) {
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
    if (source) *source = listing_source::cached;
    auto it = cache.find(dir);
    if (it != cache.end()) {
        dir_cache& c = it->second;
        if (listing_holds(c.reading, dst) || (c.kept_up && kept_listing_holds(c.reading, dst, realtime_now()))) {
            c.used = ++use_counter;
            c.checked = change_count;
            return &c;
        }
    } else {
        if (cache.size() >= cache_limit) evict_old_listings();
        it = cache.emplace(dir, dir_cache{}).first;
    }
    dir_cache& c = it->second;
    c = dir_cache{};
    if (!host_dir_read(dir, dst, c.reading)) {
        int e = errno;
        cache.erase(it);
        errno = e;
        return nullptr;
    }
    c.used = ++use_counter;
    c.checked = change_count;
    if (source) *source = listing_source::read_now;
    return &c;
}

// A host name that is not its own short name is also matched without regard to case.
bool matched_by_host_name(const host_dir_entry& e, std::string& up) {
    up = dos_upper(e.host_name);
    return up != e.short_name;
}

bool is_gone(const dir_cache& c, size_t i) { return c.gone_count > 0 && c.gone[i]; }

void make_lookups(dir_cache& c) {
    const std::vector<host_dir_entry>& entries = c.reading.data->entries;
    c.by_short.clear();
    c.by_short.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (!is_gone(c, i)) c.by_short.push_back(uint32_t(i));
    std::sort(c.by_short.begin(), c.by_short.end(),
              [&entries](uint32_t a, uint32_t b) { return entries[a].short_name < entries[b].short_name; });
    c.by_upper.clear();
    std::string up;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!is_gone(c, i) && matched_by_host_name(entries[i], up)) c.by_upper.emplace_back(up, uint32_t(i));
    std::sort(c.by_upper.begin(), c.by_upper.end());  // equal names: the first in byte order first
    c.have_lookups = true;
}

// Where the short name `name` is or would go in by_short.
std::vector<uint32_t>::iterator short_position(dir_cache& c, const std::string& name) {
    const std::vector<host_dir_entry>& entries = c.reading.data->entries;
    return std::lower_bound(c.by_short.begin(), c.by_short.end(), name,
                            [&entries](uint32_t i, const std::string& n) { return entries[i].short_name < n; });
}

// The entry listed under the 8.3 name `up`.
const host_dir_entry* listed_as(dir_cache& c, const std::string& up) {
    if (!c.have_lookups) make_lookups(c);
    const std::vector<host_dir_entry>& entries = c.reading.data->entries;
    for (auto s = short_position(c, up); s != c.by_short.end() && entries[*s].short_name == up; ++s)
        if (!is_gone(c, *s)) return &entries[*s];
    return nullptr;
}

// The entry of a listed directory that a DOS component names: its 8.3 name, else its host name
// without regard to case (the first such name in byte order).
const host_dir_entry* match(dir_cache& c, const std::string& component) {
    const std::string up = dos_upper(component);
    if (const host_dir_entry* e = listed_as(c, up)) return e;
    auto h =
        std::lower_bound(c.by_upper.begin(), c.by_upper.end(), up,
                         [](const std::pair<std::string, uint32_t>& e, const std::string& u) { return e.first < u; });
    for (; h != c.by_upper.end() && h->first == up; ++h)
        if (!is_gone(c, h->second)) return &c.reading.data->entries[h->second];
    return nullptr;
}

// The entries marked gone leave the listing, in one pass.
void compact(dir_cache& c) {
    if (c.gone_count == 0) return;
    host_listing_drop(*c.reading.data, [&c](size_t i) { return c.gone[i] != 0; });
    c.gone.clear();
    c.gone_count = 0;
    c.have_lookups = false;
}

// The listing as a caller outside the cache may see it.
const host_listing& handed_out(dir_cache& c) {
    compact(c);
    return *c.reading.data;
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool parse_entry(const std::string& entry, drive_info& out, std::string& why) {
    size_t eq = entry.find('=');
    if (eq != 1 || !std::isalpha((unsigned char)entry[0])) {
        why = "not LETTER=HOSTDIR";
        return false;
    }
    out.letter = dos_upper_char(entry[0]);
    std::string dir = entry.substr(2);
    out.kind = drive_kind::fixed;
    size_t comma = dir.rfind(',');
    if (comma != std::string::npos) {
        std::string kind = dir.substr(comma + 1);
        dir = dir.substr(0, comma);
        if (kind == "fixed")
            out.kind = drive_kind::fixed;
        else if (kind == "removable")
            out.kind = drive_kind::removable;
        else if (kind == "remote")
            out.kind = drive_kind::remote;
        else if (kind == "subst")
            out.kind = drive_kind::subst;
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
            if (chdir(slots[drive].info.root.c_str()) != 0) {}
        }
        return;
    }
    for (int d = 1; d <= 26; ++d)
        if (slots[d].used) {
            current_drive = d;
            if (chdir(slots[d].info.root.c_str()) != 0) {}
            return;
        }
}

}  // namespace

int drives_set(const std::string& drive_list) {
    initialised = true;
    folders_changed();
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

bool drives_from_environment() {
    const char* env = std::getenv("MUVO_DRIVES");
    return env != nullptr && *env != '\0';
}

void drives_init(const std::string& when_unset) {
    const std::string drive_list = drives_from_environment() ? std::getenv("MUVO_DRIVES") : when_unset;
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
    dir_cache* c = listing(dir);
    if (!c) return false;
    entries = handed_out(*c).entries;
    return true;
}

std::shared_ptr<const host_listing> host_dir_snapshot(const std::string& dir, const struct stat* dir_stat,
                                                      bool* fresh) {
    listing_source source = listing_source::cached;
    dir_cache* c = listing(dir, dir_stat, &source);
    if (!c) return nullptr;
    if (fresh) *fresh = facts_current(source);
    handed_out(*c);
    return c->reading.data;
}

void host_dir_forget(const std::string& dir) {
    cache.erase(dir);
    folders_changed();  // what changed there is not known: it may have been a folder
}

void host_files_changed() { ++change_count; }

void host_folders_changed() { folders_changed(); }

uint64_t host_changes() { return change_count; }

uint64_t host_folder_changes() { return folder_count; }

namespace {

bool by_host_name(const host_dir_entry& e, const std::string& name) { return e.host_name < name; }

// A listing that cannot be kept up is read again when next needed; till then nothing tells whether
// a folder's name or match in it changed.
void drop_listing(const std::string& dir) {
    cache.erase(dir);
    ++folder_count;
}

// The cached listing of `dir` when it held as a path in it was resolved at `resolved_at` and
// nothing changed through the services since: the one to bring up to date. Others are forgotten.
dir_cache* listing_to_keep_up(const std::string& dir, uint64_t resolved_at) {
    // Without the listing at hand nothing tells whether a folder's name or match changed.
    auto it = cache.find(dir);
    if (it == cache.end()) {
        ++folder_count;
        return nullptr;
    }
    if (!found_at_current(it->second.checked, resolved_at) || !found_at_current(resolved_at, change_count)) {
        drop_listing(dir);
        return nullptr;
    }
    // A search under way keeps the listing it started on.
    host_dir_reading& r = it->second.reading;
    if (r.data.use_count() > 1) r.data = std::make_shared<host_listing>(*r.data);
    return &it->second;
}

// The lookups follow an entry inserted at `pos` (when they were made at all).
void index_inserted(dir_cache& c, uint32_t pos) {
    if (!c.have_lookups) return;
    for (uint32_t& i : c.by_short) i += i >= pos;
    for (auto& e : c.by_upper) e.second += e.second >= pos;
    const host_dir_entry& added = c.reading.data->entries[pos];
    c.by_short.insert(short_position(c, added.short_name), pos);
    std::pair<std::string, uint32_t> key;
    if (matched_by_host_name(added, key.first)) {
        key.second = pos;
        c.by_upper.insert(std::lower_bound(c.by_upper.begin(), c.by_upper.end(), key), std::move(key));
    }
}

// Names given anew to every entry (a change that may move others' names): the lookups follow.
// False when naming was stopped: the listing must then be forgotten.
bool reassign(dir_cache& c) {
    ++folder_count;  // a folder's alias may be among them
    compact(c);
    c.have_lookups = false;
    return host_assign_short_names(*c.reading.data);
}

// The entry a DOS component `up` (upper case) leads to, by host name ("" for none).
std::string matched_name(dir_cache& c, const std::string& up) {
    const host_dir_entry* e = match(c, up);
    return e ? e->host_name : std::string();
}

// Whether the new entry `name` took over what its 8.3 form or its name matched before.
bool takes_over(dir_cache& c, const std::string& name, const std::string (&before)[2], const std::string (&keys)[2]) {
    for (int k = 0; k < 2; ++k)
        if (!before[k].empty() && before[k] != name && matched_name(c, keys[k]) == name) return true;
    return false;
}

// `facts` are the new entry's, taken by the caller (its own fstat, or carried over by a move).
bool add_entry(dir_cache& c, const std::string& name, const host_entry_facts& facts) {
    if ((!S_ISREG(facts.mode) && !S_ISDIR(facts.mode)) || facts.device != uint64_t(c.reading.dev))
        return false;  // not listed, or on another filesystem: only a reading tells
    host_listing& l = *c.reading.data;
    auto at = std::lower_bound(l.entries.begin(), l.entries.end(), name, by_host_name);
    if (at != l.entries.end() && at->host_name == name && is_gone(c, size_t(at - l.entries.begin()))) {
        compact(c);  // a name back that was removed: its place goes first
        at = std::lower_bound(l.entries.begin(), l.entries.end(), name, by_host_name);
    }
    const auto pos = uint32_t(at - l.entries.begin());
    if (at != l.entries.end() && at->host_name == name) {
        l.facts[pos] = facts;
        return true;
    }
    std::string form = dos_short_form(name);
    const bool own = l.own_forms && listed_as(c, form) == nullptr;
    const std::string keys[2] = {form, dos_upper(name)};
    const std::string before[2] = {matched_name(c, keys[0]), matched_name(c, keys[1])};
    l.entries.insert(at, host_dir_entry{name, form});
    l.facts.insert(l.facts.begin() + pos, facts);
    if (c.gone_count > 0) c.gone.insert(c.gone.begin() + pos, 0);
    if (!own) return reassign(c);
    index_inserted(c, pos);
    if (takes_over(c, name, before, keys)) ++folder_count;  // a path through the other may lead here now
    return true;
}

// The facts of the entry `name` of `dir` by a stat of its own; false when it has none.
bool stat_facts(const std::string& dir, const std::string& name, host_entry_facts& facts) {
    struct stat st;
    if (stat(host_join(dir, name).c_str(), &st) != 0) return false;
    facts = host_facts_of(st);
    return true;
}

// The facts a listing holds for its entry `name`.
bool listed_facts(const dir_cache& c, const std::string& name, host_entry_facts& facts) {
    const host_listing& l = *c.reading.data;
    auto at = std::lower_bound(l.entries.begin(), l.entries.end(), name, by_host_name);
    if (at == l.entries.end() || at->host_name != name || is_gone(c, size_t(at - l.entries.begin()))) return false;
    facts = l.facts[size_t(at - l.entries.begin())];
    return true;
}

// False when the listing must be forgotten.
bool remove_entry(dir_cache& c, const std::string& name) {
    host_listing& l = *c.reading.data;
    auto at = std::lower_bound(l.entries.begin(), l.entries.end(), name, by_host_name);
    const auto pos = size_t(at - l.entries.begin());
    if (at == l.entries.end() || at->host_name != name || is_gone(c, pos)) return true;  // not listed
    if (S_ISDIR(l.facts[pos].mode)) ++folder_count;
    if (c.gone_count == 0) c.gone.assign(l.entries.size(), 0);
    c.gone[pos] = 1;
    ++c.gone_count;
    // Names of others may change with this one gone (own_forms false): named anew at once.
    if (!l.own_forms) return reassign(c);
    if (2 * c.gone_count > l.entries.size()) compact(c);
    return true;
}

// After the update: the directory's time now, so that the listing holds while nothing else
// changes it.
void kept_up(const std::string& dir) {
    auto it = cache.find(dir);
    if (it == cache.end()) return;
    struct stat dst;
    dir_cache& c = it->second;
    if (stat(dir.c_str(), &dst) != 0 || dst.st_dev != c.reading.dev || dst.st_ino != c.reading.ino) {
        cache.erase(it);
        return;
    }
    c.reading.mtime = dst.st_mtim;
    c.kept_up = true;
}

}  // namespace

void host_dir_added(const std::string& dir, const std::string& name, uint64_t resolved_at, const struct stat* entry) {
    if (dir_cache* c = listing_to_keep_up(dir, resolved_at)) {
        host_entry_facts facts;
        const bool have_facts = entry ? (facts = host_facts_of(*entry), true) : stat_facts(dir, name, facts);
        if (have_facts && add_entry(*c, name, facts))
            kept_up(dir);
        else
            drop_listing(dir);
    }
    host_files_changed();
}

void host_dir_removed(const std::string& dir, const std::string& name, uint64_t resolved_at) {
    if (dir_cache* c = listing_to_keep_up(dir, resolved_at)) {
        if (remove_entry(*c, name))
            kept_up(dir);
        else
            drop_listing(dir);
    }
    host_files_changed();
}

void host_dir_moved(const std::string& from_dir, const std::string& from_name, const std::string& to_dir,
                    const std::string& to_name, uint64_t resolved_at) {
    dir_cache* from = listing_to_keep_up(from_dir, resolved_at);
    dir_cache* to = from_dir == to_dir ? from : listing_to_keep_up(to_dir, resolved_at);
    // The entry keeps its facts on the way (its change time aside, which no listing holds).
    host_entry_facts facts;
    bool have_facts = from && listed_facts(*from, from_name, facts);
    if (from && !remove_entry(*from, from_name)) {
        drop_listing(from_dir);
        if (to == from) to = nullptr;
        from = nullptr;
    }
    if (to && !have_facts) have_facts = stat_facts(to_dir, to_name, facts);
    if (to && (!have_facts || !add_entry(*to, to_name, facts))) {
        drop_listing(to_dir);
        to = nullptr;
        if (from_dir == to_dir) from = nullptr;
    }
    if (from) kept_up(from_dir);
    if (to && to != from) kept_up(to_dir);
    host_files_changed();
}

namespace {

// The DOS components of a path relative to a drive's root, "." and ".." applied, trailing dots
// and blanks of each dropped ("NAME." is NAME with an empty extension, and trailing blanks are no
// part of a DOS name). False for a path that climbs above the root or a component of dots alone.
bool split_dos(const std::string& text, std::vector<std::string>& given) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find_first_of("\\/", i);
        if (j == std::string::npos) j = text.size();
        std::string part = text.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (given.empty()) return false;
            given.pop_back();
            continue;
        }
        size_t end = part.find_last_not_of(". ");
        if (end == std::string::npos) return false;
        given.push_back(part.substr(0, end + 1));
    }
    return true;
}

// The drive a DOS path names (the current one without a letter) and the DOS components from its
// root. False with errno set.
bool dos_components(const char* dos_path, int& drive, std::vector<std::string>& given) {
    if (!dos_path || !*dos_path) {
        errno = ENOENT;
        return false;
    }
    std::string path = dos_path;
    if (path.size() > dos_path_max) {
        errno = ENAMETOOLONG;
        return false;
    }
    drive = current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        if (!std::isalpha((unsigned char)path[0])) {
            errno = ENODEV;
            return false;
        }
        drive = dos_upper_char(path[0]) - 'A' + 1;
        path = path.substr(2);
    }
    if (!mapped(drive)) {
        errno = ENODEV;
        return false;
    }
    given.reserve(16);
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if ((!absolute && !split_dos(slots[drive].cwd, given)) || !split_dos(path, given)) {
        errno = ENOENT;
        return false;
    }
    size_t full_length = 3;
    for (size_t k = 0; k < given.size(); ++k) full_length += given[k].size() + (k ? 1 : 0);
    if (full_length > dos_path_max) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// --- Resolved folders (freshness.h, rule 5) ---

struct resolved_folder {
    std::string host;
    std::vector<std::string> components;  // 8.3 names from the drive's root
    folder_stamp stamp;
};

// Keyed by the drive letter and the DOS components as given, upper-cased, each after a backslash.
std::unordered_map<std::string, resolved_folder> folders;
constexpr size_t folder_limit = 512;

// The key of each folder on the way: `ends[p]` is the length of the key of the first p components.
void folder_keys(int drive, const std::vector<std::string>& given, std::string& key, std::vector<size_t>& ends) {
    key.assign(1, char('A' + drive - 1));
    ends.assign(1, key.size());
    for (size_t k = 0; k + 1 < given.size(); ++k) {
        key += '\\';
        key += dos_upper(given[k]);
        ends.push_back(key.size());
    }
}

// The deepest folder above the last component found before that still holds: its path, 8.3
// names and stat; 0 components when the walk starts at the root.
size_t resolved_start(const std::string& key, const std::vector<size_t>& ends, std::string& host,
                      std::vector<std::string>& components, struct stat& st) {
    for (size_t p = ends.size() - 1; p >= 1; --p) {
        auto it = folders.find(key.substr(0, ends[p]));
        if (it == folders.end()) continue;
        if (stat(it->second.host.c_str(), &st) == 0 &&
            resolved_folder_holds(it->second.stamp, st, folder_count, monotonic_now())) {
            host = it->second.host;
            components = it->second.components;
            return p;
        }
        folders.erase(it);
        return 0;
    }
    return 0;
}

void note_folder(const std::string& key, const std::string& host, const std::vector<std::string>& components,
                 const struct stat& st) {
    if (folders.size() >= folder_limit) folders.clear();
    resolved_folder& f = folders[key];
    f.host = host;
    f.components = components;
    f.stamp = folder_stamp{st.st_dev, st.st_ino, folder_count, monotonic_now()};
}

}  // namespace

bool dos_resolve(const char* dos_path, dos_resolution& out, unsigned want) {
    const bool with_stat = want & resolve_stat, names = want & resolve_names;
    ensure_init();
    out = dos_resolution{};
    out.changes = change_count;
    std::vector<std::string> given;
    if (!dos_components(dos_path, out.drive, given)) return false;
    if (names) out.dos_path = dos_path;
    std::string& h = out.host;
    h.reserve(slots[out.drive].info.root.size() + 2 * dos_path_max + 2);
    // The 8.3 names are kept with each folder found, asked for or not.
    std::vector<std::string>& found = out.components;
    found.reserve(given.size());
    out.exists = true;
    // The stat that showed a directory on the way serves its listing too.
    struct stat on_way;
    std::string key;
    std::vector<size_t> ends;
    folder_keys(out.drive, given, key, ends);
    const size_t start = resolved_start(key, ends, h, found, on_way);
    bool have_on_way = start > 0;
    if (!have_on_way) h = slots[out.drive].info.root;
    for (size_t k = start; k < given.size(); ++k) {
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
            out.exists = false;
            std::string up = dos_upper(part);
            if (h != "/") h += '/';
            h += up;
            found.push_back(std::move(up));
            break;
        }
        found.push_back(e->short_name);
        if (h != "/") h += '/';
        h += e->host_name;
        if (!last) {
            if (stat(h.c_str(), &on_way) != 0 || !S_ISDIR(on_way.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            have_on_way = true;
            note_folder(key.substr(0, ends[k + 1]), h, found, on_way);
        }
    }
    if (!names) found.clear();
    if (with_stat && out.exists) {
        if (have_on_way) {
            out.parent = on_way;  // the directory the last component was found in
            out.have_parent = true;
        }
        int e = errno;
        out.have_stat = stat(h.c_str(), &out.st) == 0;
        if (out.have_stat) errno = e;  // else the host's reason stays for the caller
    }
    return true;
}

namespace {

// The component of `dos_path` that follows the absolute path `dir` resolved to, when it is just
// one plain name (no dots of its own, no wildcard); "" otherwise.
std::string_view one_below(const dos_resolution& dir, const char* dos_path) {
    const std::string_view base(dir.dos_path);
    const std::string_view path(dos_path ? dos_path : "");
    const bool absolute = base.size() >= 3 && base[1] == ':' && (base[2] == '\\' || base[2] == '/');
    const bool ends_in_slash = !base.empty() && (base.back() == '\\' || base.back() == '/');
    if (!absolute || !ends_in_slash || path.size() <= base.size() || path.size() > dos_path_max ||
        path.compare(0, base.size(), base) != 0)
        return {};
    std::string_view rest = path.substr(base.size());
    if (rest.back() == '\\' || rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty() || rest.find_first_of("\\/:*?") != std::string_view::npos || rest.back() == '.' ||
        rest.back() == ' ' || rest.front() == '.')
        return {};
    return rest;
}

}  // namespace

bool dos_resolve_near(const dos_resolution& dir, const char* dos_path, dos_resolution& out, unsigned want) {
    const std::string_view name = one_below(dir, dos_path);
    if (name.empty() || !found_at_current(dir.changes, change_count) || !dir.exists || !dir.have_stat ||
        !S_ISDIR(dir.st.st_mode) || !mapped(dir.drive))
        return dos_resolve(dos_path, out, want);
    size_t full_length = 3 + name.size();
    for (const std::string& c : dir.components) full_length += c.size() + 1;
    if (full_length > dos_path_max) {
        errno = ENAMETOOLONG;
        return false;
    }
    dir_cache* c = listing(dir.host, &dir.st);
    if (!c) {
        if (errno != ENOTDIR) errno = ENOENT;
        return false;
    }
    out = dos_resolution{};
    out.changes = change_count;
    out.drive = dir.drive;
    const std::string part(name);
    const host_dir_entry* e = match(*c, part);
    out.exists = e != nullptr;
    const std::string& last = e ? e->host_name : dos_upper(part);
    out.host = dir.host == "/" ? "/" + last : dir.host + "/" + last;
    if (want & resolve_names) {
        out.dos_path = dos_path;
        out.components = dir.components;
        out.components.push_back(e ? e->short_name : last);
    }
    if ((want & resolve_stat) && out.exists) {
        out.parent = dir.st;
        out.have_parent = true;
        int saved = errno;
        out.have_stat = stat(out.host.c_str(), &out.st) == 0;
        if (out.have_stat) errno = saved;
    }
    return true;
}

bool dos_to_host(const char* dos_path, std::string& host) {
    dos_resolution r;
    if (!dos_resolve(dos_path, r)) return false;
    host = std::move(r.host);
    return true;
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

std::string dos_host_name(const char* dos_path) {
    std::string host;
    if (!dos_path || !dos_to_host(dos_path, host)) return "";
    const std::string_view dos(dos_path);
    const std::string_view dos_name = dos.substr(dos.find_last_of("\\/:") + 1);
    const std::string name = host.substr(host.rfind('/') + 1);
    struct stat st;
    if (dos_name.empty() || ::lstat(host.c_str(), &st) != 0) return "";
    if (name.size() == dos_name.size() && strncasecmp(name.c_str(), dos_name.data(), name.size()) == 0) return "";
    return name;
}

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
            std::string full = host_join(dir, part);
            if (lstat(full.c_str(), &st) == 0 || !dos_valid_83(dos_upper(part))) {
                errno = ENOENT;
                return false;
            }
            short_name = dos_upper(part);
        }
        if (!first) out += '\\';
        out += short_name;
        first = false;
        dir = host_join(dir, part);
    }
    dos = out;
    return true;
}

std::string dos_short_name(const std::string& dir, const std::string& name) {
    dir_cache* c = listing(dir);
    if (!c) return "";
    // The entries are in byte order of their host names.
    const std::vector<host_dir_entry>& entries = c->reading.data->entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const host_dir_entry& e, const std::string& n) { return e.host_name < n; });
    if (it == entries.end() || it->host_name != name || is_gone(*c, size_t(it - entries.begin()))) return "";
    return it->short_name;
}

std::string dos_program_path() {
    // Asked for each file of a play: kept as a resolved folder is (freshness.h, rule 5).
    static std::string known;
    static folder_stamp stamp{0, 0, ~uint64_t(0), {}};
    const timespec now = monotonic_now();
    if (resolved_folder_current(stamp, folder_count, now)) return known;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    std::string dos;
    if (!host_to_dos(buf, dos)) dos.clear();
    known = dos;
    stamp = folder_stamp{0, 0, folder_count, now};
    return dos;
}

int drive_current() {
    ensure_init();
    return current_drive;
}

void drive_make_current(int drive) {
    ensure_init();
    if (mapped(drive)) current_drive = drive;
}

const std::string& drive_cwd(int drive) {
    static const std::string none;
    ensure_init();
    return mapped(drive) ? slots[drive].cwd : none;
}

void drive_set_cwd(int drive, const std::string& cwd) {
    ensure_init();
    if (mapped(drive)) slots[drive].cwd = cwd;
}

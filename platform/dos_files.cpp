// DOS file and directory services on host files: handles are host descriptors, paths go through
// the drive table, and DOS's own refusals (writing or deleting a read-only file, renaming onto an
// existing name) are kept even where the host would allow them (as root it allows everything).
#include "platform/dos_files.h"

#include "platform/drives.h"
#include "platform/drives_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DOS_FILES";

struct dos_find_state {
    std::string dir;  // host directory
    std::shared_ptr<const host_listing> listing;
    // Read by this search: the facts taken while reading serve every entry. A listing from the
    // cache is as old as the directory's last change, the files in it may be newer: ask the host.
    bool fresh = false;
    bool dots = false;      // "." and ".." come first (a subdirectory)
    host_entry_facts self;  // of the directory, taken by this search
    host_entry_facts parent;
    bool have_parent = false;
    size_t next = 0;  // counts "." and ".." when there are any
    char mask[11] = {};
    unsigned attrib = 0;
};

namespace {

long free_memory = 550000;

std::string parent_of(const std::string& host) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return host.substr(0, slash);
}

std::string last_name(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// The 11-character search mask as DOS builds it: "*" fills the rest of its field with "?", the name
// stops at the dot, characters beyond a field's length are dropped.
void compile_mask(const std::string& text, char mask[11]) {
    std::memset(mask, ' ', 11);
    size_t i = 0;
    for (int pos = 0; pos < 8 && i < text.size() && text[i] != '.'; ++i) {
        if (text[i] == '*') {
            while (pos < 8) mask[pos++] = '?';
        } else {
            mask[pos++] = dos_upper_char(text[i]);
        }
    }
    size_t dot = text.find('.', i);
    if (dot == std::string::npos) return;
    i = dot + 1;
    for (int pos = 8; pos < 11 && i < text.size(); ++i) {
        if (text[i] == '*') {
            while (pos < 11) mask[pos++] = '?';
        } else {
            mask[pos++] = dos_upper_char(text[i]);
        }
    }
}

bool mask_matches(const char mask[11], const std::string& name) {
    char fcb[11];
    std::memset(fcb, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(fcb, name.data(), name.size());
    } else {
        size_t dot = std::min(name.find('.'), name.size());
        std::memcpy(fcb, name.data(), std::min<size_t>(dot, 8));
        if (dot < name.size()) std::memcpy(fcb + 8, name.data() + dot + 1, std::min<size_t>(name.size() - dot - 1, 3));
    }
    for (int k = 0; k < 11; ++k)
        if (mask[k] != '?' && dos_upper_char(fcb[k]) != mask[k]) return false;
    return true;
}

unsigned attributes_of(mode_t mode, const std::string& host_name) {
    unsigned a = 0;
    if (S_ISDIR(mode)) a |= dos_attr_directory;
    if (!(mode & S_IWUSR)) a |= dos_attr_readonly;
    if (!host_name.empty() && host_name[0] == '.') a |= dos_attr_hidden;
    return a;
}

unsigned attributes_of(const struct stat& st, const std::string& host_name) {
    return attributes_of(st.st_mode, host_name);
}

void fill_record(dos_find_t* found, const host_entry_facts& f, unsigned attrib, const std::string& name) {
    found->attrib = uint8_t(attrib);
    dos_time_from_host(f.mtime, &found->date, &found->time);
    if (S_ISDIR(f.mode))
        found->size = 0;
    else
        found->size = f.size > INT32_MAX ? INT32_MAX : int32_t(f.size);
    std::memset(found->name, 0, sizeof found->name);
    std::strncpy(found->name, name.c_str(), sizeof found->name - 1);
}

const host_dir_entry dot_entry{"", "."};
const host_dir_entry dot_dot_entry{"", ".."};

int find_step(dos_find_t* found) {
    dos_find_state& s = *found->state;
    const size_t dot_count = s.dots ? 2 : 0;
    const std::vector<host_dir_entry>& entries = s.listing->entries;
    while (s.next < dot_count + entries.size()) {
        const size_t k = s.next++;
        const host_dir_entry& e = k < dot_count ? (k == 0 ? dot_entry : dot_dot_entry) : entries[k - dot_count];
        if (!mask_matches(s.mask, e.short_name)) continue;
        host_entry_facts facts;
        if (k == 0 && s.dots) {
            facts = s.self;
        } else if (k == 1 && s.dots && s.have_parent) {
            facts = s.parent;
        } else if (k >= dot_count && s.fresh) {
            facts = s.listing->facts[k - dot_count];
        } else {
            std::string host;
            if (e.host_name.empty())
                host = e.short_name == "." ? s.dir : parent_of(s.dir);
            else
                host = s.dir == "/" ? "/" + e.host_name : s.dir + "/" + e.host_name;
            struct stat st;
            if (stat(host.c_str(), &st) != 0) continue;  // gone since the listing was taken
            facts = host_facts_of(st);
        }
        unsigned a = attributes_of(mode_t(facts.mode), e.host_name);
        if (a & (dos_attr_hidden | dos_attr_system | dos_attr_directory) & ~s.attrib) continue;
        fill_record(found, facts, a, e.short_name);
        return 0;
    }
    errno = ENOENT;
    return -1;
}

bool write_mode(int oflags) { return (oflags & O_ACCMODE) != O_RDONLY || (oflags & O_TRUNC); }

// The same for deleting: the entry itself counts; a link is never read-only.
bool refuse_readonly_entry(const std::string& host) {
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return true;
    }
    return false;
}

// What an existing entry may be opened as, from its one stat (taken while resolving): a
// directory is refused, and so is anything but a regular file, so that nothing waits on a FIFO or a
// device; DOS refuses to write to a read-only file even where the host (as root) would not. An
// entry that cannot be stat'ed (a dangling link) is left to the opening.
bool refuse_to_open(const dos_resolution& r, bool writes) {
    if (!r.exists || !r.have_stat) return false;
    if (S_ISDIR(r.st.st_mode)) {
        errno = EISDIR;
        return true;
    }
    if (!S_ISREG(r.st.st_mode)) {
        errno = ENXIO;
        return true;
    }
    if (writes && !(r.st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return true;
    }
    return false;
}

// Opens without waiting, then makes sure a regular file was opened (the entry may have changed
// since it was looked at); `st` gets its fstat. O_NONBLOCK stays: it changes nothing for a
// regular file.
int open_regular(const std::string& host, int oflags, struct stat& st, mode_t mode = 0666) {
    const int fd = open(host.c_str(), oflags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

// The opening of the services that act on one name: the path resolved, and refused when its last
// component does (must_exist false: does not) name an existing entry. With a stat asked for, an
// existing entry that cannot be stat'ed fails with the host's reason.
bool resolve_checked(const char* path, dos_resolution& r, bool must_exist, unsigned want = 0) {
    if (!dos_resolve(path, r, want)) return false;
    if (r.exists != must_exist) {
        errno = must_exist ? ENOENT : EEXIST;
        return false;
    }
    return !((want & resolve_stat) && must_exist && !r.have_stat);
}

std::string join_dos(const std::vector<std::string>& parts) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += '\\';
        r += parts[i];
    }
    return r;
}

// The first entry of `mask` in the directory `dir` resolved to.
int find_first_in(const dos_resolution& dir, const std::string& mask_text, unsigned attrib, dos_find_t* found) {
    if (!dir.exists) {
        errno = ENOENT;
        return -1;
    }
    if (!dir.have_stat || !S_ISDIR(dir.st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    auto state = std::make_shared<dos_find_state>();
    state->attrib = attrib;
    compile_mask(mask_text, state->mask);
    state->dots = !dir.components.empty();
    state->self = host_facts_of(dir.st);
    state->have_parent = dir.have_parent;
    if (dir.have_parent) state->parent = host_facts_of(dir.parent);
    state->listing = host_dir_snapshot(dir.host, &dir.st, &state->fresh);
    if (!state->listing) return -1;
    state->dir = dir.host;
    found->state = state;
    if (mask_text.empty() || attrib == dos_attr_volume) {  // no volume labels on these drives
        state->next = (state->dots ? 2 : 0) + state->listing->entries.size();
    }
    return find_step(found);
}

void unpack(uint16_t date, uint16_t time, struct tm& t) {
    t = {};
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    t.tm_isdst = -1;
}

}  // namespace

int dos_findfirst(const char* pattern, unsigned attrib, dos_find_t* found) {
    if (!pattern || !found) {
        errno = EINVAL;
        return -1;
    }
    found->state.reset();
    std::string p = pattern;
    size_t cut = p.find_last_of("\\/");
    std::string dir_part, mask_text;
    if (cut != std::string::npos) {
        dir_part = p.substr(0, cut + 1);
        mask_text = p.substr(cut + 1);
    } else if (p.size() >= 2 && p[1] == ':') {
        dir_part = p.substr(0, 2);
        mask_text = p.substr(2);
    } else {
        dir_part = ".";
        mask_text = p;
    }
    dos_resolution dir;
    if (!dos_resolve(dir_part.c_str(), dir, resolve_stat | resolve_names)) return -1;
    return find_first_in(dir, mask_text, attrib, found);
}

int dos_findfirst_in(const dos_resolution& dir, const char* mask, unsigned attrib, dos_find_t* found) {
    if (!mask || !found) {
        errno = EINVAL;
        return -1;
    }
    found->state.reset();
    if (dir.changes == host_changes()) return find_first_in(dir, mask, attrib, found);
    // Something changed through the services since: the path may lead elsewhere now.
    dos_resolution again;
    if (!dos_resolve(dir.dos_path.c_str(), again, resolve_stat | resolve_names)) return -1;
    return find_first_in(again, mask, attrib, found);
}

int dos_findnext(dos_find_t* found) {
    if (!found || !found->state) {
        errno = ENOENT;
        return -1;
    }
    return find_step(found);
}

const char* dos_error_text(int error) { return error == ENXIO ? "not a regular file" : std::strerror(error); }

int dos_open(const char* path, int oflags) {
    dos_resolution r;
    if (!dos_resolve(path, r, resolve_stat) || refuse_to_open(r, write_mode(oflags))) return -1;
    struct stat st;
    int fd = open_regular(r.host, oflags, st);
    if (fd >= 0 && !r.exists) host_dir_added(parent_of(r.host), last_name(r.host), r.changes, &st);
    if (fd >= 0 && write_mode(oflags)) host_files_changed();
    return fd;
}

int dos_creat(const char* path) { return dos_open(path, O_RDWR | O_CREAT | O_TRUNC); }

int dos_creat_new(const char* path, bool private_file) {
    dos_resolution r;
    if (!resolve_checked(path, r, false)) return -1;
    struct stat st;
    const int fd = open_regular(r.host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, st, private_file ? 0600 : 0666);
    if (fd < 0) return -1;
    host_dir_added(parent_of(r.host), last_name(r.host), r.changes, &st);
    host_files_changed();
    return fd;
}

int dos_commit(int handle) { return fdatasync(handle); }

int dos_commit_dir(const char* dir) {
    std::string host;
    if (!dos_to_host(dir, host)) return -1;
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = fsync(fd);
    close(fd);
    return rc;
}

int dos_lock(const char* path) {
    dos_resolution r;
    if (!dos_resolve(path, r)) return -1;
    struct stat st;
    const int fd = open_regular(r.host, O_RDWR | O_CREAT | O_NOFOLLOW, st, 0644);
    if (fd < 0) return -1;
    if (!r.exists) host_dir_added(parent_of(r.host), last_name(r.host), r.changes, &st);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

uint64_t dos_file_size_limit(uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const uint64_t before = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
    rlim_t wanted = bytes == UINT64_MAX ? RLIM_INFINITY : rlim_t(bytes);
    if (limit.rlim_max != RLIM_INFINITY && (wanted == RLIM_INFINITY || wanted > limit.rlim_max))
        wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_FSIZE, &limit);
    return before;
}

int dos_random(void* buffer, size_t count) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        count -= size_t(n);
    }
    return 0;
}

namespace {
bool unnamed_files_work = true;  // until the host refuses to name one
}

int dos_creat_unnamed(const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, false)) return -1;
    if (!unnamed_files_work) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return open(parent_of(r.host).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int dos_name_new_file(int handle, const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, false)) return -1;
    // The descriptor's entry in /proc names the file: linking it needs no privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, r.host.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST) unnamed_files_work = false;
        return -1;
    }
    struct stat st;
    host_dir_added(parent_of(r.host), last_name(r.host), r.changes, fstat(handle, &st) == 0 ? &st : nullptr);
    host_files_changed();
    return 0;
}

long dos_read(int handle, void* buffer, size_t count) {
    for (;;) {
        ssize_t n = read(handle, buffer, count);
        if (n >= 0 || errno != EINTR) return long(n);
    }
}

long dos_write(int handle, const void* buffer, size_t count) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = write(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done) break;
            int e = errno;
            host_files_changed();
            errno = e;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    host_files_changed();  // after the bytes landed: nothing resolved before them is trusted
    return long(done);
}

// Errors copy_file_range gives for a pair of files it cannot copy between, not for a failed read
// or write: the copy goes on by read and write.
static bool copy_range_refused(int e) {
    return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF || e == ETXTBSY;
}

long dos_copy_rest(int in, int out) {
    constexpr size_t step = size_t{1} << 30;
    long done = 0;
    ssize_t n;
    while ((n = copy_file_range(in, nullptr, out, nullptr, step, 0)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) done += long(n);
    const int e = errno;
    host_files_changed();  // after the bytes landed: nothing read ahead before them survives
    // Nothing at all may also be a file whose size the kernel does not know (as in /proc): read it.
    if (n == 0) return done > 0 ? done : dos_copy_refused;
    errno = e;
    return copy_range_refused(e) ? dos_copy_refused : -1;
}

long dos_lseek(int handle, long offset, int whence) { return long(lseek(handle, off_t(offset), whence)); }

int dos_close(int handle) { return close(handle); }

int dos_getftime(int handle, uint16_t* date, uint16_t* time) {
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
    uint16_t d, t;
    dos_time_from_host(st.st_mtime, &d, &t);
    if (date) *date = d;
    if (time) *time = t;
    return 0;
}

int dos_setftime(int handle, uint16_t date, uint16_t time) {
    struct tm t;
    unpack(date, time, t);
    time_t when = mktime(&t);
    if (when == time_t(-1)) {
        errno = EINVAL;
        return -1;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    int rc = futimens(handle, times);
    host_files_changed();
    return rc;
}

namespace {

// fopen's modes on a descriptor opened as open_regular does.
FILE* open_stream(const std::string& host, const std::string& mode, struct stat& st) {
    const bool plus = mode.find('+') != std::string::npos;
    int oflags = plus ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w') oflags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (mode[0] == 'a') oflags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = open_regular(host, oflags, st);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode.c_str());
    if (f == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace

FILE* dos_fopen(const char* path, const char* mode) {
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    dos_resolution r;
    const std::string m = mode;
    const bool writes = m.find_first_of("wa+") != std::string::npos;
    if (!dos_resolve(path, r, resolve_stat) || refuse_to_open(r, writes)) return nullptr;
    struct stat st;
    FILE* f = open_stream(r.host, m, st);
    if (f && !r.exists) host_dir_added(parent_of(r.host), last_name(r.host), r.changes, &st);
    if (f && writes) host_files_changed();
    return f;
}

int dos_unlink(const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, true)) return -1;
    if (refuse_readonly_entry(r.host)) return -1;
    if (unlink(r.host.c_str()) != 0) return -1;
    host_dir_removed(parent_of(r.host), last_name(r.host), r.changes);
    return 0;
}

namespace {

// Moves `from` over `to` on the host; across file systems the bytes go to a temporary file beside
// `to` first, so `to` is still replaced in one step.
int host_move_over(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return -1;
    std::string temp = to + ".XXXXXX";
    int out = mkstemp(temp.data());
    if (out < 0) return -1;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[65536];
    ssize_t n = 0;
    while (ok && (n = read(in, buffer, sizeof buffer)) > 0) ok = write(out, buffer, size_t(n)) == n;
    ok = ok && n == 0;
    if (in >= 0) close(in);
    struct stat st;
    if (ok && stat(to.c_str(), &st) == 0) fchmod(out, st.st_mode & 07777);
    ok = close(out) == 0 && ok;
    if (ok && rename(temp.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return -1;
}

// Renames within one drive; DOS never replaces a file by renaming, a replace does so in one step.
int rename_on_drive(const char* from, const char* to, bool may_replace) {
    dos_resolution f, t;
    if (!resolve_checked(from, f, true) || !dos_resolve(to, t)) return -1;
    if (f.drive != t.drive) {
        errno = EXDEV;
        return -1;
    }
    if (f.host == t.host) return 0;
    if (t.exists && !may_replace) {
        errno = EEXIST;
        return -1;
    }
    // A link stays a link: the file it names is replaced (settings kept elsewhere by a link).
    struct stat link_st;
    char real[PATH_MAX];
    if (may_replace && t.exists && lstat(t.host.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode) &&
        realpath(t.host.c_str(), real) != nullptr) {
        if (host_move_over(f.host, real) != 0) return -1;
        host_dir_forget(parent_of(f.host));
        host_dir_forget(parent_of(real));
        host_files_changed();
        return 0;
    }
    if (rename(f.host.c_str(), t.host.c_str()) != 0) return -1;
    host_dir_moved(parent_of(f.host), last_name(f.host), parent_of(t.host), last_name(t.host), t.changes);
    return 0;
}

}  // namespace

int dos_rename(const char* from, const char* to) { return rename_on_drive(from, to, false); }

int dos_replace(const char* from, const char* to) { return rename_on_drive(from, to, true); }

bool dos_same_file(const char* a, const char* b) {
    std::string ha, hb;
    if (!dos_to_host(a, ha) || !dos_to_host(b, hb)) return false;
    struct stat sa, sb;
    if (::stat(ha.c_str(), &sa) != 0 || ::stat(hb.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int dos_getattr(const char* path, unsigned* attrib) {
    dos_resolution r;
    if (!resolve_checked(path, r, true, resolve_stat | resolve_names)) return -1;
    if (attrib) *attrib = attributes_of(r.st, r.components.empty() ? "" : last_name(r.host));
    return 0;
}

int dos_setattr(const char* path, unsigned attrib) {
    dos_resolution r;
    if (!resolve_checked(path, r, true, resolve_stat)) return -1;
    mode_t mode = r.st.st_mode & 07777;
    if (attrib & dos_attr_readonly) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        mode_t mask = umask(0);
        umask(mask);
        mode |= S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask);
    }
    // The entry itself: a link's target is no file of this directory.
    struct stat own;
    if (lstat(r.host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return 0;
    int rc = fchmodat(AT_FDCWD, r.host.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    // A link that took the entry's place meanwhile is left as it is.
    if (rc != 0 && errno == EOPNOTSUPP) rc = 0;
    if (S_ISDIR(r.st.st_mode))
        host_folders_changed();
    else
        host_files_changed();
    return rc;
}

dos_entry_kind dos_entry_of(const char* path) {
    dos_resolution r;
    struct stat st;
    if (!dos_resolve(path, r) || !r.exists || lstat(r.host.c_str(), &st) != 0) return dos_entry_kind::none;
    if (S_ISLNK(st.st_mode)) return dos_entry_kind::link;
    if (S_ISDIR(st.st_mode)) return dos_entry_kind::directory;
    return S_ISREG(st.st_mode) ? dos_entry_kind::file : dos_entry_kind::special;
}

bool dos_own_directory(const char* path) {
    dos_resolution r;
    struct stat st;
    return dos_resolve(path, r) && r.exists && lstat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid();
}

int dos_mkdir(const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, false)) return -1;
    if (mkdir(r.host.c_str(), 0777) != 0) return -1;
    host_dir_added(parent_of(r.host), last_name(r.host), r.changes);
    return 0;
}

int dos_rmdir(const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, true, resolve_names)) return -1;
    if (r.components.empty()) {  // a drive root
        errno = EBUSY;
        return -1;
    }
    // DOS does not remove the current directory of a drive.
    std::string current;
    std::string dos = std::string(1, char('A' + r.drive - 1)) + ":\\" + drive_cwd(r.drive);
    if (dos_to_host(dos.c_str(), current) && current == r.host) {
        errno = EBUSY;
        return -1;
    }
    if (rmdir(r.host.c_str()) != 0) return -1;
    host_dir_removed(parent_of(r.host), last_name(r.host), r.changes);
    host_dir_forget(r.host);
    return 0;
}

int dos_getdrive() { return drive_current(); }

int dos_setdrive(int drive) {
    const drive_info* info = drive_get(drive);
    if (!info) {
        errno = ENODEV;
        return -1;
    }
    drive_make_current(drive);
    std::string host;
    std::string dos = std::string(1, char('A' + drive - 1)) + ":\\" + drive_cwd(drive);
    if (!dos_to_host(dos.c_str(), host)) host = info->root;
    if (chdir(host.c_str()) != 0) {
        // DOS keeps the drive current even when its directory went away.
    }
    return 0;
}

int dos_getcwd(int drive, char* buffer, size_t size) {
    if (drive == 0) drive = drive_current();
    if (!drive_get(drive)) {
        errno = ENODEV;
        return -1;
    }
    const std::string& cwd = drive_cwd(drive);
    if (!buffer || size < cwd.size() + 1) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return 0;
}

int dos_chdir(const char* path) {
    dos_resolution r;
    if (!resolve_checked(path, r, true, resolve_stat | resolve_names)) return -1;
    if (!S_ISDIR(r.st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    std::string cwd = join_dos(r.components);
    if (cwd.size() > 64) {  // DOS keeps at most 64 characters of current directory
        errno = ENAMETOOLONG;
        return -1;
    }
    if (r.drive == drive_current() && chdir(r.host.c_str()) != 0) return -1;
    drive_set_cwd(r.drive, cwd);
    return 0;
}

namespace {

// The drive a service names (0: the current one); null with ENODEV when it is not mapped.
const drive_info* mapped_drive(int drive) {
    const drive_info* info = drive_get(drive == 0 ? drive_current() : drive);
    if (!info) errno = ENODEV;
    return info;
}

// The bytes an ordinary user may still write on the file system that holds `host`.
int free_bytes_at(const std::string& host, uint64_t* free_bytes) {
    struct statvfs vfs;
    if (statvfs(host.c_str(), &vfs) != 0) return -1;
    if (free_bytes) *free_bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return 0;
}

}  // namespace

int dos_diskfree(int drive, uint64_t* free_bytes) {
    const drive_info* info = mapped_drive(drive);
    return info ? free_bytes_at(info->root, free_bytes) : -1;
}

int dos_dirfree(const char* dos_dir, uint64_t* free_bytes) {
    std::string host;
    return dos_to_host(dos_dir, host) ? free_bytes_at(host, free_bytes) : -1;
}

int dos_ioctl_removable(int drive) {
    const drive_info* info = mapped_drive(drive);
    if (!info) return -1;
    return info->kind == drive_kind::removable ? 0 : 1;
}

int dos_ioctl_remote(int drive, uint16_t* dx) {
    const drive_info* info = mapped_drive(drive);
    if (!info) return -1;
    // Local drives say they answer 0x4408 (bit 11), as DOS block devices do; network drives do not.
    uint16_t word = 0x0800;
    if (info->kind == drive_kind::remote) word = 0x1000;
    if (info->kind == drive_kind::subst) word = 0x8000 | 0x0800;
    if (dx) *dx = word;
    return 0;
}

void dos_getdate(int* year, int* month, int* day) {
    time_t now = ::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    if (year) *year = t.tm_year + 1900;
    if (month) *month = t.tm_mon + 1;
    if (day) *day = t.tm_mday;
}

long dos_free_memory() { return free_memory; }
void dos_set_free_memory(long bytes) { free_memory = bytes; }

uint16_t dos_pack_date(int year, int month, int day) {
    if (year < 1980) return uint16_t((0 << 9) | (1 << 5) | 1);
    if (year > 2107) return uint16_t((127 << 9) | (12 << 5) | 31);
    return uint16_t(((year - 1980) << 9) | ((month & 15) << 5) | (day & 31));
}

uint16_t dos_pack_time(int hour, int minute, int second) {
    return uint16_t(((hour & 31) << 11) | ((minute & 63) << 5) | ((second / 2) & 31));
}

void dos_time_from_host(long long unix_seconds, uint16_t* date, uint16_t* time) {
    // The files of a directory mostly share a few minutes: the zone's rules are asked once for
    // each local minute (every zone changes its offset on a minute's start; a leap second, the
    // 61st second of its minute, falls outside the minute's first 60 and is asked for).
    static struct {
        bool valid = false;
        long long start = 0;  // the minute's first second
        uint16_t date = 0, hour_minute = 0;
        long zone = 0;
        const char* names[2] = {};
    } minute;
    if (minute.valid && unix_seconds >= minute.start && unix_seconds < minute.start + 60 && minute.zone == timezone &&
        minute.names[0] == tzname[0] && minute.names[1] == tzname[1]) {
        if (date) *date = minute.date;
        if (time) *time = uint16_t(minute.hour_minute | ((unix_seconds - minute.start) / 2));
        return;
    }
    time_t when = time_t(unix_seconds);
    struct tm t;
    uint16_t d, tm_packed;
    bool plain = false;
    if (!localtime_r(&when, &t) || t.tm_year + 1900 < 1980) {
        d = dos_pack_date(1980, 1, 1);
        tm_packed = 0;
    } else if (t.tm_year + 1900 > 2107) {
        d = dos_pack_date(2107, 12, 31);
        tm_packed = dos_pack_time(23, 59, 58);
    } else {
        d = dos_pack_date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        tm_packed = dos_pack_time(t.tm_hour, t.tm_min, t.tm_sec);
        plain = true;
    }
    minute.valid = plain;
    if (plain) {
        minute.start = unix_seconds - t.tm_sec;
        minute.date = d;
        minute.hour_minute = dos_pack_time(t.tm_hour, t.tm_min, 0);
        minute.zone = timezone;
        minute.names[0] = tzname[0];
        minute.names[1] = tzname[1];
    }
    if (date) *date = d;
    if (time) *time = tm_packed;
}

// Reading ahead: a walk over a tree (the setup program's search of every disk) lists one directory
// after the other, and takes the host's word on every entry of each. While the caller works
// through one directory, two helper threads read the listings of the siblings it will come to
// next, in the order it takes them. What they read is used only as a listing read now would be:
// the directory must be unchanged (the rules of the cache), the listing at most read_ahead_age
// old, and no change made through the file services since (those drop everything read ahead).
#include "platform/read_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace {

constexpr int read_ahead_helpers = 2;
constexpr size_t read_ahead_depth = 16;  // listings read ahead and not yet taken
// What the host said this long ago counts as what it says now.
constexpr long long read_ahead_age = 10000000;  // ns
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
    host_dir_reading listing;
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
        dir = host_join(b.parent, b.names[i]);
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
            // Woken by the caller when the walk moves on (read_ahead_take).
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
        bool ok = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && host_dir_read(dir, st, r.listing);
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
// going to the program's own thread. On a single CPU they could only take turns with the caller.
bool read_ahead_start(read_ahead_state& s) {
    if (s.started || s.failed) return s.started;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < 2) return false;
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
}  // namespace

bool read_ahead_take(const std::string& dir, host_dir_reading& out) {
    read_ahead_state& s = read_ahead();
    if (!s.any) return false;
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return false;
    std::string_view whole(dir);
    std::string_view parent = slash == 0 ? whole.substr(0, 1) : whole.substr(0, slash);
    std::string_view name = whole.substr(slash + 1);
    pthread_mutex_lock(&s.lock);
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
    read_ahead_result taken;
    for (read_ahead_slot& slot : s.ready)
        if (slot.used && slot.dir == dir) {
            taken = std::move(slot.result);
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
    if (!found || monotonic_ns() - taken.begun > read_ahead_age) return false;
    out = std::move(taken.listing);
    return true;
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

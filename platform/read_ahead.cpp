// Reading ahead: a walk over a tree (the setup program's search of every disk) lists one directory
// after the other, and takes the host's word on every entry of each. While the caller works
// through one directory, two helper threads read the listings of the siblings it will come to
// next, in the order it takes them. What they read is used only as a listing read now would be:
// the directory unchanged and the listing young (rules 1 and 3 of freshness.h), and no change made
// through the file services since (rule 4: those drop everything read ahead).
#include "platform/read_ahead.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

#include "platform/freshness.h"

namespace {

constexpr size_t read_ahead_helpers = 2;
constexpr size_t read_ahead_depth = 16;  // listings read ahead and not yet taken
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
    std::mutex lock;
    std::condition_variable_any work;
    std::condition_variable landed;         // a listing read ahead is ready
    std::vector<read_ahead_batch> batches;  // the newest last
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
    uint64_t wakes = 0;       // advanced for each call to work
    bool started = false, failed = false;
    bool any = false;  // something was scheduled since the last drop (the caller's thread only)
    // Last: at the program's end they are told to stop and joined before the rest goes.
    std::vector<std::jthread> helpers;
};

read_ahead_state& read_ahead() {
    static read_ahead_state s;
    return s;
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
    for (size_t i = 0; i < read_ahead_helpers; ++i)
        if (!s.being_read[i].empty() && s.being_read_batch[i] == batch) ++pending;
    for (read_ahead_slot& slot : s.ready) {
        if (!slot.used) continue;
        if (!read_ahead_young(slot.result.begun, now)) {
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

// Under the lock: calls idle helpers to work.
void wake_helpers(read_ahead_state& s, bool all) {
    ++s.wakes;
    if (all)
        s.work.notify_all();
    else
        s.work.notify_one();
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

void read_ahead_helper(std::stop_token stop, size_t me) {
    read_ahead_state& s = read_ahead();
    std::vector<std::shared_ptr<host_listing>> to_release;
    std::unique_lock<std::mutex> hold(s.lock);
    while (!stop.stop_requested()) {
        std::string dir;
        uint64_t batch = 0;
        for (;;) {
            if (!s.discard.empty()) {
                to_release.swap(s.discard);
                hold.unlock();
                to_release.clear();
                hold.lock();
                continue;
            }
            if (read_ahead_pick(s, dir, batch)) break;
            // Woken by the caller when the walk moves on (read_ahead_take), or at the end.
            ++s.idle;
            const uint64_t wakes = s.wakes;
            s.work.wait(hold, stop, [&s, wakes] { return s.wakes != wakes; });
            --s.idle;
            if (stop.stop_requested()) return;
        }
        const uint64_t generation = s.generation;
        s.being_read[me] = dir;
        s.being_read_batch[me] = batch;
        hold.unlock();
        read_ahead_result r;
        r.batch = batch;
        r.begun = monotonic_ns();
        struct stat st;
        bool ok = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && host_dir_read(dir, st, r.listing);
        read_ahead_result old;
        hold.lock();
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
        s.landed.notify_all();
        if (old.listing.data) {
            hold.unlock();
            old = read_ahead_result{};
            hold.lock();
        }
    }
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
    try {
        for (size_t i = 0; i < read_ahead_helpers; ++i) s.helpers.emplace_back(read_ahead_helper, i);
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the caller reads for itself.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    s.started = !s.helpers.empty();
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
    std::unique_lock<std::mutex> hold(s.lock);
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
        s.landed.wait(hold);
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
        if (b && (s.current != was_current || read_ahead_pending(s, b->id) <= b->depth / 2)) wake_helpers(s, true);
    }
    hold.unlock();
    if (!found || !read_ahead_young(taken.begun, monotonic_ns())) return false;
    out = std::move(taken.listing);
    return true;
}

// The cache lets listings go: the helpers, when there are any, free them.
void read_ahead_release(std::vector<std::shared_ptr<host_listing>>& listings) {
    read_ahead_state& s = read_ahead();
    if (!s.started) return;  // freed here
    {
        std::lock_guard<std::mutex> hold(s.lock);
        for (auto& l : listings) s.discard.push_back(std::move(l));
        if (s.idle > 0) wake_helpers(s, false);
    }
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
    std::lock_guard<std::mutex> hold(s.lock);
    b.id = s.next_id++;
    for (auto it = s.batches.begin(); it != s.batches.end(); ++it)
        if (it->parent == dir) {
            s.batches.erase(it);
            break;
        }
    if (s.batches.size() >= read_ahead_batches) s.batches.erase(s.batches.begin());
    s.batches.push_back(std::move(b));
    s.any = true;
}

// Everything read ahead is forgotten, and what is being read will be thrown away.
void read_ahead_drop() {
    read_ahead_state& s = read_ahead();
    if (!s.any) return;
    std::lock_guard<std::mutex> hold(s.lock);
    s.batches.clear();
    for (read_ahead_slot& slot : s.ready)
        if (slot.used) {
            slot.used = false;
            s.discard.push_back(std::move(slot.result.listing.data));
            slot.result = read_ahead_result{};
        }
    s.current = 0;
    ++s.generation;
    if (s.idle > 0 && !s.discard.empty()) wake_helpers(s, false);
    s.any = false;
}

// The freshness rules of the listing cache; freshness.h says each in words.
#include "platform/freshness.h"

namespace {

long long ns_between(const timespec& from, const timespec& to) {
    // Signed, so negative when `to` is the earlier. From 1.9 s to 2.1 s: 1000000000 - 800000000 =
    // 200000000 ns.
    return (long long)(to.tv_sec - from.tv_sec) * 1000000000LL + (to.tv_nsec - from.tv_nsec);
}

bool same_directory_unchanged(const listing_stamp& r, const struct stat& dir_stat) {
    // Equality, not order: a modification time set back counts as a change too.
    return r.dev == dir_stat.st_dev && r.ino == dir_stat.st_ino && r.mtime.tv_sec == dir_stat.st_mtim.tv_sec &&
        r.mtime.tv_nsec == dir_stat.st_mtim.tv_nsec;
}

}  // namespace

timespec realtime_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

timespec monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

bool listing_settled(const timespec& mtime, const timespec& read_at) {
    // A fine-grained time that happens to fall on a whole second gets the long margin too, which
    // costs only extra readings.
    const long long margin = mtime.tv_nsec == 0 ? 2500000000LL : 50000000LL;
    return ns_between(mtime, read_at) > margin;
}

bool listing_holds(const listing_stamp& r, const struct stat& dir_stat) {
    return same_directory_unchanged(r, dir_stat) && listing_settled(r.mtime, r.read_at);
}

bool kept_listing_holds(const listing_stamp& r, const struct stat& dir_stat, const timespec& now) {
    // The reverse of listing_holds, measured to `now`: with a fractional mtime the reading holds
    // 30 ms after it, but not at 60 ms.
    return same_directory_unchanged(r, dir_stat) && !listing_settled(r.mtime, now);
}

bool found_at_current(uint64_t found_at, uint64_t changes_now) { return found_at == changes_now; }

bool facts_current(listing_source source) { return source != listing_source::cached; }

bool resolved_folder_current(const folder_stamp& f, uint64_t folder_changes_now, const timespec& now) {
    const long long age = ns_between(f.found_at, now);
    // A negative age, from a `now` taken before the folder was found, is refused; exactly 50 ms is
    // already too old.
    return f.folder_changes == folder_changes_now && age >= 0 && age < resolved_folder_life_ns;
}

bool resolved_folder_holds(const folder_stamp& f, const struct stat& dir_stat, uint64_t folder_changes_now,
                           const timespec& now) {
    return resolved_folder_current(f, folder_changes_now, now) && S_ISDIR(dir_stat.st_mode) &&
        f.dev == dir_stat.st_dev && f.ino == dir_stat.st_ino;
}

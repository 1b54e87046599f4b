#pragma once
// Whole-file copy and compare on DOS paths, in chunks sized from the free memory.
#include <cstdint>

// The hash of a digest: XXH3-64 for all that is written now; the older 64-bit mix only to check
// what a journal or backup list of an earlier version recorded.
enum class digest_hash : uint8_t { xxh3, legacy };

// What a file held: its length and a hash of its bytes, to tell later whether it is still the
// file that was written. Digests of different hashes never compare equal.
struct file_digest {
    uint64_t size = 0;
    uint64_t hash = 0;
    digest_hash kind = digest_hash::xxh3;
    bool operator==(const file_digest&) const = default;
};

// Name of the copy in progress in the destination's directory, where the destination exists (or
// the host cannot write a file without a name, which is named only when complete). The
// destination itself only ever holds a complete copy: this file is renamed over it when every
// byte is written.
extern const char copy_temp_name[];

// 0 on success; -1 memory short, -2 source cannot be opened, -3 destination cannot be created
// (also when it is the source itself under another name: it is never truncated; or a read-only
// file or a directory), -4 reading, writing or closing went wrong. On any failure the destination
// is as it was and no partial file is left. The copy is a new, ordinary file with today's date; a
// destination that is a symbolic link stays one (the file it names is replaced). With `digest`,
// the copy's length and hash are given too.
int copy_file(const char* source, const char* destination, file_digest* digest = nullptr);

// The length and hash of a file; -1 when it cannot be opened or read.
int file_digest_of(const char* path, file_digest* digest, digest_hash kind = digest_hash::xxh3);

// 1 when both files hold the same bytes, 0 when they differ (in length too), -1 when one cannot
// be opened or read, or memory is short.
int files_identical(const char* first, const char* second);

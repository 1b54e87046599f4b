#pragma once
// Whole-file copy and compare on DOS paths, in chunks sized from the free memory.
#include <cstddef>
#include <cstdint>
#include <functional>

// The hash of a digest: XXH3-64 for all that is written now; the older 64-bit mix only to check
// what a journal or backup list of an earlier version recorded; `sealed` an XXH3 digest that the
// play journal sealed with its key (only the journal makes and checks those).
enum class digest_hash : uint8_t { xxh3, legacy, sealed };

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

// Told the complete copy's digest before the destination's name holds it (the unnamed file is
// linked in, or the temporary one renamed over it); false (errno set) stops the copy with -4 and
// the name unchanged. It may be told twice when the unnamed way fails and the copy is made again.
using before_naming_note = std::function<bool(const file_digest&)>;
int copy_file(const char* source, const char* destination, file_digest* digest,
              const before_naming_note& before_naming);

// The length and hash of a file; -1 when it cannot be opened or read.
int file_digest_of(const char* path, file_digest* digest, digest_hash kind = digest_hash::xxh3);

// Reads the first `limit` bytes of a file (all of a shorter one) into `head` and returns how many
// it holds. With `digest`, the whole file's digest too, reading on past the head only when it is
// longer. -1 when it cannot be opened or read.
long file_head(const char* path, char* head, size_t limit, file_digest* digest = nullptr);

// 1 when both files hold the same bytes, 0 when they differ (in length too), -1 when one cannot
// be opened or read, or memory is short.
int files_identical(const char* first, const char* second);

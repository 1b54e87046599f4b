#include "frontend/filecopy.h"

#include <fcntl.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/dos_files.h"
#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=FILECOPY";

namespace {

constexpr long chunk_limit = 0xE000;
constexpr long chunk_step = 0x2000;

// What is free beyond a reserve of 5000 bytes, at most 56 KB, in steps of 8 KB; 0 when too little.
long chunk_size(long free_bytes) {
    long n = free_bytes - 5000;
    if (n > chunk_limit) n = chunk_limit;
    if (n < chunk_step) return 0;
    return n / chunk_step * chunk_step;
}

struct xxh3_free {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The digest of the bytes, fed chunk by chunk.
class digest_builder {
public:
    explicit digest_builder(digest_hash kind = digest_hash::xxh3) : kind_(kind) {
        if (kind_ == digest_hash::xxh3 && state_ != nullptr) XXH3_64bits_reset(state_.get());
    }
    void feed(const char* data, size_t n) {
        if (kind_ == digest_hash::legacy)
            feed_legacy(data, n);
        else if (state_ != nullptr)
            XXH3_64bits_update(state_.get(), data, n);
        size_ += n;
    }
    file_digest done() const {
        if (kind_ == digest_hash::legacy) return {size_, legacy_ ^ size_, kind_};
        // Without its state the hash is unknown: a length no file has matches no file.
        if (state_ == nullptr) return {UINT64_MAX, 0, kind_};
        return {size_, XXH3_64bits_digest(state_.get()), kind_};
    }

private:
    // FNV-1a on eight bytes at a time, then the rest byte by byte.
    void feed_legacy(const char* data, size_t n) {
        constexpr uint64_t prime = 0x100000001b3ULL;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            legacy_ = (legacy_ ^ word) * prime;
            legacy_ ^= legacy_ >> 29;
        }
        for (; i < n; ++i) legacy_ = (legacy_ ^ static_cast<unsigned char>(data[i])) * prime;
    }

    digest_hash kind_;
    std::unique_ptr<XXH3_state_t, xxh3_free> state_{kind_ == digest_hash::xxh3 ? XXH3_createState() : nullptr};
    uint64_t legacy_ = 0xcbf29ce484222325ULL;
    uint64_t size_ = 0;
};

// The copy in progress goes beside the destination, so renaming it over the destination is one
// step on one file system.
std::string temp_beside(const char* destination) {
    std::string dir(destination);
    const size_t cut = dir.find_last_of("\\:");
    dir.erase(cut == std::string::npos ? 0 : cut + 1);
    return dir + copy_temp_name;
}

// Reads `in` into `out` whole; false when a read or write went wrong. Without a digest to build
// the host's kernel copies where it can (no byte through the program); else, and for what it
// refuses, the bytes go through the buffer.
bool copy_bytes(int in, int out, char* buffer, long chunk, digest_builder* digest) {
    if (!digest) {
        const long copied = dos_copy_rest(in, out);
        if (copied != dos_copy_refused) return copied >= 0;
    }
    for (;;) {
        const long got = dos_read(in, buffer, static_cast<size_t>(chunk));
        if (got < 0) return false;
        if (got == 0) return true;
        if (dos_write(out, buffer, static_cast<size_t>(got)) != got) return false;
        if (digest) digest->feed(buffer, static_cast<size_t>(got));
    }
}

constexpr int copy_not_done = 1;

// A new destination is written as a file without a name and named when complete: no temporary
// name comes and goes in the destination's directory. copy_not_done where the host cannot.
// The digest of the complete copy goes to the caller's note before the name is given.
bool noted(const digest_builder* digest, const before_naming_note* before_naming) {
    return before_naming == nullptr || !*before_naming || (digest != nullptr && (*before_naming)(digest->done()));
}

int copy_unnamed(int in, const char* destination, char* buffer, long chunk, digest_builder* digest,
                 const before_naming_note* before_naming) {
    const int out = dos_creat_unnamed(destination);
    if (out < 0) return copy_not_done;
    if (!copy_bytes(in, out, buffer, chunk, digest) || !noted(digest, before_naming)) {
        const int saved_errno = errno;
        dos_close(out);
        errno = saved_errno;
        return -4;
    }
    if (dos_name_new_file(out, destination) != 0) {
        dos_close(out);
        return copy_not_done;
    }
    if (dos_close(out) != 0) {
        const int saved_errno = errno;
        dos_unlink(destination);
        errno = saved_errno;
        return -4;
    }
    return 0;
}

// The copy goes to a temporary name beside the destination and is renamed over it.
int copy_through_temp(int in, const char* destination, char* buffer, long chunk, digest_builder* digest,
                      const before_naming_note* before_naming) {
    const std::string temp = temp_beside(destination);
    // One a run that ended left goes first; a link of that name is not written through.
    dos_unlink(temp.c_str());
    const int out = dos_creat_new(temp.c_str());
    if (out < 0) return -3;
    const bool copied = copy_bytes(in, out, buffer, chunk, digest);
    const int closed_out = dos_close(out);
    const bool told = copied && closed_out == 0 && noted(digest, before_naming);
    const int saved_errno = errno;
    if (told && dos_replace(temp.c_str(), destination) == 0) return 0;
    dos_unlink(temp.c_str());
    errno = saved_errno;
    return -4;
}

}  // namespace

const char copy_temp_name[] = "MUVOCOPY.$$$";

int copy_file(const char* source, const char* destination, file_digest* digest) {
    return copy_file(source, destination, digest, before_naming_note{});
}

int copy_file(const char* source, const char* destination, file_digest* digest,
              const before_naming_note& before_naming) {
    const long chunk = chunk_size(dos_free_memory());
    if (chunk == 0) return -1;
    int in = dos_open(source, O_RDONLY);
    if (in < 0) return -2;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    if (buffer == nullptr) {
        dos_close(in);
        return -1;
    }
    // A destination that is not there yet is written unnamed (which fails at once for one that
    // is: its path is looked up only once more).
    digest_builder built;
    digest_builder* const wanted = digest || before_naming ? &built : nullptr;
    const before_naming_note* const note = before_naming ? &before_naming : nullptr;
    int result = copy_unnamed(in, destination, buffer.get(), chunk, wanted, note);
    if (result == copy_not_done) {
        // Creating the destination would truncate the source; a read-only file or a directory
        // could not be created either, though a rename would replace them.
        unsigned attrib = 0;
        if (dos_getattr(destination, &attrib) == 0 &&
            ((attrib & (dos_attr_readonly | dos_attr_directory)) || dos_same_file(source, destination))) {
            dos_close(in);
            errno = attrib & dos_attr_directory ? EISDIR : attrib & dos_attr_readonly ? EACCES : EEXIST;
            return -3;
        }
        built = digest_builder{};
        result = dos_lseek(in, 0, SEEK_SET) == 0 ? copy_through_temp(in, destination, buffer.get(), chunk, wanted, note)
                                                 : -4;
    }
    const int saved_errno = errno;
    dos_close(in);
    errno = saved_errno;
    if (result == 0 && digest) *digest = built.done();
    return result;
}

int file_digest_of(const char* path, file_digest* digest, digest_hash kind) {
    // A check of what was written need not wait for free memory: one small chunk will do.
    const long found = chunk_size(dos_free_memory());
    const size_t chunk = static_cast<size_t>(found > 0 ? found : chunk_step);
    int in = dos_open(path, O_RDONLY);
    if (in < 0) return -1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[chunk]);
    digest_builder built(kind);
    long got = 0;
    while (buffer && (got = dos_read(in, buffer.get(), chunk)) > 0) built.feed(buffer.get(), static_cast<size_t>(got));
    dos_close(in);
    if (!buffer || got < 0) return -1;
    *digest = built.done();
    return 0;
}

long file_head(const char* path, char* head, size_t limit, file_digest* digest) {
    int in = dos_open(path, O_RDONLY);
    if (in < 0) return -1;
    long got = 0;
    size_t have = 0;
    while (have < limit && (got = dos_read(in, head + have, limit - have)) > 0) have += static_cast<size_t>(got);
    digest_builder built;
    if (digest && got >= 0) {
        built.feed(head, have);
        // Past the head only for a longer file: one more read tells a file of exactly the limit.
        if (have == limit) {
            std::unique_ptr<char[]> rest(new (std::nothrow) char[chunk_limit]);
            while (rest && (got = dos_read(in, rest.get(), chunk_limit)) > 0)
                built.feed(rest.get(), static_cast<size_t>(got));
            if (!rest) got = -1;
        }
    }
    dos_close(in);
    if (got < 0) return -1;
    if (digest) *digest = built.done();
    return static_cast<long>(have);
}

int files_identical(const char* first, const char* second) {
    const long chunk = chunk_size(5000 + (dos_free_memory() - 5000) / 2);
    if (chunk == 0) return -1;
    int a = dos_open(first, O_RDONLY);
    if (a < 0) return -1;
    int b = dos_open(second, O_RDONLY);
    if (b < 0) {
        dos_close(a);
        return -1;
    }
    std::unique_ptr<char[]> one(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    std::unique_ptr<char[]> two(new (std::nothrow) char[static_cast<size_t>(chunk)]);
    int result = -1;
    if (one && two) {
        for (;;) {
            long n1 = dos_read(a, one.get(), static_cast<size_t>(chunk));
            long n2 = dos_read(b, two.get(), static_cast<size_t>(chunk));
            if (n1 < 0 || n2 < 0) break;  // unreadable is not "identical"
            // A shorter file is a different file, whatever the bytes so far.
            if (n1 != n2 || std::memcmp(one.get(), two.get(), static_cast<size_t>(n1)) != 0) {
                result = 0;
                break;
            }
            if (n1 == 0) {
                result = 1;
                break;
            }
        }
    }
    dos_close(a);
    dos_close(b);
    return result;
}

/*
 * Finds a member of a ZIP and puts the start of its unpacked bytes into memory, checked over its
 * whole length. A file and a memory block are both wrapped as a package, a size with a read
 * function, so the reading code is the same for both. read_directory loads the central directory,
 * a caller picks an entry from it, and read_entry goes through the local header to the data. From
 * there packed_data feeds chunks to copy_stored or inflate_member, which write into a member_sink.
 * Failures come back as false with a reason.
 */
#include "files/zip_member.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "files/dir_util.h"
#include "files/le_bytes.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"

namespace {

constexpr size_t max_directory = 16u << 20;  // far more than any package's list of names
// The directory limit is reached before this one: an entry takes at least 46 bytes, so 16 MiB hold
// at most 364,722 of them.
constexpr unsigned max_entries = 1u << 20;
constexpr size_t chunk_bytes = 1u << 16;
constexpr size_t max_first_allocation = 16u << 20;  // a member's recorded size is trusted no further

// An open file read at given offsets; closed when it goes.
class file_source {
public:
    // If the seek fails, size_ is negative and open() is false, but the destructor still closes
    // the handle.
    explicit file_source(const char* path) : handle_(dos_open(path, O_RDONLY)) {
        if (handle_ >= 0) size_ = dos_lseek(handle_, 0, SEEK_END);
    }
    ~file_source() {
        if (handle_ >= 0) dos_close(handle_);
    }
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;

    bool open() const { return handle_ >= 0 && size_ >= 0; }
    // Call only after open() is true: a size_ of -1 would turn into a huge number here.
    uint64_t size() const { return static_cast<uint64_t>(size_); }
    bool read(uint64_t offset, void* out, size_t count) const {
        // The count is compared with what is left after the offset, since adding the two could
        // wrap.
        if (offset > size() || count > size() - offset) return false;
        if (count == 0) return true;
        // The cast fits, because the offset is no larger than a size that came from a long.
        if (dos_lseek(handle_, static_cast<long>(offset), SEEK_SET) < 0) return false;
        // One dos_read may return fewer bytes than asked, so it is repeated; 0 bytes before the
        // count is complete means the file ended early.
        for (size_t have = 0; have < count;) {
            const long n = dos_read(handle_, static_cast<uint8_t*>(out) + have, count - have);
            if (n <= 0) return false;
            have += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int handle_;
    long size_ = -1;
};

// The reader holds only the pointer, so the block must outlive it. A count of 0 succeeds without
// touching the data, even at the very end or on a null block.
zip_read_at memory_reader(const uint8_t* data, uint64_t size) {
    return [data, size](uint64_t pos, void* out, size_t count) {
        if (pos > size || count > size - pos) return false;
        if (count > 0) std::memcpy(out, data + pos, count);
        return true;
    };
}

// A package open for reading, from a file or from memory.
struct package {
    zip_read_at read;
    uint64_t size = 0;
};

// The central directory read whole, and where the archive sits in its file.
struct directory {
    std::vector<zip_entry> entries;
    int64_t shift = 0;
};

// When the directory is cut, the entries read so far stay in `dir`; list_members and zip_package
// clear them, and the other callers return without using them.
bool read_directory(const package& pkg, directory& dir, std::string& reason) {
    zip_place place;
    if (!zip_find_directory(pkg.read, pkg.size, place)) {
        reason = "not a zip package";
        return false;
    }
    if (place.size > max_directory) {
        reason = "package too large to read";
        return false;
    }
    // The walk runs over this copy, so its positions start at 0. An empty directory ends the walk
    // at once and gives a package with no members.
    std::vector<uint8_t> bytes(place.size);
    if (!pkg.read(place.pos, bytes.data(), bytes.size())) {
        reason = "not a zip package";
        return false;
    }
    dir.shift = place.shift;
    const auto keep = [&dir](const zip_entry& e) {
        dir.entries.push_back(e);
        return true;
    };
    // The end is known here, so a record without the entry signature counts as cut rather than as
    // a normal end.
    if (zip_walk_directory(memory_reader(bytes.data(), bytes.size()), 0, bytes.size(), max_entries, keep) !=
        zip_walk_end::done) {
        reason = "damaged package: its directory is cut short";
        return false;
    }
    return true;
}

// The member's bytes arrive here: at most `limit` of them are kept, all are counted and checked.
class member_sink {
public:
    // Starts at the smallest of the three sizes: with a limit of 100,000 and 5,000 bytes expected,
    // it allocates 5,000. If more bytes arrive, room() enlarges the output.
    member_sink(std::vector<uint8_t>& out, size_t limit, uint64_t expected) : out_(out), limit_(limit) {
        out_.resize(static_cast<size_t>(std::min<uint64_t>({limit, expected, max_first_allocation})));
    }
    // Room for the next bytes: in the output while it may grow, else in scratch.
    uint8_t* room(size_t& count) {
        // Grows by at least a chunk, and doubles once more than a chunk is kept, but never beyond
        // the limit: from 16 MiB with a limit of 40 MiB it goes to 32, then 40. Resizing can move
        // the buffer, so a pointer from an earlier call must not be used after this.
        if (kept_ == out_.size() && kept_ < limit_)
            out_.resize(kept_ + std::min(limit_ - kept_, std::max(kept_, chunk_bytes)));
        if (kept_ < out_.size()) {
            count = out_.size() - kept_;
            return out_.data() + kept_;
        }
        // Past the limit each block overwrites the last one here; the bytes are still needed for
        // the size and CRC checks.
        scratch_.resize(chunk_bytes);
        count = scratch_.size();
        return scratch_.data();
    }
    void took(const uint8_t* data, size_t count) {
        crc_ = crc32_z(crc_, data, count);
        total_ += count;
        // `data` must be the pointer room() last gave out, because it alone tells kept bytes from
        // scratch bytes.
        if (data != scratch_.data()) kept_ += count;
    }
    void finish() { out_.resize(kept_); }
    uint64_t total() const { return total_; }
    uint32_t crc() const { return static_cast<uint32_t>(crc_); }

private:
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> scratch_;
    size_t limit_, kept_ = 0;
    uint64_t total_ = 0;
    uLong crc_ = crc32_z(0, nullptr, 0);
};

// The packed bytes of one member, handed out in chunks.
struct packed_data {
    const package& pkg;
    uint64_t pos, left;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(chunk_bytes);
    // The next chunk, or 0 bytes at the end; false when the package cannot be read there.
    bool next(const uint8_t*& data, size_t& count) {
        // At the end this is 0 and the read below asks for nothing, which both kinds of reader
        // accept even at the end of the package.
        count = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        data = chunk.data();
        if (!pkg.read(pos, chunk.data(), count)) return false;
        pos += count;
        left -= count;
        return true;
    }
};

// Copies a stored member; "" or what went wrong.
std::string copy_stored(packed_data& in, member_sink& out) {
    for (;;) {
        const uint8_t* data;
        size_t count;
        if (!in.next(data, count)) return "is cut short";
        if (count == 0) return "";
        // A chunk can straddle the limit: with a limit of 10 and 25 bytes stored, 10 go to the
        // output and 15 to scratch.
        while (count > 0) {
            size_t room;
            uint8_t* to = out.room(room);
            const size_t n = std::min(room, count);
            std::memcpy(to, data, n);
            out.took(to, n);
            data += n;
            count -= n;
        }
    }
}

// Unpacks a deflated member, never past the size its entry gives; "" or what went wrong.
std::string inflate_member(packed_data& in, uint64_t size, member_sink& out) {
    z_stream z{};
    // Negative window bits select raw deflate data without the zlib header and checksum, as ZIP
    // stores it; the sink's CRC does the checking.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "cannot be unpacked: out of memory";
    std::string why;
    for (int r = Z_OK; r != Z_STREAM_END && why.empty();) {
        // Refill only when all input is used up, since next_in points into the chunk that next()
        // overwrites.
        if (z.avail_in == 0 && in.left > 0) {
            const uint8_t* data;
            size_t count;
            if (!in.next(data, count)) {
                why = "is cut short";
                break;
            }
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(count);
        }
        size_t room;
        uint8_t* to = out.room(room);
        z.next_out = to;
        // zlib counts in uInt, so a larger room is filled over several rounds.
        z.avail_out = static_cast<uInt>(std::min<size_t>(room, UINT_MAX));
        const uInt offered = z.avail_out;
        r = inflate(&z, Z_NO_FLUSH);
        out.took(to, offered - z.avail_out);
        // Tested first, so a member that unpacks to more than its entry says stops in the round
        // where it passes that size, even if its stream ended there.
        if (out.total() > size)
            why = "is longer than its entry says";
        else if (r == Z_BUF_ERROR && z.avail_in == 0 && in.left == 0)
            why = "is cut short";
        else if (r != Z_OK && r != Z_STREAM_END)
            why = std::string("cannot be unpacked (") + (z.msg ? z.msg : zError(r)) + ")";
    }
    // Both ways out of the loop come through here. The message was copied into `why` earlier,
    // because z.msg belongs to the stream.
    inflateEnd(&z);
    return why;
}

bool fail(std::vector<uint8_t>& bytes, std::string& reason, const std::string& why) {
    bytes.clear();
    reason = why;
    return false;
}

// Flags, method, sizes and CRC are taken from the directory entry; the local header supplies only
// its signature and the lengths of its own name and extra field.
bool read_entry(const package& pkg, const directory& dir, const zip_entry& m, size_t limit, std::vector<uint8_t>& bytes,
                std::string& reason) {
    bytes.clear();
    const std::string damaged = "damaged package: " + m.name + " ";
    uint8_t local[zip_local_bytes];
    // With 5,000 bytes in front of the archive, a recorded offset of 0 becomes 5,000. The sum is
    // signed so that a position before the file's start shows up as negative.
    const int64_t local_pos = static_cast<int64_t>(m.local_offset) + dir.shift;
    if (local_pos < 0 || !pkg.read(static_cast<uint64_t>(local_pos), local, sizeof local) ||
        le32(local) != zip_local_sig)
        return fail(bytes, reason, "damaged package: the entry of " + m.name + " is missing");
    if (m.flags & 1) return fail(bytes, reason, m.name + " in the package is encrypted");
    if (m.method != 0 && m.method != 8)
        return fail(bytes, reason,
                    m.name + " is packed with method " + std::to_string(m.method) + ", which is not read here");
    // The local extra field may differ in length from the directory's, so the lengths are read
    // here: a header at 5,000 with a 10-byte name and no extra field puts the data at 5,040.
    const uint64_t data_pos = static_cast<uint64_t>(local_pos) + zip_local_bytes + le16(local + 26) + le16(local + 28);
    if (data_pos > pkg.size || m.packed > pkg.size - data_pos) return fail(bytes, reason, damaged + "is cut short");

    packed_data in{pkg, data_pos, m.packed};
    member_sink out(bytes, limit, m.size);
    std::string why = m.method == 0 ? copy_stored(in, out) : inflate_member(in, m.size, out);
    out.finish();
    // The first problem found is the one reported. This catches members that end short, and stored
    // ones whose packed and unpacked sizes differ.
    if (why.empty() && out.total() != m.size) why = "is not the size its entry says";
    if (why.empty() && out.crc() != m.crc) why = "fails its CRC check";
    if (!why.empty()) return fail(bytes, reason, damaged + why);
    return true;
}

bool read_named(const package& pkg, const char* name, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    directory dir;
    if (!read_directory(pkg, dir, reason)) return false;
    // A name with a NUL inside is skipped, since as a C string it would match by its first part
    // alone.
    for (const zip_entry& e : dir.entries)
        if (e.name.find('\0') == std::string::npos && same_name(e.name.c_str(), name))
            return read_entry(pkg, dir, e, limit, bytes, reason);
    reason = std::string("no ") + name + " in the package";
    return false;
}

bool list_members(const package& pkg, std::vector<zip_entry>& members, std::string& reason) {
    directory dir;
    const bool ok = read_directory(pkg, dir, reason);
    members = std::move(dir.entries);
    if (!ok) members.clear();
    return ok;
}

// Runs `work` on the package at a DOS path; the reason is the system's when it cannot be opened.
template <typename Work> bool with_file(const char* dos_path, std::string& reason, Work work) {
    // The package's reader refers to `src`, so `work` must not keep the package after it returns.
    const file_source src(dos_path);
    if (!src.open()) {
        reason = dos_error_text(errno);
        return false;
    }
    const package pkg{[&src](uint64_t pos, void* out, size_t count) { return src.read(pos, out, count); }, src.size()};
    return work(pkg);
}

package memory_package(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Null data counts as an empty package, which is then refused as no ZIP because it is shorter
    // than an end record.
    return {memory_reader(bytes, data ? size : 0), data ? size : 0};
}

}  // namespace

// `pkg` is initialised from `src`, so `src` must stay declared before it. The reader captures
// `this`, so the object must not move; zip_package keeps it on the heap.
struct zip_package::open_file {
    explicit open_file(const char* dos_path) : src(dos_path) {}
    file_source src;
    package pkg{[this](uint64_t pos, void* out, size_t count) { return src.read(pos, out, count); }, src.size()};
    directory dir;
};

zip_package::zip_package(const char* dos_path) : file_(std::make_unique<open_file>(dos_path)) {
    if (!file_->src.open())
        reason_ = dos_error_text(errno);
    else if (!read_directory(file_->pkg, file_->dir, reason_))
        file_->dir.entries.clear();
}

// Defined here, where open_file is complete, because unique_ptr needs the full type to delete it.
zip_package::~zip_package() = default;

const std::vector<zip_entry>& zip_package::members() const { return file_->dir.entries; }

bool zip_package::read(const zip_entry& member, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) const {
    if (failed()) return fail(bytes, reason, reason_);
    return read_entry(file_->pkg, file_->dir, member, limit, bytes, reason);
}

bool zip_list_members(const char* dos_path, std::vector<zip_entry>& members, std::string& reason) {
    members.clear();
    return with_file(dos_path, reason, [&](const package& pkg) { return list_members(pkg, members, reason); });
}

bool zip_read_member(const char* dos_path, const char* name, size_t limit, std::vector<uint8_t>& bytes,
                     std::string& reason) {
    bytes.clear();
    return with_file(dos_path, reason, [&](const package& pkg) { return read_named(pkg, name, limit, bytes, reason); });
}

bool zip_first_member(const char* dos_path, const char* ext, size_t limit, std::vector<uint8_t>& bytes,
                      std::string& name, std::string& reason) {
    bytes.clear();
    name.clear();
    return with_file(dos_path, reason, [&](const package& pkg) {
        directory dir;
        if (!read_directory(pkg, dir, reason)) return false;
        for (const zip_entry& e : dir.entries) {
            if (!has_extension(e.name.c_str(), ext)) continue;
            // Set before reading, so when the member turns out damaged the caller still learns
            // which one it was. Later matches are not tried.
            name = e.name;
            return read_entry(pkg, dir, e, limit, bytes, reason);
        }
        reason = std::string("no ") + ext + " file in the package";
        return false;
    });
}

bool zip_list_members_bytes(const void* data, size_t size, std::vector<zip_entry>& members, std::string& reason) {
    return list_members(memory_package(data, size), members, reason);
}

bool zip_read_member_bytes(const void* data, size_t size, const char* name, size_t limit, std::vector<uint8_t>& bytes,
                           std::string& reason) {
    return read_named(memory_package(data, size), name, limit, bytes, reason);
}

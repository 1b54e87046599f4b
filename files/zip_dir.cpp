/*
 * Reads a zip package from disk: finds the directory at its end, lists the entries and unpacks
 * single members. The constructor opens the file and takes its size, and read_at is the one way in
 * to its bytes, checking each range against that size. read_directory must succeed before
 * read_member is called, because it fills the entries and works out shift_, which read_member adds
 * to each offset. Failures come back as false with a reason.
 */
#include "files/zip_dir.h"

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "files/inflate.h"
#include "platform/dos_files.h"

namespace {

// The signatures as little-endian numbers: in the file they are "PK" followed by 3 4, 1 2 and 5 6.
constexpr uint32_t local_sig = 0x04034b50;
constexpr uint32_t central_sig = 0x02014b50;
constexpr uint32_t end_sig = 0x06054b50;
constexpr size_t end_bytes = 22, central_bytes = 46, local_bytes = 30;
constexpr size_t max_comment = 65535;
// Limits what a size field in the file can make read_directory allocate.
constexpr size_t max_directory = 16u << 20;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
    // Each byte is widened before the shift, so a high last byte does not land in the sign bit of
    // an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

// Pass the last result as `crc` to continue over further data, or 0 to begin. The inversion at the
// end and the one at the next start cancel out.
uint32_t zip_crc32(const void* data, size_t size, uint32_t crc) {
    const auto& t = crc_table();
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

zip_dir::zip_dir(const char* dos_path) : handle_(dos_open(dos_path, O_RDONLY)) {
    if (handle_ < 0) return;
    const long end = dos_lseek(handle_, 0, SEEK_END);
    size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
}

zip_dir::~zip_dir() {
    if (handle_ >= 0) dos_close(handle_);
}

bool zip_dir::read_at(uint64_t offset, void* out, size_t count) const {
    // The order matters: once offset <= size_ is known, the subtraction cannot wrap.
    if (offset > size_ || count > size_ - offset) return false;
    if (dos_lseek(handle_, static_cast<long>(offset), SEEK_SET) < 0) return false;
    size_t have = 0;
    // A read may deliver less than was asked for, so it repeats until the count is reached.
    while (have < count) {
        const long n = dos_read(handle_, static_cast<uint8_t*>(out) + have, count - have);
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

bool zip_dir::read_directory(std::string& reason) {
    entries_.clear();
    cut_ = false;
    if (handle_ < 0) {
        // errno still has to be that of the constructor's open, so call this before anything else
        // can change it.
        reason = std::strerror(errno);
        return false;
    }
    // The end record is 22 bytes plus a comment of up to 65535, so it begins within the last 65557
    // bytes.
    const uint64_t tail = std::min<uint64_t>(size_, end_bytes + max_comment);
    std::vector<uint8_t> buf(tail);
    if (tail < end_bytes || !read_at(size_ - tail, buf.data(), tail)) {
        reason = "not a zip package";
        return false;
    }
    std::vector<uint8_t> dir;
    bool found = false;
    // Searches backwards from the last place where a whole record fits. A signature that turns out
    // not to fit is passed over, as the same bytes may occur in a comment.
    for (size_t i = tail - end_bytes + 1; i-- > 0 && !found;) {
        if (u32(&buf[i]) != end_sig) continue;
        const uint64_t end_pos = size_ - tail + i;
        const uint32_t dir_size = u32(&buf[i + 12]), dir_offset = u32(&buf[i + 16]);
        if (dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) {
            reason = "package too large to read";
            return false;
        }
        if (dir_size > end_pos || dir_size > max_directory) continue;
        // The directory is taken to end where the end record begins, whatever offset it claims. If
        // it lies at 900 but claims 800, 100 bytes stand before the package and shift_ is 100; it
        // can also be negative.
        shift_ = static_cast<int64_t>(end_pos - dir_size) - static_cast<int64_t>(dir_offset);
        dir.resize(dir_size);
        found = read_at(end_pos - dir_size, dir.data(), dir_size);
    }
    if (!found) {
        reason = "not a zip package, or its end is cut off";
        return false;
    }
    size_t at = 0;
    while (dir.size() - at >= central_bytes && u32(&dir[at]) == central_sig) {
        const uint8_t* h = &dir[at];
        const size_t name_len = u16(h + 28), record = central_bytes + name_len + u16(h + 30) + u16(h + 32);
        if (record > dir.size() - at) break;
        zip_dir_entry e;
        e.name.assign(reinterpret_cast<const char*>(h + central_bytes), name_len);
        e.flags = u16(h + 8);
        e.method = u16(h + 10);
        e.crc = u32(h + 16);
        e.packed = u32(h + 20);
        e.size = u32(h + 24);
        e.local_offset = u32(h + 42);
        entries_.push_back(std::move(e));
        at += record;
    }
    // Bytes left over mean the walk stopped at a damaged or incomplete record. The entries before
    // it are kept and the result is still true.
    cut_ = at != dir.size();
    return true;
}

bool zip_dir::read_member(const zip_dir_entry& m, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    if (m.encrypted()) {
        reason = "encrypted";
        return false;
    }
    uint8_t local[local_bytes];
    const int64_t local_pos = static_cast<int64_t>(m.local_offset) + shift_;
    if (local_pos < 0 || !read_at(static_cast<uint64_t>(local_pos), local, sizeof local) || u32(local) != local_sig) {
        reason = "damaged: its entry is missing";
        return false;
    }
    // The name and extra field lengths come from the local header, since they may differ from
    // those in the directory.
    uint64_t pos = static_cast<uint64_t>(local_pos) + local_bytes + u16(local + 26) + u16(local + 28);
    uint64_t packed = m.packed;
    if (m.method == 0) {
        // A stored member longer than `limit` yields its first `limit` bytes and counts as
        // success.
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(packed, limit)));
        if (read_at(pos, bytes.data(), bytes.size())) return true;
        bytes.clear();
        reason = "damaged: cut short";
        return false;
    }
    if (m.method != 8) {
        reason = "packed with method " + std::to_string(m.method);
        return false;
    }
    std::vector<uint8_t> chunk(std::min<uint64_t>(packed, 65536));
    bool read_failed = false;
    // Feeds inflate_raw one chunk at a time. Each piece lies in the same buffer and is overwritten
    // by the next call. A return of 0 means the end of the data or a failed read, and read_failed
    // tells the two apart for the reason given below.
    const inflate_input next = [&](const uint8_t*& piece) -> size_t {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(packed, chunk.size()));
        if (n == 0) return 0;
        if (!read_at(pos, chunk.data(), n)) {
            read_failed = true;
            return 0;
        }
        pos += n;
        packed -= n;
        piece = chunk.data();
        return n;
    };
    std::string why;
    if (inflate_raw(next, limit, bytes, why)) return true;
    reason = read_failed ? "damaged: cut short" : "damaged: cannot be unpacked";
    return false;
}

#include "files/zip_member.h"

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/dir_util.h"
#include "files/inflate.h"
#include "platform/dos_files.h"

namespace {

constexpr uint32_t local_sig = 0x04034b50;
constexpr uint32_t central_sig = 0x02014b50;
constexpr uint32_t end_sig = 0x06054b50;
constexpr size_t end_bytes = 22;
constexpr size_t central_bytes = 46;
constexpr size_t local_bytes = 30;
constexpr size_t max_comment = 65535;
constexpr size_t max_directory = 16u << 20;  // far more than any package's list of names

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An open file read at given offsets; closed when it goes.
class source {
public:
    explicit source(const char* path) : handle_(dos_open(path, O_RDONLY)) {
        if (handle_ >= 0) size_ = dos_lseek(handle_, 0, SEEK_END);
    }
    ~source() {
        if (handle_ >= 0) dos_close(handle_);
    }
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    bool open() const { return handle_ >= 0 && size_ >= 0; }
    uint64_t size() const { return static_cast<uint64_t>(size_); }
    // Reads exactly `count` bytes at `offset`.
    bool read(uint64_t offset, void* out, size_t count) const {
        if (offset > size() || count > size() - offset) return false;
        if (dos_lseek(handle_, static_cast<long>(offset), SEEK_SET) < 0) return false;
        size_t have = 0;
        while (have < count) {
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

struct member {
    uint16_t flags = 0, method = 0;
    uint32_t packed = 0;
    uint64_t local_offset = 0;
    std::string name;
};

// The end record, found from the back (a comment may follow it), and the directory it names.
// `shift` is how far everything sits behind the offsets the archive records (a self-extracting
// program in front of it).
bool read_directory(const source& src, std::vector<uint8_t>& directory, int64_t& shift, std::string& reason) {
    const uint64_t tail = std::min<uint64_t>(src.size(), end_bytes + max_comment);
    std::vector<uint8_t> buf(tail);
    if (tail < end_bytes || !src.read(src.size() - tail, buf.data(), tail)) {
        reason = "not a zip package";
        return false;
    }
    for (size_t i = tail - end_bytes + 1; i-- > 0;) {
        if (u32(&buf[i]) != end_sig) continue;
        const uint64_t end_pos = src.size() - tail + i;
        const uint32_t dir_size = u32(&buf[i + 12]), dir_offset = u32(&buf[i + 16]);
        if (dir_size == 0xFFFFFFFF || dir_offset == 0xFFFFFFFF) {
            reason = "package too large to read";
            return false;
        }
        if (dir_size > end_pos || dir_size > max_directory) break;
        shift = static_cast<int64_t>(end_pos - dir_size) - static_cast<int64_t>(dir_offset);
        directory.resize(dir_size);
        if (!src.read(end_pos - dir_size, directory.data(), dir_size)) break;
        return true;
    }
    reason = "not a zip package";
    return false;
}

bool find_member(const std::vector<uint8_t>& dir, const char* ext, member& found, std::string& reason) {
    size_t at = 0;
    while (dir.size() - at >= central_bytes && u32(&dir[at]) == central_sig) {
        const uint8_t* h = &dir[at];
        const size_t name_len = u16(h + 28), record = central_bytes + name_len + u16(h + 30) + u16(h + 32);
        if (record > dir.size() - at) break;
        found.name.assign(reinterpret_cast<const char*>(h + central_bytes), name_len);
        if (has_extension(found.name.c_str(), ext)) {
            found.flags = u16(h + 8);
            found.method = u16(h + 10);
            found.packed = u32(h + 20);
            found.local_offset = u32(h + 42);
            return true;
        }
        at += record;
    }
    reason = at == dir.size() ? "no map in the package" : "damaged package: its directory is cut short";
    return false;
}

bool inflate_into(const source& src, uint64_t pos, uint64_t packed, size_t limit, std::vector<uint8_t>& out,
                  std::string& reason) {
    std::vector<uint8_t> chunk(65536);
    bool read_failed = false;
    const inflate_input next = [&](const uint8_t*& piece) -> size_t {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(packed, chunk.size()));
        if (n == 0) return 0;
        if (!src.read(pos, chunk.data(), n)) {
            read_failed = true;
            return 0;
        }
        pos += n;
        packed -= n;
        piece = chunk.data();
        return n;
    };
    // A member cut at the limit is fine: the caller wanted no more than that.
    std::string why;
    if (inflate_raw(next, limit, out, why)) return true;
    reason = read_failed ? "damaged package: the map is cut short" : "damaged package: the map cannot be unpacked";
    return false;
}

}  // namespace

bool zip_first_member(const char* dos_path, const char* ext, size_t limit, std::vector<uint8_t>& bytes,
                      std::string& name, std::string& reason) {
    bytes.clear();
    name.clear();
    source src(dos_path);
    if (!src.open()) {
        reason = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> directory;
    int64_t shift = 0;
    member m;
    if (!read_directory(src, directory, shift, reason) || !find_member(directory, ext, m, reason)) return false;
    name = m.name;

    uint8_t local[local_bytes];
    const int64_t local_pos = static_cast<int64_t>(m.local_offset) + shift;
    if (local_pos < 0 || !src.read(static_cast<uint64_t>(local_pos), local, sizeof local) || u32(local) != local_sig) {
        reason = "damaged package: the map's entry is missing";
        return false;
    }
    if (m.flags & 1) {
        reason = "the map in the package is encrypted";
        return false;
    }
    const uint64_t data_pos = static_cast<uint64_t>(local_pos) + local_bytes + u16(local + 26) + u16(local + 28);
    if (m.method == 0) {
        bytes.resize(std::min<uint64_t>(m.packed, limit));
        if (src.read(data_pos, bytes.data(), bytes.size())) return true;
        bytes.clear();
        reason = "damaged package: the map is cut short";
        return false;
    }
    if (m.method == 8) return inflate_into(src, data_pos, m.packed, limit, bytes, reason);
    reason = "the map is packed with method " + std::to_string(m.method) + ", which is not read here";
    return false;
}

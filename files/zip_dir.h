#pragma once
// Reads a ZIP package's central directory and small members into memory, for the map library:
// nothing is unpacked to disk, and every member read stops at a limit the caller sets, so a zip
// bomb costs no more than that limit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip_dir_entry {
    std::string name;  // as stored
    uint32_t crc = 0;
    uint32_t packed = 0, size = 0;  // size: unpacked, as the directory claims
    uint16_t flags = 0, method = 0;
    uint32_t local_offset = 0;
    bool encrypted() const { return (flags & 1) != 0; }
};

// One package, opened once for its directory and the members read from it.
class zip_dir {
public:
    explicit zip_dir(const char* dos_path);
    ~zip_dir();
    zip_dir(const zip_dir&) = delete;
    zip_dir& operator=(const zip_dir&) = delete;

    // Reads the directory. False with the reason when the file cannot be opened or is no package
    // ("not a zip package"); true with `cut()` set when the directory ends early (the entries
    // before the damage are kept).
    bool read_directory(std::string& reason);
    const std::vector<zip_dir_entry>& entries() const { return entries_; }
    bool cut() const { return cut_; }

    // At most `limit` bytes of a member (stored or deflated). False with the reason otherwise
    // ("encrypted", "method 12", "damaged"). Reaching the limit is success.
    bool read_member(const zip_dir_entry& entry, size_t limit, std::vector<uint8_t>& bytes, std::string& reason);

private:
    bool read_at(uint64_t offset, void* out, size_t count) const;
    int handle_ = -1;
    uint64_t size_ = 0;
    int64_t shift_ = 0;
    bool cut_ = false;
    std::vector<zip_dir_entry> entries_;
};

// The CRC-32 of ZIP (the one its directory records for every member).
uint32_t zip_crc32(const void* data, size_t size, uint32_t crc = 0);

#pragma once
// The directory of a ZIP archive: its end record (and the Zip64 end record a large archive adds),
// then the central directory's entries with the Zip64 sizes and offsets of their extra fields.
// Both the member reader and the archive lister read ZIPs through it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Copies exactly `count` bytes from `pos` of the archive into `out`; false when they are not all
// there.
using zip_read_at = std::function<bool(uint64_t pos, void* out, size_t count)>;

// Where the central directory lies. `shift` is how far the archive sits behind the offsets it
// records (a self-extracting program in front of it); add it to every recorded offset.
struct zip_place {
    uint64_t pos = 0, size = 0;
    int64_t shift = 0;
};

// Finds the end record from the back of an archive of `size` bytes (a comment may follow it) and,
// through it, the central directory. False when there is none.
bool zip_find_directory(const zip_read_at& read, uint64_t size, zip_place& place);

// One entry of the central directory, the full sizes and offset taken from its Zip64 field.
struct zip_entry {
    std::string name;  // as stored, '/' between directories
    uint16_t flags = 0, method = 0;
    uint16_t time = 0, date = 0;  // packed DOS time and date
    uint8_t attributes = 0;       // DOS attributes as stored
    uint32_t crc = 0;
    uint64_t packed = 0, size = 0, local_offset = 0;
};

constexpr uint32_t zip_local_sig = 0x04034b50;
constexpr uint32_t zip_central_sig = 0x02014b50;
constexpr size_t zip_local_bytes = 30;

// How a walk of the directory ended.
enum class zip_walk_end {
    done,     // at the end of the directory or at the first record that is no entry
    cut,      // an entry runs past the end of the directory or the archive
    stopped,  // the visitor asked to stop
};

// Hands each entry from `pos` on, in order, to `visit` (which returns false to stop), until `end`
// (the directory's end; UINT64_MAX when unknown) or after `max_entries`.
zip_walk_end zip_walk_directory(const zip_read_at& read, uint64_t pos, uint64_t end, unsigned max_entries,
                                const std::function<bool(const zip_entry&)>& visit);

#pragma once
// Lists the members of a ZIP, ARJ, LHA or ARC archive without extracting anything, so that the
// setup can tell a map package from a zipped program. The format is told by the first bytes, not
// by the file's name.
#include <cstddef>
#include <cstdint>

struct archive_entry {
    char name[13];       // last component of the stored path, at most 12 characters
    uint32_t size;       // uncompressed size
    uint16_t time;       // packed DOS time
    uint16_t date;       // packed DOS date
    uint8_t attributes;  // DOS attributes as stored, 0x10 for a directory
    archive_entry* next;
};

// Options of archive_read; 0 lists files only and reads a ZIP through its central directory.
enum : unsigned {
    archive_keep_dirs = 0x01,  // list directory entries too
    archive_zip_local = 0x02,  // list a ZIP from its local headers (no attributes there)
};

// The format told by the first bytes.
enum archive_format { archive_unknown = 0, archive_zip, archive_arj, archive_lha, archive_arc };
archive_format archive_format_of(const unsigned char* first, size_t count);

// Builds the module's one entry list for the archive at a DOS path (a list still held is freed
// first) and returns its head, the archive's last file first. A file that cannot be opened or has
// no known signature gives an empty list (null). A damaged archive lists what was read before the
// damage.
archive_entry* archive_read(const char* path, unsigned options);
// The same on an archive held in memory.
archive_entry* archive_read_bytes(const void* data, size_t size, unsigned options);

// The head of the list held now (null when empty).
archive_entry* archive_entries();
// Frees every entry; the list becomes empty.
void archive_free();

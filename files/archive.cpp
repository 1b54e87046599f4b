#include "files/archive.h"

#include <fcntl.h>

#include <climits>
#include <cstring>
#include <new>

#include "files/le_bytes.h"
#include "files/zip_directory.h"
#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=ARCHIVE";

namespace {

// No real archive comes near this many headers; it bounds the work a crafted file can cause.
constexpr unsigned max_headers = 1u << 20;

archive_entry* entries = nullptr;

// ---- bytes at absolute positions, from memory or through a window on the open file ----

struct byte_source {
    const uint8_t* memory = nullptr;  // whole archive in memory, or
    int handle = -1;                  // an open file
    uint64_t size = 0;
};

constexpr size_t window_size = 1u << 16;
constexpr size_t refill_size = 1u << 13;
uint8_t window[window_size];
uint64_t window_pos = 0;
size_t window_len = 0;

bool read_file_at(const byte_source& src, uint64_t pos, uint8_t* out, size_t n, size_t* got) {
    *got = 0;
    if (pos > static_cast<uint64_t>(LONG_MAX)) return false;
    if (dos_lseek(src.handle, static_cast<long>(pos), SEEK_SET) < 0) return false;
    while (*got < n) {
        const long r = dos_read(src.handle, out + *got, n - *got);
        if (r <= 0) break;
        *got += static_cast<size_t>(r);
    }
    return true;
}

// Copies n bytes from pos; false when they are not all there.
bool fetch(const byte_source& src, uint64_t pos, void* out, size_t n) {
    if (pos > src.size || n > src.size - pos) return false;
    if (n == 0) return true;
    if (src.memory) {
        std::memcpy(out, src.memory + pos, n);
        return true;
    }
    if (pos >= window_pos && pos - window_pos + n <= window_len) {
        std::memcpy(out, window + (pos - window_pos), n);
        return true;
    }
    size_t got = 0;
    if (n > window_size) { return read_file_at(src, pos, static_cast<uint8_t*>(out), n, &got) && got == n; }
    // A small refill: the walks jump over member data, so most of a large window would be wasted.
    const size_t chunk = n > refill_size ? n : refill_size;
    window_len = 0;
    if (!read_file_at(src, pos, window, chunk, &got)) return false;
    window_pos = pos;
    window_len = got;
    if (got < n) return false;
    std::memcpy(out, window, n);
    return true;
}

// Scratch for one header and one stored name (both at most 64 KB in every format).
uint8_t header[1u << 16];
uint8_t stored[(1u << 17) + 1];  // an LHA directory and file name together

// ---- entries ----

// Makes an entry from a stored path of `len` bytes (cut at a NUL). False when no memory is left,
// which ends the reading.
bool add_entry(const uint8_t* path, size_t len, uint32_t size, uint16_t time, uint16_t date, uint8_t attributes,
               bool directory, unsigned options) {
    const void* nul = std::memchr(path, 0, len);
    if (nul) len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - path);
    size_t start = 0;
    for (size_t i = 0; i < len; ++i) {
        const bool separator = path[i] == '/' || path[i] == '\\';
        if (separator && i + 1 < len) start = i + 1;
    }
    if (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\')) directory = true;
    if (directory) {
        attributes |= dos_attr_directory;
        if (!(options & archive_keep_dirs)) return true;
    }
    archive_entry* e = new (std::nothrow) archive_entry{};
    if (!e) return false;
    size_t n = len - start;
    if (n > 12) n = 12;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = path[start + i];
        e->name[i] = static_cast<char>(c == '/' ? '\\' : c);
    }
    e->size = size;
    e->time = time;
    e->date = date;
    e->attributes = attributes;
    e->next = entries;
    entries = e;
    return true;
}

// ---- ZIP ----

zip_read_at reader_of(const byte_source& src) {
    return [&src](uint64_t pos, void* out, size_t n) { return fetch(src, pos, out, n); };
}

// Lists the central directory's entries from pos (to `end`, when known); returns how many.
unsigned zip_central_walk(const zip_read_at& read, uint64_t pos, uint64_t end, unsigned options) {
    unsigned count = 0;
    zip_walk_directory(read, pos, end, max_headers, [&](const zip_entry& e) {
        ++count;
        const uint32_t size = e.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size);
        // Writers that end no directory name with a slash still set its DOS attribute.
        const bool directory = (e.attributes & dos_attr_directory) != 0;
        return add_entry(reinterpret_cast<const uint8_t*>(e.name.data()), e.name.size(), size, e.time, e.date,
                         e.attributes, directory, options);
    });
    return count;
}

void read_zip(const byte_source& src, unsigned options) {
    uint64_t pos = 0;
    bool sizes_follow = false;  // a local header without the sizes: its data's end is unknown
    uint8_t h[30];
    for (unsigned count = 0; count < max_headers; ++count) {
        if (!fetch(src, pos, h, 30) || le32(h) != zip_local_sig) break;
        const uint16_t flags = le16(h + 6), name_len = le16(h + 26), extra_len = le16(h + 28);
        const uint32_t packed = le32(h + 18);
        if (options & archive_zip_local) {
            if (!fetch(src, pos + 30, stored, name_len)) break;
            if (!add_entry(stored, name_len, le32(h + 22), le16(h + 10), le16(h + 12), 0, false, options)) { return; }
        }
        if (((flags & 0x0008) && packed == 0) || packed == 0xFFFFFFFFu) {
            sizes_follow = true;
            break;
        }
        pos += 30ull + name_len + extra_len + packed;
    }
    if (options & archive_zip_local) return;
    const zip_read_at read = reader_of(src);
    if (!sizes_follow && zip_central_walk(read, pos, UINT64_MAX, options) > 0) return;
    zip_place place;
    if (zip_find_directory(read, src.size, place)) zip_central_walk(read, place.pos, place.pos + place.size, options);
}

// ---- ARJ ----

void read_arj(const byte_source& src, unsigned options) {
    uint64_t pos = 0;
    bool main_header = true;
    for (unsigned count = 0; count < max_headers; ++count) {
        uint8_t id[4];
        if (!fetch(src, pos, id, 4) || le16(id) != 0xEA60) return;
        const uint16_t basic_size = le16(id + 2);
        if (basic_size == 0) return;
        // The fields up to the file access mode must be there, and the stored path inside.
        if (basic_size < 30 || !fetch(src, pos + 4, header, basic_size)) return;
        const uint8_t first_size = header[0];
        if (first_size >= basic_size) return;
        // The check value, then the chain of extended headers, each with its own check value.
        uint64_t next = pos + 4 + basic_size + 4;
        for (unsigned ext = 0;; ++ext) {
            uint8_t b[2];
            if (ext >= max_headers || !fetch(src, next, b, 2)) return;
            next += 2;
            if (le16(b) == 0) break;
            next += le16(b) + 4ull;
        }
        if (main_header) {
            main_header = false;
        } else {
            const uint8_t* path = header + first_size;
            const size_t path_room = basic_size - first_size;
            const void* nul = std::memchr(path, 0, path_room);
            const size_t path_len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - path) : path_room;
            size_t name_pos = le16(header + 24);
            if (name_pos > path_len) name_pos = 0;
            const bool directory = header[6] == 3;
            // Archivers on Unix hosts (2) and NeXT (8) store a Unix time instead of a DOS stamp.
            uint16_t time = le16(header + 8), date = le16(header + 10);
            if (header[3] == 2 || header[3] == 8) {
                dos_time_from_host(static_cast<long long>(le32(header + 8)), &date, &time);
            }
            if (!add_entry(path + name_pos, path_len - name_pos, le32(header + 16), time, date, header[26], directory,
                           options)) {
                return;
            }
            next += le32(header + 12);
        }
        pos = next;
    }
}

// ---- LHA ----

// The parts of an LHA path: the file name (in the header or its extension 0x01) and the
// directory (extension 0x02, components ended by 0xFF).
uint8_t lha_file[1u << 16];
uint8_t lha_dir[1u << 16];
size_t lha_file_len = 0, lha_dir_len = 0;

// Takes what one extended header (type, then `len` bytes) says about the entry.
void lha_extension(uint8_t type, const uint8_t* data, size_t len, uint8_t& attributes) {
    if (type == 0x40 && len >= 1) attributes |= data[0];
    if (type == 0x01) {
        std::memcpy(lha_file, data, len);
        lha_file_len = len;
    }
    if (type == 0x02) {
        std::memcpy(lha_dir, data, len);
        lha_dir_len = len;
    }
}

// Joins directory and file name into `stored`; returns the length.
size_t lha_path() {
    size_t n = 0;
    for (size_t i = 0; i < lha_dir_len; ++i) stored[n++] = lha_dir[i] == 0xFF ? '\\' : lha_dir[i];
    if (n > 0 && stored[n - 1] != '\\' && stored[n - 1] != '/') stored[n++] = '\\';
    std::memcpy(stored + n, lha_file, lha_file_len);
    return n + lha_file_len;
}

// One LHA header at pos; returns false when the archive ends there.
bool read_lha_header(const byte_source& src, uint64_t& pos, unsigned options) {
    uint8_t h[26];
    if (!fetch(src, pos, h, 22)) return false;
    if (h[2] != '-' || h[3] != 'l' || h[4] != 'h') return false;
    const bool directory = h[5] == 'd' && h[6] == '-';
    const uint32_t packed = le32(h + 7);
    const uint32_t size = le32(h + 11);
    uint8_t attributes = h[19];
    const uint8_t level = h[20];
    uint16_t time = 0, date = 0;
    uint64_t next = 0;
    lha_file_len = lha_dir_len = 0;

    if (level == 0 || level == 1) {
        // Header size (from the method on) in the first byte; level 1 ends it with the check
        // value, the system id and the size of the first extended header. A level 0 header may
        // carry an extended area behind its check value.
        const size_t total = 2u + h[0];
        const size_t name_len = h[21];
        if (total < 24 + name_len + (level == 1 ? 3 : 0)) return false;
        if (!fetch(src, pos, header, total)) return false;
        std::memcpy(lha_file, header + 22, name_len);
        lha_file_len = name_len;
        time = le16(header + 15);
        date = le16(header + 17);
        next = pos + total + packed;  // level 1: the packed size counts the extended headers
        if (level == 1) {
            uint64_t p = pos + total - 2;
            for (unsigned ext = 0; ext < max_headers; ++ext) {
                uint8_t b[2];
                if (!fetch(src, p, b, 2)) return false;
                const uint16_t ext_size = le16(b);
                // 0 ends the chain; one that does not fit ends it too, the entry stays
                if (ext_size < 3 || p + 2 + ext_size > next) break;
                if (!fetch(src, p + 2, header, ext_size - 2u)) return false;
                lha_extension(header[0], header + 1, ext_size - 3u, attributes);
                p += ext_size;
            }
        }
    } else if (level == 2) {
        // Total header size in the first word, the extended headers inside it, a Unix time.
        if (!fetch(src, pos, h, 26)) return false;
        const size_t total = le16(h);
        if (total < 26 || !fetch(src, pos, header, total)) return false;
        dos_time_from_host(static_cast<long long>(le32(header + 15)), &date, &time);
        size_t p = 24;
        while (p + 2 <= total) {
            const uint16_t ext_size = le16(header + p);
            if (ext_size < 3 || p + 2 + ext_size > total) break;
            lha_extension(header[p + 2], header + p + 3, ext_size - 3u, attributes);
            p += ext_size;
        }
        next = pos + total + packed;
    } else {
        return false;
    }
    if (!add_entry(stored, lha_path(), size, time, date, attributes, directory, options)) { return false; }
    pos = next;
    return true;
}

void read_lha(const byte_source& src, unsigned options) {
    uint64_t pos = 0;
    for (unsigned count = 0; count < max_headers; ++count) {
        if (!read_lha_header(src, pos, options)) return;
    }
}

// ---- ARC ----

void read_arc(const byte_source& src, unsigned options) {
    uint64_t pos = 0;
    uint8_t h[29];
    for (unsigned count = 0; count < max_headers; ++count) {
        if (!fetch(src, pos, h, 2) || h[0] != 0x1A || h[1] == 0) return;
        const size_t length = h[1] == 1 ? 25 : 29;  // method 1 has no uncompressed size
        if (!fetch(src, pos, h, length)) return;
        const uint32_t packed = le32(h + 15);
        const uint32_t size = h[1] == 1 ? packed : le32(h + 25);
        if (!add_entry(h + 2, 13, size, le16(h + 21), le16(h + 19), 0, false, options)) return;
        pos += length + packed;
    }
}

archive_entry* read_source(const byte_source& src, unsigned options) {
    archive_free();
    uint8_t first[4];
    if (!fetch(src, 0, first, 4)) return nullptr;
    switch (archive_format_of(first, 4)) {
    case archive_zip: read_zip(src, options); break;
    case archive_arj: read_arj(src, options); break;
    case archive_lha: read_lha(src, options); break;
    case archive_arc: read_arc(src, options); break;
    case archive_unknown: break;
    }
    return entries;
}

}  // namespace

archive_format archive_format_of(const unsigned char* first, size_t count) {
    if (count >= 4 && first[0] == 'P' && first[1] == 'K' && first[2] == 3 && first[3] == 4) { return archive_zip; }
    if (count >= 2 && first[0] == 0x60 && first[1] == 0xEA) return archive_arj;
    if (count >= 4 && first[2] == '-' && first[3] == 'l') return archive_lha;
    if (count >= 1 && first[0] == 0x1A) return archive_arc;
    return archive_unknown;
}

archive_entry* archive_read(const char* path, unsigned options) {
    archive_free();
    const int handle = dos_open(path, O_RDONLY);
    if (handle < 0) return nullptr;
    byte_source src;
    src.handle = handle;
    const long end = dos_lseek(handle, 0, SEEK_END);
    src.size = end > 0 ? static_cast<uint64_t>(end) : 0;
    window_pos = 0;
    window_len = 0;
    read_source(src, options);
    window_len = 0;
    dos_close(handle);
    return entries;
}

archive_entry* archive_read_bytes(const void* data, size_t size, unsigned options) {
    byte_source src;
    src.memory = static_cast<const uint8_t*>(data);
    src.size = data ? size : 0;
    return read_source(src, options);
}

archive_entry* archive_entries() { return entries; }

void archive_free() {
    while (entries) {
        archive_entry* next = entries->next;
        delete entries;
        entries = next;
    }
}

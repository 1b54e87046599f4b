#pragma once
// Key/value text file (KEY=value lines, CR LF). One object serves one pass over a file: in read
// mode every rw_ call looks its key up and, when it is present and valid, overwrites the variable;
// in write mode every rw_ call appends a line. So one routine of the caller loads and saves a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class asc_file {
public:
    enum : int16_t {
        status_ok = 0,
        status_missing = 1,     // read: cannot be opened
        status_too_large = 2,   // read: length + 54 >= 60000, or not enough free memory
        status_no_memory = 3,   // read: no memory for the text buffer
        status_read_error = 4,  // read: the read failed
        status_no_create = 5,   // write: cannot be created
    };

    // mode 1 reads the whole file and indexes it; mode 0 writes. Writing goes to a temporary file
    // beside `path` (same name, extension $$$) that replaces it only when every byte was written
    // and closed (see close()). Keys longer than 79 characters with the prefix are never found.
    asc_file(const char* path, uint8_t mode);
    ~asc_file();
    asc_file(const asc_file&) = delete;
    asc_file& operator=(const asc_file&) = delete;

    void set_member(int16_t n);
    void set_prefix(const char* text);  // at most 29 characters; null or "" clears it

    void rw_str(const char* key, char* buffer, size_t size);
    // `text` is owned by the caller's record and allocated with malloc (free to release it).
    void rw_str_alloc(const char* key, char*& text, size_t size);
    void rw_int(const char* key, int16_t& value, int16_t min, int16_t max);
    void rw_unsigned(const char* key, uint16_t& value, uint16_t min, uint16_t max);
    void rw_byte(const char* key, uint8_t& value, int16_t min, int16_t max);
    void rw_hex(const char* key, uint8_t* bytes, size_t count);
    // Write mode: ";" and the formatted text (at most 127 characters).
    void comment_line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Write mode: flushes and closes the temporary file and puts it in place of the target.
    // 0 on success; -1 with errno set when anything failed, the old file then stays untouched.
    // Read mode gives 0; a second call returns the first result again. The destructor calls it.
    int close();

    const uint8_t mode;
    int16_t status = status_ok;

    // Reads from memory instead of a file (as if `size` bytes had been read); for the fuzz target.
    struct from_memory_t {};
    static constexpr from_memory_t from_memory{};
    asc_file(from_memory_t, const void* data, size_t size);

    // Writes into memory instead of a file; written() gives the bytes once close() returned 0.
    struct to_memory_t {};
    static constexpr to_memory_t to_memory{};
    explicit asc_file(to_memory_t);
    std::string written() const;

    // Lookup of the composed key in read mode; null when absent. Exposed for tests and fuzzing.
    const char* find(const char* key);

private:
    void build_index();
    void sort_index();
    bool compose(const char* key, char* out) const;
    bool matches(uint16_t entry, const char* key, size_t key_length) const;
    const char* value_of(uint16_t entry) const;
    void put(const char* bytes, size_t count);
    void flush_pending();
    void write_out(const char* bytes, size_t count);
    void write_line(const char* key, const char* value);
    void write_line(const char* key, const char* value, size_t value_length);
    // The numeric rw_ calls: a decimal line in write mode; in read mode the key's number, false
    // when the key is absent or holds none (" %i" with any_base, else " %u").
    void write_number(const char* key, long value);
    bool read_number(const char* key, bool any_base, long& value);

    int16_t member_ = 0;
    char prefix_[30] = {};
    // The same in the form lookups compare: prefix in upper case, "_n" for member n (n != 0).
    char upper_prefix_[30] = {};
    uint8_t prefix_length_ = 0;
    char suffix_[8] = {};
    uint8_t suffix_length_ = 0;

    // read mode
    char* text_ = nullptr;
    uint16_t data_length_ = 0;
    uint16_t* index_ = nullptr;  // key offsets, sorted by key once a lookup needs it
    uint16_t* order_ = nullptr;  // the same offsets in file order
    uint16_t entry_count_ = 0;
    uint16_t cursor_ = 0;  // file-order position after the entry found last
    bool sorted_ = false;

    // write mode
    FILE* out_ = nullptr;
    char* pending_ = nullptr;
    size_t pending_length_ = 0;
    bool target_exists_ = false;
    bool write_failed_ = false;
    int write_errno_ = 0;
    bool closed_ = false;
    int close_result_ = 0;
    std::string target_;
    std::string temp_;
    char* memory_ = nullptr;  // to_memory: the stream's buffer
    size_t memory_size_ = 0;
    bool in_memory_ = false;
};

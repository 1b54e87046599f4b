#include "datafile/asc_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "platform/ascii.h"
#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=ASC_FILE";

namespace {

// The data, its terminator and the lookup scratch space must stay below this.
constexpr long size_limit = 60000;
constexpr long trailer = 54;
constexpr size_t stream_buffer = 8192;
// Lines are gathered up to this much: a whole settings file reaches the host in one write.
constexpr size_t gather_buffer = 65536;
constexpr size_t prefix_max = 29;
constexpr size_t prefix_key_max = 79;
// prefix + key + "_" + member (at most 6 characters) + terminator
constexpr size_t composed_max = prefix_key_max + 1 + 6 + 1;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// " %i" (any_base) or " %u": false when no number can be read. The magnitude saturates, so a
// number too large for 16 bits can never wrap round into a range.
bool scan_number(const char* s, bool any_base, long& result) {
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    int base = 10;
    if (any_base && *s == '0') {
        if ((s[1] == 'x' || s[1] == 'X') && digit_value(s[2], 16) >= 0) {
            base = 16;
            s += 2;
        } else {
            base = 8;
        }
    }
    if (digit_value(*s, base) < 0) return false;
    long magnitude = 0;
    for (int d; (d = digit_value(*s, base)) >= 0; ++s) magnitude = std::min<long>(magnitude * base + d, 1L << 20);
    result = negative ? -magnitude : magnitude;
    return true;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Finds the next CR or LF. Remembers the next of each kind, so a whole file costs two passes
// however its lines end.
struct line_end_finder {
    const char* text;
    size_t length;
    size_t next_cr = 0, next_lf = 0;  // valid when >= the position asked for
    bool started = false;

    size_t next(char c, size_t pos) const {
        const void* p = std::memchr(text + pos, c, length - pos);
        return p != nullptr ? static_cast<size_t>(static_cast<const char*>(p) - text) : length;
    }
    size_t at_or_after(size_t pos) {
        if (!started || next_cr < pos) next_cr = next('\r', pos);
        if (!started || next_lf < pos) next_lf = next('\n', pos);
        started = true;
        return std::min(next_cr, next_lf);
    }
};

// Decimal digits of v (no terminator); returns their number. |v| < 10^6.
size_t format_decimal(long v, char* out) {
    size_t n = 0;
    if (v < 0) {
        out[n++] = '-';
        v = -v;
    }
    char reversed[8];
    size_t d = 0;
    do {
        reversed[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && d < sizeof reversed);
    while (d != 0) out[n++] = reversed[--d];
    return n;
}

int hex_digit(char c) {
    int v = digit_value(c, 16);
    return v < 0 ? 0 : v;
}

}  // namespace

asc_file::asc_file(const char* path, uint8_t mode_) : mode(mode_) {
    if (mode == 1) {
        int handle = path != nullptr ? dos_open(path, O_RDONLY) : -1;  // a directory is no file
        if (handle < 0) {
            status = status_missing;
            return;
        }
        long length = dos_lseek(handle, 0, SEEK_END);
        if (length < 0 || dos_lseek(handle, 0, SEEK_SET) != 0) {
            dos_close(handle);
            status = status_read_error;
            return;
        }
        long need = length + trailer;
        if (need >= size_limit || dos_free_memory() <= need + need / 4 + 10000) {
            dos_close(handle);
            status = status_too_large;
            return;
        }
        text_ = static_cast<char*>(std::calloc(static_cast<size_t>(need), 1));
        if (text_ == nullptr) {
            dos_close(handle);
            status = status_no_memory;
            return;
        }
        long got = 0;
        while (got < length) {
            long n = dos_read(handle, text_ + got, static_cast<size_t>(length - got));
            if (n < 0) {
                dos_close(handle);
                std::free(text_);
                text_ = nullptr;
                status = status_read_error;
                return;
            }
            if (n == 0) break;  // shrank meanwhile: take what is there
            got += n;
        }
        dos_close(handle);
        data_length_ = static_cast<uint16_t>(got);
        build_index();
        return;
    }

    if (path == nullptr || std::strlen(path) >= 128) {
        write_errno_ = ENAMETOOLONG;
        status = status_no_create;
        return;
    }
    target_ = path;
    // A read-only target or a directory cannot be replaced, as it could not be created.
    unsigned attrib = 0;
    target_exists_ = dos_getattr(path, &attrib) == 0;
    if (target_exists_ && (attrib & (dos_attr_directory | dos_attr_readonly))) {
        write_errno_ = (attrib & dos_attr_directory) ? EISDIR : EACCES;
        status = status_no_create;
        return;
    }
    // The temporary file: same directory and name, extension $$$.
    size_t name_start = target_.find_last_of("\\/:");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t dot = target_.find('.', name_start);
    std::string base = target_.substr(0, dot == std::string::npos ? target_.size() : dot);
    temp_ = base + ".$$$";
    if (strcasecmp(temp_.c_str(), target_.c_str()) == 0) temp_ = base + ".$$1";
    out_ = dos_fopen(temp_.c_str(), "wb");
    if (out_ == nullptr) {
        write_errno_ = errno;
        status = status_no_create;
        return;
    }
    static_cast<void>(std::setvbuf(out_, nullptr, _IOFBF, stream_buffer));
    pending_ = static_cast<char*>(std::malloc(gather_buffer));  // without it, lines go one by one
}

asc_file::asc_file(from_memory_t, const void* data, size_t size) : mode(1) {
    long need = static_cast<long>(size) + trailer;
    if (need >= size_limit) {
        status = status_too_large;
        return;
    }
    text_ = static_cast<char*>(std::calloc(static_cast<size_t>(need), 1));
    if (text_ == nullptr) {
        status = status_no_memory;
        return;
    }
    if (size != 0) std::memcpy(text_, data, size);
    data_length_ = static_cast<uint16_t>(size);
    build_index();
}

asc_file::asc_file(to_memory_t) : mode(0), in_memory_(true) {
    out_ = open_memstream(&memory_, &memory_size_);
    if (out_ == nullptr) {
        write_errno_ = errno;
        status = status_no_create;
        return;
    }
    pending_ = static_cast<char*>(std::malloc(gather_buffer));
}

std::string asc_file::written() const {
    return closed_ && close_result_ == 0 && memory_ != nullptr ? std::string(memory_, memory_size_) : std::string();
}

asc_file::~asc_file() {
    close();
    std::free(memory_);
    std::free(text_);
    std::free(index_);
    std::free(order_);
}

int asc_file::close() {
    if (closed_) {
        if (close_result_ != 0) errno = write_errno_;
        return close_result_;
    }
    closed_ = true;
    if (out_ == nullptr) {
        if (mode == 1) return close_result_ = 0;
        if (write_errno_ == 0) write_errno_ = EIO;
        errno = write_errno_;
        return close_result_ = -1;
    }
    flush_pending();
    std::free(pending_);
    pending_ = nullptr;
    int err = write_failed_ ? write_errno_ : 0;
    if (std::fflush(out_) != 0 && err == 0) err = errno ? errno : EIO;
    if (std::ferror(out_) && err == 0) err = EIO;
    if (std::fclose(out_) != 0 && err == 0) err = errno ? errno : EIO;
    out_ = nullptr;
    if (in_memory_) {
        errno = err;
        return close_result_ = err == 0 ? 0 : -1;
    }
    if (err == 0) {
        // One atomic step: the old file stays until the new one is whole.
        if (dos_replace(temp_.c_str(), target_.c_str()) != 0) err = errno ? errno : EIO;
    }
    if (err != 0) {
        dos_unlink(temp_.c_str());
        write_errno_ = err;
        errno = err;
        return close_result_ = -1;
    }
    return close_result_ = 0;
}

void asc_file::build_index() {
    // One entry per line at most, and a line takes two bytes unless it is the last.
    char* const text = text_;
    const size_t length = data_length_;
    const size_t capacity = length / 2 + 1;
    order_ = static_cast<uint16_t*>(std::malloc(capacity * sizeof(uint16_t)));
    index_ = static_cast<uint16_t*>(std::malloc(capacity * sizeof(uint16_t)));
    if (order_ == nullptr || index_ == nullptr) return;  // no entries: every lookup finds nothing

    line_end_finder ends{text, length};
    // An editor may have put a UTF-8 byte-order mark in front of the first key.
    size_t pos = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (pos < length) {
        while (pos < length && text[pos] == ' ') ++pos;
        if (pos >= length) break;
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c != ';' && c >= 32 && c < 128) {
            if (entry_count_ < capacity) order_[entry_count_++] = static_cast<uint16_t>(pos);
            // The terminator behind the data stops the key at the latest.
            for (char k; (k = text[pos]) != '\0' && k != '=' && k != '\r'; ++pos) text[pos] = ascii_upper(k);
            if (pos < length && text[pos] == '=') text[pos++] = '\0';
        }
        pos = ends.at_or_after(pos);
        while (pos < length && is_line_end(text[pos])) text[pos++] = '\0';
    }
    // The sorted index is made when a lookup first needs it: a file in the callers' own order
    // is read front to back without it.
    std::memcpy(index_, order_, entry_count_ * sizeof(uint16_t));
}

void asc_file::sort_index() {
    const char* text = text_;
    std::sort(index_, index_ + entry_count_,
              [text](uint16_t a, uint16_t b) { return std::strcmp(text + a, text + b) < 0; });
    sorted_ = true;
}

bool asc_file::compose(const char* key, char* out) const {
    size_t key_length = strnlen(key, prefix_key_max + 1);
    if (prefix_length_ + key_length > prefix_key_max) return false;
    std::memcpy(out, upper_prefix_, prefix_length_);
    size_t n = prefix_length_;
    for (size_t i = 0; i < key_length; ++i) out[n++] = ascii_upper(key[i]);
    std::memcpy(out + n, suffix_, suffix_length_ + 1);
    return true;
}

// Whether the key at `entry` is the composed form of `key`, compared piece by piece.
bool asc_file::matches(uint16_t entry, const char* key, size_t key_length) const {
    // Byte by byte: the entry's terminator differs from every byte sought but the last, so the
    // comparison never reads past the entry.
    const char* t = text_ + entry;
    for (size_t i = 0; i < prefix_length_; ++i)
        if (*t++ != upper_prefix_[i]) return false;
    for (size_t i = 0; i < key_length; ++i)
        if (*t++ != ascii_upper(key[i])) return false;
    for (size_t i = 0; i <= suffix_length_; ++i)  // with the terminator
        if (*t++ != suffix_[i]) return false;
    return true;
}

const char* asc_file::find(const char* key) {
    if (mode != 1 || status != status_ok || key == nullptr || entry_count_ == 0) return nullptr;
    size_t key_length = strnlen(key, prefix_key_max + 1);
    if (prefix_length_ + key_length > prefix_key_max) return nullptr;  // over-long: no key of ours
    // Most lookups ask for the line after the one found last. The comparison stops at the
    // first difference, and every entry is terminated, so it stays inside the buffer.
    if (cursor_ < entry_count_ && matches(order_[cursor_], key, key_length)) return value_of(order_[cursor_++]);
    char composed[composed_max];
    if (!compose(key, composed)) return nullptr;
    const char* text = text_;
    if (!sorted_) sort_index();
    const uint16_t* begin = index_;
    const uint16_t* end = index_ + entry_count_;
    const uint16_t* it = std::lower_bound(
        begin, end, +composed, [text](uint16_t entry, const char* k) { return std::strcmp(text + entry, k) < 0; });
    if (it == end || std::strcmp(text + *it, composed) != 0) return nullptr;
    // The file-order list is sorted by offset: continue behind the line found.
    cursor_ = static_cast<uint16_t>(std::lower_bound(order_, order_ + entry_count_, *it) - order_ + 1);
    return value_of(*it);
}

const char* asc_file::value_of(uint16_t entry) const {
    // The value follows the key's terminator; behind the data lie only zero bytes.
    return text_ + entry + std::strlen(text_ + entry) + 1;
}

void asc_file::set_prefix(const char* text) {
    size_t n = text == nullptr ? 0 : strnlen(text, prefix_max);
    for (size_t i = 0; i < n; ++i) {
        prefix_[i] = text[i];
        upper_prefix_[i] = ascii_upper(text[i]);
    }
    prefix_[n] = upper_prefix_[n] = '\0';
    prefix_length_ = static_cast<uint8_t>(n);
}

void asc_file::set_member(int16_t n) {
    member_ = n;
    suffix_length_ = 0;
    if (n != 0) {
        suffix_[0] = '_';
        suffix_length_ = static_cast<uint8_t>(1 + format_decimal(n, suffix_ + 1));
    }
    suffix_[suffix_length_] = '\0';
}

void asc_file::put(const char* bytes, size_t count) {
    if (pending_ != nullptr && count <= gather_buffer - pending_length_) {
        std::memcpy(pending_ + pending_length_, bytes, count);
        pending_length_ += count;
        return;
    }
    flush_pending();
    if (pending_ != nullptr && count < gather_buffer) {
        std::memcpy(pending_, bytes, count);
        pending_length_ = count;
        return;
    }
    write_out(bytes, count);
}

// Lines are gathered here and handed to the stream a buffer at a time.
void asc_file::flush_pending() {
    write_out(pending_, pending_length_);
    pending_length_ = 0;
}

void asc_file::write_out(const char* bytes, size_t count) {
    if (count != 0 && std::fwrite(bytes, 1, count, out_) != count && !write_failed_) {
        write_failed_ = true;
        write_errno_ = errno ? errno : EIO;
    }
}

void asc_file::write_line(const char* key, const char* value, size_t value_length) {
    if (out_ == nullptr || key == nullptr) return;
    const size_t prefix_length = prefix_length_;
    const size_t key_length = std::strlen(key);
    const size_t suffix_length = member_ > 0 ? suffix_length_ : 0;  // none for negative members
    const size_t total = prefix_length + key_length + suffix_length + 1 + value_length + 2;
    if (pending_ == nullptr || total > gather_buffer) {
        put(prefix_, prefix_length);
        put(key, key_length);
        put(suffix_, suffix_length);
        put("=", 1);
        put(value, value_length);
        put("\r\n", 2);
        return;
    }
    // Composed in place where it is gathered: one copy of each piece.
    if (total > gather_buffer - pending_length_) flush_pending();
    char* p = pending_ + pending_length_;
    std::memcpy(p, prefix_, prefix_length);
    p += prefix_length;
    std::memcpy(p, key, key_length);
    p += key_length;
    std::memcpy(p, suffix_, suffix_length);
    p += suffix_length;
    *p++ = '=';
    std::memcpy(p, value, value_length);
    p += value_length;
    *p++ = '\r';
    *p++ = '\n';
    pending_length_ += total;
}

void asc_file::write_line(const char* key, const char* value) { write_line(key, value, std::strlen(value)); }

void asc_file::rw_str(const char* key, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    if (mode == 0) {
        // A buffer without its terminator is written up to its size, never beyond.
        write_line(key, buffer, strnlen(buffer, size));
        return;
    }
    const char* value = find(key);
    if (value == nullptr) return;
    size_t n = strnlen(value, size - 1);
    std::memmove(buffer, value, n);
    buffer[n] = '\0';
}

void asc_file::rw_str_alloc(const char* key, char*& text, size_t size) {
    if (mode == 0) {
        write_line(key, text != nullptr ? text : "");
        return;
    }
    if (size == 0) return;
    const char* value = find(key);
    if (value == nullptr) return;
    size_t n = strnlen(value, size - 1);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) return;  // keep the old text rather than lose it
    std::memcpy(copy, value, n);
    copy[n] = '\0';
    std::free(text);
    text = copy;
}

void asc_file::write_number(const char* key, long value) {
    char digits[8];
    write_line(key, digits, format_decimal(value, digits));
}

bool asc_file::read_number(const char* key, bool any_base, long& value) {
    const char* text = find(key);
    return text != nullptr && scan_number(text, any_base, value);
}

void asc_file::rw_int(const char* key, int16_t& value, int16_t min, int16_t max) {
    if (mode == 0) return write_number(key, value);
    long v;
    if (read_number(key, true, v) && v >= min && v <= max) value = static_cast<int16_t>(v);
}

void asc_file::rw_unsigned(const char* key, uint16_t& value, uint16_t min, uint16_t max) {
    if (mode == 0) return write_number(key, value);
    long v;
    if (!read_number(key, false, v)) return;
    // A negative number is out of range, not its 16-bit wrap (-1 is no 65535).
    if (v >= min && v <= max) value = static_cast<uint16_t>(v);
}

void asc_file::rw_byte(const char* key, uint8_t& value, int16_t min, int16_t max) {
    if (mode == 0) {
        write_number(key, min < 0 ? static_cast<long>(static_cast<int8_t>(value)) : static_cast<long>(value));
        return;
    }
    long v;
    if (read_number(key, true, v) && v >= min && v <= max) value = static_cast<uint8_t>(v & 0xFF);
}

void asc_file::rw_hex(const char* key, uint8_t* bytes, size_t count) {
    if (bytes == nullptr) return;
    if (mode == 0) {
        static const char digits[] = "0123456789ABCDEF";
        char stack_value[2 * 64 + 1];
        char* value = count <= 64 ? stack_value : static_cast<char*>(std::malloc(2 * count + 1));
        if (value == nullptr) {
            write_failed_ = true;
            write_errno_ = ENOMEM;
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            value[2 * i] = digits[bytes[i] >> 4];
            value[2 * i + 1] = digits[bytes[i] & 15];
        }
        value[2 * count] = '\0';
        write_line(key, value);
        if (value != stack_value) std::free(value);
        return;
    }
    const char* text = find(key);
    if (text == nullptr) return;
    for (size_t i = 0; i < count && text[0] != '\0' && text[1] != '\0'; ++i, text += 2)
        bytes[i] = static_cast<uint8_t>(16 * hex_digit(text[0]) + hex_digit(text[1]));
}

void asc_file::comment_line(const char* format, ...) {
    if (mode != 0 || out_ == nullptr || format == nullptr) return;
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    put(";", 1);
    put(text, std::strlen(text));
    put("\r\n", 2);
}

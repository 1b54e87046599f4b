/*
 * Turns release texts and names of unknown encoding into CP437 screen bytes and picks a map's
 * title, author and episode out of the text. release_text_read refuses binary data, has
 * text_to_screen convert the whole text, then hands it line by line to read_line, which matches
 * the start of each line against field_names. The encoding is settled in a fixed order: byte order
 * marks first, then strict UTF-8, then plain bytes. The functions share no state but the constant
 * tables, and the results travel through the caller's release_fields.
 */
#include "files/release_text.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr size_t max_value = 70;

// One UTF-8 sequence at p (n bytes left): its code point and length, or length 0 when invalid.
size_t utf8_decode(const uint8_t* p, size_t n, uint32_t& cp) {
    // The caller must have at least one byte left, since p[0] is read before n is looked at.
    const uint8_t b = p[0];
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > n) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. C3 A9 thus gives 3, then 3 << 6 | 0x29 = 0xE9.
    cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. A longer spelling than
    // necessary is refused, so C0 80 is no way to write 0.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[len] || cp > 0x10FFFF ? 0 : len;
}

// A lead byte and its continuation bytes that end before the sequence does (a text read up to a limit).
bool cut_at_end(const uint8_t* p, size_t n) {
    const size_t need = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (need == 0 || n >= need) return false;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return false;
    return true;
}

// True just when the bytes are UTF-8 and hold at least one multi-byte sequence. Pure ASCII gives
// false, which costs nothing, as the plain byte path in text_to_screen handles it. A sequence cut
// off at the end is forgiven once an earlier one was complete.
bool valid_utf8_with_high(const uint8_t* p, size_t n) {
    bool high = false;
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        const size_t len = utf8_decode(p + i, n - i, cp);
        if (len == 0) return high && cut_at_end(p + i, n - i);
        high |= len > 1;
        i += len;
    }
    return high;
}

// Carriage returns fall out here with the other control characters, so a CR LF line end leaves a
// bare '\n' for release_text_read to split on.
void put_screen_char(std::string& out, uint32_t cp) {
    if (cp == '\n' || cp == '\t') {
        out += static_cast<char>(cp);
        return;
    }
    if (cp < 0x20 || cp == 0x7F) return;
    out += static_cast<char>(cp < 0x80 ? cp : cp437_from_unicode(cp, '?'));
}

std::string utf16_to_screen(const uint8_t* p, size_t n, bool big_endian) {
    std::string out;
    // An odd last byte is half a unit and is ignored.
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t u = big_endian ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
        // A high surrogate joins with the low one after it: D83D DE00 becomes 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. Without a partner it goes on alone as its own code.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            const uint32_t lo = big_endian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 2] | p[i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        put_screen_char(out, u);
    }
    return out;
}

// `word` must be lower case, since only the text's side is folded, and `at` must not lie past the
// end of `s`, or the subtraction wraps.
bool starts_with_ci(const std::string& s, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// The field names each value may come under, longest first where one begins another.
struct field_name {
    const char* name;
    std::string release_fields::*field;
};
const field_name field_names[] = {
    {"episode and level #", &release_fields::episode_level},
    {"episode and level", &release_fields::episode_level},
    {"episode/level", &release_fields::episode_level},
    {"level #", &release_fields::episode_level},
    {"title of level", &release_fields::title},
    {"level title", &release_fields::title},
    {"level name", &release_fields::title},
    {"map name", &release_fields::title},
    {"map title", &release_fields::title},
    {"title", &release_fields::title},
    {"authors", &release_fields::author},
    {"author(s)", &release_fields::author},
    {"author", &release_fields::author},
    {"created by", &release_fields::author},
    {"made by", &release_fields::author},
};

bool separator(char c) { return c == ':' || c == '=' || c == '.' || c == '-' || c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    std::string v = s.substr(a, b - a);
    for (char& c : v)
        if (c == '\t') c = ' ';
    // The limit counts bytes, which are screen columns here because the text is already CP437.
    return v.size() > max_value ? v.substr(0, max_value) : v;
}

// The first name that matches settles the line, whether or not a value is taken from it. "Title
// ....: Foo" skips the dots, blanks and colon and stores "Foo".
void read_line(const std::string& line, release_fields& f) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '*' || line[at] == '-')) ++at;
    for (const field_name& fn : field_names) {
        if (!starts_with_ci(line, at, fn.name)) continue;
        size_t v = at + std::strlen(fn.name);
        // The name must end there ("Titles" is no "Title"), and a separator must follow.
        if (v < line.size() && std::isalnum(static_cast<unsigned char>(line[v]))) return;
        bool had_mark = false;  // blanks alone are no separator: "Title screen ..." is prose
        for (; v < line.size() && separator(line[v]); ++v) had_mark |= line[v] != ' ' && line[v] != '\t';
        if (!had_mark) return;
        std::string& field = f.*fn.field;
        // The first value that is not empty wins. An empty "Title:" leaves the field open for a
        // later line.
        if (field.empty()) field = trim(line.substr(v));
        return;
    }
}

}  // namespace

std::string text_to_screen(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf16_to_screen(p + 2, size - 2, false);
    if (size >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16_to_screen(p + 2, size - 2, true);
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3, size -= 3;
    std::string out;
    out.reserve(size);
    if (valid_utf8_with_high(p, size)) {
        for (size_t i = 0; i < size;) {
            uint32_t cp;
            const size_t len = utf8_decode(p + i, size - i, cp);
            // valid_utf8_with_high has passed the text, so a length of 0 can only be the cut
            // sequence at its end, which is dropped.
            if (len == 0) break;
            put_screen_char(out, cp);
            i += len;
        }
        return out;
    }
    for (size_t i = 0; i < size; ++i)
        if (p[i] >= 0x20 || p[i] == '\n' || p[i] == '\t') out += static_cast<char>(p[i]);
    return out;
}

std::string name_to_screen(const std::string& name) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    std::string out;
    for (size_t i = 0; i < name.size();) {
        uint32_t cp = '?';
        size_t len = utf8_decode(p + i, name.size() - i, cp);
        // A bad byte uses up one position so that decoding resumes at the next: FF 41 shows as
        // "?A". The code point is set again because a failed decode may have left a partial value
        // in it.
        if (len == 0) len = 1, cp = '?';
        out += cp < 0x20 || cp == 0x7F ? '?' : static_cast<char>(cp < 0x80 ? cp : cp437_from_unicode(cp, '?'));
        i += len;
    }
    return out;
}

bool release_text_read(const void* data, size_t size, release_fields& fields, std::string& reason) {
    fields = release_fields{};
    const auto* p = static_cast<const uint8_t*>(data);
    const bool utf16 = size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF));
    // ASCII characters in UTF-16 carry zero bytes, so the test for binary data applies only
    // without a UTF-16 mark.
    if (!utf16 && std::memchr(p, 0, size) != nullptr) {
        reason = "the text is binary";
        return false;
    }
    const std::string text = text_to_screen(data, size);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        read_line(text.substr(at, end - at), fields);
        at = end + 1;
    }
    // Success means the data was text, not that a field was found; the fields may all be empty.
    return true;
}

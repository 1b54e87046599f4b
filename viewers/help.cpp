// The help viewer's topics from MUVO.HLP.
//
// The help file is outside input: every count, offset and text read from it is bounded by the
// topic buffer, so a damaged file shows odd text at worst.
#include "viewers/help.h"

#include <algorithm>
#include <cstring>

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=HELP";

static void set_fallback(help_entry& entry, help_topic topic) {
    std::snprintf(entry.text, sizeof entry.text, "Undefined entry\n\nNumber %4u", static_cast<unsigned>(topic));
    entry.defined = false;
    entry.reference_count = 0;
}

static bool read_at(FILE* file, long offset, void* buffer, size_t size) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

bool help_read_topic(FILE* file, help_topic topic, help_entry& entry) {
    entry.number = topic;
    set_fallback(entry, topic);
    if (!file || topic == 0) return false;

    uint8_t head[2];
    if (!read_at(file, 0, head, sizeof head)) return false;
    const unsigned highest = head[0] | (head[1] << 8);
    if (topic > highest) return false;
    uint8_t index[3];
    if (!read_at(file, 2 + 3L * (topic - 1), index, sizeof index)) return false;
    const long offset = index[0] | (index[1] << 8) | (static_cast<long>(index[2]) << 16);
    if (offset == 0 || std::fseek(file, offset, SEEK_SET) != 0) return false;

    uint8_t record[help_record_size];
    const size_t got = std::fread(record, 1, sizeof record, file);
    if (got == 0) return false;  // past the end of the file

    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(record, 0, got));
    // A text without its end is cut to the buffer and has no references.
    const size_t text_length = nul ? static_cast<size_t>(nul - record) : std::min(got, sizeof entry.text - 1);
    std::memcpy(entry.text, record, text_length);
    entry.text[text_length] = 0;
    entry.defined = true;
    if (!nul) return true;

    size_t pos = text_length + 1;
    if (pos >= got) return true;
    const unsigned count = record[pos++];
    for (unsigned i = 0; i < count && entry.reference_count < help_max_references; ++i) {
        if (pos + 2 > got) break;
        const uint16_t target = static_cast<uint16_t>(record[pos] | (record[pos + 1] << 8));
        pos += 2;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(record + pos, 0, got - pos));
        if (!end) break;  // a label cut off by the end of the record is dropped
        const size_t length = static_cast<size_t>(end - (record + pos));
        help_reference& ref = entry.references[entry.reference_count++];
        ref.topic = target;
        const size_t kept = std::min(length, static_cast<size_t>(help_max_label));
        std::memcpy(ref.label, record + pos, kept);
        ref.label[kept] = 0;
        pos += length + 1;
    }
    return true;
}

int help_line_count(const char* text) {
    int lines = 1;
    for (const char* p = text; *p; ++p) lines += *p == '\n';
    return lines;
}

void help_title(const char* text, char* title, int width) {
    if (width > 80) width = 80;
    int n = 0;
    while (n < width && text[n] && text[n] != '\n') {
        title[n] = text[n];
        ++n;
    }
    title[n] = 0;
}

int help_last_first_line(int lines, int rows) {
    const int last = lines - rows - 1;
    return last > 0 ? last : 0;
}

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

void help_state_load(help_viewer_state& state, FILE* file, help_topic topic) {
    help_read_topic(file, topic, state.entry);
    state.lines = help_line_count(state.entry.text);
    state.last_first_line = help_last_first_line(state.lines, help_text_rows);
    // Slot 0 keeps the back reference while there is a way back.
    const int from = state.history_count > 0 ? 1 : 0;
    for (int i = 0; i < state.entry.reference_count; ++i) state.references[from + i] = state.entry.references[i];
    state.reference_count = from + state.entry.reference_count;
    state.first_line = 0;
    state.selected = 0;
    state.first_reference = 0;
}

void help_state_start(help_viewer_state& state, FILE* file, help_topic topic) {
    state.history_count = 0;
    help_state_load(state, file, topic);
}

bool help_state_key(help_viewer_state& state, key_code key) {
    auto scroll = [&](int by) {
        state.first_line = std::clamp(state.first_line + by, 0, state.last_first_line);
    };
    switch (key) {
    case key_up: scroll(-1); return true;
    case key_down: scroll(1); return true;
    case key_pgup: scroll(-10); return true;
    case key_pgdn: scroll(10); return true;
    case key_home: state.first_line = 0; return true;
    case key_left:
        if (state.selected > 0) --state.selected;
        return true;
    case key_right:
        if (state.selected < state.reference_count - 1) ++state.selected;
        return true;
    default: return false;
    }
}

help_topic help_state_follow(help_viewer_state& state, FILE* file) {
    const help_topic target = state.reference_count > 0 ? state.references[state.selected].topic : 0;
    if (state.history_count > 0 && state.selected == 0) {
        --state.history_count;
    } else {
        // A full way back forgets its oldest step.
        if (state.history_count == help_history_size) {
            std::memmove(state.history, state.history + 1, sizeof state.history[0] * (help_history_size - 1));
            --state.history_count;
        }
        state.history[state.history_count++] = state.entry.number;
    }
    if (state.history_count > 0) {
        help_reference& back = state.references[0];
        back.topic = state.history[state.history_count - 1];
        std::snprintf(back.label, sizeof back.label, "%s", help_back_label);
    }
    if (target == 0) return 0;
    help_state_load(state, file, target);
    return target;
}

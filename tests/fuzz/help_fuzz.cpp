// The help reader on arbitrary files: every topic it reads stays within its buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "viewers/help.h"

// The order matters: the text must hold a NUL before it is used as a string, and the reference
// count must be in range before it bounds the loop.
static void check(const help_entry& e) {
    if (std::memchr(e.text, 0, sizeof e.text) == nullptr) std::abort();
    if (e.reference_count < 0 || e.reference_count > help_max_references) std::abort();
    for (int i = 0; i < e.reference_count; ++i)
        if (std::memchr(e.references[i].label, 0, sizeof e.references[i].label) == nullptr) std::abort();
    if (help_line_count(e.text) < 1) std::abort();
    // One byte more than the width passed on, for the NUL.
    char title[help_text_columns + 1];
    help_title(e.text, title, help_text_columns);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f) return 0;
    static help_entry entry;
    // The first two bytes, low byte first, steer the topic numbers: 05 00 gives 5, so topics 5, 6
    // and 2 are asked for along with the fixed ones.
    const unsigned highest = size >= 2 ? data[0] | (data[1] << 8) : 0;
    const unsigned topics[] = {0, 1, 2, 3, highest, highest + 1, highest / 2, 65535};
    for (unsigned t : topics) {
        const bool defined = help_read_topic(f, static_cast<help_topic>(t), entry);
        // The 24 characters compared are the whole literal, up to where the number follows.
        if (!defined && std::strncmp(entry.text, "Undefined entry\n\nNumber ", 24) != 0) std::abort();
        check(entry);
    }
    // Following whatever references the file holds.
    static help_viewer_state state;
    state = help_viewer_state{};
    help_state_start(state, f, 1);
    for (int step = 0; step < 12; ++step) {
        if (state.reference_count < 0 || state.reference_count > help_max_references + 1) std::abort();
        // Zero to three moves to the right before following, so that the walk can reach different
        // references.
        for (int i = 0; i < step % 4; ++i) help_state_key(state, key_right);
        help_state_key(state, step % 2 ? key_pgdn : key_down);
        if (state.first_line < 0 || state.first_line > state.last_first_line) std::abort();
        if (help_state_follow(state, f) == 0) break;
        if (state.history_count > help_history_size) std::abort();
        check(state.entry);
    }
    std::fclose(f);
    return 0;
}

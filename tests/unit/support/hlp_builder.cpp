// Help files built byte by byte.
#include "tests/unit/support/hlp_builder.h"

hlp_builder::hlp_builder(unsigned highest) {
    bytes.assign(2 + 3 * highest, '\0');
    bytes[0] = static_cast<char>(highest & 0xFF);
    bytes[1] = static_cast<char>(highest >> 8);
}

void hlp_builder::set_index(unsigned topic, long offset) {
    // Topics count from 1, so topic 3 has its entry at byte 8. Topic 0 has no entry and must not
    // be passed.
    const size_t at = 2 + 3 * (topic - 1);
    bytes[at] = static_cast<char>(offset & 0xFF);
    bytes[at + 1] = static_cast<char>((offset >> 8) & 0xFF);
    bytes[at + 2] = static_cast<char>((offset >> 16) & 0xFF);
}

void hlp_builder::add(unsigned topic, const std::string& record) {
    // The index is set before the append, while the size is still the new record's offset. With a
    // highest topic of 5, the first record lands at 17.
    set_index(topic, static_cast<long>(bytes.size()));
    bytes += record;
}

std::string hlp_record(const std::string& text, const std::vector<std::pair<unsigned, std::string>>& refs, int count) {
    std::string r = text;
    r += '\0';
    // The count takes one byte, and a given `count` may differ from the references that really
    // follow.
    r += static_cast<char>(count < 0 ? refs.size() : static_cast<size_t>(count));
    for (const auto& [topic, label] : refs) {
        r += static_cast<char>(topic & 0xFF);
        r += static_cast<char>(topic >> 8);
        r += label;
        r += '\0';
    }
    return r;
}

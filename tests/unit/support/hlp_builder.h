#pragma once
// Help files built byte by byte: the highest topic number (16 bits), an index of 3-byte offsets,
// then the records.
#include <string>
#include <utility>
#include <vector>

struct hlp_builder {
    std::string bytes;
    explicit hlp_builder(unsigned highest);  // every index entry zero
    void set_index(unsigned topic, long offset);
    // Appends a record and points the topic at it.
    void add(unsigned topic, const std::string& record);
};

// A record: the text, its terminator, the number of references (`count` when not negative), then
// each reference's topic (16 bits) and its label with a terminator.
std::string hlp_record(const std::string& text, const std::vector<std::pair<unsigned, std::string>>& refs,
                       int count = -1);

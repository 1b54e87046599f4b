// hlpc: compiles the help source into MUVO.HLP.
//
//   hlpc SOURCE OUTPUT
//
// Source format, one directive or text line per line:
//   @# ...            a comment
//   @topic N          starts topic N (1..65535); the lines after it are its text, the first one
//                     its title; blank lines before the title and after the text are dropped
//   @ref N Label      a cross-reference of the current topic to topic N (0 closes the help)
// Text is printable ASCII, at most as wide as the help window's text area. Every reference must
// name a topic of the source (or 0); records, labels and reference counts must fit the viewer.
// On any error nothing is written and the exit code is 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "viewers/help.h"

namespace {

struct source_ref {
    long topic;
    std::string label;
    // Kept because the target can be checked only after the whole source is read, and the message
    // should still name this line.
    int line;
};

struct source_topic {
    int line = 0;  // of its @topic
    std::vector<std::string> text;
    std::vector<source_ref> refs;
};

// Mistakes are counted and reading goes on, so one run reports them all; main tests the count
// before it writes.
int errors = 0;
std::string source_name;

void fail(int line, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", source_name.c_str(), line, message.c_str());
    ++errors;
}

// Reads a number at pos and moves pos past it, even when it fails. The digits must end at a space
// or the end of the text, so "12a" is refused.
bool parse_number(const std::string& s, size_t& pos, long& value) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    const size_t start = pos;
    // The loop stops once the value passes 65535, so no long row of digits can overflow: 99999999
    // stops at 99999 and is refused.
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && value <= 65535) value = value * 10 + (s[pos++] - '0');
    return pos > start && (pos == s.size() || s[pos] == ' ') && value <= 65535;
}

// The source is read as binary, so lines ending in CR LF still carry the CR; left in, it would
// fail the printable test.
std::string trim_right(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\r')) --n;
    return s.substr(0, n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hlpc SOURCE OUTPUT\n");
        // Wrong usage exits with 2, errors in the source or files with 1.
        return 2;
    }
    source_name = argv[1];
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }

    std::map<long, source_topic> topics;
    source_topic* current = nullptr;
    std::string raw;
    int line_number = 0;
    while (std::getline(in, raw)) {
        ++line_number;
        const std::string line = trim_right(raw);
        if (line.rfind("@#", 0) == 0) continue;
        if (line.rfind("@topic", 0) == 0) {
            size_t pos = 6;
            long number = 0;
            // Anything after the number is refused, and so is 0, which in a reference means
            // closing the help.
            if (!parse_number(line, pos, number) || pos != line.size() || number < 1) {
                fail(line_number, "expected @topic and a number 1..65535");
                // Without a current topic the lines that follow are reported as outside a topic,
                // not added to the one before.
                current = nullptr;
                continue;
            }
            if (topics.count(number)) {
                fail(line_number,
                     "topic " + std::to_string(number) + " defined twice (first on line " +
                         std::to_string(topics[number].line) + ")");
                current = nullptr;
                continue;
            }
            // The pointer stays good while further topics are added, because a std::map does not
            // move its elements.
            current = &topics[number];
            current->line = line_number;
            continue;
        }
        if (line.rfind("@ref", 0) == 0) {
            size_t pos = 4;
            long number = 0;
            if (!current) {
                fail(line_number, "@ref outside a topic");
                continue;
            }
            if (!parse_number(line, pos, number)) {
                fail(line_number, "expected @ref, a topic number and a label");
                continue;
            }
            while (pos < line.size() && line[pos] == ' ') ++pos;
            // Inner spaces belong to the label: "@ref 12 See also" gives "See also".
            const std::string label = line.substr(pos);
            if (label.empty() || label.size() > static_cast<size_t>(help_max_label))
                fail(line_number, "a label has 1 to " + std::to_string(help_max_label) + " characters");
            current->refs.push_back({number, label, line_number});
            continue;
        }
        // Help text therefore cannot have "@" in its first column; after a space it is ordinary
        // text.
        if (!line.empty() && line[0] == '@') {
            fail(line_number, "unknown directive");
            continue;
        }
        if (!current) {
            if (!line.empty()) fail(line_number, "text outside a topic");
            continue;
        }
        for (unsigned char c : line)
            if (c < 0x20 || c > 0x7E) {
                fail(line_number, "only printable ASCII is allowed in help text");
                // One message a line is enough, however many bad characters it has.
                break;
            }
        if (line.size() > static_cast<size_t>(help_text_columns))
            fail(line_number,
                 "line is " + std::to_string(line.size()) + " characters wide, the help window shows " +
                     std::to_string(help_text_columns));
        // Blank lines before the title and after the references say nothing.
        if (line.empty() && (current->text.empty() || !current->refs.empty())) continue;
        // A record holds all its text before its references, so later text has no place in it.
        if (!current->refs.empty()) fail(line_number, "text after the references of the topic");
        current->text.push_back(line);
    }

    if (topics.empty()) fail(line_number, "no topics");
    std::map<long, std::string> records;
    for (auto& [number, topic] : topics) {
        while (!topic.text.empty() && topic.text.back().empty()) topic.text.pop_back();
        if (topic.text.empty()) fail(topic.line, "topic " + std::to_string(number) + " has no title");
        if (topic.refs.size() > static_cast<size_t>(help_max_references))
            fail(topic.line,
                 "topic " + std::to_string(number) + " has more than " + std::to_string(help_max_references) +
                     " references");
        // The record is the lines joined by newlines, a zero byte, a count byte, then for each
        // reference two bytes of topic number, low first, and the label with a zero byte. Lines
        // "A" and "B" with a reference to 300 labelled "Go" give 41 0A 42 00 01 2C 01 47 6F 00.
        std::string record;
        for (size_t i = 0; i < topic.text.size(); ++i) {
            if (i) record += '\n';
            record += topic.text[i];
        }
        // Added as a character; the string "\0" would add nothing.
        record += '\0';
        record += static_cast<char>(topic.refs.size() & 0xFF);
        for (const source_ref& ref : topic.refs) {
            // Checked only now that all topics are known, so a reference may point forward in the
            // source.
            if (ref.topic != 0 && !topics.count(ref.topic))
                fail(ref.line, "reference to topic " + std::to_string(ref.topic) + ", which is not defined");
            record += static_cast<char>(ref.topic & 0xFF);
            record += static_cast<char>((ref.topic >> 8) & 0xFF);
            record += ref.label;
            record += '\0';
        }
        if (record.size() > static_cast<size_t>(help_record_size))
            fail(topic.line,
                 "topic " + std::to_string(number) + " takes " + std::to_string(record.size()) + " bytes, at most " +
                     std::to_string(help_record_size) + " fit");
        records[number] = record;
    }
    // Nothing has been opened for writing yet, so an earlier output file is untouched.
    if (errors) return 1;

    // There is at least one topic here, since an empty source already counted as an error.
    const long highest = topics.rbegin()->first;
    // The file starts with the highest number in two bytes and a three-byte offset for each number
    // up to it. Topics 1 and 3 need 2 + 9 = 11 bytes, so the first record starts at 11. The entry
    // of the unused number 2 stays 0, which no record can have as its offset.
    std::string file(2 + 3 * static_cast<size_t>(highest), '\0');
    file[0] = static_cast<char>(highest & 0xFF);
    file[1] = static_cast<char>(highest >> 8);
    for (const auto& [number, record] : records) {
        const size_t offset = file.size();
        // An offset has three bytes, so a record cannot start beyond 0xFFFFFF.
        if (offset > 0xFFFFFF) {
            std::fprintf(stderr, "%s: the help file grows past 16 MB\n", argv[1]);
            return 1;
        }
        // Topic 1 has its entry at 2 and topic 3 at 8.
        const size_t at = 2 + 3 * static_cast<size_t>(number - 1);
        file[at] = static_cast<char>(offset & 0xFF);
        file[at + 1] = static_cast<char>((offset >> 8) & 0xFF);
        file[at + 2] = static_cast<char>((offset >> 16) & 0xFF);
        file += record;
    }

    // Written beside the output and renamed at the end, so a failed write leaves the old help file
    // whole.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "%s: %s\n", temporary.c_str(), std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The close comes first because it flushes the last bytes and can itself fail; the rename
    // happens only when both write and close went well.
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

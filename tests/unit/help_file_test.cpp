// The help file: the reader on hand-made and damaged files, the compiler, and the shipped help
// source against the topic numbers the programs pass.
#include "viewers/help.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/support/hlp_builder.h"

namespace fs = std::filesystem;

namespace {

// Reads one topic from bytes in memory.
bool read_topic(const std::string& bytes, unsigned topic, help_entry& entry) {
    // fmemopen wants writable memory and reads from it in place, so the copy has to live until the
    // file is closed.
    std::string copy = bytes;
    // An empty string would mean a buffer of size 0, which some C libraries refuse. Opening one
    // byte with "w+b" truncates it and so gives a file that reads as empty.
    FILE* f = copy.empty() ? fmemopen(nullptr, 1, "w+b") : fmemopen(copy.data(), copy.size(), "rb");
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // bool.
    EXPECT_NE(f, nullptr);
    const bool defined = help_read_topic(f, static_cast<help_topic>(topic), entry);
    std::fclose(f);
    return defined;
}

// The number is padded to four places, so 33 stands behind three blanks in all, while 65535 simply
// takes five.
std::string fallback(unsigned topic) {
    char text[64];
    std::snprintf(text, sizeof text, "Undefined entry\n\nNumber %4u", topic);
    return text;
}

TEST(help_read_topic, undefined_topics_show_the_fallback) {
    // Built for topics 1 to 5, with 3 left out so that the index has a gap.
    hlp_builder b(5);
    b.add(1, hlp_record("One\ntext", {{2, "Two"}}));
    b.add(2, hlp_record("Two", {}));
    b.add(4, hlp_record("Four", {}));
    b.add(5, hlp_record("Five\nlast", {{0, "Close"}}));
    help_entry e;
    // Topic 0, the gap, the first number above the highest, and the largest 16-bit number. The
    // same entry is used throughout, so each read must also reset what the last one left.
    for (unsigned topic : {0u, 3u, 6u, 65535u}) {
        EXPECT_FALSE(read_topic(b.bytes, topic, e)) << topic;
        EXPECT_EQ(e.text, fallback(topic));
        EXPECT_EQ(e.reference_count, 0);
        EXPECT_EQ(e.number, topic);
    }
    EXPECT_EQ(std::string(e.text), "Undefined entry\n\nNumber 65535");
    ASSERT_TRUE(read_topic(b.bytes, 5, e));
    EXPECT_STREQ(e.text, "Five\nlast");
    ASSERT_EQ(e.reference_count, 1);
    EXPECT_EQ(e.references[0].topic, 0);
    EXPECT_STREQ(e.references[0].label, "Close");
    ASSERT_TRUE(read_topic(b.bytes, 1, e));
    EXPECT_STREQ(e.text, "One\ntext");
    EXPECT_EQ(e.references[0].topic, 2);
    // What an earlier topic left must not show through.
    ASSERT_TRUE(read_topic(b.bytes, 2, e));
    EXPECT_STREQ(e.text, "Two");
    EXPECT_EQ(e.reference_count, 0);
}

TEST(help_read_topic, damaged_files_give_the_fallback_or_a_bounded_topic) {
    hlp_builder b(4);
    b.add(1, hlp_record("Whole", {{2, "Next"}}));
    b.set_index(2, 0xFFFFFF);                           // past the end
    b.add(4, "No end of text");                         // cut off before its NUL
    // The size is taken after the last add; taken earlier, the offset would point into the record
    // of topic 4 and not at the end.
    b.set_index(3, static_cast<long>(b.bytes.size()));  // exactly at the end
    help_entry e;
    EXPECT_FALSE(read_topic(b.bytes, 2, e));
    EXPECT_EQ(e.text, fallback(2));
    EXPECT_FALSE(read_topic(b.bytes, 3, e));
    EXPECT_EQ(e.text, fallback(3));
    // This record has neither a NUL nor a reference count. The end of the file ends the text, and
    // the topic still counts as defined.
    ASSERT_TRUE(read_topic(b.bytes, 4, e));
    EXPECT_STREQ(e.text, "No end of text");
    EXPECT_EQ(e.reference_count, 0);

    // Files cut short anywhere: never more than what is there.
    const std::string whole = b.bytes;
    // Cuts the file after each possible number of bytes: inside the count, the index, the text and
    // the references. Topic 1 must then be either the fallback or a beginning of its real text.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        const bool defined = read_topic(cut, 1, e);
        EXPECT_LT(std::strlen(e.text), sizeof e.text);
        if (defined) {
            // rfind from position 0 tests whether "Whole" starts with the text read. An empty text
            // passes too, as when the cut falls just before the first letter.
            EXPECT_EQ(std::string("Whole").rfind(e.text, 0), 0u) << length;
        } else {
            EXPECT_EQ(e.text, fallback(1)) << length;
        }
        EXPECT_LE(e.reference_count, 1);
    }
    EXPECT_FALSE(read_topic("", 1, e));
    // One byte is only half of the two-byte count at the start of the file.
    EXPECT_FALSE(read_topic(std::string("\x05", 1), 1, e));
}

TEST(help_read_topic, at_most_20_references_and_19_characters_a_label) {
    std::vector<std::pair<unsigned, std::string>> refs;
    // Topic numbers run from 100 upwards, so a reader that lost its place after the long label
    // would show wrong numbers from reference 2 on.
    for (unsigned i = 0; i < 255; ++i) refs.push_back({100 + i, "Ref " + std::to_string(i)});
    refs[1].second = std::string(40, 'L');  // too long: cut, the next one still read right
    hlp_builder b(1);
    b.add(1, hlp_record("Many", refs));
    help_entry e;
    ASSERT_TRUE(read_topic(b.bytes, 1, e));
    ASSERT_EQ(e.reference_count, help_max_references);
    // The 40 letters are cut to 19, leaving room for the NUL.
    EXPECT_EQ(std::string(e.references[1].label), std::string(19, 'L'));
    for (int i = 0; i < help_max_references; ++i) {
        EXPECT_EQ(e.references[i].topic, 100 + i);
        if (i != 1) { EXPECT_EQ(std::string(e.references[i].label), "Ref " + std::to_string(i)); }
    }

    // A count larger than the references there; the last one cut inside its label.
    hlp_builder c(1);
    // The record announces nine references but holds two, and the next line takes away its last
    // three bytes. The second label then has no end, so that reference is dropped whole and only
    // topic 7 counts.
    std::string r = hlp_record("Few", {{7, "Seven"}, {8, "Eight"}}, 9);
    c.add(1, r.substr(0, r.size() - 3));
    ASSERT_TRUE(read_topic(c.bytes, 1, e));
    ASSERT_EQ(e.reference_count, 1);
    EXPECT_EQ(e.references[0].topic, 7);
}

TEST(help_read_topic, a_record_fills_at_most_the_topic_buffer) {
    hlp_builder b(1);
    // Raw letters with no NUL, longer than the buffer. The text must stop one byte short of the
    // buffer's size to leave room for its terminator, and no references can follow.
    b.add(1, std::string(5000, 'x'));
    help_entry e;
    ASSERT_TRUE(read_topic(b.bytes, 1, e));
    EXPECT_EQ(std::strlen(e.text), sizeof e.text - 1);
    EXPECT_EQ(e.reference_count, 0);

    // Text and references that end exactly at 3000 bytes are whole.
    hlp_builder c(1);
    // A record with an empty text is as long as everything that comes besides the text. Taking its
    // size from help_record_size gives the number of letters that makes the whole record exactly
    // 3000 bytes; one letter more would cut into the label.
    const std::string tail = hlp_record("", {{3, "Three"}});
    c.add(1, hlp_record(std::string(help_record_size - tail.size(), 'y'), {{3, "Three"}}));
    ASSERT_TRUE(read_topic(c.bytes, 1, e));
    ASSERT_EQ(e.reference_count, 1);
    EXPECT_STREQ(e.references[0].label, "Three");
}

TEST(help_text, lines_titles_and_scrolling) {
    EXPECT_EQ(help_line_count("Title"), 1);
    EXPECT_EQ(help_line_count("Title\none\ntwo"), 3);
    // A newline at the end starts one more, empty line, so the count is the newlines plus one.
    EXPECT_EQ(help_line_count("Title\n"), 2);
    char title[81];
    help_title("Main screen\nline", title, help_text_columns);
    EXPECT_STREQ(title, "Main screen");
    help_title(std::string(100, 'T').c_str(), title, help_text_columns);
    EXPECT_EQ(std::string(title), std::string(46, 'T'));
    // The title buffer holds 80 characters and a NUL. A width of 200 must not lead to a longer
    // copy.
    help_title(std::string(100, 'T').c_str(), title, 200);
    EXPECT_EQ(std::strlen(title), 80u);
    // A title and 7 text lines fit the 7 rows; with 8 the text scrolls once.
    EXPECT_EQ(help_last_first_line(8, help_text_rows), 0);
    EXPECT_EQ(help_last_first_line(9, help_text_rows), 1);
    // A lone title leaves no text at all, and the result must stay at 0 and not turn negative.
    EXPECT_EQ(help_last_first_line(1, help_text_rows), 0);
}

// The viewer's way through the topics, on a file of topics 10, 20, 30 and a few more.
struct help_navigation : ::testing::Test {
    // The open file reads straight from this string, so it is a member that lives as long as the
    // file and must not change while the file is open.
    std::string bytes;
    FILE* file = nullptr;
    help_viewer_state state;
    void SetUp() override {
        hlp_builder b(60);
        b.add(10, hlp_record("Ten\ntext", {{20, "Twenty"}}));
        b.add(20, hlp_record("Twenty", {{30, "Thirty"}}));
        b.add(30, hlp_record("Thirty", {{0, "Close"}}));
        b.add(40, hlp_record("Forty", {}));
        // Refers to itself so that a test can follow it many times without leaving the topic. Its
        // title and seven lines just fill the window, and topic 51 has one line more.
        b.add(50, hlp_record("Fifty\n1\n2\n3\n4\n5\n6\n7", {{50, "Again"}, {40, "Forty"}}));
        b.add(51, hlp_record("Fifty-one\n1\n2\n3\n4\n5\n6\n7\n8", {}));
        bytes = b.bytes;
        file = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override { std::fclose(file); }
    // Joins topic number and label into one string, so that a test can compare the whole row of
    // references at once, order included.
    std::vector<std::string> row() const {
        std::vector<std::string> labels;
        for (int i = 0; i < state.reference_count; ++i)
            labels.push_back(std::to_string(state.references[i].topic) + " " + state.references[i].label);
        return labels;
    }
};

using labels = std::vector<std::string>;

TEST_F(help_navigation, last_entry_leads_back_the_way_the_user_came) {
    // The starting topic has no history, so its row shows only its own reference and no way back.
    help_state_start(state, file, 10);
    EXPECT_EQ(row(), labels{"20 Twenty"});
    EXPECT_EQ(help_state_follow(state, file), 20);
    EXPECT_EQ(row(), (labels{"10 Last entry", "30 Thirty"}));
    EXPECT_EQ(state.selected, 0);
    // After a step forward the way back stands in slot 0 and is selected. Going further takes a
    // Right first; following at once would return to topic 10.
    help_state_key(state, key_right);
    EXPECT_EQ(help_state_follow(state, file), 30);
    EXPECT_EQ(row(), (labels{"20 Last entry", "0 Close"}));
    EXPECT_EQ(help_state_follow(state, file), 20);  // slot 0: back
    EXPECT_EQ(row(), (labels{"10 Last entry", "30 Thirty"}));
    // Going back takes an entry off the history and adds none. After two steps forward and two
    // back it is empty, and the "Last entry" reference is gone.
    EXPECT_EQ(help_state_follow(state, file), 10);
    EXPECT_EQ(row(), labels{"20 Twenty"});
    EXPECT_EQ(state.history_count, 0);
}

TEST_F(help_navigation, close_references_and_topics_without_any_close_the_help) {
    help_state_start(state, file, 30);
    // Topic 0 is the answer that closes the help. The topic without references below gives the
    // same answer, as there is nothing to follow.
    EXPECT_EQ(help_state_follow(state, file), 0);
    help_state_start(state, file, 40);
    EXPECT_EQ(state.reference_count, 0);
    EXPECT_EQ(help_state_follow(state, file), 0);
    // The fallback of an undefined topic offers only the way back.
    help_viewer_state fresh;
    help_state_start(fresh, file, 10);
    fresh.references[0].topic = 33;  // as a damaged file could point anywhere
    EXPECT_EQ(help_state_follow(fresh, file), 33);
    EXPECT_FALSE(fresh.entry.defined);
    EXPECT_STREQ(fresh.entry.text, "Undefined entry\n\nNumber   33");
    ASSERT_EQ(fresh.reference_count, 1);
    EXPECT_STREQ(fresh.references[0].label, "Last entry");
    // Topic 10 went into the history before the undefined topic was shown, so the user can still
    // get out of it.
    EXPECT_EQ(help_state_follow(fresh, file), 10);
}

TEST_F(help_navigation, the_way_back_keeps_the_last_50_topics) {
    help_state_start(state, file, 50);
    // Sixty steps are ten more than the history holds. The count must stop at its limit and the
    // steps must still work.
    for (int i = 0; i < 60; ++i) {
        // On the first pass there is no history and "Again" stands in slot 0; from then on the way
        // back pushes it to slot 1.
        state.selected = state.history_count > 0 ? 1 : 0;  // "Again", never the back reference
        ASSERT_EQ(help_state_follow(state, file), 50);
    }
    EXPECT_EQ(state.history_count, help_history_size);
    EXPECT_EQ(row(), (labels{"50 Last entry", "50 Again", "40 Forty"}));
}

TEST_F(help_navigation, text_scrolls_only_as_far_as_there_is_text_and_references_stay_in_range) {
    help_state_start(state, file, 50);  // title and 7 text lines: all on show
    EXPECT_EQ(state.last_first_line, 0);
    help_state_key(state, key_down);
    EXPECT_EQ(state.first_line, 0);
    help_state_start(state, file, 51);  // title and 8 text lines: one step
    const struct {
        key_code key;
        int first_line;
    } steps[] = {{key_down, 1}, {key_down, 1}, {key_up, 0},   {key_up, 0},
                 {key_pgdn, 1}, {key_home, 0}, {key_pgdn, 1}, {key_pgup, 0}};
    // The steps share one state, so each starts where the one before stopped. A key counts as
    // handled even when the text cannot move, as with the second Down, which stays at 1.
    for (const auto& s : steps) {
        EXPECT_TRUE(help_state_key(state, s.key));
        EXPECT_EQ(state.first_line, s.first_line) << std::hex << s.key;
    }
    help_state_start(state, file, 50);
    help_state_key(state, key_left);
    EXPECT_EQ(state.selected, 0);
    // With two references, five Rights stop at index 1 and do not wrap round to the first.
    for (int i = 0; i < 5; ++i) help_state_key(state, key_right);
    EXPECT_EQ(state.selected, 1);
    EXPECT_FALSE(help_state_key(state, key_f1));  // F1 does nothing in the help
}

// The compiler, run as the build runs it.
std::string hlpc_path() { return std::string(MUVO_DIST_DIR) + "/../help/hlpc"; }

// The status is the exit code, or -1 if the compiler did not end normally. The errors are what it
// wrote to its error stream.
struct hlpc_result {
    int status;
    std::string errors;
};

hlpc_result run_hlpc(const std::string& source, const std::string& output) {
    // The error text goes to a file beside the output, which is read and removed again, so the
    // directory keeps only source and output.
    const std::string err = output + ".err";
    // The single quotes let the paths contain blanks. A path with a single quote in it would end
    // the quoting early.
    const std::string command = "'" + hlpc_path() + "' '" + source + "' '" + output + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(err);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// A temporary directory that lasts as long as the object; the destructor removes it with all the
// files written there.
struct compiler_dir {
    fs::path dir;
    compiler_dir() {
        // mkdtemp writes the final name over the X characters, so this must be an array of its own
        // and not a pointer to a literal.
        char pattern[] = "/tmp/hlpc_test_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~compiler_dir() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) const {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before its path is handed to the compiler.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// Reads the file unchanged. A file that cannot be opened gives an empty string and no error.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(hlpc, compiles_topics_that_the_reader_reads_back) {
    compiler_dir d;
    // Topic 30 comes before 10, so the order of the source must not matter. The text also has
    // blank lines in different places, and topic 10 uses CR LF line ends and trailing blanks, none
    // of which may reach the reader.
    const std::string source = d.write("t.txt",
                                       "@# a comment\n"
                                       "\n"
                                       "@topic 30\n"
                                       "\n"
                                       "Third\n"
                                       "first line\n"
                                       "\n"
                                       "after a blank\n"
                                       "\n"
                                       "@ref 10 Back to ten\n"
                                       "@ref 0 Close\n"
                                       "\n"
                                       "@topic 10\r\n"
                                       "Ten   \r\n"
                                       "@ref 30 Thirty\n");
    const std::string out = (d.dir / "T.HLP").string();
    const hlpc_result r = run_hlpc(source, out);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string bytes = file_bytes(out);
    // Two bytes for the highest number and three for each index entry, gaps included: at least 92
    // bytes for 30 topics.
    ASSERT_GE(bytes.size(), 2u + 3 * 30);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8), 30);
    help_entry e;
    ASSERT_TRUE(read_topic(bytes, 30, e));
    // Blank lines before the title and before the references are dropped, while the one inside the
    // text stays.
    EXPECT_STREQ(e.text, "Third\nfirst line\n\nafter a blank");
    ASSERT_EQ(e.reference_count, 2);
    EXPECT_EQ(e.references[0].topic, 10);
    EXPECT_STREQ(e.references[0].label, "Back to ten");
    EXPECT_EQ(e.references[1].topic, 0);
    ASSERT_TRUE(read_topic(bytes, 10, e));
    EXPECT_STREQ(e.text, "Ten");
    // Number 20 is a gap in the index and 31 lies beyond its end; both must read as undefined.
    EXPECT_FALSE(read_topic(bytes, 20, e));
    EXPECT_FALSE(read_topic(bytes, 31, e));
}

TEST(hlpc, refuses_what_the_viewer_cannot_show) {
    // One character wider than the 46 columns of the help text.
    const std::string wide(47, 'w');
    std::string many_refs = "@topic 1\nMany\n";
    for (int i = 0; i < 21; ++i) many_refs += "@ref 1 Self\n";
    std::string big = "@topic 1\nBig\n";
    // Each line is narrow enough, so size alone can be the reason for refusal: 70 lines of 46
    // bytes with their newlines make 3220.
    for (int i = 0; i < 70; ++i) big += std::string(45, 'b') + "\n";
    const struct {
        const char* name;
        std::string source;
        const char* message;
    } bad[] = {
        {"wide line", "@topic 1\nTitle\n" + wide + "\n", "47 characters wide"},
        {"wide title", "@topic 1\n" + wide + "\n", "47 characters wide"},
        {"missing topic", "@topic 1\nOne\n@ref 2 Two\n", "topic 2, which is not defined"},
        {"twice", "@topic 1\nOne\n@topic 1\nAgain\n", "defined twice"},
        {"long label", "@topic 1\nOne\n@ref 1 " + std::string(20, 'l') + "\n", "label"},
        {"21 references", many_refs, "more than 20 references"},
        {"over 3000 bytes", big, "at most 3000 fit"},
        {"no title", "@topic 1\n\n@topic 2\nTwo\n", "no title"},
        {"text after refs", "@topic 1\nOne\n@ref 1 Self\nmore\n", "after the references"},
        {"tab", "@topic 1\nOne\n\tx\n", "printable ASCII"},
        {"bad number", "@topic 0\nZero\n", "1..65535"},
        {"no topics", "@# nothing\n", "no topics"},
        {"unknown directive", "@topic 1\nOne\n@see 1\n", "unknown directive"},
    };
    compiler_dir d;
    for (const auto& c : bad) {
        const std::string out = (d.dir / "BAD.HLP").string();
        const hlpc_result r = run_hlpc(d.write("bad.txt", c.source), out);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.name << ": " << r.errors;
        // The message must name the source file, followed by a colon.
        EXPECT_NE(r.errors.find("bad.txt:"), std::string::npos) << c.name;
        // A refused source must leave no output at all, not even a partial one. All cases use the
        // same name, so a file left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
}

// The shipped help source, compiled as the build compiles it.
class shipped_help : public ::testing::Test {
protected:
    // Compiles once for the whole suite; the tests then only read the shared bytes.
    static void SetUpTestSuite() {
        dir = new compiler_dir;
        const std::string out = (dir->dir / "MUVO.HLP").string();
        const hlpc_result r = run_hlpc(std::string(MUVO_SOURCE_DIR) + "/help/muvo_help.txt", out);
        ASSERT_EQ(r.status, 0) << r.errors;
        bytes = file_bytes(out);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Returns the fallback entry for an undefined number. A caller that needs to tell the
    // difference passes a flag.
    static help_entry topic(unsigned number, bool* defined = nullptr) {
        help_entry e;
        const bool d = read_topic(bytes, number, e);
        if (defined) *defined = d;
        return e;
    }
    // The highest topic number stands in the first two bytes, low byte first, so bytes must
    // already hold a compiled file.
    static unsigned highest() { return static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8); }
    static inline compiler_dir* dir = nullptr;
    static inline std::string bytes;
};

constexpr unsigned contents_topic = 10;

// The topics that the dialogs pass with their keys.
const unsigned dialog_topics[] = {
    1,   2,   90,  100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 195, 200, 210, 220, 230, 240, 250, 260,
    296, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400, 420, 430, 440, 450, 460, 470, 480, 490, 491,
    492, 500, 510, 520, 530, 540, 550, 560, 570, 580, 590, 600, 610, 620, 630, 640, 650, 660, 670, 680, 999,
};

TEST_F(shipped_help, defines_every_topic_the_dialogs_pass) {
    // EXPECT and not ASSERT, so that one run lists all the missing topics.
    for (unsigned t : dialog_topics) {
        bool defined = false;
        topic(t, &defined);
        EXPECT_TRUE(defined) << "topic " << t;
    }
}

// Help topic numbers in the code are written as help_topic{N} or help_topic(N), or given to a
// declaration of type help_topic: `constexpr help_topic topic_mouse = 480;`.
std::set<unsigned> topics_in_code(std::vector<std::string>* where) {
    // Finds a named value such as `help_topic topic_mouse = 480`, also with const or braces. As in
    // the other two patterns, the first group is the number.
    const std::regex declared(R"(\bhelp_topic\s+(?:const\s+)?[A-Za-z_]\w*\s*(?:=|\{)\s*(\d+))");
    const std::regex cast(R"(\bhelp_topic\s*[({]\s*(\d+)\s*[)}])");
    // Needs a pattern of its own, because here a '>' stands between the type and the parenthesis.
    const std::regex static_cast_form(R"(static_cast<\s*help_topic\s*>\s*\(\s*(\d+)\s*\))");
    std::set<unsigned> found;
    // The tests are not in this list, so topic numbers made up for a test need no help text.
    const char* folders[] = {"platform", "datafile", "screen", "forms", "files", "viewers", "frontend", "setup"};
    for (const char* folder : folders) {
        const fs::path root = fs::path(MUVO_SOURCE_DIR) / folder;
        // The directory iterator would throw for a folder that does not exist.
        if (!fs::exists(root)) continue;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            const std::string ext = item.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            // The matches point into this string, so it has to be a named variable that outlives
            // the loop over them.
            const std::string text = file_bytes(item.path().string());
            for (const std::regex* re : {&declared, &cast, &static_cast_form}) {
                for (auto m = std::sregex_iterator(text.begin(), text.end(), *re); m != std::sregex_iterator(); ++m) {
                    const unsigned number = static_cast<unsigned>(std::stoul((*m)[1].str()));
                    if (number == 0) continue;  // 0: no topic of its own
                    // The set keeps each number once, while the list of places gets an entry for
                    // each match, for use in the failure message.
                    found.insert(number);
                    where->push_back(item.path().string() + ": " + (*m)[0].str());
                }
            }
        }
    }
    return found;
}

TEST_F(shipped_help, defines_every_topic_named_in_the_code) {
    std::vector<std::string> where;
    const std::set<unsigned> used = topics_in_code(&where);
    // Two known numbers show that the search works. With a wrong path or a broken pattern the set
    // would be empty and the loop below would pass without checking anything.
    EXPECT_TRUE(used.count(440)) << "the text viewer's topic should be found";
    EXPECT_TRUE(used.count(999)) << "the file-too-large topic should be found";
    for (unsigned t : used) {
        bool defined = false;
        topic(t, &defined);
        if (!defined) {
            std::string places;
            for (const auto& w : where)
                if (w.find(std::to_string(t)) != std::string::npos) places += "\n  " + w;
            ADD_FAILURE() << "topic " << t << " is used but not in help/muvo_help.txt:" << places;
        }
    }
}

TEST_F(shipped_help, every_topic_leads_to_the_contents_and_the_contents_to_every_topic) {
    std::map<unsigned, std::vector<unsigned>> refs;
    // Goes through all numbers up to the highest in the file and skips the gaps in the index.
    for (unsigned t = 1; t <= highest(); ++t) {
        bool defined = false;
        const help_entry e = topic(t, &defined);
        if (!defined) continue;
        for (int i = 0; i < e.reference_count; ++i) refs[t].push_back(e.references[i].topic);
        char title[help_text_columns + 1];
        help_title(e.text, title, help_text_columns);
        EXPECT_GT(std::strlen(title), 0u) << "topic " << t;
    }
    // The walk below starts at the contents, so going on without its references would only report
    // every other topic as unreachable.
    ASSERT_TRUE(refs.count(contents_topic));
    for (const auto& [t, targets] : refs) {
        if (t == contents_topic) continue;
        EXPECT_NE(std::find(targets.begin(), targets.end(), contents_topic), targets.end())
            << "topic " << t << " has no reference to the contents";
    }
    // Everything can be found from the contents.
    std::set<unsigned> seen{contents_topic};
    std::vector<unsigned> todo{contents_topic};
    // The topics refer to each other in circles. A target goes on the list only when it is first
    // added to the seen set, so the walk comes to an end. Target 0 closes the help and is no
    // topic.
    while (!todo.empty()) {
        const unsigned t = todo.back();
        todo.pop_back();
        // Looking up a topic without references adds an empty entry to the map. Such a topic is
        // already in the seen set, so the check after the walk still passes for it.
        for (unsigned target : refs[t])
            if (target && seen.insert(target).second) todo.push_back(target);
    }
    for (const auto& [t, targets] : refs) EXPECT_TRUE(seen.count(t)) << "topic " << t << " cannot be reached";
}

}  // namespace

// The facts of this copy stand in for a "{this copy}" line, and only for a whole line.
TEST(help_fill_in, replaces_whole_lines_within_the_buffer) {
    struct fill_case {
        const char* facts;
        const char* text;
        std::string expected;
    };
    // Longer than a whole record, to show that the inserted facts are cut to fit.
    const std::string long_facts(5000, 'x');
    // Facts may have several lines, and the marker may be the last line without a newline. With
    // other words before or after it, the marker stays as it is, and without facts nothing is
    // replaced. The long case keeps one byte less than the record size, for the NUL.
    const fill_case cases[] = {
        {"Settings: /home/me/.config/muvora/MUVO.DAT", "First start\n{this copy}\nmore",
         "First start\nSettings: /home/me/.config/muvora/MUVO.DAT\nmore"},
        {"A\nB", "T\n{this copy}", "T\nA\nB"},
        {"A", "T\nsee {this copy} here\n{this copy}x", "T\nsee {this copy} here\n{this copy}x"},
        {nullptr, "T\n{this copy}", "T\n{this copy}"},
        {long_facts.c_str(), "T\n{this copy}", ("T\n" + long_facts).substr(0, help_record_size - 1)},
    };
    for (const fill_case& c : cases) {
        help_entry entry;
        std::snprintf(entry.text, sizeof entry.text, "%s", c.text);
        // Set before the call, because help_fill_in takes the facts from this global and not from
        // an argument.
        help_this_copy = c.facts;
        help_fill_in(entry);
        EXPECT_EQ(entry.text, c.expected) << c.text;
    }
    // The global would otherwise still point at a string of this test after the test has ended.
    help_this_copy = nullptr;
}

// Sorting of the current directory list.
#include "files/dir_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/support/temp_drives.h"

namespace {

// Builds dir_list from names; a trailing backslash marks a directory ("MAPS\").
void make_list(const std::vector<std::string>& names) {
    // Freeing first lets a case loop call this repeatedly. The free also resets the head to null,
    // so an empty set of names gives an empty list.
    dir_free(dir_list);
    dir_entry** tail = &dir_list;
    for (const std::string& n : names) {
        auto* e = new dir_entry{};
        // The root entry is spelled "\" alone. It must keep its backslash, or it would become an
        // entry with an empty name.
        bool dir = !n.empty() && n.back() == '\\' && n != "\\";
        std::string name = dir ? n.substr(0, n.size() - 1) : n;
        // The entry was zeroed by its initializer, so copying one byte less than the field leaves
        // a terminator even when a long name is cut.
        strncpy(e->name, name.c_str(), sizeof e->name - 1);
        e->attribute = (dir || n == "\\" || n == "..") ? 0x10 : 0;
        *tail = e;
        tail = &e->next;
    }
}

// Reverses make_list: a directory gets its trailing backslash back, while "\" and ".." stay bare,
// so input and expected tables use one notation.
std::vector<std::string> list_names() {
    std::vector<std::string> out;
    for (const dir_entry* e = dir_list; e != nullptr; e = e->next)
        out.push_back(std::string(e->name) +
                      ((e->attribute & 0x10) && strcmp(e->name, "\\") != 0 && strcmp(e->name, "..") != 0 ? "\\" : ""));
    return out;
}

class DirSort : public ::testing::Test {
protected:
    void TearDown() override {
        // sort_sign is a global that the comparators read. Without the reset, a descending case
        // would turn the order of the next test around.
        sort_sign = 1;
        dir_free(dir_list);
    }
};

TEST_F(DirSort, Orders) {
    using names = std::vector<std::string>;
    // Directories lead in ascending order, and the sign flips that grouping as well as the names.
    // By extension, a name without one counts as the highest: NOEXT follows B.ZIP ascending and
    // precedes it descending. The null comparator row expects directories first, then names.
    struct {
        dir_compare cmp;
        int sign;
        names in;
        names out;
    } cases[] = {
        {cmp_by_name,
         1,
         {"ZED.MAP", "MAPS\\", "ABC.TXT", "ARC\\", "ABC"},
         {"ARC\\", "MAPS\\", "ABC", "ABC.TXT", "ZED.MAP"}},
        {nullptr, 1, {"B", "A\\", "A"}, {"A\\", "A", "B"}},
        // Descending puts files first, too.
        {cmp_by_name, -1, {"ZED.MAP", "MAPS\\", "ABC.TXT", "ARC\\"}, {"ZED.MAP", "ABC.TXT", "MAPS\\", "ARC\\"}},
        // Bytes compare unsigned: 0x80 sorts after 'Z'.
        {cmp_by_name,
         1,
         {"\x80"
          "X",
          "ZZ"},
         {"ZZ",
          "\x80"
          "X"}},
        {cmp_by_ext, -1, {"E1L1.000", "E1L1.002", "E1L1.001"}, {"E1L1.002", "E1L1.001", "E1L1.000"}},
        {cmp_by_ext, 1, {"B.ZIP", "NOEXT", "A.MAP", "OLD\\"}, {"OLD\\", "A.MAP", "B.ZIP", "NOEXT"}},
        {cmp_by_ext, -1, {"B.ZIP", "NOEXT", "A.MAP", "OLD\\"}, {"NOEXT", "B.ZIP", "A.MAP", "OLD\\"}},
        // Root and parent stay on top, whatever the order.
        {cmp_by_name, 1, {"\\", "..", "Z\\", "A.MAP", "B\\"}, {"\\", "..", "B\\", "Z\\", "A.MAP"}},
        {cmp_by_name, -1, {"\\", "..", "Z\\", "A.MAP", "B\\"}, {"\\", "..", "A.MAP", "Z\\", "B\\"}},
        // Without the root entry first, ".." is an ordinary directory.
        {cmp_by_name, 1, {"X\\", ".."}, {"..", "X\\"}},
        {cmp_by_name, 1, {"\\"}, {"\\"}},
        {cmp_by_name, 1, {}, {}},
    };
    for (const auto& c : cases) {
        make_list(c.in);
        sort_sign = c.sign;
        dir_sort(c.cmp);
        EXPECT_EQ(list_names(), c.out);
    }
}

TEST_F(DirSort, ExtensionTiesCompareEqual) {
    make_list({"B.MAP", "A.MAP", "NOEXT", "OTHER"});
    EXPECT_EQ(cmp_by_ext(dir_list, dir_list->next), 0);
    EXPECT_EQ(cmp_by_ext(dir_list->next->next, dir_list->next->next->next), 0);
    EXPECT_LT(cmp_by_ext(dir_list, dir_list->next->next), 0);
    // The comparator applies the sign itself, so the same pair changes from negative to positive
    // without dir_sort being involved.
    sort_sign = -1;
    EXPECT_GT(cmp_by_ext(dir_list, dir_list->next->next), 0);
}

TEST_F(DirSort, SubdirectoryListingKeepsPseudoEntriesFirst) {
    temp_tree tree;
    tree.write("MAPS/ZZ.MAP", "z");
    tree.write("MAPS/AA.MAP", "a");
    tree.mkdir("MAPS/SUB");
    mount_drives("C=" + tree.root());
    // Five entries: the two pseudo entries, two files and SUB.
    ASSERT_EQ(dir_read(&dir_list, "C:\\MAPS\\", "*.*", dir_class_all), 5);
    sort_sign = -1;
    dir_sort(cmp_by_name);
    EXPECT_EQ(list_names(), (std::vector<std::string>{"\\", "..", "ZZ.MAP", "AA.MAP", "SUB\\"}));
}

// A comparator that answers at random must not make the sort leave the list or lose entries.
int erratic(const dir_entry* a, const dir_entry* b) {
    // The fixed start value makes the sequence of answers repeatable, and unsigned arithmetic
    // makes the overflow well defined.
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    (void)a;
    (void)b;
    return static_cast<int>((state >> 16) % 3) - 1;
}

TEST_F(DirSort, InconsistentComparatorKeepsEveryEntry) {
    std::vector<std::string> in;
    for (int i = 0; i < 200; ++i) in.push_back("F" + std::to_string(i));
    make_list(in);
    dir_sort(erratic);
    auto out = list_names();
    // The resulting order means nothing here, so both sides are sorted and compared as sets of
    // names.
    std::sort(out.begin(), out.end());
    std::sort(in.begin(), in.end());
    EXPECT_EQ(out, in);
}

}  // namespace

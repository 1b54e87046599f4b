// The 8.3 names of one directory's entries: the alias forms once a form's hash values are all
// taken, their stability as names come, and a stop asked for on the way.
#include "platform/host_dir.h"

#include "platform/dos_files.h"
#include "platform/drives.h"
#include "tests/unit/support/temp_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// "user map 000017.map" and so on: all of one three-letter stem and extension.
std::string colliding(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "user map %06d.map", i);
    return buf;
}

std::vector<std::string> colliding_names(int count) {
    std::vector<std::string> r;
    for (int i = 0; i < count; ++i) r.push_back(colliding(i));
    return r;
}

// Host name -> 8.3 name, as a listing of these names (in any order) gets them.
std::map<std::string, std::string> named(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    host_listing l;
    for (auto& n : names) l.entries.push_back({n, ""});
    l.facts.resize(l.entries.size());
    EXPECT_TRUE(host_assign_short_names(l));
    std::map<std::string, std::string> r;
    for (auto& e : l.entries) r[e.host_name] = e.short_name;
    return r;
}

// How many names take each alias form, told by the digits after "~".
std::vector<size_t> per_form(const std::map<std::string, std::string>& names) {
    std::vector<size_t> r(dos_alias_forms);
    for (auto& [host, dos] : names) {
        const size_t tilde = dos.find('~'), dot = dos.find('.');
        r[dot - tilde - 1 - 4]++;
    }
    return r;
}

TEST(AliasForms, LaterFormsOnceEveryValueIsTaken) {
    struct row {
        int names;
        std::vector<size_t> per_form;
        std::map<std::string, std::string> some;  // expected aliases; stored paths rely on them
    } rows[] = {
        {65536, {65536, 0, 0, 0}, {{colliding(0), "USE~9132.MAP"}, {colliding(65535), "USE~D549.MAP"}}},
        {65537, {65536, 1, 0, 0}, {{colliding(0), "USE~9132.MAP"}, {colliding(65536), "US~D813E.MAP"}}},
        {70000, {65536, 4464, 0, 0}, {{colliding(0), "USE~9132.MAP"}, {colliding(69999), "USE~D070.MAP"}}},
    };
    for (const row& r : rows) {
        const auto names = named(colliding_names(r.names));
        EXPECT_EQ(per_form(names), r.per_form) << r.names;
        std::set<std::string> distinct;
        for (auto& [host, dos] : names) {
            distinct.insert(dos);
            EXPECT_TRUE(dos_valid_83(dos)) << dos;
        }
        EXPECT_EQ(distinct.size(), names.size()) << r.names;
        for (auto& [host, dos] : r.some) EXPECT_EQ(names.at(host), dos) << host;
    }
}

TEST(AliasForms, ACollisionInTheLaterFormTakesTheNextFreeValue) {
    const auto names = named(colliding_names(70000));
    // Names sent to the second form whose own aliases there are the same: the first in byte order
    // keeps it, the next takes another of that form.
    std::map<std::string, std::string> first_with;  // own second-form alias -> host name
    int pairs = 0;
    for (auto& [host, dos] : names) {
        if (dos.find('~') != 2) continue;
        const std::string own = dos_alias_in_form(host, 1);
        auto [it, fresh] = first_with.emplace(own, host);
        if (fresh) continue;
        ++pairs;
        EXPECT_EQ(names.at(it->second), own) << it->second;
        EXPECT_NE(dos, own) << host;
        EXPECT_EQ(dos.substr(0, 3), "US~") << host;
    }
    EXPECT_GT(pairs, 0) << "the table holds names that collide in both forms";
}

// Own aliases are kept whatever comes; a name told apart from another keeps its alias as names of
// other stems come, and as names of its own stem come after it in byte order that are told apart
// themselves.
TEST(AliasForms, NamesAddedLaterLeaveEveryAliasAsItWas) {
    const auto before = named(colliding_names(70000));
    std::set<std::string> owned;  // aliases held by names as their own
    for (auto& [host, dos] : before)
        if (dos == dos_alias(host)) owned.insert(dos);
    std::vector<std::string> more = colliding_names(70000);
    for (const char* n : {"other name.map", "USER.MAP", "a.txt", "user map.txt"}) more.push_back(n);
    int of_the_stem = 0;
    for (int i = 900000; of_the_stem < 3; ++i)
        if (owned.count(dos_alias(colliding(i)))) {
            more.push_back(colliding(i));
            ++of_the_stem;
        }
    const auto after = named(more);
    for (auto& [host, dos] : before) ASSERT_EQ(after.at(host), dos) << host;
}

bool stop_now() { return true; }
int checks = 0;
bool count_and_go_on() { return ++checks, false; }

TEST(AliasForms, NamingStopsWhenTheProgramIsAskedToEnd) {
    host_listing l;
    for (auto& n : colliding_names(300000)) l.entries.push_back({n, ""});
    l.facts.resize(l.entries.size());
    host_dir_set_stop_hook(count_and_go_on);
    EXPECT_TRUE(host_assign_short_names(l));
    EXPECT_GT(checks, 0) << "the long loop looks";
    host_dir_set_stop_hook(stop_now);
    errno = 0;
    EXPECT_FALSE(host_assign_short_names(l));
    EXPECT_EQ(errno, EINTR);
    host_dir_set_stop_hook(nullptr);
}

TEST(AliasForms, AStoredAliasOfTheLaterFormFindsItsFile) {
    temp_tree t;
    t.mkdir("FRAMES");
    for (int i = 0; i < 65537; ++i) {
        const int fd = ::open(t.host("FRAMES/" + colliding(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    mount_drives("C=" + t.root());
    std::string stored;
    ASSERT_TRUE(host_to_dos(t.host("FRAMES/" + colliding(65536)), stored));
    EXPECT_EQ(stored, "C:\\FRAMES\\US~D813E.MAP");
    // A name added through the services, and one behind their back.
    const int h = dos_creat("C:\\FRAMES\\user map 700000.map");
    ASSERT_GE(h, 0);
    dos_close(h);
    t.write("FRAMES/user map 800000.map", "x");
    std::string host;
    ASSERT_TRUE(dos_to_host(stored.c_str(), host));
    EXPECT_EQ(host, t.host("FRAMES/" + colliding(65536)));
}

}  // namespace

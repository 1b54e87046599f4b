#pragma once
// Reading one host directory as DOS lists it, and the 8.3 names of its entries. Internal to the
// platform (tests aside): code above it sees DOS paths only.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/freshness.h"

// One listed entry of a host directory: its host name and the 8.3 name it is listed under.
struct host_dir_entry {
    std::string host_name;
    std::string short_name;
};

// What the host said of a listed entry when its directory was read (links followed).
struct host_entry_facts {
    uint32_t mode = 0;  // st_mode
    int64_t size = 0;
    int64_t mtime = 0;  // seconds
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;  // st_nlink
};
host_entry_facts host_facts_of(const struct stat& st);

// The listed entries of a directory in byte order of their host names (pseudo filesystems,
// dangling links, links to an ancestor and what is neither file nor directory left out; empty for a directory on a pseudo filesystem), with
// the facts of each. Shared, so a search under way keeps it while the cache moves on.
struct host_listing {
    std::vector<host_dir_entry> entries;
    std::vector<host_entry_facts> facts;  // one per entry
    // Every entry is listed under its own short form (dos_short_form): then a new name whose form
    // no entry holds, or the loss of an entry, leaves every other name as it is.
    bool own_forms = true;
};

// Drops the entries `gone` names (by index) from a listing, its facts with them, in one pass.
template <class Gone> void host_listing_drop(host_listing& l, Gone gone) {
    size_t kept = 0;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        if (gone(i)) continue;
        if (kept != i) {
            l.entries[kept] = std::move(l.entries[i]);
            l.facts[kept] = l.facts[i];
        }
        ++kept;
    }
    l.entries.resize(kept);
    l.facts.resize(kept);
}

// A listing as read at one moment, with what tells later whether the directory is still as read
// (the rules of freshness.h).
struct host_dir_reading : listing_stamp {
    std::shared_ptr<host_listing> data;
};

// Reads `dir`, whose struct stat the caller has just taken. False with errno set when it cannot
// be read (EINTR when the program was asked to end meanwhile, see host_dir_stop_asked).
bool host_dir_read(const std::string& dir, const struct stat& dir_stat, host_dir_reading& out);

// Whether the program was asked to end (SIGHUP, SIGTERM, SIGINT) and its way out has not begun:
// the long loops of reading a directory and naming its entries then stop, so that the program
// comes to its next key wait, where it ends. Tests set a hook of their own (null: the terminal's
// word).
bool host_dir_stop_asked();
void host_dir_set_stop_hook(bool (*hook)());

char dos_upper_char(char c);
std::string dos_upper(const std::string& s);
// Whether an upper-case name is a valid DOS 8.3 name.
bool dos_valid_83(const std::string& upper_name);
// The alias a host name is listed under when it is no valid 8.3 name, or another name of its
// directory equal but for case comes first: made of that name alone (the first characters, "~",
// four hex digits of a hash of the whole name, the first three characters after the last dot:
// "MYD~3F2A.MAP"), so other names coming and going never change it. Only names of one directory
// with the same alias (a hash collision) are told apart, in byte order of the host names: the later
// ones take the next free hash values, and once all 65,536 are taken the later forms, each with
// one letter fewer and one hex digit more ("MY~3F2A1.MAP", "M~3F2A1C.MAP", "~3F2A1C0.MAP"), the
// name's own value first. A name that finds even the last form full is not listed.
std::string dos_alias(const std::string& host_name);
constexpr int dos_alias_forms = 4;
// The name's own alias in form 0 (dos_alias) .. dos_alias_forms - 1.
std::string dos_alias_in_form(const std::string& host_name, int form);
// The name a host name is listed under unless its directory holds another that comes first: its
// upper-case form when that is a valid 8.3 name, else its alias.
std::string dos_short_form(const std::string& host_name);
// Gives the entries of a listing (in byte order of their host names) their 8.3 names, in time
// linear in their number. False (errno EINTR) when the program was asked to end meanwhile: the
// names are then incomplete.
bool host_assign_short_names(host_listing& listing);
std::string host_join(const std::string& dir, const std::string& name);

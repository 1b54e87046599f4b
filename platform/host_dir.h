#pragma once
// Reading one host directory as DOS lists it, and the 8.3 names of its entries. Internal to the
// platform (tests aside): code above it sees DOS paths only.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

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

// A listing as read at one moment, with what tells later whether the directory is still as read.
struct host_dir_reading {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};    // the directory's, when read
    timespec read_at{};  // real time of the reading
    std::shared_ptr<host_listing> data;
};

// Reads `dir`, whose struct stat the caller has just taken. False with errno set when it cannot
// be read.
bool host_dir_read(const std::string& dir, const struct stat& dir_stat, host_dir_reading& out);
// Whether a reading still tells the truth about the directory now described by `dir_stat`: the
// same directory, unchanged since, and read well after its last change (a change later in the same
// timestamp tick would leave the time as it was).
bool host_dir_reading_holds(const host_dir_reading& r, const struct stat& dir_stat);
// The same for a reading the platform kept up to date through its own changes (its `mtime` the
// directory's after the last of them): it holds while the directory is unchanged since and that
// change is recent. Once the change has settled it is read again, once, to see whatever else may
// have come in the same timestamp tick.
bool host_dir_kept_reading_holds(const host_dir_reading& r, const struct stat& dir_stat);

char dos_upper_char(char c);
std::string dos_upper(const std::string& s);
// Whether an upper-case name is a valid DOS 8.3 name.
bool dos_valid_83(const std::string& upper_name);
// The alias a host name is listed under when it is no valid 8.3 name, or another name of its
// directory equal but for case comes first: made of that name alone (the first characters, "~",
// four hex digits of a hash of the whole name, the first three characters after the last dot:
// "MYD~3F2A.MAP"), so other names coming and going never change it. Only names of one directory
// with the same alias (a hash collision) are told apart, in byte order of the host names.
std::string dos_alias(const std::string& host_name);
// The name a host name is listed under unless its directory holds another that comes first: its
// upper-case form when that is a valid 8.3 name, else its alias.
std::string dos_short_form(const std::string& host_name);
// Gives the entries of a listing (in byte order of their host names) their 8.3 names.
bool host_assign_short_names(host_listing& listing);
std::string host_join(const std::string& dir, const std::string& name);

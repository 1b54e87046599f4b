#pragma once
// Takes members out of a ZIP package into memory, without unpacking anything on disk: the preview
// reads the first map of a package this way. Stored and deflated members are read, each checked
// against its CRC-32 whole, even when only its start is wanted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/zip_directory.h"

// The members of the ZIP at a DOS path, in central directory order. False with the reason
// otherwise ("not a zip package", "damaged package: its directory is cut short").
bool zip_list_members(const char* dos_path, std::vector<zip_entry>& members, std::string& reason);

// Puts at most `limit` bytes of the first member stored under `name` (any case) into `bytes`.
// False with the reason otherwise ("no README.TXT in the package", "damaged package: README.TXT
// fails its CRC check"), `bytes` cleared.
bool zip_read_member(const char* dos_path, const char* name, size_t limit, std::vector<uint8_t>& bytes,
                     std::string& reason);

// Finds the first member whose name ends in `ext` (".MAP", any case), reads it as zip_read_member
// does and puts its stored name into `name`.
bool zip_first_member(const char* dos_path, const char* ext, size_t limit, std::vector<uint8_t>& bytes,
                      std::string& name, std::string& reason);

// A package opened once for its directory and then read member by member (the map library
// takes a map, its release text, CON files and art headers from one package this way).
class zip_package {
public:
    // Opens the package and reads its directory; failed() and reason() tell why not, as
    // zip_list_members would.
    explicit zip_package(const char* dos_path);
    ~zip_package();
    zip_package(const zip_package&) = delete;
    zip_package& operator=(const zip_package&) = delete;

    bool failed() const { return !reason_.empty(); }
    const std::string& reason() const { return reason_; }
    const std::vector<zip_entry>& members() const;
    // One member of members(), read and checked as zip_read_member reads it.
    bool read(const zip_entry& member, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) const;

private:
    struct open_file;
    std::unique_ptr<open_file> file_;
    std::string reason_;
};

// The same on a package held in memory.
bool zip_list_members_bytes(const void* data, size_t size, std::vector<zip_entry>& members, std::string& reason);
bool zip_read_member_bytes(const void* data, size_t size, const char* name, size_t limit, std::vector<uint8_t>& bytes,
                           std::string& reason);

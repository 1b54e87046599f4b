#include "platform/program_drive.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=PROGRAM_DRIVE";

namespace {

const char* kind_name(drive_kind kind) {
    switch (kind) {
    case drive_kind::removable: return "removable";
    case drive_kind::remote: return "remote";
    case drive_kind::subst: return "subst";
    case drive_kind::fixed: break;
    }
    return "fixed";
}

std::string program_directory() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string dir(buf, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? "" : dir.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

bool drives_cover_program(std::string* given) {
    if (given) given->clear();
    if (!dos_program_path().empty()) return true;
    const std::string dir = program_directory();
    // A drive list separates entries by ';' and the kind by ','.
    if (dir.empty() || dir.find_first_of(";,") != std::string::npos) return false;
    const std::vector<drive_info> drives = drives_all();
    char letter = 0;
    for (char l = 'Z'; l >= 'D' && letter == 0; --l) {
        bool used = false;
        for (const drive_info& d : drives) used = used || d.letter == l;
        if (!used) letter = l;
    }
    if (letter == 0) return false;
    std::string list;
    for (const drive_info& d : drives) list += std::string(1, d.letter) + "=" + d.root + "," + kind_name(d.kind) + ";";
    list += std::string(1, letter) + "=" + dir;
    if (drives_set(list) == 0 || dos_program_path().empty()) return false;
    setenv("MUVO_DRIVES", list.c_str(), 1);
    if (given) *given = std::string(1, letter) + ": (" + dir + ")";
    return false;
}

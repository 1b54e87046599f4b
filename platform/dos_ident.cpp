#include "platform/dos_ident.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DOS_IDENT";

int dos_identify(const char* dos_path, dos_ident* ident) {
    std::string host;
    bool exists = false;
    struct stat st;
    bool have_stat = false;
    if (!dos_resolve_stat_keep(dos_path, host, nullptr, nullptr, &exists, &st, &have_stat)) return -1;
    if (!exists) {
        errno = ENOENT;
        return -1;
    }
    if (!have_stat) return -1;  // errno from the host's stat
    if (ident) {
        ident->device = static_cast<uint64_t>(st.st_dev);
        ident->inode = static_cast<uint64_t>(st.st_ino);
    }
    return 0;
}

#include "platform/dos_ident.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DOS_IDENT";

int dos_identify(const char* dos_path, dos_ident* ident) {
    std::string host;
    bool exists = false;
    if (!dos_resolve(dos_path, host, nullptr, nullptr, &exists)) return -1;
    if (!exists) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return -1;
    if (ident) {
        ident->device = static_cast<uint64_t>(st.st_dev);
        ident->inode = static_cast<uint64_t>(st.st_ino);
    }
    return 0;
}

#include "platform/dos_ident.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/drives_host.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=DOS_IDENT";

int dos_identify(const char* dos_path, dos_ident* ident, std::shared_ptr<const dos_resolution>* resolved,
                 const dos_resolution* near) {
    auto r = std::make_shared<dos_resolution>();
    const unsigned want = resolve_stat | resolve_names;
    if (!(near ? dos_resolve_near(*near, dos_path, *r, want) : dos_resolve(dos_path, *r, want))) return -1;
    if (!r->exists) {
        errno = ENOENT;
        return -1;
    }
    if (!r->have_stat) return -1;  // errno from the host's stat
    if (ident) {
        ident->device = static_cast<uint64_t>(r->st.st_dev);
        ident->inode = static_cast<uint64_t>(r->st.st_ino);
    }
    if (resolved) *resolved = std::move(r);
    return 0;
}

#include "platform/dos_links.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/drives.h"
#include "platform/drives_host.h"

int dos_remove_links(const char* dos_dir) {
    std::string host;
    if (!dos_to_host(dos_dir, host)) return -1;
    DIR* dir = ::opendir(host.c_str());
    if (!dir) return -1;
    int removed = 0;
    while (dirent* e = ::readdir(dir)) {
        // The entry's type in the listing spares a stat of each file; only a file system that
        // does not give it needs one.
        if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        struct stat st;
        const bool link = e->d_type == DT_LNK ||
            (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
        if (link && ::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    if (removed > 0) host_dir_forget(host);
    return removed;
}

// A trailing slash would make lstat follow the link, so it is stripped first; a lone / stays.
bool dos_is_link(const char* dos_path) {
    std::string host;
    if (!dos_to_host(dos_path, host)) return false;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

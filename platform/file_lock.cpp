#include "platform/file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=FILE_LOCK";

namespace {

// The host directory of the file a DOS path names, through a link to where its target lies.
bool host_dir_of(const char* dos_path, std::string& dir) {
    std::string host;
    if (dos_path == nullptr || !dos_to_host(dos_path, host)) return false;
    char real[PATH_MAX];
    if (realpath(host.c_str(), real) != nullptr) host = real;
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos) return false;
    dir = host.substr(0, slash == 0 ? 1 : slash);
    return true;
}

int open_lock_file(const std::string& path) {
    // Never through a link, so the lock cannot create or hold a file elsewhere.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    int fd = open(path.c_str(), flags | O_RDWR | O_CREAT, 0600);
    // A lock file the user may only read still serves: flock needs no write access.
    if (fd < 0 && errno == EACCES) {
        fd = open(path.c_str(), flags | O_RDONLY);
        if (fd < 0 && errno == ENOENT) errno = EACCES;  // it could not be made: the directory's fault
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

}  // namespace

dos_file_lock::dos_file_lock(const char* dos_path, const char* lock_name, int wait_ms) {
    std::string dir;
    if (!host_dir_of(dos_path, dir)) {
        error_ = errno != 0 ? errno : ENOENT;
        return;
    }
    const int fd = open_lock_file((dir == "/" ? "" : dir) + "/" + lock_name);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    for (int waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= wait_ms) break;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    error_ = errno;
    close(fd);
}

dos_file_lock::~dos_file_lock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

file_stamp dos_file_stamp(const char* dos_path) {
    file_stamp s;
    std::string host;
    struct stat st;
    if (dos_path == nullptr || !dos_to_host(dos_path, host) || stat(host.c_str(), &st) != 0) return s;
    s.valid = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.seconds = st.st_mtim.tv_sec;
    s.nanoseconds = st.st_mtim.tv_nsec;
    return s;
}

private_files::private_files(bool active) : active_(active) {
    if (active_) old_ = umask(077);
}

private_files::~private_files() {
    if (active_) umask(old_);
}

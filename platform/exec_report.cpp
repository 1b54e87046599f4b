/*
 * Passes one raw int through a pipe, the parent blocking until it arrives or the pipe closes.
 */
#include "platform/exec_report.h"

#include <unistd.h>

#include <cerrno>

void report_exec_failure(int fd) {
    int e = errno;
    (void)!::write(fd, &e, sizeof e);
    ::_exit(127);
}

// The parent's own write end is closed first, or read would never see end of file after a
// successful exec.
int read_exec_report(int report[2]) {
    ::close(report[1]);
    int e = 0;
    ssize_t n;
    do n = ::read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == static_cast<ssize_t>(sizeof e) ? e : 0;
}

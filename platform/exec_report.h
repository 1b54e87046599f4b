#pragma once
// How a forked child tells its parent that exec failed: a close-on-exec pipe carries its errno;
// the pipe closing without a word means the program started.

// The child's side, after a failed exec: writes errno and ends the child.
[[noreturn]] void report_exec_failure(int fd);

// The parent's side (closes both ends): 0 when the program was started, else the child's errno.
int read_exec_report(int report[2]);

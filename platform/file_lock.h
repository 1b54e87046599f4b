#pragma once
// Advisory locks that let two running copies take turns at one file, and a stamp that tells
// whether a file changed since it was last seen.
#include <sys/types.h>

#include <string>

// An exclusive lock on a lock file in the directory of the file at a DOS path (a link is followed
// to the file it names). The lock file is created when missing and never replaced or read, so
// whatever it holds does no harm, and the file beside it may be replaced while the lock is held.
// Waits at most `wait_ms` for another holder. The lock ends with the object, or with the process
// (a killed holder leaves none behind).
class dos_file_lock {
public:
    dos_file_lock(const char* dos_path, const char* lock_name, int wait_ms = 10000);
    ~dos_file_lock();
    dos_file_lock(const dos_file_lock&) = delete;
    dos_file_lock& operator=(const dos_file_lock&) = delete;

    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }  // the errno when not held

private:
    int fd_ = -1;
    int error_ = 0;
};

// Device, inode, size and modification time of a file: a replace (a new inode) or a write (a new
// time) changes it. `valid` is false when the file does not exist.
struct file_stamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const file_stamp&) const = default;
};
file_stamp dos_file_stamp(const char* dos_path);

// While it lives, files the program creates are for its user alone (mode 0600, 0700): the
// per-user settings are written so.
class private_files {
public:
    explicit private_files(bool active);
    ~private_files();
    private_files(const private_files&) = delete;
    private_files& operator=(const private_files&) = delete;

private:
    bool active_;
    mode_t old_ = 0;
};

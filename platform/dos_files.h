#pragma once
// DOS file and directory services on top of the host. Every path argument is a DOS path (see
// drives.h). Results: 0 (or a handle, a count) on success, -1 on failure with errno set to the
// host's error number, so strerror() gives the system's message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

enum : uint8_t {
    dos_attr_readonly = 0x01,
    dos_attr_hidden = 0x02,
    dos_attr_system = 0x04,
    dos_attr_volume = 0x08,
    dos_attr_directory = 0x10,
    dos_attr_archive = 0x20,
};

struct dos_find_state;  // private to the platform
struct dos_resolution;  // what resolving a path found (dos_identify), private to the platform

// The DOS find record.
struct dos_find_t {
    uint8_t attrib = 0;
    uint16_t time = 0;   // packed DOS time
    uint16_t date = 0;   // packed DOS date
    int32_t size = 0;    // clamped to 32 bits
    char name[13] = {};  // 8.3 name, upper case, as DOS lists it
    std::shared_ptr<dos_find_state> state;
};

// Find first / next: `pattern` is a DOS path whose last component may hold * and ?. Hidden, system
// and directory entries are found only when `attrib` asks for them; "." and ".." come first in a
// subdirectory; then the entries in byte order of their host names. -1 with errno ENOENT when
// nothing (more) matches, ENOTDIR/ENOENT when the directory does not exist.
int dos_findfirst(const char* pattern, unsigned attrib, dos_find_t* found);
int dos_findnext(dos_find_t* found);
// dos_findfirst of `mask` (a name with * and ?) in the directory that dos_identify resolved, so a
// walk that identifies each directory before searching it resolves the path once. When anything
// was changed through the services in between, the path is resolved again.
int dos_findfirst_in(const dos_resolution& dir, const char* mask, unsigned attrib, dos_find_t* found);

// Handles. `oflags` is O_RDONLY, O_WRONLY or O_RDWR (fcntl.h), optionally with O_CREAT|O_TRUNC.
// As on DOS: a directory cannot be opened (EISDIR), a read-only file not for writing (EACCES).
// Only regular files open: a FIFO, socket or device is refused by its type (ENXIO) before it is
// opened, and opened without waiting where it came meanwhile. Links are followed.
int dos_open(const char* path, int oflags);
// An error in words, as the user reads it: a refused FIFO or device is no lack of a device.
const char* dos_error_text(int error);
int dos_creat(const char* path);  // create or truncate, read/write
// A new file that no entry of that name precedes: EEXIST for any entry there, a link included
// (nothing is written through one). `private_file`: readable by its owner only.
int dos_creat_new(const char* path, bool private_file = false);
// Flushes the file's bytes to the disk (DOS "commit file"); the directory form flushes the names
// of a directory after a rename the recovery relies on.
int dos_commit(int handle);
int dos_commit_dir(const char* dir);
// An exclusive advisory lock held while the handle stays open (the file is made if needed); -1
// with EWOULDBLOCK while another handle, of this process or another, holds it.
int dos_lock(const char* path);
// The largest file this process, and the programs it starts, may write (EFBIG beyond); the limit
// before is returned, to be given back. UINT64_MAX: none.
uint64_t dos_file_size_limit(uint64_t bytes);
// Random bytes from the host.
int dos_random(void* buffer, size_t count);
// A new file for `path` (which must not exist) that has no name yet: it is written whole, then
// named by dos_name_new_file, so `path` never holds a part of it, and a run that ends first
// leaves nothing behind. -1 with errno where the host cannot make one (EOPNOTSUPP on file
// systems without unnamed files): write under a temporary name and dos_replace instead.
int dos_creat_unnamed(const char* path);
// Gives the file of dos_creat_unnamed (still open) the name `path`. -1 with errno: EEXIST when
// `path` has come to exist meanwhile (it is left alone), anything else when the host cannot name
// such files (later dos_creat_unnamed calls then fail at once).
int dos_name_new_file(int handle, const char* path);
long dos_read(int handle, void* buffer, size_t count);
long dos_write(int handle, const void* buffer, size_t count);
// Copies the rest of `in`, from its position, to `out` at its position inside the host's kernel
// (the bytes never pass through the program). The bytes copied when all of them were; -1 with
// errno when reading or writing failed; dos_copy_refused when the host cannot copy between these
// two files so (another file system, an old kernel) or nothing was there to copy: both positions
// are then where it stopped, and the caller reads and writes the rest.
constexpr long dos_copy_refused = -2;
long dos_copy_rest(int in, int out);
long dos_lseek(int handle, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
int dos_close(int handle);
int dos_getftime(int handle, uint16_t* date, uint16_t* time);
int dos_setftime(int handle, uint16_t date, uint16_t time);

// A buffered host stream on a DOS path (mode as fopen; binary: no line-end translation anywhere).
FILE* dos_fopen(const char* path, const char* mode);

int dos_unlink(const char* path);  // EACCES for a read-only file, as DOS; a link goes, not its file
// Never replaces: EEXIST when `to` exists, EXDEV across drives. A new name is stored upper case.
int dos_rename(const char* from, const char* to);
int dos_getattr(const char* path, unsigned* attrib);  // 0x10 for a directory
// Read-only bit -> write permission; a link is left as it is (its mode is not its own).
int dos_setattr(const char* path, unsigned attrib);
// What the entry itself is; a link is not followed (none: nothing there, or not resolvable).
enum class dos_entry_kind { none, file, directory, link, special };
dos_entry_kind dos_entry_of(const char* path);
// A directory, not a link, that this user owns: one the front end may have made and may empty.
bool dos_own_directory(const char* path);
// Puts `from` in place of `to` in one step (the host's atomic rename), whether or not `to` exists;
// both on one drive. For writing a file whole: the old one stays until the new one is complete.
int dos_replace(const char* from, const char* to);
// True when both DOS paths lead to one existing host file (device and inode: links, case, aliases).
bool dos_same_file(const char* a, const char* b);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);  // EBUSY for a drive root or a drive's current directory

// Current drive (1 = A) and per-drive current directories, as DOS keeps them. The host process's
// working directory always follows the current drive's current directory.
int dos_getdrive();
int dos_setdrive(int drive);  // -1 (ENODEV) when the drive is not mapped
// The current directory of a drive (0 = current, 1 = A) without drive and leading backslash, as DOS
// function 47h gives it ("GAMES\DUKE3D", "" for the root).
int dos_getcwd(int drive, char* buffer, size_t size);
// Changes the current directory of the path's drive (of the current drive without a drive letter);
// does not change the current drive.
int dos_chdir(const char* path);

// Free bytes of a drive (0 = current, 1 = A).
int dos_diskfree(int drive, uint64_t* free_bytes);
// Free bytes of the file system a directory is on (which need not be its drive root's: a mount).
int dos_dirfree(const char* dos_dir, uint64_t* free_bytes);
// Device control 0x4408: 0 removable, 1 fixed, -1 (errno ENODEV) invalid drive.
int dos_ioctl_removable(int drive);
// Device control 0x4409: the DX word (remote 0x1000, substituted 0x8000; local drives, substituted
// ones included, also 0x0800: they answer 0x4408); -1 (ENODEV) for an invalid drive.
int dos_ioctl_remote(int drive, uint16_t* dx);

// Today and the free memory figure.
void dos_getdate(int* year, int* month, int* day);
long dos_free_memory();
void dos_set_free_memory(long bytes);  // tests lower it

// Packed DOS dates and times from host time (local), clamped to 1980-01-01 .. 2107-12-31.
uint16_t dos_pack_date(int year, int month, int day);
uint16_t dos_pack_time(int hour, int minute, int second);
void dos_time_from_host(long long unix_seconds, uint16_t* date, uint16_t* time);

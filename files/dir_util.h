#pragma once
// DOS paths, 8.3 wildcard masks and directory lists.
//
// Paths are DOS paths (drive letter and colon, backslashes, 8.3 names). Results are built in work
// buffers of `path_buf_size` characters; a result that does not fit there or in the caller's buffer
// fails (-1) and leaves the caller's buffer unchanged, so nothing is ever written past an array.
// The array overloads pass the array's size; callers with a plain pointer pass the size themselves.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t path_buf_size = 128;  // work buffers, terminating NUL included

// One listed file or directory. Allocated zero-filled, one record per entry, freed by dir_free.
struct dir_entry {
    char name[13];  // as DOS lists it: upper case, dot included
    int32_t size;
    uint8_t attribute;   // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory
    uint16_t time;       // packed DOS time
    uint16_t date;       // packed DOS date
    uint16_t dir_index;  // index of the entry's directory part in the directory table
    uint8_t selection;   // mask-marking bits: 1 when read with a wildcard mask, 2 otherwise
    uint16_t display;    // colour class set by the picker's read hook
    dir_entry* next;
};

// The current list: the one the picker shows and dir_sort sorts. dir_free of this list clears it.
extern dir_entry* dir_list;

// --- Path operations (in place on caller buffers) ---

// Appends a backslash unless the path ends with one; "" becomes "\". -1 when there is no room.
int path_add_slash(char* path, size_t size);
// Removes one trailing backslash ("E:\" becomes "E:").
void path_strip_slash(char* path);
// Appends `ext` (".MAP") when the file name has no extension. -1 when there is no room.
int path_default_ext(char* path, size_t size, const char* ext);
// Completes a name part from a default mask: "" takes the default, a name with a dot stays, a bare
// name gets the default's extension. -1 when the default is longer than 12 characters, when
// neither has a dot, or when there is no room.
int mask_merge(const char* default_mask, char* name, size_t size);
// Removes every ".." component; -1 (path unchanged) when one would climb above the root.
int path_resolve_dots(char* path);
// Makes the path absolute and upper case, with the drive's current directory inserted where the
// path is relative; anything after a blank inside the path is dropped. -1 (path unchanged) for an
// invalid drive, an unreadable current directory, a climb above the root or a result too long.
int path_full(char* path, size_t size);
// path_full of a copy of `path`, split into directory part (drive and directory, ending in a
// backslash) and name part (possibly empty). Either output may be null. -1 when path_full fails or
// a part does not fit its output.
int path_split(const char* path, char* dir, size_t dir_size, char* name, size_t name_size);
// Find first with the given search attributes: 0 when nothing matches, else the found attribute
// byte ORed with 0x100.
unsigned file_exists(const char* path, unsigned search_attrib);
// Removes the current directory of the current drive (with its backslash) from the front of the
// path. -1 only when the current directory cannot be read.
int path_make_relative(char* path);
// The full form of a settings field (88 bytes) in `work`; the field itself takes it when it fits.
// An empty field is left empty (its full form, the current directory, is only used for the
// computation). False when the path has no full form.
bool make_full(char* field, char (&work)[path_buf_size]);
// `path` expressed from the directory of `base`, as short as possible: relative when below that
// directory or an ancestor below the root, else full. `path` and `base` are 88-byte settings
// fields; both are rewritten into their full upper-case form (an empty field stays empty).
void relative_path(char* path, char* base, std::string& out);

// file_locate flags and results.
enum : unsigned {
    locate_allow_dir = 0x01,   // a name with drive or directory is accepted (and placed anyway)
    locate_try_as_is = 0x02,   // an existing file under the name unchanged is taken as it is
    locate_allow_wild = 0x04,  // wildcards are accepted
};
enum : int {
    locate_ok = 0,
    locate_has_dir = -1,   // rejected: drive or directory part (also: result too long)
    locate_has_wild = -2,  // rejected: wildcards
    locate_no_dir = -3,    // placed without a directory (no program directory known)
};
// Places a file name in the program's own directory.
int file_locate(char* name, size_t size, unsigned flags);

// The program's own path as DOS passed it; file_locate places names beside it. Until set, it is
// the platform's dos_program_path(). An empty text means DOS passed none.
void set_own_program_path(const char* path);
const char* own_program_path();

// The settings' directory, for MUVO.DAT and what is kept beside it: the one set at start (an
// installed copy keeps its settings per user), else the program's own directory. A DOS path
// ending in a backslash, or "" when neither is known (the current directory is meant then).
void set_settings_directory(const char* dos_dir);
std::string settings_directory();
// Whether the settings' directory was set: settings per user, written for the user alone.
bool settings_per_user();

// Copies `src` into `dst` of `size` bytes; false (dst untouched) when it does not fit or dst is null.
bool copy_fits(char* dst, size_t size, const char* src);
// Whether the file name's extension (from its last dot, the dot included) is `ext`, in any case;
// .MAP / .ZIP for the two that follow.
bool has_extension(const char* path, const char* ext);
bool is_map_file(const char* path);
bool is_zip_file(const char* path);

// --- Masks ---

// Compiles a mask such as *.MAP into the module's one compiled mask; 1 when it has wildcards.
int mask_compile(const char* mask);
// 0 when the (upper-case) name matches the compiled mask, 1 when it does not.
int mask_match(const char* name);
// The compiled mask as 11 characters in name-and-extension form (for tests and diagnostics).
const char* mask_pattern();

// --- Directory lists ---

// dir_read attribute classes; the low byte is also the DOS search attribute.
enum : unsigned {
    dir_class_plain = 0x100,
    dir_class_readonly = 0x01,
    dir_class_hidden = 0x02,
    dir_class_system = 0x04,
    dir_class_dirs = 0x10,
    dir_class_all = 0x117,
    dir_class_files = 0x107,
};

// Appends the matching entries of one directory to the list at *head. `path` names the directory
// and a mask ("E:\MAPS\*.MAP"), completed from `default_mask`. Subdirectories (when asked for)
// are not filtered by the mask, and a subdirectory listing begins with the pseudo entries "\"
// (the root) and "..". Returns the number of entries added, -1 when the path cannot be split.
int dir_read(dir_entry** head, const char* path, const char* default_mask, unsigned classes);
// ORs `bits` (and 0x01 for a mask with wildcards) into the selection of every entry matching a
// mask of the list ("*.map *.zip", separated by blanks, commas or semicolons). -1 when a mask has
// 13 or more characters (masks before it stay marked); a null list does nothing.
int dir_mark_masks(dir_entry* list, const char* masks, uint8_t bits);
// Removes and frees every entry whose selection & bits equals value & bits; directories only when
// mode is 1.
void dir_prune(dir_entry** head, uint8_t bits, uint8_t value, int mode);
// Directory part plus name of an entry. -1 and "" when its directory is unknown or it does not fit.
int entry_full_path(const dir_entry* entry, char* out, size_t size);
// Frees the list and the whole directory table.
void dir_free(dir_entry* list);

// The list state (directory table and current list) detached, so another listing can be read and
// freed meanwhile. dir_state_save leaves an empty state; it gives null (and detaches nothing) when
// memory is short. dir_state_restore frees whatever the bracketed work left and reattaches.
struct dir_state;
dir_state* dir_state_save();
void dir_state_restore(dir_state* saved);

// --- Array overloads ---

template <size_t N> int path_add_slash(char (&path)[N]) { return path_add_slash(path, N); }
template <size_t N> int path_default_ext(char (&path)[N], const char* ext) { return path_default_ext(path, N, ext); }
template <size_t N> int mask_merge(const char* default_mask, char (&name)[N]) {
    return mask_merge(default_mask, name, N);
}
template <size_t N> int path_full(char (&path)[N]) { return path_full(path, N); }
template <size_t D> int path_split(const char* path, char (&dir)[D]) { return path_split(path, dir, D, nullptr, 0); }
template <size_t D, size_t M> int path_split(const char* path, char (&dir)[D], char (&name)[M]) {
    return path_split(path, dir, D, name, M);
}
template <size_t N> int file_locate(char (&name)[N], unsigned flags) { return file_locate(name, N, flags); }
template <size_t N> int entry_full_path(const dir_entry* entry, char (&out)[N]) {
    return entry_full_path(entry, out, N);
}

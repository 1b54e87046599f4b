// DOS paths, 8.3 wildcard masks and directory lists.
#include "files/dir_util.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos_files.h"
#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=DIR_UTIL";

dir_entry* dir_list = nullptr;

namespace {

// The compiled mask: 8 name and 3 extension characters, blanks for empty positions, '?' for any.
char compiled[12] = "           ";
bool compiled_wild = false;

// The distinct directory parts of all entries read since the last dir_free. A slot may be null
// when its string could not be copied; its entries then have no full path.
char** table = nullptr;
// Entries refer to this table by index, not by pointer, so realloc may move it freely. The indices
// hold until free_table empties it.
int table_count = 0;

std::string own_path;
// A flag of its own, because an empty own_path is a valid setting and must not fall back to the
// platform's path.
bool own_path_set = false;
std::string settings_dir;  // set_settings_directory; empty: beside the program

// Caps a caller's size at that of the work buffers, so a path written by path_full or file_locate
// also fits those buffers when the caller's array is larger.
size_t limit(size_t size) { return size < path_buf_size ? size : path_buf_size; }

// The file name part: after the last backslash (or the drive's colon).
const char* name_part(const char* path) {
    // A colon counts only as the second character: "E:GAME.MAP" gives "GAME.MAP". A path that ends
    // in a backslash gives an empty name, never null.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || (*p == ':' && p == path + 1)) name = p + 1;
    return name;
}

bool is_wild(const char* text) { return strpbrk(text, "*?") != nullptr; }

// Finds or adds a directory part in the table; -1 when the table cannot grow.
int table_index(const char* dir) {
    for (int i = 0; i < table_count; ++i)
        if (table[i] != nullptr && strcmp(table[i], dir) == 0) return i;
    if (table_count >= 0xFFFF) return -1;  // entries hold 16-bit indices
    // On failure realloc leaves the old block alive, so table takes the new pointer only after the
    // null test; otherwise the old strings would be lost.
    auto grown = static_cast<char**>(realloc(table, sizeof(char*) * (table_count + 1)));
    if (grown == nullptr) return -1;
    table = grown;
    // A failed copy still takes its slot, which keeps the index valid. The search above skips null
    // slots, so a later read of the same directory tries again in a new one.
    table[table_count] = strdup(dir);
    return table_count++;
}

void free_table() {
    for (int i = 0; i < table_count; ++i) free(table[i]);
    free(table);
    table = nullptr;
    table_count = 0;
}

void free_entries(dir_entry* list) {
    while (list != nullptr) {
        dir_entry* next = list->next;
        delete list;
        list = next;
    }
}

// Gives null when memory is short, and dir_read then leaves that entry out. The index must come
// from table_index, whose limit keeps the 16-bit cast lossless.
dir_entry* new_entry(const char* name, uint8_t attribute, int index) {
    auto* e = new (std::nothrow) dir_entry{};
    if (e == nullptr) return nullptr;
    memcpy(e->name, name, strnlen(name, sizeof e->name - 1));  // the record is zero-filled
    e->attribute = attribute;
    e->dir_index = static_cast<uint16_t>(index);
    return e;
}

}  // namespace

struct dir_state {
    char** table;
    int table_count;
    dir_entry* list;
};

// --- Path operations ---

int path_add_slash(char* path, size_t size) {
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '\\') return 0;
    // Counts the backslash and the NUL. A path that already ends in a backslash has returned by
    // now, so it succeeds even when it fills its buffer.
    if (n + 2 > size) return -1;
    path[n] = '\\';
    path[n + 1] = 0;
    return 0;
}

void path_strip_slash(char* path) {
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '\\') path[n - 1] = 0;
}

int path_default_ext(char* path, size_t size, const char* ext) {
    // Only the file name counts: a dot in a directory name is no extension. A last dot right after
    // another one belongs to "..".
    const char* name = name_part(path);
    const char* dot = strrchr(name, '.');
    // Any other dot counts as an extension, even a trailing one: "GAME." stays as it is.
    if (dot != nullptr && !(dot > name && dot[-1] == '.')) return 0;
    size_t n = strlen(path), e = strlen(ext);
    if (n + e + 1 > size) return -1;
    memcpy(path + n, ext, e + 1);
    return 0;
}

int mask_merge(const char* default_mask, char* name, size_t size) {
    if (strlen(default_mask) > 12) return -1;
    if (name[0] == 0) return copy_fits(name, size, default_mask) ? 0 : -1;
    if (strchr(name, '.') != nullptr) return 0;
    const char* ext = strchr(default_mask, '.');
    if (ext == nullptr) return -1;
    size_t n = strlen(name), e = strlen(ext);
    if (n + e + 1 > size) return -1;
    memcpy(name + n, ext, e + 1);
    return 0;
}

int path_resolve_dots(char* path) {
    // Work on a copy so that a failure leaves the caller's path as it was.
    std::string work(path);
    // Each round removes the first ".." together with the component before it. In "C:\A\B\..\X"
    // dots is 7, rest becomes 10 and prev is 4, which leaves "C:\A\X". In "C:\.." there is no
    // backslash before position 2, so the climb above the root fails.
    for (;;) {
        size_t dots = work.find("..");
        if (dots == std::string::npos) break;
        size_t rest = dots + 2;
        if (rest < work.size() && work[rest] == '\\') ++rest;
        if (dots < 2 || work[dots - 1] != '\\') return -1;
        size_t prev = work.rfind('\\', dots - 2);
        if (prev == std::string::npos) return -1;
        work = work.substr(0, prev + 1) + work.substr(rest);
    }
    memcpy(path, work.c_str(), work.size() + 1);  // never longer than the input
    return 0;
}

int path_full(char* path, size_t size) {
    const char* in = path;
    while (*in == ' ') ++in;
    int drive;
    // The range also takes in the few punctuation characters between 'Z' and 'a'. They give drive
    // numbers above 26, which the range test below rejects.
    if (in[0] >= 'A' && in[0] <= 'z' && in[1] == ':') {
        drive = toupper(static_cast<unsigned char>(in[0])) - 64;
        in += 2;
    } else {
        drive = dos_getdrive();
    }
    // A drive that does not exist fails even when the path is absolute.
    if (drive < 1 || drive > 26 || drive_get(drive) == nullptr) return -1;

    // The result grows in work and buf because `in` still points into the caller's path; path
    // itself is written only by the last copy_fits.
    std::string work;
    work += static_cast<char>(drive + 64);
    work += ':';
    // A relative path is put behind the drive's current directory: "maps" on E: in \GAME becomes
    // "E:\GAME\MAPS". When the current directory text is empty, "E:\" already ends in a backslash
    // and gets no second one.
    if (*in != '\\') {
        char cwd[path_buf_size];
        if (dos_getcwd(drive, cwd, sizeof cwd) != 0) return -1;
        work += '\\';
        work += cwd;
        if (work.back() != '\\') work += '\\';
    }
    const char* end = strchr(in, ' ');
    work.append(in, end != nullptr ? static_cast<size_t>(end - in) : strlen(in));
    if (work.size() >= path_buf_size) return -1;
    for (char& c : work) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    char buf[path_buf_size];
    memcpy(buf, work.c_str(), work.size() + 1);
    if (path_resolve_dots(buf) != 0) return -1;
    return copy_fits(path, limit(size), buf) ? 0 : -1;
}

int path_split(const char* path, char* dir, size_t dir_size, char* name, size_t name_size) {
    char work[path_buf_size];
    if (!copy_fits(work, sizeof work, path)) return -1;
    if (path_full(work, sizeof work) != 0) return -1;
    char* slash = strrchr(work, '\\');  // path_full always gives one after the colon
    const char* base = slash + 1;
    // Both sizes are tested before either output is written, so a failure leaves both as they
    // were. The ">=" keeps a place for the NUL.
    if (name != nullptr && strlen(base) >= name_size) return -1;
    if (dir != nullptr && static_cast<size_t>(base - work) >= dir_size) return -1;
    // The name first: dir may share its buffer with the input, never with name.
    if (name != nullptr) strcpy(name, base);
    if (dir != nullptr) {
        memcpy(dir, work, base - work);
        dir[base - work] = 0;
    }
    return 0;
}

unsigned file_exists(const char* path, unsigned search_attrib) {
    dos_find_t found;
    if (dos_findfirst(path, search_attrib, &found) != 0) return 0;
    // The extra bit keeps the result nonzero for a file whose attribute byte is 0.
    return found.attrib | 0x100u;
}

int path_make_relative(char* path) {
    char cwd[path_buf_size];
    int drive = dos_getdrive();
    if (dos_getcwd(drive, cwd, sizeof cwd) != 0) return -1;
    std::string prefix;
    prefix += static_cast<char>(drive + 64);
    prefix += ":\\";
    prefix += cwd;
    if (prefix.back() != '\\') prefix += '\\';
    // The comparison is case-sensitive, so the path should already be in the form path_full gives.
    // A path outside the current directory stays unchanged and still returns 0. The move includes
    // the NUL, and its ranges may overlap.
    if (strncmp(path, prefix.c_str(), prefix.size()) == 0)
        memmove(path, path + prefix.size(), strlen(path + prefix.size()) + 1);
    return 0;
}

namespace {
constexpr size_t field_size = 88;  // a path field of the settings
}  // namespace

bool make_full(char* field, char (&work)[path_buf_size]) {
    std::snprintf(work, sizeof work, "%s", field);
    if (path_full(work) != 0) return false;
    // A full form of 88 or more characters stays in work alone: the field keeps its old text and
    // the result is still true.
    if (field[0] != 0 && std::strlen(work) < field_size) std::strcpy(field, work);
    return true;
}

namespace {

bool starts_with(const char* text, const char* prefix, size_t n) { return std::strncmp(text, prefix, n) == 0; }

}  // namespace

void relative_path(char* path, char* base, std::string& out) {
    out.clear();
    if (path[0] == 0) return;
    char full[path_buf_size];
    if (!make_full(path, full)) {
        out = path;
        return;
    }
    char base_full[path_buf_size];
    char dir[path_buf_size];
    if (!make_full(base, base_full) || path_split(base_full, dir) != 0) {
        out = full;
        return;
    }
    size_t d = std::strlen(dir);
    if (starts_with(full, dir, d)) {
        out = full + d;
        return;
    }
    // Ancestors of the directory, nearest first, never the root ("C:\" is three characters).
    int up = 0;
    // Each round steps back to the previous backslash. With dir "C:\GAME\SAVE\" and full
    // "C:\GAME\MAPS\A.MAP", a goes from 12 to 7, the first 8 characters agree, and the result is
    // "..\MAPS\A.MAP".
    size_t a = d - 1;  // index of the directory's trailing backslash
    for (;;) {
        size_t prev = a;
        while (prev > 0 && dir[prev - 1] != '\\') --prev;
        if (prev == 0) break;
        a = prev - 1;  // the ancestor is dir[0..a], backslash included
        if (a < 3) break;
        ++up;
        if (!starts_with(full, dir, a + 1)) continue;
        // From "C:\A\B\C\", the ancestor "C:\A\" gives up = 2 and a = 4. As 6 >= 4, the loop ends
        // and the full path is used.
        if (static_cast<size_t>(3 * up) >= a) break;  // ..\ steps would not be shorter
        out.clear();
        for (int i = 0; i < up; ++i) out += "..\\";
        out += full + a + 1;
        return;
    }
    out = full;
}

void set_own_program_path(const char* path) {
    own_path = path != nullptr ? path : "";
    own_path_set = true;
}

const char* own_program_path() {
    // Until a path is set, each call asks the platform again and assigns own_path, so a pointer
    // from an earlier call should not be kept.
    if (!own_path_set) own_path = dos_program_path();
    return own_path.c_str();
}

void set_settings_directory(const char* dos_dir) {
    settings_dir = dos_dir != nullptr ? dos_dir : "";
    if (!settings_dir.empty() && settings_dir.back() != '\\') settings_dir += '\\';
}

bool settings_per_user() { return !settings_dir.empty(); }

std::string settings_directory() {
    if (!settings_dir.empty()) return settings_dir;
    const std::string own = own_program_path();
    const size_t slash = own.rfind('\\');
    // The cut keeps the backslash, so a file name can be appended directly.
    return slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
}

int file_locate(char* name, size_t size, unsigned flags) {
    const char* file = name_part(name);
    bool has_dir = file != name;
    if (is_wild(file) && !(flags & locate_allow_wild)) return locate_has_wild;

    std::string own = own_program_path();
    // This comes before the directory test, so an existing file is accepted with its directory
    // even without locate_allow_dir. The search attributes also let hidden, system and read-only
    // files and directories count as existing. Without a known program path, the name is tried as
    // it is whatever the flags say.
    if (((flags & locate_try_as_is) || own.empty()) && file_exists(name, 0x17) != 0) return locate_ok;
    if (!(flags & locate_allow_dir) && has_dir) return locate_has_dir;

    size_t slash = own.rfind('\\');
    // Built apart because file points into name. With own path "C:\GAME\PLAY.EXE", "D:\X\A.DAT"
    // becomes "C:\GAME\A.DAT"; with no program directory only "A.DAT" is left, and the result is
    // locate_no_dir.
    std::string placed = slash != std::string::npos ? own.substr(0, slash + 1) + file : std::string(file);
    if (placed.size() >= limit(size)) return locate_has_dir;
    memcpy(name, placed.c_str(), placed.size() + 1);
    return slash != std::string::npos ? locate_ok : locate_no_dir;
}

bool copy_fits(char* dst, size_t size, const char* src) {
    // The length is known before anything is written, so a refusal leaves dst alone. The two
    // ranges must not overlap.
    size_t n = strlen(src);
    if (dst == nullptr || n >= size) return false;
    memcpy(dst, src, n + 1);
    return true;
}

bool has_extension(const char* path, const char* ext) {
    const char* dot = strrchr(name_part(path), '.');
    return dot != nullptr && strcasecmp(dot, ext) == 0;
}

bool is_map_file(const char* path) { return has_extension(path, ".MAP"); }
bool is_zip_file(const char* path) { return has_extension(path, ".ZIP"); }

// --- Masks ---

namespace {

// Compiles the mask's characters from i into positions from .. to - 1: a '*' fills the rest with
// '?' and stays for the caller to pass, the end (or, where it ends the part, a dot) fills blanks.
void compile_mask_part(const char* mask, size_t& i, int from, int to, bool dot_ends) {
    // i never moves past the mask's NUL, so once the mask has ended, the second part sees the same
    // end and fills with blanks.
    for (int pos = from; pos < to; ++pos) {
        char c = mask[i];
        if (c == 0 || (dot_ends && c == '.')) {
            compiled[pos] = ' ';
        } else if (c == '*') {
            compiled[pos] = '?';
            compiled_wild = true;
        } else {
            compiled[pos] = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (c == '?') compiled_wild = true;
            ++i;
        }
    }
}

}  // namespace

int mask_compile(const char* mask) {
    compiled_wild = false;
    size_t i = 0;
    compile_mask_part(mask, i, 0, 8, true);
    if (mask[i] == '*') ++i;
    if (mask[i] == '.') ++i;
    compile_mask_part(mask, i, 8, 11, false);
    return compiled_wild ? 1 : 0;
}

int mask_match(const char* name) {
    size_t j = 0;
    for (int pos = 0; pos < 8; ++pos) {
        char p = compiled[pos];
        if (name[j] == 0 || name[j] == '.') {
            if (p != ' ' && p != '?') return 1;
        } else {
            if (p != '?' && p != name[j]) return 1;
            ++j;
        }
    }
    if (name[j] == '.')
        ++j;
    else if (name[j] != 0)
        return 1;
    for (int pos = 8; pos < 11; ++pos) {
        char p = compiled[pos];
        if (name[j] == 0) {
            if (p != ' ' && p != '?') return 1;
        } else {
            if (p != '?' && p != name[j]) return 1;
            ++j;
        }
    }
    return 0;
}

const char* mask_pattern() { return compiled; }

// --- Directory lists ---

int dir_read(dir_entry** head, const char* path, const char* default_mask, unsigned classes) {
    // New entries go behind those already in the list, so several calls can collect several
    // directories into one list.
    dir_entry** tail = head;
    while (*tail != nullptr) tail = &(*tail)->next;

    char dir[path_buf_size], name[path_buf_size];
    if (path_split(path, dir, sizeof dir, name, sizeof name) != 0) return -1;
    // A failed merge leaves the name as split, and the mask is then compiled from that text alone.
    mask_merge(default_mask != nullptr ? default_mask : "", name, sizeof name);
    bool all = strcmp(name, "*.*") == 0;

    // DOS is asked for everything, since its own filter would also drop subdirectories that the
    // mask must not affect; files are matched in the loop below.
    std::string pattern = std::string(dir) + "*.*";
    if (pattern.size() >= path_buf_size) return -1;
    int index = table_index(dir);
    if (index < 0) return -1;

    int added = 0;
    auto append = [&](dir_entry* e) {
        if (e == nullptr) return;
        *tail = e;
        tail = &e->next;
        ++added;
    };

    bool want_dirs = classes & dir_class_dirs;
    // A root such as "C:\" has exactly three characters and gets no pseudo entries, as there is
    // nothing above it.
    if (want_dirs && strlen(dir) > 3) {
        // The pseudo entries keep the directory's index so ".." has a full path.
        append(new_entry("\\", dos_attr_directory, index));
        append(new_entry("..", dos_attr_directory, index));
    }

    uint8_t selection = mask_compile(name) ? 1 : 2;
    bool want_files = classes & (dir_class_plain | 0x07);
    dos_find_t found;
    for (int rc = dos_findfirst(pattern.c_str(), classes & 0xFF, &found); rc == 0; rc = dos_findnext(&found)) {
        if (found.attrib & dos_attr_directory) {
            if (!want_dirs || found.name[0] == '.') continue;
        } else {
            if (!want_files) continue;
            if (!all && mask_match(found.name) != 0) continue;
            unsigned special = found.attrib & 0x07;
            // One shared bit is enough: a file that is both read-only and hidden is taken when
            // either class is asked for. A file with none of the three bits needs dir_class_plain.
            bool take = special == 0 ? (classes & dir_class_plain) != 0 : (special & classes) != 0;
            if (!take) continue;
        }
        dir_entry* e = new_entry(found.name, found.attrib, index);
        if (e != nullptr) {
            e->size = found.size;
            e->time = found.time;
            e->date = found.date;
            e->selection = selection;
        }
        append(e);
    }
    return added;
}

int dir_mark_masks(dir_entry* list, const char* masks, uint8_t bits) {
    if (masks == nullptr) return 0;
    const char* p = masks;
    for (;;) {
        while (*p == ' ') ++p;
        char mask[13];
        size_t n = 0;
        while (*p != 0 && *p != ' ' && *p != ',' && *p != ';') {
            if (n == 12) return -1;
            mask[n++] = *p++;
        }
        mask[n] = 0;
        // Two separators in a row give an empty mask, which is skipped.
        if (n > 0) {
            uint8_t mark = bits | (mask_compile(mask) ? 0x01 : 0);
            for (dir_entry* e = list; e != nullptr; e = e->next)
                if (mask_match(e->name) == 0) e->selection |= mark;
        }
        if (*p == 0) break;
        ++p;  // the separator
    }
    return 0;
}

void dir_prune(dir_entry** head, uint8_t bits, uint8_t value, int mode) {
    // link is the pointer that leads to the current entry, the head or a previous next. Removal
    // rewrites it and does not advance, so the first entry needs no special case. With bits 3 and
    // value 2, an entry with selection 2 goes and one with 1 stays.
    dir_entry** link = head;
    while (*link != nullptr) {
        dir_entry* e = *link;
        bool dir = e->attribute & dos_attr_directory;
        if ((e->selection & bits) == (value & bits) && (!dir || mode == 1)) {
            *link = e->next;
            delete e;
        } else {
            link = &e->next;
        }
    }
}

int entry_full_path(const dir_entry* entry, char* out, size_t size) {
    if (size > 0) out[0] = 0;
    if (entry == nullptr || entry->dir_index >= table_count || table[entry->dir_index] == nullptr) return -1;
    const char* dir = table[entry->dir_index];
    size_t d = strlen(dir), n = strlen(entry->name);
    if (d + n + 1 > size) return -1;
    memcpy(out, dir, d);
    memcpy(out + d, entry->name, n + 1);
    return 0;
}

// The table is shared by all lists, so freeing one list also takes the full paths from any other
// list still in use. A null list frees just the table.
void dir_free(dir_entry* list) {
    if (list == dir_list) dir_list = nullptr;
    free_entries(list);
    free_table();
}

dir_state* dir_state_save() {
    // Table and list move together because the entries' indices mean nothing without their own
    // table. The next dir_read starts a new table at index 0.
    auto* saved = new (std::nothrow) dir_state{table, table_count, dir_list};
    if (saved == nullptr) return nullptr;
    table = nullptr;
    table_count = 0;
    dir_list = nullptr;
    return saved;
}

void dir_state_restore(dir_state* saved) {
    if (saved == nullptr) return;
    free_entries(dir_list);
    free_table();
    table = saved->table;
    table_count = saved->table_count;
    dir_list = saved->list;
    delete saved;
}

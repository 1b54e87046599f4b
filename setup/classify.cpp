/*
 * Judges the files a drive walk meets and records the useful ones in setup_found: programs, maps,
 * map packages, texts and the game's group file. classify_file takes one directory entry and
 * decides by name first, opening the file just where the name leaves a question. Maps wanted only
 * by a port wait in port_maps until register_port_maps, which belongs after the walk, when the
 * recorded game is known. Group files go through judge_group, shared by consider_group and the
 * check of a newly found game; releases added with add_known_group must be in place before that.
 */
#include "setup/classify.h"

#include <fcntl.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "files/archive.h"
#include "files/dir_util.h"
#include "platform/drives.h"
#include "platform/program_kind.h"
#include "setup/found.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=CLASSIFY";

const char* const setup_patterns[setup_pattern_count] = {
    "DUKE3D.EXE", "BUILD.EXE", "EDIT.COM", "*.MAP", "*.FAQ", "*.TXT", "DN3DHELP.EXE", "BUILDHLP.EXE", "*.ZIP",
};

namespace {

// The game's group file must be the full one: the shareware group is smaller.
constexpr uint32_t full_group_size = 23000000;
constexpr int32_t text_min_size = 5000;    // exclusive
constexpr int32_t text_max_size = 200000;  // exclusive
constexpr int text_max_lines = 200;
constexpr int text_piece = 1023;  // longer lines are read in pieces, each counted as a line

const char* name_part(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// The map's version from its first four bytes (little-endian); 0 when it cannot be read.
uint32_t map_version(const char* path) {
    int handle = dos_open(path, O_RDONLY);
    if (handle < 0) return 0;
    unsigned char head[4] = {};
    long n = dos_read(handle, head, sizeof head);
    dos_close(handle);
    if (n != 4) return 0;
    return uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
}

// Maps of versions 8 and 9 seen so far: wanted only when the game recorded turns out a port.
struct port_map {
    std::string path, name;
    uint16_t date;
};
// Kept between calls of classify_file, because a map can turn up before the game that decides
// whether it is wanted.
std::vector<port_map> port_maps;

struct known_group {
    int64_t size;
    uint32_t crc;
    std::string name;
    bool full;
};

// The game's releases by size and CRC-32, as the source ports' own tables list them.
std::vector<known_group>& known_groups() {
    // Built on first use and extended by add_known_group, which may move the rows, so no reference
    // should be kept across it. Two rows share the size 44356548, so the size alone does not
    // identify a release.
    static std::vector<known_group> table = {
        {26524524, 0xBBC9CE44, "Duke Nukem 3D 1.3D", true},
        {26385383, 0xAA4F6A40, "Duke Nukem 3D (South Korean Censored)", true},
        {44356548, 0xFD3DCFF1, "Duke Nukem 3D: Atomic Edition", true},
        {44348015, 0xF514A6AC, "Duke Nukem 3D: Plutonium Pak", true},
        {44356548, 0x982AFE4A, "Duke Nukem 3D: 20th Anniversary World Tour", true},
        {9690241, 0x02F18900, "Duke Nukem 3D Shareware 0.99", false},
        {10429258, 0xA28AA589, "Duke Nukem 3D Shareware 1.0", false},
        {10442980, 0x912E1E8D, "Duke Nukem 3D Shareware 1.1", false},
        {11035779, 0x983AD923, "Duke Nukem 3D Shareware 1.3D", false},
        {10444391, 0xC5F71561, "Duke Nukem 3D Mac Demo", false},
    };
    return table;
}

// A cheap filter for judge_group: a file whose size is not listed cannot match a row, so its CRC
// need not be computed.
bool size_known(int64_t size) {
    for (const known_group& k : known_groups())
        if (k.size == size) return true;
    return false;
}

// The CRC-32 of the open file from its start; false when it cannot be read to the end.
bool file_crc(int handle, uint32_t& crc) {
    // Needed because judge_group has already moved the file position to the end to measure the
    // size.
    if (dos_lseek(handle, 0, SEEK_SET) != 0) return false;
    std::vector<unsigned char> buffer(1 << 20);
    uLong sum = crc32_z(0, nullptr, 0);
    for (;;) {
        const long n = dos_read(handle, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        sum = crc32_z(sum, buffer.data(), static_cast<size_t>(n));
    }
    crc = static_cast<uint32_t>(sum);
    return true;
}

// The name is appended directly, so directory has to end in a separator. A path that does not fit
// counts as no full group rather than being judged cut.
bool full_group_beside(const char* directory) {
    char path[160];
    if (std::snprintf(path, sizeof path, "%sDUKE3D.GRP", directory) >= int(sizeof path)) return false;
    return judge_group(path).full;
}

enum class program { none, game, map_editor, ascii_editor, editor_help, game_help };

// The result none also serves as a signal: a recorded game whose file name is not in this table is
// taken for a port by record_program and game_is_port.
program program_of(const char* name) {
    struct known {
        const char* name;
        program kind;
    };
    static const known programs[] = {
        {"DUKE3D.EXE", program::game},        {"BUILD.EXE", program::map_editor},
        {"EDIT.COM", program::ascii_editor},  {"BUILDHLP.EXE", program::editor_help},
        {"DN3DHELP.EXE", program::game_help},
    };
    for (const known& k : programs)
        if (strcasecmp(name, k.name) == 0) return k.kind;
    return program::none;
}

// What a source port is to the setup: EDuke32 or Raze the game, Mapster32 the map editor.
program port_program(const std::string& host) {
    switch (port_kind_by_name(host)) {
    case port_kind::eduke32:
    case port_kind::raze: return program::game;
    case port_kind::mapster32: return program::map_editor;
    case port_kind::none: break;
    }
    return program::none;
}

// A source port met by the drive walk: a host program without an extension.
program host_port_of(const char* path) {
    std::string host;
    if (!dos_to_host(path, host) || !host_executable(host) || program_kind_of(host) != program_kind::host)
        return program::none;
    return port_program(host);
}

void record_program(program kind, const char* directory, const char* path, uint16_t date) {
    found_file* slot = nullptr;
    found_pgm* user = nullptr;
    const char* user_name = nullptr;
    switch (kind) {
    case program::game: slot = &setup_found.game; break;
    case program::map_editor: slot = &setup_found.map_editor; break;
    case program::ascii_editor: slot = &setup_found.ascii_editor; break;
    case program::editor_help:
        slot = &setup_found.editor_help;
        user = &setup_found.user[1];
        user_name = "Build Help";
        break;
    case program::game_help:
        slot = &setup_found.game_help;
        user = &setup_found.user[0];
        user_name = "Duke Help";
        break;
    case program::none: return;
    }
    // A file of the same date does not replace the recorded one, so the first found stays. A game
    // must then have a full group file in its own directory, unless its name marks a port and a
    // group is already recorded.
    if (date <= slot->date) return;
    // A port finds a group file recorded elsewhere through the game directory.
    if (kind == program::game && !full_group_beside(directory) &&
        !(program_of(name_part(path)) == program::none && setup_found.group.path[0]))
        return;
    std::snprintf(slot->path, sizeof slot->path, "%s", path);
    slot->date = date;
    if (user) {
        std::snprintf(user->name, sizeof user->name, "%s", user_name);
        std::snprintf(user->path, sizeof user->path, "%s", path);
        user->start_dir = 0;
    }
    setup_found.write_flag = true;
    show_found(path);
}

void consider_text(const char* path, const dos_find_t* file) {
    // Cheap tests come first so that few files are read. Once the table is full, even a newer copy
    // of a listed text is ignored.
    if (setup_found.view_count >= found_view_count) return;
    if (!has_extension(file->name, ".TXT") && !has_extension(file->name, ".FAQ")) return;
    if (file->size <= text_min_size || file->size >= text_max_size) return;
    if (!text_about_game(path)) return;
    // Texts are matched by name without regard to directory or case: a newer copy replaces the
    // recorded path, an older or equally old one is dropped, so a name takes up one entry.
    for (int i = 0; i < setup_found.view_count; ++i) {
        found_file& view = setup_found.views[i];
        if (strcasecmp(name_part(view.path), file->name) != 0) continue;
        if (file->date > view.date) {
            std::snprintf(view.path, sizeof view.path, "%s", path);
            view.date = file->date;
            setup_found.write_flag = true;
            show_found(path);
        }
        return;
    }
    found_file& view = setup_found.views[setup_found.view_count++];
    std::snprintf(view.path, sizeof view.path, "%s", path);
    view.date = file->date;
    show_found(path);
}

}  // namespace

package_verdict judge_package(const char* path) {
    package_verdict verdict{};
    std::vector<const archive_entry*> entries;
    // The entries are gathered so that they can be walked in reverse. The pointers lead into the
    // archive's own list, so archive_free has to wait until the loop has finished.
    for (const archive_entry* e = archive_read(path, 0); e; e = e->next) entries.push_back(e);
    bool rejected = false;
    bool map_package = false;
    static const char* const program_extensions[] = {".c", ".cc", ".cpp", ".h", ".pas", ".asm", ".bas", ".exe", ".com"};
    // The list runs from the archive's last file to its first.
    for (auto it = entries.rbegin(); it != entries.rend() && !rejected; ++it) {
        const char* name = (*it)->name;
        for (const char* ext : program_extensions)
            if (has_extension(name, ext)) rejected = true;
        if (rejected) break;
        if (has_extension(name, ".MAP")) {
            map_package = true;
            // The first map met in the reverse walk, thus the last in the archive, names the
            // package. These fields may be filled even if a program file then rejects it, so
            // is_map_package has to be tested first.
            if (!verdict.map_name[0]) {
                std::snprintf(verdict.map_name, sizeof verdict.map_name, "%s", name);
                verdict.map_date = (*it)->date;
            }
        } else if (has_extension(name, ".CON")) {
            map_package = true;
        } else if (has_extension(name, ".ART") && strncasecmp(name, "TILES", 5) == 0) {
            map_package = true;
        }
    }
    archive_free();
    verdict.is_map_package = map_package && !rejected;
    return verdict;
}

bool text_about_game(const char* path) {
    FILE* in = dos_fopen(path, "r");
    if (!in) return false;
    int duke = 0, nukem = 0, three_d = 0;
    char piece[text_piece];
    for (int line = 0; line < text_max_lines; ++line) {
        size_t length = 0;
        int c = 0;
        while (length < sizeof piece && (c = std::getc(in)) != EOF) {
            piece[length++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
            if (c == '\n') break;
        }
        if (length == 0) break;
        std::string_view text(piece, length);
        // Each piece counts once however often the word occurs in it, so four lines with DUKE are
        // needed below, not four mentions in one.
        if (text.find("DUKE") != std::string_view::npos) ++duke;
        if (text.find("NUKEM") != std::string_view::npos) ++nukem;
        if (text.find("3D") != std::string_view::npos) ++three_d;
        if (c == EOF) break;
    }
    std::fclose(in);
    return duke > 3 && nukem > 0 && three_d > 0;
}

void classify_file(const char* directory, const dos_find_t* file) {
    if (file->attrib & dos_attr_directory) return;
    // A path that does not fit the settings could only be stored cut, naming something else.
    char path[found_path_size];
    int length = std::snprintf(path, sizeof path, "%s%s", directory, file->name);
    if (length < 0 || length >= int(sizeof path)) return;
    const char* name = file->name;

    if (has_extension(name, ".MAP")) {
        const uint32_t version = map_version(path);
        if (version == 7) register_map(path, name, file->date);
        if (version == 8 || version == 9) port_maps.push_back({path, name, file->date});
        return;
    }
    program kind = program_of(name);
    // Port programs are host files without an extension, so the path is resolved to the host just
    // for names without a dot.
    if (kind == program::none && !std::strchr(name, '.')) kind = host_port_of(path);
    if (kind != program::none) {
        record_program(kind, directory, path, file->date);
        return;
    }
    if (has_extension(name, ".ZIP")) {
        package_verdict verdict = judge_package(path);
        if (verdict.is_map_package) {
            // Registers the archive's own path under the name and date of the map inside. A
            // package of .CON or .ART files without a map falls back to the archive's name and
            // date.
            if (verdict.map_name[0])
                register_map(path, verdict.map_name, verdict.map_date);
            else
                register_map(path, name, file->date);
        }
        return;
    }
    consider_text(path, file);
}

group_verdict judge_group(const char* path) {
    group_verdict verdict;
    const int handle = dos_open(path, O_RDONLY);
    if (handle < 0) return verdict;
    char magic[12] = {};
    const long got = dos_read(handle, magic, sizeof magic);
    const long size = dos_lseek(handle, 0, SEEK_END);
    verdict.is_group = got == long(sizeof magic) && std::memcmp(magic, "KenSilverman", sizeof magic) == 0 && size > 0;
    uint32_t crc = 0;
    // The tests run from cheap to costly, so the whole file is read just when its signature and
    // size both fit.
    if (verdict.is_group && size_known(size) && file_crc(handle, crc)) {
        // No break here: with several equal rows the last one decides, so a row from
        // add_known_group overrides a built-in one.
        for (const known_group& k : known_groups())
            if (k.size == size && k.crc == crc) {
                verdict.full = k.full;
                verdict.release = k.name;
            }
    }
    dos_close(handle);
    // Fallback on size for a group with no matching row: 26000000 bytes counts as full, 11000000
    // does not.
    if (verdict.is_group && verdict.release.empty()) verdict.full = uint32_t(size) > full_group_size;
    return verdict;
}

void add_known_group(int64_t size, uint32_t crc, const char* name, bool full) {
    known_groups().push_back({size, crc, name, full});
}

bool consider_group(const char* path) {
    // The first full group recorded stays; later calls return false without opening the file.
    if (setup_found.group.path[0] || std::strlen(path) >= sizeof setup_found.group.path) return false;
    const group_verdict verdict = judge_group(path);
    if (!verdict.full) return false;
    std::snprintf(setup_found.group.path, sizeof setup_found.group.path, "%s", path);
    std::snprintf(setup_found.group_release, sizeof setup_found.group_release, "%s",
                  verdict.release.empty() ? "unknown release" : verdict.release.c_str());
    char shown[found_path_size + sizeof setup_found.group_release + 3];
    std::snprintf(shown, sizeof shown, "%s (%s)", path, setup_found.group_release);
    show_found(shown);
    return true;
}

bool game_is_port() {
    return setup_found.game.path[0] && program_of(name_part(setup_found.game.path)) == program::none;
}

// Registers nothing unless a port was recorded, and empties the list either way, so a new walk
// starts afresh.
void register_port_maps() {
    if (game_is_port())
        for (const port_map& m : port_maps) register_map(m.path.c_str(), m.name.c_str(), m.date);
    port_maps.clear();
}

// Unlike classify_file, accepts a port whatever its name looks like, with or without a dot.
void classify_port(const char* directory, const dos_find_t* file) {
    char path[found_path_size];
    const int length = std::snprintf(path, sizeof path, "%s%s", directory, file->name);
    if (length < 0 || length >= int(sizeof path)) return;
    std::string host;
    if (!dos_to_host(path, host) || program_kind_of(host) != program_kind::host) return;
    const program kind = port_program(host);
    if (kind != program::none) record_program(kind, directory, path, file->date);
}

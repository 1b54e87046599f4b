/*
 * Builds a list of the maps in loose files and zip packages below a set of folders, and keeps it
 * up to date without rereading files that have not changed. start loads the cached records and
 * queues the roots; step then works through two stacks, the files already found before the next
 * folder, until it returns false. Each file is matched with its cached record and read again only
 * on a difference. Records live by DOS path in files_; publish turns them into the sorted list
 * live_, and save writes them to the cache. start must come first, as the other calls rely on the
 * paths and art it sets.
 */
#include "frontend/library_index.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "files/art_file.h"
#include "files/con_words.h"
#include "files/dir_util.h"
#include "files/le_bytes.h"
#include "files/map_file.h"
#include "files/release_text.h"
#include "files/zip_member.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_walk.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=LIBRARY_INDEX";

// Counts the files really opened for their contents; one answered from the cache does not raise
// it.
unsigned long library_files_read = 0;

namespace {

constexpr size_t text_limit = 64 * 1024;  // of a release text read
constexpr size_t con_limit = 512 * 1024;  // of one CON file
constexpr int con_files_read = 16;        // CON files of one package looked at
// Bytes unpacked from one package in all (each member read is unpacked whole for its check): its
// maps, texts and CON files, and apart from them its art, so big art leaves the maps their share.
constexpr size_t package_budget = 32u << 20;
constexpr size_t art_budget = 64u << 20;
constexpr unsigned max_members = 100000;  // of one package's directory looked at

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, which a letter above 127
    // can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name after the last '/' or '\' of a member, and its extension in lower case.
std::string base_of(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
// The dot is kept and is looked for only after the last slash: "V1.0/README" gives "" and
// "MAPS/E1L1.MAP" gives ".map".
std::string ext_of(const std::string& name) {
    const std::string base = base_of(name);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? "" : lower(base.substr(dot));
}
// Only the last extension goes, so "E1L1.V2.MAP" gives "e1l1.v2". Texts and maps are paired by
// this.
std::string stem_of(const std::string& name) {
    const std::string base = base_of(name);
    const size_t dot = base.rfind('.');
    return lower(dot == std::string::npos ? base : base.substr(0, dot));
}

bool is_text_name(const std::string& name, bool in_package) {
    static const char* const exts[] = {".txt", ".asc", ".doc", ".faq", ".inf"};
    const std::string ext = ext_of(name);
    for (const char* e : exts)
        if (ext == e) return true;
    // In a package, names such as READ.ME or README with no known extension count as texts too. In
    // a folder only the listed extensions do.
    return in_package && (ext == ".me" || lower(base_of(name)).rfind("read", 0) == 0);
}

// A whole small file at a DOS path, at most `limit` bytes.
bool read_small_file(const std::string& dos_path, size_t limit, std::vector<uint8_t>& out, std::string& reason) {
    // A file longer than `limit` is cut there and still gives true, so a caller that must know
    // asks for one byte more than it accepts.
    out.clear();
    const int h = dos_open(dos_path.c_str(), O_RDONLY);
    if (h < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Sized by the file, not the limit: a limit is no reason to clear megabytes.
    const long end = dos_lseek(h, 0, SEEK_END);
    if (end < 0 || dos_lseek(h, 0, SEEK_SET) != 0) {
        reason = std::strerror(errno);
        dos_close(h);
        return false;
    }
    limit = std::min(limit, static_cast<size_t>(end));
    out.resize(limit);
    size_t have = 0;
    while (have < limit) {
        const long n = dos_read(h, out.data() + have, limit - have);
        if (n < 0) {
            reason = std::strerror(errno);
            dos_close(h);
            out.clear();
            return false;
        }
        // The file may have become shorter since it was measured; what was read is then the
        // result, and the final resize drops the unused tail.
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    dos_close(h);
    out.resize(have);
    return true;
}

// The CRC-32 ZIP records for a member: a map file's hash matches the same map in a package.
uint32_t crc_of(const void* data, size_t size) {
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(data), size));
}

void add_problem(library_entry& e, const std::string& what) {
    if (!e.problem.empty()) e.problem += "; ";
    e.problem += what;
}

// The header facts and the verdict of a map's bytes.
void judge_map(library_entry& e, const std::vector<uint8_t>& bytes, const tile_set& art, const tile_set* brought,
               const std::string& eduke32_command) {
    map_data map;
    std::string reason;
    if (!map_read_bytes(bytes.data(), bytes.size(), map, reason)) {
        // Even a map that cannot be read may show its version, the little-endian number in its
        // first four bytes: 07 00 00 00 gives 7. Other data tends to give a number outside 0 to
        // 99, as "MZ" and two zero bytes give 23117, and is recorded as 0.
        if (bytes.size() >= 4) e.version = static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
        if (e.version < 0 || e.version > 99) e.version = 0;
        add_problem(e, reason);
        e.verdict = "cannot be read";
        return;
    }
    e.version = map.version;
    e.sectors = static_cast<int>(map.sectors.size());
    e.walls = static_cast<int>(map.walls.size());
    e.sprites = static_cast<int>(map.sprites.size());
    map_verdict_input in;
    in.version = e.version;
    in.sectors = e.sectors;
    in.walls = e.walls;
    in.sprites = e.sprites;
    in.tiles = map_tiles_used(map);
    in.installed = &art;
    // Null for a loose map file, which brings no art of its own.
    in.brought = brought;
    in.eduke32_command = eduke32_command;
    const map_verdict v = map_verdict_of(in);
    e.plays = v.plays;
    e.verdict = v.text;
}

void apply_text(library_entry& e, const std::vector<uint8_t>& text) {
    release_fields f;
    std::string reason;
    if (!release_text_read(text.data(), text.size(), f, reason)) {
        // A text that cannot be parsed leaves title and author as they were and does not touch the
        // map's verdict.
        add_problem(e, reason);
        return;
    }
    e.title = f.title;
    e.author = f.author;
}

std::vector<library_entry> read_map_file(const std::string& dos_path, const std::string& companion_dos,
                                         const tile_set& art) {
    library_entry e;
    e.dos_path = dos_path;
    std::vector<uint8_t> bytes;
    std::string reason;
    // The extra byte tells a map of exactly the largest size from one that was cut: only the
    // latter comes back longer than map_max_bytes.
    if (!read_small_file(dos_path, map_max_bytes + 1, bytes, reason)) {
        add_problem(e, reason);
        e.verdict = "cannot be read";
        return {e};
    }
    // A cut map gets no hash, since the CRC of its first part would not be that of the map.
    if (bytes.size() <= map_max_bytes) {
        e.hash = crc_of(bytes.data(), bytes.size());
        e.map_bytes = static_cast<uint32_t>(bytes.size());
    }
    judge_map(e, bytes, art, nullptr, "");
    if (!companion_dos.empty()) {
        std::vector<uint8_t> text;
        if (read_small_file(companion_dos, text_limit, text, reason))
            apply_text(e, text);
        else
            add_problem(e, "release text: " + reason);
    }
    return {e};
}

// A budget counts what the directory says a member unpacks to: a member that unpacks to more
// fails its read at that size.
bool take_budget(const zip_entry& m, size_t& budget) {
    // Compared before subtracting, as an unsigned budget would wrap round. A refused member costs
    // nothing: with 2 MiB left, one of 3 MiB is turned away and a later one of 1 MiB still fits.
    if (m.size > budget) return false;
    budget -= static_cast<size_t>(m.size);
    return true;
}

// At most `limit` bytes of a member the budget allows; else false with why not.
bool read_limited(const zip_package& zip, const zip_entry& m, size_t limit, size_t& budget, std::vector<uint8_t>& bytes,
                  std::string& reason) {
    // The member's full unpacked size is charged even when `limit` is smaller, and it is not given
    // back when the read fails.
    if (!take_budget(m, budget)) {
        // Capped because thousands takes a long, while the size in the directory may be larger.
        reason = m.name + " unpacks to " + thousands(static_cast<long>(std::min<uint64_t>(m.size, LONG_MAX))) +
            " bytes, more than is read of one package";
        return false;
    }
    return zip.read(m, limit, bytes, reason);
}

// The package's own art: the tile ranges of its TILESnnn.ART members.
void read_package_art(const zip_package& zip, tile_set& brought) {
    size_t budget = art_budget;
    for (const zip_entry& m : zip.members()) {
        const std::string base = lower(base_of(m.name));
        if (ext_of(base) != ".art" || base.rfind("tiles", 0) != 0) continue;
        std::vector<uint8_t> head;
        std::string reason;
        if (!take_budget(m, budget) || !zip.read(m, 16, head, reason) || head.size() < 16) continue;
        const auto at = [&](int i) { return static_cast<int32_t>(le32(head.data() + i)); };
        // Of the 16 header bytes, offset 0 must hold 1, and offsets 8 and 12 hold the first and
        // last tile. 2048 and 2303 add that range; a negative first tile, a reversed pair or a
        // last tile above 32767 adds nothing.
        if (at(0) == 1 && at(8) >= 0 && at(8) <= at(12) && at(12) <= 32767) brought.add_range(at(8), at(12));
    }
}

// The first EDuke32-only command of the package's CON files.
std::string package_con_command(const zip_package& zip, size_t& budget) {
    int looked = 0;
    for (const zip_entry& m : zip.members()) {
        if (ext_of(m.name) != ".con" || looked >= con_files_read) continue;
        // Counted before the read, so a CON file that is refused or damaged uses up one of the 16
        // places as well.
        ++looked;
        std::vector<uint8_t> text;
        std::string reason;
        if (!read_limited(zip, m, con_limit, budget, text, reason)) continue;
        std::string word = con_first_eduke32_command(reinterpret_cast<const char*>(text.data()), text.size());
        if (!word.empty()) return word;
    }
    return "";
}

// The release text for a map of the package: one named like the map, else the first text.
const zip_entry* package_text_for(const zip_package& zip, const std::string& map_name) {
    // With README.TXT, E1L1.MAP and E1L1.TXT in a package, E1L1.MAP gets E1L1.TXT although
    // README.TXT comes first. The result points into the package's member list, so it is good only
    // while `zip` lives; null means there is no text.
    const zip_entry* first = nullptr;
    for (const zip_entry& m : zip.members()) {
        if (!is_text_name(m.name, true)) continue;
        if (stem_of(m.name) == stem_of(map_name)) return &m;
        if (!first) first = &m;
    }
    return first;
}

std::vector<library_entry> read_package(const std::string& dos_path, const tile_set& art) {
    // Holds what all entries of the package share; each map starts from a copy of it.
    library_entry proto;
    proto.dos_path = dos_path;
    const zip_package zip(dos_path.c_str());
    if (zip.failed()) {
        add_problem(proto, zip.reason());
        proto.verdict = "cannot be read";
        return {proto};
    }
    std::vector<const zip_entry*> maps;
    for (size_t i = 0; i < zip.members().size() && i < max_members; ++i)
        if (ext_of(zip.members()[i].name) == ".map") maps.push_back(&zip.members()[i]);
    if (maps.empty()) {
        // The hidden entry is still returned: check_file takes a record without entries for a new
        // file, so an empty result would have the package opened again on each walk. publish
        // leaves it out of the list.
        proto.hidden = true;  // no map package
        return {proto};
    }
    // One budget serves CON files, maps and texts, in that order. Art and CON files are read
    // before the maps because every map's verdict depends on them.
    size_t budget = package_budget;
    tile_set brought;
    read_package_art(zip, brought);
    const std::string con_word = package_con_command(zip, budget);

    std::vector<library_entry> out;
    for (const zip_entry* m : maps) {
        library_entry e = proto;
        e.member = m->name;
        // The directory's CRC and size: an encrypted or unread map still finds its copies.
        e.hash = m->crc;
        // A size of 0 keeps an oversized map out of the search for copies in publish.
        e.map_bytes = m->size <= map_max_bytes ? static_cast<uint32_t>(m->size) : 0;
        std::vector<uint8_t> bytes;
        std::string reason;
        // Noted before read_limited, which lowers the budget: afterwards one could not tell a map
        // left out for its size ("not read") from one whose reading failed.
        const bool in_budget = m->size <= budget;
        if (read_limited(zip, *m, map_max_bytes, budget, bytes, reason)) {
            judge_map(e, bytes, art, &brought, con_word);
        } else {
            add_problem(e, reason);  // the zip reader's reasons name the member
            e.verdict = in_budget ? "cannot be read" : "not read";
        }
        // Looked up and read for each map, so a README shared by ten maps is charged to the budget
        // ten times.
        if (const zip_entry* t = package_text_for(zip, m->name)) {
            std::vector<uint8_t> text;
            if (read_limited(zip, *t, text_limit, budget, text, reason))
                apply_text(e, text);
            else
                add_problem(e, "release text: " + reason);
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Whether a host entry is a map file or a package, by its DOS name.
bool wanted(const host_walk_entry& e) {
    return !e.directory && (is_map_file(e.dos_name.c_str()) || is_zip_file(e.dos_name.c_str()));
}

// The release texts of a folder by stem: the first text file of each stem, for the maps beside them.
std::unordered_map<std::string, const host_walk_entry*> texts_by_stem(const host_walk_dir& dir) {
    // emplace keeps the entry already there, which makes the first text of a stem win. The
    // pointers lead into dir.entries, so `dir` must outlive the result unchanged.
    std::unordered_map<std::string, const host_walk_entry*> texts;
    for (const host_walk_entry& e : dir.entries)
        if (!e.directory && is_text_name(e.host_name, false)) texts.emplace(stem_of(e.host_name), &e);
    return texts;
}

}  // namespace

std::vector<library_entry> library_read_file(const std::string& dos_path, const std::string& companion_dos,
                                             const tile_set& art) {
    ++library_files_read;
    // A package takes its texts from its own members, so `companion_dos` counts only for a loose
    // map.
    return is_zip_file(dos_path.c_str()) ? read_package(dos_path, art) : read_map_file(dos_path, companion_dos, art);
}

// Splits at semicolons and trims spaces: "C:\MAPS; D:\NEW" gives "C:\MAPS\" and "D:\NEW\". Blank
// items and paths too long for the buffer are dropped.
std::vector<std::string> library_roots(const char* folders) {
    std::vector<std::string> roots;
    std::string item;
    auto take = [&] {
        size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
        if (a != std::string::npos) {
            char path[path_buf_size];
            if (copy_fits(path, sizeof path - 1, item.substr(a, b - a + 1).c_str())) {
                path_add_slash(path);
                roots.emplace_back(path);
            }
        }
        item.clear();
    };
    for (const char* p = folders; *p; ++p) {
        if (*p == ';')
            take();
        else
            item += *p;
    }
    // The last item has no semicolon after it, so it is taken here.
    take();
    // Drives are searched only when the setting is wholly empty. One that is not empty but names
    // no usable folder, such as ";", gives an empty list.
    if (!roots.empty() || folders[0] != '\0') return roots;
    // Drive numbers start at 1 for A:, so 25 ends at Y:, and drive 3 becomes 'A' + 3 - 1, which is
    // 'C'.
    for (int drive = 1; drive <= 25; ++drive) {
        uint16_t dx = 0;
        if (dos_ioctl_remote(drive, &dx) != 0 || (dx & 0x8000)) continue;
        if ((dx & 0x0800) && dos_ioctl_removable(drive) == 0) continue;
        roots.push_back(std::string(1, static_cast<char>('A' + drive - 1)) + ":\\");
    }
    return roots;
}

tile_set installed_art(const char* game_path) {
    tile_set art;
    char dir[path_buf_size];
    // Without a usable game path the set stays empty.
    if (game_path[0] == '\0' || path_split(game_path, dir) != 0) return art;
    const std::string pattern = std::string(dir) + "TILES*.ART";
    dos_find_t found;
    for (int r = dos_findfirst(pattern.c_str(), 0, &found); r == 0; r = dos_findnext(&found)) {
        art_header header;
        if (art_read_header((std::string(dir) + found.name).c_str(), header))
            art.add_range(header.first_tile, header.last_tile);
    }
    return art;
}

// --- The cache file -----------------------------------------------------------------------------
// "MUVOLIB" 0x1A, format number, the art's fingerprint, the time of the walk that wrote it, the
// entry count, the entries, and a CRC-32 of everything before it. Anything else is not used.

namespace {

constexpr char cache_magic[8] = {'M', 'U', 'V', 'O', 'L', 'I', 'B', 0x1A};
// load_cache refuses any other number, so this must change whenever the fields that write_entry
// and read_entry share, or their order, change.
constexpr uint32_t cache_format = 1;
constexpr size_t cache_max_bytes = 256u << 20;
constexpr uint32_t cache_max_string = 1u << 16;

// Numbers are written low byte first, whatever the machine: u32(0x01020304) appends 04 03 02 01. A
// string is its length as a u32 and then its bytes, with no terminator.
class writer {
public:
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    }
    void i64(int64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * i)));
    }
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        out += s;
    }
    std::string out;
};

// A failed read sticks: every later one gives 0 or an empty string and does not advance. That is
// why a whole entry can be read first and ok() asked once afterwards. The vector is held by
// reference and must outlive the reader, and `end` must not exceed its size.
class reader {
public:
    reader(const std::vector<uint8_t>& b, size_t end) : b_(b), end_(end) {}
    bool ok() const { return ok_; }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(b_[at_++]) << (8 * i);
        return v;
    }
    int64_t i64() {
        if (!need(8)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= uint64_t(b_[at_++]) << (8 * i);
        return static_cast<int64_t>(v);
    }
    std::string str() {
        const uint32_t n = u32();
        // The length comes from the file, so it is checked against both the cap and the bytes left
        // before a string is built from it.
        if (n > cache_max_string || !need(n)) {
            ok_ = false;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(b_.data()) + at_, n);
        at_ += n;
        return s;
    }
    size_t at() const { return at_; }
    void skip(size_t n) {
        if (need(n)) at_ += n;
    }

private:
    bool need(size_t n) {
        // at_ moves only after this check and so never passes end_; the subtraction cannot wrap,
        // and no addition is made that a huge `n` could overflow.
        if (!ok_ || end_ - at_ < n) ok_ = false;
        return ok_;
    }
    const std::vector<uint8_t>& b_;
    size_t end_, at_ = 0;
    bool ok_ = true;
};

// read_entry must take the fields in exactly this order. The duplicate mark is not stored, as
// publish works it out from the whole list.
void write_entry(writer& w, const library_entry& e) {
    for (const std::string* s :
         {&e.dos_path, &e.host_name, &e.folder, &e.member, &e.title, &e.author, &e.verdict, &e.problem, &e.companion})
        w.str(*s);
    for (int v : {e.version, e.sectors, e.walls, e.sprites}) w.u32(static_cast<uint32_t>(v));
    w.u32(e.hash);
    w.u32(e.map_bytes);
    // `plays` fills the low byte and bit 8 is the hidden mark: a hidden entry with plays 2 is
    // stored as 0x102.
    w.u32(e.plays | (e.hidden ? 0x100u : 0));
    w.i64(e.size);
    w.i64(e.mtime);
}

library_entry read_entry(reader& r) {
    library_entry e;
    for (std::string* s :
         {&e.dos_path, &e.host_name, &e.folder, &e.member, &e.title, &e.author, &e.verdict, &e.problem, &e.companion})
        *s = r.str();
    for (int* v : {&e.version, &e.sectors, &e.walls, &e.sprites}) *v = static_cast<int>(r.u32());
    e.hash = r.u32();
    e.map_bytes = r.u32();
    const uint32_t flags = r.u32();
    e.plays = static_cast<uint8_t>(flags);
    e.hidden = (flags & 0x100) != 0;
    e.size = r.i64();
    e.mtime = r.i64();
    return e;
}

}  // namespace

// Each early return leaves files_ empty and cache_used_ false, so an unusable cache merely means
// that all files are read anew.
void library_index::load_cache(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string reason;
    // The 24 bytes after the magic are format (4), art fingerprint (4), time (8), entry count (4)
    // and closing CRC (4): the size of a cache with no entries.
    if (!read_small_file(path, cache_max_bytes, bytes, reason) || bytes.size() < sizeof cache_magic + 24) return;
    if (std::memcmp(bytes.data(), cache_magic, sizeof cache_magic) != 0) return;
    const size_t body = bytes.size() - 4;
    uint32_t stored_crc = 0;
    for (int i = 0; i < 4; ++i) stored_crc |= uint32_t(bytes[body + i]) << (8 * i);
    if (crc_of(bytes.data(), body) != stored_crc) return;

    reader r(bytes, body);
    r.skip(sizeof cache_magic);  // checked above
    // The verdicts were reached with the art installed then; with other art they may no longer
    // hold, so the whole cache is passed over.
    if (r.u32() != cache_format || r.u32() != art_.fingerprint()) return;
    const int64_t written_at = r.i64();
    const uint32_t count = r.u32();
    std::unordered_map<std::string, file_record> loaded;
    // The count only bounds the loop and reserves no memory; a count that is too high ends at the
    // first failed read.
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        library_entry e = read_entry(r);
        // A package has one entry for each of its maps, all with the same DOS path; they gather
        // here in one record, in the order written.
        if (r.ok()) loaded[e.dos_path].entries.push_back(std::move(e));
    }
    // Bytes left over after the last entry also refuse the cache. files_ is replaced only once
    // everything has been read.
    if (!r.ok() || r.at() != body) return;
    files_ = std::move(loaded);
    cache_time_ = written_at;
    cache_used_ = true;
}

// Returns 0, or -1 with the previous cache still in place. The temporary name swaps the last three
// characters of the path for "$$$", so the cache path must end in a three-character extension.
int library_index::save() const {
    writer w;
    w.out.assign(cache_magic, sizeof cache_magic);
    w.u32(cache_format);
    w.u32(art_.fingerprint());
    // The start of the walk, not the present time: a file changed while the walk ran is then not
    // settled for check_file next time and is read again.
    w.i64(started_at_);
    uint32_t count = 0;
    for (const auto& [path, rec] : files_) count += static_cast<uint32_t>(rec.entries.size());
    w.u32(count);
    for (const auto& [path, rec] : files_)
        for (const library_entry& e : rec.entries) write_entry(w, e);
    w.u32(crc_of(w.out.data(), w.out.size()));

    // Written whole under another name, then put in place of the old one.
    const std::string temp = cache_path_.substr(0, cache_path_.size() - 3) + "$$$";
    const int h = dos_creat(temp.c_str());
    if (h < 0) return -1;
    const bool written = dos_write(h, w.out.data(), w.out.size()) == static_cast<long>(w.out.size());
    // dos_close stands first in the condition so that the handle is closed even after a short
    // write, and before the file is renamed or deleted.
    if (dos_close(h) != 0 || !written || dos_replace(temp.c_str(), cache_path_.c_str()) != 0) {
        dos_unlink(temp.c_str());
        return -1;
    }
    return 0;
}

// --- The walk -----------------------------------------------------------------------------------

void library_index::start(const std::vector<std::string>& roots, const tile_set& art, const std::string& cache_path) {
    *this = library_index{};
    // Must be set before load_cache, which compares its fingerprint with the one in the cache.
    art_ = art;
    cache_path_ = cache_path;
    // Taken before any folder is listed, as save records it as the time up to which files can be
    // relied on as unchanged.
    started_at_ = host_walk_now();
    load_cache(cache_path);
    dirty_ = !cache_used_;
    // dirs_ is a stack taken from the back, so the roots go in reversed: C: and D: are stored as
    // D:, C: and C: is walked first.
    dirs_.assign(roots.rbegin(), roots.rend());
    running_ = true;
    // Cached entries can be shown at once, before any file has been checked.
    publish();
}

void library_index::list_folder(const std::string& dos_dir) {
    folder_now_ = dos_dir;
    host_walk_dir dir;
    if (!host_walk_list(dos_dir.c_str(), dir)) {
        ++folders_unreadable_;
        return;
    }
    // Device and inode identify the folder whatever path led to it, so a link back to a parent
    // cannot keep the walk going for ever, and overlapping roots are listed once.
    if (!visited_.insert({dir.device, dir.inode}).second) return;  // reached again through a link
    std::vector<std::string> subdirs;
    const size_t first_new = found_.size();
    const auto texts = texts_by_stem(dir);
    for (const host_walk_entry& e : dir.entries) {
        if (e.directory) {
            // Hidden host folders (".git", ".cache") hold no one's maps; DOS never lists them.
            if (e.host_name[0] != '.') subdirs.push_back(dos_dir + e.dos_name + "\\");
            continue;
        }
        if (!wanted(e)) continue;
        found_file f;
        f.dos_path = dos_dir + e.dos_name;
        f.host_name = e.host_name;
        f.folder = dir.host_path;
        f.size = e.size;
        f.mtime = e.mtime;
        f.package = is_zip_file(e.dos_name.c_str());
        const auto text = f.package ? texts.end() : texts.find(stem_of(e.host_name));
        if (text != texts.end())
            if (const host_walk_entry* t = text->second) {
                // Name, size and time of the text in one string, such as
                // "E1L1.TXT|1200|946684800". An edited, added or removed text changes it, and
                // check_file then reads the map again although the map file is the same.
                f.companion = t->host_name + "|" + std::to_string(t->size) + "|" + std::to_string(t->mtime);
                f.companion_dos = dos_dir + t->dos_name;
            }
        found_.push_back(std::move(f));
    }
    // Files before the folders below; the first folder listed first.
    std::reverse(found_.begin() + static_cast<long>(first_new), found_.end());
    // Everything below the first subfolder is walked before the second one is listed.
    dirs_.insert(dirs_.end(), subdirs.rbegin(), subdirs.rend());
}

void library_index::check_file(const found_file& f) {
    ++files_seen_;
    file_record& rec = files_[f.dos_path];
    // Set for unchanged files too, because finish erases each record without it.
    rec.seen = true;
    // A file changed in the very second the cache's walk began may have changed again unseen.
    const bool settled = f.mtime < cache_time_;
    if (!rec.entries.empty() && settled) {
        // The first entry can speak for all: the loop below gives every entry of a file the same
        // size, time, names and companion.
        const library_entry& old = rec.entries.front();
        if (old.size == f.size && old.mtime == f.mtime && old.companion == f.companion && old.host_name == f.host_name)
            return;
    }
    // All entries are replaced, so maps no longer in a changed package disappear with the old
    // ones.
    rec.entries = library_read_file(f.dos_path, f.companion_dos, art_);
    for (library_entry& e : rec.entries) {
        e.host_name = f.host_name;
        e.folder = f.folder;
        e.size = f.size;
        e.mtime = f.mtime;
        e.companion = f.companion;
    }
    changed_ = dirty_ = true;
}

bool library_index::step(unsigned budget_ms, unsigned max_items) {
    if (!running_) return false;
    const uint64_t until = clock_ms() + budget_ms;
    // The limits are checked between items only. One item is a whole file or folder listing, so a
    // big package can run past `budget_ms`.
    for (unsigned n = 0; n < max_items && clock_ms() <= until; ++n) {
        // Files go first, so found_ is empty again before the next folder adds its own.
        if (!found_.empty()) {
            const found_file f = std::move(found_.back());
            found_.pop_back();
            check_file(f);
        } else if (!dirs_.empty()) {
            const std::string d = std::move(dirs_.back());
            dirs_.pop_back();
            list_folder(d);
        } else {
            finish();
            return false;
        }
    }
    // Done once at the end of the step rather than for each file, as publish rebuilds and sorts
    // the whole list.
    if (changed_) publish();
    return true;
}

void library_index::finish() {
    // Only a walk that ran to its end shows that an unseen file is gone. erase gives the next
    // iterator, since the erased one is no longer valid.
    for (auto it = files_.begin(); it != files_.end();) it = it->second.seen ? std::next(it) : files_.erase(it);
    running_ = false;
    folder_now_.clear();
    publish();
}

void library_index::stop() {
    if (!running_) return;
    // Records not yet seen are kept, unlike in finish: a walk cut short cannot tell a deleted file
    // from one it had not reached.
    running_ = false;
    dirs_.clear();
    found_.clear();
    folder_now_.clear();
    publish();
}

void library_index::publish() {
    live_.clear();
    for (const auto& [path, rec] : files_)
        for (const library_entry& e : rec.entries)
            if (!e.hidden) live_.push_back(e);
    // files_ is unordered, so without sorting the list could change its order from one publish to
    // the next. Maps of one package share a path and are ordered by member name.
    std::sort(live_.begin(), live_.end(), [](const library_entry& a, const library_entry& b) {
        return a.dos_path != b.dos_path ? a.dos_path < b.dos_path : a.member < b.member;
    });
    std::unordered_map<uint64_t, int> copies;
    // CRC in the upper half, size in the lower: hash 0x1234ABCD with 0x5000 bytes gives
    // 0x1234ABCD00005000. Both must agree for two maps to count as copies.
    auto key = [](const library_entry& e) { return uint64_t(e.hash) << 32 | e.map_bytes; };
    for (const library_entry& e : live_)
        if (e.map_bytes) ++copies[key(e)];
    // Needs a second pass, as the counts are complete only after the first. Every copy is marked,
    // the first one too; entries with size 0 never are.
    for (library_entry& e : live_) e.duplicate = e.map_bytes && copies[key(e)] > 1;
    changed_ = false;
    // A changed number tells a holder of the earlier list that live_ has been rebuilt.
    ++generation_;
}

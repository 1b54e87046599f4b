#include "frontend/play_journal.h"

#include <fcntl.h>
#include <nettle/hmac.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "files/dir_util.h"
#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PLAYJOURNAL";

const char journal_name[] = "MUVOPLAY.JNL";

namespace {

// The version line says what the digests are: 3 XXH3 sealed with the key, 2 plain XXH3, 1 the
// older mix (an earlier version's journals are still finished).
const char header[] = "MUVOPLAY 3";
const char xxh3_header[] = "MUVOPLAY 2";
const char legacy_header[] = "MUVOPLAY 1";
FILE* open_journal = nullptr;
std::string open_path;  // where the open journal was written: the current directory may change
int lock_handle = -1;
int lock_depth = 0;

// Beside the settings (portable: beside the program; installed: the user's settings folder), where
// whoever can write the game directory cannot reach the key.
std::string beside_settings(const char* file) { return settings_directory() + file; }

// The key that seals the digests, made on first use; readable by its owner only.
constexpr size_t key_size = 32;
const char key_name[] = "MUVOPLAY.KEY";

bool read_key(const std::string& path, unsigned char (&key)[key_size]) {
    int in = dos_open(path.c_str(), O_RDONLY);
    if (in < 0 && errno == ENOENT) {
        unsigned char made[key_size];
        const int out = dos_creat_new(path.c_str(), true);
        if (out < 0) return false;
        const bool ok = dos_random(made, sizeof made) == 0 && dos_write(out, made, sizeof made) == long(sizeof made) &&
            dos_commit(out) == 0;
        const int saved = errno;
        dos_close(out);
        if (!ok) {
            dos_unlink(path.c_str());
            errno = saved;
            return false;
        }
        in = dos_open(path.c_str(), O_RDONLY);
    }
    if (in < 0) return false;
    const long got = dos_read(in, key, key_size);
    dos_close(in);
    if (got == long(key_size)) return true;
    errno = EINVAL;  // a cut key seals nothing
    return false;
}

// The key as last read, and from where; read again at each journal written or read. The HMAC
// state is set up from it once: each digest then starts from a copy of that state.
unsigned char key[key_size];
std::string key_path;
hmac_sha256_ctx keyed;

void forget_key() { key_path.clear(); }

// HMAC-SHA256 of the digest's length and hash, its first eight bytes.
bool seal(const file_digest& plain, file_digest& sealed) {
    const std::string path = beside_settings(key_name);
    if (path != key_path) {
        if (!read_key(path, key)) return false;
        hmac_sha256_set_key(&keyed, sizeof key, key);
        key_path = path;
    }
    unsigned char message[16], mac[SHA256_DIGEST_SIZE];
    for (int i = 0; i < 8; ++i) {
        message[i] = static_cast<unsigned char>(plain.size >> (8 * i));
        message[8 + i] = static_cast<unsigned char>(plain.hash >> (8 * i));
    }
    hmac_sha256_ctx ctx = keyed;
    hmac_sha256_update(&ctx, sizeof message, message);
    hmac_sha256_digest(&ctx, sizeof mac, mac);
    uint64_t hash = 0;
    for (int i = 0; i < 8; ++i) hash |= uint64_t(mac[i]) << (8 * i);
    sealed = {plain.size, hash, digest_hash::sealed};
    return true;
}

// Names the journal may touch: one plain DOS name, nothing that climbs or names a device path.
bool plain_dos_name(const std::string& name) {
    if (name.empty() || name.size() > 12 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c <= ' ' || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
    return true;
}

std::string digest_line(const char* keyword, const std::string& name, const file_digest& d) {
    char line[80];
    std::snprintf(line, sizeof line, "%s %s %llu %016llx\n", keyword, name.c_str(),
                  static_cast<unsigned long long>(d.size), static_cast<unsigned long long>(d.hash));
    return line;
}

// One line onto the open journal, in the file when this returns true. The notes are not forced
// to the disk one by one (that made a package play ten times slower); the plan is.
bool append(const std::string& line) {
    if (open_journal == nullptr) {
        errno = EBADF;
        return false;
    }
    return std::fputs(line.c_str(), open_journal) >= 0 && std::fflush(open_journal) == 0;
}

bool append_sealed(const char* keyword, const std::string& name, const file_digest& digest) {
    file_digest sealed;
    return seal(digest, sealed) && append(digest_line(keyword, name, sealed));
}

std::string directory_of(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 2 ? 3 : cut);
}

std::string upper(const char* name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The record being read, with its entries found by name in one step: a play of tens of thousands
// of files is read back in time linear in its lines.
struct record_reader {
    play_record& record;
    std::unordered_map<std::string, size_t> by_name{};
    journal_entry* entry_named(const char* name) {
        const auto it = by_name.find(upper(name));
        return it == by_name.end() ? nullptr : &record.entries[it->second];
    }
    bool add(const char* name, bool aside) {
        if (!by_name.emplace(upper(name), record.entries.size()).second) return false;
        journal_entry& e = record.entries.emplace_back();
        e.name = name;
        e.set_aside = aside;
        return true;
    }
};

bool named_once(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return false;
    return plain_dos_name(name);
}

// The lines of the saves' swap; false when the line is none of them or not as written here.
bool read_save_line(const std::string& line, play_record& record) {
    if (line.rfind("VAULT ", 0) == 0) {
        record.vault = line.substr(6);
        return record.vault.size() > 3 && record.vault.back() == '\\';
    }
    if (line.rfind("DEMO ", 0) == 0) {
        record.demo = line.substr(5);
        return !record.vault.empty() && (record.demo == "*" || plain_dos_name(record.demo));
    }
    if (line == "SAVES IN") return record.saves_swapped = true;
    if (line == "SAVES OUT") return record.saves_returned = true;
    for (auto [keyword, list] :
         {std::pair{"SAVEASIDE ", &record.saves_aside}, std::pair{"SAVEIN ", &record.saves_in}}) {
        const size_t n = std::strlen(keyword);
        if (line.compare(0, n, keyword) != 0) continue;
        const std::string name = line.substr(n);
        if (record.vault.empty() || !named_once(*list, name)) return false;
        list->push_back(name);
        return true;
    }
    return false;
}

std::string saves_lines(const play_record& record) {
    if (record.vault.empty()) return {};
    std::string text = "VAULT " + record.vault + "\n";
    for (const std::string& name : record.saves_aside) text += "SAVEASIDE " + name + "\n";
    for (const std::string& name : record.saves_in) text += "SAVEIN " + name + "\n";
    if (!record.demo.empty()) text += "DEMO " + record.demo + "\n";
    return text;
}

// One line of the journal; false when it is not one this module writes.
bool read_line(const std::string& line, digest_hash kind, record_reader& reader) {
    play_record& record = reader.record;
    char keyword[8], name[16], extra[4];
    unsigned long long size = 0, hash = 0;
    if (line.rfind("GAME ", 0) == 0) {
        record.game = line.substr(5);
        return !record.game.empty() && record.game.back() == '\\';
    }
    if (line == "UNPACK") return record.unpacks = true;
    // The saves' lines are read in any version but the first (the version line is about the
    // digests); a build without them finds the journal damaged instead of obeying half of it.
    if (kind != digest_hash::legacy && read_save_line(line, record)) return true;
    if (std::sscanf(line.c_str(), "%7s %15s %llu %llx %3s", keyword, name, &size, &hash, extra) == 4) {
        journal_entry* e = reader.entry_named(name);
        const bool done = std::strcmp(keyword, "DONE") == 0;
        if (e == nullptr || (!done && std::strcmp(keyword, "NEXT") != 0)) return false;
        (done ? e->installed : e->intended) = true;
        (done ? e->digest : e->intent) = {size, hash, kind};
        return true;
    }
    if (std::sscanf(line.c_str(), "%7s %15s %3s", keyword, name, extra) != 2) return false;
    if (std::strcmp(keyword, "BACK") == 0) {
        journal_entry* e = reader.entry_named(name);
        return e != nullptr && (e->back = true);
    }
    const bool aside = std::strcmp(keyword, "ASIDE") == 0;
    if (!aside && std::strcmp(keyword, "PLAN") != 0) return false;
    return plain_dos_name(name) && reader.add(name, aside);
}

}  // namespace

std::string journal_path() { return beside_settings(journal_name); }

bool journal_write(const play_record& record) {
    journal_remove();  // a journal of this run that is still open
    forget_key();
    std::string text = std::string(header) + "\nGAME " + record.game + "\n";
    if (record.unpacks) text += "UNPACK\n";
    text += saves_lines(record);
    for (const journal_entry& e : record.entries) text += (e.set_aside ? "ASIDE " : "PLAN ") + e.name + "\n";
    // The digests of the files about to be installed, known before the game directory changes.
    for (const journal_entry& e : record.entries) {
        file_digest sealed;
        if (e.intended && !seal(e.intent, sealed)) return false;
        if (e.intended) text += digest_line("NEXT", e.name, sealed);
    }
    const std::string path = journal_path();
    const std::string temp = beside_settings("MUVOPLAY.$$$");
    dos_unlink(temp.c_str());  // one a run that ended left behind
    const int out = dos_creat_new(temp.c_str());
    if (out < 0) return false;
    bool ok = dos_write(out, text.data(), text.size()) == long(text.size()) && dos_commit(out) == 0;
    int saved = errno;
    ok = dos_close(out) == 0 && ok;
    if (!ok || dos_replace(temp.c_str(), path.c_str()) != 0) {
        if (ok) saved = errno;
        dos_unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename is what the next start finds: it is on the disk before the game directory changes.
    dos_commit_dir(directory_of(path).c_str());
    open_journal = dos_fopen(path.c_str(), "ab");
    open_path = path;
    return open_journal != nullptr;
}

bool journal_note_intent(const std::string& name, const file_digest& digest) {
    return append_sealed("NEXT", name, digest);
}

bool journal_note_back(const std::string& name) { return append("BACK " + name + "\n"); }

bool journal_file_matches(const std::string& path, const file_digest& recorded) {
    const digest_hash kind = recorded.kind == digest_hash::sealed ? digest_hash::xxh3 : recorded.kind;
    // The unkeyed digests of earlier versions anyone could write: once a key exists, a journal
    // holding them was not written before it, and deletes nothing.
    if (recorded.kind != digest_hash::sealed && dos_entry_of(beside_settings(key_name).c_str()) != dos_entry_kind::none)
        return false;
    file_digest found;
    if (file_digest_of(path.c_str(), &found, kind) != 0) return false;
    if (recorded.kind != digest_hash::sealed) return found == recorded;
    file_digest sealed;
    return seal(found, sealed) && sealed == recorded;
}

bool journal_note_saves(bool returned) { return append(returned ? "SAVES OUT\n" : "SAVES IN\n"); }

void journal_remove() {
    if (open_journal != nullptr) std::fclose(open_journal);
    open_journal = nullptr;
    const std::string path = open_path.empty() ? journal_path() : open_path;
    open_path.clear();
    dos_unlink(path.c_str());
}

void journal_keep() {
    if (open_journal != nullptr) std::fclose(open_journal);
    open_journal = nullptr;
    open_path.clear();
}

bool journal_open() { return open_journal != nullptr; }

journal_state journal_read(play_record& record) {
    record = play_record{};
    forget_key();
    const std::string path = journal_path();
    FILE* f = dos_fopen(path.c_str(), "rb");
    // One that cannot be read (a FIFO, say, refused unopened) is never obeyed.
    if (f == nullptr) return errno == ENOENT ? journal_state::none : journal_state::damaged;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // A journal names at most a package's files, each in two lines of under 60 bytes: even the
    // largest zip (65,535 names) fits in 8 MB; anything far larger is not one.
    constexpr size_t journal_limit = 64u << 20;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < journal_limit) text.append(buffer, n);
    std::fclose(f);
    if (text.size() >= journal_limit) return journal_state::damaged;

    size_t at = 0;
    bool first = true;
    digest_hash kind = digest_hash::sealed;
    record_reader reader{record};
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (first) {
            if (line != header && line != xxh3_header && line != legacy_header) return journal_state::damaged;
            if (line == xxh3_header) kind = digest_hash::xxh3;
            if (line == legacy_header) kind = digest_hash::legacy;
            first = false;
        } else if (!read_line(line, kind, reader)) {
            return journal_state::damaged;
        }
    }
    // What follows the last line end was being appended when the run ended: a note not made.
    if (first || record.game.empty()) return journal_state::damaged;
    return journal_state::found;
}

void journal_set_aside_damaged() {
    if (open_journal != nullptr) std::fclose(open_journal);
    open_journal = nullptr;
    const std::string bad = beside_settings("MUVOPLAY.BAD");
    if (dos_replace(journal_path().c_str(), bad.c_str()) != 0) dos_unlink(journal_path().c_str());
}

std::string journal_lock_path() { return beside_settings("MUVOPLAY.LCK"); }

bool journal_lock() {
    if (lock_depth > 0) {
        ++lock_depth;
        return true;
    }
    lock_handle = dos_lock(journal_lock_path().c_str());
    if (lock_handle < 0) return false;
    lock_depth = 1;
    return true;
}

void journal_unlock() {
    if (lock_depth == 0 || --lock_depth > 0) return;
    dos_close(lock_handle);
    lock_handle = -1;
}

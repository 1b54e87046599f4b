#include "frontend/play_journal.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/dir_util.h"
#include "platform/dos_files.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PLAYJOURNAL";

const char journal_name[] = "MUVOPLAY.JNL";

namespace {

// The version line says which hash the DONE lines hold: 2 for XXH3, 1 (an earlier version's
// journal, still finished) for the older mix.
const char header[] = "MUVOPLAY 2";
const char legacy_header[] = "MUVOPLAY 1";
FILE* open_journal = nullptr;
std::string open_path;  // where the open journal was written: the current directory may change

std::string beside_program(const char* file) {
    char name[path_buf_size];
    std::snprintf(name, sizeof name, "%s", file);
    file_locate(name, locate_allow_dir);
    return name;
}

// Names the journal may touch: one plain DOS name, nothing that climbs or names a device path.
bool plain_dos_name(const std::string& name) {
    if (name.empty() || name.size() > 12 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c <= ' ' || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
    return true;
}

void write_line(FILE* f, const char* keyword, const journal_entry& e) {
    std::fprintf(f, "%s %s\n", keyword, e.name.c_str());
}

void write_done(FILE* f, const std::string& name, const file_digest& d) {
    std::fprintf(f, "DONE %s %llu %016llx\n", name.c_str(), static_cast<unsigned long long>(d.size),
                 static_cast<unsigned long long>(d.hash));
}

journal_entry* entry_named(play_record& record, const std::string& name) {
    for (journal_entry& e : record.entries)
        if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return &e;
    return nullptr;
}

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

void write_saves(FILE* f, const play_record& record) {
    if (record.vault.empty()) return;
    std::fprintf(f, "VAULT %s\n", record.vault.c_str());
    for (const std::string& name : record.saves_aside) std::fprintf(f, "SAVEASIDE %s\n", name.c_str());
    for (const std::string& name : record.saves_in) std::fprintf(f, "SAVEIN %s\n", name.c_str());
    if (!record.demo.empty()) std::fprintf(f, "DEMO %s\n", record.demo.c_str());
}

// One line of the journal; false when it is not one this module writes.
bool read_line(const std::string& line, digest_hash kind, play_record& record) {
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
    if (std::sscanf(line.c_str(), "DONE %15s %llu %llx %3s", name, &size, &hash, extra) == 3) {
        journal_entry* e = entry_named(record, name);
        if (e == nullptr) return false;
        e->installed = true;
        e->digest = {size, hash, kind};
        return true;
    }
    if (std::sscanf(line.c_str(), "%7s %15s %3s", keyword, name, extra) != 2) return false;
    const bool aside = std::strcmp(keyword, "ASIDE") == 0;
    if (!aside && std::strcmp(keyword, "PLAN") != 0) return false;
    if (!plain_dos_name(name) || entry_named(record, name) != nullptr) return false;
    record.entries.push_back({name, aside, false, {}});
    return true;
}

}  // namespace

std::string journal_path() { return beside_program(journal_name); }

bool journal_write(const play_record& record) {
    journal_remove();  // a journal of this run that is still open
    const std::string path = journal_path();
    const std::string temp = beside_program("MUVOPLAY.$$$");
    FILE* f = dos_fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "%s\nGAME %s\n", header, record.game.c_str());
    if (record.unpacks) std::fputs("UNPACK\n", f);
    write_saves(f, record);
    for (const journal_entry& e : record.entries) write_line(f, e.set_aside ? "ASIDE" : "PLAN", e);
    for (const journal_entry& e : record.entries)
        if (e.installed) write_done(f, e.name, e.digest);
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok || dos_replace(temp.c_str(), path.c_str()) != 0) {
        dos_unlink(temp.c_str());
        return false;
    }
    open_journal = dos_fopen(path.c_str(), "ab");
    open_path = path;
    return open_journal != nullptr;
}

void journal_note_installed(const std::string& name, const file_digest& digest) {
    if (open_journal == nullptr) return;
    write_done(open_journal, name, digest);
    std::fflush(open_journal);  // the line is on disk before the next file is touched
}

void journal_note_saves(bool returned) {
    if (open_journal == nullptr) return;
    std::fputs(returned ? "SAVES OUT\n" : "SAVES IN\n", open_journal);
    std::fflush(open_journal);
}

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
    const std::string path = journal_path();
    FILE* f = dos_fopen(path.c_str(), "rb");
    if (f == nullptr) return journal_state::none;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // A journal names at most a package's files; anything far larger is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20)) text.append(buffer, n);
    std::fclose(f);
    if (text.size() >= (1u << 20)) return journal_state::damaged;

    size_t at = 0;
    bool first = true;
    digest_hash kind = digest_hash::xxh3;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (first) {
            if (line != header && line != legacy_header) return journal_state::damaged;
            if (line == legacy_header) kind = digest_hash::legacy;
            first = false;
        } else if (!read_line(line, kind, record)) {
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
    const std::string bad = beside_program("MUVOPLAY.BAD");
    if (dos_replace(journal_path().c_str(), bad.c_str()) != 0) dos_unlink(journal_path().c_str());
}

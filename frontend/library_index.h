#pragma once
// The map library's index: every map (.MAP) and map package (.ZIP holding a .MAP) under the
// library folders, with what its header, its release text and its package tell, a verdict of what
// can play it, and a hash to find duplicates. Built a piece at a time (the view stays usable and
// Esc stops it), kept in a cache file and brought up to date by reading only files whose size or
// time changed.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/map_verdict.h"

// One map: a .MAP file, or one map inside a package (a package of two maps gives two).
struct library_entry {
    std::string dos_path;   // of the file (what a slot takes)
    std::string host_name;  // the file's name on the host, as it is
    std::string folder;     // the host directory that holds it
    std::string member;     // the map's name inside the package; "" for a map file
    std::string title, author;
    int version = 0, sectors = 0, walls = 0, sprites = 0;
    uint32_t hash = 0, map_bytes = 0;  // CRC-32 and size of the map's bytes; map_bytes 0: unknown
    uint8_t plays = 0;                 // verdict_target bits
    std::string verdict;               // what can play it, or why nothing can be said
    std::string problem;               // what could not be read, and why; "" when all was read
    int64_t size = 0, mtime = 0;       // of the file
    std::string companion;             // the release text beside a map file it was read with: "name|size|time"
    bool duplicate = false;            // another entry has the same map bytes
    bool hidden = false;               // a package without a map: kept only so it is not read again
};

// The folders the library covers: `folders` split at ';' (DOS directories), or, when empty, the
// roots of the valid drives that are neither removable nor substituted.
std::vector<std::string> library_roots(const char* folders);

// What the installed art holds: the headers of TILESnnn.ART beside the game program (a DOS path).
tile_set installed_art(const char* game_path);

class library_index {
public:
    // Starts a walk over `roots`. Entries of `cache_path` whose file is unchanged are kept without
    // reading the file; a cache that cannot be read, is damaged or was made for other art is not
    // used. The entries of a usable cache are there at once.
    void start(const std::vector<std::string>& roots, const tile_set& art, const std::string& cache_path);
    // Works for about `budget_ms` milliseconds (or `max_items` files and folders). False when the
    // walk is over.
    bool step(unsigned budget_ms, unsigned max_items = 1u << 30);
    // Ends the walk now: what was read stays, what was not seen yet keeps its cached facts.
    void stop();
    bool running() const { return running_; }
    // Writes the cache file (in one step: the old one stays until the new one is whole). 0 or -1.
    int save() const;

    // The entries (the removed ones left out); the list changes with each step.
    const std::vector<library_entry>& entries() const { return live_; }
    // Counts for the progress line.
    size_t files_seen() const { return files_seen_; }
    const std::string& folder_now() const { return folder_now_; }
    unsigned folders_unreadable() const { return folders_unreadable_; }
    bool cache_used() const { return cache_used_; }
    // Whether the cache file would differ from what it holds now.
    bool needs_saving() const { return dirty_; }
    // Bumped whenever entries() changed.
    unsigned generation() const { return generation_; }

private:
    // What the index knows of one file.
    struct file_record {
        std::vector<library_entry> entries;
        bool seen = false;  // met on this walk
    };
    // A file met in a folder, to be checked against what the index knows.
    struct found_file {
        std::string dos_path, host_name, folder, companion, companion_dos;
        int64_t size = 0, mtime = 0;
        bool package = false;
    };
    void load_cache(const std::string& path);
    void list_folder(const std::string& dos_dir);
    void check_file(const found_file& f);
    void finish();
    void publish();

    tile_set art_;
    std::string cache_path_;
    int64_t cache_time_ = 0, started_at_ = 0;
    std::unordered_map<std::string, file_record> files_;
    std::vector<std::string> dirs_;                    // folders still to list, the next one last
    std::vector<found_file> found_;                    // files still to check, the next one last
    std::set<std::pair<uint64_t, uint64_t>> visited_;  // device and inode of the folders listed
    std::vector<library_entry> live_;
    size_t files_seen_ = 0;
    std::string folder_now_;
    unsigned folders_unreadable_ = 0, generation_ = 0;
    bool running_ = false, cache_used_ = false, changed_ = false, dirty_ = false;
};

// How many files had their contents read since the program started (a test hook: a fresh cache
// reads none).
extern unsigned long library_files_read;

// Reads one file into entries (a map file, or each map of a package). `companion_dos` the DOS
// path of the release text beside a map file, "" for none.
std::vector<library_entry> library_read_file(const std::string& dos_path, const std::string& companion_dos,
                                             const tile_set& art);

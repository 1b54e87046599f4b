#pragma once
// Where Linux players keep the game outside any drive: the ports the distribution or Flatpak
// installed, the game folders of the Steam and GOG libraries, and the ports' own data folders.
// Everything here only reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Store folders hold the group file a few levels down (Megaton Edition: gameroot/).
constexpr int store_group_depth = 3;

// At most this many library folders are taken from one libraryfolders.vdf.
constexpr size_t max_steam_libraries = 32;

// The library folders a Steam libraryfolders.vdf names: each "path" value (older files: the value
// of a numbered key), unescaped. Only absolute paths without "." or ".." components or control
// characters; a cut file gives what came before the cut.
std::vector<std::string> parse_library_folders(std::string_view text);

// The distribution's places for programs and the ports' data, outside any home: /usr/games,
// /usr/bin, /var/lib/flatpak/exports/bin, /usr/share/games/eduke32 and the like. Tests replace them.
struct distribution_places_t {
    std::vector<std::string> programs;
    std::vector<std::string> data;
};
distribution_places_t& distribution_places();

// Directories that may hold a port's program: the absolute entries of PATH, the distribution's
// places and the Flatpak exports (the system's and the user's under `home`). Existing ones, each
// once.
std::vector<std::string> port_program_places(const std::string& home);

// Directories that may hold the game's group file: the game folders (names holding "duke") of each
// Steam library, of native Steam (~/.steam/steam, ~/.local/share/Steam) and Flatpak Steam, the
// folders of ~/GOG Games, and the ports' data folders. Existing ones, each once.
std::vector<std::string> group_file_places(const std::string& home);

// Regular files named `name` (case ignored) in `dir` and below it down to `depth` levels; links are
// followed, but no directory is entered twice. Sorted.
std::vector<std::string> find_named_files(const std::string& dir, const std::string& name, int depth);

// The regular files with an execute bit in `dir` (links followed) whose names `wanted` takes (every
// one without it), sorted.
std::vector<std::string> executables_in(const std::string& dir, bool (*wanted)(const std::string& name) = nullptr);

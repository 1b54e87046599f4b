#pragma once
// Zip map packages and maps with companion files: unpacking into the temporary directory of the
// game directory, installing what the game uses beside it for one play, and taking it away again
// with the game's standard files brought back from the backup directory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/dir_util.h"
#include "frontend/con_kind.h"
#include "frontend/settings.h"

// What a package or map may bring for the game (besides CON files, which are found by content).
extern const char duke_stuff_patterns[];
// Name of the temporary directory inside the game directory.
extern const char temp_dir_name[];

// A listed file of a package or map, with what installing it needs.
struct package_candidate {
    dir_entry* entry;
    con_kind kind;  // CON files go in under the game's standard names
    bool in_place;  // the file already is its installed file
};

// The conflict text shows names while its length plus the next name stays below this.
constexpr size_t conflict_text_limit = 70;

// Unpacks the package into the temporary directory (made if needed, emptied first, left current)
// and writes that directory with a trailing backslash into t_out. 1 when the unpacker unpacked it;
// 0 when none could be run ("UNZIP or PKUNZIP not found" shown) or when the directory could not be
// emptied (nothing run or shown: the caller's "nothing found" follows); -1 when the game directory
// is another copy's, the directory is a link or no folder of the front end's, the play journal
// could not be written, or the unpacker failed (its status and first line said), or wrote more than
// the free room less a margin (at most 4 GB): the reason shown, t_out empty, nothing left behind.
// Links it made are removed whatever it answered; a member named as the aside folder is renamed.
// The play journal notes the unpacking before the unpacker runs.
int unzip_package(const char* zip_path, char* t_out, size_t t_size);
template <size_t N> int unzip_package(const char* zip_path, char (&t_out)[N]) {
    return unzip_package(zip_path, t_out, N);
}

// Tests stop a play here: its copy has its name, and the journal has not noted it yet.
extern void (*install_named_hook)(const char* target);
// The most an unpacker may write, whatever room there is (4 GB).
extern uint64_t unpack_ceiling_bytes;

// Plays a zip package: unpacks it (unzip_package), installs and plays its files as install_and_play
// does, then removes the temporary directory; the play's journal covers all of it.
void play_package(const char* zip_path, const map_slot& slot);

// Installs the game's files named by `source` (the temporary directory with a trailing backslash,
// or a path ending in a name mask such as C:\MAPS\MYMAP.*) in the game directory, asks about
// conflicts, plays the last installed map on a copy of the slot, then removes what it installed
// and brings the game's standard files back from the backup directory. An empty source lists
// nothing ("No DUKE stuff found").
void install_and_play(const char* source, const map_slot& slot);

// The game on the slot with no files of a map: its saves are swapped with the plain game's vault
// under the play journal as for a map (save_vault.h).
void play_without_map(const map_slot& slot);

// Game directory plus the candidate's name, or game.con / user.con / defs.con for the CON kinds.
// -1 ("" in out) when the game directory is unknown or the path would not fit a settings field.
int installed_path(const package_candidate& candidate, char* out, size_t size);
template <size_t N> int installed_path(const package_candidate& candidate, char (&out)[N]) {
    return installed_path(candidate, out, N);
}

// Deletes the unpacked files and removes the temporary directory (it stays when it holds
// subdirectories); the game directory is current afterwards. The play's journal goes with it,
// unless the play kept it for the next start.
void remove_temp_dir(const char* t);

// Alt-F6: asks, finishes a play left behind, then restores the standard files, removes loose art,
// sounds and CON files and what an unpacker left in the temporary directory.
void cleanup_duke();

// Finishes a play journal left by a run that ended early, without asking (a play still running in
// another copy is left alone, and said so): the files it installed
// (still as it wrote them) are deleted, the files it set aside put back, the standard files
// brought back from the backup, the temporary directory emptied and removed. "" when there was
// no journal, else one line for the user saying what was done. A damaged journal, or one for
// another game directory, is set aside and nothing is done on its word.
std::string finish_left_play();

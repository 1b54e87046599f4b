#include "frontend/packages.h"

#include <fcntl.h>
#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/dir_util.h"
#include "forms/w_lib.h"
#include "forms/window.h"
#include "frontend/command_lines.h"
#include "frontend/filecopy.h"
#include "frontend/game_files.h"
#include "frontend/play_journal.h"
#include "frontend/runner.h"
#include "frontend/save_vault.h"
#include "frontend/startup_paths.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/dos_ident.h"
#include "platform/dos_links.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=PACKAGES";

const char duke_stuff_patterns[] =
    "*.rts TILES*.ART *.VOC *.MID *.ANM *.MAP demo1.dmo demo2.dmo demo3.dmo demo4.dmo demo5.dmo demo6.dmo";
const char temp_dir_name[] = "temp.$$$";

void (*install_named_hook)(const char* target) = nullptr;
uint64_t unpack_ceiling_bytes = 4ULL << 30;

namespace {

constexpr help_topic topic_unzip_missing = 600;
constexpr help_topic topic_no_stuff = 610;
constexpr help_topic topic_conflict = 620;
constexpr help_topic topic_no_map = 630;
constexpr help_topic topic_keep_stuff = 640;
constexpr help_topic topic_saves = 700;

constexpr uint8_t stuff_bit = 0x40;

// The unpackers, each told to drop folder names and overwrite without asking. unzip still asks
// on a full disk or past the file size limit; with no input it gives up (status 50) at once.
const char* const unpack_commands[] = {"unzip -j -o %s <NUL", "pkunzip %s"};

// The game directory with its trailing backslash; false when the game's path is empty or bad.
bool game_dir(char (&dir)[path_buf_size]) {
    std::string game;
    if (!game_directory(game) || game.size() >= path_buf_size) return false;
    std::snprintf(dir, sizeof dir, "%s", game.c_str());
    return true;
}

const char* reason_of(int error) { return dos_error_text(error); }

// One of the front end's own folders: refused when it is a link or anything it did not make.
bool own_folder(const char* path, const char* doing) {
    if (dos_own_directory(path)) return true;
    message_box(topic_no_stuff, box_error, "Can't %s %.50s: a link, or no folder of yours", doing, path);
    return false;
}

// The command interpreter says 126 (not executable) or 127 (not found) when it could not start
// the program; everything else means the unpacker ran.
enum class unpack_result { not_run, failed, done };

unpack_result run_unpacker(const char* format, const char* zip_path, int& status) {
    char command[path_buf_size + 24];
    std::snprintf(command, sizeof command, format, zip_path);
    status = 0;
    if (run_through_interpreter(command, &status) != 0) return unpack_result::not_run;
    if (status == 126 || status == 127) return unpack_result::not_run;
    // Status 1 is the unpacker's warning (a path it stripped, say); the files are there.
    return status <= 1 ? unpack_result::done : unpack_result::failed;
}

// What the unpacker said of its failure: the first line of its screen that is neither the
// archive's name nor a file it wrote.
std::string unpacker_message() {
    static const char* const progress[] = {
        "Archive:", "inflating:", "extracting:", "linking:", "finishing", "creating:"};
    const uint8_t* cells = video_memory();
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 80; ++column) line += static_cast<char>(cells[video_offset(column, row)]);
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        bool skip = line.empty();
        for (const char* word : progress) skip = skip || line.rfind(word, 0) == 0;
        if (!skip) return line;
    }
    return "";
}

// What the unpacker may write: the free room of the game directory's own file system less a
// margin, at most 4 GB. The margin is 16 MB, or an eighth of the room where that is less, so a
// small file system with room enough still takes a package.
constexpr uint64_t unpack_margin = 16ULL << 20;

uint64_t unpack_limit(const char* dir) {
    uint64_t free_bytes = 0;
    if (dos_dirfree(dir, &free_bytes) != 0) return unpack_ceiling_bytes;
    const uint64_t margin = free_bytes / 8 < unpack_margin ? free_bytes / 8 : unpack_margin;
    const uint64_t room = free_bytes - margin;
    return room < unpack_ceiling_bytes ? room : unpack_ceiling_bytes;
}

// The bytes the files of a directory hold.
uint64_t bytes_in(const char* dir_slash) {
    uint64_t total = 0;
    dos_find_t found;
    const std::string any = std::string(dir_slash) + "*.*";
    for (int rc = dos_findfirst(any.c_str(), 0x07, &found); rc == 0; rc = dos_findnext(&found))
        total += static_cast<uint32_t>(found.size);
    return total;
}

// A member named like the folder the user's own files go aside into gets another name.
void rename_aside_member(const char* dir_slash) {
    const std::string member = std::string(dir_slash) + "ASIDE";
    if (dos_entry_of(member.c_str()) == dos_entry_kind::none) return;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string other = member + "." + digit;
        if (dos_entry_of(other.c_str()) == dos_entry_kind::none && dos_rename(member.c_str(), other.c_str()) == 0)
            return;
    }
    dos_unlink(member.c_str());
}

// A listed name is installed beside the game only when it is one plain name.
bool plain_name(const char* name) {
    if (name[0] == '\0' || name[0] == '.') return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

// Deletes every file of the temporary directory (with its backslash); true when none is left.
// Names equal but for case are listed under aliases that change as their twins go, so each pass
// may leave some behind.
bool empty_temp_dir(const char* t) {
    char any[path_buf_size];
    if (std::snprintf(any, sizeof any, "%s*.*", t) >= static_cast<int>(sizeof any)) return false;
    for (int pass = 0; pass < 32; ++pass) {
        if (!file_exists(any, 0x07)) return true;
        delete_files(t, "*.*");
    }
    return !file_exists(any, 0x07);
}

const char* name_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

// The name as DOS stores it, for the journal and the messages.
std::string stored_name(const char* path) {
    std::string name = name_of(path);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

bool is_standard_name(const char* name) {
    for (const char* standard : game_file_names)
        if (same_name(name, standard)) return true;
    for (const char* standard : demo_file_names)
        if (same_name(name, standard)) return true;
    return false;
}

// Appends a name to the conflict text while the text stays short enough to be shown whole.
bool append_conflict_name(char (&text)[conflict_text_limit + 1], const char* name) {
    const size_t length = std::strlen(text), name_length = std::strlen(name);
    if (length + name_length >= conflict_text_limit) return false;
    if (length > 0) std::strcat(text, " ");
    std::strcat(text, name);
    return true;
}

// The "File conflict" window: true when the user lets the files be overwritten.
bool confirm_overwrite(const char* text, int count) {
    const int text_length = static_cast<int>(std::strlen(text));
    const int width = text_length + 4 > 36 ? text_length + 4 : 36;
    const attribute colour = system_settings.Colors[color_warnings];
    open_window(40 - width / 2, 10, width, 4, "File conflict", save_under, 3, colour, colour);
    set_attr(colour);
    put_string_at(2, 1, text);
    put_string_at(2, 2, count == 1 ? "Overwrite this file (Y/N) ?>Y" : "Overwrite these files (Y/N) ?>Y");
    bool overwrite = false;
    for (;;) {
        const key_code key = get_key_help(topic_conflict);
        if (key == key_enter || key == 'Y' || key == 'y') {
            overwrite = true;
            break;
        }
        if (key == key_esc || key == 'N' || key == 'n') break;
    }
    close_window();
    return overwrite;
}

const char aside_dir_name[] = "ASIDE";

// The temporary directory and the aside directory inside it, with trailing backslashes.
bool temp_dirs(std::string& temp, std::string& aside) {
    char dir[path_buf_size];
    if (!game_dir(dir)) return false;
    temp = std::string(dir) + temp_dir_name + "\\";
    aside = temp + aside_dir_name + "\\";
    return aside.size() < path_buf_size - 13;
}

bool exists_as_file(const std::string& path) {
    unsigned attrib = 0;
    return dos_getattr(path.c_str(), &attrib) == 0 && !(attrib & dos_attr_directory);
}

// Removes the aside directory, and the temporary directory too when no unpacked files need it;
// each only when empty.
void remove_aside_dir(bool with_temp) {
    std::string temp, aside;
    if (!temp_dirs(temp, aside)) return;
    aside.pop_back();
    dos_rmdir(aside.c_str());
    if (with_temp) {
        temp.pop_back();
        dos_rmdir(temp.c_str());
    }
}

// What the game directory holds where a file of the play goes. Its own file is set aside for the
// play; a read-only file is not overwritten at all, and a directory cannot be.
enum class at_target { nothing, own_file, kept };

// A file of the play: the candidate, its installed path and how far the play has gone with it.
struct install_item {
    package_candidate candidate;
    char own[path_buf_size];
    char target[path_buf_size];
    at_target found;  // as last looked at, before the journal's plan
    bool set_aside;   // the game directory's own file waits in the aside directory
    bool written;     // this play installed the file
    bool planned;     // the plan knows the file's digest: `digest`
    file_digest digest;
};

// Puts one file of the play in its place in the game directory. A file the play unpacked is moved
// there (a copy only across file systems, or where a read-only file or a directory stands, or when
// the unpacked file is itself read-only: a moved one could not be removed afterwards); its digest is
// the one the plan holds. Other files are copied, their digest taken while copying and told to
// `before_naming` before the name holds the copy. The result is copy_file's.
int move_or_copy_into_game_dir(const install_item& item, bool unpacked, const before_naming_note& before_naming) {
    const bool movable = unpacked && item.planned && item.found != at_target::kept &&
        !(item.candidate.entry->attribute & (dos_attr_readonly | dos_attr_directory));
    if (movable && dos_rename(item.own, item.target) == 0) return 0;
    file_digest digest;
    return copy_file(item.own, item.target, &digest, before_naming);
}

// What one reading of a file of the source tells: its kind and, for a file the play installs,
// its digest.
struct file_read {
    dir_entry* entry;
    con_kind kind;
    bool digested;
    file_digest digest;
};

file_read read_once(dir_entry* e, char* head) {
    file_read read{e, con_none, false, {}};
    char path[path_buf_size];
    if (entry_full_path(e, path) != 0) return read;
    const con_kind by_name = classify_con_name(path);
    const bool installed = (e->selection & stuff_bit) != 0 || by_name != con_none;
    const long got = file_head(path, head, con_head_size, installed ? &read.digest : nullptr);
    read.kind = by_name != con_none ? by_name : got > 0 ? classify_con_head(head, static_cast<size_t>(got)) : con_none;
    read.digested = installed && got >= 0;
    // A CON file known by its content alone is read once more, whole.
    if (!read.digested && read.kind != con_none) read.digested = file_digest_of(path, &read.digest) == 0;
    return read;
}

// Removes the unpacked files and the temporary directory (which stays while it holds folders);
// the game directory is current afterwards.
void remove_temp_files(const char* t) {
    char dir[path_buf_size];
    std::snprintf(dir, sizeof dir, "%s", t);
    if (path_add_slash(dir) == 0) empty_temp_dir(dir);
    path_strip_slash(dir);
    change_to_dir(system_settings.Duke_path);
    dos_rmdir(dir);
}

// One play of a package's or a map's files, as one transaction whose steps run in the order
// play() gives them. The journal holds the plan before the game directory changes and a note
// after each file installed, so that a run that ends early is undone at the next start.
class play_transaction {
public:
    explicit play_transaction(const map_slot& slot, const char* source = "") : slot_(slot) {
        std::snprintf(source_, sizeof source_, "%s", source);
    }
    ~play_transaction() {
        if (locked_) unlock_game_dir();
    }
    play_transaction(const play_transaction&) = delete;
    play_transaction& operator=(const play_transaction&) = delete;

    // A package is unpacked into the temporary directory first, which then is the source; false
    // when it could not be made (the reason was shown).
    bool unpack(const char* zip_path) {
        if (!lock()) return false;
        if (unzip_package(zip_path, source_) < 0) return false;
        unpacked_ = journal_open_ = source_[0] != '\0';
        return true;
    }

    void play() {
        if (plan() && ask() && write_journal() && set_aside()) {
            install();
            if (swap_saves_in()) run();
            swap_saves_out();
            if (!keep()) remove();
        }
        finish();
    }

    // The game alone, with no files of a map: only its saves are swapped.
    void play_without_map() {
        without_map_ = true;
        play();
    }

private:
    // Lists the source's files that the game uses, each with its installed path, and looks at
    // what the game directory holds in their places. false ("No DUKE stuff found") when none.
    // The game directory is this play's from before the first journal to the end of finish.
    bool lock() {
        if (!locked_) locked_ = lock_game_dir();
        return locked_;
    }

    bool plan() {
        if (!lock()) return false;
        saved_listing_ = dir_state_save();
        if (without_map_) return true;
        list_candidates();
        // Files unpacked into the temporary directory are the play's own.
        std::string temp, aside;
        from_temp_ = temp_dirs(temp, aside) && strncasecmp(source_, temp.c_str(), temp.size()) == 0;
        if (items_.empty()) {
            message_box(topic_no_stuff, box_error, "No DUKE stuff found");
            return false;
        }
        for (install_item& item : items_)
            if (same_name(item.own, item.target)) item.candidate.in_place = true;
        look_at_targets();
        return true;
    }

    void list_candidates() {
        // An empty source would stand for the current directory.
        if (source_[0] != '\0') dir_read(&listing_, source_, "*.*", dir_class_files);
        dir_mark_masks(listing_, duke_stuff_patterns, stuff_bit);
        // The kinds are found before the pruning, which frees what is not the game's; the same
        // reading gives the digests for the plan.
        std::vector<file_read> reads;
        const std::unique_ptr<char[]> head(new char[con_head_size]);
        for (dir_entry* e = listing_; e; e = e->next) {
            const file_read& read = reads.emplace_back(read_once(e, head.get()));
            if (read.kind != con_none) e->selection |= stuff_bit;
        }
        dir_prune(&listing_, stuff_bit, 0, 1);
        size_t k = 0;
        for (dir_entry* e = listing_; e; e = e->next) {
            while (k < reads.size() && reads[k].entry != e) ++k;  // the survivors keep their order
            if (k == reads.size()) break;
            install_item item{};
            item.candidate = {e, reads[k].kind, false};
            item.planned = reads[k].digested;
            item.digest = reads[k].digest;
            if (!plain_name(e->name) || entry_full_path(e, item.own) != 0 ||
                installed_path(item.candidate, item.target) != 0)
                continue;
            items_.push_back(item);
        }
    }

    void look_at_targets() {
        for (install_item& item : items_) {
            unsigned attrib = 0;
            if (item.candidate.in_place || dos_getattr(item.target, &attrib) != 0)
                item.found = at_target::nothing;
            else
                item.found = attrib & (dos_attr_directory | dos_attr_readonly) ? at_target::kept : at_target::own_file;
        }
    }

    // Files that would overwrite something of the game directory: the user says whether they
    // may. CON files always replace the game's own, which the backup directory keeps.
    bool ask() {
        char conflicts[conflict_text_limit + 1] = "";
        int conflict_count = 0;
        for (const install_item& item : items_) {
            if (item.candidate.kind != con_none || item.found == at_target::nothing) continue;
            if (append_conflict_name(conflicts, item.candidate.entry->name)) ++conflict_count;
        }
        if (conflict_count == 0) return true;
        if (!confirm_overwrite(conflicts, conflict_count)) return false;
        look_at_targets();  // the directory may have changed while the user was asked
        return true;
    }

    // The journal's plan, written before anything in the game directory changes.
    bool write_journal() {
        char dir[path_buf_size];
        if (!game_dir(dir)) return false;
        play_record record;
        record.game = dir;
        record.unpacks = from_temp_;
        for (const install_item& item : items_)
            if (!item.candidate.in_place) {
                journal_entry& e = record.entries.emplace_back();
                e.name = stored_name(item.target);
                e.set_aside = item.found == at_target::own_file;
                // Nothing is installed over a kept file: its name needs no digest.
                e.intended = item.planned && item.found != at_target::kept;
                e.intent = item.digest;
            }
        if (!plan_saves(record)) return false;
        journal_open_ = journal_write(record);
        if (journal_open_) return true;
        message_box(topic_no_stuff, box_error, "Can't write %s: %s", journal_path().c_str(), std::strerror(errno));
        return false;
    }

    // Moves the game directory's own files out of the way; false (and those moved so far back)
    // when one cannot be moved.
    bool set_aside() {
        aside_tried_ = true;
        std::string temp, aside;
        if (!temp_dirs(temp, aside)) return false;
        bool made = false;
        for (install_item& item : items_) {
            if (item.found != at_target::own_file) continue;
            if (!made) {
                std::string t = temp.substr(0, temp.size() - 1), a = aside.substr(0, aside.size() - 1);
                if (dos_entry_of(t.c_str()) == dos_entry_kind::none) dos_mkdir(t.c_str());
                if (!own_folder(t.c_str(), "use")) return false;
                if (dos_entry_of(a.c_str()) == dos_entry_kind::none) dos_mkdir(a.c_str());
                if (!own_folder(a.c_str(), "use")) return false;
                made = true;
            }
            const std::string to = aside + name_of(item.target);
            if (dos_rename(item.target, to.c_str()) != 0) {
                const int saved = errno;
                put_back();
                errno = saved;
                message_box(topic_no_stuff, box_error, "Can't set aside %s: %s", item.target, reason_of(saved));
                return false;
            }
            item.set_aside = true;
        }
        return true;
    }

    // Copies the files in; stops at the first that could not be installed, for whatever reason:
    // the game never starts on a cut set. The last map installed is the one to play.
    void install() {
        for (install_item& item : items_) {
            if (!item.candidate.in_place && !install_one(item)) {
                failed_errno_ = errno;
                return;
            }
            if (is_map_file(item.target)) std::strcpy(map_, item.target);
        }
    }

    // The journal holds the file's name and digest before the name appears: the plan's digest, or
    // a copy's own noted before it is named when the plan's was not known or the source changed
    // since. A run that ends at any point is undone by it.
    bool install_one(install_item& item) {
        bool note_failed = false;
        const before_naming_note note = [&](const file_digest& digest) {
            if (item.planned && digest == item.digest) return true;
            note_failed = !journal_note_intent(stored_name(item.target), digest);
            return !note_failed;
        };
        failed_ = item.target;
        const int result = move_or_copy_into_game_dir(item, from_temp_, note);
        item.written = result == 0;
        if (result == -1) errno = ENOMEM;
        if (note_failed) failed_ = journal_path_.c_str();
        if (!item.written) return false;
        if (install_named_hook != nullptr) install_named_hook(item.target);
        failed_ = nullptr;
        return true;
    }

    // The game on a copy of the slot with the installed map; without a map only when the user
    // asks for it, and not at all on a cut set of files.
    void run() {
        if (failed_ != nullptr) return;
        map_slot copy = slot_;
        copy.Map_pgm.Args = nullptr;  // the game needs none of the slot's program
        if (without_map_) {
            run_game(copy);
        } else if (map_[0] != '\0') {
            std::strcpy(copy.Map_path, map_);
            run_game(copy);
        } else if (ask_yes_no("No .MAP found, run DUKE anyway (Y/N) ?>N", 0, 0, topic_no_map) == 1) {
            copy.Map_path[0] = '\0';
            run_game(copy);
        }
    }

    // Stuff without a map may stay installed; the files it replaced go to the backup directory.
    bool keep() {
        if (without_map_ || failed_ != nullptr || map_[0] != '\0') return false;
        if (ask_yes_no("Keep DUKE stuff (Y/N) ?>Y", 1, 0, topic_keep_stuff) != 1) return false;
        keep_set_aside_in_backup();
        return true;
    }

    // Removal, with the game's standard files back from the backup directory and the set-aside
    // files back in their places.
    void remove() {
        char backup[path_buf_size];
        std::snprintf(backup, sizeof backup, "%s", system_settings.Backup_path);
        const bool have_backup = backup[0] != '\0' && path_add_slash(backup) == 0;
        // Last first: a directory's listing loses its last entries without moving the others.
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            install_item& item = *it;
            if (!item.written || dos_unlink(item.target) != 0) continue;
            // A name left empty needs no note: the repair finds nothing of the play's there. One that
            // holds the game's standard file again does.
            const char* name = name_of(item.target);
            if (have_backup && is_standard_name(name) && !item.set_aside) {
                char from[path_buf_size];
                if (std::snprintf(from, sizeof from, "%s%s", backup, name) < static_cast<int>(sizeof from) &&
                    copy_file(from, item.target) == 0)
                    journal_note_back(stored_name(item.target));
            }
        }
        not_put_back_ = put_back();
        // Files that could not be put back: the journal stays for the next start to try again.
        keep_journal_ = !not_put_back_.empty();
    }

    // The journal goes (or stays, for files not put back) once the game directory is as before;
    // an unpacked play's journal goes with its temporary directory.
    void finish() {
        if (!saves_left_.empty()) keep_journal_ = true;  // the next start puts them in place
        if (aside_tried_) remove_aside_dir(!from_temp_);
        if (!from_temp_ || keep_journal_) end_journal();
        if (failed_ != nullptr)
            message_box(topic_no_stuff, box_error, "Can't install %.50s: %s", failed_, reason_of(failed_errno_));
        if (!not_put_back_.empty())
            message_box(topic_no_stuff, box_error, "Not put back: %.70s", not_put_back_.c_str());
        if (!saves_left_.empty())
            message_box(topic_saves, box_error, "Saves not moved back: %.60s", saves_left_.c_str());
        dir_free(listing_);
        listing_ = nullptr;
        if (saved_listing_ != nullptr) dir_state_restore(saved_listing_);
        saved_listing_ = nullptr;
        if (unpacked_) {
            remove_temp_files(source_);
            end_journal();
        }
        if (locked_) unlock_game_dir();
        locked_ = false;
    }

    void end_journal() {
        if (!journal_open_) return;
        if (keep_journal_)
            journal_keep();
        else
            journal_remove();
        journal_open_ = false;
    }

    // Puts the set-aside files back where they were; the names that could not go back are
    // returned.
    std::string put_back() {
        std::string temp, aside, left;
        if (!temp_dirs(temp, aside)) return left;
        for (install_item& item : items_) {
            if (!item.set_aside) continue;
            if (dos_rename((aside + name_of(item.target)).c_str(), item.target) == 0) {
                item.set_aside = false;
                journal_note_back(stored_name(item.target));
            } else
                left += std::string(left.empty() ? "" : " ") + name_of(item.target);
        }
        return left;
    }

    void keep_set_aside_in_backup() {
        std::string temp, aside, moved;
        char backup[path_buf_size];
        std::snprintf(backup, sizeof backup, "%s", system_settings.Backup_path);
        if (!temp_dirs(temp, aside) || backup[0] == '\0' || path_add_slash(backup) != 0) return;
        for (install_item& item : items_) {
            if (!item.set_aside) continue;
            const std::string from = aside + name_of(item.target), to = std::string(backup) + name_of(item.target);
            if (file_exists(to.c_str(), 0x17) || copy_file(from.c_str(), to.c_str()) != 0) continue;
            dos_unlink(from.c_str());
            item.set_aside = false;
            moved += std::string(moved.empty() ? "" : " ") + name_of(item.target);
        }
        if (!moved.empty())
            message_box(topic_keep_stuff, box_warning, "Your own files are in %s: %.50s", backup, moved.c_str());
    }

    // The map's saves (save_vault.h): planned with the journal, in after the install, out after the
    // game.
    bool plan_saves(play_record& record) {
        std::string why;
        if (saves_.plan(slot_.Map_path, record, why, slot_.Map_demo != 0)) return true;
        message_box(topic_saves, box_error, "%.70s", why.c_str());
        return false;
    }
    bool swap_saves_in() {
        std::string why;
        if (failed_ != nullptr || saves_.swap_in(why)) return true;
        message_box(topic_saves, box_error, "%.70s", why.c_str());
        return false;
    }
    void swap_saves_out() { saves_left_ = saves_.swap_out(); }

    const map_slot& slot_;
    save_swap saves_;
    std::string saves_left_;
    bool without_map_ = false;
    char source_[path_buf_size];  // the temporary directory with its backslash, or a name mask
    dir_state* saved_listing_ = nullptr;
    dir_entry* listing_ = nullptr;
    std::vector<install_item> items_;
    bool unpacked_ = false;      // this play unpacked into the temporary directory and removes it
    bool from_temp_ = false;     // the files come from the temporary directory
    bool journal_open_ = false;  // this play's journal is written and not yet ended
    bool aside_tried_ = false;
    bool keep_journal_ = false;
    bool locked_ = false;  // this play holds the game directory's lock
    char map_[path_buf_size] = "";
    std::string journal_path_ = journal_path();
    const char* failed_ = nullptr;  // the file that could not be installed, and why
    int failed_errno_ = 0;
    std::string not_put_back_;
};
}  // namespace

int installed_path(const package_candidate& candidate, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    char dir[path_buf_size];
    if (!game_dir(dir)) return -1;
    const char* name = candidate.entry ? candidate.entry->name : "";
    switch (candidate.kind) {
    case con_game: name = "game.con"; break;
    case con_user: name = "user.con"; break;
    case con_defs: name = "defs.con"; break;
    case con_none: break;
    }
    const size_t need = std::strlen(dir) + std::strlen(name) + 1;
    if (need > sizeof(map_slot::Map_path) || need > size) return -1;
    std::snprintf(out, size, "%s%s", dir, name);
    return 0;
}

namespace {

// The temporary directory, made when it is not there: only one the front end made is used.
bool make_temp_dir(const char* t) {
    errno = 0;
    if (dos_entry_of(t) == dos_entry_kind::none && dos_mkdir(t) != 0 && errno != EEXIST) {
        message_box(topic_no_stuff, box_error, "Can't create %s: %s", t, reason_of(errno));
        return false;
    }
    // Unpacking anywhere but in the temporary directory would spill the package elsewhere.
    if (!own_folder(t, "use")) return false;
    if (change_to_dir(t) == 0) return true;
    message_box(topic_no_stuff, box_error, "Can't create %s: %s", t, reason_of(errno));
    return false;
}

// Runs the first unpacker found inside the temporary directory, under the unpack limit; the
// links it made go at once, whatever it answered. "" when it unpacked, else what to tell the user.
std::string run_unpackers(const char* zip, const char* t_slash, uint64_t limit) {
    const attribute colour = system_settings.Colors[color_run_duke];
    open_window(0, 0, 80, 25, nullptr, save_under, 0, colour, colour);
    place_cursor(0, 0);
    show_cursor(1);
    unpack_result result = unpack_result::not_run;
    int status = 0;
    const uint64_t size_limit_before = dos_file_size_limit(limit);
    if (size_limit_before < limit) dos_file_size_limit(size_limit_before);  // a lower one stays
    for (const char* format : unpack_commands) {
        result = run_unpacker(format, zip, status);
        if (result != unpack_result::not_run) break;
    }
    dos_file_size_limit(size_limit_before);
    const std::string said = result == unpack_result::failed ? unpacker_message() : "";
    close_window();
    // A stored link would bring a file from elsewhere on the disk into the game directory.
    const bool links_gone = dos_remove_links(t_slash) >= 0;
    char text[160];
    if (result == unpack_result::not_run) return "UNZIP or PKUNZIP not found";
    if (result == unpack_result::failed) {
        std::snprintf(text, sizeof text, "Can't unpack %.40s (status %d): %.40s", zip, status, said.c_str());
        return text;
    }
    if (!links_gone) {
        std::snprintf(text, sizeof text, "Can't unpack %.40s: %s", zip, reason_of(errno));
        return text;
    }
    if (bytes_in(t_slash) > limit) {
        std::snprintf(text, sizeof text, "Can't unpack %.40s: it holds more than %llu KB", zip,
                      static_cast<unsigned long long>(limit >> 10));
        return text;
    }
    rename_aside_member(t_slash);
    return "";
}

int unzip_locked(const char* zip, const char* dir, const char* t, char* t_out) {
    // The unpacked files are the play's from the first one on.
    play_record record;
    record.game = dir;
    record.unpacks = true;
    if (!journal_write(record)) {
        message_box(topic_no_stuff, box_error, "Can't write %s: %s", journal_path().c_str(), reason_of(errno));
        return -1;
    }
    if (!make_temp_dir(t)) {
        journal_remove();
        return -1;
    }
    char t_slash[path_buf_size];
    std::snprintf(t_slash, sizeof t_slash, "%s\\", t);
    // Files left by an interrupted run are not this package's; where they cannot go, the package
    // could not be told from them.
    if (!empty_temp_dir(t_slash)) {
        journal_remove();
        return 0;
    }
    const std::string failure = run_unpackers(zip, t_slash, unpack_limit(dir));
    if (failure.empty()) {
        std::strcpy(t_out, t_slash);
        return 1;
    }
    // A damaged package is not played in pieces; what it left goes with the journal.
    remove_temp_files(t_slash);
    journal_remove();
    const bool missing = failure.rfind("UNZIP", 0) == 0;
    message_box(missing ? topic_unzip_missing : topic_no_stuff, box_error, "%s", failure.c_str());
    return missing ? 0 : -1;
}

}  // namespace

int unzip_package(const char* zip_path, char* t_out, size_t t_size) {
    if (t_size > 0) t_out[0] = '\0';
    char dir[path_buf_size];
    char zip[path_buf_size];
    std::snprintf(zip, sizeof zip, "%s", zip_path);
    // The unpacker runs inside the temporary directory: a relative package path must not change
    // its meaning there.
    if (!game_dir(dir) || path_full(zip) != 0) return 0;
    char t[path_buf_size];
    if (std::snprintf(t, sizeof t, "%s%s\\", dir, temp_dir_name) >= static_cast<int>(sizeof t)) return 0;
    if (std::strlen(t) >= t_size) return 0;
    path_strip_slash(t);
    // The unpacker would wait on a FIFO or device for good.
    const int probe = dos_open(zip, O_RDONLY);
    if (probe < 0 && errno == ENXIO) {
        message_box(topic_no_stuff, box_error, "Can't unpack %.50s: %s", zip, reason_of(errno));
        return -1;
    }
    if (probe >= 0) dos_close(probe);
    if (!lock_game_dir()) return -1;
    const int result = unzip_locked(zip, dir, t, t_out);
    unlock_game_dir();
    return result;
}

void play_package(const char* zip_path, const map_slot& slot) {
    play_transaction play(slot);
    if (play.unpack(zip_path)) play.play();
}

void install_and_play(const char* source, const map_slot& slot) { play_transaction(slot, source).play(); }

void play_without_map(const map_slot& slot) { play_transaction(slot).play_without_map(); }

void remove_temp_dir(const char* t) {
    remove_temp_files(t);
    if (journal_open()) journal_remove();
}

namespace {

// What an unpacker left in the temporary directory goes (whatever names it holds); files set aside
// in its subdirectory are the user's and stay.
void clear_temp_dir() {
    std::string game, backup;
    if (!game_and_backup_dirs(game, backup)) return;
    const std::string temp = game + temp_dir_name + "\\";
    unsigned attrib = 0;
    if (dos_getattr(temp.substr(0, temp.size() - 1).c_str(), &attrib) != 0 || !(attrib & dos_attr_directory)) return;
    remove_temp_dir(temp.c_str());
}

}  // namespace

namespace {
void cleanup_locked();
}

void cleanup_duke() {
    if (system_settings.Backup_path[0] == '\0' || system_settings.Duke_path[0] == '\0') return;
    if (ask_yes_no("Restore .CON and .RTS files, remove new art and sounds (Y/N) ?>Y", 1, 0, 570) != 1) return;
    if (!lock_game_dir()) return;
    cleanup_locked();
    unlock_game_dir();
}

namespace {

void cleanup_locked() {
    // A play that ended early is undone first, so that its files are not taken for the game's.
    const std::string finished = finish_left_play();
    if (!finished.empty()) message_box(580, box_warning, "%s", finished.c_str());
    open_message_window("Restoring DUKE files");
    if (game_files_backed_up() && restore_game_files()) {
        clear_temp_dir();
        show_done("Restore ok");
        close_window();
    } else {
        close_window();
        message_box(580, box_error, "Cleanup of DUKE failed");
    }
}

}  // namespace

namespace {

// Holds the game directory's lock for a scope, when it could be had.
struct game_dir_lock {
    bool held = journal_lock();
    int error = held ? 0 : errno;
    game_dir_lock() = default;
    game_dir_lock(const game_dir_lock&) = delete;
    game_dir_lock& operator=(const game_dir_lock&) = delete;
    ~game_dir_lock() {
        if (held) journal_unlock();
    }
};

// The copy the play made of a journal entry's name is still there, as it wrote it: the one it
// noted, or the one it was about to name. Where the user's own file was to go aside, only once it
// is aside: before, the name still holds the user's file, whatever bytes it holds.
bool still_the_copy(const std::string& target, const journal_entry& e, bool user_file_in_place) {
    if (user_file_in_place) return false;
    if (dos_entry_of(target.c_str()) != dos_entry_kind::file) return false;
    return (e.installed && journal_file_matches(target, e.digest)) ||
        (e.intended && journal_file_matches(target, e.intent));
}

std::string finish_locked(const play_record& record, const char* dir);

}  // namespace

std::string finish_left_play() {
    game_dir_lock lock;
    play_record record;
    const journal_state state = journal_read(record);
    if (state == journal_state::none) return "";
    if (!lock.held) {
        // A play still under way in another copy: its journal is its own.
        if (lock.error == EWOULDBLOCK)
            return "A play is running in another Muvora in " + game_dir_shown() + "; left alone";
        return "";
    }
    char dir[path_buf_size];
    // Without the settings' game directory nothing can be judged: the journal waits.
    if (state == journal_state::found && !game_dir(dir)) return "";
    dos_ident journal_game, settings_game;
    // Only the game directory of the settings is ever touched, whatever a journal names.
    if (state == journal_state::damaged || !game_dir(dir) || dos_identify(record.game.c_str(), &journal_game) != 0 ||
        dos_identify(dir, &settings_game) != 0 || !(journal_game == settings_game)) {
        journal_set_aside_damaged();
        return "A damaged play journal was set aside (MUVOPLAY.BAD); nothing was changed";
    }
    return finish_locked(record, dir);
}

namespace {

std::string finish_locked(const play_record& record, const char* dir) {
    // The repair may run while an unpacker's directory is current (a signal during unpacking):
    // the temporary directory must be free to go.
    change_to_dir(system_settings.Duke_path);
    std::string temp, aside;
    temp_dirs(temp, aside);
    char backup[path_buf_size];
    std::snprintf(backup, sizeof backup, "%s", system_settings.Backup_path);
    const bool have_backup = game_files_backed_up() && path_add_slash(backup) == 0;
    std::string back, left;
    int removed = 0;
    auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : " ") + name; };
    for (const journal_entry& e : record.entries) {
        if (e.back) continue;  // the removal had finished with it
        const std::string target = dir + e.name;
        const bool there = dos_entry_of(target.c_str()) != dos_entry_kind::none;
        const bool aside_there = e.set_aside && exists_as_file(aside + e.name);
        // Only a file that is still the copy the play made is deleted.
        bool free = !there;
        // The plan notes every digest first: a name whose user's file was not yet set aside is as before.
        const bool user_file_in_place = e.set_aside && !aside_there;
        if (there && still_the_copy(target, e, user_file_in_place) && dos_unlink(target.c_str()) == 0) {
            ++removed;
            free = true;
        } else if (there &&
                   (e.installed || aside_there ||
                    (!user_file_in_place && (e.intended || (!e.set_aside && !is_standard_name(e.name.c_str())))))) {
            add(left, e.name);
        }
        if (!free) continue;
        if (aside_there) {
            if (dos_rename((aside + e.name).c_str(), target.c_str()) == 0)
                add(back, e.name);
            else
                add(left, e.name);
        } else if (is_standard_name(e.name.c_str()) && have_backup &&
                   copy_file((std::string(backup) + e.name).c_str(), target.c_str()) == 0) {
            add(back, e.name);
        }
    }
    finish_left_saves(record, left);
    dos_unlink((std::string(dir) + copy_temp_name).c_str());  // a copy the end of the run cut short
    if (record.unpacks) empty_temp_dir(temp.c_str());
    remove_aside_dir(true);
    journal_remove();
    std::string text = "Play ended early, undone: " + std::to_string(removed) +
        " removed; back: " + (back.empty() ? std::string("-") : back);
    if (!left.empty()) text += "; left: " + left;
    if (text.size() > 99) text = text.substr(0, 96) + "...";  // what a message box holds
    return text;
}

}  // namespace

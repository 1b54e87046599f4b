/*
 * Settles at start-up which drive letters stand for which host directories, and derives the
 * DOS-style paths the program works with. startup_places_init comes first: it picks the drive
 * table, tests the settings directory and gives letters to folders that lack one.
 * startup_paths_init then fills the global path buffers, translating host paths through that
 * table, so it gives wrong or empty paths if run earlier. change_to_dir serves later moves between
 * directories and keeps no state here.
 */
#include "frontend/startup_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "datafile/asc_file.h"
#include "datafile/dat_keys.h"
#include "files/dir_util.h"
#include "frontend/settings.h"
#include "platform/dos_files.h"
#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=STARTUP_PATHS";

char startup_dir[88];
char program_path[88];
char help_path[128];
char setup_path[128];
std::string setup_drives;

namespace {

// Copies as much as fits and always ends the text: an 88-byte buffer keeps at most 87 characters.
// The size must be at least 1, since size - 1 would wrap at 0.
void copy_cut(char* to, size_t size, const std::string& from) {
    size_t n = from.size() < size ? from.size() : size - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// "/a/b" gives "/a". For "/b" the slash is at 0, and the minimum of 1 keeps the root "/". A name
// without a slash comes back whole.
std::string parent_of(const std::string& host) { return host.substr(0, std::max<size_t>(host.rfind('/'), 1)); }

bool host_exists(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0;
}

// The drive table a settings file records, read under a table that reaches every host path;
// "C=/" when the file records none (it was made before the default became the home directory),
// "" when there is no file.
std::string recorded_drives(const std::string& settings_file) {
    if (!host_exists(settings_file)) return "";
    drives_set("C=/");
    std::string dos;
    char recorded[sizeof settings_default_drives] = "";
    if (host_to_dos(settings_file, dos)) {
        asc_file file(dos.c_str(), 1);
        if (file.status == asc_file::status_ok) file.rw_str(dat_default_drives, recorded, sizeof recorded);
    }
    // A file that is there but cannot be opened ends here too, with an empty buffer, and counts as
    // one that records no table.
    return recorded[0] != '\0' ? recorded : "C=/";
}

void choose_drive_table(const std::string& settings_file) {
    // Emptied before the choice, so a table from the environment leaves nothing recorded.
    settings_default_drives[0] = '\0';
    if (drives_from_environment()) {
        drives_init();
        return;
    }
    std::string table = recorded_drives(settings_file);
    if (table.empty()) table = home_drive_list();
    drives_init(table);
    // The old default is what a file without the key means: nothing to record.
    if (table != "C=/" && table.size() < sizeof settings_default_drives)
        copy_cut(settings_default_drives, sizeof settings_default_drives, table);
}

// The first error found becomes the problem text; later tests are then skipped.
void check_settings_place(start_places& w, bool prepare) {
    const std::string& dir = w.places.settings_dir;
    if (dir.empty()) {
        w.problem = "no home directory";
        return;
    }
    // prepare governs only the making of the directory; the tests below run without it as well.
    int error = prepare && w.places.installed ? make_private_dir(dir) : 0;
    struct stat st;
    // A directory named like the settings file blocks saving even where its parent is writable, so
    // it is tested apart.
    if (error == 0 && stat(w.settings_file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = EISDIR;
        w.problem_is_directory = true;
    }
    if (error == 0) error = dir_write_error(dir);
    if (error != 0) w.problem = std::strerror(error);
}

std::string dos_form(const std::string& host) {
    std::string dos;
    return host_to_dos(host, dos) ? dos : std::string();
}

}  // namespace

start_places startup_places_init(bool prepare) {
    start_places w;
    w.places = own_program_places();
    w.settings_file = w.places.settings_dir + "/MUVO.DAT";
    choose_drive_table(w.settings_file);
    // Must stay before the folder list: a settings directory made here exists when it is tested
    // below and so can get a letter.
    check_settings_place(w, prepare);
    std::vector<std::string> dirs = {w.places.program_dir, parent_of(w.places.help_file)};
    if (host_exists(w.places.setup_program)) dirs.push_back(parent_of(w.places.setup_program));
    if (host_exists(w.places.settings_dir)) dirs.push_back(w.places.settings_dir);
    // Needs the chosen table, and has to precede dos_form, which finds no path for a folder
    // without a letter.
    w.covered = drives_cover(dirs, &w.given_drives);
    if (w.places.installed) {
        const std::string dos = dos_form(w.places.settings_dir);
        // Off every drive the settings are nowhere: a path no drive can hold makes loads and saves fail.
        set_settings_directory(dos.empty() ? "?:\\" : dos.c_str());
    }
    return w;
}

void startup_paths_init(const start_places* where) {
    std::string start = "C:\\";
    int drive = dos_getdrive();
    // Drives count from 1 = A, so 4 gives "D:\"; a number out of range leaves C.
    if (drive >= 1 && drive <= 26) start[0] = static_cast<char>('A' + drive - 1);
    char cwd[128] = "";
    if (dos_getcwd(0, cwd, sizeof cwd) == 0) start += cwd;
    copy_cut(startup_dir, sizeof startup_dir, start);

    std::string own = dos_program_path();
    copy_cut(program_path, sizeof program_path, own.empty() ? std::string(startup_dir) : own);

    char dir[path_buf_size] = "";
    if (path_split(program_path, dir) != 0) dir[0] = '\0';
    path_add_slash(dir);
    copy_cut(help_path, sizeof help_path, std::string(dir) + "MUVO.HLP");
    copy_cut(setup_path, sizeof setup_path, std::string(dir) + "MUVOINIT.PGM");
    // An installed copy replaces the names just built beside the program.
    if (where != nullptr && where->places.installed) {
        copy_cut(help_path, sizeof help_path, dos_form(where->places.help_file));
        copy_cut(setup_path, sizeof setup_path, dos_form(where->places.setup_program));
    }

    // Emptied first, so a second call does not list the drives twice.
    setup_drives.clear();
    for (const drive_info& d : drives_all())
        setup_drives += std::string(setup_drives.empty() ? "" : ", ") + d.letter + ": (" + d.root + ")";
}

int change_to_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    char dir[88];
    size_t n = strnlen(path, sizeof dir - 1);
    std::memcpy(dir, path, n);
    dir[n] = '\0';

    // A file stands for its directory; a file in a root gives the root.
    unsigned attrib = 0;
    // If the attributes cannot be read the path stays as it is, and the directory change reports
    // the failure.
    if (dos_getattr(dir, &attrib) == 0 && !(attrib & (dos_attr_directory | dos_attr_volume))) {
        char* slash = std::strrchr(dir, '\\');
        // For "C:\GAMES\A.MAP" the slash is at 8, so 9 characters stay: "C:\GAMES\".
        size_t cut = slash == nullptr ? n : static_cast<size_t>(slash - dir) + 1;
        if (cut < 3) cut = n < 3 ? n : 3;
        dir[cut] = '\0';
    }
    n = std::strlen(dir);
    // The closing backslash goes, except in a root: "C:" without it would mean the current
    // directory of that drive.
    if (n > 3 && dir[n - 1] == '\\') dir[n - 1] = '\0';

    char letter = dir[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // Changing directory does not switch drives in DOS, so the drive is set first. It stays
    // switched if the directory change then fails.
    if (letter >= 'A' && letter <= 'Z' && dir[1] == ':') dos_setdrive(letter - 'A' + 1);
    return dos_chdir(dir);
}

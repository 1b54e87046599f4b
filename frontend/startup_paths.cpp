#include "frontend/startup_paths.h"

#include <cstring>
#include <string>

#include "files/dir_util.h"
#include "platform/dos_files.h"
#include "platform/drives.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=STARTUP_PATHS";

char startup_dir[88];
char program_path[88];
char help_path[128];

namespace {

void copy_cut(char* to, size_t size, const std::string& from) {
    size_t n = from.size() < size ? from.size() : size - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

void startup_paths_init() {
    std::string start = "C:\\";
    int drive = dos_getdrive();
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
}

int change_to_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    char dir[88];
    size_t n = strnlen(path, sizeof dir - 1);
    std::memcpy(dir, path, n);
    dir[n] = '\0';

    // A file stands for its directory; a file in a root gives the root.
    unsigned attrib = 0;
    if (dos_getattr(dir, &attrib) == 0 && !(attrib & (dos_attr_directory | dos_attr_volume))) {
        char* slash = std::strrchr(dir, '\\');
        size_t cut = slash == nullptr ? n : static_cast<size_t>(slash - dir) + 1;
        if (cut < 3) cut = n < 3 ? n : 3;
        dir[cut] = '\0';
    }
    n = std::strlen(dir);
    if (n > 3 && dir[n - 1] == '\\') dir[n - 1] = '\0';

    char letter = dir[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z' && dir[1] == ':') dos_setdrive(letter - 'A' + 1);
    return dos_chdir(dir);
}

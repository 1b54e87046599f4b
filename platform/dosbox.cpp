#include "platform/dosbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/command_words.h"
#include "platform/dos_files.h"
#include "platform/dos_helpers.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/host_dir.h"
#include "platform/exec_report.h"
#include "platform/keyboard.h"
#include "platform/program_kind.h"
#include "platform/video.h"

namespace {

// An 8.3 name that DOSBox lists as it is: plain ASCII, none of the characters it keeps but DOS
// forbids (+ , ; = [ ]), one dot at most.
bool plain_dos_name(const std::string& name) {
    for (unsigned char c : name)
        if (c <= ' ' || c > '~' || std::strchr("\"*+,/:;<=>?[\\]|", c)) return false;
    return dos_valid_83(dos_upper(name));
}

// One component as DOSBox would meet it in host directory `dir`.
bool component_same(const std::string& dir, const std::string& host_name, const std::string& dos_name) {
    if (dos_upper(host_name) != dos_name || !plain_dos_name(host_name)) return false;
    std::vector<host_dir_entry> entries;
    if (!host_dir_list(dir, entries)) return true;  // unreadable: DOSBox fails there as we do
    int same = 0;
    bool aliased_names = false;
    for (const host_dir_entry& e : entries) {
        if (dos_upper(e.host_name) == dos_name) ++same;
        if (!plain_dos_name(e.host_name)) aliased_names = true;
    }
    // Two names equal but for case, or a name of the alias form beside names DOSBox shortens: it may
    // give this name to another entry.
    return same <= 1 && !(aliased_names && dos_name.find('~') != std::string::npos);
}

std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

bool root_mountable(const std::string& root) {
    for (unsigned char c : root)
        if (c < ' ' || c == '"' || c == '%') return false;
    return true;
}

bool display_available() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

bool write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A free letter for the private directory: not a drive of ours, not Z (DOSBox's own).
char free_letter() {
    for (char l = 'Y'; l >= 'A'; --l)
        if (!drive_get(l - 'A' + 1)) return l;
    return 0;
}

// The words of the command DOSBox is handed that may name files: the program, every further word,
// and the path glued to a /x or /g switch.
bool command_paths_same(const char* command, std::string& bad) {
    for (const std::string& w : dos_command_words(command)) {
        if (w == "<" || w == ">" || w == ">>" || w == "|") continue;
        if (!dosbox_sees_same(w.c_str(), bad)) return false;
        if (w.size() > 2 && w[0] == '/' && std::strchr("xXgG", w[1]) && !dosbox_sees_same(w.c_str() + 2, bad))
            return false;
    }
    return true;
}

// Our conf: the machine, and an autoexec that mounts the drives and the private directory and
// runs the batch.
std::string conf_text(const std::string& private_dir, char private_letter) {
    std::string conf =
        "[sdl]\r\nfullscreen=false\r\nautolock=false\r\n"
        "[dosbox]\r\nmemsize=16\r\n"
        "[cpu]\r\ncore=dynamic\r\ncycles=max\r\n"
        "[autoexec]\r\n";
    for (const drive_info& d : drives_all()) {
        if (d.letter == 'Z') continue;
        conf += std::string("mount ") + d.letter + " \"" + d.root + "\"";
        if (d.kind == drive_kind::removable) conf += " -t floppy";
        conf += "\r\n";
    }
    conf += std::string("mount ") + private_letter + " \"" + private_dir + "\"\r\n";
    // The batch ends DOSBox; should it not be reached, the autoexec does.
    conf += std::string(1, private_letter) + ":\\RUN.BAT\r\nexit\r\n";
    return conf;
}

// The batch: start drive and directory, keys, the command, exit status, screen.
// A batch file reads % as the start of a variable; a name or the command means the character.
std::string batch_escape(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

std::string batch_text(const std::string& start, const char* command, bool batch_program, char p, bool keys) {
    std::string at = std::string(1, p) + ":\\";
    std::string text = "@ECHO OFF\r\nCLS\r\n" + start.substr(0, 2) + "\r\nCD " + batch_escape(start.substr(2)) + "\r\n";
    if (keys) text += at + "KEYS.COM " + at + "KEYS.BIN\r\n";
    text += (batch_program ? "CALL " : "") + batch_escape(command) + "\r\n";
    text += at + "EXITST.COM " + at + "STATUS.BIN\r\n";
    text += at + "SCRSAVE.COM " + at + "SCREEN.BIN\r\n";
    text += "EXIT\r\n";
    return text;
}

// The screen file: 4000 bytes of cells and the cursor column and row.
void screen_to_video(const std::string& screen) {
    if (screen.size() < 4000) return;
    uint8_t* mem = video_memory();
    for (int y = 0; y < 25; ++y)
        std::memcpy(mem + y * video_columns * 2, screen.data() + y * 160, 160);
    if (screen.size() >= 4002) bios_set_cursor_pos(static_cast<unsigned char>(screen[4000]) % 80,
                                                   static_cast<unsigned char>(screen[4001]) % 25);
}

std::string private_base() {
    const char* t = std::getenv("TMPDIR");
    std::string base = t && *t ? t : "/tmp";
    return root_mountable(base) ? base : "/tmp";
}

// Starts DOSBox on the conf and waits for it. False with `why` when it could not be started.
bool run_dosbox(const std::string& binary, const std::string& dir, std::string& why) {
    std::vector<std::string> args = {binary, "-conf", dir + "/dosbox.conf"};
    if (const char* user = std::getenv("MUVO_DOSBOX_CONF"); user && *user) {
        args.push_back("-conf");
        args.push_back(user);
    }
    args.push_back("-exit");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        why = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) {
        ::close(report[0]);
        int null_in = ::open("/dev/null", O_RDONLY);
        int log = ::open((dir + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null_in >= 0) ::dup2(null_in, 0);
        if (log >= 0) ::dup2(log, 1), ::dup2(log, 2);
        if (::chdir(dir.c_str()) == 0) ::execv(binary.c_str(), argv.data());
        report_exec_failure(report[1]);
    }
    int e = read_exec_report(report);
    // Blocking: the front end uses no processor time while DOSBox runs.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (e != 0) {
        why = std::string("DOSBox could not be started: ") + std::strerror(e);
        return false;
    }
    return true;
}

}  // namespace

bool dosbox_sees_same(const char* dos_path, std::string& host_entry) {
    dos_resolution r;
    if (!dos_resolve(dos_path, r, resolve_names)) return true;
    const std::string& host = r.host;
    const int drive = r.drive;
    const std::vector<std::string>& comps = r.components;
    const bool last_exists = r.exists;
    const drive_info* d = drive_get(drive);
    if (!d) return true;
    if (d->letter == 'Z' || !root_mountable(d->root)) {
        host_entry = d->root;
        return false;
    }
    std::vector<std::string> names;
    std::string rest = host.substr(std::min(host.size(), d->root == "/" ? size_t{1} : d->root.size() + 1));
    for (size_t start = 0; start < rest.size();) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        names.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    if (names.size() != comps.size()) {
        host_entry = host;
        return false;
    }
    size_t checked = last_exists ? names.size() : names.empty() ? 0 : names.size() - 1;
    std::string dir = d->root;
    for (size_t i = 0; i < checked; ++i) {
        if (!component_same(dir, names[i], comps[i])) {
            host_entry = join(dir, names[i]);
            return false;
        }
        dir = join(dir, names[i]);
    }
    return true;
}

std::string dosbox_binary() {
    const char* set = std::getenv("MUVO_DOSBOX");
    std::string name = set && *set ? set : "dosbox";
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return "";
}

int dosbox_run(const char* command, const std::string& program_host, int* exit_status, std::string& why) {
    if (exit_status) *exit_status = 0;
    std::string binary = dosbox_binary();
    if (binary.empty()) {
        why = "DOSBox not found (install dosbox or set MUVO_DOSBOX)";
        return -1;
    }
    if (!display_available()) {
        why = "No display for DOSBox (set DISPLAY or SDL_VIDEODRIVER)";
        return -1;
    }
    char cwd[128] = "";
    std::string start(1, static_cast<char>('A' + dos_getdrive() - 1));
    start += ":\\";
    if (dos_getcwd(0, cwd, sizeof cwd) == 0) start += cwd;
    std::string start_host;
    struct stat st;
    if (!dos_to_host(start.c_str(), start_host) || ::stat(start_host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "Start directory not found: " + start;
        return -1;
    }
    std::string bad;
    if (!dosbox_sees_same(start.c_str(), bad) || !command_paths_same(command, bad)) {
        why = "DOSBox sees another name, rename " + bad;
        return -1;
    }
    char letter = free_letter();
    if (!letter) {
        why = "No free drive letter for DOSBox";
        return -1;
    }
    std::string dir = private_base() + "/muvo-dosbox-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        why = std::strerror(errno);
        return -1;
    }
    std::string keys;
    while (bios_key_ready(true)) {
        uint16_t k = bios_read_key(true);
        keys += static_cast<char>(k & 0xFF);
        keys += static_cast<char>(k >> 8);
    }
    std::string ext = program_host.size() >= 4 ? dos_upper(program_host.substr(program_host.size() - 4)) : "";
    bool ok = write_file(dir + "/dosbox.conf", conf_text(dir, letter)) &&
              write_file(dir + "/RUN.BAT", batch_text(start, command, ext == ".BAT", letter, !keys.empty())) &&
              write_file(dir + "/KEYS.COM", dos_helper_keys()) && write_file(dir + "/EXITST.COM", dos_helper_exitst()) &&
              write_file(dir + "/SCRSAVE.COM", dos_helper_scrsave()) && (keys.empty() || write_file(dir + "/KEYS.BIN", keys));
    if (!ok) why = std::strerror(errno ? errno : EIO);
    video_present();
    if (ok) ok = run_dosbox(binary, dir, why);
    host_files_changed();
    std::string status = read_file(dir + "/STATUS.BIN");
    if (ok) screen_to_video(read_file(dir + "/SCREEN.BIN"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) return -1;
    if (status.size() != 1) {
        why = "DOSBox ended before the program did";
        return -1;
    }
    if (exit_status) *exit_status = static_cast<unsigned char>(status[0]);
    return 0;
}

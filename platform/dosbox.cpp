#include "platform/dosbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include "platform/exec_report.h"
#include "platform/host_dir.h"
#include "platform/keyboard.h"
#include "platform/program_kind.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// An 8.3 name that DOSBox lists as it is: plain ASCII, none of the characters it keeps but DOS
// forbids (+ , ; = [ ]), one dot at most.
bool plain_dos_name(const std::string& name) {
    for (unsigned char c : name)
        if (c <= ' ' || c > '~' || std::strchr("\"*+,/:;<=>?[\\]|", c)) return false;
    return dos_valid_83(dos_upper(name));
}

// A name split at its last dot, upper case; DOSBox drops blanks and the other dots of a long name
// before it shortens it.
void split_name(const std::string& name, std::string& base, std::string& ext) {
    const std::string upper = dos_upper(name);
    const size_t dot = upper.rfind('.');
    base.clear();
    for (char c : upper.substr(0, dot == std::string::npos || dot == 0 ? upper.size() : dot))
        if (c != ' ' && c != '.') base += c;
    ext = dot == std::string::npos || dot == 0 ? "" : upper.substr(dot + 1, 3);
}

}  // namespace

// DOSBox shows a name that is already 8.3 as it is and shortens any other to its first letters, "~"
// and a number counting the long names beginning alike; the count here takes every long name whose
// letters begin with the prefix, which may refuse a name DOSBox would not give twice, never the reverse.
bool dosbox_alias_taken(const std::vector<host_dir_entry>& entries, const std::string& dos_name) {
    std::string base, ext;
    split_name(dos_name, base, ext);
    const size_t tilde = base.find('~');
    if (tilde == std::string::npos || tilde == 0 || tilde + 1 >= base.size()) return false;
    const std::string prefix = base.substr(0, tilde), number = base.substr(tilde + 1);
    // DOSBox's numbers fill at most the eight letters of a base.
    if (number[0] == '0' || number.size() > 7 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long wanted = std::stoul(number);
    unsigned long alike = 0;
    for (const host_dir_entry& e : entries) {
        if (plain_dos_name(e.host_name)) continue;
        std::string b, x;
        split_name(e.host_name, b, x);
        if (x == ext && b.compare(0, prefix.size(), prefix) == 0) ++alike;
    }
    return alike >= wanted;
}

namespace {

// One component as DOSBox would meet it in host directory `dir`.
bool component_same(const std::string& dir, const std::string& host_name, const std::string& dos_name) {
    if (dos_upper(host_name) != dos_name || !plain_dos_name(host_name)) return false;
    std::vector<host_dir_entry> entries;
    if (!host_dir_list(dir, entries)) return true;  // unreadable: DOSBox fails there as we do
    int same = 0;
    for (const host_dir_entry& e : entries)
        if (dos_upper(e.host_name) == dos_name) ++same;
    // Two names equal but for case: DOSBox may give this name to the other one.
    return same <= 1 && !dosbox_alias_taken(entries, dos_name);
}

std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// A host directory DOSBox can mount: its path goes into the autoexec between quotes, where % starts
// a variable.
bool mountable(const std::string& dir) {
    for (unsigned char c : dir)
        if (c < ' ' || c == '"' || c == '%') return false;
    return true;
}

std::string rename_entry(const std::string& host) { return "DOSBox sees another name, rename " + host; }

// A DOS path resolved on our side: the drive, and the host and DOS names of each component below
// its root.
struct resolved_path {
    const drive_info* drive = nullptr;
    std::string host;
    std::vector<std::string> names, comps;
    bool last_exists = false;

    // The host directory of the first `count` components.
    std::string dir(size_t count) const {
        std::string d = drive->root;
        for (size_t i = 0; i < count; ++i) d = join(d, names[i]);
        return d;
    }
};

bool resolve(const std::string& dos_path, resolved_path& r) {
    dos_resolution found;
    if (!dos_resolve(dos_path.c_str(), found, resolve_names)) return false;
    r.host = found.host;
    r.comps = found.components;
    r.last_exists = found.exists;
    r.drive = drive_get(found.drive);
    if (!r.drive) return false;
    const std::string& root = r.drive->root;
    std::string rest = r.host.substr(std::min(r.host.size(), root == "/" ? size_t{1} : root.size() + 1));
    for (size_t start = 0; start < rest.size();) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        r.names.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    return true;
}

// Whether DOSBox, walking down from the drive's own mount, meets the first `count` components
// under the names we give them.
bool reached_through_drive(const resolved_path& r, size_t count) {
    if (r.drive->letter == 'Z' || !mountable(r.drive->root)) return false;
    for (size_t i = 0; i < count; ++i)
        if (!component_same(r.dir(i), r.names[i], r.comps[i])) return false;
    return true;
}

// How DOSBox is to see one run: the drives under their own letters, our private directory, and a
// letter of its own for each directory whose path DOSBox would name its own way.
struct run_view {
    char helper = 0;                                   // the private directory's letter
    std::vector<std::pair<char, std::string>> mounts;  // letter, host directory
    char start_drive = 0;                              // our current drive
    std::string start;                                 // the start directory inside DOSBox
    bool start_private = false;

    char free_letter() const {
        for (char l = 'Y'; l >= 'A'; --l) {
            bool taken = drive_get(l - 'A' + 1) || l == helper;
            for (const auto& m : mounts) taken = taken || m.first == l;
            if (!taken) return l;
        }
        return 0;
    }
    // The letter of host directory `dir`, mounting it when it has none yet; 0 when none is left.
    char letter_of(const std::string& dir) {
        for (const auto& m : mounts)
            if (m.second == dir) return m.first;
        char l = free_letter();
        if (l) mounts.emplace_back(l, dir);
        return l;
    }
    bool private_root(const std::string& dir, std::string& out, std::string& why) {
        if (!mountable(dir)) {
            why = rename_entry(dir);
            return false;
        }
        char l = letter_of(dir);
        if (!l) {
            why = "No free drive letter for DOSBox";
            return false;
        }
        out = std::string(1, l) + ":\\";
        return true;
    }
};

// A word DOSBox reads in its current directory, which is the real start directory.
bool bare_word(const std::string& w) {
    return w.find_first_of(":\\/") == std::string::npos && w.find_first_not_of('.') != std::string::npos;
}

// Any character and a colon: DOSBox takes that for a drive, letter or not.
bool has_dosbox_drive_prefix(const std::string& w) { return w.size() >= 2 && w[1] == ':'; }
bool fully_qualified(const std::string& w) {
    return has_dosbox_drive_prefix(w) && w.size() >= 3 && (w[2] == '\\' || w[2] == '/');
}

// `word` as DOSBox must be handed it to reach the host entry we mean by it. A word that names
// nothing on a drive goes as it is; the last component must be the host's own plain name.
bool dosbox_word(run_view& v, const std::string& word, std::string& out, std::string& why) {
    out = word;
    resolved_path r;
    if (!resolve(word, r)) return true;
    if (r.names.size() != r.comps.size()) {
        why = rename_entry(r.host);
        return false;
    }
    size_t above = r.names.empty() ? 0 : r.names.size() - 1;
    std::string dir = r.dir(above);
    if (!r.names.empty() && r.last_exists && !component_same(dir, r.names.back(), r.comps.back())) {
        why = rename_entry(join(dir, r.names.back()));
        return false;
    }
    if (bare_word(word)) return true;
    std::string name = r.names.empty() ? "" : r.comps.back();
    if (reached_through_drive(r, above)) {
        // DOSBox's other drives stay at their roots, and relative words need our start directory.
        bool relative_ok = !v.start_private &&
            (!has_dosbox_drive_prefix(word) || std::toupper(static_cast<unsigned char>(word[0])) == v.start_drive);
        if (fully_qualified(word) || relative_ok) return true;
        out = std::string(1, r.drive->letter) + ":\\";
        for (size_t i = 0; i < r.comps.size(); ++i) out += (i ? "\\" : "") + r.comps[i];
        return true;
    }
    if (!v.private_root(dir, out, why)) return false;
    out += name;
    return true;
}

// The start directory: the drive's own mount when DOSBox names it as we do, else its own letter.
bool view_start(run_view& v, const std::string& start, const std::string& start_host, std::string& why) {
    v.start_drive = start[0];
    resolved_path r;
    if (resolve(start, r) && r.names.size() == r.comps.size() && reached_through_drive(r, r.names.size())) {
        v.start = start;
        return true;
    }
    v.start_private = true;
    return v.private_root(start_host, v.start, why);
}

// DOSBox hands a program at most this much of its command tail.
constexpr size_t dosbox_tail_max = 126;

// One word DOSBox gets: a path rewritten to reach the same host entry, or text as it is.
bool append_word(run_view& v, const std::string& word, bool path, std::string& out, std::string& why) {
    std::string rewritten = word;
    if (path && !dosbox_word(v, word, rewritten, why)) return false;
    out += rewritten;
    return true;
}

// Text a user typed, read word by word as the interpreter reads it: every word that is no switch
// or operator may be a path, and so may the path glued to a /x or /g switch. Blanks stay.
bool append_typed(run_view& v, const std::string& text, std::string& out, std::string& why) {
    size_t at = 0;
    for (const std::string& w : dos_command_words(text.c_str())) {
        size_t pos = text.find(w, at);
        out += text.substr(at, pos - at);
        at = pos + w.size();
        bool glued = w.size() > 2 && w[0] == '/' && std::strchr("xXgG", w[1]);
        bool path = w[0] != '/' && w != "<" && w != ">" && w != ">>" && w != "|";  // not a switch
        if (glued) {
            out += w.substr(0, 2);
            if (!append_word(v, w.substr(2), true, out, why)) return false;
        } else if (!append_word(v, w, path, out, why)) {
            return false;
        }
    }
    out += text.substr(at);
    return true;
}

// The record's command with its program and every path word rewritten from the record.
bool dosbox_command(run_view& v, const command_record& r, std::string& out, std::string& why) {
    out.clear();
    if (!append_word(v, r.program, true, out, why)) return false;
    std::string tail;
    for (const command_word& w : r.words) {
        if (w.blank) tail += ' ';
        bool ok = true;
        switch (w.kind) {
        case word_kind::text: tail += w.text; break;
        case word_kind::path: ok = append_word(v, w.dos, true, tail, why); break;
        case word_kind::glued:
            tail += w.text;
            ok = append_word(v, w.dos, true, tail, why);
            break;
        case word_kind::typed: ok = append_typed(v, w.text, tail, why); break;
        }
        if (!ok) return false;
    }
    if (!tail.empty()) out += ' ' + tail;
    if (tail.size() + 1 > dosbox_tail_max) {
        why = "Command too long for DOSBox once its paths are rewritten";
        return false;
    }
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

// Our conf: the machine, and an autoexec that mounts the drives and the private directory and
// runs the batch.
std::string conf_text(const std::string& private_dir, const run_view& v, const ipx_tunnel& ipx) {
    std::string conf =
        "[sdl]\r\nfullscreen=false\r\nautolock=false\r\n"
        "[dosbox]\r\nmemsize=16\r\n"
        "[cpu]\r\ncore=dynamic\r\ncycles=max\r\n";
    if (ipx.on) conf += "[ipx]\r\nipx=true\r\n";
    conf += "[autoexec]\r\n";
    auto mount = [&conf](char letter, const std::string& dir) {
        conf += std::string("mount ") + letter + " \"" + dir + "\"";
    };
    for (const drive_info& d : drives_all()) {
        // Paths on a drive that cannot be mounted are refused or reach it through a letter of their own.
        if (d.letter == 'Z' || !mountable(d.root)) continue;
        mount(d.letter, d.root);
        if (d.kind == drive_kind::removable) conf += " -t floppy";
        conf += "\r\n";
    }
    for (const auto& [letter, dir] : v.mounts) {
        mount(letter, dir);
        conf += "\r\n";
    }
    mount(v.helper, private_dir);
    // The batch ends DOSBox; should it not be reached, the autoexec does.
    conf += std::string("\r\n") + v.helper + ":\\RUN.BAT\r\nexit\r\n";
    return conf;
}

// The batch: start drive and directory, keys, the command, exit status, screen.
// A batch file reads % as the start of a variable; a name or the command means the character.
std::string batch_escape(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

// The IPX tunnel first: the host's server on its UDP port, or the connection to the host's.
// IPXNET sets no exit code, so IPXCHK looks whether the tunnel is up; when not, it leaves IPX.BIN
// and DOSBox ends before the program starts.
std::string ipx_lines(const ipx_tunnel& ipx, const std::string& at) {
    if (!ipx.on) return "";
    const std::string port = std::to_string(ipx.port);
    return (ipx.server ? "IPXNET STARTSERVER " + port : "IPXNET CONNECT " + ipx.address + " " + port) + "\r\n" + at +
        "IPXCHK.COM " + at + "IPX.BIN\r\nIF ERRORLEVEL 1 EXIT\r\n";
}

// What IPXCHK found, for a run that ended before the program did; short, for the run screen's
// bottom line.
std::string ipx_failure(const ipx_tunnel& ipx, const std::string& found) {
    const std::string port = std::to_string(ipx.port);
    if (found == "0") return "DOSBox's IPX could not start (no network library?)";
    if (ipx.server) return "UDP port " + port + " in use: the IPX server cannot start";
    return "no IPX host answers at " + ipx.address + ":" + port;
}

std::string batch_text(const std::string& start, const std::string& command, bool batch_program, char p, bool keys,
                       const ipx_tunnel& ipx) {
    std::string at = std::string(1, p) + ":\\";
    std::string text = "@ECHO OFF\r\nCLS\r\n" + ipx_lines(ipx, at) + start.substr(0, 2) + "\r\nCD " +
        batch_escape(start.substr(2)) + "\r\n";
    if (keys) text += at + "KEYS.COM " + at + "KEYS.BIN\r\n";
    text += (batch_program ? "CALL " : "") + batch_escape(command) + "\r\n";
    text += at + "EXITST.COM " + at + "STATUS.BIN\r\n";
    text += at + "SCRSAVE.COM " + at + "SCREEN.BIN\r\n";
    text += "EXIT\r\n";
    return text;
}

// Blocking: the front end uses no processor time while DOSBox runs. When the front end is asked to
// end (SIGHUP, SIGTERM, SIGINT), DOSBox is told the same and, after a short grace, made to end.
void wait_for_dosbox(pid_t pid) {
    constexpr auto grace = std::chrono::seconds(2);
    int told = 0;
    std::chrono::steady_clock::time_point deadline;
    for (;;) {
        if (told == 0 && (told = terminal_quit_signal()) != 0) {
            ::kill(pid, told);
            deadline = std::chrono::steady_clock::now() + grace;
        }
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, told ? WNOHANG : 0);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (told == 0) continue;  // a signal came: look again whether it asks us to end
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return;
        }
        ::usleep(20000);
    }
}

// The screen file: 4000 bytes of cells and the cursor column and row.
void screen_to_video(const std::string& screen) {
    if (screen.size() < 4000) return;
    uint8_t* mem = video_memory();
    for (int y = 0; y < 25; ++y) std::memcpy(mem + video_offset(0, y), screen.data() + y * 160, 160);
    if (screen.size() >= 4002)
        bios_set_cursor_pos(static_cast<unsigned char>(screen[4000]) % 80,
                            static_cast<unsigned char>(screen[4001]) % 25);
}

std::string private_base() {
    const char* t = std::getenv("TMPDIR");
    std::string base = t && *t ? t : "/tmp";
    return mountable(base) ? base : "/tmp";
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
    wait_for_dosbox(pid);
    // What was typed in our terminal meanwhile was meant for the program in DOSBox's window.
    terminal_drop_input();
    if (e != 0) {
        why = std::string("DOSBox could not be started: ") + std::strerror(e);
        return false;
    }
    return true;
}

// What goes into the batch must be a port and a dotted IPv4 address, nothing a batch could read
// as another command.
bool ipx_tunnel_valid(const ipx_tunnel& ipx, std::string& why) {
    if (ipx.port < 1024 || ipx.port > 65535) {
        why = "IPX port out of range: 1024..65535";
        return false;
    }
    if (ipx.server) return true;
    int dots = 0;
    for (char c : ipx.address) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            dots = 99;
    }
    if (dots != 3 || ipx.address.size() > 15) {
        why = "IPX host must be an IPv4 address: " + ipx.address;
        return false;
    }
    return true;
}

}  // namespace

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

int dosbox_run(const command_record& record, int* exit_status, std::string& why) {
    const std::string& program_host = record.program_host;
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
    run_view view;
    view.helper = view.free_letter();
    if (!view.helper) {
        why = "No free drive letter for DOSBox";
        return -1;
    }
    if (record.ipx.on && !ipx_tunnel_valid(record.ipx, why)) return -1;
    std::string dosbox_cmd;
    if (!view_start(view, start, start_host, why) || !dosbox_command(view, record, dosbox_cmd, why)) return -1;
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
    bool ok = write_file(dir + "/dosbox.conf", conf_text(dir, view, record.ipx)) &&
        write_file(dir + "/RUN.BAT",
                   batch_text(view.start, dosbox_cmd, ext == ".BAT", view.helper, !keys.empty(), record.ipx)) &&
        write_file(dir + "/KEYS.COM", dos_helper_keys()) && write_file(dir + "/EXITST.COM", dos_helper_exitst()) &&
        write_file(dir + "/SCRSAVE.COM", dos_helper_scrsave()) &&
        (keys.empty() || write_file(dir + "/KEYS.BIN", keys)) &&
        (!record.ipx.on || write_file(dir + "/IPXCHK.COM", dos_helper_ipxchk()));
    if (!ok) why = std::strerror(errno ? errno : EIO);
    video_present();
    if (ok) ok = run_dosbox(binary, dir, why);
    host_folders_changed();
    std::string status = read_file(dir + "/STATUS.BIN");
    const std::string ipx_found = record.ipx.on ? read_file(dir + "/IPX.BIN") : "";
    if (ok) screen_to_video(read_file(dir + "/SCREEN.BIN"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) return -1;
    if (status.size() != 1) {
        why = ipx_found.empty() ? "DOSBox ended before the program did" : ipx_failure(record.ipx, ipx_found);
        return -1;
    }
    if (exit_status) *exit_status = static_cast<unsigned char>(status[0]);
    return 0;
}

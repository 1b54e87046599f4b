#include "platform/dos_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/command_record.h"
#include "platform/command_words.h"
#include "platform/cp437.h"
#include "platform/dosbox.h"
#include "platform/drives.h"
#include "platform/drives_host.h"
#include "platform/exec_report.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/pc_colours.h"
#include "platform/program_kind.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

std::string pending_console;
std::string run_refusal;

bool is_operator(const std::string& w) { return w == "<" || w == ">" || w == ">>" || w == "|"; }

std::string quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// A to Z (either case) and a colon.
bool starts_with_drive_letter(const std::string& w) {
    return w.size() >= 2 && w[1] == ':' && ((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z'));
}

bool host_exists(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0;
}

// A relative DOS path becomes a host path relative to the working directory (which follows the
// current DOS directory), so relative stays relative.
std::string relative_to_cwd(const std::string& host) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return host;
    std::string base = cwd;
    if (base != "/") base += '/';
    if (host.compare(0, base.size(), base) == 0) return host.substr(base.size());
    return host;
}

// A word that names an existing DOS file or directory, or "" when it is to be passed unchanged.
std::string translate_path_word(const std::string& word, bool must_exist) {
    std::string host;
    if (!dos_to_host(word.c_str(), host)) return "";
    if (must_exist && !host_exists(host)) return "";
    bool relative = !(starts_with_drive_letter(word) || (!word.empty() && (word[0] == '\\' || word[0] == '/')));
    return relative ? relative_to_cwd(host) : host;
}

std::string translate_program(const std::string& word) {
    std::string host = translate_path_word(word, true);
    if (!host.empty()) {
        struct stat st;
        if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (host.find('/') == std::string::npos) host = "./" + host;
            return quote(host);
        }
    }
    return quote(word);
}

std::string translate_target(const std::string& word) {
    const std::string upper = dos_upper(word);
    if (upper == "NUL" || upper == "NUL:") return "/dev/null";
    std::string host = translate_path_word(word, false);
    return quote(host.empty() ? word : host);
}

bool names_dos_path(const std::string& word) {
    return word.find('\\') != std::string::npos || starts_with_drive_letter(word);
}

std::string translate_argument(const std::string& word) {
    if (names_dos_path(word)) {
        std::string host = translate_path_word(word, true);
        if (!host.empty()) return quote(host);
    }
    // A path glued to the game's group or CON switch ("/xC:\MAPS\MY.CON") is still a path.
    if (word.size() > 2 && word[0] == '/' && std::strchr("xXgG", word[1]) && names_dos_path(word.substr(2))) {
        std::string host = translate_path_word(word.substr(2), true);
        if (!host.empty()) return quote(word.substr(0, 2) + host);
    }
    return quote(word);
}

bool has_control_character(const char* command) {
    for (const char* p = command; *p; ++p)
        if (static_cast<unsigned char>(*p) < ' ' && *p != '\t') return true;
    return false;
}

const char* interpreter() {
    const char* comspec = std::getenv("COMSPEC");
    if (!comspec) return "/bin/sh";
    if (!*comspec) return nullptr;
    return comspec;
}

// --- the child's screen -------------------------------------------------------------------------

int nearest_pc_colour(int r, int g, int b) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - vga_palette[i].r, dg = g - vga_palette[i].g, db = b - vga_palette[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

int pc_colour(const VTermScreen* screen, VTermColor colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        int idx = colour.indexed.idx;
        return pc_ansi_colour[idx & 7] | (idx & 8);
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return nearest_pc_colour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// Starts the emulation from the cells on the screen now, so that what the child does not touch
// stays as it was.
void seed_emulation(VTerm* vt, int rows, int cols) {
    std::string out = "\x1b[H";
    const uint8_t* mem = video_memory();
    int shown_rows = std::min(rows, bios_rows());
    for (int y = 0; y < shown_rows; ++y) {
        out += "\x1b[" + std::to_string(y + 1) + ";1H";
        int last_attr = -1;
        for (int x = 0; x < std::min(cols, bios_columns()); ++x) {
            uint8_t ch = mem[video_offset(x, y)];
            uint8_t attr = mem[video_offset(x, y) + 1];
            if (attr != last_attr) {
                int fg = attr & 15, bg = (attr >> 4) & 7;
                out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + pc_ansi_colour[fg & 7]) + ";" +
                    std::to_string(40 + pc_ansi_colour[bg]) + "m";
                last_attr = attr;
            }
            char buf[4];
            int n = utf8_encode(cp437_unicode[ch], buf);
            out.append(buf, n);
        }
    }
    int cx = 0, cy = 0;
    bios_get_cursor_pos(&cx, &cy);
    out += "\x1b[0m\x1b[" + std::to_string(cy + 1) + ";" + std::to_string(cx + 1) + "H";
    vterm_input_write(vt, out.data(), out.size());
}

// Copies the emulation's screen back into video memory as code page 437 cells and PC colours.
void copy_back(VTerm* vt, int rows, int cols) {
    VTermScreen* screen = vterm_obtain_screen(vt);
    uint8_t* mem = video_memory();
    int copy_rows = std::min(rows, video_max_rows), copy_cols = std::min(cols, bios_columns());
    for (int y = 0; y < copy_rows; ++y) {
        for (int x = 0; x < copy_cols; ++x) {
            VTermScreenCell cell;
            VTermPos pos{y, x};
            if (!vterm_screen_get_cell(screen, pos, &cell)) continue;
            char32_t c = cell.chars[0] ? cell.chars[0] : U' ';
            int fg = pc_colour(screen, cell.fg, true);
            int bg = pc_colour(screen, cell.bg, false);
            if (cell.attrs.bold && fg < 8) fg += 8;
            if (cell.attrs.reverse) std::swap(fg, bg);
            mem[video_offset(x, y)] = cp437_from_unicode(c, '?');
            mem[video_offset(x, y) + 1] = static_cast<uint8_t>(fg | ((bg & 7) << 4));
        }
    }
    VTermState* state = vterm_obtain_state(vt);
    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    if (cursor.row < video_max_rows && cursor.col < bios_columns()) bios_set_cursor_pos(cursor.col, cursor.row);
}

// The bytes a terminal sends for a BIOS key, so stuffed keys reach the child as typed keys.
std::string key_bytes(uint16_t word) {
    uint8_t ch = word & 0xFF;
    if (ch == key_enter) return "\r";
    if (ch != 0 && ch != gray_key_marker) {
        char32_t u = ch < 32 || ch == 127 ? ch : cp437_unicode[ch];
        char buf[4];
        return std::string(buf, utf8_encode(u, buf));
    }
    const key_code key = word & 0xFF00;
    switch (key) {
    case key_up: return "\x1b[A";
    case key_down: return "\x1b[B";
    case key_right: return "\x1b[C";
    case key_left: return "\x1b[D";
    case key_home: return "\x1b[H";
    case key_end: return "\x1b[F";
    case key_pgup: return "\x1b[5~";
    case key_pgdn: return "\x1b[6~";
    case key_ins: return "\x1b[2~";
    case key_del: return "\x1b[3~";
    case key_shift_tab: return "\x1b[Z";
    case key_f1: return "\x1bOP";
    case key_f2: return "\x1bOQ";
    case key_f3: return "\x1bOR";
    case key_f4: return "\x1bOS";
    case key_f5: return "\x1b[15~";
    case key_f6: return "\x1b[17~";
    case key_f7: return "\x1b[18~";
    case key_f8: return "\x1b[19~";
    case key_f9: return "\x1b[20~";
    case key_f10: return "\x1b[21~";
    case key_f11: return "\x1b[23~";
    case key_f12: return "\x1b[24~";
    default: break;
    }
    // Alt with a letter or a digit: ESC and the letter or digit.
    if (char letter = alt_key_letter(key)) return std::string("\x1b") + static_cast<char>(letter - 'A' + 'a');
    if (char digit = alt_key_digit(key)) return std::string("\x1b") + digit;
    return "";
}

void write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
}

// The child's output reaches the user's terminal at most once a frame (about 60 a second): a
// program that prints thousands of lines has them drawn in a few frames, not line by line.
constexpr std::chrono::milliseconds child_frame{16};

struct child_run {
    int master = -1;
    int tty = -1;  // the user's terminal, when the front end has one
    VTerm* vt = nullptr;
    int rows = 25, cols = 80;
    std::string unshown;  // output for the terminal since its last frame
    std::chrono::steady_clock::time_point shown{};

    void from_child(const char* data, size_t len) {
        if (tty >= 0) unshown.append(data, len);
        vterm_input_write(vt, data, len);
        char answer[256];
        size_t n;
        while ((n = vterm_output_read(vt, answer, sizeof answer)) > 0) {
            // With a real terminal, it answers the child's queries itself.
            if (tty < 0) write_all(master, answer, n);
        }
    }

    // Writes the unshown output when a frame has passed since the last one (or at once with
    // `now_all`). The milliseconds until the next frame is due when output waits, else -1.
    int show(bool now_all) {
        if (unshown.empty()) return -1;
        const auto now = std::chrono::steady_clock::now();
        const auto next = shown + child_frame;
        if (!now_all && now < next)
            return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        write_all(tty, unshown.data(), unshown.size());
        unshown.clear();
        shown = now;
        return -1;
    }
};

// Starts a program on a new pseudo-terminal: argv[0] is its path, or a bare name looked up in PATH.
// Returns the child's pid, or -1 with errno.
pid_t start_on_pty(std::vector<std::string> args, child_run& run) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(run.rows);
    ws.ws_col = static_cast<unsigned short>(run.cols);
    pid_t pid = ::forkpty(&run.master, nullptr, nullptr, &ws);
    if (pid < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGWINCH, SIG_DFL);
        ::execvp(argv[0], argv.data());
        report_exec_failure(report[1]);
    }
    if (int e = read_exec_report(report)) {
        ::waitpid(pid, nullptr, 0);
        ::close(run.master);
        run.master = -1;
        errno = e;
        return -1;
    }
    return pid;
}

int wait_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

// The program was asked to end while a child runs: the child is told the same (its whole group),
// and after a short grace it is made to end.
constexpr int child_grace_ms = 2000;

struct child_ending {
    int told = 0;  // the signal passed on, 0 until then
    bool forced = false;
    std::chrono::steady_clock::time_point when;
    void check(pid_t child) {
        const int sig = terminal_quit_signal();
        if (sig == 0 || forced) return;
        if (told == 0) {
            told = sig;
            when = std::chrono::steady_clock::now();
            ::kill(-child, sig);  // a child on its own terminal leads its group
            ::kill(child, sig);
        } else if (std::chrono::steady_clock::now() - when >= std::chrono::milliseconds(child_grace_ms)) {
            forced = true;
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
        }
    }
};

// Relays between the child, the emulation and the user's terminal until the child has ended and its
// output is drained.
int relay(pid_t pid, child_run& run) {
    int status = 0;
    bool reaped = false;
    char buf[8192];
    child_ending ending;
    bool tty_gone = false;
    for (;;) {
        if (!reaped) ending.check(pid);
        struct pollfd fds[2] = {{run.master, POLLIN, 0}, {run.tty, POLLIN, 0}};
        int nfds = run.tty >= 0 && !tty_gone ? 2 : 1;
        const int quiet_wait = reaped || ending.told ? 50 : 200;
        const int frame_due = run.show(false);
        const bool frame_wait = frame_due >= 0 && frame_due < quiet_wait;
        int r = ::poll(fds, nfds, frame_wait ? frame_due : quiet_wait);
        if (r < 0 && errno != EINTR) break;
        bool got_output = false;
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::read(run.master, buf, sizeof buf);
            if (n > 0) {
                run.from_child(buf, static_cast<size_t>(n));
                got_output = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // EIO: every writer of the pty is gone
            }
        }
        if (nfds == 2 && r > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::read(run.tty, buf, sizeof buf);
            if (n > 0) write_all(run.master, buf, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) tty_gone = true;
        }
        if (!reaped) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) reaped = true;
        } else if (!got_output && !frame_wait) {
            break;  // ended, and nothing more came within the short wait
        }
    }
    run.show(true);
    if (!reaped) {
        // The pty closed first; the child is ending.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    return wait_status(status);
}

}  // namespace

std::string dos_host_command(const char* command) {
    std::vector<std::string> words = dos_command_words(command);
    std::string out;
    bool expect_program = true, expect_target = false;
    for (const auto& w : words) {
        std::string piece;
        if (is_operator(w)) {
            piece = w;
            expect_program = w == "|";
            expect_target = !expect_program;
        } else if (expect_target) {
            piece = translate_target(w);
            expect_target = false;
        } else if (expect_program) {
            piece = translate_program(w);
            expect_program = false;
        } else {
            piece = translate_argument(w);
        }
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

void dos_console_write(const std::string& text) { pending_console += text; }

const char* dos_run_refusal() { return run_refusal.c_str(); }

namespace {

// Whether the kernel takes these arguments with our environment: each under its own limit and
// all of them, with their pointers, within ARG_MAX.
bool within_host_limits(const std::vector<std::string>& argv) {
    constexpr size_t one_argument_max = 32 * 4096;  // Linux's MAX_ARG_STRLEN
    const long limit = ::sysconf(_SC_ARG_MAX);
    size_t total = 0;
    for (const std::string& a : argv) {
        if (a.size() >= one_argument_max) return false;
        total += a.size() + 1 + sizeof(char*);
    }
    for (char** e = environ; e && *e; ++e) total += std::strlen(*e) + 1 + sizeof(char*);
    return limit <= 0 || total < static_cast<size_t>(limit);
}

// Runs `args` on a pseudo-terminal relayed to the real terminal and mirrored into the emulation.
int run_on_pty(const std::vector<std::string>& args, const std::string& console, int* exit_status) {
    child_run run;
    if (terminal_is_open()) {
        run.rows = std::max(terminal_lines(), 25);
        run.cols = std::max(terminal_columns(), 80);
        video_present();
        run.tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    run.vt = vterm_new(run.rows, run.cols);
    vterm_set_utf8(run.vt, 1);
    VTermScreen* screen = vterm_obtain_screen(run.vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    seed_emulation(run.vt, run.rows, run.cols);

    pid_t pid = start_on_pty(args, run);
    if (pid < 0) {
        int e = errno;
        vterm_free(run.vt);
        if (run.tty >= 0) ::close(run.tty);
        errno = e;
        return -1;
    }
    if (!console.empty()) run.from_child(console.data(), console.size());

    // Keys stuffed into the keyboard buffer are typed before anything the user types.
    std::string typed;
    while (bios_key_ready(true)) typed += key_bytes(bios_read_key(true));
    if (!typed.empty()) write_all(run.master, typed.data(), typed.size());

    int status = relay(pid, run);
    host_folders_changed();  // the child may have changed any file or folder: nothing read ahead survives it
    ::close(run.master);
    copy_back(run.vt, run.rows, run.cols);
    vterm_free(run.vt);
    if (run.tty >= 0) {
        ::close(run.tty);
        terminal_resume();
    }
    if (exit_status) *exit_status = status;
    return 0;
}

// `dos_text` is the record's command line as the interpreter would see it. DOS programs and text a
// user typed keep the interpreter's rules (COMSPEC, 123 characters); a host program built from its
// words is held to the host's own limits and gets its argument vector without a shell between.
int run_record(const command_record& r, const std::string& dos_text, int* exit_status) {
    std::string console;
    console.swap(pending_console);
    if (exit_status) *exit_status = 0;
    run_refusal.clear();
    const bool typed = r.has_typed();
    const char* shell = interpreter();
    if (typed || r.kind != program_kind::host) {
        if (!shell) {
            errno = ENOENT;
            return -1;
        }
        if (dos_text.size() > dos_command_max) {
            errno = E2BIG;
            return -1;
        }
    }
    program_kind kind = r.kind;
    if (has_control_character(dos_text.c_str())) kind = program_kind::not_program;
    if (kind != program_kind::host) {
        errno = ENOEXEC;
        if (kind == program_kind::dos && dosbox_run(r, exit_status, run_refusal) == 0) return 0;
        if (kind == program_kind::not_program) run_refusal = "Bad command or file name";
        if (kind == program_kind::windows) run_refusal = "Windows program, not run";
        return -1;
    }
    std::vector<std::string> args;
    if (typed) {
        args = {shell, "-c", dos_host_command(dos_text.c_str())};
    } else {
        args = r.host_argv();
        if (!within_host_limits(args)) {
            errno = E2BIG;
            run_refusal = "Command longer than the system takes";
            return -1;
        }
    }
    return run_on_pty(args, console, exit_status);
}

}  // namespace

int dos_run_command(const char* command, int* exit_status) {
    const std::vector<std::string> words = dos_command_words(command);
    command_record r;
    if (!words.empty() && !is_operator(words[0])) r = command_for(words[0]);
    // The rest of the text, as typed, after the program's own word.
    const char* rest = command;
    while (*rest == ' ' || *rest == '\t') ++rest;
    rest += std::min(r.program.size(), std::strlen(rest));
    if (*rest == ' ') ++rest;  // the blank the record's DOS text puts back
    r.words.push_back(typed_word(rest));
    return run_record(r, command, exit_status);
}

int dos_run_record(const command_record& record, int* exit_status) {
    return run_record(record, record.dos_text(), exit_status);
}

int dos_exec_program(const char* dos_path, int* exit_code) {
    std::string host;
    if (!dos_to_host(dos_path, host)) return -1;
    if (::access(host.c_str(), X_OK) != 0) return -1;
    bool shared = terminal_is_open();
    if (shared) terminal_suspend();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (shared) terminal_resume();
        return -1;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (shared) terminal_resume();
        errno = e;
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        ::execl(host.c_str(), dos_path, static_cast<char*>(nullptr));
        report_exec_failure(report[1]);
    }
    int e = read_exec_report(report);
    int status = 0;
    child_ending ending;
    for (;;) {
        ending.check(pid);
        const pid_t w = ::waitpid(pid, &status, ending.told ? WNOHANG : 0);
        if (w == pid || (w < 0 && errno != EINTR)) break;
        if (w == 0) ::usleep(50 * 1000);
    }
    host_folders_changed();
    if (shared) terminal_resume();
    if (e) {
        errno = e;
        return -1;
    }
    if (exit_code) *exit_code = wait_status(status);
    return 0;
}

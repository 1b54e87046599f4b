// The user's terminal: presents the video memory and turns what the keyboard sends into BIOS keys.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/frame_writer.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/video.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.00P_N=TERMINAL";

// ncurses' low-level terminfo interface; term.h's capability macros (lines, columns, tab ...)
// would clash with ordinary names, so only these are declared.
extern "C" int setupterm(const char* term, int fd, int* errret);
extern "C" char* tigetstr(const char* capname);
extern "C" int tigetnum(const char* capname);
extern "C" int tigetflag(const char* capname);

namespace {

constexpr int esc_wait_ms = 25;       // what follows a lone Esc within this is part of its sequence
constexpr size_t backlog_max = 4096;  // keys waiting for room in the BIOS buffer (a paste)
constexpr int backlog_mice_max = 8;   // clicks waiting; more are dropped, keys never are
constexpr uint64_t double_click_ms = 400;

int tty = -1;
int wake[2] = {-1, -1};  // the resize handler wakes the key wait through this pipe
bool is_open = false;
volatile sig_atomic_t in_raw = 0;  // the terminal is in our modes (what the handlers must undo)
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t drag_reports = 0;  // asked for; sent while the terminal is ours and has a mouse
termios saved_modes;
termios raw_modes;
// Fixed buffers, so that the signal handlers can send them.
char enter_seq[256];
size_t enter_len = 0;
char leave_seq[256];
size_t leave_len = 0;

frame_writer writer;
key_decoder decoder;
std::deque<uint16_t> backlog;
int backlog_mice = 0;  // mouse words in the backlog
struct {
    bool valid = false;
    int column = 0, row = 0;
    uint64_t at = 0;
} last_press;  // for telling a double click
std::string frame;
size_t bytes_sent = 0;
int lines = 24;
int columns = 80;
bool mouse = false;
int shown_colours = 0;
key_wait_handler previous_handler = nullptr;
bool exit_hook_set = false;

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Asked to end (the terminal closed, a kill, an interrupt): with a quit handler, the program ends as
// its own way out does, at the next wait; without one, at once.
volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t quit_deferred = 0;
std::atomic<bool> way_out_begun{false};
terminal_quit_handler quit_handler = nullptr;
bool is_quit_signal(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }
struct sigaction old_fatal[sizeof fatal_signals / sizeof fatal_signals[0]];
struct sigaction old_winch, old_tstp, old_xfsz;

std::string cap(const char* name) {
    char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

void write_raw(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(tty, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the terminal is gone; nothing to show it on
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Both are async-signal-safe: only write() and tcsetattr().
void leave_modes() {
    if (!in_raw) return;
    in_raw = 0;
    write_raw(leave_seq, leave_len);
    tcsetattr(tty, TCSADRAIN, &saved_modes);
}

// Button-event tracking (1002) replaces the press tracking (1000) while on; switching it off ends
// all tracking in xterm and tmux, so press tracking is asked for again.
constexpr char drags_on[] = "\x1b[?1002h";
constexpr char drags_off[] = "\x1b[?1002l\x1b[?1000h";

void enter_modes() {
    tcsetattr(tty, TCSADRAIN, &raw_modes);
    write_raw(enter_seq, enter_len);
    if (drag_reports && mouse) write_raw(drags_on, sizeof drags_on - 1);
    in_raw = 1;
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    if (quit_deferred && is_quit_signal(sig)) {
        if (quit_signal == 0) quit_signal = sig;
        if (wake[1] >= 0) (void)!::write(wake[1], "q", 1);
        errno = saved_errno;
        return;
    }
    leave_modes();
    // Let the signal do what it did before we came (usually: end the program).
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        if (fatal_signals[i] == sig) sigaction(sig, &old_fatal[i], nullptr);
    errno = saved_errno;
    raise(sig);
}

void on_resize(int) {
    int saved_errno = errno;
    resized = 1;
    if (wake[1] >= 0) (void)!::write(wake[1], "r", 1);
    errno = saved_errno;
}

void on_stop(int) {
    int saved_errno = errno;
    bool was_raw = in_raw;
    leave_modes();
    kill(getpid(), SIGSTOP);
    // Continued: take the terminal back and repaint.
    if (was_raw) enter_modes();
    resized = 1;
    if (wake[1] >= 0) (void)!::write(wake[1], "r", 1);
    errno = saved_errno;
}

void at_exit() { leave_modes(); }

// Reads the terminal's size; a changed one is counted, so that the dialogs lay themselves out again.
void read_size() {
    const int lines_before = lines, columns_before = columns;
    winsize ws{};
    if (ioctl(tty, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        lines = ws.ws_row;
        columns = ws.ws_col;
    } else {
        int l = tigetnum("lines"), c = tigetnum("cols");
        lines = l > 0 ? l : 24;
        columns = c > 0 ? c : 80;
    }
    writer.resize(lines, columns);
    video_set_terminal_lines(lines);
    video_set_terminal_columns(columns);
    if (lines != lines_before || columns != columns_before) bios_note_resize();
}

void drain_wake() {
    char buf[64];
    while (::read(wake[0], buf, sizeof buf) > 0) {}
}

frame_cursor bios_cursor() {
    frame_cursor c;
    uint16_t shape = bios_get_cursor_shape();
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    // Bits 5 and 6 of the start line switch the cursor off, as does a start below the end.
    c.shown = (shape & 0x6000) == 0 && start <= end;
    bios_get_cursor_pos(&c.column, &c.row);
    return c;
}

// What the resize handler saw, taken in: the new size read and the next frame drawn whole. false
// when there was nothing.
bool take_resize() {
    if (!resized) return false;
    resized = 0;
    drain_wake();
    read_size();
    writer.invalidate();
    return true;
}

void present() {
    if (!is_open || !in_raw) return;
    take_resize();
    frame.clear();
    writer.render(video_memory(), bios_rows(), bios_columns(), bios_cursor(), frame, video_wide_glyphs());
    write_raw(frame.data(), frame.size());
    bytes_sent += frame.size();
}

// Ends the program for a signal that asked it to: the front end's own way out first, then the
// signal's own effect, so the parent sees why it ended.
void end_if_asked() {
    const int sig = quit_signal;
    if (sig == 0 || quit_handler == nullptr) return;
    terminal_quit_handler handler = quit_handler;
    quit_handler = nullptr;  // the way out may wait for keys itself: it runs once
    way_out_begun = true;
    handler(sig);
    leave_modes();
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        if (fatal_signals[i] == sig) sigaction(sig, &old_fatal[i], nullptr);
    signal(sig, SIG_DFL);
    raise(sig);
    std::_Exit(128 + sig);
}

[[noreturn]] void input_lost() {
    leave_modes();
    std::fputs("The terminal has gone away; ending.\n", stderr);
    if (quit_signal == 0) quit_signal = SIGHUP;
    end_if_asked();
    std::exit(1);
}

// Reads what the terminal has and decodes it; false when nothing was there.
bool read_input(std::vector<key_event>& events) {
    char buf[4096];
    ssize_t n = ::read(tty, buf, sizeof buf);
    if (n > 0) {
        decoder.feed(buf, static_cast<size_t>(n), events);
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_lost();
    return false;
}

bool wait_readable(int fd_a, int fd_b, int timeout_ms, bool* a, bool* b) {
    pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
    int n = poll(fds, fd_b >= 0 ? 2 : 1, timeout_ms);
    *a = n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    if (b) *b = n > 0 && fd_b >= 0 && (fds[1].revents & POLLIN);
    return n > 0;
}

void move_backlog() {
    while (!backlog.empty() && bios_store_key(backlog.front())) {
        if (is_mouse_word(backlog.front())) --backlog_mice;
        backlog.pop_front();
    }
}

// While drags are reported, a move with a button held and a release, wherever the pointer is: a
// drag that leaves the frame goes on.
bool drag_report_from(const mouse_input& m, mouse_report* r) {
    r->kind = m.action == mouse_action::drag ? mouse_report::drag : mouse_report::release;
    r->double_click = false;
    return drag_reports != 0;
}

// A press or a wheel turn as the report dialogs read; releases, drags and moves mean nothing to
// them (a terminal may send them unasked) and give none.
bool mouse_report_from(const key_event& e, mouse_report* r) {
    const mouse_input& m = e.mouse;
    r->mods = e.mods;
    r->button = m.button;
    // In the frame's cells: a larger terminal shows it centred, and a click beside it is no click.
    r->column = m.column - writer.origin_column();
    r->row = m.row - writer.origin_row();
    if (m.action == mouse_action::drag || m.action == mouse_action::release) return drag_report_from(m, r);
    if (r->column < 0 || r->row < 0 || r->column >= bios_columns() || r->row >= bios_rows()) return false;
    r->double_click = false;
    switch (m.action) {
    case mouse_action::wheel_up: r->kind = mouse_report::wheel_up; return true;
    case mouse_action::wheel_down: r->kind = mouse_report::wheel_down; return true;
    case mouse_action::press: break;
    default: return false;
    }
    r->kind = mouse_report::press;
    if (m.button != 0) return true;
    // Timed as it arrives, so a slow screen does not turn two clicks into one double click.
    const uint64_t now = clock_ms();
    r->double_click = last_press.valid && last_press.column == m.column && last_press.row == m.row &&
        now - last_press.at <= double_click_ms;
    // A third press starts over.
    last_press = {!r->double_click, m.column, m.row, now};
    return true;
}

bool last_queued_is_drag() {
    mouse_report r;
    return !backlog.empty() && mouse_report_of(backlog.back(), &r) && r.kind == mouse_report::drag;
}

void queue_events(const std::vector<key_event>& events) {
    for (const key_event& e : events) {
        if (backlog.size() >= backlog_max) return;
        if (e.key == term_key::mouse) {
            mouse_report r;
            if (!mouse || !mouse_report_from(e, &r)) continue;
            // A drag's moves are read for where they end: one waiting is replaced by the next.
            if (r.kind == mouse_report::drag && last_queued_is_drag()) backlog.pop_back(), --backlog_mice;
            if (backlog_mice >= backlog_mice_max) continue;
            backlog.push_back(mouse_word(r));
            ++backlog_mice;
        } else if (uint16_t word = bios_key_of(e)) {
            backlog.push_back(word);
        }
    }
}

// The key wait: show the screen, then sleep on the terminal until a key or the timeout.
void wait_for_keys(int timeout_ms) {
    end_if_asked();
    if (!backlog.empty()) {
        move_backlog();
        return;
    }
    // A resize ends the wait with nothing stored, also one that came while the program was busy: a
    // dialog that follows the size draws itself again before its next wait presents the screen.
    if (take_resize()) return;
    present();
    bool input = false, woken = false;
    if (!wait_readable(tty, wake[0], timeout_ms, &input, &woken)) {
        take_resize();  // the signal that cut the sleep short may have been the resize
        return;
    }
    end_if_asked();
    if (woken) take_resize();
    if (!input) return;
    std::vector<key_event> events;
    read_input(events);
    // Half a sequence: the rest follows at once, or it was meant as it stands (a lone Esc).
    while (decoder.pending()) {
        bool more = false;
        if (wait_readable(tty, -1, esc_wait_ms, &more, nullptr) && more)
            read_input(events);
        else
            decoder.timeout(events);
    }
    queue_events(events);
    move_backlog();
}

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

void set_sequence(char* buffer, size_t* length, const std::string& text) {
    *length = text.size() < 255 ? text.size() : 255;
    std::memcpy(buffer, text.data(), *length);
}

// Terminals that show the 16 ANSI colours and speak xterm's mouse protocol whatever their terminfo
// entry says (plain "xterm" declares 8 colours; tmux and screen pass both on).
bool xterm_like(const std::string& term) {
    static const char* const families[] = {"xterm",     "rxvt",  "screen", "tmux",  "vte",    "gnome", "konsole",
                                           "alacritty", "kitty", "foot",   "putty", "mintty", "st-",   "iterm"};
    for (const char* f : families)
        if (term.compare(0, std::strlen(f), f) == 0) return true;
    return false;
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
        sigaction(fatal_signals[i], nullptr, &old_fatal[i]);
        if (old_fatal[i].sa_handler == SIG_IGN) continue;  // ignored (nohup): leave it so
        sa.sa_handler = on_fatal_signal;
        sa.sa_flags = 0;
        sigaction(fatal_signals[i], &sa, nullptr);
    }
    terminal_ignore_file_size_signal();
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &old_winch);
    sa.sa_handler = on_stop;
    sigaction(SIGTSTP, &sa, &old_tstp);
}

void remove_handlers() {
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        if (old_fatal[i].sa_handler != SIG_IGN) sigaction(fatal_signals[i], &old_fatal[i], nullptr);
    sigaction(SIGWINCH, &old_winch, nullptr);
    sigaction(SIGTSTP, &old_tstp, nullptr);
    sigaction(SIGXFSZ, &old_xfsz, nullptr);
}

}  // namespace

void terminal_ignore_file_size_signal() {
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_xfsz);
}

bool terminal_caps_for(const char* term, int fd, frame_caps* caps, std::string* why) {
    int err = 0;
    if (setupterm(term, fd, &err) != 0) return fail(why, std::string("no terminfo description for TERM=") + term);
    *caps = frame_caps();
    caps->cup = cap("cup");
    if (caps->cup.empty()) return fail(why, std::string("this terminal (TERM=") + term + ") cannot place the cursor");
    if (std::string s = cap("clear"); !s.empty()) caps->clear = s;
    caps->civis = cap("civis");
    caps->csr = cap("csr");
    caps->ind = cap("ind");
    caps->ri = cap("ri");
    caps->cnorm = cap("cnorm");
    int colours = tigetnum("colors");
    caps->colours = colours > 0 ? colours : 8;
    if (xterm_like(term) && caps->colours < 16) caps->colours = 16;
    colour_facts facts;
    facts.colorterm = std::getenv("COLORTERM");
    facts.muvo_colors = std::getenv("MUVO_COLORS");
    facts.colours = caps->colours;
    // RGB is a flag in most entries and a number (bits per colour) in some.
    facts.rgb = tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || tigetflag("Tc") > 0;
    caps->palette = choose_colours(facts);
    return true;
}

bool terminal_open(std::string* why) {
    if (is_open) return true;
    const char* term = std::getenv("TERM");
    if (!term || !*term) return fail(why, "TERM is not set, so the kind of terminal is unknown");
    if (std::strcmp(term, "dumb") == 0)
        return fail(why, "this terminal (TERM=dumb) cannot place the cursor; a full-screen terminal is needed");
    tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return fail(why, std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno));
    auto give_up = [why](const std::string& text) {
        ::close(tty);
        tty = -1;
        return fail(why, text);
    };
    if (tcgetattr(tty, &saved_modes) != 0) return give_up("/dev/tty is not a terminal");
    frame_caps caps;
    std::string reason;
    if (!terminal_caps_for(term, tty, &caps, &reason)) return give_up(reason);
    const std::string name = term;
    const bool xterm_family = xterm_like(name);
    writer.set_caps(caps);
    // The PC's sixteen as VGA or 256-colour entries whatever terminfo counts.
    shown_colours = caps.palette == colour_kind::terminal ? caps.colours : std::max(caps.colours, 16);

    const bool xterm_alt = name.compare(0, 5, "xterm") == 0;
    mouse = !cap("kmous").empty() || xterm_family;
    // xterm is asked to send Alt as an Esc prefix, which is what the decoder reads; clicks come as
    // SGR reports (no limit on the column, a release tells its button).
    std::string enter =
        cap("smcup") + cap("smkx") + (xterm_alt ? "\x1b[?1036h" : "") + (mouse ? "\x1b[?1000h\x1b[?1006h" : "");
    std::string leave = "\x1b[0m" + std::string(mouse ? "\x1b[?1006l\x1b[?1002l\x1b[?1000l" : "") +
        (xterm_alt ? std::string("\x1b[?1036l") : std::string()) + cap("rmkx") + caps.cnorm + cap("rmcup");
    set_sequence(enter_seq, &enter_len, enter);
    set_sequence(leave_seq, &leave_len, leave);

    raw_modes = saved_modes;
    cfmakeraw(&raw_modes);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;

    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return give_up(std::string("cannot make a pipe: ") + std::strerror(errno));
    decoder.reset();
    decoder.declare_terminfo_keys();
    backlog.clear();
    backlog_mice = 0;
    install_handlers();
    if (!exit_hook_set) {
        std::atexit(at_exit);
        exit_hook_set = true;
    }
    enter_modes();
    is_open = true;
    read_size();
    writer.invalidate();
    previous_handler = set_key_wait_handler(wait_for_keys);
    video_set_presenter(present);
    return true;
}

void terminal_close() {
    if (!is_open) return;
    present();
    leave_modes();
    remove_handlers();
    set_key_wait_handler(previous_handler);
    video_set_presenter(nullptr);
    ::close(wake[0]);
    ::close(wake[1]);
    wake[0] = wake[1] = -1;
    ::close(tty);
    tty = -1;
    is_open = false;
}

bool terminal_is_open() { return is_open; }

void terminal_suspend() {
    if (!is_open) return;
    present();
    leave_modes();
}

void terminal_resume() {
    if (!is_open) return;
    // Also after a child that shared the terminal without a suspend: set every mode again.
    enter_modes();
    decoder.reset();
    read_size();
    writer.invalidate();
    present();
}

void terminal_drop_input() {
    if (!is_open) return;
    ::tcflush(tty, TCIFLUSH);
    decoder.reset();
}

int terminal_lines() { return lines; }
int terminal_columns() { return columns; }
int terminal_colours() { return is_open ? shown_colours : 0; }

// Reporting is on exactly while the terminal is ours and it was asked for.
void terminal_report_drags(bool on) {
    if ((drag_reports != 0) == on) return;
    drag_reports = on;
    if (is_open && in_raw && mouse) {
        if (on)
            write_raw(drags_on, sizeof drags_on - 1);
        else
            write_raw(drags_off, sizeof drags_off - 1);
    }
}

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    // The first of them that is set and not empty names the character set, as for setlocale.
    const char* name = lc_all && *lc_all ? lc_all : lc_ctype && *lc_ctype ? lc_ctype : lang;
    if (!name) return false;
    std::string lower;
    for (const char* p = name; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool terminal_shows_unicode() {
    return is_open && locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

bool terminal_has_mouse() { return is_open && mouse; }
size_t terminal_bytes_sent() { return bytes_sent; }

void terminal_set_quit_handler(terminal_quit_handler handler) {
    quit_handler = handler;
    quit_deferred = handler != nullptr;
}

int terminal_quit_signal() { return quit_signal; }

bool terminal_quit_pending() { return quit_signal != 0 && quit_deferred != 0 && !way_out_begun; }

// The key wait on a real terminal (a pseudo-terminal made for the test): it sleeps with no time limit,
// wakes as soon as a key arrives or a resize comes, and still resolves a lone Esc on its own; a delay
// takes in a key typed meanwhile.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/getch.h"

namespace {

// What the program behind the terminal saw of its key waits.
std::vector<int> timeouts;
key_wait_handler terminal_wait = nullptr;
void counting_wait(int timeout_ms) {
    timeouts.push_back(timeout_ms);
    terminal_wait(timeout_ms);
}

void send_line(int fd, const std::string& line) {
    const std::string s = line + "\n";
    (void)!::write(fd, s.data(), s.size());
}

constexpr int delay_length_ms = 400;

// The program: opens the terminal, then goes through its steps: 'k' reads a key and reports it with
// the time limits of the waits it took ("WORD TIMEOUT ..."), 'd' delays and reports the key then in
// the buffer, if any, and whether the delay took its full time ("WORD full" or "none full"); 'm'
// reads a key and reports a mouse word as its kind and cell ("drag 14,5"); 'D' and 'U' switch drag
// reports on and off; 'w' reads as a dialog that follows the size does and reports the key, the
// terminal's lines and the waits it took.
[[noreturn]] void run_program(int report, const std::string& steps) {
    ::setenv("TERM", "xterm", 1);
    std::string why;
    if (!terminal_open(&why)) {
        send_line(report, "cannot open: " + why);
        _exit(2);
    }
    terminal_wait = set_key_wait_handler(counting_wait);
    resize_watch watch;
    send_line(report, "ready");
    for (char step : steps) {
        char line[256];
        mouse_report r;
        if (step == 'D' || step == 'U') {
            terminal_report_drags(step == 'D');
            std::snprintf(line, sizeof line, "drags %s", step == 'D' ? "on" : "off");
        } else if (step == 'm') {
            const uint16_t word = bios_read_key(true);
            static const char* const kinds[] = {"press", "wheel up", "wheel down", "drag", "release"};
            if (mouse_report_of(word, &r))
                std::snprintf(line, sizeof line, "%s %d,%d", kinds[r.kind], r.column, r.row);
            else
                std::snprintf(line, sizeof line, "%04X", word);
        } else if (step == 'd') {
            const uint64_t start = clock_ms();
            delay_ms(delay_length_ms);
            const bool full = clock_ms() - start >= delay_length_ms;
            if (bios_key_ready(true))
                std::snprintf(line, sizeof line, "%04X %s", bios_read_key(true), full ? "full" : "short");
            else
                std::snprintf(line, sizeof line, "none %s", full ? "full" : "short");
        } else if (step == 'w') {
            timeouts.clear();
            const key_code key = get_key(watch);
            std::snprintf(line, sizeof line, "%04X %d lines, %zu waits", key, video_terminal_lines(), timeouts.size());
        } else {
            timeouts.clear();
            int used = std::snprintf(line, sizeof line, "%04X", bios_read_key(true));
            for (int t : timeouts) used += std::snprintf(line + used, sizeof line - used, " %d", t);
        }
        send_line(report, line);
    }
    terminal_close();
    _exit(0);
}

// The test's side of the terminal: keeps reading what the program shows so that it never blocks.
class terminal_session {
public:
    explicit terminal_session(const std::string& steps) {
        int fds[2];
        if (pipe(fds) != 0) return;
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            ::close(fds[0]);
            run_program(fds[1], steps);
        }
        ::close(fds[1]);
        report_ = fds[0];
    }
    ~terminal_session() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (report_ >= 0) ::close(report_);
    }
    bool started() const { return pid_ > 0 && report_ >= 0; }

    // The program's next report line; "" when none came within 5 s.
    std::string next_report() {
        for (int round = 0; round < 500; ++round) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pump(10);
        }
        return "";
    }
    // Lets the program run for ms while its screen output is read.
    void idle(int ms) {
        for (int i = 0; i < ms / 10; ++i) pump(10);
    }
    void type(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    // Everything the program sent to the terminal so far.
    const std::string& output() const { return output_; }
    void resize(unsigned short rows, unsigned short columns) {
        winsize ws{};
        ws.ws_row = rows;
        ws.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    int exit_status() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void pump(int ms) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
        if (poll(fds, 2, ms) <= 0) return;
        char buf[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) output_.append(buf, static_cast<size_t>(n));
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(report_, buf, sizeof buf);
            if (n > 0) pending_.append(buf, static_cast<size_t>(n));
        }
    }
    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    std::string pending_;
    std::string output_;
};

TEST(terminal_key_wait, sleeps_without_a_limit_and_wakes_for_each_key) {
    // Each key comes after the program has waited far longer than any polling interval would
    // allow: one wait, with no time limit, must have taken it.
    struct key_case {
        const char* what;
        std::string bytes;
        const char* report;
    };
    const key_case cases[] = {
        {"a letter", "x", "2D78 -1"},
        {"a function key in one piece", "\x1bOP", "3B00 -1"},
        {"a lone Esc, resolved by its own short wait", "\x1b", "011B -1"},
        {"a letter after the Esc", "q", "1071 -1"},
    };
    terminal_session session(std::string(sizeof cases / sizeof cases[0], 'k'));
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.next_report(), "ready");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.idle(300);
        session.type(c.bytes);
        EXPECT_EQ(session.next_report(), c.report);
    }
    EXPECT_EQ(session.exit_status(), 0);
}

// A resize ends the wait it cut short. A plain read lets it pass and takes the key in its next wait;
// a read with a watch returns key_resize from that one wait, the size already read, and the next
// read takes the key.
TEST(terminal_key_wait, a_resize_ends_the_wait_and_only_a_watching_read_sees_it) {
    const struct {
        const char* what;
        const char* steps;
        const char* at_resize;  // the report right after the resize, none when ""
        const char* at_key;
    } cases[] = {
        {"a plain read", "k", "", "2C7A -1 -1"},
        {"a read with a watch", "ww", "FD00 30 lines, 1 waits", "007A 30 lines, 1 waits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        terminal_session session(c.steps);
        ASSERT_TRUE(session.started());
        ASSERT_EQ(session.next_report(), "ready");
        session.idle(200);
        session.resize(30, 100);
        if (*c.at_resize) { EXPECT_EQ(session.next_report(), c.at_resize); }
        session.idle(200);
        session.type("z");
        EXPECT_EQ(session.next_report(), c.at_key);
        EXPECT_EQ(session.exit_status(), 0);
    }
}

TEST(terminal_key_wait, a_delay_takes_in_a_key_typed_meanwhile_and_lasts_its_time) {
    terminal_session session("dd");
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.next_report(), "ready");
    session.idle(100);
    session.type("x");
    EXPECT_EQ(session.next_report(), "2D78 full");
    EXPECT_EQ(session.next_report(), "none full");
    EXPECT_EQ(session.exit_status(), 0);
}

TEST(terminal_key_wait, drags_come_only_while_asked_for_and_a_run_of_moves_as_its_last) {
    terminal_session session("mDmmmUm");
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.next_report(), "ready");
    const std::string moves = "\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<32;12;5M\x1b[<32;15;6M\x1b[<0;15;6m";
    session.type("\x1b[<32;11;5Mx");
    EXPECT_EQ(session.next_report(), "2D78") << "a drag nobody asked for is dropped";
    EXPECT_EQ(session.next_report(), "drags on");
    session.idle(100);
    EXPECT_NE(session.output().find("\x1b[?1002h"), std::string::npos) << "button-event tracking asked for";
    session.type(moves);
    EXPECT_EQ(session.next_report(), "press 9,4");
    EXPECT_EQ(session.next_report(), "drag 14,5");
    EXPECT_EQ(session.next_report(), "release 14,5");
    EXPECT_EQ(session.next_report(), "drags off");
    session.idle(100);
    EXPECT_NE(session.output().find("\x1b[?1002l\x1b[?1000h"), std::string::npos) << "press tracking again";
    session.type("\x1b[<32;11;5My");
    EXPECT_EQ(session.next_report(), "1579");
    EXPECT_EQ(session.exit_status(), 0);
}

}  // namespace

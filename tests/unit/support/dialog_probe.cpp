// The probes that look at a dialog while it waits.
#include "tests/unit/support/dialog_probe.h"

#include "forms/window.h"
#include "platform/video.h"
#include "screen/getch.h"
#include "screen/screen.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/text_screen.h"

// These helpers record or prepare what a dialog test looks at. Help requests go through on_help
// and key polls add to text_frames, while dialog_test installs the hooks before each test and
// closes leftover windows after it. text_frames is not emptied by the fixture, so frames stay
// until a test clears them.
std::function<void(help_topic)> on_help;
void call_on_help(help_topic topic) {
    if (on_help) on_help(topic);
}

std::vector<std::string> text_frames;
key_code text_frame_poll() {
    key_code key = poll_key();
    if (key) text_frames.push_back(screen_text());
    return key;
}
bool some_text_frame_shows(const std::string& text) {
    for (const std::string& f : text_frames)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

std::string text_frame_line(const std::string& frame, int row) {
    size_t from = 0;
    for (int r = 0; r < row && from != std::string::npos; ++r) {
        from = frame.find('\n', from);
        if (from != std::string::npos) ++from;
    }
    if (from == std::string::npos) return std::string(80, ' ');
    // On the last row find gives npos, and the oversized count makes substr take the rest.
    std::string line = frame.substr(from, frame.find('\n', from) - from);
    line.resize(80, ' ');
    return line;
}

void fill_screen_pattern(char first, int period, uint8_t attribute) {
    uint8_t* v = video_memory();
    // With first 'A' and period 26, cell 80 (column 0, row 1) gets 'C', since 80 % 26 is 2. A
    // period dividing 80 would make all rows alike.
    for (int i = 0; i < 80 * 25; ++i) {
        const int at = video_offset(i % 80, i / 80);
        v[at] = static_cast<uint8_t>(first + i % period), v[at + 1] = attribute;
    }
}

terminal_size::terminal_size(int columns, int lines) {
    video_set_terminal_columns(columns);
    video_set_terminal_lines(lines);
}

terminal_size::~terminal_size() {
    video_set_terminal_columns(80);
    video_set_terminal_lines(25);
}

void dialog_test::SetUp() {
    reset_text_screen();
    key_poll_hook = poll_key;
    key_filter_hook = nullptr;
    help_show_hook = call_on_help;
    on_help = nullptr;
}

void dialog_test::TearDown() {
    while (top_window) close_window();
    help_show_hook = nullptr;
    on_help = nullptr;
}

std::vector<uint8_t> dialog_test::memory() {
    return std::vector<uint8_t>(video_memory(), video_memory() + video_bytes);
}

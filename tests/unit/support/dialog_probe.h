#pragma once
// Looking at a dialog while it waits: through the help hook (help_show_hook = call_on_help runs
// on_help at F1) or through the key poll (key_poll_hook = text_frame_poll keeps the screen text at
// each key read).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen/screeni.h"

extern std::function<void(help_topic)> on_help;  // nothing when empty
void call_on_help(help_topic topic);

extern std::vector<std::string> text_frames;  // screen_text() at each key read
key_code text_frame_poll();                   // poll_key, keeping a frame for each key it returns
bool some_text_frame_shows(const std::string& text);
std::string text_frame_line(const std::string& frame, int row);  // padded to 80; blanks past the end

// Fills the 80 x 25 screen with characters from `first` repeating every `period` cells, all in one
// attribute, so that a restore to the wrong place shows.
void fill_screen_pattern(char first, int period, uint8_t attribute);

// The terminal's size as the dialogs see it, for the life of the object; 80 x 25 again afterwards.
struct terminal_size {
    terminal_size(int columns, int lines);
    ~terminal_size();
    terminal_size(const terminal_size&) = delete;
    terminal_size& operator=(const terminal_size&) = delete;
};

// A dialog that reads real keys (scripted_keys) on a fresh text screen, F1 going to on_help; the
// windows it leaves are closed and the help hook cleared afterwards.
struct dialog_test : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
    static std::vector<uint8_t> memory();  // the whole video memory
};

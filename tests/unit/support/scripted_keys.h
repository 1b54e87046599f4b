#pragma once
// A scripted keyboard: while alive it answers every key wait with the next scripted key; a script that
// runs dry fails the test (it throws out of the wait) instead of hanging.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>

struct keyboard_ran_dry : std::runtime_error {
    keyboard_ran_dry() : std::runtime_error("scripted keyboard ran dry") {}
};

class scripted_keys {
public:
    scripted_keys(std::initializer_list<uint16_t> keys = {});  // key codes: character, or scan * 256
    ~scripted_keys();
    void push(uint16_t key_code);
    void push_text(const std::string& text);  // each character as its key code
    size_t left() const;
};

// Mouse events as the key stream carries them (push them like keys): a left click at an absolute
// cell, the second press of a double click there, another button, the wheel, a move with a button
// held and a release (as the terminal sends them while it reports drags).
uint16_t click_at(int x, int y);
uint16_t double_click_at(int x, int y);
uint16_t button_click_at(int button, int x, int y);
uint16_t wheel_turn(bool up);
uint16_t drag_to(int x, int y, int button = 0);
uint16_t release_at(int x, int y);

// A resize of the terminal to `lines` lines, pushed like a key: the wait it answers reads the new
// size and ends with nothing stored, as the terminal's does. In an answer script the answer is 0.
uint16_t resize_to(int lines);
// Takes in the resize a scripted word stands for; false when it is none.
bool take_scripted_resize(uint16_t word);

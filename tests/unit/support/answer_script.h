#pragma once
// Answers the front end's key waits from a list (set key_poll_hook = answer_from_script) and keeps
// the screen as it stood at each wait. A wait nobody scripted fails the test and answers Esc, so a
// dialog left open ends instead of hanging.
#include <deque>
#include <string>
#include <vector>

#include "screen/screeni.h"

extern std::deque<key_code> answers;
extern std::vector<std::string> screens_at_wait;

key_code answer_from_script();
void clear_answers();  // both lists

// The scripted answers to the front end's key waits.
#include "tests/unit/support/answer_script.h"

#include <gtest/gtest.h>

#include "screen/screeni.h"
#include "tests/unit/support/screen_dump.h"
#include "tests/unit/support/scripted_keys.h"

// Each key wait first saves the screen, then takes the front answer, so screens_at_wait also
// records a wait that finds the list empty.
std::deque<key_code> answers;
std::vector<std::string> screens_at_wait;

key_code answer_from_script() {
    screens_at_wait.push_back(screen_text());
    if (answers.empty()) {
        ADD_FAILURE() << "waited for a key nobody scripted:\n" << screen_text();
        return key_esc;
    }
    key_code key = answers.front();
    answers.pop_front();
    // A resize word takes effect inside the call, and the waiting code gets 0 instead.
    return take_scripted_resize(key) ? 0 : key;
}

void clear_answers() {
    answers.clear();
    screens_at_wait.clear();
}

// The start and end of a scripted front-end test.
#include "tests/unit/support/frontend_fixture.h"

#include "forms/window.h"
#include "frontend/settings.h"
#include "screen/screen.h"
#include "tests/unit/support/answer_script.h"
#include "tests/unit/support/text_screen.h"

// Script the answers after this call, since it empties the list.
void start_answering(key_poll_function answer) {
    reset_text_screen();
    clear_answers();
    key_poll_hook = answer;
}

// The keyboard poll returns before the windows close, so nothing from here on uses up scripted
// answers.
void end_answering() {
    key_poll_hook = poll_key;
    while (top_window) close_window();
    settings_reset_defaults();
}

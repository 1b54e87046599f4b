#pragma once
// The start and end of a front-end test whose dialogs are answered from the script
// (answer_script.h).
#include "screen/getch.h"

// A fresh text screen, the answer lists empty, and the key waits answered by `answer`.
void start_answering(key_poll_function answer);
// The key waits back on the keyboard, every window closed, the settings back at their defaults.
void end_answering();

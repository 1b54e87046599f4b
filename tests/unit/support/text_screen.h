#pragma once
// A fresh 80 x 25 text screen for tests that open windows: every window closed, the keyboard
// buffer empty, video mode 3, and the screen driver's state reset and started on it.
void reset_text_screen();

#pragma once
// Switching between 25 and 43/50 text lines.

// 43 or 50 lines when the adapter gives them, else back to 25; returns the rows now on screen.
int lines_43_50();
// 80 x 25 colour text mode (which clears the screen). Every mode set gives 80 columns.
void lines_25();

// The rows a full-height dialog may use: the terminal's lines, at most video memory's 100, at
// least 25.
int tall_screen_rows();
// Makes the screen `rows` tall keeping what it shows (rows it gains are blank); returns the rows
// it had, for putting them back.
int set_screen_rows(int rows);

// The columns a full-width dialog may use: the terminal's columns, at most 255 (the driver and
// the windows keep columns in a byte), at least 80.
int tall_screen_columns();
// Makes the screen `columns` wide keeping what it shows (columns it gains are blank); returns the
// columns it had, for putting them back.
int set_screen_columns(int columns);

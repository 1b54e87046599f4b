// Reading the in-memory video memory in tests.
#include "tests/unit/support/screen_dump.h"

#include "platform/video.h"

// Reads characters and attributes straight from video memory, where a cell's attribute byte
// follows its character; positions outside the video limits are left out of the text or give
// attribute 0.
std::string screen_row(int row, int column, int width) {
    std::string text;
    if (row < 0 || row >= video_max_rows) return text;
    const uint8_t* cells = video_memory();
    for (int x = column; x < column + width && x < video_max_columns; ++x)
        if (x >= 0) text += static_cast<char>(cells[video_offset(x, row)]);
    return text;
}

uint8_t screen_attr(int column, int row) {
    if (column < 0 || column >= video_max_columns || row < 0 || row >= video_max_rows) return 0;
    return video_memory()[video_offset(column, row) + 1];
}

std::string screen_text(int rows, int columns) {
    std::string text;
    for (int row = 0; row < rows && row < video_max_rows; ++row) {
        std::string line = screen_row(row, 0, columns);
        // For a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row) text += '\n';
        text += line;
    }
    return text;
}

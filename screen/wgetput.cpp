/*
 * Copies rectangles of cells between video memory and a caller's buffer, and clears them. Save and
 * restore use the same row order and size, so a buffer goes back with the w and h it was saved
 * with; both leave the write position alone, whereas clearing moves it and fills with the current
 * attribute.
 */
#include "screen/wgetput.h"

#include <cstring>

#include "platform/video.h"

[[maybe_unused]] static const char module_stamp[] = "P_V_N=1.06P_N=WGETPUT";

// Rows are block moves; only a row reaching past video memory is copied cell by cell, so nothing
// outside it is read or written.
void save_rect(int x, int y, int w, int h, void* buffer) {
    if (w <= 0 || h <= 0) return;
    const uint8_t* vram = video_memory();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int r = 0; r < h; ++r, out += w * 2) {
        uint16_t offset = screen_offset_of(x, y + r);
        if (offset + w * 2 <= video_bytes) {
            std::memcpy(out, vram + offset, static_cast<size_t>(w) * 2);
            continue;
        }
        for (int c = 0; c < w; ++c) {
            uint16_t o = static_cast<uint16_t>(offset + c * 2);
            // A cell outside video memory is stored as a default blank, so the buffer is
            // completely filled and later cells keep their place.
            out[c * 2] = o < video_bytes - 1 ? vram[o] : ' ';
            out[c * 2 + 1] = o < video_bytes - 1 ? vram[o + 1] : default_attribute;
        }
    }
}

void restore_rect(int x, int y, int w, int h, const void* buffer) {
    if (w <= 0 || h <= 0) return;
    uint8_t* vram = video_memory();
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    for (int r = 0; r < h; ++r, in += w * 2) {
        uint16_t offset = screen_offset_of(x, y + r);
        if (offset + w * 2 <= video_bytes) {
            std::memcpy(vram + offset, in, static_cast<size_t>(w) * 2);
            continue;
        }
        for (int c = 0; c < w; ++c) {
            uint16_t o = static_cast<uint16_t>(offset + c * 2);
            // The matching buffer cell is skipped, not shifted.
            if (o < video_bytes - 1) {
                vram[o] = in[c * 2];
                vram[o + 1] = in[c * 2 + 1];
            }
        }
    }
}

void clear_rect(int x, int y, int w, int h) {
    for (int r = 0; r < h; ++r) repeat_char_at(x, y + r, ' ', w);
}

// The saved-game header readers (DOS, EDuke32, Raze with its PNG picture), the PNG reader and the
// group palette reader on arbitrary bytes: each reads or says why, within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/save_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const save_header h = read_dos_save(data, size);
    if (h.ok != h.why.empty()) __builtin_trap();
    if (!h.picture.empty() && h.picture.size() != save_picture_width * save_picture_height) __builtin_trap();
    if (h.name.size() > 19) __builtin_trap();
    for (const save_header& other : {read_eduke32_save(data, size), read_raze_save_bytes(data, size)}) {
        if (other.ok != other.why.empty()) __builtin_trap();
        if (other.photo.rgb.size() != static_cast<size_t>(other.photo.width) * other.photo.height * 3) __builtin_trap();
    }
    rgb_image image;
    std::string why;
    if (decode_png(data, size, image, why, 256) != why.empty() || image.width > 256 || image.height > 256)
        __builtin_trap();
    uint8_t palette[768];
    read_group_palette(
        [&](uint64_t offset, void* to, size_t count) {
            if (offset > size || size - offset < count) return false;
            __builtin_memcpy(to, data + offset, count);
            return true;
        },
        palette);
    return 0;
}

/*
 * Decodes a PNG held in memory into packed RGB, for 8-bit pictures without interlacing. decode_png
 * walks the chunks, collecting the header, the palette and the IDAT pieces, then inflates the
 * joined pieces with zlib in one go, passes the rows through unfilter and converts each pixel. The
 * output is cleared first and filled only after the last check, so a failure leaves it empty with
 * the reason in `why`.
 */
#include "files/png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// The casts come before the shifts because a byte would otherwise be promoted to int, where a top
// byte of 0x80 or more does not fit after << 24.
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
        p[3];
}

// Samples per pixel of a colour type; 0 for one this reader does not take.
int channels_of(uint8_t colour_type) {
    switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
    }
}

// Picks the neighbour nearest to a + b - c: for 10, 20, 12 that is 18, the distances are 8, 2 and
// 6, and b wins. Ties go to a, then b; the PNG format fixes that order, so it must stay.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the filter of each row in place; false for an unknown filter type.
bool unfilter(std::vector<uint8_t>& raw, size_t stride, int height, int bpp) {
    // Stands in for the row above the first one, which PNG filters take as zeros.
    std::vector<uint8_t> none(stride, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + static_cast<size_t>(y) * (stride + 1);
        const uint8_t* prior = y == 0 ? none.data() : row - stride;
        const uint8_t type = row[0];
        uint8_t* p = row + 1;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<size_t>(bpp) ? p[i - bpp] : 0, b = prior[i],
                      c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
            int add = 0;
            switch (type) {
            case 0: break;
            case 1: add = a; break;
            case 2: add = b; break;
            case 3: add = (a + b) / 2; break;
            case 4: add = paeth(a, b, c); break;
            default: return false;
            }
            // The sum is kept modulo 256, as the filters require: 200 + 100 gives 44.
            p[i] = static_cast<uint8_t>(p[i] + add);
        }
        // The row moves down over its filter byte, so that rows end up packed.
        std::memmove(raw.data() + static_cast<size_t>(y) * stride, p, stride);
    }
    return true;
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, rgb_image& out, std::string& why, int max_side) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out = rgb_image{};
    if (size < 8 || std::memcmp(data, signature, 8) != 0) {
        why = "not a PNG picture";
        return false;
    }
    uint32_t width = 0, height = 0;
    uint8_t colour_type = 0;
    int channels = 0;
    uint8_t palette[768] = {};
    std::vector<uint8_t> packed;
    bool header = false, end = false;
    // 12 is the size of a chunk without its body: length, type and CRC, 4 bytes each. A missing
    // IEND is no error in itself, as the loop also ends with the data.
    for (size_t at = 8; at + 12 <= size && !end;) {
        const uint32_t length = be32(data + at);
        // The loop condition keeps size - at - 12 from wrapping, and comparing this way round
        // avoids adding an untested length to an offset.
        if (length > size - at - 12) break;
        const uint8_t* type = data + at + 4;
        const uint8_t* body = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = be32(body);
            height = be32(body + 4);
            colour_type = body[9];
            channels = channels_of(colour_type);
            if (width == 0 || height == 0 || width > static_cast<uint32_t>(max_side) ||
                height > static_cast<uint32_t>(max_side)) {
                why = "picture of " + std::to_string(width) + " x " + std::to_string(height) + " not drawn";
                return false;
            }
            if (body[8] != 8 || channels == 0 || body[10] != 0 || body[11] != 0 || body[12] != 0) {
                why = "picture of a kind not drawn";
                return false;
            }
            header = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // At most 256 entries of 3 bytes fit. Entries a shorter palette lacks stay black, so
            // every index byte has a colour.
            std::memcpy(palette, body, length < sizeof palette ? length : sizeof palette);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Caps the joined data at 16 MB. Leaving the loop here sets no reason; the checks
            // below judge what was gathered so far.
            if (packed.size() + length > (16u << 20)) break;
            packed.insert(packed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            end = true;
        }
        at += 12 + static_cast<size_t>(length);
    }
    if (!header || packed.empty()) {
        why = "picture cut short";
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // Each row carries one filter byte ahead of its pixels, hence stride + 1.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    // The order matters: unfilter walks the full buffer, so it runs only once the stream has
    // proved to fill it exactly.
    if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size() || !unfilter(raw, stride, static_cast<int>(height), channels)) {
        why = "picture damaged";
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const uint8_t* s = raw.data() + i * static_cast<size_t>(channels);
        uint8_t* d = out.rgb.data() + i * 3;
        // Has to be asked before the channel count, since a palette index also has one channel and
        // would be drawn as grey.
        if (colour_type == 3) {
            std::memcpy(d, palette + s[0] * 3, 3);
        } else if (channels <= 2) {
            d[0] = d[1] = d[2] = s[0];
        } else {
            // Copies three bytes for RGB and RGBA alike; alpha is dropped, as it is for grey with
            // alpha above.
            std::memcpy(d, s, 3);
        }
    }
    return true;
}

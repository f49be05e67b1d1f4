// The run-length codes of BMP files (BI_RLE8 and BI_RLE4).
#pragma once

#include <cstdint>

namespace qlrules {

// Decodes the codes of a `bits` (8 or 4) bits per pixel image of width x
// height. take(uint8_t* out, int64_t n) gives the next n bytes of the data
// (false when it has fewer); put(x, y, index) receives every pixel that
// lands inside the image, y counted from the bottom row, as the codes count
// it. Pixels a code would place outside the image are dropped. True at the
// end-of-bitmap code or once the position has passed the top row (nothing
// more can land); false when the data ends before.
template <typename Take, typename Put>
bool DecodeBmpRle(int bits, int64_t width, int64_t height, Take take, Put put) {
    int64_t x = 0, y = 0;
    uint8_t code[2], literal[256];
    auto pixel = [&](uint32_t index) {
        if (x < width && y < height) put(x, y, static_cast<uint8_t>(index));
        ++x;
    };
    auto nibble = [bits](uint8_t byte, int n) -> uint32_t {
        return bits == 8 ? byte : (n & 1) ? (byte & 0x0Fu) : (byte >> 4);
    };
    while (true) {
        if (!take(code, 2)) return false;
        const uint8_t count = code[0], value = code[1];
        if (count > 0) {
            // An encoded run: one byte (RLE8) or two alternating nibbles (RLE4).
            for (int n = 0; n < count && x < width; ++n) pixel(nibble(value, n));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // move right and up
            uint8_t delta[2];
            if (!take(delta, 2)) return false;
            x += delta[0];
            y += delta[1];
        } else {  // an absolute run of `value` pixels, padded to a word
            const int64_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (!take(literal, (bytes + 1) & ~int64_t(1))) return false;
            for (int n = 0; n < value; ++n) pixel(nibble(literal[bits == 8 ? n : n / 2], n));
        }
        if (y >= height) return true;
    }
}

}  // namespace qlrules

// Where the rows of a DIB lie in memory. Rows are padded to 4 bytes; a
// positive height is a bottom-up image (the bottom row first), a negative
// one top-down.
#pragma once

#include <cstdint>

namespace qlrules {

// Bytes of one row of `bits` bits per pixel, raised to a multiple of 4.
constexpr int64_t RowStride(int64_t bits, int64_t width) { return ((bits * width + 31) / 32) * 4; }
// The same for an 8-bit image: the width raised to a multiple of 4.
constexpr int64_t RowStride8(int64_t width) { return (width + 3) & ~int64_t(3); }

// Offset of image row y (counted from the top) of a bottom-up image of
// `height` rows. The images the program makes are always bottom-up, so the
// hot paths use this form.
constexpr int64_t BottomUpRowOffset(int64_t height, int64_t y, int64_t stride) { return (height - 1 - y) * stride; }

// The same for an image of either orientation (a file's or the caller's).
constexpr int64_t RowOffset(int64_t height, int64_t y, int64_t stride) {
    return height < 0 ? y * stride : BottomUpRowOffset(height, y, stride);
}

}  // namespace qlrules

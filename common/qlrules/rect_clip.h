// The common rectangle clip of the image operations: a rectangle x, y,
// width, height against an image of W x H pixels.
#pragma once

#include <cstdint>

namespace qlrules {

// Cuts the rectangle to the image in place (64-bit sums, so rectangles near
// the int32 limits do not wrap); a part left of or above the image is
// dropped and its size reported in skipped columns and rows. False when
// nothing remains.
inline bool ClipRect(int64_t W, int64_t H, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                     int32_t* skipped_columns = nullptr, int32_t* skipped_rows = nullptr) {
    int64_t rows = height, columns = width, top = y, left = x;
    int64_t skip_rows = 0, skip_columns = 0;
    if (top + rows > H) rows = H - top;
    if (top < 0) {
        skip_rows = -top;
        rows += top;
        top = 0;
    }
    if (left + columns > W) columns = W - left;
    if (left < 0) {
        skip_columns = -left;
        columns += left;
        left = 0;
    }
    if (rows < 1 || columns < 1) return false;
    x = static_cast<int32_t>(left);
    y = static_cast<int32_t>(top);
    width = static_cast<int32_t>(columns);
    height = static_cast<int32_t>(rows);
    if (skipped_columns) *skipped_columns = static_cast<int32_t>(skip_columns);
    if (skipped_rows) *skipped_rows = static_cast<int32_t>(skip_rows);
    return true;
}

}  // namespace qlrules

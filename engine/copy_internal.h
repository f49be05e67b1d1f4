// Shared frame of the rectangle copies (not exported).
#pragma once
#include "engine_internal.h"

namespace lumo {

// A clipped copy: destination and source start addresses of the top row of
// the clipped rectangle, and the byte steps from one memory row to the next.
// Rows of a bottom-up image go down the picture as the address goes down.
struct CopyFrame {
    BYTE* dst = nullptr;
    const BYTE* src = nullptr;
    int64_t dst_stride = 0;
    int64_t src_stride = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t skip_columns = 0, skip_rows = 0;
};

// Clips (x, y, width, height) to the destination with the common rule and
// places the source start skipped rows and columns further along; false when
// nothing is left to draw.
bool make_frame(BITMAPINFOHEADER* dst, BYTE* dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                const BITMAPINFOHEADER* src, const BYTE* src_bits, int32_t sx, int32_t sy, CopyFrame& f);

}  // namespace lumo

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

// a where `on`, else b, without a branch (pixels are random enough to defeat
// branch prediction).
inline uint8_t choose(bool on, uint8_t a, uint8_t b) {
    const uint8_t m = static_cast<uint8_t>(0u - static_cast<unsigned>(on));
    return static_cast<uint8_t>((a & m) | (b & ~m));
}

// The keyed copies' routines, chosen by _LumoUseMMX.
using KeyedCopyRoutine = void (*)(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t,
                                  int32_t, int32_t);
using KeyedPatternCopyRoutine = void (*)(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits,
                                         int32_t, int32_t, int32_t, int32_t);

// The plain keyed rows of a clipped frame; the pattern form writes only where
// the pattern bit is set.
void keyed_rows_plain(const CopyFrame& f, uint8_t key);
void keyed_pattern_rows_plain(const CopyFrame& f, uint8_t key, uint16_t pattern);

// One axis of a nearest-neighbour stretch: the source position of each drawn
// destination position in turn, starting after `skipped` clipped positions.
class StretchAxis {
public:
    StretchAxis(int64_t source_start, int64_t source_length, int64_t dest_length, int64_t skipped);
    int64_t current() const;  // never past source_start + source_length - 1
    void next();

private:
    bool enlarging_ = true;
    uint64_t step_ = 0;
    uint64_t position_ = 0;  // 16.16 position (enlarging) or the 16-bit fraction (reducing)
    int64_t base_ = 0;
    int64_t last_ = 0;
};

}  // namespace lumo

// Shared helpers of the engine's own code (not exported).
#pragma once
#include "lumo32.h"

#include <atomic>
#include <cstdint>

namespace lumo {

// The 17 tone-pattern words (levels 0 to 16) of the 4 x 4 ordered dither.
extern const uint16_t kBasePatterns[17];
// The current pattern table, shifted by _LumoOffsetPattern. Atomic words:
// callers on other threads read whole words.
extern std::atomic<uint16_t> g_patterns[17];

// The current pattern word of a level, with the level clamped to 0..16.
inline uint16_t pattern_of_level(int32_t level) {
    if (level < 0) level = 0;
    if (level > 16) level = 16;
    return g_patterns[level].load(std::memory_order_relaxed);
}

// The 20 static colours (red, green, blue) of entries 0-9 and 246-255.
extern const BYTE kStaticColours[20][3];
// The table index of static colour k (0..19): 0-9, then 246-255.
inline int static_entry_index(int k) { return k < 10 ? k : 236 + k; }

// Row length in bytes of an 8-bit image: the width raised to a multiple of 4.
inline int64_t stride_of(int32_t width) { return (static_cast<int64_t>(width) + 3) & ~int64_t(3); }

inline int32_t abs_height(const BITMAPINFOHEADER* info) {
    return info->biHeight < 0 ? -info->biHeight : info->biHeight;
}

// The colour table of a block: always at header + biSize.
inline RGBQUAD* colours_of(BITMAPINFOHEADER* info) {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + info->biSize);
}

// Memory address of image row y (counted from the top) of a bottom-up image.
inline BYTE* row_of(const BITMAPINFOHEADER* info, BYTE* bits, int32_t y) {
    return bits + (static_cast<int64_t>(info->biHeight) - 1 - y) * stride_of(info->biWidth);
}

// The common rectangle clip against a bottom-up image of W x H: adjusts the
// rectangle in place; false when nothing remains.
bool clip_rect(const BITMAPINFOHEADER* info, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
               int32_t* skipped_columns = nullptr, int32_t* skipped_rows = nullptr);

}  // namespace lumo

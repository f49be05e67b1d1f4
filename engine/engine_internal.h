// Shared helpers of the engine's own code (not exported).
#pragma once
#include "lumo32.h"

#include <atomic>
#include <cstdint>

#include "qlrules/dib_rows.h"
#include "qlrules/rect_clip.h"
#include "qlrules/tone_pattern.h"

namespace lumo {

// The current pattern table: the tone patterns (qlrules::kTonePatterns) shifted
// by _LumoOffsetPattern. Atomic words: callers on other threads read whole
// words.
extern std::atomic<uint16_t> g_patterns[17];

// The current pattern word of a level, with the level clamped to 0..16.
inline uint16_t pattern_of_level(int32_t level) {
    return g_patterns[qlrules::ToneLevel(level)].load(std::memory_order_relaxed);
}

// The 20 static colours (red, green, blue) of entries 0-9 and 246-255.
extern const BYTE kStaticColours[20][3];
// The table index of static colour k (0..19): 0-9, then 246-255.
inline int static_entry_index(int k) { return k < 10 ? k : 236 + k; }

// Row length in bytes of an 8-bit image.
inline int64_t stride_of(int32_t width) { return qlrules::RowStride8(width); }

inline int32_t abs_height(const BITMAPINFOHEADER* info) {
    return info->biHeight < 0 ? -info->biHeight : info->biHeight;
}

// The colour table of a block: always at header + biSize.
inline RGBQUAD* colours_of(BITMAPINFOHEADER* info) {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + info->biSize);
}

// Memory address of image row y (counted from the top) of a bottom-up image.
inline BYTE* row_of(const BITMAPINFOHEADER* info, BYTE* bits, int32_t y) {
    return bits + qlrules::BottomUpRowOffset(info->biHeight, y, stride_of(info->biWidth));
}

// The common rectangle clip against a bottom-up image of W x H: adjusts the
// rectangle in place; false when nothing remains.
inline bool clip_rect(const BITMAPINFOHEADER* info, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                      int32_t* skipped_columns = nullptr, int32_t* skipped_rows = nullptr) {
    return qlrules::ClipRect(info->biWidth, info->biHeight, x, y, width, height, skipped_columns, skipped_rows);
}

// The clip of the calls that return a row count (filled rectangles, copies
// between DIBs), unlike the common one: it reads top-down images too and
// keeps a row count of 0 or less, which those calls return as it is; the
// parts cut off at the left and top are reported. False for a negative width.
inline bool clip_counting_rows(const BITMAPINFOHEADER* info, int64_t& x, int64_t& y, int64_t& width, int64_t& height,
                               int64_t* skipped_columns = nullptr, int64_t* skipped_rows = nullptr) {
    const int64_t W = info->biWidth, H = abs_height(info);
    int64_t skip_columns = 0, skip_rows = 0;
    if (x + width > W) width = W - x;
    if (x < 0) {
        skip_columns = -x;
        width += x;
        x = 0;
    }
    if (width < 0) return false;
    if (y + height > H) height = H - y;
    if (y < 0) {
        skip_rows = -y;
        height += y;
        y = 0;
    }
    if (skipped_columns) *skipped_columns = skip_columns;
    if (skipped_rows) *skipped_rows = skip_rows;
    return true;
}

// The engine's read-error box ("Read Error" with its own text).
void warn_read_failed();

}  // namespace lumo

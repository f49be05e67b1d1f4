// Tone patterns, fills, pixels, clipped lines and filled rectangles.
#include "engine_internal.h"

#include <cstring>

#include "qlrules/bresenham.h"

namespace {

// A level given as its low byte (or low five bits), values above 16 read as 16.
uint16_t pattern_of_byte_level(int32_t level) { return lumo::pattern_of_level(level & 0xFF); }
// The two readings part from 32 upwards: level 33 keeps its low five bits as 1 here, while its low
// byte stays 33 and reads as 16.
uint16_t pattern_of_five_bit_level(int32_t level) { return lumo::pattern_of_level(level & 0x1F); }

// Memory row of image row y, for bottom-up and top-down images alike: the
// pixel and line calls accept the caller's top-down images too.
inline BYTE* any_row(const BITMAPINFOHEADER* info, BYTE* bits, int64_t y) {
    // No bounds test is made here, so y must already lie within the image's rows.
    return bits + qlrules::RowOffset(info->biHeight, y, lumo::stride_of(info->biWidth));
}

inline bool inside(const BITMAPINFOHEADER* info, int64_t x, int64_t y) {
    return x >= 0 && x < info->biWidth && y >= 0 && y < lumo::abs_height(info);
}

// Fills the clipped rectangle where the pattern bit is set and, with a mask,
// the mask byte is not 0.
void pattern_fill(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height, BYTE colour,
                  uint16_t pattern, const BYTE* mask) {
    // Clipping comes first because the loops below index the rows without further tests.
    if (!lumo::clip_rect(info, x, y, width, height)) return;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t image_y = static_cast<int64_t>(y) + r;
        BYTE* row = lumo::row_of(info, bits, static_cast<int32_t>(image_y));
        // The mask byte is found at the same offset as the pixel, so a mask must share the image's
        // width, height, row order and padding.
        const BYTE* mask_row = mask ? mask + (row - bits) : nullptr;
        // The phase comes from image coordinates, not from the rectangle's corner, so neighbouring
        // fills with one pattern join without a seam.
        uint8_t rotating = qlrules::ToneByte(pattern, image_y, x);
        for (int32_t c = 0; c < width; ++c) {
            const int32_t px = x + c;
            if ((rotating & 1) && (!mask_row || mask_row[px])) row[px] = colour;
            // Must run for skipped pixels too, or bit 0 would no longer belong to the next column.
            rotating = qlrules::RotateToneByte(rotating);
        }
    }
}

// Row counts can leave the 32-bit range after clipping: y = INT32_MIN with a height of -1 gives
// -2147483649, which becomes INT32_MIN.
int32_t clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// Rebuilds the whole table from kTonePatterns, so successive calls do not add up: the last dx and
// dy alone decide the result.
LUMO_API void _LumoOffsetPattern(int32_t dx, int32_t dy) {
    // Rotation amounts taken modulo 4; a negative dx turns the other way.
    const int64_t col_shift = ((static_cast<int64_t>(dx) % 4) + 4) % 4;
    for (int level = 0; level < 17; ++level) {
        const uint16_t base = qlrules::kTonePatterns[level];
        uint16_t result = 0;
        for (int64_t r = 0; r < 4; ++r) {
            const unsigned old_row = qlrules::TonePatternRow(base, r);
            unsigned new_row = 0;
            for (int64_t c = 0; c < 4; ++c)
                if ((old_row >> ((c + col_shift) & 3)) & 1) new_row |= 1u << c;
            // With dy = 1, rows 0 to 3 land at 1, 2, 3, 0. A negative dy also mirrors the row
            // order: dy = -1 puts them at 0, 3, 2, 1.
            const int64_t placed = dy >= 0 ? (r + dy) % 4 : (3 - r - static_cast<int64_t>(dy)) % 4;
            result |= static_cast<uint16_t>(new_row << (placed * 4));
        }
        // Levels are published one by one. The fills and lines load their word once before
        // drawing, so a single call keeps one pattern throughout.
        lumo::g_patterns[level].store(result, std::memory_order_relaxed);
    }
}

// A result of 0 can mean either a point outside the image or a pixel holding index 0.
LUMO_API int32_t _LumoGetPixel(LumoInfo info, LumoBits bits, int32_t x, int32_t y) {
    if (!inside(info, x, y)) return 0;
    return any_row(info, bits, y)[x];
}

LUMO_API int32_t _LumoPutPixel(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t colour) {
    if (!inside(info, x, y)) return 0;
    any_row(info, bits, y)[x] = static_cast<BYTE>(colour);
    return 1;
}

// Writes one of the two colours wherever the point is inside, unlike the pattern fills, which
// leave pixels with a clear bit alone.
LUMO_API int32_t _LumoPutPixelEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t colour0,
                                 int32_t colour1, int32_t level) {
    if (!inside(info, x, y)) return 0;
    const bool set = qlrules::TonePatternBit(pattern_of_byte_level(level), x, y);
    any_row(info, bits, y)[x] = static_cast<BYTE>(set ? colour1 : colour0);
    return 1;
}

LUMO_API void _LumoFillDIB(LumoInfo info, LumoBits bits, int32_t colour) {
    const int32_t width = info->biWidth, height = lumo::abs_height(info);
    if (width <= 0 || height <= 0) return;
    const int64_t stride = lumo::stride_of(width);
    // Goes through the rows in memory order, which suits both orientations because each row gets
    // the same value. Padding bytes past the width keep their contents.
    for (int64_t r = 0; r < height; ++r) std::memset(bits + r * stride, colour & 0xFF, static_cast<size_t>(width));
}

LUMO_API void _LumoFillRect(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t colour) {
    if (!lumo::clip_rect(info, x, y, width, height)) return;
    for (int32_t r = 0; r < height; ++r)
        std::memset(lumo::row_of(info, bits, y + r) + x, colour & 0xFF, static_cast<size_t>(width));
}

// The low 16 bits of pattern are used directly as the pattern word, so _LumoOffsetPattern has no
// effect on this call.
LUMO_API void _LumoFillRectExAsm(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t colour, int32_t pattern) {
    pattern_fill(info, bits, x, y, width, height, static_cast<BYTE>(colour), static_cast<uint16_t>(pattern), nullptr);
}

LUMO_API void _LumoFillRectEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t colour, int32_t level) {
    _LumoFillRectExAsm(info, bits, x, y, width, height, colour, pattern_of_five_bit_level(level));
}

LUMO_API void _LumoMaskFillRect(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                int32_t colour, LumoBits mask) {
    // With all 16 pattern bits set, the mask alone selects the pixels; a null mask fills the whole
    // clipped rectangle.
    pattern_fill(info, bits, x, y, width, height, static_cast<BYTE>(colour), 0xFFFF, mask);
}

LUMO_API void _LumoMaskFillRectExAsm(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                     int32_t height, int32_t colour, int32_t pattern, LumoBits mask) {
    pattern_fill(info, bits, x, y, width, height, static_cast<BYTE>(colour), static_cast<uint16_t>(pattern), mask);
}

LUMO_API void _LumoMaskFillRectEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t colour, int32_t level, LumoBits mask) {
    _LumoMaskFillRectExAsm(info, bits, x, y, width, height, colour, pattern_of_five_bit_level(level), mask);
}

// Returns the row count left after clipping, which may be negative: on a 10-row image, y = 8 with
// height 5 gives 2, and y = 12 gives -2 with nothing drawn.
LUMO_API int32_t _LumoDrawRectangle(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                    int32_t height, int32_t colour) {
    int64_t left = x, top = y, columns = width, rows = height;
    if (!lumo::clip_counting_rows(info, left, top, columns, rows)) return 0;
    for (int64_t r = 0; r < rows; ++r)
        std::memset(any_row(info, bits, top + r) + left, colour & 0xFF, static_cast<size_t>(columns));
    return clamp32(rows);
}

LUMO_API int32_t _LumoDrawRectangleEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t colour0, int32_t colour1, int32_t level) {
    int64_t left = x, top = y, columns = width, rows = height;
    if (!lumo::clip_counting_rows(info, left, top, columns, rows)) return 0;
    const uint16_t pattern = pattern_of_byte_level(level);
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t image_y = top + r;
        BYTE* row = any_row(info, bits, image_y);
        // Colours of the four columns of this row.
        BYTE cell[4];
        for (int c = 0; c < 4; ++c)
            cell[c] = static_cast<BYTE>(qlrules::TonePatternBit(pattern, c, image_y) ? colour1 : colour0);
        // left is not negative after clipping, so the low two bits are the pattern column; a
        // rectangle starting at column 6 begins with cell[2].
        for (int64_t c = 0; c < columns; ++c) row[left + c] = cell[(left + c) & 3];
    }
    return clamp32(rows);
}

// The row part is added to the column part, and the values share no bits, so the sum works as a
// bit set: left of and above the image gives 9.
LUMO_API int32_t _LumoGetClippingCode(LumoInfo info, int32_t x, int32_t y) {
    int32_t code = 0;
    if (x < 0)
        code = 1;
    else if (x >= info->biWidth)
        code = 2;
    if (y < 0)
        code += 8;
    else if (y >= lumo::abs_height(info))
        code += 4;
    return code;
}

LUMO_API int32_t _LumoGetCrossPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t edge, int32_t code) {
    // Wide products: long segments must not wrap. A segment parallel to the
    // edge has no crossing; its start is returned.
    __int128 a1 = y1, a2 = y2, b1 = x1, b2 = x2;
    // Codes 1 and 2 mean a vertical edge, where y is sought at a known x. For other codes the axes
    // swap, so that a is the coordinate sought and b the one the edge fixes.
    if (code != 1 && code != 2) {
        a1 = x1;
        a2 = x2;
        b1 = y1;
        b2 = y2;
    }
    if (b2 == b1) return static_cast<int32_t>(a1);
    // Multiplying before dividing keeps the fraction until the end, where it is cut towards zero.
    // From (-10, 0) to (10, 20) with edge 0 and code 1: 0 + 20 * 10 / 20 = 10.
    const __int128 result = a1 + (a2 - a1) * (edge - b1) / (b2 - b1);
    if (result > INT32_MAX) return INT32_MAX;
    if (result < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(result);
}

// Moves the end points in place, columns first and then rows. They may already have changed when 0
// is returned.
LUMO_API int32_t _LumoClipLine(LumoInfo info, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    const int32_t W = info->biWidth, H = lumo::abs_height(info);
    int32_t a = _LumoGetClippingCode(info, *x1, *y1), b = _LumoGetClippingCode(info, *x2, *y2);
    if (a == 0 && b == 0) return 1;
    // A shared bit puts both ends beyond the same edge, so no part can be visible.
    if (a & b) return 0;

    if (a & 1) {
        *y1 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, 0, 1);
        *x1 = 0;
        // Moving the point along the line changes its row, so the old row bits no longer hold.
        a = _LumoGetClippingCode(info, *x1, *y1);
    }
    if (b & 1) {
        *y2 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, 0, 1);
        *x2 = 0;
        b = _LumoGetClippingCode(info, *x2, *y2);
    }
    if (a & 2) {
        *y1 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, W - 1, 2);
        *x1 = W - 1;
        a = _LumoGetClippingCode(info, *x1, *y1);
    }
    if (b & 2) {
        *y2 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, W - 1, 2);
        *x2 = W - 1;
        b = _LumoGetClippingCode(info, *x2, *y2);
    }
    // Tested again because a line can pass outside a corner: in a 10 x 10 image, (-10, 5) to (5,
    // -10) starts with codes 1 and 8, but its first end moves to (0, -5) and both codes become 8.
    if (a & b) return 0;
    if (a & 8) {
        *x1 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, 0, 8);
        *y1 = 0;
    }
    if (b & 8) {
        *x2 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, 0, 8);
        *y2 = 0;
    }
    if (a & 4) {
        *x1 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, H - 1, 4);
        *y1 = H - 1;
    }
    if (b & 4) {
        *x2 = _LumoGetCrossPoint(*x1, *y1, *x2, *y2, H - 1, 4);
        *y2 = H - 1;
    }
    // An empty or malformed image can leave a point outside: nothing visible.
    if (!inside(info, *x1, *y1) || !inside(info, *x2, *y2)) return 0;
    return 1;
}

LUMO_API int32_t _LumoDrawLine(LumoInfo info, LumoBits bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t colour) {
    if (!_LumoClipLine(info, &x1, &y1, &x2, &y2)) return 0;
    const BYTE value = static_cast<BYTE>(colour);
    // Both ends are inside after clipping, so the points walked between them are written without a
    // test of their own.
    qlrules::WalkBresenham(x1, y1, x2, y2, [&](int64_t x, int64_t y) { any_row(info, bits, y)[x] = value; });
    return 1;
}

LUMO_API int32_t _LumoDrawLineEx(LumoInfo info, LumoBits bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 int32_t colour0, int32_t colour1, int32_t level) {
    if (!_LumoClipLine(info, &x1, &y1, &x2, &y2)) return 0;
    const uint16_t pattern = pattern_of_byte_level(level);
    // Holds the finished colour for each pattern cell, row by row: entry 6 is column 2 of row 1,
    // used for the point (10, 5).
    BYTE table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = static_cast<BYTE>(qlrules::TonePatternBit(pattern, i & 3, i >> 2) ? colour1 : colour0);
    qlrules::WalkBresenham(x1, y1, x2, y2,
                           [&](int64_t x, int64_t y) { any_row(info, bits, y)[x] = table[(y & 3) * 4 + (x & 3)]; });
    return 1;
}

// Rectangle copies between 8-bit images. Only the destination is clipped;
// the source rectangle is the caller's to keep inside the source image.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "copy_internal.h"

namespace lumo {

// Clips the destination rectangle and turns both rectangles into start pointers and strides that
// the row loops walk. `clip_rect` changes x, y, width and height in place, so the frame holds the
// clipped values, and the skip counts move the source start by the same amount. With x = -3 and
// width = 10, clipping at the left edge leaves x = 0, width = 7 and skip_columns = 3, so reading
// starts at sx + 3. On false the frame is left unfilled and must not be used.
bool make_frame(BITMAPINFOHEADER* dst, BYTE* dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                const BITMAPINFOHEADER* src, const BYTE* src_bits, int32_t sx, int32_t sy, CopyFrame& f) {
    int32_t skip_columns = 0, skip_rows = 0;
    if (!clip_rect(dst, x, y, width, height, &skip_columns, &skip_rows)) return false;
    f.x = x;
    f.y = y;
    f.width = width;
    f.height = height;
    f.dst_stride = stride_of(dst->biWidth);
    f.src_stride = stride_of(src->biWidth);
    f.dst = row_of(dst, dst_bits, y) + x;
    // Both start pointers address the top row of the clipped rectangle, and the loops reach the
    // next row down by subtracting the stride. The column sum is made in 64 bits so that a large
    // sx plus the skip cannot overflow.
    f.src = row_of(src, const_cast<BYTE*>(src_bits), sy + skip_rows) + (static_cast<int64_t>(sx) + skip_columns);
    f.skip_columns = skip_columns;
    f.skip_rows = skip_rows;
    return true;
}

}  // namespace lumo

using lumo::CopyFrame;

// Copies every pixel of the clipped rectangle, with no key, mask or pattern. It measures the
// memory each rectangle spans and picks the row order from that: separate spans may go in any
// order, while spans that touch the same bytes keep to top row first, because there the order
// decides the result.
LUMO_API void _LumoCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                               LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    const size_t row_bytes = static_cast<size_t>(f.width);
    // Between separate memory the rows go in ascending address order, which
    // the processor streams best; the result is the same.
    const int64_t last = f.height - 1;
    // Gives the half-open byte range from the lowest row start to the end of the highest row.
    // Taking the smaller and larger address makes it work for either sign of stride. With three
    // rows, stride 16, 10 bytes a row and the top row at address 1032, the last row is at 1000 and
    // the range is 1000 to 1042.
    auto span = [last, row_bytes](const BYTE* top, int64_t stride, uintptr_t* low, uintptr_t* high) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(top), b = reinterpret_cast<uintptr_t>(top - last * stride);
        *low = std::min(a, b);
        *high = std::max(a, b) + row_bytes;
    };
    uintptr_t d_low, d_high, s_low, s_high;
    span(d, f.dst_stride, &d_low, &d_high);
    span(s, f.src_stride, &s_low, &s_high);
    // memcpy requires memory that does not overlap, and this test proves it for the whole
    // rectangles. It is cautious: two rectangles side by side in one image share an address range
    // without sharing pixels, and they take the memmove path. The stride must be positive because
    // only then does counting j down from the last row give ascending addresses.
    if (f.dst_stride > 0 && (d_high <= s_low || s_high <= d_low)) {
        for (int64_t j = last; j >= 0; --j) std::memcpy(d - j * f.dst_stride, s - j * f.src_stride, row_bytes);
        return;
    }
    // memmove: a copy inside one image may overlap itself.
    for (int32_t j = 0; j < f.height; ++j, d -= f.dst_stride, s -= f.src_stride)
        std::memmove(d, s, row_bytes);
}

namespace lumo {

// (Locals throughout: byte stores may alias the frame.)
void keyed_rows_plain(const CopyFrame& f, uint8_t key) {
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    const int64_t dst_stride = f.dst_stride, src_stride = f.src_stride;
    const int32_t width = f.width, height = f.height;
    // Each destination byte is stored, with its own old value where the source holds the key. With
    // key 0, source 5 0 7 over destination 1 2 3 gives 5 2 7.
    for (int32_t j = 0; j < height; ++j, d -= dst_stride, s -= src_stride)
        for (int32_t i = 0; i < width; ++i) d[i] = s[i] != key ? s[i] : d[i];
}

// Adds a pattern test to the keyed copy: a pixel is written only when its pattern bit is set and
// the source is not the key. The pattern is looked up by destination coordinates, not by the
// position within the rectangle, so clipping does not shift it and adjoining copies with the same
// pattern line up.
void keyed_pattern_rows_plain(const CopyFrame& f, uint8_t key, uint16_t pattern) {
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    const int64_t dst_stride = f.dst_stride, src_stride = f.src_stride;
    const int32_t width = f.width, height = f.height, x = f.x, y = f.y;
    for (int32_t j = 0; j < height; ++j, d -= dst_stride, s -= src_stride) {
        // Bit 0 always belongs to the current pixel. The byte is fetched anew for each row and
        // stepped once per pixel, also for pixels the key leaves out; stepping it only on written
        // pixels would break the alignment with the columns.
        uint8_t m = qlrules::ToneByte(pattern, y + j, x);
        for (int32_t i = 0; i < width; ++i, m = qlrules::RotateToneByte(m))
            d[i] = choose(((m & 1) != 0) & (s[i] != key), s[i], d[i]);
    }
}

}  // namespace lumo

namespace {

// The routines behind the two dispatching entry points, `_LumoTransparentDIBBits` and
// `_LumoTransparentDIBBitsEx`. The plain versions are the starting values, so calls work before
// `_LumoUseMMX` has ever run.
std::atomic<lumo::KeyedCopyRoutine> keyed_copy_routine{&_LumoTransparentDIBBits_NormalClip};
// A routine stored here receives a level as its last argument, not a pattern.
// `_LumoTransparentDIBBitsExAsm` has the same parameter types but takes a pattern, so the compiler
// would accept it here and the level would be misread.
std::atomic<lumo::KeyedPatternCopyRoutine> keyed_pattern_copy_routine{&_LumoTransparentDIBBitsEx_Normal};

// Colours arrive as 32-bit values and only the low 8 bits count: 0x105 becomes 5 and -1 becomes
// 255. A key of -1 therefore does not switch keying off; it makes index 255 the transparent one.
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint16_t low_word(int32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// The mask wraps the level into 0 to 31 instead of clamping it: 32 gives the pattern of level 0,
// and -1 that of level 31.
uint16_t pattern_of(int32_t level) { return lumo::pattern_of_level(level & 31); }

// The general member of the clipped family: where the mask byte is not 0 and
// the pattern bit is set, the pixel becomes `pick(old, source)`. The mask has
// the destination's geometry.
template <bool kMask, bool kPattern, class Pick>
void walk(const CopyFrame& f, const BYTE* dst_bits, const BYTE* mask, uint16_t pattern, Pick pick) {
    // Locals: byte stores may alias the frame.
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    // The byte offset of the first clipped pixel in the destination is used unchanged in the mask.
    // The mask thus needs one byte per pixel and the same stride, height and row order as the
    // destination image, not the size of the copied rectangle. If the first pixel is at offset 18
    // of the image, its mask byte is byte 18.
    const BYTE* m = kMask ? mask + (f.dst - dst_bits) : nullptr;
    const int64_t dst_stride = f.dst_stride, src_stride = f.src_stride;
    const int32_t width = f.width, height = f.height;
    for (int32_t j = 0; j < height; ++j, d -= dst_stride, s -= src_stride) {
        // Without a pattern the byte stays 1, since it is then never rotated, and the bit test
        // passes for each pixel.
        uint8_t p = kPattern ? qlrules::ToneByte(pattern, f.y + j, f.x) : 1;
        for (int32_t i = 0; i < width; ++i) {
            // Bitwise forms and an unconditional store keep the loop free of branches.
            const bool on = (kMask ? m[i] != 0 : true) & ((p & 1) != 0);
            const uint8_t old = d[i];
            // `pick` runs for each pixel, also where the mask or pattern then discards its result,
            // so it must be a pure function of its two arguments.
            const uint8_t picked = pick(old, s[i]);
            d[i] = lumo::choose(on, picked, old);
            if (kPattern) p = qlrules::RotateToneByte(p);
        }
        // The mask steps with the destination's stride, not the source's. The test also keeps the
        // null pointer of the unmasked forms out of the arithmetic.
        if (kMask) m -= dst_stride;
    }
}

}  // namespace

// --- keyed copies ----------------------------------------------------------------

LUMO_API void _LumoTransparentDIBBits_NormalClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx,
                                                 int32_t sy, int32_t key) {
    CopyFrame f;
    if (lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f))
        lumo::keyed_rows_plain(f, low_byte(key));
}

// The same copy as the clipped version under a second name; it goes straight to the plain routine,
// whatever `_LumoUseMMX` has chosen.
LUMO_API void _LumoTransparentDIBBits_Normal(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                             int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                             int32_t key) {
    _LumoTransparentDIBBits_NormalClip(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key);
}

LUMO_API void _LumoTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                      int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                      int32_t key) {
    // Relaxed order is enough because the pointer is the only thing read; no other data is
    // published along with it.
    keyed_copy_routine.load(std::memory_order_relaxed)(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key);
}

// Takes the 16-bit pattern itself, from the low word of the argument, where
// `_LumoTransparentDIBBitsEx_Normal` takes a level and looks its pattern up.
LUMO_API void _LumoTransparentDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                           int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                           int32_t key, int32_t pattern) {
    CopyFrame f;
    if (lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f))
        lumo::keyed_pattern_rows_plain(f, low_byte(key), low_word(pattern));
}

LUMO_API void _LumoTransparentDIBBitsEx_Normal(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                               int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                               int32_t key, int32_t level) {
    _LumoTransparentDIBBitsExAsm(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, pattern_of(level));
}

LUMO_API void _LumoTransparentDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                        int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                        int32_t key, int32_t level) {
    keyed_pattern_copy_routine.load(std::memory_order_relaxed)(dst, dst_bits, x, y, width, height, src, src_bits, sx,
                                                               sy, key, level);
}

// Switches both dispatching entry points for the whole process; any non-zero flag selects the MMX
// routines. The two pointers are stored one after the other, so a call on another thread may
// briefly find only one of them changed, which does no harm as no call uses both. A call already
// under way finishes with the routine it loaded. The other copies in these sections, such as the
// masked ones, are not affected.
LUMO_API void _LumoUseMMX(int32_t flag) {
    if (flag) {
        keyed_copy_routine.store(&_LumoTransparentDIBBitsMMXClip, std::memory_order_relaxed);
        keyed_pattern_copy_routine.store(&_LumoTransparentDIBBitsExMMXClip, std::memory_order_relaxed);
    } else {
        keyed_copy_routine.store(&_LumoTransparentDIBBits_NormalClip, std::memory_order_relaxed);
        keyed_pattern_copy_routine.store(&_LumoTransparentDIBBitsEx_Normal, std::memory_order_relaxed);
    }
}

// --- masked, exchanging and patterned copies ----------------------------------------

LUMO_API void _LumoMaskCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                   LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, LumoBits mask) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    // The pattern argument of 0 is ignored here, because the pattern step is compiled out; it does
    // not mean an empty pattern.
    walk<true, false>(f, dst_bits, mask, 0, [](uint8_t, uint8_t s) { return s; });
}

LUMO_API void _LumoMaskTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                          int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                          int32_t key, LumoBits mask) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint8_t k = low_byte(key);
    // Two conditions must hold for a change: a non-zero mask byte and a source pixel other than
    // the key. For a key pixel the old value is returned, so the store puts back what was there.
    walk<true, false>(f, dst_bits, mask, 0, [k](uint8_t d, uint8_t s) { return s != k ? s : d; });
}

LUMO_API void _LumoExchangeCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                       int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                       int32_t new_colour, int32_t match_colour) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint8_t to = low_byte(new_colour), match = low_byte(match_colour);
    // The source serves only as a test here: where it equals the match colour the new colour is
    // written, and its other colours are not copied. With match 4 and new colour 9, source 4 5 4
    // over destination 1 2 3 gives 9 2 9.
    walk<false, false>(f, dst_bits, nullptr, 0, [to, match](uint8_t d, uint8_t s) { return s == match ? to : d; });
}

LUMO_API void _LumoMaskExchangeCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                           int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                           int32_t new_colour, int32_t match_colour, LumoBits mask) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint8_t to = low_byte(new_colour), match = low_byte(match_colour);
    // The same exchange, limited to pixels whose mask byte is not 0; elsewhere a matching source
    // pixel changes nothing.
    walk<true, false>(f, dst_bits, mask, 0, [to, match](uint8_t d, uint8_t s) { return s == match ? to : d; });
}

LUMO_API void _LumoCopyDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                    int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                    int32_t pattern) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    // There is no key, so each source value, 0 included, is copied wherever the pattern bit is
    // set.
    walk<false, true>(f, dst_bits, nullptr, low_word(pattern), [](uint8_t, uint8_t s) { return s; });
}

LUMO_API void _LumoCopyDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                 LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t level) {
    _LumoCopyDIBBitsExAsm(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, pattern_of(level));
}

LUMO_API void _LumoMaskTransparentDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                               int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                               int32_t key, int32_t pattern, LumoBits mask) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint8_t k = low_byte(key);
    // Mask, pattern and key must all let a pixel through; failing one of them keeps the
    // destination.
    walk<true, true>(f, dst_bits, mask, low_word(pattern), [k](uint8_t d, uint8_t s) { return s != k ? s : d; });
}

LUMO_API void _LumoMaskTransparentDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                            int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                            int32_t key, int32_t level, LumoBits mask) {
    _LumoMaskTransparentDIBBitsExAsm(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, pattern_of(level),
                                     mask);
}

LUMO_API void _LumoTransparentDIBBitsExColorAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                                int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                                int32_t key, int32_t pattern, int32_t colour) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint8_t k = low_byte(key), c = low_byte(colour);
    // Paints the source's shape in a single colour: a source pixel other than the key yields the
    // given colour, never its own value. With key 0 and colour 7, source 5 0 3 over destination 1
    // 2 3 gives 7 2 7 where the pattern bits are set.
    walk<false, true>(f, dst_bits, nullptr, low_word(pattern), [k, c](uint8_t d, uint8_t s) { return s != k ? c : d; });
}

// The colour comes before the level here, but after the pattern in
// `_LumoTransparentDIBBitsExColorAsm`. All are 32-bit integers, so the compiler does not notice if
// the two are swapped.
LUMO_API void _LumoTransparentDIBBitsExColor(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                             int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                             int32_t key, int32_t colour, int32_t level) {
    _LumoTransparentDIBBitsExColorAsm(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, pattern_of(level),
                                      colour);
}

// --- flipped copies -------------------------------------------------------------------

// Upside down: the source is read from its top row down (the skipped rows and
// columns taken from the start) while the destination is written from the
// bottom row of the clipped rectangle up.
LUMO_API void _LumoCopyDIBBitsUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                       int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    // Starts at the lowest row of the clipped rectangle and climbs by adding the stride. For an
    // unclipped height of 3, source rows sy, sy + 1 and sy + 2 land in destination rows y + 2, y +
    // 1 and y.
    BYTE* d = f.dst - (f.height - 1) * f.dst_stride;
    const BYTE* s = f.src;
    for (int32_t j = 0; j < f.height; ++j, d += f.dst_stride, s -= f.src_stride)
        std::memmove(d, s, static_cast<size_t>(f.width));
}

// Left to right: each source row is read left to right while the destination
// row is written from the right end of the clipped rectangle.
LUMO_API void _LumoCopyDIBBitsLRInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                       int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    // Points at the last column of the clipped rectangle; the loop then steps left from it. With
    // width 4, source columns 0 to 3 go to destination columns 3 to 0.
    BYTE* d = f.dst + (f.width - 1);
    const BYTE* s = f.src;
    for (int32_t j = 0; j < f.height; ++j, d -= f.dst_stride, s -= f.src_stride)
        for (int32_t i = 0; i < f.width; ++i) d[-i] = s[i];
}

namespace {

// The keyed flips read the source in turned order. Upside down: sy counts
// from the bottom of the source and rows are read upward. Left to right: the
// source rectangle's columns sx .. sx + width - 1 are read from the right end
// leftward, so the read never leaves that rectangle.
void keyed_flip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src,
                LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, bool left_right, bool upside_down) {
    // Kept before `clip_rect` shrinks the width, because the mirrored read starts from the right
    // end of the rectangle as it was asked for.
    const int32_t given_width = width;
    int32_t skip_columns = 0, skip_rows = 0;
    if (!lumo::clip_rect(dst, x, y, width, height, &skip_columns, &skip_rows)) return;
    const int64_t dst_stride = lumo::stride_of(dst->biWidth), src_stride = lumo::stride_of(src->biWidth);
    BYTE* d = lumo::row_of(dst, dst_bits, y) + x;
    // Memory row of the first source row read, and the step to the next one.
    int64_t src_row;
    int64_t row_step;
    if (upside_down) {
        // A bottom-up image stores its bottom row first, so a row counted from the bottom is the
        // memory row itself, and adding the stride moves up the picture. In a source 10 rows high,
        // sy = 2 reads memory rows 2, 3, 4, which are picture rows 7, 6, 5 from the top.
        src_row = static_cast<int64_t>(sy) + skip_rows;  // rows counted from the bottom, read upward
        row_step = src_stride;
    } else {
        src_row = static_cast<int64_t>(sy) + skip_rows;  // rows counted from the top, read downward
        row_step = -src_stride;
    }
    const BYTE* s = src_bits + (upside_down ? src_row * src_stride
                                            : qlrules::BottomUpRowOffset(src->biHeight, src_row, src_stride));
    const uint8_t k = low_byte(key);
    if (left_right) {
        // Columns cut off at the destination's left are the first ones of the mirrored read, so
        // they come off the source's right end. With sx = 10, width = 8 and x = -2, two columns
        // are skipped and 6 remain: reading starts at 10 + 8 - 1 - 2 = 15 and ends at 10. Using
        // the clipped width would start at 13 and run out of the rectangle to column 8.
        s += static_cast<int64_t>(sx) + given_width - 1 - skip_columns;
        for (int32_t j = 0; j < height; ++j, d -= dst_stride, s += row_step)
            for (int32_t i = 0; i < width; ++i)
                if (s[-i] != k) d[i] = s[-i];
    } else {
        s += static_cast<int64_t>(sx) + skip_columns;
        for (int32_t j = 0; j < height; ++j, d -= dst_stride, s += row_step)
            for (int32_t i = 0; i < width; ++i)
                if (s[i] != k) d[i] = s[i];
    }
}

}  // namespace

// Here sy counts from the bottom of the source, while the unkeyed `_LumoCopyDIBBitsUDInvert`
// counts it from the top; the same arguments can select different source rows.
LUMO_API void _LumoTransparentDIBBitsUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                              int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                              int32_t key) {
    keyed_flip(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, false, true);
}

LUMO_API void _LumoTransparentDIBBitsLRInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                              int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                              int32_t key) {
    keyed_flip(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, true, false);
}

// Both turns together amount to a rotation by 180 degrees, with sy counted from the bottom as in
// the upside-down form.
LUMO_API void _LumoTransparentDIBBitsLRUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                                int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                                int32_t key) {
    keyed_flip(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, key, true, true);
}

// --- copies that accept a top-down destination ------------------------------------------

namespace {

// Clips against the destination's |height|; destination row y is memory row y
// of a top-down image and H - 1 - y of a bottom-up one. Returns the rows copied.
int32_t copy_any_direction(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                           LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, bool keyed, int32_t key) {
    // The clip works on 64-bit copies, which it changes in place; from here on the original x, y,
    // width and height no longer describe the area copied.
    int64_t left = x, top = y, columns = width, rows = height, skip_columns = 0, skip_rows = 0;
    if (!lumo::clip_counting_rows(dst, left, top, columns, rows, &skip_columns, &skip_rows)) return 0;
    // The row count is tested apart from the clip's own result, so a rectangle left without rows
    // also returns 0.
    if (rows < 1) return 0;
    const bool top_down = dst->biHeight < 0;
    const int64_t dst_stride = lumo::stride_of(dst->biWidth), src_stride = lumo::stride_of(src->biWidth);
    BYTE* d = dst_bits + qlrules::RowOffset(dst->biHeight, top, dst_stride) + left;
    // Moves one picture row down in either layout. For picture row 10 of a 100-row image, a
    // top-down destination goes from memory row 10 to 11, a bottom-up one from 89 to 88.
    const int64_t d_step = top_down ? dst_stride : -dst_stride;
    // Only the destination's direction is chosen by the sign of its height; the source is stepped
    // as a bottom-up image in both cases.
    const BYTE* s = lumo::row_of(src, src_bits, static_cast<int32_t>(sy + skip_rows)) + sx + skip_columns;
    const uint8_t k = low_byte(key);
    for (int64_t j = 0; j < rows; ++j, d += d_step, s -= src_stride) {
        if (!keyed) {
            std::memmove(d, s, static_cast<size_t>(columns));
            continue;
        }
        for (int64_t i = 0; i < columns; ++i)
            if (s[i] != k) d[i] = s[i];
    }
    return static_cast<int32_t>(rows);
}

}  // namespace

// Returns the number of rows left after clipping, which may be less than the height asked for, and
// 0 when nothing is copied.
LUMO_API int32_t _LumoCopyDIBtoDIB(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                   LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy) {
    return copy_any_direction(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, false, 0);
}

// The keyed form: rows count towards the result even if each of their pixels holds the key and
// nothing is written.
LUMO_API int32_t _LumoSpriteCopyDIBtoDIB(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                         int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                         int32_t key) {
    return copy_any_direction(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, true, key);
}

// --- 16 x 16 tiles, clipped like every other copy -----------------------------------------

LUMO_API void _LumoCopy16x16DIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src,
                                    LumoBits src_bits, int32_t sx, int32_t sy) {
    _LumoCopyDIBBits(dst, dst_bits, x, y, 16, 16, src, src_bits, sx, sy);
}

LUMO_API void _LumoTransparent16x16DIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src,
                                           LumoBits src_bits, int32_t sx, int32_t sy, int32_t key) {
    // Calls the plain routine directly, so `_LumoUseMMX` has no influence on tiles.
    _LumoTransparentDIBBits_NormalClip(dst, dst_bits, x, y, 16, 16, src, src_bits, sx, sy, key);
}

// Unlike `_LumoCopyDIBtoDIB`, it returns 16 however much was clipped, so a caller cannot tell from
// the result whether the tile was drawn.
LUMO_API int32_t _LumoCopy16x16Pattern(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src,
                                       LumoBits src_bits, int32_t sx, int32_t sy) {
    copy_any_direction(dst, dst_bits, x, y, 16, 16, src, src_bits, sx, sy, false, 0);
    return 16;
}

// The keyed tile, with the same fixed result of 16; like the unkeyed one it accepts a top-down
// destination, which it gets from `copy_any_direction`.
LUMO_API int32_t _LumoSpriteCopy16x16Pattern(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src,
                                             LumoBits src_bits, int32_t sx, int32_t sy, int32_t key) {
    copy_any_direction(dst, dst_bits, x, y, 16, 16, src, src_bits, sx, sy, true, key);
    return 16;
}

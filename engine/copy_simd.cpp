// The keyed copies with SSE2: 16 pixels per step, the source compared with
// the key repeated 16 times and the destination kept where they are equal
// (and, in the pattern form, where the pattern bit is clear). Each row is
// taken in three pieces: a first group, aligned groups from the next 16-byte
// boundary of the destination, a last group ending at the row's end; rows
// narrower than 16 go pixel by pixel. The pixels are the plain routine's.
#include "copy_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)

// One group of 16 pixels: the destination is kept where the source holds the
// key or the pattern bit is clear (`clear` lanes 0xFF). Running a group twice
// gives the same pixels, so the row's first and last groups may overlap the
// aligned ones.
template <bool kPatterned, bool kAligned>
inline void keyed_group(BYTE* d, const BYTE* s, __m128i keys, __m128i clear) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dv = kAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(d))
                                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i keep = _mm_cmpeq_epi8(sv, keys);
    if (kPatterned) keep = _mm_or_si128(keep, clear);
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, sv));
    if (kAligned)
        _mm_store_si128(reinterpret_cast<__m128i*>(d), out);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
}

// One row starting at destination column x. `clear` holds, for each column
// phase p (column & 3) of a group's first pixel, the lanes whose pattern bit
// is clear; without a pattern it is unused.
template <bool kPatterned>
inline void keyed_row_sse2(BYTE* d, const BYTE* s, int32_t width, int32_t x, uint8_t key, __m128i keys,
                           const __m128i* clear, uint8_t m) {
    if (width < 16) {
        for (int32_t i = 0; i < width; ++i, m = qlrules::RotateToneByte(m))
            if ((m & 1) && s[i] != key) d[i] = s[i];
        return;
    }
    auto phase = [&](int32_t i) { return kPatterned ? clear[(x + i) & 3] : keys; };
    // The first group, then aligned groups from the next 16-byte boundary of
    // the destination, then a last group that ends at the row's end.
    keyed_group<kPatterned, false>(d, s, keys, phase(0));
    int32_t i = static_cast<int32_t>((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15);
    if (i == 0) i = 16;
    const __m128i aligned_clear = phase(i);
    for (; i + 32 <= width; i += 32) {
        keyed_group<kPatterned, true>(d + i, s + i, keys, aligned_clear);
        keyed_group<kPatterned, true>(d + i + 16, s + i + 16, keys, aligned_clear);
    }
    if (i + 16 <= width) {
        keyed_group<kPatterned, true>(d + i, s + i, keys, aligned_clear);
        i += 16;
    }
    if (i < width) keyed_group<kPatterned, false>(d + width - 16, s + width - 16, keys, phase(width - 16));
}

void keyed_rows_sse2(const lumo::CopyFrame& f, uint8_t key, const uint16_t* pattern) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    // Locals: byte stores may alias the frame.
    const int64_t dst_stride = f.dst_stride, src_stride = f.src_stride;
    const int32_t width = f.width, height = f.height, x = f.x, y = f.y;
    // Rows are taken from the bottom one up, in rising addresses, which the
    // processor streams much faster, unless source and destination share
    // memory (a copy inside one image), where the top-down order of the plain
    // routine decides the pixels.
    const uintptr_t dst_low = reinterpret_cast<uintptr_t>(f.dst - (height - 1) * dst_stride);
    const uintptr_t dst_high = reinterpret_cast<uintptr_t>(f.dst + width);
    const uintptr_t src_low = reinterpret_cast<uintptr_t>(f.src - (height - 1) * src_stride);
    const uintptr_t src_high = reinterpret_cast<uintptr_t>(f.src + width);
    const bool rising = dst_high <= src_low || src_high <= dst_low;
    const int32_t first = rising ? height - 1 : 0;
    const int32_t step = rising ? -1 : 1;
    BYTE* d = f.dst - first * dst_stride;
    const BYTE* s = f.src - first * src_stride;
    const int64_t d_step = -step * dst_stride, s_step = -step * src_stride;
    if (!pattern) {
        for (int32_t n = 0; n < height; ++n, d += d_step, s += s_step)
            keyed_row_sse2<false>(d, s, width, x, key, keys, nullptr, 0xFF);
        return;
    }
    // Lanes of clear pattern bits for each pattern row and column phase.
    __m128i clear[4][4];
    for (int r = 0; r < 4; ++r)
        for (int p = 0; p < 4; ++p) {
            alignas(16) uint8_t lanes[16];
            for (int k = 0; k < 16; ++k) lanes[k] = ((*pattern >> (r * 4 + ((p + k) & 3))) & 1) ? 0x00 : 0xFF;
            clear[r][p] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        }
    for (int32_t n = 0, j = first; n < height; ++n, j += step, d += d_step, s += s_step)
        keyed_row_sse2<true>(d, s, width, x, key, keys, clear[(y + j) & 3], qlrules::ToneByte(*pattern, y + j, x));
}

#endif

}  // namespace

LUMO_API void _LumoTransparentDIBBitsMMXClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                             int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                             int32_t key) {
    lumo::CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
#if defined(__SSE2__)
    keyed_rows_sse2(f, static_cast<uint8_t>(key & 0xFF), nullptr);
#else
    lumo::keyed_rows_plain(f, static_cast<uint8_t>(key & 0xFF));
#endif
}

LUMO_API void _LumoTransparentDIBBitsExMMXClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                               int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                               int32_t key, int32_t level) {
    lumo::CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint16_t pattern = lumo::pattern_of_level(level & 31);
#if defined(__SSE2__)
    keyed_rows_sse2(f, static_cast<uint8_t>(key & 0xFF), &pattern);
#else
    lumo::keyed_pattern_rows_plain(f, static_cast<uint8_t>(key & 0xFF), pattern);
#endif
}

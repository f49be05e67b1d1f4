// The keyed copies with SSE2: 16 pixels per step, the source compared with
// the key repeated 16 times and the destination kept where they are equal
// (and, in the pattern form, where the pattern bit is clear). Each row is
// taken in three pieces: pixels up to the next 16-byte boundary of the
// destination, whole groups, the rest. The pixels are the plain routine's.
#include "copy_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)

void keyed_rows_sse2(const lumo::CopyFrame& f, uint8_t key, const uint16_t* pattern) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    for (int32_t j = 0; j < f.height; ++j, d -= f.dst_stride, s -= f.src_stride) {
        const int32_t row = f.y + j;
        int32_t i = 0;
        int32_t head = static_cast<int32_t>((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15);
        if (head > f.width) head = f.width;
        uint8_t m = pattern ? lumo::pattern_byte(*pattern, row, f.x) : 0xFF;
        for (; i < head; ++i, m = lumo::rotate_pattern(m))
            if ((m & 1) && s[i] != key) d[i] = s[i];
        if (f.width - i >= 16) {
            // Bytes of the pattern row for the 16 columns of a group: a group
            // always starts at the same column modulo 4 within a row.
            __m128i clear = _mm_setzero_si128();
            if (pattern) {
                alignas(16) uint8_t lanes[16];
                uint8_t p = m;
                for (int k = 0; k < 16; ++k, p = lumo::rotate_pattern(p)) lanes[k] = (p & 1) ? 0x00 : 0xFF;
                clear = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
            }
            for (; f.width - i >= 16; i += 16) {
                const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i dv = _mm_load_si128(reinterpret_cast<const __m128i*>(d + i));
                const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(sv, keys), clear);
                const __m128i out = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, sv));
                _mm_store_si128(reinterpret_cast<__m128i*>(d + i), out);
            }
        }
        // The pattern byte has a period of 4, and groups are 16 wide, so m
        // still belongs to column i.
        for (; i < f.width; ++i, m = lumo::rotate_pattern(m))
            if ((m & 1) && s[i] != key) d[i] = s[i];
    }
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
                                               int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx,
                                               int32_t sy, int32_t key, int32_t level) {
    lumo::CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    const uint16_t pattern = lumo::pattern_of_level(level & 31);
#if defined(__SSE2__)
    keyed_rows_sse2(f, static_cast<uint8_t>(key & 0xFF), &pattern);
#else
    lumo::keyed_pattern_rows_plain(f, static_cast<uint8_t>(key & 0xFF), pattern);
#endif
}

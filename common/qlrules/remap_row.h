// Renumbering the pixels of an 8-bit row through a 256-entry table. The
// plain form maps eight pixels a load and a store; on processors with the
// AVX-512 byte permutes the table sits in four registers and 64 pixels take
// two two-register lookups and a blend on their top bit. The choice is made
// once, at run time.
#pragma once

#include <cstdint>
#include <cstring>

#include "qlrules/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QL_REMAP_ROW_VBMI 1
#endif

namespace qlrules {

inline void RemapRowPlain(uint8_t* row, int64_t width, const uint8_t map[256]) {
    int64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t in;
        std::memcpy(&in, row + x, 8);
        uint64_t out = 0;
        for (int k = 0; k < 8; ++k) out |= uint64_t(map[(in >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(row + x, &out, 8);
    }
    for (; x < width; ++x) row[x] = map[row[x]];
}

// Each pixel of `row` through three tables at once (a colour's red, green
// and blue, say), into three rows of their own.
inline void SplitRowPlain(const uint8_t* row, int64_t width, const uint8_t (*maps)[256], uint8_t* const* out) {
    uint8_t* __restrict a = out[0];
    uint8_t* __restrict b = out[1];
    uint8_t* __restrict c = out[2];
    for (int64_t x = 0; x < width; ++x) {
        const uint8_t v = row[x];
        a[x] = maps[0][v];
        b[x] = maps[1][v];
        c[x] = maps[2][v];
    }
}

#ifdef QL_REMAP_ROW_VBMI

// True when the processor has the byte permutes (and the byte masks they
// are used with).
inline bool RemapRowHasVbmi() { return CpuHasAvx512Vbmi(); }

// The table in four registers of 64 entries.
struct RemapTable64 {
    __m512i part[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline RemapTable64 RemapTableLoad(const uint8_t map[256]) {
    RemapTable64 t;
    for (int i = 0; i < 4; ++i) t.part[i] = _mm512_loadu_si512(map + 64 * i);
    return t;
}

// 64 pixels through the table: the low seven bits pick an entry of a
// 128-entry half, the top bit picks the half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i RemapLookup64(const RemapTable64& t,
                                                                                     __m512i v) {
    const __m512i low = _mm512_permutex2var_epi8(t.part[0], v, t.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.part[2], v, t.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void RemapRowVbmi(uint8_t* row, int64_t width,
                                                                                 const uint8_t map[256]) {
    const RemapTable64 t = RemapTableLoad(map);
    int64_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i v = _mm512_loadu_si512(row + x);
        _mm512_storeu_si512(row + x, RemapLookup64(t, v));
    }
    if (x < width) {
        // The last pixels with a masked load and store: nothing past the row
        // is read or written.
        const __mmask64 rest = (uint64_t(1) << (width - x)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(rest, row + x);
        _mm512_mask_storeu_epi8(row + x, rest, RemapLookup64(t, v));
    }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void SplitRowVbmi(const uint8_t* row, int64_t width,
                                                                                 const uint8_t (*maps)[256],
                                                                                 uint8_t* const* out) {
    const RemapTable64 t[3] = {RemapTableLoad(maps[0]), RemapTableLoad(maps[1]), RemapTableLoad(maps[2])};
    for (int64_t x = 0; x < width; x += 64) {
        // The last pixels with masked loads and stores.
        const __mmask64 part = width - x >= 64 ? ~__mmask64(0) : (uint64_t(1) << (width - x)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(part, row + x);
        for (int k = 0; k < 3; ++k) _mm512_mask_storeu_epi8(out[k] + x, part, RemapLookup64(t[k], v));
    }
}

#endif

inline void RemapRow(uint8_t* row, int64_t width, const uint8_t map[256]) {
#ifdef QL_REMAP_ROW_VBMI
    if (RemapRowHasVbmi()) return RemapRowVbmi(row, width, map);
#endif
    RemapRowPlain(row, width, map);
}

inline void SplitRow(const uint8_t* row, int64_t width, const uint8_t (*maps)[256], uint8_t* const* out) {
#ifdef QL_REMAP_ROW_VBMI
    if (RemapRowHasVbmi()) return SplitRowVbmi(row, width, maps, out);
#endif
    SplitRowPlain(row, width, maps, out);
}

}  // namespace qlrules

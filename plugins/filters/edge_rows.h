// The two inner edges worked out a row at a time on bit masks (header only:
// each plug-in is a library of its own).
//
// Both scans are in place, but what they do reduces to rules on the colours
// as they stand before each row is written, so a row is classified once into
// 64-pixel words of bits (which pixels hold the inside colour, which the
// edge colour), the changes are worked out on those words, and the new edge
// pixels are written with masked stores:
// - Type A, across a row: a centre is a pixel of columns 1 to W - 2 that is
//   not the inside colour. Its right rule paints only an inside pixel and
//   skips it, and an inside pixel is no centre, so the skip changes nothing;
//   the left rule may find its pixel already painted by the right rule of the
//   centre before, which paints it all the same. The up rule reads the row
//   above as its own pass left it. Down the columns, a pixel painted by the
//   down rule is skipped as a centre, which is the same as testing the
//   centres as they were before the down pass.
// - Type B: painting turns an inside pixel into the edge colour, and neither
//   counts as outside, so no write changes a later decision.
// The words are made and written by a portable form, by SSE2 on every x86-64
// processor, or by AVX-512 where the processor has it (chosen at run time).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "filter_region.h"
#include "qlrules/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QL_EDGE_ROWS_AVX512 1
#endif

namespace edgerows {

struct Directions {
    bool up = false, down = false, left = false, right = false;
};

// Words of 64 pixels in a row of `width` pixels; word k holds pixels 64 k to 64 k + 63.
inline int64_t WordCount(int32_t width) { return (static_cast<int64_t>(width) + 63) / 64; }

// Bits of columns lo to hi (inclusive) in word k; none when lo > hi.
inline uint64_t Columns(int64_t k, int64_t lo, int64_t hi) {
    const int64_t first = 64 * k, last = first + 63;
    if (hi < lo || hi < first || lo > last) return 0;
    const int64_t a = lo > first ? lo - first : 0, b = hi < last ? hi - first : 63;
    const uint64_t upto = b == 63 ? ~uint64_t(0) : (uint64_t(1) << (b + 1)) - 1;
    return upto & ~((uint64_t(1) << a) - 1);
}

// Neighbour words: bit p tells of pixel p - 1 (before) or p + 1 (after).
inline uint64_t Before(const uint64_t* bits, int64_t k) { return bits[k] << 1 | (k > 0 ? bits[k - 1] >> 63 : 0); }
inline uint64_t After(const uint64_t* bits, int64_t k, int64_t words) {
    return bits[k] >> 1 | (k + 1 < words ? bits[k + 1] << 63 : 0);
}

// The row primitives: which pixels hold a colour, and writing a colour
// where the bits say. Bits past the row are 0.
struct Plain {
    static void Classify(const BYTE* row, int32_t width, BYTE a, BYTE b, uint64_t* is_a, uint64_t* is_b) {
        const int64_t words = WordCount(width);
        for (int64_t k = 0; k < words; ++k) {
            const int64_t n = width - 64 * k < 64 ? width - 64 * k : 64;
            const BYTE* p = row + 64 * k;
            uint64_t wa = 0, wb = 0;
            for (int64_t i = 0; i < n; ++i) {
                wa |= uint64_t(p[i] == a) << i;
                wb |= uint64_t(p[i] == b) << i;
            }
            is_a[k] = wa;
            if (is_b) is_b[k] = wb;
        }
    }
    static void Paint(BYTE* row, int64_t k, uint64_t bits, BYTE value) {
        for (; bits; bits &= bits - 1) row[64 * k + __builtin_ctzll(bits)] = value;
    }
};

#ifdef QL_EDGE_ROWS_AVX512
// Every x86-64 processor has SSE2: whole words are classified 16 pixels a
// compare, the last one as in the plain form.
struct Sse2 {
    static void Classify(const BYTE* row, int32_t width, BYTE a, BYTE b, uint64_t* is_a, uint64_t* is_b) {
        const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b));
        const int64_t full = width / 64;
        for (int64_t k = 0; k < full; ++k) {
            uint64_t wa = 0, wb = 0;
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 64 * k + 16 * q));
                wa |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, va)))) << (16 * q);
                wb |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vb)))) << (16 * q);
            }
            is_a[k] = wa;
            if (is_b) is_b[k] = wb;
        }
        if (full < WordCount(width))
            Plain::Classify(row + 64 * full, width - static_cast<int32_t>(64 * full), a, b, is_a + full,
                            is_b ? is_b + full : nullptr);
    }
    static void Paint(BYTE* row, int64_t k, uint64_t bits, BYTE value) { Plain::Paint(row, k, bits, value); }
};

#define QL_EDGE_TARGET __attribute__((target("avx512f,avx512bw")))

struct Avx512 {
    QL_EDGE_TARGET static void Classify(const BYTE* row, int32_t width, BYTE a, BYTE b, uint64_t* is_a,
                                        uint64_t* is_b) {
        const __m512i va = _mm512_set1_epi8(static_cast<char>(a)), vb = _mm512_set1_epi8(static_cast<char>(b));
        const int64_t words = WordCount(width);
        for (int64_t k = 0; k < words; ++k) {
            const int64_t n = width - 64 * k;
            const __mmask64 in = n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
            const __m512i v = _mm512_maskz_loadu_epi8(in, row + 64 * k);
            is_a[k] = _mm512_mask_cmpeq_epi8_mask(in, v, va);
            if (is_b) is_b[k] = _mm512_mask_cmpeq_epi8_mask(in, v, vb);
        }
    }
    QL_EDGE_TARGET static void Paint(BYTE* row, int64_t k, uint64_t bits, BYTE value) {
        if (bits) _mm512_mask_storeu_epi8(row + 64 * k, bits, _mm512_set1_epi8(static_cast<char>(value)));
    }
};

inline bool HasAvx512() { return qlrules::CpuHasAvx512Bw(); }
#endif

// Writes only words with bits set (the primitives are calls of their own).
template <typename Rows>
inline void paint(BYTE* row, int64_t k, uint64_t bits, BYTE value) {
    if (bits) Rows::Paint(row, k, bits, value);
}

// Type A over the region (rows from its top), in place.
template <typename Rows>
void InnerEdgeA(const FilterRequest* request, const FilterRegion& region, Directions d) {
    const int32_t w = region.width, h = region.height;
    if (h <= 1) return;
    const BYTE edge = static_cast<BYTE>(request->primary_colour);
    const BYTE inside = static_cast<BYTE>(request->secondary_colour);
    auto row = [&](int32_t r) { return request->target_bits + region.at(0, r); };
    const int64_t words = WordCount(w);
    // above: the row above as its own pass left it; here: the row before its
    // pass; settled: the row above the one above after the first pass (the
    // down pass's centres); active: the centres of this row.
    std::vector<uint64_t> store(5 * static_cast<size_t>(words));
    uint64_t* above = store.data();
    uint64_t* here = above + words;
    uint64_t* settled = here + words;
    uint64_t* active = settled + words;
    uint64_t* scratch = active + words;
    Rows::Classify(row(0), w, inside, inside, above, nullptr);
    const bool down = d.down && w > 1;
    for (int32_t r = 1; r < h; ++r) {
        BYTE* line = row(r);
        BYTE* line_above = row(r - 1);
        Rows::Classify(line, w, inside, inside, here, nullptr);
        for (int64_t k = 0; k < words; ++k) active[k] = ~here[k] & Columns(k, 1, w - 2);
        for (int64_t k = 0; k < words; ++k) {
            uint64_t hits = 0;
            if (d.left) hits |= After(active, k, words);
            if (d.right) hits |= Before(active, k);
            hits &= here[k];
            paint<Rows>(line, k, hits, edge);
            scratch[k] = here[k] & ~hits;   // the row as its own pass leaves it
            const uint64_t up = d.up ? active[k] & above[k] : 0;
            paint<Rows>(line_above, k, up, edge);
            above[k] &= ~up;   // the row above is done with the first pass
        }
        // Down onto the row above, now settled, from the one above it.
        if (down && r - 1 >= 2)
            for (int64_t k = 0; k < words; ++k)
                paint<Rows>(line_above, k, ~settled[k] & above[k] & Columns(k, 1, w - 1), edge);
        std::swap(settled, above);
        std::swap(above, scratch);
    }
    if (down && h - 1 >= 2)
        for (int64_t k = 0; k < words; ++k)
            paint<Rows>(row(h - 1), k, ~settled[k] & above[k] & Columns(k, 1, w - 1), edge);
}

// Type B over the region, in place.
template <typename Rows>
void InnerEdgeB(const FilterRequest* request, const FilterRegion& region, Directions d) {
    const int32_t w = region.width, h = region.height;
    if (h <= 2 || w <= 2) return;
    const BYTE edge = static_cast<BYTE>(request->primary_colour);
    const BYTE inside = static_cast<BYTE>(request->secondary_colour);
    auto row = [&](int32_t r) { return request->target_bits + region.at(0, r); };
    const int64_t words = WordCount(w);
    // For three rows: the outside pixels (neither colour); for the middle
    // one also its inside pixels.
    std::vector<uint64_t> store(5 * static_cast<size_t>(words));
    uint64_t* out_above = store.data();
    uint64_t* out_here = out_above + words;
    uint64_t* out_below = out_here + words;
    uint64_t* in_here = out_below + words;
    uint64_t* scratch = in_here + words;
    auto outside = [&](int32_t r, uint64_t* out, uint64_t* in) {
        Rows::Classify(row(r), w, inside, edge, in, scratch);
        for (int64_t k = 0; k < words; ++k) out[k] = ~(in[k] | scratch[k]) & Columns(k, 0, w - 1);
    };
    outside(0, out_above, in_here);
    outside(1, out_here, in_here);
    std::vector<uint64_t> in_next(static_cast<size_t>(words));
    for (int32_t r = 1; r < h - 1; ++r) {
        outside(r + 1, out_below, in_next.data());
        BYTE* line = row(r);
        for (int64_t k = 0; k < words; ++k) {
            const uint64_t u = d.up ? out_above[k] : 0, dn = d.down ? out_below[k] : 0;
            const uint64_t l = d.left ? Before(out_here, k) : 0, rt = d.right ? After(out_here, k, words) : 0;
            const uint64_t two = ((u | dn) & (l | rt)) | (u & dn) | (l & rt);
            paint<Rows>(line, k, in_here[k] & two & Columns(k, 1, w - 2), edge);
        }
        std::swap(out_above, out_here);
        std::swap(out_here, out_below);
        std::copy(in_next.begin(), in_next.end(), in_here);
    }
}

// The fastest form this processor has.
inline void InnerEdgeA(const FilterRequest* request, const FilterRegion& region, Directions d) {
#ifdef QL_EDGE_ROWS_AVX512
    if (HasAvx512()) return InnerEdgeA<Avx512>(request, region, d);
    return InnerEdgeA<Sse2>(request, region, d);
#endif
    InnerEdgeA<Plain>(request, region, d);
}
inline void InnerEdgeB(const FilterRequest* request, const FilterRegion& region, Directions d) {
#ifdef QL_EDGE_ROWS_AVX512
    if (HasAvx512()) return InnerEdgeB<Avx512>(request, region, d);
    return InnerEdgeB<Sse2>(request, region, d);
#endif
    InnerEdgeB<Plain>(request, region, d);
}

}  // namespace edgerows

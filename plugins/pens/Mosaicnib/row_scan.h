// Searches along one row of bytes for the tile pen's fills: where a run of
// one value ends, where the next run of it starts. Each returns the index
// found, or `n` when the row holds none. The plain loops are the reference;
// on x86-64 the fast ones look at 128 bytes a step with AVX2 where the
// processor has it (asked once), else at 64 with SSE2 (always there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qlrules/cpu_features.h"
#include "qlwin.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mosaic {

// The first index whose byte is not v.
inline size_t FindOtherPlain(const BYTE* p, size_t n, BYTE v)
{
    size_t i = 0;
    while (i < n && p[i] == v) ++i;
    return i;
}

// The first index whose byte is v.
inline size_t FindValuePlain(const BYTE* p, size_t n, BYTE v)
{
    size_t i = 0;
    while (i < n && p[i] != v) ++i;
    return i;
}

// The last index below `n` whose byte is not v, plus one (0 when all are v).
inline size_t FindOtherBackPlain(const BYTE* p, size_t n, BYTE v)
{
    while (n > 0 && p[n - 1] == v) --n;
    return n;
}

#if defined(__x86_64__)

// Bit i set where byte i of the 64 at p equals v.
inline uint64_t EqualBits64(const BYTE* p, __m128i v)
{
    auto bits = [&](int k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v))));
    };
    return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
}

inline size_t FindOtherSse2(const BYTE* p, size_t n, BYTE v)
{
    const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const uint64_t other = ~EqualBits64(p + i, vv);
        if (other) return i + static_cast<size_t>(__builtin_ctzll(other));
    }
    return i + FindOtherPlain(p + i, n - i, v);
}

inline size_t FindOtherBackSse2(const BYTE* p, size_t n, BYTE v)
{
    const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
    while (n >= 64) {
        const uint64_t other = ~EqualBits64(p + n - 64, vv);
        if (other) return n - static_cast<size_t>(__builtin_clzll(other));
        n -= 64;
    }
    return FindOtherBackPlain(p, n, v);
}

// Whether all 128 bytes at p are v (AVX2).
__attribute__((target("avx2"))) inline bool AllEqual128(const BYTE* p, __m256i v)
{
    const __m256i* q = reinterpret_cast<const __m256i*>(p);
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(q), v),
                                       _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 1), v));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(q + 2), v),
                                       _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 3), v));
    return _mm256_movemask_epi8(_mm256_and_si256(a, b)) == -1;
}

__attribute__((target("avx2"))) inline size_t FindOtherAvx2(const BYTE* p, size_t n, BYTE v)
{
    const __m256i vv = _mm256_set1_epi8(static_cast<char>(v));
    size_t i = 0;
    while (i + 128 <= n && AllEqual128(p + i, vv)) i += 128;
    return i + FindOtherSse2(p + i, n - i, v);
}

__attribute__((target("avx2"))) inline size_t FindOtherBackAvx2(const BYTE* p, size_t n, BYTE v)
{
    const __m256i vv = _mm256_set1_epi8(static_cast<char>(v));
    while (n >= 128 && AllEqual128(p + n - 128, vv)) n -= 128;
    return FindOtherBackSse2(p, n, v);
}

inline bool HasAvx2()
{
    return qlrules::CpuHasAvx2();
}

inline size_t FindOtherFast(const BYTE* p, size_t n, BYTE v)
{
    return HasAvx2() ? FindOtherAvx2(p, n, v) : FindOtherSse2(p, n, v);
}

inline size_t FindOtherBackFast(const BYTE* p, size_t n, BYTE v)
{
    return HasAvx2() ? FindOtherBackAvx2(p, n, v) : FindOtherBackSse2(p, n, v);
}

#else

inline size_t FindOtherFast(const BYTE* p, size_t n, BYTE v) { return FindOtherPlain(p, n, v); }
inline size_t FindOtherBackFast(const BYTE* p, size_t n, BYTE v) { return FindOtherBackPlain(p, n, v); }

#endif

// memchr is the C library's vector search already.
inline size_t FindValueFast(const BYTE* p, size_t n, BYTE v)
{
    const void* at = n ? std::memchr(p, v, n) : nullptr;
    return at ? static_cast<size_t>(static_cast<const BYTE*>(at) - p) : n;
}

}  // namespace mosaic

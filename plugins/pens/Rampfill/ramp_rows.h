// The gradient a row at a time: the terms that depend on the column alone
// are computed once per fill, those of the row once per row; then each
// pixel's ramp entry and tone level, four pixels at a time where the
// processor has AVX2, and the pattern bit from the row's pattern nibbles.
// Every pixel comes out as Ramp::at(Geometry::at(x, y), x, y) gives it: the
// same double operations in the same order.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "qlrules/cpu_features.h"
#include "rampfill.h"

namespace ramp {

// Entry and tone level of `count` pixels from their positions t, computed
// as Ramp::at does: past the end (or NaN) entry n - 1, before the start
// entry 0, both at level 0 (no pattern bit set).
inline void EntriesPlain(const Ramp& r, const double* t, int64_t count, int32_t* entry, int32_t* level)
{
    for (int64_t k = 0; k < count; ++k) {
        const double scaled = t[k] * (r.n - 1);
        const double position = scaled * r.per_length;
        if (!(position < r.n - 1)) {
            entry[k] = r.n - 1;
            level[k] = 0;
        } else if (position < 0) {
            entry[k] = 0;
            level[k] = 0;
        } else {
            const int i = static_cast<int>(position);
            const int l = static_cast<int>((scaled - r.length * i) * 16 * r.per_length + 0.5);
            entry[k] = i;
            level[k] = l < 0 ? 0 : l > 16 ? 16 : l;
        }
    }
}

#if defined(__x86_64__)
// EntriesPlain four pixels at a time; the rest one by one.
__attribute__((target("avx2"))) inline void EntriesAvx2(const Ramp& r, const double* t, int64_t count,
                                                        int32_t* entry, int32_t* level)
{
    const __m256d last = _mm256_set1_pd(r.n - 1), zero = _mm256_setzero_pd();
    const __m256d per_length = _mm256_set1_pd(r.per_length), length = _mm256_set1_pd(r.length);
    const __m256d sixteen = _mm256_set1_pd(16), half = _mm256_set1_pd(0.5);
    const __m128i last_entry = _mm_set1_epi32(r.n - 1), top = _mm_set1_epi32(16), none = _mm_setzero_si128();
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d scaled = _mm256_mul_pd(_mm256_loadu_pd(t + k), last);
        const __m256d position = _mm256_mul_pd(scaled, per_length);
        const __m256d before_end = _mm256_cmp_pd(position, last, _CMP_LT_OQ);   // false for NaN
        const __m256d before_start = _mm256_cmp_pd(position, zero, _CMP_LT_OQ);
        const __m256d inside = _mm256_andnot_pd(before_start, before_end);
        const __m256d taken = _mm256_and_pd(inside, position);   // 0 outside: a safe truncation
        const __m128i i = _mm256_cvttpd_epi32(taken);
        const __m256d l = _mm256_add_pd(
            _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(scaled, _mm256_mul_pd(length, _mm256_cvtepi32_pd(i))), sixteen),
                          per_length),
            half);
        const __m128i li = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(l), none), top);
        // The lanes' masks as 32-bit lanes.
        const __m128i in32 = _mm256_cvtpd_epi32(_mm256_and_pd(inside, _mm256_set1_pd(-1.0)));
        const __m128i end32 = _mm256_cvtpd_epi32(_mm256_and_pd(before_end, _mm256_set1_pd(-1.0)));
        // inside: i; before the start: 0; past the end: n - 1.
        const __m128i e = _mm_blendv_epi8(last_entry, _mm_and_si128(in32, i), end32);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + k), e);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level + k), _mm_and_si128(in32, li));
    }
    EntriesPlain(r, t + k, count - k, entry + k, level + k);
}

// t[k] := sqrt(column[k] + row), four at a time.
__attribute__((target("avx2"))) inline void DistancesAvx2(const double* column, double row, int64_t count, double* t)
{
    const __m256d r = _mm256_set1_pd(row);
    int64_t k = 0;
    for (; k + 4 <= count; k += 4)
        _mm256_storeu_pd(t + k, _mm256_sqrt_pd(_mm256_add_pd(_mm256_loadu_pd(column + k), r)));
    for (; k < count; ++k) t[k] = std::sqrt(column[k] + row);
}
#endif

// Whether the processor runs EntriesAvx2.
inline bool HaveAvx2()
{
    return qlrules::CpuHasAvx2();
}

// The colours of the pixels left..right - 1 of a row, for one fill.
class RowColours {
public:
    // `wide`: the AVX2 path when the processor has it.
    RowColours(const Geometry& g, const Ramp& r, int64_t left, int64_t right, bool wide = true)
        : g_(g), r_(r), left_(left), count_(right - left), wide_(wide && HaveAvx2())
    {
        if (count_ <= 0) return;
        column_.resize(count_);
        t_.resize(count_);
        entry_.resize(count_);
        level_.resize(count_);
        for (int64_t k = 0; k < count_; ++k) {
            const double x = double(left + k);
            if (g.linear) {
                column_[k] = (g.x1 - g.x0) * (x - g.x0);
            } else {
                const double dx = x - g.x0;
                column_[k] = dx * dx;
            }
        }
    }

    // out[k] := the colour of pixel (left + k, y).
    void Row(int64_t y, uint8_t* out)
    {
        if (count_ <= 0) return;
        if (g_.linear) {
            const double row = (g_.y1 - g_.y0) * (double(y) - g_.y0);
            for (int64_t k = 0; k < count_; ++k) t_[k] = (column_[k] + row) * g_.per_length;
        } else {
            const double dy = double(y) - g_.y0, row = dy * dy;
#if defined(__x86_64__)
            if (wide_)
                DistancesAvx2(column_.data(), row, count_, t_.data());
            else
#endif
                for (int64_t k = 0; k < count_; ++k) t_[k] = std::sqrt(column_[k] + row);
        }
#if defined(__x86_64__)
        if (wide_)
            EntriesAvx2(r_, t_.data(), count_, entry_.data(), level_.data());
        else
#endif
            EntriesPlain(r_, t_.data(), count_, entry_.data(), level_.data());
        // Each level's four pattern bits on this row.
        uint8_t nibble[17];
        for (int l = 0; l <= 16; ++l) nibble[l] = static_cast<uint8_t>(qlrules::TonePatternRow(qlrules::kTonePatterns[l], y));
        for (int64_t k = 0; k < count_; ++k) {
            const int64_t x = left_ + k;
            out[k] = r_.data[entry_[k] + ((nibble[level_[k]] >> (x & 3)) & 1)];
        }
    }

private:
    const Geometry& g_;
    const Ramp& r_;
    int64_t left_, count_;
    bool wide_;
    std::vector<double> column_, t_;
    std::vector<int32_t> entry_, level_;
};

}  // namespace ramp

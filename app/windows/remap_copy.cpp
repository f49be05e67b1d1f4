// Copy and renumber in one pass.
#include "windows/remap_copy.h"

#include <algorithm>
#include <cstring>

#include "qlrules/cpu_features.h"
#include "qlrules/remap_row.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// In pieces that stay in the first-level cache, so that the renumbering
// reads what the copy has just read.
void CopyAndRemapPlain(uint8_t* keep, uint8_t* pixels, int64_t count, const uint8_t map[256]) {
    constexpr int64_t kPiece = 16384;
    for (int64_t at = 0; at < count; at += kPiece) {
        const int64_t n = std::min(kPiece, count - at);
        if (keep) std::memcpy(keep + at, pixels + at, size_t(n));
        qlrules::RemapRow(pixels + at, n, map);
    }
}

#if defined(__x86_64__)

// 64 pixels a step: two two-table permutations look up the low and the high
// half of the table (index bits 0 to 6), and the index's top bit picks one.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void CopyAndRemapVbmi(uint8_t* keep, uint8_t* pixels,
                                                                             int64_t count, const uint8_t map[256]) {
    const __m512i t0 = _mm512_loadu_si512(map), t1 = _mm512_loadu_si512(map + 64);
    const __m512i t2 = _mm512_loadu_si512(map + 128), t3 = _mm512_loadu_si512(map + 192);
    int64_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i v = _mm512_loadu_si512(pixels + i);
        if (keep) _mm512_storeu_si512(keep + i, v);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(pixels + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    CopyAndRemapPlain(keep ? keep + i : nullptr, pixels + i, count - i, map);
}

#endif

}  // namespace

bool RemapRoutineAvailable(RemapRoutine routine) {
#if defined(__x86_64__)
    if (routine == RemapRoutine::kPermute64)
        return qlrules::CpuHasAvx512Vbmi();
    return true;
#else
    return routine != RemapRoutine::kPermute64;
#endif
}

void CopyAndRemap(uint8_t* keep, uint8_t* pixels, int64_t count, const uint8_t map[256], RemapRoutine routine) {
    if (count <= 0) return;
#if defined(__x86_64__)
    if (routine != RemapRoutine::kPlain && RemapRoutineAvailable(RemapRoutine::kPermute64)) {
        CopyAndRemapVbmi(keep, pixels, count, map);
        return;
    }
#endif
    (void)routine;
    CopyAndRemapPlain(keep, pixels, count, map);
}

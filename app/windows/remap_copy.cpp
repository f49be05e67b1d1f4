// Copy and renumber in one pass.
#include "windows/remap_copy.h"

#include <algorithm>
#include <cstring>

#include "qlrules/cpu_features.h"
#include "qlrules/remap_row.h"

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

#ifdef QL_REMAP_ROW_VBMI

// 64 pixels a step through the shared table lookup, the copy taken from the
// same load.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void CopyAndRemapVbmi(uint8_t* keep, uint8_t* pixels,
                                                                             int64_t count, const uint8_t map[256]) {
    const qlrules::RemapTable64 table = qlrules::RemapTableLoad(map);
    int64_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i v = _mm512_loadu_si512(pixels + i);
        if (keep) _mm512_storeu_si512(keep + i, v);
        _mm512_storeu_si512(pixels + i, qlrules::RemapLookup64(table, v));
    }
    CopyAndRemapPlain(keep ? keep + i : nullptr, pixels + i, count - i, map);
}

#endif

}  // namespace

bool RemapRoutineAvailable(RemapRoutine routine) {
#ifdef QL_REMAP_ROW_VBMI
    if (routine == RemapRoutine::kPermute64)
        return qlrules::CpuHasAvx512Vbmi();
    return true;
#else
    return routine != RemapRoutine::kPermute64;
#endif
}

void CopyAndRemap(uint8_t* keep, uint8_t* pixels, int64_t count, const uint8_t map[256], RemapRoutine routine) {
    if (count <= 0) return;
#ifdef QL_REMAP_ROW_VBMI
    if (routine != RemapRoutine::kPlain && RemapRoutineAvailable(RemapRoutine::kPermute64)) {
        CopyAndRemapVbmi(keep, pixels, count, map);
        return;
    }
#endif
    (void)routine;
    CopyAndRemapPlain(keep, pixels, count, map);
}

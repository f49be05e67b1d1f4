// The two passes of the palette sort over whole images: counting the pixels
// of each value, and renumbering the rows through the run's mapping with its
// dither cells.
#pragma once

#include <cstdint>
#include <cstring>

#include "qlrules/remap_row.h"

namespace tonesift {

// Adds the pixels of one row to `count`. Eight pixels are read at once;
// eight of one value (flat areas, the common case in drawn images) are
// added in one step, others one by one into eight tables in turn, so that
// repeated values do not wait on each other.
class PixelCounter {
public:
    void add_row(const uint8_t* row, int64_t width) {
        int64_t x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t v;
            std::memcpy(&v, row + x, 8);
            if (v == (v & 0xFF) * 0x0101010101010101ull) {
                tables_[(x >> 3) & 7][v & 0xFF] += 8;
                continue;
            }
            for (int k = 0; k < 8; ++k) ++tables_[k][(v >> (8 * k)) & 0xFF];
        }
        for (; x < width; ++x) ++tables_[0][row[x]];
        // 32-bit tables: empty them into the totals long before they can wrap.
        pending_ += width;
        if (pending_ >= (int64_t(1) << 30)) flush();
    }
    // The totals so far.
    void totals(int64_t count[256]) {
        flush();
        std::memcpy(count, totals_, sizeof totals_);
    }

private:
    void flush() {
        for (int i = 0; i < 256; ++i)
            for (auto& t : tables_) {
                totals_[i] += t[i];
                t[i] = 0;
            }
        pending_ = 0;
    }
    uint32_t tables_[8][256] = {};
    int64_t totals_[256] = {};
    int64_t pending_ = 0;
};

// The renumbering of one run: for each old value its new index, its partner
// index and its dither level's cells; bit (3 - x mod 4) of cells[y mod 4]
// marks a pixel that takes the partner.
struct DitherMap {
    uint8_t new_index[256];
    uint8_t partner[256];
    uint8_t cells[4][256];
};

// Rows are taken in memory order (from the bottom row up), which the
// processor streams best; y counts from the top.
inline int32_t TopRowOf(int32_t height, int32_t memory_row) { return height - 1 - memory_row; }

// The whole image with one table per dither cell.
inline void DitherImagePlain(uint8_t* bits, int64_t stride, int32_t width, int32_t height, const DitherMap& m) {
    uint8_t maps[4][4][256];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int v = 0; v < 256; ++v)
                maps[y][x][v] = (m.cells[y][v] >> (3 - x)) & 1 ? m.partner[v] : m.new_index[v];
    for (int32_t n = 0; n < height; ++n) {
        uint8_t* row = bits + n * stride;
        const uint8_t(*cells)[256] = maps[TopRowOf(height, n) & 3];
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            row[x] = cells[0][row[x]];
            row[x + 1] = cells[1][row[x + 1]];
            row[x + 2] = cells[2][row[x + 2]];
            row[x + 3] = cells[3][row[x + 3]];
        }
        for (; x < width; ++x) row[x] = cells[x & 3][row[x]];
    }
}

#ifdef QL_REMAP_ROW_VBMI
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i DitherStep(
    const qlrules::RemapTable64& fresh, const qlrules::RemapTable64& partner, const qlrules::RemapTable64& cells,
    __m512i column, __m512i v) {
    const __mmask64 take = _mm512_test_epi8_mask(qlrules::RemapLookup64(cells, v), column);
    return _mm512_mask_blend_epi8(take, qlrules::RemapLookup64(fresh, v), qlrules::RemapLookup64(partner, v));
}

// 64 pixels a step: the new index, the partner and the cells looked up with
// the byte permutes, and the cell bit of each column picks between them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void DitherImageVbmi(uint8_t* bits, int64_t stride,
                                                                                    int32_t width, int32_t height,
                                                                                    const DitherMap& m) {
    const qlrules::RemapTable64 fresh = qlrules::RemapTableLoad(m.new_index);
    const qlrules::RemapTable64 partner = qlrules::RemapTableLoad(m.partner);
    qlrules::RemapTable64 cells[4];
    for (int y = 0; y < 4; ++y) cells[y] = qlrules::RemapTableLoad(m.cells[y]);
    const __m512i column = _mm512_set1_epi32(0x01020408);   // x mod 4 = 0, 1, 2, 3 -> bits 3, 2, 1, 0
    for (int32_t n = 0; n < height; ++n) {
        uint8_t* row = bits + n * stride;
        const qlrules::RemapTable64& cell = cells[TopRowOf(height, n) & 3];
        int64_t x = 0;
        for (; x + 64 <= width; x += 64)
            _mm512_storeu_si512(row + x, DitherStep(fresh, partner, cell, column, _mm512_loadu_si512(row + x)));
        if (x < width) {
            const __mmask64 rest = (uint64_t(1) << (width - x)) - 1;
            const __m512i v = _mm512_maskz_loadu_epi8(rest, row + x);
            _mm512_mask_storeu_epi8(row + x, rest, DitherStep(fresh, partner, cell, column, v));
        }
    }
}
#endif

inline void DitherImage(uint8_t* bits, int64_t stride, int32_t width, int32_t height, const DitherMap& m) {
#ifdef QL_REMAP_ROW_VBMI
    if (qlrules::RemapRowHasVbmi()) return DitherImageVbmi(bits, stride, width, height, m);
#endif
    DitherImagePlain(bits, stride, width, height, m);
}

}  // namespace tonesift

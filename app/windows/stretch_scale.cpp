// Nearest-neighbour scaling through one column map and one row map.
#include "windows/stretch_scale.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "lumo32.h"
#include "qlrules/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The engine's source position (counted from the rectangle's start) of every
// destination position along one axis, read back from the engine itself: a
// one-row image (one column for the rows) holding each position's low byte,
// then one holding its high byte, is stretched with the engine, so that this
// map can never drift from the engine's rounding.
bool EngineAxis(int32_t from_length, int32_t to_length, bool rows, std::vector<uint32_t>* map) {
    try {
        map->assign(static_cast<size_t>(to_length), 0);
        // One row of `length` pixels, or one column of them (4-byte rows).
        auto make = [rows](int32_t length, BITMAPINFOHEADER* h, std::vector<BYTE>* bits) {
            *h = BITMAPINFOHEADER{};
            h->biSize = 40;
            h->biWidth = rows ? 1 : length;
            h->biHeight = rows ? length : 1;
            h->biPlanes = 1;
            h->biBitCount = 8;
            bits->assign(static_cast<size_t>(rows ? int64_t(length) * 4 : SurfaceStride(length)), 0);
        };
        BITMAPINFOHEADER from_header, to_header;
        std::vector<BYTE> from_bits, to_bits;
        make(from_length, &from_header, &from_bits);
        make(to_length, &to_header, &to_bits);
        // Byte of position p (counted from the top for rows, which lie bottom-up).
        auto at = [rows](std::vector<BYTE>& bits, int32_t length, int32_t p) -> BYTE& {
            return rows ? bits[static_cast<size_t>(length - 1 - p) * 4] : bits[static_cast<size_t>(p)];
        };
        for (int shift = 0; shift < 16; shift += 8) {
            for (int32_t p = 0; p < from_length; ++p) at(from_bits, from_length, p) = BYTE(p >> shift);
            _LumoStretchDIBBits(&to_header, to_bits.data(), 0, 0, rows ? 1 : to_length, rows ? to_length : 1,
                                &from_header, from_bits.data(), 0, 0, rows ? 1 : from_length, rows ? from_length : 1);
            for (int32_t p = 0; p < to_length; ++p) (*map)[size_t(p)] |= uint32_t(at(to_bits, to_length, p)) << shift;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void GatherPlain(BYTE* d, const BYTE* s, const uint32_t* columns, int32_t width) {
    for (int32_t i = 0; i < width; ++i) d[i] = s[columns[i]];
}

#if defined(__x86_64__)

// A block of destination columns (16 for SSSE3, 64 for AVX-512) reads up to
// kMaxPieces block-sized pieces of the source row from `base` on; each piece
// is shuffled into the lanes that take their pixel from it (the other lanes
// of its mask have the top bit set and come out 0) and the pieces are or-ed.
// Blocks spanning more, or in a source row too short for their pieces, go
// pixel by pixel.
constexpr uint32_t kMaxPieces = 4;
struct Block {
    uint32_t base;    // source column its first piece starts at
    uint32_t pieces;  // 0 for a block gathered pixel by pixel
    uint32_t mask;    // index of its first mask in `masks`, in blocks
};

struct ShufflePlan {
    int32_t size = 0;            // columns per block
    std::vector<Block> blocks;   // the full blocks of the row
    std::vector<uint8_t> masks;  // `size` bytes per piece
};

// `readable`: bytes of a source row from the rectangle's left edge to the
// end of its row (padding included), so that no load leaves the row.
bool MakePlan(const std::vector<uint32_t>& columns, int64_t readable, int32_t size, ShufflePlan* plan) {
    try {
        const size_t blocks = columns.size() / size_t(size);
        plan->size = size;
        plan->blocks.resize(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            const uint32_t* c = columns.data() + size_t(size) * b;
            Block& block = plan->blocks[b];
            block = Block{c[0], 0, uint32_t(plan->masks.size() / size_t(size))};
            // The fewest pieces that hold the block's pixels (the map never
            // goes back), read from its first pixel on or, near the end of
            // the row, from as far back as keeps the last piece in the row.
            uint32_t pieces = 1;
            int64_t base = 0;
            for (; pieces <= kMaxPieces; ++pieces) {
                base = std::min<int64_t>(c[0], readable - int64_t(size) * pieces);
                if (base >= 0 && int64_t(c[size - 1]) - base < int64_t(size) * pieces) break;
            }
            if (pieces > kMaxPieces) continue;
            block.base = uint32_t(base);
            block.pieces = pieces;
            for (uint32_t piece = 0; piece < pieces; ++piece)
                for (int32_t k = 0; k < size; ++k) {
                    const uint32_t offset = c[k] - block.base;
                    plan->masks.push_back(offset / uint32_t(size) == piece ? uint8_t(offset % uint32_t(size))
                                                                           : uint8_t(0x80));
                }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// One row through the plan. Each routine below has its own copy of the loop,
// since a routine's target does not reach functions it would inline.
// Locals for the plan's fields: the byte stores may alias anything, so the
// fields would be read again for every block.
#define QL_PLANNED_ROW(BLOCK_STATEMENT)                                \
    const uint8_t* masks = plan.masks.data();                          \
    const Block* blocks = plan.blocks.data();                          \
    const size_t count = plan.blocks.size(), size = size_t(plan.size); \
    for (size_t b = 0; b < count; ++b) {                               \
        const Block block = blocks[b];                                 \
        BYTE* out = d + size * b;                                      \
        if (block.pieces == 0) {                                       \
            GatherPlain(out, s, columns + size * b, int32_t(size));    \
            continue;                                                  \
        }                                                              \
        const BYTE* in = s + block.base;                               \
        const uint8_t* m = masks + size * block.mask;                  \
        BLOCK_STATEMENT                                                \
    }                                                                  \
    const int32_t done = int32_t(size * count);                        \
    GatherPlain(d + done, s, columns + done, width - done);

__attribute__((target("ssse3"))) void GatherSsse3(BYTE* d, const BYTE* s, const uint32_t* columns, int32_t width,
                                                  const ShufflePlan& plan) {
    QL_PLANNED_ROW({
        __m128i v = _mm_setzero_si128();
        for (uint32_t p = 0; p < block.pieces; ++p)
            v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * p)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 16 * p))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    })
}

// The same with 64 lanes: a byte permutation whose lanes with the mask's top
// bit set come out 0. A block of one piece (any upscale) is one permutation.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GatherVbmi(BYTE* d, const BYTE* s, const uint32_t* columns,
                                                                       int32_t width, const ShufflePlan& plan) {
    QL_PLANNED_ROW({
        if (block.pieces == 1) {
            // (Masked with every lane: GCC 12 warns of the unmasked form's undefined operand.)
            _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_loadu_si512(m),
                                                                   _mm512_loadu_si512(in)));
            continue;
        }
        __m512i v = _mm512_setzero_si512();
        for (uint32_t p = 0; p < block.pieces; ++p) {
            const __m512i index = _mm512_loadu_si512(m + 64 * p);
            const __mmask64 from_piece = ~_mm512_movepi8_mask(index);
            v = _mm512_or_si512(v, _mm512_maskz_permutexvar_epi8(from_piece, index, _mm512_loadu_si512(in + 64 * p)));
        }
        _mm512_storeu_si512(out, v);
    })
}

#undef QL_PLANNED_ROW

#endif

}  // namespace

bool ScaleRoutineAvailable(ScaleRoutine routine) {
#if defined(__x86_64__)
    switch (routine) {
    case ScaleRoutine::kShuffle16: return qlrules::CpuHasSsse3();
    case ScaleRoutine::kShuffle64: return qlrules::CpuHasAvx512Vbmi();
    default: return true;
    }
#else
    return routine == ScaleRoutine::kBest || routine == ScaleRoutine::kPlain;
#endif
}

bool ScaleSurfaceRect(DibSurface* to, const DibSurface* from, int32_t left, int32_t top, int32_t width, int32_t height,
                      ScaleRoutine routine, DibSurface* copy_to) {
    if (!SurfaceReady(to) || !SurfaceReady(from) || width < 1 || height < 1) return false;
    if (copy_to && (!SurfaceReady(copy_to) || copy_to == from || copy_to == to)) return false;
    if (!ScaleRoutineAvailable(routine)) return false;
    const int32_t to_width = SurfaceWidth(to), to_height = SurfaceHeight(to);
    std::vector<uint32_t> columns, rows;
    if (!EngineAxis(width, to_width, false, &columns) || !EngineAxis(height, to_height, true, &rows)) return false;
#if defined(__x86_64__)
    if (routine == ScaleRoutine::kBest)
        routine = ScaleRoutineAvailable(ScaleRoutine::kShuffle64)   ? ScaleRoutine::kShuffle64
                  : ScaleRoutineAvailable(ScaleRoutine::kShuffle16) ? ScaleRoutine::kShuffle16
                                                                    : ScaleRoutine::kPlain;
    // A plan that cannot be made leaves the plain loop.
    ShufflePlan plan;
    void (*gather)(BYTE*, const BYTE*, const uint32_t*, int32_t, const ShufflePlan&) = nullptr;
    const int64_t readable = SurfaceStride(SurfaceWidth(from)) - int64_t(left);
    if (routine == ScaleRoutine::kShuffle64 && MakePlan(columns, readable, 64, &plan)) gather = GatherVbmi;
    if (routine == ScaleRoutine::kShuffle16 && MakePlan(columns, readable, 16, &plan)) gather = GatherSsse3;
#endif
    const size_t row_bytes = static_cast<size_t>(to_width);
    // The part of each row that also goes to `copy_to`, while it is still in cache.
    const int32_t copy_rows = copy_to ? std::min(to_height, SurfaceHeight(copy_to)) : 0;
    const size_t copy_bytes = copy_to ? size_t(std::min(to_width, SurfaceWidth(copy_to))) : 0;
    // Rows in memory order (surfaces usually lie bottom-up): the processor
    // streams ascending writes best. A row whose source row repeats that of
    // the row made before it is a copy of that row.
    const bool upward = to_height > 1 && SurfaceRow(to, 1) < SurfaceRow(to, 0);
    for (int32_t n = 0; n < to_height; ++n) {
        const int32_t j = upward ? to_height - 1 - n : n;
        const int32_t previous = upward ? j + 1 : j - 1;
        BYTE* d = SurfaceRow(to, j);
        if (n > 0 && rows[size_t(j)] == rows[size_t(previous)]) {
            std::memcpy(d, SurfaceRow(to, previous), row_bytes);
        } else {
            const BYTE* s = SurfaceRow(from, top + int32_t(rows[size_t(j)])) + left;
#if defined(__x86_64__)
            if (gather)
                gather(d, s, columns.data(), to_width, plan);
            else
#endif
                GatherPlain(d, s, columns.data(), to_width);
        }
        if (j < copy_rows) std::memcpy(SurfaceRow(copy_to, j), d, copy_bytes);
    }
    return true;
}

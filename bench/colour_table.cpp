// The nearest-colour table build: the entry-by-entry build as shipped (each
// entry's pass over the 65,536 cells vectorised) against a plain scalar
// transcription of the same algorithm. Both must give the same table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/image/palette.h"

namespace {

void RandomEntries(RGBQUAD* entries) {
    std::mt19937 rng(7);
    for (int j = 0; j < 256; ++j) entries[j] = RGBQUAD{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
}

// The reference: one cell at a time, its colour and distance worked out in full.
#if defined(__clang__)
#define QL_SCALAR
#else
#define QL_SCALAR __attribute__((optimize("no-tree-vectorize")))
#endif
QL_SCALAR void ScalarBuild(const RGBQUAD* entries, uint8_t* index, uint32_t* distance) {
    for (int i = 0; i < 65536; ++i) distance[i] = 0xFFFFFFFFu;
    for (int j = 0; j < 256; ++j) {
        for (int r5 = 0; r5 < 32; ++r5) {
            for (int g6 = 0; g6 < 64; ++g6) {
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
                for (int b5 = 0; b5 < 32; ++b5) {
                    const int R = (r5 << 3) | (r5 >> 2), G = (g6 << 2) | (g6 >> 4), B = (b5 << 3) | (b5 >> 2);
                    const int dr = R - entries[j].rgbRed, dg = G - entries[j].rgbGreen, db = B - entries[j].rgbBlue;
                    const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
                    const int cell = (r5 << 11) | (g6 << 5) | b5;
                    if (d < distance[cell]) {
                        distance[cell] = d;
                        index[cell] = uint8_t(j);
                    }
                }
            }
        }
    }
}

void BM_ScalarReference(benchmark::State& state) {
    RGBQUAD entries[256];
    RandomEntries(entries);
    std::vector<uint8_t> index(65536);
    std::vector<uint32_t> distance(65536);
    for (auto _ : state) {
        ScalarBuild(entries, index.data(), distance.data());
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 65536);
}
BENCHMARK(BM_ScalarReference)->Unit(benchmark::kMillisecond);

void BM_LookupTableBuild(benchmark::State& state) {
    ColourLookupTable table;
    RandomEntries(table.entries);
    for (auto _ : state) {
        table.Build();
        benchmark::DoNotOptimize(table.index_table);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 65536);
    // Same table as the reference, or the figures mean nothing.
    std::vector<uint8_t> index(65536);
    std::vector<uint32_t> distance(65536);
    ScalarBuild(table.entries, index.data(), distance.data());
    if (std::memcmp(index.data(), table.index_table, 65536) != 0) state.SkipWithError("tables differ");
}
BENCHMARK(BM_LookupTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace

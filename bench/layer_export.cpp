// Export of all layers and the layer catalogue for a 2048 x 2048 document of
// 8 layers, against a plain write of the same bytes (one file per layer, and
// one file of the catalogue's size) through the same replacement files.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/layer_export.h"
#include "qlrules/replacement_file.h"

namespace {

// Times four jobs that share one document and one scratch folder, both built by scene() on first
// use and removed at program exit. The benchmarks come in pairs: a real export, then a plain write
// whose byte count is worked out from the same constants. Each one asks ok() first and skips with
// an error if setup stopped early. Later iterations write over the files of earlier ones, so the
// folder does not grow with the iteration count.
constexpr int kSide = 2048;
constexpr int kLayers = 8;
constexpr int kRows = 3;

struct Scene {
    ImageDocument* d = nullptr;
    std::string folder;
    std::vector<uint8_t> layer_bytes;

    Scene() {
        char pattern[] = "/tmp/ql-bench-export-XXXXXX";
        if (char* made = mkdtemp(pattern)) folder = std::string(made) + "/";
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        // Starts at 1 because ok() expects kLayers in total and the blank document already brings
        // one.
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        int n = 0;
        // The layers form a ring: the walk skips the head and ends on coming back to it.
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n)
            for (int y = 0; y < kSide; ++y) {
                BYTE* row = SurfaceRow(node->layer->image, y);
                // n makes the layers differ, and the cast wraps at 256: x = 300, y = 0, n = 1
                // gives 301, stored as 45.
                for (int x = 0; x < kSide; ++x) row[x] = static_cast<BYTE>((x ^ y) + n);
            }
        // One byte per pixel plus 1078, so 4,195,382 bytes for each plain file.
        layer_bytes.assign(size_t(kSide) * kSide + 1078, 7);
    }
    ~Scene() {
        DocumentDelete(d, 1);
        if (!folder.empty()) {
            // Covers numbers 0 to 9, wider than the eight files of either kind; removing a name
            // that does not exist merely fails.
            for (int k = 0; k < kLayers + 2; ++k) {
                std::remove((folder + "L" + std::to_string(k) + ".bmp").c_str());
                std::remove((folder + "plain" + std::to_string(k) + ".bmp").c_str());
            }
            std::remove((folder + "sheet.bmp").c_str());
            std::remove((folder + "plain_sheet.bmp").c_str());
            // rmdir takes only an empty folder, so the files have to go first.
            rmdir(folder.c_str());
        }
    }
    bool ok() const { return d && d->layer_count == kLayers && !folder.empty(); }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_ExportAllLayers(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    // Names are made once, outside the timed loop, so only the writing is measured.
    const std::vector<std::string> names = ExportFileNames(s.d, s.folder, false, "L", 1);
    for (auto _ : state)
        if (!WriteLayerFiles(s.d, names, false)) return state.SkipWithError("export failed");
    state.SetBytesProcessed(state.iterations() * int64_t(s.layer_bytes.size()) * kLayers);
}
BENCHMARK(BM_ExportAllLayers)->Unit(benchmark::kMillisecond);

// The reference for the export: the same number of files of the same size.
void BM_PlainWriteOfLayerFiles(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    for (auto _ : state)
        for (int k = 0; k < kLayers; ++k) {
            const std::string path = s.folder + "plain" + std::to_string(k) + ".bmp";
            if (!qlrules::WriteBytesReplacing(path.c_str(), s.layer_bytes.data(), s.layer_bytes.size()))
                return state.SkipWithError("write failed");
        }
    state.SetBytesProcessed(state.iterations() * int64_t(s.layer_bytes.size()) * kLayers);
}
BENCHMARK(BM_PlainWriteOfLayerFiles)->Unit(benchmark::kMillisecond);

void BM_Catalogue(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    const std::string path = s.folder + "sheet.bmp";
    for (auto _ : state)
        if (!WriteCatalogue(s.d, path.c_str(), kRows)) return state.SkipWithError("catalogue failed");
}
BENCHMARK(BM_Catalogue)->Unit(benchmark::kMillisecond);

// The reference for the catalogue: one file of the catalogue's size.
void BM_PlainWriteOfCatalogueBytes(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    const CatalogueGrid grid = CatalogueLayout(kLayers, kRows);
    // The size follows the grid: 3 columns by 3 rows, for instance, would need 9 * 4,194,304 +
    // 1078 = 37,749,814 bytes.
    const std::vector<uint8_t> bytes(size_t(grid.columns) * kSide * size_t(grid.rows) * kSide + 1078, 3);
    const std::string path = s.folder + "plain_sheet.bmp";
    for (auto _ : state)
        if (!qlrules::WriteBytesReplacing(path.c_str(), bytes.data(), bytes.size()))
            return state.SkipWithError("write failed");
}
BENCHMARK(BM_PlainWriteOfCatalogueBytes)->Unit(benchmark::kMillisecond);

}  // namespace

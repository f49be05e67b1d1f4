// Saving and loading a 2048 x 2048 document of 8 layers in the native file,
// beside a plain copy of the same number of bytes through the same calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/qlx_file.h"

namespace {

// Measures saving and loading separately, each on a document from make_document() and a scratch
// file that is removed afterwards. Building the document stays outside the timed loops. The plain
// copy is registered first, so its figure is printed ahead of the two it is compared with.
constexpr int kSide = 2048;
constexpr int kLayers = 8;

// Answers OK at once, so that a message box during loading cannot hold up the run.
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }

// The process id keeps two runs at the same time from sharing a file.
std::string scratch(const char* name) { return std::string("/tmp/qlbench_") + std::to_string(getpid()) + name; }

// The caller owns the result and frees it with DocumentDelete.
ImageDocument* make_document() {
    ImageDocument* d = DocumentCreate();
    DocumentInitBlank(d, kSide, kSide);
    for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
    int n = 0;
    // n shifts the pattern from layer to layer. Pixel x = 83, y = 2 lies in block 5, 0: with n = 0
    // the sum 5 divides by 5 and gives (83 ^ 2) & 15 = 1, while n = 1 gives 255.
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n) {
        BYTE* bits = node->layer->image->bits;
        // Pixel-art content: flat areas with some detail.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                bits[static_cast<size_t>(y) * kSide + x] =
                    static_cast<BYTE>(((x / 16 + y / 16 + n) % 5 == 0) ? (x ^ y) & 15 : 255);
    }
    return d;
}

void BM_SaveQlx(benchmark::State& state) {
    ImageDocument* d = make_document();
    std::string path = scratch("_save.qlx");
    for (auto _ : state) {
        if (!SaveQlxFile(path.c_str(), d)) state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
    DocumentDelete(d, 1);
}

void BM_LoadQlx(benchmark::State& state) {
    QlSetMessageBoxHandler(quiet_box, nullptr);
    ImageDocument* d = make_document();
    std::string path = scratch("_load.qlx");
    SaveQlxFile(path.c_str(), d);
    DocumentDelete(d, 1);
    for (auto _ : state) {
        // Creating and deleting the document are timed along with the load, as every pass needs a
        // fresh one.
        ImageDocument* loaded = DocumentCreate();
        if (!LoadQlxFile(path.c_str(), loaded)) state.SkipWithError("load failed");
        DocumentDelete(loaded, 1);
    }
    std::remove(path.c_str());
}

// The reference: the raw layer bytes written and read back as one file.
void BM_PlainFileCopy(benchmark::State& state) {
    // 67,108,864 bytes in all, which fits the DWORD counts below.
    std::vector<BYTE> bytes(static_cast<size_t>(kSide) * kSide * kLayers * 2, 7);
    std::string path = scratch("_plain.bin");
    for (auto _ : state) {
        HANDLE out = CreateReplacementFileA(path.c_str());
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr);
        CommitReplacementFile(out, TRUE);
        HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        // Reads back into the same buffer, so no allocation is timed.
        ReadFile(in, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        CloseHandle(in);
    }
    std::remove(path.c_str());
}

BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveQlx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadQlx)->Unit(benchmark::kMillisecond);

}  // namespace

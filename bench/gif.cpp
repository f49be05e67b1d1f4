// GIF encoding and decoding of a 1024 x 1024 8-bit image: the engine beside
// giflib, in the same run, both through a file in memory.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumo32.h"

namespace {

// Encodes and decodes one generated picture with two GIF implementations and compares their speed.
// The picture is held twice, as a bottom-up DIB for the engine and as top-down rows for giflib,
// with the same colours. Files live in a MemoryFile, which the engine opens by path and giflib
// through a duplicated descriptor. A failed check aborts the program, so no figure comes from a
// broken run.
constexpr int kSide = 1024;

// A painting-like image: flat tiles, gradients, a dithered band and a noisy
// quarter, with a 256-entry table.
struct TestImage {
    std::vector<uint8_t> block;   // header, table, bottom-up rows
    std::vector<uint8_t> rows;    // top row first, for giflib
    TestImage() : block(kLumoHeaderBytes + size_t(kSide) * kSide), rows(size_t(kSide) * kSide) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = kSide;
        h.biHeight = kSide;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biClrUsed = 256;
        std::memcpy(block.data(), &h, sizeof h);
        auto* table = reinterpret_cast<RGBQUAD*>(block.data() + 40);
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        uint32_t seed = 1;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint8_t v;
                // With x = 40 and y = 70 the tile is column 1, row 2, and its index is 7 + 26 =
                // 33.
                if (y < kSide / 4) v = uint8_t(((x / 32) * 7 + (y / 32) * 13) & 255);            // tiles
                else if (y < kSide / 2) v = uint8_t((x + y) / 8);                                // gradient
                else if (y < 3 * kSide / 4) v = uint8_t(((x ^ y) & 3) == 0 ? 40 : 41 + (x / 64)); // dither
                else {
                    seed = seed * 1103515245u + 12345u;
                    // The mask binds only to the second choice: the left half gets all 256 values,
                    // the right half just 0 to 15, so it packs better.
                    v = uint8_t(x < kSide / 2 ? (seed >> 16) : (seed >> 20) & 15);                // noise
                }
                rows[size_t(y) * kSide + size_t(x)] = v;
                // The same pixel with the rows mirrored: y = 0 lands in row 1023 of the block.
                // Both copies must change together, or the two encoders would no longer get the
                // same picture.
                block[kLumoHeaderBytes + size_t(kSide - 1 - y) * kSide + size_t(x)] = v;
            }
        }
    }
    // Points into block, which keeps ownership; the pointer must not be passed to _LumoDestroyDIB.
    LumoInfo info() { return reinterpret_cast<LumoInfo>(block.data()); }
    LumoBits bits() { return block.data() + kLumoHeaderBytes; }
};

TestImage& image() {
    static TestImage i;
    return i;
}

// A file in memory, reachable by path and by descriptor.
struct MemoryFile {
    // Must stay declared before path, because members are initialised in that order and path is
    // made from the descriptor's number.
    int fd = memfd_create("gif_bench", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ~MemoryFile() { close(fd); }
    void clear() {
        // Truncating does not move the file offset. Without the seek, giflib would start writing
        // at the old end and leave a gap of zeros in front.
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    }
};

void engine_write(const std::string& path) {
    // The file behind the path already exists, and OPEN_EXISTING does not shorten it, so a caller
    // that reuses a file has to call clear() first.
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (_LumoSaveGIFHandle(out, image().info(), image().bits(), 8, 0, -1, nullptr) != 1) std::abort();
    CloseHandle(out);
}

ColorMapObject* giflib_map() {
    GifColorType colours[256];
    auto* table = reinterpret_cast<RGBQUAD*>(image().block.data() + 40);
    // RGBQUAD stores blue first and giflib's colour red first, so the channels are copied by name.
    // GifMakeMapObject makes its own copy, which lets the array be local.
    for (int i = 0; i < 256; ++i) colours[i] = GifColorType{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
    return GifMakeMapObject(256, colours);
}

void giflib_write(int fd) {
    int error = 0;
    // EGifCloseFile closes the descriptor it was given. The duplicate takes that, and the
    // MemoryFile stays open for the next iteration.
    GifFileType* gif = EGifOpenFileHandle(dup(fd), &error);
    ColorMapObject* map = giflib_map();
    if (!gif || EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr) != GIF_OK)
        std::abort();
    for (int y = 0; y < kSide; ++y)
        if (EGifPutLine(gif, &image().rows[size_t(y) * kSide], kSide) != GIF_OK) std::abort();
    if (EGifCloseFile(gif, &error) != GIF_OK) std::abort();
    // giflib keeps its own copy of the map, so this one is still the caller's to free.
    GifFreeMapObject(map);
}

void BM_EncodeEngine(benchmark::State& state) {
    MemoryFile file;
    for (auto _ : state) {
        file.clear();
        engine_write(file.path);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
    // The end position is the size of the file left by the last iteration.
    state.counters["file_bytes"] = double(lseek(file.fd, 0, SEEK_END));
}

void BM_EncodeGiflib(benchmark::State& state) {
    MemoryFile file;
    for (auto _ : state) {
        file.clear();
        giflib_write(file.fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.counters["file_bytes"] = double(lseek(file.fd, 0, SEEK_END));
}

// Both decoders read the same file, written once by the engine.
void BM_DecodeEngine(benchmark::State& state) {
    MemoryFile file;
    engine_write(file.path);
    {
        // Once, outside the timing: the decoded image is the source.
        LumoInfo decoded = _LumoOpenGIF(file.path.c_str());
        // Both sides are bottom-up, so the pixel bytes can be compared directly, without regard to
        // the header or the colours.
        if (!decoded || std::memcmp(reinterpret_cast<BYTE*>(decoded) + kLumoHeaderBytes, image().bits(),
                                    size_t(kSide) * kSide) != 0)
            std::abort();
        _LumoDestroyDIB(decoded);
    }
    for (auto _ : state) {
        // Opening by path gives a new handle that starts at byte 0, so no rewind is needed;
        // opening and closing count in the time.
        HANDLE in = CreateFileA(file.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        LumoInfo decoded = _LumoOpenGIFHandle(in);
        CloseHandle(in);
        if (!decoded) std::abort();
        benchmark::DoNotOptimize(decoded);
        _LumoDestroyDIB(decoded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_DecodeGiflib(benchmark::State& state) {
    MemoryFile file;
    engine_write(file.path);
    for (auto _ : state) {
        // A duplicated descriptor shares its offset with the original, so the previous iteration
        // left it after the data it read. Without the rewind the next decode would find no header.
        lseek(file.fd, 0, SEEK_SET);
        int error = 0;
        GifFileType* gif = DGifOpenFileHandle(dup(file.fd), &error);
        // DGifSlurp decodes every image of the file into memory, so the pixels are complete at
        // this point.
        if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        // Frees the decoded images and closes the duplicate; file.fd remains open.
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_EncodeEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGiflib)->Unit(benchmark::kMillisecond);

// The MAG and TIM codecs of the format plug-ins on a 2048 x 2048 8-bit
// pixel-art picture, against zlib and memcpy of the same bytes in one run:
//   MagEncode/<colours> beside ZlibCompress (level 1) of the pixel bytes;
//   MagDecode/<colours> (the outside viewer plug-in's GetPicture on the file
//   in memory) beside ZlibUncompress of the level-1 stream;
//   TimLoad (the TIM loader on a file) beside MemcpyPixels.
// "file_bytes" is the size of the file or stream made or read.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// The MAG saver's encoder, the very code of the plug-in.
#include "../plugins/formats/Scrollmark/scrollmark.cpp"

namespace {

// Times a picture encoder, a plug-in decoder and a file loader against general-purpose work on the
// same generated bytes. The source picture sits behind picture(), and mag_file(), zlib1_stream()
// and tim_file() derive their inputs from it, each kept in a function static. Every benchmark
// fetches its input before its timed loop, so building it stays out of the measurement. All of
// them count kPixels bytes per iteration, whatever the size of the file, which makes the
// throughput figures comparable. A failure that is checked ends that one benchmark through
// SkipWithError and leaves the others to run.
constexpr int kSide = 2048;
constexpr size_t kPixels = size_t(kSide) * kSide;

// Tiles of a few colours, sprites with outlines, dithered areas; indexes
// below 32, so that the 16-colour form keeps the same shapes.
std::vector<uint8_t> pixel_art() {
    // The fixed seed gives the same picture on every call and every run, so both colour forms
    // start from identical pixels. Adding or reordering a draw from rng changes everything drawn
    // after it, and with it the file sizes.
    std::mt19937 rng(2024);
    std::vector<uint8_t> image(kPixels);
    uint8_t tiles[8][16][16];
    for (auto& tile : tiles) {
        const uint8_t a = uint8_t(rng() % 32), b = uint8_t(rng() % 32);
        const int kind = int(rng() % 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                tile[y][x] = kind == 0   ? a
                             : kind == 1 ? ((x + y) & 1 ? a : b)
                             : kind == 2 ? (y < 8 ? a : b)
                                         : (x == 0 || y == 0 ? b : a);
    }
    for (int ty = 0; ty < kSide / 16; ++ty)
        for (int tx = 0; tx < kSide / 16; ++tx) {
            const int t = int(rng() % 8);
            // Copies one 16-pixel tile row. For ty = 1 and y = 2 the target is image row 18, at
            // byte 18 * 2048 + tx * 16.
            for (int y = 0; y < 16; ++y) std::memcpy(&image[size_t(ty * 16 + y) * kSide + tx * 16], tiles[t][y], 16);
        }
    for (int s = 0; s < 400; ++s) {   // sprites: filled discs with an outline
        const int cx = int(rng() % kSide), cy = int(rng() % kSide), r = 8 + int(rng() % 40);
        const uint8_t fill = uint8_t(rng() % 32);
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                // Centres may lie at the very edge and the radius reaches 47, so part of a disc
                // can fall outside the picture; those pixels must be dropped before the index is
                // formed.
                if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // Squared distances avoid a root. With r = 8, d from 49 to 64 is the outline in
                // index 0, d below 49 takes the fill, and anything above 64 keeps the tile
                // underneath.
                if (d <= r * r) image[size_t(y) * kSide + x] = d >= (r - 1) * (r - 1) ? 0 : fill;
            }
    }
    return image;
}

// The picture as the host hands it to a saver: header, 256 colours, rows
// bottom-up (the width is a multiple of 4, so rows are unpadded).
struct Picture {
    // A 40-byte header followed by 256 four-byte colours. It starts zeroed, so the header fields
    // not set below mean an uncompressed image with a full colour table.
    std::vector<uint8_t> info = std::vector<uint8_t>(40 + 256 * 4, 0);
    std::vector<uint8_t> bits;
    Picture(bool sixteen) {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        h->biSize = 40;
        h->biWidth = kSide;
        h->biHeight = kSide;
        h->biPlanes = 1;
        h->biBitCount = 8;
        for (int i = 0; i < 256; ++i) {
            // Colours are stored blue, green, red, reserved. The products wrap at 256: entry 40
            // gets blue 280 - 256 = 24, green 520 - 512 = 8 and red 1160 - 1024 = 136. Odd factors
            // keep each channel different for all 256 entries.
            info[40 + 4 * i] = uint8_t(i * 7);
            info[41 + 4 * i] = uint8_t(i * 13);
            info[42 + 4 * i] = uint8_t(i * 29);
        }
        bits = pixel_art();
        // Keeps the low four bits, so index 21 becomes 5 and every pixel fits a 16-colour table.
        // The 256-entry header is left as it is.
        if (sixteen)
            for (uint8_t& b : bits) b &= 15;
    }
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(info.data()); }
};
const Picture& picture(bool sixteen) {
    // Both forms are built together on the first call and live until the program ends, so
    // references into them stay valid for every benchmark.
    static const Picture colours16(true), colours256(false);
    return sixteen ? colours16 : colours256;
}

const std::vector<uint8_t>& mag_file(bool sixteen) {
    // Slot 0 holds the 256-colour file and slot 1 the 16-colour one. The third argument of
    // encode_mag is true for 256 colours, just as MagEncode passes !sixteen.
    static const std::vector<uint8_t> files[2] = {
        encode_mag(picture(false).header(), picture(false).bits.data(), true, "Quillet User", "sample"),
        encode_mag(picture(true).header(), picture(true).bits.data(), false, "Quillet User", "sample")};
    return files[sixteen ? 1 : 0];
}

const std::vector<uint8_t>& zlib1_stream() {
    static const std::vector<uint8_t> stream = [] {
        const std::vector<uint8_t>& in = picture(false).bits;
        // Goes in as the capacity, the worst case given by compressBound, and comes back as the
        // real length, to which the buffer is then cut. A failure yields an empty vector, which
        // ZlibUncompress tests for.
        uLongf size = compressBound(uLong(in.size()));
        std::vector<uint8_t> out(size);
        if (compress2(out.data(), &size, in.data(), uLong(in.size()), 1) != Z_OK) return std::vector<uint8_t>();
        out.resize(size);
        return out;
    }();
    return stream;
}

// Argument: 16 or 256 colours.
void MagEncode(benchmark::State& state) {
    const bool sixteen = state.range(0) == 16;
    const Picture& p = picture(sixteen);
    size_t size = 0;
    for (auto _ : state) {
        // The vector is created and destroyed in each iteration, so its allocation is part of the
        // measured time.
        std::vector<uint8_t> file = encode_mag(p.header(), p.bits.data(), !sixteen, "Quillet User", "sample");
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(MagEncode)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void ZlibCompress(benchmark::State& state) {
    const std::vector<uint8_t>& in = picture(false).bits;
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    uLongf size = 0;
    for (auto _ : state) {
        // compress2 overwrites size with the compressed length. Without this reset the second
        // iteration would offer only that length as the capacity.
        size = uLongf(out.size());
        if (compress2(out.data(), &size, in.data(), uLong(in.size()), 1) != Z_OK)
            return state.SkipWithError("zlib failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(ZlibCompress)->Unit(benchmark::kMillisecond);

using GetPictureProc = int (*)(const char*, long, unsigned, HLOCAL*, HLOCAL*, void*, long);

// Argument: 16 or 256 colours.
void MagDecode(benchmark::State& state) {
    // Loaded once for both arguments and kept for the life of the process. If GetPicture is not
    // found, the run stops before anything is called through a null pointer.
    static HMODULE viewer = LoadLibraryA("ifmag.spi");
    auto get = reinterpret_cast<GetPictureProc>(reinterpret_cast<void*>(GetProcAddress(viewer, "GetPicture")));
    if (!get) return state.SkipWithError("ifmag.spi not found beside the program");
    const std::vector<uint8_t>& file = mag_file(state.range(0) == 16);
    for (auto _ : state) {
        HLOCAL info = nullptr, pixels = nullptr;
        // Zero is the success code. The plug-in hands over two local blocks which the caller owns;
        // freeing them inside the loop keeps memory from growing by a whole picture per iteration.
        if (get(reinterpret_cast<const char*>(file.data()), long(file.size()), 1, &info, &pixels, nullptr, 0) != 0)
            return state.SkipWithError("GetPicture failed");
        benchmark::DoNotOptimize(pixels);
        LocalFree(info);
        LocalFree(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(MagDecode)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void ZlibUncompress(benchmark::State& state) {
    const std::vector<uint8_t>& in = zlib1_stream();
    if (in.empty()) return state.SkipWithError("zlib failed");
    std::vector<uint8_t> out(kPixels);
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        // The length is compared as well as the status, because a stream that unpacks to fewer
        // bytes would return Z_OK and still not be the same work.
        if (uncompress(out.data(), &size, in.data(), uLong(in.size())) != Z_OK || size != kPixels)
            return state.SkipWithError("zlib failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
    state.counters["file_bytes"] = double(in.size());
}
BENCHMARK(ZlibUncompress)->Unit(benchmark::kMillisecond);

// An 8-bit TIM file of the picture in a scratch folder, removed at exit.
struct ScratchTim {
    // Both stay empty until their step has succeeded. An empty path is how TimLoad learns that
    // there is no file to read.
    std::string folder, path;
    ScratchTim() {
        char name[] = "/tmp/ql_bench_formats_XXXXXX";
        if (!::mkdtemp(name)) return;
        folder = name;
        std::vector<uint8_t> b;
        // Writes the low byte first: 0x1234 becomes 34 12. u32 builds on it with the low half
        // first, whatever the byte order of the machine.
        auto u16 = [&](uint32_t v) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        u32(0x10);
        u32(9);   // 8-bit with a colour table
        // The block length counts itself: 4 bytes of length, 8 bytes for the four position and
        // size values, then 256 colours of 2 bytes.
        u32(12 + 512);
        for (uint32_t v : {0u, 480u, 256u, 1u}) u16(v);
        for (uint32_t i = 0; i < 256; ++i) u16((i * 127) & 0x7FFF);
        u32(12 + uint32_t(kPixels));
        // Position, width and height of the pixel block. The width is counted in 16-bit units, so
        // 2048 one-byte pixels give 1024.
        for (uint32_t v : {640u, 0u, uint32_t(kSide / 2), uint32_t(kSide)}) u16(v);
        const std::vector<uint8_t>& bits = picture(false).bits;
        // The index is signed so that the loop can end by passing below row 0.
        for (long y = kSide - 1; y >= 0; --y)   // top row first
            b.insert(b.end(), bits.begin() + y * kSide, bits.begin() + (y + 1) * kSide);
        const std::string file = folder + "/picture.tim";
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return;
        const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
        // The close comes first in the test, so it happens even after a short write; it also
        // flushes the buffer, and a full disk may show up only here.
        if (std::fclose(f) == 0 && ok) path = file;
    }
    ~ScratchTim() {
        // rmdir removes only an empty folder, so the file has to go first.
        if (!path.empty()) std::remove(path.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};
const std::string& tim_file() {
    static const ScratchTim scratch;
    return scratch.path;
}

void TimLoad(benchmark::State& state) {
    static HMODULE loader = LoadLibraryA("Clutread.so");
    auto decode = reinterpret_cast<QLDecodeProc>(reinterpret_cast<void*>(GetProcAddress(loader, QL_EXPORT_DECODE)));
    if (!decode) return state.SkipWithError("Clutread.so not found beside the program");
    if (tim_file().empty()) return state.SkipWithError("no scratch TIM file");
    for (auto _ : state) {
        PluginImageSet set{};
        // The loader receives a zeroed structure that carries its own size, so size must be set
        // before the call.
        set.size = sizeof set;
        if (!decode(tim_file().c_str(), &set)) return state.SkipWithError("the TIM loader failed");
        benchmark::DoNotOptimize(set.bits[0]);
        // The header block is reached through the headers array, so it is released before that
        // array.
        GlobalFree(set.headers[0]);
        GlobalFree(set.headers);
        GlobalFree(set.bits);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(TimLoad)->Unit(benchmark::kMillisecond);

// The reference of the TIM loader: memcpy of the pixel bytes.
void MemcpyPixels(benchmark::State& state) {
    const std::vector<uint8_t>& in = picture(false).bits;
    std::vector<uint8_t> out(kPixels);
    for (auto _ : state) {
        // Same byte count and same source as the loader's pixels, without any parsing or file
        // access.
        std::memcpy(out.data(), in.data(), kPixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(MemcpyPixels)->Unit(benchmark::kMillisecond);

}  // namespace

// Inflate and deflate of PNG image data beside zlib, in one run: a 2048 x
// 2048 8-bit image with pixel-art content, as PNG rows (filter byte 0 and
// 2,048 indexes), moved row by row as the PNG codec does.
//   Inflate/*: zlib's level-6 stream decoded by our inflater and by zlib.
//   Deflate/*: our writer (one fixed-Huffman block, nearest-first matches
//   within 256 bytes) beside zlib at levels 6 and 1; "compressed" is the
//   size of the stream made.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/io/file_stream.h"
#include "files/deflate.h"

namespace {

// Makes one synthetic indexed image in PNG row form and times packing and unpacking it row by row,
// with the program's codec and with zlib. The rows and the level-6 stream are each built once and
// kept, and every benchmark fetches them before its loop, so making them is not timed. Both
// inflaters read the same stream and both deflaters the same rows. All rates count unpacked bytes,
// which keeps them comparable whatever the packed size.
constexpr int kSide = 2048;
constexpr size_t kRow = kSide + 1;

// Tiles of a few colours, sprites with outlines, dithered areas.
std::vector<uint8_t> PixelArtRows() {
    // A fixed seed, with plain remainders in place of library distributions, gives the same image
    // on every platform, so sizes and times can be compared between runs.
    std::mt19937 rng(2024);
    std::vector<uint8_t> image(size_t(kSide) * kSide);
    uint8_t tiles[8][16][16];
    for (auto& tile : tiles) {
        uint8_t a = uint8_t(rng() % 32), b = uint8_t(rng() % 32);
        // Kind 0 is a flat tile, 1 a checkerboard, 2 two halves one above the other, and 3 a tile
        // with its top row and left column in the second colour.
        int kind = int(rng() % 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                tile[y][x] = kind == 0 ? a : kind == 1 ? ((x + y) & 1 ? a : b) : kind == 2 ? (y < 8 ? a : b)
                                                                                      : (x == 0 || y == 0 ? b : a);
    }
    for (int ty = 0; ty < kSide / 16; ++ty) {
        for (int tx = 0; tx < kSide / 16; ++tx) {
            int t = int(rng() % 8);
            for (int y = 0; y < 16; ++y)
                std::memcpy(&image[size_t(ty * 16 + y) * kSide + tx * 16], tiles[t][y], 16);
        }
    }
    // Sprites are 8 to 63 pixels a side and later ones cover earlier ones. The origin is drawn
    // below kSide - w, so none needs clipping: at w = 63 the largest x0 is 1984 and the last
    // column 2046.
    for (int s = 0; s < 600; ++s) {
        int w = 8 + int(rng() % 56), h = 8 + int(rng() % 56);
        int x0 = int(rng() % (kSide - w)), y0 = int(rng() % (kSide - h));
        // The fill is at most 231, so shade = fill + 1 cannot wrap, and neither can equal an
        // outline, which stays below 32.
        uint8_t fill = uint8_t(32 + rng() % 200), outline = uint8_t(rng() % 32), shade = uint8_t(fill + 1);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t v = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? outline
                            : (y > h / 2 && ((x + y) & 1))                  ? shade
                                                                            : fill;
                image[size_t(y0 + y) * kSide + x0 + x] = v;
            }
        }
    }
    std::vector<uint8_t> rows;
    rows.reserve(kRow * kSide);
    for (int y = 0; y < kSide; ++y) {
        // Filter byte 0 marks the row as unfiltered, so the indexes follow unchanged.
        rows.push_back(0);
        rows.insert(rows.end(), image.begin() + size_t(y) * kSide, image.begin() + size_t(y + 1) * kSide);
    }
    return rows;
}

const std::vector<uint8_t>& Rows() {
    static const std::vector<uint8_t> rows = PixelArtRows();
    return rows;
}

std::vector<uint8_t> ZlibStream(int level) {
    const auto& in = Rows();
    // On entry to compress2 n is the room available, on return the bytes written; the resize then
    // cuts the buffer to the real stream.
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, in.data(), uLong(in.size()), level);
    out.resize(n);
    return out;
}

const std::vector<uint8_t>& Level6() {
    static const std::vector<uint8_t> z = ZlibStream(6);
    return z;
}

// Bytes in memory as a stream, read or written.
class MemoryBytes : public RawStream {
public:
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    // Near the end it hands over what is left, and after that 0 bytes. Since at moves only by the
    // clamped count, it cannot pass source_size and the subtraction cannot wrap.
    uint32_t Read(void* buffer, uint32_t count) override {
        size_t k = std::min<size_t>(count, source_size - at);
        std::memcpy(buffer, source + at, k);
        at += k;
        return uint32_t(k);
    }
    // Past the end this gives 0, which a caller cannot tell from a real zero byte.
    uint8_t ReadByte() override {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint32_t Write(const void* buffer, uint32_t count) override {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        out.insert(out.end(), p, p + count);
        return count;
    }
    uint32_t WriteByte(uint8_t b) override { return Write(&b, 1); }
    // The request is ignored and the position stays put, so this stream serves only strictly
    // sequential use.
    int Seek(int32_t, int) override { return 0; }

    // Borrowed, not copied: the bytes must outlive the reading. Level6() qualifies, being static.
    const uint8_t* source = nullptr;
    size_t source_size = 0;
    size_t at = 0;
    std::vector<uint8_t> out;
};

void Inflate_Ours(benchmark::State& state) {
    const auto& z = Level6();
    std::vector<uint8_t> row(kRow);
    for (auto _ : state) {
        // A fresh stream and codec in each pass start decoding from the first byte again.
        auto* mem = new MemoryBytes;
        mem->source = z.data();
        mem->source_size = z.size();
        StreamFilter stream(mem);
        DeflateCodec codec(&stream);
        for (int y = 0; y < kSide; ++y) {
            // One buffer takes every row in turn, and a count below 2,049 means the stream ended
            // early.
            if (codec.Inflate(row.data(), kRow) != kRow) state.SkipWithError("short stream");
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Rows().size()));
}

void Inflate_Zlib(benchmark::State& state) {
    const auto& z = Level6();
    std::vector<uint8_t> row(kRow);
    for (auto _ : state) {
        // Zeroed fields make zlib use its own allocator; inflateInit reads them, so they must be
        // set before the call.
        z_stream s{};
        inflateInit(&s);
        s.next_in = const_cast<Bytef*>(z.data());
        s.avail_in = uInt(z.size());
        for (int y = 0; y < kSide; ++y) {
            s.next_out = row.data();
            s.avail_out = uInt(kRow);
            // Inflate stops when the row is full and carries on from there at the next call.
            int r = inflate(&s, Z_NO_FLUSH);
            // The last row may end with either code, depending on whether the stream's trailer has
            // been read by then; a row left partly empty counts as a failure.
            if ((r != Z_OK && r != Z_STREAM_END) || s.avail_out != 0) state.SkipWithError("zlib failed");
        }
        inflateEnd(&s);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Rows().size()));
}

void Deflate_Ours(benchmark::State& state) {
    const auto& in = Rows();
    size_t size = 0;
    for (auto _ : state) {
        auto* mem = new MemoryBytes;
        mem->out.reserve(in.size() / 4);
        StreamFilter stream(mem);
        DeflateCodec codec(&stream, 256);
        // The order matters: the stream is started, then the block mode set, and only then are
        // rows written.
        codec.StartStream();
        codec.SetBlockMode(2, 1);
        for (int y = 0; y < kSide; ++y) codec.Write(in.data() + size_t(y) * kRow, kRow);
        codec.SetBlockMode(0, 0);
        // Taken after the closing SetBlockMode call, so that anything it sends out is counted, and
        // while the stream objects are still in scope.
        size = mem->out.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["compressed"] = double(size);
}

void Deflate_Zlib(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto& in = Rows();
    // Room for the worst case, so deflate never runs out of output and takes in each row whole in
    // one call.
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    size_t size = 0;
    for (auto _ : state) {
        z_stream s{};
        deflateInit(&s, level);
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        for (int y = 0; y < kSide; ++y) {
            s.next_in = const_cast<Bytef*>(in.data() + size_t(y) * kRow);
            s.avail_in = uInt(kRow);
            // Only the last row asks for Z_FINISH, which flushes what zlib holds back and ends the
            // stream; finishing earlier would shut out the remaining rows.
            deflate(&s, y == kSide - 1 ? Z_FINISH : Z_NO_FLUSH);
        }
        size = s.total_out;
        deflateEnd(&s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["compressed"] = double(size);
}

}  // namespace

BENCHMARK(Inflate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Inflate_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(Deflate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Deflate_Zlib)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);

// Helpers of the image-block and BMP tests: an owner for engine blocks, a
// builder of BMP files byte by byte, and reading a file through the engine.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lumo32.h"
#include "testutil.h"

namespace dibtest {

// Owns a block made by the engine.
class Dib {
public:
    explicit Dib(LumoInfo info = nullptr) : info_(info) {}
    ~Dib() {
        if (info_) _LumoDestroyDIB(info_);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    Dib(Dib&& other) noexcept : info_(other.info_) { other.info_ = nullptr; }

    LumoInfo info() const { return info_; }
    explicit operator bool() const { return info_ != nullptr; }
    LumoBits bits() const { return reinterpret_cast<BYTE*>(info_) + kLumoHeaderBytes; }
    int32_t width() const { return info_->biWidth; }
    int32_t height() const { return info_->biHeight < 0 ? -info_->biHeight : info_->biHeight; }
    int64_t stride() const { return (int64_t(width()) + 3) & ~int64_t(3); }
    BYTE& at(int32_t x, int32_t y) const {
        const int64_t row = info_->biHeight < 0 ? y : height() - 1 - y;
        return bits()[row * stride() + x];
    }
    RGBQUAD& colour(int index) const {
        return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info_) + info_->biSize)[index];
    }
    // Pixels from the top row down.
    std::vector<std::vector<uint8_t>> rows() const {
        std::vector<std::vector<uint8_t>> out(height());
        for (int32_t y = 0; y < height(); ++y)
            for (int32_t x = 0; x < width(); ++x) out[y].push_back(at(x, y));
        return out;
    }

private:
    LumoInfo info_;
};

inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (uint32_t(v[at + 3]) << 24);
}

// A BMP file described field by field; bytes() lays it out.
struct BmpLayout {
    int32_t width = 4;
    int32_t height = 2;          // < 0: rows stored top first
    int bits = 8;
    uint32_t compression = BI_RGB;
    uint32_t header_size = 40;   // 40, 108, 124 ...
    uint32_t clr_used = 0;       // the field
    int table_entries = -1;      // entries stored; -1: clr_used, or 2^bits when 0
    int gap = 0;                 // bytes between the table and the pixels
    int64_t off_bits = -1;       // the field; -1: where the pixels start
    std::vector<std::vector<uint8_t>> pixels;   // top row first; empty: x + y pattern
    std::vector<uint8_t> rle;    // compressed pixels instead of rows

    uint8_t pixel(int32_t x, int32_t y) const {
        if (!pixels.empty()) return pixels[y][x];
        return uint8_t((x * 3 + y * 5) % (1 << (bits > 8 ? 8 : bits)));
    }
    int entries() const {
        if (table_entries >= 0) return table_entries;
        return clr_used ? int(clr_used) : (1 << bits);
    }
    // Entry i of the stored table: distinct, non-zero reserved byte kept as written.
    static RGBQUAD entry(int i) { return RGBQUAD{uint8_t(i * 7 + 1), uint8_t(i * 3 + 2), uint8_t(255 - i), 0}; }

    std::vector<uint8_t> bytes() const {
        const int32_t rows = height < 0 ? -height : height;
        const int64_t row_bytes = ((int64_t(width) * bits + 31) / 32) * 4;
        const size_t table_at = 14 + header_size;
        const size_t pixels_at = table_at + size_t(entries()) * 4 + gap;
        std::vector<uint8_t> out(pixels_at, 0);
        out[0] = 'B';
        out[1] = 'M';
        put32(out, 10, off_bits >= 0 ? uint32_t(off_bits) : uint32_t(pixels_at));
        put32(out, 14, header_size);
        put32(out, 18, uint32_t(width));
        put32(out, 22, uint32_t(height));
        put16(out, 26, 1);
        put16(out, 28, uint32_t(bits));
        put32(out, 30, compression);
        put32(out, 46, clr_used);
        for (int i = 0; i < entries(); ++i) {
            RGBQUAD e = entry(i);
            std::memcpy(&out[table_at + size_t(i) * 4], &e, 4);
        }
        if (!rle.empty()) {
            out.insert(out.end(), rle.begin(), rle.end());
        } else {
            for (int32_t r = 0; r < rows; ++r) {
                const int32_t y = height < 0 ? r : rows - 1 - r;
                std::vector<uint8_t> row(size_t(row_bytes), 0);
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t v = pixel(x, y);
                    if (bits == 8) row[x] = v;
                    else if (bits == 4) row[x / 2] |= (x & 1) ? v : uint8_t(v << 4);
                    else if (bits == 1) row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                }
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        put32(out, 2, uint32_t(out.size()));
        return out;
    }
};

// Opens a file through the engine's reader.
inline Dib open_file(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Dib();
    Dib image(_LumoOpenDIBfromHandle(file));
    CloseHandle(file);
    return image;
}

inline Dib open_bytes(const std::vector<uint8_t>& bytes) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("in.bmp");
    if (!qltest::write_file(path, bytes)) return Dib();
    return open_file(path);
}

}  // namespace dibtest

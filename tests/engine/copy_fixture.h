// Small 8-bit images for the copy and palette tests: a header, a 256-entry
// colour table and the pixels in one block, addressed by (x, y) from the top.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lumo32.h"

namespace enginetest {

class Image {
public:
    // height < 0 makes a top-down image.
    Image(int32_t width, int32_t height, uint8_t fill = 0)
        : width_(width),
          rows_(height < 0 ? -height : height),
          stride_((width + 3) & ~3),
          block_(kLumoHeaderBytes + static_cast<size_t>(stride_) * rows_, 0) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biClrUsed = 256;
        std::memcpy(block_.data(), &h, sizeof h);
        for (int32_t y = 0; y < rows_; ++y)
            for (int32_t x = 0; x < width_; ++x) at(x, y) = fill;
    }
    LumoInfo info() { return reinterpret_cast<LumoInfo>(block_.data()); }
    LumoBits bits() { return block_.data() + kLumoHeaderBytes; }
    int32_t width() const { return width_; }
    int32_t height() const { return rows_; }
    int64_t stride() const { return stride_; }
    bool top_down() const { return reinterpret_cast<const BITMAPINFOHEADER*>(block_.data())->biHeight < 0; }

    uint8_t& at(int32_t x, int32_t y) {
        const int64_t row = top_down() ? y : rows_ - 1 - y;
        return block_[kLumoHeaderBytes + row * stride_ + x];
    }
    uint8_t& memory_row(int32_t row, int32_t x) { return block_[kLumoHeaderBytes + int64_t(row) * stride_ + x]; }
    RGBQUAD& colour(int index) { return reinterpret_cast<RGBQUAD*>(block_.data() + 40)[index]; }
    void set_colour(int index, int r, int g, int b, int reserved = 0) {
        colour(index) = RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(reserved)};
    }

    // Pixels row by row from the top, each row as a string of values (for
    // compact expectations): {1, 2, 3} per row.
    std::vector<std::vector<uint8_t>> rows() {
        std::vector<std::vector<uint8_t>> out(rows_);
        for (int32_t y = 0; y < rows_; ++y)
            for (int32_t x = 0; x < width_; ++x) out[y].push_back(at(x, y));
        return out;
    }
    // Fills every pixel with f(x, y).
    template <class F>
    void paint(F f) {
        for (int32_t y = 0; y < rows_; ++y)
            for (int32_t x = 0; x < width_; ++x) at(x, y) = static_cast<uint8_t>(f(x, y));
    }
    const std::vector<uint8_t>& block() const { return block_; }

private:
    int32_t width_, rows_;
    int64_t stride_;
    std::vector<uint8_t> block_;
};

using Rows = std::vector<std::vector<uint8_t>>;

}  // namespace enginetest

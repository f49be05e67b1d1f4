// Helpers of the GDI tests: small DIB sections in memory DCs and pictures of
// their pixels.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "qlwin.h"

namespace gditest {

// Colour table of the test canvases: 0 black '.', 1 red '#', 2 green 'o',
// 3 blue 'b', 4 white 'w'; the rest greys (i, i, i / 2) far from those.
inline std::vector<RGBQUAD> test_table() {
    // RGBQUAD is in the order blue, green, red, so the halved part is blue: entry 200 is red 200,
    // green 200, blue 100. The five named colours are put in afterwards because the loop also
    // writes entries 0-4.
    std::vector<RGBQUAD> t(256);
    for (int i = 0; i < 256; ++i) t[i] = RGBQUAD{(BYTE)(i / 2), (BYTE)i, (BYTE)i, 0};
    t[0] = RGBQUAD{0, 0, 0, 0};
    t[1] = RGBQUAD{0, 0, 255, 0};
    t[2] = RGBQUAD{0, 255, 0, 0};
    t[3] = RGBQUAD{255, 0, 0, 0};
    t[4] = RGBQUAD{255, 255, 255, 0};
    return t;
}

// A DIB section of any depth selected into its own memory DC.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the section's memory, which belongs to the bitmap and is gone once the bitmap is
    // deleted.
    uint8_t* bits = nullptr;
    int width = 0, height = 0, bpp = 8;
    bool top_down = false;
    size_t stride = 0;

    Dib(int w, int h, int depth = 8, const std::vector<RGBQUAD>& table = test_table(), bool topdown = false)
        : width(w), height(h), bpp(depth), top_down(topdown) {
        // BITMAPINFO declares a single colour entry, so a raw block makes room for the header and
        // up to 256 colours.
        std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(block.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        // A negative height asks for rows stored from the top down.
        bi->bmiHeader.biHeight = topdown ? -h : h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = (WORD)depth;
        bi->bmiHeader.biCompression = BI_RGB;
        if (depth <= 8) {
            // No more colours than the depth can address: 2 for 1 bit, 256 for 8 bits.
            size_t n = std::min<size_t>(table.size(), (size_t)1 << depth);
            bi->bmiHeader.biClrUsed = (DWORD)n;
            std::memcpy(bi->bmiColors, table.data(), n * sizeof(RGBQUAD));
        }
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        // DIB rows are padded to a multiple of 4 bytes: 10 pixels of 8 bits need 10 bytes and take
        // 12.
        stride = ((size_t)w * depth + 31) / 32 * 4;
    }
    ~Dib() {
        // The bitmap must leave the DC before it can be deleted, so the original one is selected
        // again first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // A copy would release the same DC and bitmap a second time.
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    // y counts from the top in either layout and must be within 0 to height - 1. In a bottom-up
    // section of height 8, row 0 is the eighth stored row.
    uint8_t* row(int y) const { return bits + stride * (size_t)(top_down ? y : height - 1 - y); }
    uint32_t at(int x, int y) const {
        const uint8_t* r = row(y);
        switch (bpp) {
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
            case 4: return (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4);
            case 8: return r[x];
            case 24: return (uint32_t)r[x * 3] | (uint32_t)r[x * 3 + 1] << 8 | (uint32_t)r[x * 3 + 2] << 16;
            default: {
                uint32_t v;
                std::memcpy(&v, r + x * 4, 4);
                return v;
            }
        }
    }
    // Writes a whole byte, so it is for 8-bit sections.
    void set8(int x, int y, uint8_t v) { row(y)[x] = v; }
    void fill8(uint8_t v) {
        for (int y = 0; y < height; ++y) std::memset(row(y), v, (size_t)width);
    }
    // Copies the rows in memory order together with their padding.
    std::vector<uint8_t> snapshot() const {
        return std::vector<uint8_t>(bits, bits + stride * (size_t)height);
    }
    // One string per row: '.', '#', 'o', 'b', 'w' for indexes 0-4, '?' else.
    std::vector<std::string> picture() const {
        std::vector<std::string> out;
        for (int y = 0; y < height; ++y) {
            std::string s;
            for (int x = 0; x < width; ++x) {
                uint32_t v = at(x, y);
                s += v < 5 ? ".#obw"[v] : '?';
            }
            out.push_back(s);
        }
        return out;
    }
};

// Ends each row with a line break, so a failed comparison prints the picture row by row.
inline std::string joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

}  // namespace gditest

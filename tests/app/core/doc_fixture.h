// Small documents for the document-core tests: pixels written and read as
// text rows, one character per pixel ('0'-'9', 'a'-'z' for 10-35, '.' for 255).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/ops/layer_ops.h"
#include "core/render/compositor.h"
#include "lumo32.h"

namespace doctest {

inline int char_value(char c) {
    if (c == '.') return 255;
    if (c >= '0' && c <= '9') return c - '0';
    return c - 'a' + 10;
}

inline char value_char(int v) {
    if (v == 255) return '.';
    if (v < 10) return static_cast<char>('0' + v);
    if (v < 36) return static_cast<char>('a' + v - 10);
    return '?';
}

inline void set_rows(DibSurface* s, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            SurfaceRow(s, static_cast<int32_t>(y))[x] = static_cast<BYTE>(char_value(rows[y][x]));
}

inline std::vector<std::string> rows_of(const DibSurface* s) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < SurfaceHeight(s); ++y) {
        std::string row;
        for (int32_t x = 0; x < SurfaceWidth(s); ++x) row += value_char(SurfaceRow(s, y)[x]);
        out.push_back(row);
    }
    return out;
}

inline void fill(DibSurface* s, int v) { _LumoFillDIB(s->header, s->bits, v); }

// A distinct colour for every index, so that an RGB rendering shows each index.
inline void distinct_palette(DibSurface* s) {
    RGBQUAD* c = SurfaceColours(s);
    for (int i = 0; i < 256; ++i) {
        c[i].rgbRed = static_cast<BYTE>(i);
        c[i].rgbGreen = static_cast<BYTE>(255 - i);
        c[i].rgbBlue = static_cast<BYTE>((i * 7) & 0xFF);
        c[i].rgbReserved = 0;
    }
    SurfaceSyncPalette(s);
}

// The colour (red, green, blue) of entry i of an image's table.
inline std::array<int, 3> rgb(const DibSurface* s, int i) {
    const RGBQUAD& e = SurfaceColours(s)[i];
    return {e.rgbRed, e.rgbGreen, e.rgbBlue};
}

// Every pixel of an image as the colour it shows, rows from the top.
inline std::vector<std::array<int, 3>> rendering(const DibSurface* s) {
    std::vector<std::array<int, 3>> out;
    for (int y = 0; y < SurfaceHeight(s); ++y)
        for (int x = 0; x < SurfaceWidth(s); ++x) out.push_back(rgb(s, SurfaceRow(s, y)[x]));
    return out;
}

// Owner of a document with `layers` layers of width x height, every image
// filled with 255, the bottom layer current.
class Doc {
public:
    Doc(int width, int height, int layers = 1, const CoreSettings* settings = nullptr) {
        d = DocumentCreate();
        if (!d) return;
        if (settings) d->settings = settings;
        if (!DocumentInitBlank(d, width, height)) return;
        fill(layer(1)->image, 255);
        for (int i = 1; i < layers; ++i) DocumentAddLayer(d);
        DocumentSelectLayer(d, 1);
        d->flags = 0;
    }
    ~Doc() { DocumentDelete(d, 1); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    LayerRecord* layer(int n) const { return LayerListAt(d->layers, n)->layer; }
    void compose_all() {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
    }
    ImageDocument* d = nullptr;
};

}  // namespace doctest

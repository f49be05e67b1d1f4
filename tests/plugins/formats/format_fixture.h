// Loader and saver plug-ins loaded from the output folder, image sets freed
// by the host's rules, TIM files built field by field, and the outside
// decoders the tests compare against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../filters/filter_fixture.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "testutil.h"

namespace formattest {

using filtertest::app_ready;
using filtertest::click;
using filtertest::DialogScript;
using filtertest::run_scripted;

// One format library, kept loaded like in the program.
struct FormatPlugin {
    HMODULE module = nullptr;
    QLGetInfoProc info = nullptr;
    QLDecodeProc decode = nullptr;
    QLEncodeProc encode = nullptr;
};
inline FormatPlugin load_format(const char* name) {
    FormatPlugin p;
    p.module = LoadLibraryA((std::string(name) + ".so").c_str());
    if (!p.module) return p;
    p.info = reinterpret_cast<QLGetInfoProc>(reinterpret_cast<void*>(GetProcAddress(p.module, QL_EXPORT_GET_INFO)));
    p.decode = reinterpret_cast<QLDecodeProc>(reinterpret_cast<void*>(GetProcAddress(p.module, QL_EXPORT_DECODE)));
    p.encode = reinterpret_cast<QLEncodeProc>(reinterpret_cast<void*>(GetProcAddress(p.module, QL_EXPORT_ENCODE)));
    return p;
}

// Frees what a loader handed over, as the host does.
inline void free_set(PluginImageSet& set) {
    if (set.flags & IMAGESET_PLUGIN_OWNS) return;
    for (uint32_t i = 0; i < set.count; ++i) {
        if (set.headers && set.headers[i]) GlobalFree(set.headers[i]);
        if ((set.flags & IMAGESET_SEPARATE_BITS) && set.bits && set.bits[i]) GlobalFree(set.bits[i]);
    }
    if (set.headers) GlobalFree(set.headers);
    if (set.bits) GlobalFree(set.bits);
    set = PluginImageSet{};
}

// Pixel (x, y) of image i of a set, y from the top.
inline int pixel(const PluginImageSet& set, uint32_t i, int x, int y) {
    const BITMAPINFOHEADER* h = set.headers[i];
    const int64_t stride = ((static_cast<int64_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
    const int64_t row = h->biHeight > 0 ? h->biHeight - 1 - y : y;
    const BYTE* p = set.bits[i] + row * stride;
    switch (h->biBitCount) {
    case 1: return (p[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? p[x >> 1] & 15 : p[x >> 1] >> 4;
    default: return p[x];
    }
}
inline const RGBQUAD* colours(const PluginImageSet& set, uint32_t i) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(set.headers[i]) + set.headers[i]->biSize);
}

// Little-endian byte building.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); return *this; }
    Bytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
    Bytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
    Bytes& raw(const std::vector<uint8_t>& b) { v.insert(v.end(), b.begin(), b.end()); return *this; }
};

// A TIM file: flags, colour entries, row length in words, rows and the
// pixel bytes as given (top row first).
inline std::vector<uint8_t> make_tim(uint32_t flags, const std::vector<uint16_t>& clut, uint16_t words, uint16_t rows,
                                     const std::vector<uint8_t>& pixels) {
    Bytes b;
    b.u32(0x10).u32(flags).u32(12 + 2 * static_cast<uint32_t>(clut.size())).u16(0).u16(480);
    b.u16(static_cast<uint32_t>(clut.size())).u16(1);
    for (uint16_t c : clut) b.u16(c);
    b.u32(12 + static_cast<uint32_t>(pixels.size())).u16(640).u16(0).u16(words).u16(rows).raw(pixels);
    return b.v;
}

// Decodes a file with ImageMagick into 8-bit RGB rows; false when it fails.
inline bool magick_rgb(const std::string& path, const std::string& scratch, int& width, int& height,
                       std::vector<uint8_t>& rgb) {
    const std::string out = scratch + "/magick.ppm";
    if (qltest::run_command("/usr/bin/convert '" + path + "' -depth 8 'ppm:" + out + "' 2>/dev/null") != 0) return false;
    const std::vector<uint8_t> ppm = qltest::read_file(out);
    // "P6\n<w> <h>\n255\n" then the pixels.
    std::string head;
    size_t at = 0;
    int fields = 0, values[3] = {0, 0, 0};
    if (ppm.size() < 2 || ppm[0] != 'P' || ppm[1] != '6') return false;
    at = 2;
    while (fields < 3 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(ppm[at])) ++at;
        int value = 0;
        while (at < ppm.size() && std::isdigit(ppm[at])) value = value * 10 + (ppm[at++] - '0');
        values[fields++] = value;
    }
    ++at;
    width = values[0];
    height = values[1];
    if (ppm.size() < at + static_cast<size_t>(width) * height * 3) return false;
    rgb.assign(ppm.begin() + static_cast<long>(at), ppm.begin() + static_cast<long>(at + size_t(width) * height * 3));
    return true;
}

// One 8-bit picture handed to a saver as a set of one image.
struct Picture {
    filtertest::Image8 image;
    BITMAPINFOHEADER* headers[1];
    BYTE* bits[1];
    PluginImageSet set{};
    explicit Picture(filtertest::Image8 from) : image(std::move(from)) {
        headers[0] = &image.info()->bmiHeader;
        bits[0] = image.bits.data();
        set.size = sizeof set;
        set.flags = IMAGESET_SEPARATE_BITS;
        set.count = 1;
        set.headers = headers;
        set.bits = bits;
    }
    explicit Picture(const std::vector<std::string>& rows) : Picture(filtertest::Image8::from_rows(rows)) {}
};

}  // namespace formattest

// Palette work on the 256-entry colour table of an image: copies, comparison,
// swaps, installation with pixel remapping, nearest colours and colour-depth
// reduction. The reserved byte of an entry is left alone unless said.
#include <climits>
#include <cstdlib>
#include <new>

#include "engine_internal.h"
#include "qlrules/remap_row.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb rgb_of(const RGBQUAD& q) { return {q.rgbRed, q.rgbGreen, q.rgbBlue}; }

int distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

bool same_colour(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The nearest of `count` entries: an exact match at once, else the lowest
// index at the smallest distance (the running best starts at 1024, index 0).
int nearest_of(const RGBQUAD* table, int count, const Rgb& target) {
    int best = 1024, index = 0;
    for (int i = 0; i < count; ++i) {
        const int d = distance(rgb_of(table[i]), target);
        if (d == 0) return i;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Rows of an image from the top: bottom-up for a positive height, top-down
// for a negative one.
BYTE* image_row(const BITMAPINFOHEADER* info, BYTE* bits, int32_t y) {
    return bits + qlrules::RowOffset(info->biHeight, y, lumo::stride_of(info->biWidth));
}

uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

LUMO_API void _LumoChangePalette(LumoInfo info, int32_t index, int32_t red, int32_t green, int32_t blue) {
    RGBQUAD& e = lumo::colours_of(info)[index & 0xFF];
    e.rgbRed = low_byte(red);
    e.rgbGreen = low_byte(green);
    e.rgbBlue = low_byte(blue);
}

LUMO_API void _LumoCopyPaletteToDIB(LumoInfo info, LOGPALETTE* palette) {
    RGBQUAD* table = lumo::colours_of(info);
    const PALETTEENTRY* entries = palette->palPalEntry;
    for (int i = 0; i < 256; ++i) {
        table[i].rgbRed = entries[i].peRed;
        table[i].rgbGreen = entries[i].peGreen;
        table[i].rgbBlue = entries[i].peBlue;
    }
}

LUMO_API int32_t _LumoCopyPaletteFromDIB(LOGPALETTE* palette, LumoInfo info) {
    const RGBQUAD* table = lumo::colours_of(info);
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    PALETTEENTRY* entries = palette->palPalEntry;
    for (int i = 0; i < 256; ++i) entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return 256;
}

LUMO_API void _LumoCopyPalette(LumoInfo dst, LumoInfo src) {
    RGBQUAD* to = lumo::colours_of(dst);
    const RGBQUAD* from = lumo::colours_of(src);
    for (int i = 0; i < 256; ++i) to[i] = from[i];
}

LUMO_API int32_t _LumoIsSamePalette(LumoInfo a, LumoInfo b) {
    const RGBQUAD* ta = lumo::colours_of(a);
    const RGBQUAD* tb = lumo::colours_of(b);
    for (int i = 0; i < 256; ++i)
        if (!same_colour(ta[i], tb[i])) return 0;
    return 1;
}

LUMO_API int32_t _LumoCheckDIBSystemPalette(LumoInfo info) {
    const RGBQUAD* table = lumo::colours_of(info);
    for (int k = 0; k < 20; ++k) {
        const RGBQUAD& e = table[lumo::static_entry_index(k)];
        const BYTE* c = lumo::kStaticColours[k];
        if (e.rgbRed != c[0] || e.rgbGreen != c[1] || e.rgbBlue != c[2])
            return 0;
    }
    return 1;
}

LUMO_API int32_t _LumoSwapPalette(LumoInfo info, LumoBits bits, int32_t a, int32_t b) {
    const int32_t rows = lumo::abs_height(info);
    const uint8_t ia = low_byte(a), ib = low_byte(b);
    if (ia != ib) {
        RGBQUAD* table = lumo::colours_of(info);
        RGBQUAD ea = table[ia], eb = table[ib];
        table[ia].rgbRed = eb.rgbRed;
        table[ia].rgbGreen = eb.rgbGreen;
        table[ia].rgbBlue = eb.rgbBlue;
        table[ib].rgbRed = ea.rgbRed;
        table[ib].rgbGreen = ea.rgbGreen;
        table[ib].rgbBlue = ea.rgbBlue;
        const int32_t width = info->biWidth;
        for (int32_t y = 0; y < rows; ++y) {
            BYTE* row = image_row(info, bits, y);
            for (int32_t x = 0; x < width; ++x) {
                if (row[x] == ia)
                    row[x] = ib;
                else if (row[x] == ib)
                    row[x] = ia;
            }
        }
    }
    return rows;
}

LUMO_API void _LumoChangeDIBPalette(LumoInfo info, LumoBits bits, LOGPALETTE* palette) {
    const RGBQUAD* old_table = lumo::colours_of(info);
    const PALETTEENTRY* entries = palette->palPalEntry;
    // The new entries as three arrays: the search for each old colour runs
    // as vector code.
    int red[256], green[256], blue[256];
    for (int j = 0; j < 256; ++j) {
        red[j] = entries[j].peRed;
        green[j] = entries[j].peGreen;
        blue[j] = entries[j].peBlue;
    }
    BYTE map[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb old = rgb_of(old_table[i]);
        // An unchanged colour keeps its index; any other takes the lowest
        // index at the smallest distance.
        if (old.r == red[i] && old.g == green[i] && old.b == blue[i]) {
            map[i] = static_cast<BYTE>(i);
            continue;
        }
        int d[256], best = INT_MAX;
        for (int j = 0; j < 256; ++j) {
            d[j] = std::abs(old.r - red[j]) + std::abs(old.g - green[j]) + std::abs(old.b - blue[j]);
            best = d[j] < best ? d[j] : best;
        }
        int index = 0;
        while (d[index] != best) ++index;
        map[i] = static_cast<BYTE>(index);
    }
    _LumoCopyPaletteToDIB(info, palette);
    const int32_t rows = lumo::abs_height(info), width = info->biWidth;
    for (int32_t y = 0; y < rows; ++y) qlrules::RemapRow(image_row(info, bits, y), width, map);
}

LUMO_API int32_t _LumoGetNearestColor(LumoInfo info, int32_t red, int32_t green, int32_t blue) {
    return nearest_of(lumo::colours_of(info), 256, Rgb{low_byte(red), low_byte(green), low_byte(blue)});
}

LUMO_API int32_t _LumoExtGetNearestColor(LumoInfo info, int32_t x, int32_t y, int32_t red, int32_t green,
                                         int32_t blue) {
    const RGBQUAD* table = lumo::colours_of(info);
    const Rgb target{low_byte(red), low_byte(green), low_byte(blue)};
    // Nearest entry n and its distance d1 (every distance is below 1024, so
    // the first entry always takes the place of the start index).
    int n = 0, d1 = 1024;
    for (int i = 0; i < 256; ++i) {
        const int d = distance(rgb_of(table[i]), target);
        if (d < d1) {
            d1 = d;
            n = i;
            if (d == 0) return n;
        }
    }
    if ((static_cast<int64_t>(x) + y) & 1) return n;
    // The partner whose mixture with n comes nearest to the target. The
    // running best starts above every possible value (at most 1530), so a
    // partner is always found: the result is a valid index.
    const Rgb cn = rgb_of(table[n]);
    int m = 0, d2 = INT_MAX;
    for (int i = 0; i < 256; ++i) {
        const Rgb c = rgb_of(table[i]);
        const int v = std::abs(c.r + cn.r - 2 * target.r) + std::abs(c.g + cn.g - 2 * target.g) +
                      std::abs(c.b + cn.b - 2 * target.b);
        if (v < d2) {
            d2 = v;
            m = i;
            if (v == 0) break;
        }
    }
    const int level = 16 * d1 / (d2 + 2 * d1);
    const int bit = (y & 3) * 4 + (x & 3);
    return (lumo::pattern_of_level(level) >> bit) & 1 ? m : n;
}

LUMO_API int32_t _LumoDecreaseColorDepth(LumoInfo info, LumoBits bits, int32_t depth, RGBQUAD* palette, int32_t dither,
                                         int32_t by_frequency) {
    if (depth < 1 || depth > 7) return 0;
    const int count = 1 << depth;
    RGBQUAD* own = lumo::colours_of(info);
    const RGBQUAD* source = palette ? palette : own;
    const int32_t width = info->biWidth, height = info->biHeight;

    // Target palette s.
    RGBQUAD target[128] = {};
    if (!by_frequency) {
        for (int i = 0; i < count; ++i) target[i] = source[i];
    } else {
        uint64_t* frequency = new (std::nothrow) uint64_t[256]();
        if (!frequency) return 0;
        for (int32_t y = 0; y < height; ++y) {
            const BYTE* row = image_row(info, bits, y);
            for (int32_t x = 0; x < width; ++x) ++frequency[row[x]];
        }
        // The most frequent value not yet taken, the lowest among equals; once
        // the values that occur run out this takes the lowest untaken ones.
        bool taken[256] = {};
        for (int k = 0; k < count; ++k) {
            int pick = -1;
            for (int v = 0; v < 256; ++v)
                if (!taken[v] && (pick < 0 || frequency[v] > frequency[pick])) pick = v;
            taken[pick] = true;
            target[k] = source[pick];
        }
        delete[] frequency;
    }

    // nearest[v]: the target entry nearest to the image's own entry v.
    BYTE nearest[256], second[256];
    int level[256];
    for (int v = 0; v < 256; ++v) {
        nearest[v] = static_cast<BYTE>(nearest_of(target, count, rgb_of(own[v])));
        second[v] = nearest[v];
        level[v] = 0;
    }
    if (dither) {
        for (int v = 0; v < 256; ++v) {
            const int c = nearest[v];
            if (same_colour(target[c], own[v])) continue;
            // The colour on the far side of v from s[c], kept inside 0..255.
            const Rgb cv = rgb_of(own[v]), cc = rgb_of(target[c]);
            auto reflect = [](int a, int b) {
                const int r = 2 * a - b;
                return r < 0 ? 0 : (r > 255 ? 255 : r);
            };
            const Rgb mirrored{reflect(cv.r, cc.r), reflect(cv.g, cc.g), reflect(cv.b, cc.b)};
            second[v] = static_cast<BYTE>(nearest_of(target, count, mirrored));
            const int d1 = distance(cv, cc);
            const int d2 = distance(rgb_of(target[second[v]]), cc);
            level[v] = 16 * d1 / (d1 + d2);
        }
    }

    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = image_row(info, bits, y);
        for (int32_t x = 0; x < width; ++x) {
            const BYTE v = row[x];
            if (!dither) {
                row[x] = nearest[v];
                continue;
            }
            // This reduction reads the tone pattern with x and y exchanged.
            const int bit = (x & 3) * 4 + (y & 3);
            row[x] = (lumo::pattern_of_level(level[v]) >> bit) & 1 ? second[v] : nearest[v];
        }
    }

    for (int i = 0; i < 256; ++i) {
        const RGBQUAD c = i < count ? target[i] : RGBQUAD{0, 0, 0, 0};
        own[i].rgbRed = c.rgbRed;
        own[i].rgbGreen = c.rgbGreen;
        own[i].rgbBlue = c.rgbBlue;
    }
    return 1;
}

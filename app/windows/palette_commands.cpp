// The palette commands over every layer of a document: web palette,
// reverse and transpose, 15- and 16-bit precision, range loads, and the
// colour models of the editing dialog.
#include <cstring>

#include "core/doc/layers.h"
#include "core/doc/remap.h"
#include "core/doc/undo.h"
#include "lumo32/palette.h"
#include "windows/palette_window.h"

// Converts single colours between RGB and the HSV and CMY models, and rewrites the colours or
// indexes of whole documents. The document commands go through each_layer, which marks the
// document modified, snapshots where a backup exists, runs the change and syncs the palette. Index
// moves share remap_all and precision cuts share reduce; both return the 0 or 1 of each_layer.
// Repainting is left to the caller.
void RgbToHsv(int r, int g, int b, int* h, int* s, int* v) {
    const int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *v = (100 * max + 128) / 255;
    if (max == min) {
        *s = 0;
        *h = 0;
        return;
    }
    const int d = max - min;
    *s = (200 * d + max) / (2 * max);
    int hue;
    if (max == r)
        hue = 60 * (g - b) / d;
    else if (max == g)
        hue = 60 * (b - r) / d + 120;
    else
        hue = 60 * (r - g) / d + 240;
    // Negative only in the red branch when blue exceeds green: (255, 0, 10) gives 60 * -10 / 255 =
    // -2, hence 358.
    if (hue < 0) hue += 360;
    *h = hue;
}

void HsvToRgb(int h, int s, int v, int* r, int* g, int* b) {
    // 360 is the same hue as 0: its weights are those of red.
    if (h >= 360 || h < 0) h = 0;
    int wr, wg, wb;
    if (h <= 60) {
        wr = 60, wg = h, wb = 0;
    } else if (h <= 120) {
        wr = 120 - h, wg = 60, wb = 0;
    } else if (h <= 180) {
        wr = 0, wg = 60, wb = h - 120;
    } else if (h <= 240) {
        wr = 0, wg = 240 - h, wb = 60;
    } else if (h <= 300) {
        wr = h - 240, wg = 0, wb = 60;
    } else {
        wr = 60, wg = 0, wb = 360 - h;
    }
    // w is the channel's share of the pure hue, 0..60, and a lower s lifts the weaker channels
    // towards v. The divisor is 60 * 100 * 100, with half of it added to round. For h 20, s 75, v
    // 78 the weights 60, 20, 0 give 199, 99, 50.
    auto channel = [s, v](int w) {
        return static_cast<int>((static_cast<int64_t>(v) * ((60 - w) * (100 - s) + 100 * w) * 255 + 300000) / 600000);
    };
    *r = channel(wr);
    *g = channel(wg);
    *b = channel(wb);
}

// The order is reversed: the first value is the complement of blue, the third that of red.
// CmyToRgb relies on the same order.
void RgbToCmy(int r, int g, int b, int* first, int* second, int* third) {
    *first = 255 - b;
    *second = 255 - g;
    *third = 255 - r;
}

void CmyToRgb(int first, int second, int third, int* r, int* g, int* b) {
    *b = 255 - first;
    *g = 255 - second;
    *r = 255 - third;
}

namespace {

// Walks the circular list from the node after the head until it meets the head again, skipping
// layers without a ready image. The snapshot must precede f, which overwrites the layer. The
// result is 0 only when there is no document or layer list.
template <typename F>
int each_layer(ImageDocument* d, F&& f) {
    if (!d || !d->layers || d->layer_count < 1) return 0;
    d->flags |= DOC_MODIFIED;
    for (LayerNode* node = d->layers->next; node && node != d->layers; node = node->next) {
        LayerRecord* layer = node->layer;
        if (!layer || !SurfaceReady(layer->image)) continue;
        if (layer->backup) LayerSnapshot(layer);
        f(layer);
        LayerSyncPalette(layer);
    }
    return 1;
}

void to_logpal(const RGBQUAD* table, LOGPALETTE* pal) {
    pal->palVersion = 0x300;
    pal->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        pal->palPalEntry[i].peRed = table[i].rgbRed;
        pal->palPalEntry[i].peGreen = table[i].rgbGreen;
        pal->palPalEntry[i].peBlue = table[i].rgbBlue;
        pal->palPalEntry[i].peFlags = 0;
    }
}

struct LogPal256 {
    alignas(LOGPALETTE) unsigned char bytes[4 + 256 * sizeof(PALETTEENTRY)];
    LOGPALETTE* get() { return reinterpret_cast<LOGPALETTE*>(bytes); }
};

// map gives the new index for each old one and must be a permutation, otherwise some entries of
// flags below would stay unset. The floating surface is remapped too, so its indexes keep matching
// the layers.
int remap_all(ImageDocument* d, const uint8_t map[256]) {
    const int done = each_layer(d, [map](LayerRecord* layer) {
        RemapPaletteIndices(layer->image->header, layer->image->bits, map);
        layer->transparent = map[layer->transparent & 0xFF];
        layer->background = map[layer->background & 0xFF];
        // The mask-colour flags belong to the numbers, so they move too.
        uint8_t flags[256];
        for (int i = 0; i < 256; ++i) flags[map[i]] = layer->mask_colours[i];
        std::memcpy(layer->mask_colours, flags, sizeof flags);
    });
    if (done && SurfaceReady(d->floating)) {
        RemapPaletteIndices(d->floating->header, d->floating->bits, map);
        SurfaceSyncPalette(d->floating);
    }
    return done;
}

int reduce(ImageDocument* d, int green_bits) {
    return each_layer(d, [green_bits](LayerRecord* layer) {
        RGBQUAD* c = SurfaceColours(layer->image);
        // Keeps the top five bits and repeats the top three below them, so 0xFF stays 0xFF and
        // 0x85 becomes 0x84. A second run changes nothing.
        auto five = [](BYTE v) { return static_cast<BYTE>((v & 0xF8) | (v >> 5)); };
        auto six = [](BYTE v) { return static_cast<BYTE>((v & 0xFC) | (v >> 6)); };
        for (int i = 0; i < 256; ++i) {
            c[i].rgbRed = five(c[i].rgbRed);
            c[i].rgbBlue = five(c[i].rgbBlue);
            c[i].rgbGreen = green_bits == 6 ? six(c[i].rgbGreen) : five(c[i].rgbGreen);
        }
    });
}

}  // namespace

// Entry n is 36 * red + 6 * green + blue with steps of 51: entry 100 is 2, 4, 4, that is (102,
// 204, 204). Entries 216..255 are black.
void WebPaletteTable(RGBQUAD table[256]) {
    for (int n = 0; n < 256; ++n) {
        table[n] = RGBQUAD{};
        if (n >= 216) continue;
        table[n].rgbRed = static_cast<BYTE>(51 * (n / 36));
        table[n].rgbGreen = static_cast<BYTE>(51 * ((n / 6) % 6));
        table[n].rgbBlue = static_cast<BYTE>(51 * (n % 6));
    }
}

int ApplyWebPalette(ImageDocument* d) {
    RGBQUAD table[256];
    WebPaletteTable(table);
    LogPal256 pal;
    to_logpal(table, pal.get());
    return each_layer(d, [&pal](LayerRecord* layer) {
        _LumoChangeDIBPalette(layer->image->header, layer->image->bits, pal.get());
    });
}

int ReversePaletteIndices(ImageDocument* d) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(255 - i);
    return remap_all(d, map);
}

// Swaps row and column of the 16 x 16 grid: 0x12 goes to 0x21. Running it twice restores the
// order.
int TransposePaletteIndices(ImageDocument* d) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(16 * (i % 16) + i / 16);
    return remap_all(d, map);
}

int ReducePaletteTo15Bit(ImageDocument* d) { return reduce(d, 5); }
int ReducePaletteTo16Bit(ImageDocument* d) { return reduce(d, 6); }

int LoadPaletteRange(ImageDocument* d, const RGBQUAD* source, int from, int to, int placed_at, int fit) {
    if (!d || !source || from < 0 || from > 255 || to < from || to > 255 || placed_at < 0 || placed_at > 255)
        return 0;
    // Cuts the range at entry 255: 0..20 placed at 250 becomes 0..5.
    if (placed_at + (to - from) > 255) to = from + 255 - placed_at;
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current) return 0;
    RGBQUAD table[256];
    // The current layer's colours fill the entries outside the range, and every layer then gets
    // this same table.
    std::memcpy(table, SurfaceColours(current->image), sizeof table);
    for (int k = 0; k <= to - from; ++k) table[placed_at + k] = source[from + k];
    LogPal256 pal;
    to_logpal(table, pal.get());
    return each_layer(d, [&](LayerRecord* layer) {
        if (fit)
            _LumoChangeDIBPalette(layer->image->header, layer->image->bits, pal.get());
        else
            std::memcpy(SurfaceColours(layer->image), table, sizeof table);
    });
}

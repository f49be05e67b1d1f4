// Palette index remapping and the two palette clean-up commands.
#include "core/doc/remap.h"

#include <cstring>

#include "core/doc/undo.h"
#include "qlrules/remap_row.h"

namespace {

// The maps the palette commands use most, done as arithmetic that the
// compiler turns into vector code; any other map goes through the table.
enum class MapKind { identity, reverse, transpose, table };

// Compares all 256 entries with the three patterns, clearing a flag at the first mismatch.
// Transposing swaps the two halves of the byte, as on a 16 x 16 palette: 18 (row 1, column 2)
// becomes 33 (row 2, column 1).
MapKind kind_of(const uint8_t map[256]) {
    bool identity = true, reverse = true, transpose = true;
    for (int i = 0; i < 256; ++i) {
        identity &= map[i] == i;
        reverse &= map[i] == 255 - i;
        transpose &= map[i] == ((i & 15) << 4 | i >> 4);
    }
    return identity ? MapKind::identity : reverse ? MapKind::reverse : transpose ? MapKind::transpose : MapKind::table;
}

void remap_row(BYTE* row, int32_t width, const uint8_t map[256], MapKind kind) {
    switch (kind) {
    case MapKind::identity: return;
    case MapKind::reverse:
        // Inverting the bits of a byte is the same as 255 minus it: 3 becomes 252.
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<BYTE>(~row[x]);
        return;
    case MapKind::transpose:
        // The cast drops the bits shifted out at the top: 0x12 gives 0x121 and then 0x21.
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<BYTE>(row[x] << 4 | row[x] >> 4);
        return;
    case MapKind::table: qlrules::RemapRow(row, width, map); return;
    }
}

}  // namespace

// Moves colours and pixels together, so a one-to-one map leaves the picture looking the same: with
// map[5] = 2, colour 5 moves to entry 2 and pixels of 5 become 2. The header must be followed by a
// table of 256 colours. The table is remapped even when there are no pixels.
int RemapPaletteIndices(BITMAPINFOHEADER* header, BYTE* bits, const uint8_t map[256]) {
    if (!header) return 1;
    RGBQUAD* colours = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + header->biSize);
    // Copied first, because writing entries in place would overwrite colours not yet moved.
    RGBQUAD old[256];
    std::memcpy(old, colours, sizeof old);
    // When several indexes map to one entry the highest index supplies its colour; an entry that
    // nothing maps to keeps its old one.
    for (int i = 0; i < 256; ++i) colours[map[i]] = old[i];
    if (!bits || header->biWidth <= 0) return 1;
    const int64_t stride = SurfaceStride(header->biWidth);
    // A negative height marks a top-down bitmap. Widening before the negation keeps the lowest
    // int32 value from overflowing.
    const int64_t rows = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    const MapKind kind = kind_of(map);
    for (int64_t y = 0; y < rows; ++y) remap_row(bits + y * stride, header->biWidth, map, kind);
    return 1;
}

namespace {

// Adds to the counts without clearing them, so calls for several surfaces build one total. Padding
// at the row ends is not counted.
void count_pixels(const DibSurface* s, uint64_t counts[256]) {
    const int32_t width = SurfaceWidth(s), height = SurfaceHeight(s);
    for (int32_t y = 0; y < height; ++y) {
        const BYTE* row = s->bits + static_cast<int64_t>(y) * SurfaceStride(width);
        for (int32_t x = 0; x < width; ++x) ++counts[row[x]];
    }
}

// Values outside 0 to 255 are not palette indexes and pass through unchanged.
int32_t through(const uint8_t map[256], int32_t v) { return v >= 0 && v <= 255 ? map[v] : v; }

void clear_entries_from(DibSurface* s, int n) {
    RGBQUAD* colours = SurfaceColours(s);
    for (int i = n; i < 256; ++i) {
        colours[i].rgbBlue = 0;
        colours[i].rgbGreen = 0;
        colours[i].rgbRed = 0;
    }
}

// Passes over layers without a usable image. The document must have a list, since the head is read
// without a check.
template <typename F>
void for_each_layer(ImageDocument* d, F f) {
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
        if (node->layer && SurfaceReady(node->layer->image)) f(node->layer);
}

// Holders other than the layer images: transparent and background indexes,
// masked colours, drawing colours, floating selection.
void remap_holders(ImageDocument* d, const uint8_t map[256], bool with_floating) {
    for_each_layer(d, [&](LayerRecord* layer) {
        layer->transparent = through(map, layer->transparent);
        layer->background = through(map, layer->background);
        // Built aside, because marks written in place could be read again as old ones later in the
        // loop. When indexes merge, the target is marked if any of its sources was.
        uint8_t marks[256] = {};
        for (int i = 0; i < 256; ++i)
            if (layer->mask_colours[i]) marks[map[i]] = 1;
        std::memcpy(layer->mask_colours, marks, sizeof marks);
    });
    d->primary = through(map, d->primary);
    d->secondary = through(map, d->secondary);
    if (with_floating && SurfaceReady(d->floating)) {
        RemapPaletteIndices(d->floating->header, d->floating->bits, map);
        SurfaceSyncPalette(d->floating);
    }
}

// Applies a map that packs the kept colours into entries 0 to n-1: every
// layer image (after its undo snapshot when `snapshot`), the index holders
// and the floating selection; entries from n on are cleared.
void compact_palette(ImageDocument* d, const uint8_t map[256], int n, bool snapshot) {
    for_each_layer(d, [&](LayerRecord* layer) {
        // The snapshot has to come before the remap, or undo would bring back the changed pixels.
        if (snapshot) LayerSnapshot(layer);
        RemapPaletteIndices(layer->image->header, layer->image->bits, map);
        if (n < 256) clear_entries_from(layer->image, n);
        SurfaceSyncPalette(layer->image);
    });
    // The floating selection is left out here because the block below remaps it and also clears
    // its spare entries; doing it in both places would apply the map twice.
    remap_holders(d, map, false);
    if (SurfaceReady(d->floating)) {
        RemapPaletteIndices(d->floating->header, d->floating->bits, map);
        if (n < 256) clear_entries_from(d->floating, n);
        SurfaceSyncPalette(d->floating);
    }
    DocumentUpdateSwatch(d);
}

}  // namespace

// Does not touch the layer images, so the caller has to remap those with the same map.
void RemapDocumentIndexHolders(ImageDocument* d, const uint8_t map[256]) {
    if (!d->layers) return;
    remap_holders(d, map, true);
}

int RemoveUnusedColours(ImageDocument* d) {
    if (!DocumentCurrentLayerReady(d)) return 1;
    uint64_t counts[256] = {};
    bool used[256] = {};
    for_each_layer(d, [&](LayerRecord* layer) {
        count_pixels(layer->image, counts);
        // A background index shows where a hidden bottom layer is composed.
        if (layer->background >= 0 && layer->background <= 255) used[layer->background] = true;
    });
    // Colours used only by the floating selection have to survive too, as its pixels go through
    // the same map.
    if (SurfaceReady(d->floating)) count_pixels(d->floating, counts);
    uint8_t map[256];
    int n = 0;
    for (int i = 0; i < 256; ++i) {
        if (counts[i]) used[i] = true;
        // With 0, 3 and 7 used, they become 0, 1 and 2, the rest go to 255 and n is 3. If any
        // index is unused, n is at most 255 and the last kept entry at most 254, so 255 never
        // collides with a kept colour.
        map[i] = used[i] ? static_cast<uint8_t>(n++) : 255;
    }
    // Entries of unused indexes are dropped; used ones keep theirs.
    compact_palette(d, map, n, true);
    return 1;
}

int RemoveDuplicateColours(ImageDocument* d) {
    LayerRecord* bottom = DocumentBottomLayer(d);
    if (!DocumentCurrentLayerReady(d) || !bottom || !SurfaceReady(bottom->image)) return 1;
    // Transparent indexes take no part in merging: an ordinary index of the same colour would
    // otherwise become transparent, or the transparent one ordinary.
    bool protect[256] = {};
    for_each_layer(d, [&](LayerRecord* layer) {
        if (layer->transparent >= 0 && layer->transparent <= 255) protect[layer->transparent] = true;
    });
    // The bottom layer's table decides which colours are equal, and the resulting map is applied
    // to the other layers as well.
    const RGBQUAD* colours = SurfaceColours(bottom->image);
    int merged[256] = {};
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    auto same = [&](int i, int j) {
        return colours[i].rgbBlue == colours[j].rgbBlue && colours[i].rgbGreen == colours[j].rgbGreen &&
               colours[i].rgbRed == colours[j].rgbRed;
    };
    for (int i = 1; i < 256; ++i) {
        if (protect[i]) continue;
        for (int j = 0; j < i; ++j) {
            if (protect[j] || !same(i, j)) continue;
            // Follows earlier merges down to an index that is itself kept. If 2, 5 and 9 are
            // equal, 5 goes to 2, and 9 reaches 2 both directly and through 5. Merges point to
            // lower indexes, so the walk ends.
            int r = j;
            while (merged[r]) r = map[r];
            map[i] = static_cast<uint8_t>(r);
            // May count the same index several times, as for 9 above; later code asks only whether
            // it is zero.
            ++merged[i];
        }
    }
    for_each_layer(d, [&](LayerRecord* layer) {
        LayerSnapshot(layer);
        RemapPaletteIndices(layer->image->header, layer->image->bits, map);
    });
    // The holders must follow the first map before the second is applied, so that none still
    // refers to a merged index.
    remap_holders(d, map, true);

    uint8_t map2[256];
    int n = 0;
    // Closes the gaps left by merging: with 5 and 9 merged, 6 becomes 5 and 10 becomes 8. Merged
    // indexes can go to 255 because no pixel uses them after the first pass.
    for (int j = 0; j < 256; ++j) map2[j] = merged[j] ? 255 : static_cast<uint8_t>(n++);
    // No second snapshot, since it would replace the original picture with the half-finished one.
    compact_palette(d, map2, n, false);
    return 1;
}

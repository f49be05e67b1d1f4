// Undo and the palette edits over all layers.
#include "core/doc/undo.h"

#include <cstring>
#include <utility>

#include "core/doc/layer_list.h"
#include "lumo32.h"

// The target comes first in SurfaceCopy. Callers here ignore a 0, so a layer without a fitting
// backup keeps its old one while the edit goes on.
int LayerSnapshot(LayerRecord* layer) {
    if (!layer) return 0;
    return SurfaceCopy(layer->backup, layer->image);
}

// A 0 means nothing was exchanged. After a 1 the backup is the picture as it stood, and the image
// must be rewritten in full before it is shown.
int LayerSnapshotForOverwrite(LayerRecord* layer) {
    if (!layer || !SurfaceSameSize(layer->image, layer->backup)) return 0;
    {
        // Both pointers change under the list's mutex, so another thread holding it sees them
        // before or after the exchange.
        std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
        std::swap(layer->image, layer->backup);
    }
    // The exchange also moved the current colour table into the backup; copying the header block
    // brings it back, and the sync then follows the changed table.
    std::memcpy(layer->image->header, layer->backup->header, kSurfaceHeaderBytes);
    SurfaceSyncPalette(layer->image);
    return 1;
}

void DocumentSnapshotOtherLayers(ImageDocument* d) {
    if (!d->layers) return;
    // The list is circular and d->layers is its head, not a layer, so the walk starts at its next
    // and ends on return to it.
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
        if (node != d->current) LayerSnapshot(node->layer);
}

// Pointers change places and no pixels are copied. The colour table travels with its surface, so
// undo also brings back the colours held in the backup.
void DocumentUndo(ImageDocument* d) {
    if (!DocumentCurrentLayerReady(d)) return;
    std::unique_lock<std::recursive_mutex> hold(LayerListMutex());
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) {
        LayerRecord* layer = node->layer;
        // A backup of another size would leave the stack with mixed sizes.
        if (!layer || !SurfaceSameSize(layer->image, layer->backup)) continue;
        DibSurface* image = layer->image;
        layer->image = layer->backup;
        layer->backup = image;
        SurfaceSyncPalette(layer->image);
    }
    // The lock covers the exchange alone; spreading the restored table runs after it is released.
    hold.unlock();
    DocumentPaletteChanged(d, 0);
}

namespace {

void copy_table(DibSurface* target, const RGBQUAD* table) {
    RGBQUAD* colours = SurfaceColours(target);
    if (!colours) return;
    std::memcpy(colours, table, kSurfaceTableBytes);
    SurfaceSyncPalette(target);
}

// Callers check d->layers first. f may use the image and its header, but the backup is not tested.
template <typename F>
void for_each_layer(ImageDocument* d, F f) {
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
        if (node->layer && node->layer->image && node->layer->image->header) f(node->layer);
}

}  // namespace

void DocumentPaletteChanged(ImageDocument* d, int force_background) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    DibSurface* image = layer->image;
    const RGBQUAD* table = SurfaceColours(image);
    copy_table(d->composite, table);
    copy_table(d->swatch, table);
    copy_table(d->strip, table);
    if (d->shapes.overlay) copy_table(d->shapes.overlay, table);

    // SetPalette stops a running build before the entries change. The restarted run first waits
    // 3000 ms, so quick successive edits end in one rebuild, and until then lookups use the old
    // index table.
    d->colour_task.SetPalette(table);
    d->colour_task.Restart();

    d->white_index = static_cast<uint32_t>(_LumoGetNearestColor(image->header, 255, 255, 255) & 0xFF);
    d->black_index = static_cast<uint32_t>(_LumoGetNearestColor(image->header, 0, 0, 0) & 0xFF);

    if (d->view_dc) {
        // GDI does not delete a palette that is still selected, so the DC gets its earlier palette
        // back first. That also makes the value saved below the DC's own palette again, not the
        // deleted one.
        if (d->saved_palette) SelectPalette(d->view_dc, d->saved_palette, FALSE);
        if (d->view_palette) DeleteObject(d->view_palette);
        d->view_palette = image->logpal ? CreatePalette(image->logpal) : nullptr;
        if (d->view_palette) {
            d->saved_palette = SelectPalette(d->view_dc, d->view_palette, force_background ? TRUE : FALSE);
            // Without this, RealizePalette could keep an earlier mapping to the system palette.
            UnrealizeObject(d->view_palette);
            RealizePalette(d->view_dc);
        }
    }
}

// Takes no snapshot, unlike the three edits below; a caller that wants undo takes one first.
void DocumentSetPaletteEntry(ImageDocument* d, int32_t index, int32_t red, int32_t green, int32_t blue) {
    d->flags |= DOC_MODIFIED;
    if (!d->layers) return;
    const int i = index & 0xFF;
    for_each_layer(d, [&](LayerRecord* layer) {
        RGBQUAD& e = SurfaceColours(layer->image)[i];
        e.rgbRed = static_cast<BYTE>(red);
        e.rgbGreen = static_cast<BYTE>(green);
        e.rgbBlue = static_cast<BYTE>(blue);
        SurfaceSyncPalette(layer->image);
    });
    DocumentPaletteChanged(d, 0);
}

void DocumentSwapColours(ImageDocument* d, int32_t a, int32_t b) {
    d->flags |= DOC_MODIFIED;
    if (!d->layers) return;
    a &= 0xFF;
    b &= 0xFF;
    // With a = 3 and b = 7, 3 becomes 7, 7 becomes 3 and 9 stays 9.
    auto swap_index = [a, b](int32_t v) -> int32_t { return v == a ? b : v == b ? a : v; };
    for_each_layer(d, [&](LayerRecord* layer) {
        LayerSnapshot(layer);
        if (layer->image->bits) _LumoSwapPalette(layer->image->header, layer->image->bits, a, b);
        SurfaceSyncPalette(layer->image);
        layer->transparent = swap_index(layer->transparent);
        layer->background = swap_index(layer->background);
        // The mask is held by index, so its entries move with their colours.
        std::swap(layer->mask_colours[a], layer->mask_colours[b]);
    });
    if (SurfaceReady(d->floating)) {
        _LumoSwapPalette(d->floating->header, d->floating->bits, a, b);
        SurfaceSyncPalette(d->floating);
    }
    d->primary = swap_index(d->primary);
    d->secondary = swap_index(d->secondary);
    DocumentPaletteChanged(d, 0);
    DocumentUpdateSwatch(d);
}

void DocumentCopyColour(ImageDocument* d, int32_t a, int32_t b) {
    d->flags |= DOC_MODIFIED;
    if (!d->layers) return;
    a &= 0xFF;
    b &= 0xFF;
    for_each_layer(d, [&](LayerRecord* layer) {
        LayerSnapshot(layer);
        RGBQUAD* colours = SurfaceColours(layer->image);
        // Pixels are left alone: those of value a now show the colour of b.
        colours[a] = colours[b];
        SurfaceSyncPalette(layer->image);
    });
    DocumentPaletteChanged(d, 0);
}

void DocumentPaletteGradient(ImageDocument* d, int32_t a, int32_t b) {
    d->flags |= DOC_MODIFIED;
    if (!d->layers) return;
    a &= 0xFF;
    b &= 0xFF;
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    // Neighbouring or equal indexes have no entries between them to fill.
    if (hi - lo > 1) {
        const int32_t n = hi - lo;
        for_each_layer(d, [&](LayerRecord* layer) {
            LayerSnapshot(layer);
            RGBQUAD* colours = SurfaceColours(layer->image);
            const RGBQUAD low = colours[lo], high = colours[hi];
            for (int32_t i = 0; i < n; ++i) {
                RGBQUAD& e = colours[lo + i];
                // Multiplying before dividing keeps the steps even: red 0 to 100 over entries 10
                // to 14 gives 0, 25, 50, 75, and entry 14 keeps its 100. Entry lo is rewritten
                // with its own value.
                e.rgbRed = static_cast<BYTE>(low.rgbRed + (high.rgbRed - low.rgbRed) * i / n);
                e.rgbGreen = static_cast<BYTE>(low.rgbGreen + (high.rgbGreen - low.rgbGreen) * i / n);
                e.rgbBlue = static_cast<BYTE>(low.rgbBlue + (high.rgbBlue - low.rgbBlue) * i / n);
            }
            SurfaceSyncPalette(layer->image);
        });
    }
    DocumentPaletteChanged(d, 0);
}

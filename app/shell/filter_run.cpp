// The filter run, host side.
#include "shell/filter_run.h"

#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "lumo32.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/tables.h"

namespace {

bool same_size(const DibSurface* a, const DibSurface* b) {
    return SurfaceReady(a) && SurfaceReady(b) && SurfaceSameSize(a, b);
}

BITMAPINFO* info_of(const DibSurface* s) { return reinterpret_cast<BITMAPINFO*>(s->header); }

// The request for one layer; false when the layer cannot be handed over
// (an image, mask or source missing or of another size).
bool build_request(ImageDocument* d, LayerRecord* layer, LayerRecord* current, DibSurface* mask_copy,
                   const SelectionRect* rect, HWND view, FilterRequest* r) {
    *r = FilterRequest{};
    r->size = sizeof(FilterRequest);
    r->flags = layer == current ? FILTER_CURRENT_LAYER : 0;
    if (d->flags & DOC_MASK_VIEW) {
        if (!same_size(layer->mask, layer->image) || !same_size(mask_copy, layer->mask)) return false;
        _LumoCopyDIBBits(mask_copy->header, mask_copy->bits, 0, 0, SurfaceWidth(mask_copy), SurfaceHeight(mask_copy),
                         layer->mask->header, layer->mask->bits, 0, 0);
        r->target_info = info_of(layer->mask);
        r->target_bits = layer->mask->bits;
        r->mask_bits = nullptr;
        r->source_info = info_of(mask_copy);
        r->source_bits = mask_copy->bits;
        r->flags |= FILTER_TARGET_IS_MASK;
    } else {
        // All layers: the composite as it was before the run; else the undo
        // copy just taken, which equals the layer before filtering.
        const DibSurface* source = (d->flags & DOC_ALL_LAYERS) ? d->composite : layer->backup;
        if (!same_size(source, layer->image)) return false;
        r->target_info = info_of(layer->image);
        r->target_bits = layer->image->bits;
        r->mask_bits = same_size(layer->mask, layer->image) ? layer->mask->bits : nullptr;
        r->source_info = info_of(source);
        r->source_bits = source->bits;
        r->flags |= FILTER_TARGET_IS_LAYER;
    }
    if (d->flags & DOC_MASK_ON) r->flags |= FILTER_MASK_ON;
    if (d->flags & DOC_TRANSPARENCY) r->flags |= FILTER_TRANSPARENCY_ON;
    if (rect) {
        r->flags |= FILTER_HAS_RECT;
        r->rect_x = rect->left;
        r->rect_y = rect->top;
        r->rect_width = rect->right - rect->left + 1;
        r->rect_height = rect->bottom - rect->top + 1;
    }
    r->view = view;
    r->primary_colour = d->primary;
    r->secondary_colour = d->secondary;
    r->pattern_index = d->pattern;
    r->transparent_index = layer->transparent;
    r->background_index = layer->background;
    return true;
}

// Copies the filtered pixels under the selection into the floating
// selection, when it was lifted from the layer and still lies where it was
// lifted. A pasted (or moved) one shows other pixels than the layer's under
// it, which a refresh would overwrite.
void refresh_floating(ImageDocument* d, LayerRecord* current, const SelectionRect& clipped) {
    DibSurface* floating = d->floating;
    if (!SurfaceReady(floating) || (d->flags & DOC_FLOAT_PASTED)) return;
    if (d->selection.left != d->anchor_x || d->selection.top != d->anchor_y) return;
    const DibSurface* source = (d->flags & DOC_MASK_VIEW)    ? current->mask
                               : (d->flags & DOC_ALL_LAYERS) ? d->composite
                                                             : current->image;
    if (!SurfaceReady(source)) return;
    // The engine clips only the destination: read only the part in the image.
    _LumoCopyDIBBits(floating->header, floating->bits, clipped.left - d->selection.left,
                     clipped.top - d->selection.top, clipped.right - clipped.left + 1,
                     clipped.bottom - clipped.top + 1, source->header, source->bits, clipped.left, clipped.top);
}

// After a filter changed the current layer's colour table, every layer it
// did not filter is moved to that table: its pixels renumbered to the
// nearest new entries, after its own undo copy.
void move_other_layers(ImageDocument* d, LayerRecord* current) {
    DibSurface* image = current->image;
    if (!SurfaceReady(image) || !image->logpal) return;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) {
        LayerRecord* layer = node->layer;
        if (!layer || layer == current || !SurfaceReady(layer->image)) continue;
        if (_LumoIsSamePalette(layer->image->header, image->header)) continue;
        LayerSnapshot(layer);
        _LumoChangeDIBPalette(layer->image->header, layer->image->bits, image->logpal);
        SurfaceSyncPalette(layer->image);
    }
}

}  // namespace

bool FilterSelectionInImage(const ImageDocument* d, SelectionRect* clipped) {
    // 64-bit edges: a dragged selection may lie far outside the image.
    const int64_t w = DocumentWidth(d), h = DocumentHeight(d);
    const SelectionRect& s = d->selection;
    const int64_t left = s.left > 0 ? s.left : 0, top = s.top > 0 ? s.top : 0;
    const int64_t right = s.right < w - 1 ? s.right : w - 1, bottom = s.bottom < h - 1 ? s.bottom : h - 1;
    if (left > right || top > bottom) return false;
    *clipped = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom)};
    return true;
}

FilterOutcome FilterDocument(ImageDocument* d, HWND view, QLFilterProc filter) {
    FilterOutcome outcome;
    LayerRecord* current = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!current || !filter) return outcome;
    SelectionRect clipped{};
    const bool has_rect = (d->flags & DOC_SELECTION) != 0;
    if (has_rect && !FilterSelectionInImage(d, &clipped)) return outcome;

    // In mask view each call reads a copy of the mask it changes.
    DibSurface mask_copy;
    SurfaceInit(&mask_copy);
    if ((d->flags & DOC_MASK_VIEW) && !SurfaceCreate8(&mask_copy, DocumentWidth(d), DocumentHeight(d)))
        return outcome;

    d->flags |= DOC_MODIFIED;
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);

    const bool all_layers = (d->flags & DOC_ALL_LAYERS) != 0;
    LayerNode* first = all_layers ? d->layers->next : d->current;
    for (LayerNode* node = first; node != d->layers; node = all_layers ? node->next : d->layers) {
        LayerRecord* layer = node->layer;
        if (!layer || !SurfaceReady(layer->image)) continue;
        LayerSnapshot(layer);
        FilterRequest request;
        if (!build_request(d, layer, current, &mask_copy, has_rect ? &clipped : nullptr, view, &request)) continue;
        filter(&request);
        ++outcome.calls;
        outcome.palette_changed = (request.flags & FILTER_PALETTE_CHANGED) != 0;
        if (outcome.palette_changed) {
            // The layer image's palette copies follow its header, also in
            // mask view; the mask's own copies follow its header too.
            SurfaceSyncPalette(layer->image);
            if (d->flags & DOC_MASK_VIEW) SurfaceSyncPalette(layer->mask);
        }
    }
    SurfaceRelease(&mask_copy);

    if (has_rect) refresh_floating(d, current, clipped);
    if (outcome.palette_changed) {
        if (!all_layers) move_other_layers(d, current);
        DocumentPaletteChanged(d, 0);
    }
    return outcome;
}

void RunFilterWith(QLFilterProc filter, QLFilterSetupProc setup) {
    if (!filter || !GetImageDocument(GetActiveChild())) return;
    if (setup && !setup(frame_window)) return;
    // A setup dialog without an owner lets the user close the image or
    // activate another while it is up: take the active one only now.
    HWND child = GetActiveChild();
    ImageDocument* d = child ? GetImageDocument(child) : nullptr;
    if (!d) return;

    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const FilterOutcome outcome = FilterDocument(d, GetWindow(child, GW_CHILD), filter);
    if (outcome.palette_changed) {
        if (palette_window) SendMessageA(palette_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
        else if (tool_window) SendMessageA(tool_window, UM_PALETTE_CHANGED, 0, 0);
    }
    SetCursor(previous);

    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderViewDirtyRect(d);
    if (zoom_window) SendMessageA(zoom_window, UM_PIXELS_CHANGED, 0, 0);
}

void RunFilter(int index) {
    if (index < 0 || index >= filter_table.count || !filter_table.filters) return;
    RunFilterWith(filter_table.filters[index], filter_table.setups ? filter_table.setups[index] : nullptr);
}

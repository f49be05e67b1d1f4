// Layer operations on the document model.
#include "core/doc/layers.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/doc/undo.h"
#include "lumo32.h"

namespace {

// Creates, adds and resizes layers in two stages: surfaces and nodes are made first and installed
// only once the allocations have succeeded, so a failure leaves the existing layers as they were.
// The blank and BMP starts both end in install_first_layer, which takes over the layer record and
// also sets up the composite, grid, shape surfaces and zoom. Resizing follows the same pattern,
// with prepare_resize filling new surfaces for the layers before install_resize swaps them in.
// Names come from a counter in the document that advances with each name given.
void name_layer(ImageDocument* d, LayerRecord* layer) {
    std::snprintf(layer->name, sizeof layer->name, "Calque%02d", d->next_layer_number);
    ++d->next_layer_number;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The first layer of a document and the image-sized members made for it.
// Everything is made before anything is installed, so that a failure
// leaves the document without layers.
int install_first_layer(ImageDocument* d, LayerRecord* layer) {
    // The size comes from the layer image, so a document started from a BMP takes the size of that
    // picture.
    const int32_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    LayerNode* node = new (std::nothrow) LayerNode;
    DibSurface* composite = SurfaceNewSized(width, height);
    DibSurface* work = SurfaceNewSized(width, height);
    DibSurface* overlay = SurfaceNewSized(width, height);
    DibSurface* coverage = ShapeLayerNewCoverage(width, height);
    // One branch cleans up whichever parts were made. It also frees the layer, so callers must not
    // touch the record after a 0.
    if (!node || !composite || !work || !overlay || !coverage) {
        delete node;
        SurfaceDelete(composite, 1);
        SurfaceDelete(work, 1);
        SurfaceDelete(overlay, 1);
        SurfaceDelete(coverage, 1);
        LayerDelete(layer);
        return 0;
    }
    if (!d->view_palette) d->view_palette = CreatePalette(layer->image->logpal);

    LayerListInit(node);
    node->layer = layer;
    LayerListInsertBefore(d->layers, node);
    // Replaces the flags that LayerNew gave the record.
    layer->flags = LAYER_FIRST_FLAGS;
    ++d->layer_count;
    d->current = node;

    SurfaceDelete(d->composite, 1);
    d->composite = composite;
    SurfaceDelete(d->work, 1);
    d->work = work;

    // Settings are outside input: a step below 1 would never end a grid.
    const CoreSettings& settings = DocumentSettings(d);
    d->grid_step_x = clamp(settings.grid_x, 1, kSurfaceMaxSide);
    d->grid_step_y = clamp(settings.grid_y, 1, kSurfaceMaxSide);
    // The size has to be set before the regular lines are made, because make_regular keeps only
    // positions below it; with the size still 0 there would be no lines.
    GridSetSize(&d->grid, width, height);
    GridMakeRegularX(&d->grid, d->grid_step_x, width);
    GridMakeRegularY(&d->grid, d->grid_step_y, height);
    ShapeLayerInstallSurfaces(&d->shapes, overlay, coverage);

    DocumentPaletteChanged(d, 0);
    DocumentUpdateSwatch(d);

    // Only the extent is cut here, so that the zoom region is no larger than the image.
    if (d->zoom_region.width > width) d->zoom_region.width = width;
    if (d->zoom_region.height > height) d->zoom_region.height = height;
    d->magnification = clamp(settings.zoom_def_zoom, 1, 32);
    return 1;
}

}  // namespace

// A document without a list also gives 0, the same answer as for the head.
int32_t DocumentCurrentLayerIndex(const ImageDocument* d) {
    if (!d->layers || d->current == d->layers) return 0;
    int32_t i = 1;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++i)
        if (node == d->current) return i;
    return -1;
}

LayerNode* DocumentSelectLayer(ImageDocument* d, int32_t n) {
    // The range check is needed because LayerListAt wraps: with 3 layers, n = 4 would make the
    // head current.
    if (!d->layers || n < 1 || n > d->layer_count) return nullptr;
    d->current = LayerListAt(d->layers, n);
    return d->current;
}

int DocumentInitBlank(ImageDocument* d, int32_t width, int32_t height) {
    if (!d->layers || d->layer_count > 0) return 0;
    LayerRecord* layer = LayerNew(width, height);
    if (!layer) return 0;
    name_layer(d, layer);
    if (!install_first_layer(d, layer)) {
        // name_layer has already used up a number; giving it back lets the next attempt get the
        // same name. The layer itself was freed by install_first_layer.
        --d->next_layer_number;
        return 0;
    }
    return 1;
}

int DocumentInitFromBmp(ImageDocument* d, const char* path) {
    if (!d->layers || d->layer_count > 0) return 0;
    DibSurface* image = SurfaceNew();
    if (!image) return 0;
    // Until it is put into a layer, the loaded image belongs to this function and has to be
    // deleted on each early return.
    if (!SurfaceLoadBmp(image, path)) {
        SurfaceDelete(image, 1);
        return 0;
    }
    const int32_t width = SurfaceWidth(image), height = SurfaceHeight(image);
    LayerRecord* layer = LayerNew(width, height);
    if (!layer) {
        SurfaceDelete(image, 1);
        return 0;
    }
    // LayerNew made a blank image of the same size; it is freed before the loaded one takes its
    // place.
    SurfaceDelete(layer->image, 1);
    layer->image = image;
    // Taken after the swap, so that the snapshot is of the loaded picture rather than the blank
    // one.
    LayerSnapshot(layer);
    // A fixed name that leaves next_layer_number alone, so the first layer added later gets the
    // number the counter already holds.
    std::snprintf(layer->name, sizeof layer->name, "Calque00 ");
    return install_first_layer(d, layer);
}

int DocumentAddLayer(ImageDocument* d) {
    d->flags |= DOC_MODIFIED;
    // The size and the background and transparent indexes come from the bottom layer, while the
    // colour table comes from the current one.
    LayerRecord* bottom = DocumentBottomLayer(d);
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (d->layer_count <= 0 || !bottom || !current) return 0;
    LayerRecord* layer = LayerNew(SurfaceWidth(bottom->image), SurfaceHeight(bottom->image));
    // When the layer could not be made the node stays null too, so one test covers both failures.
    LayerNode* node = layer ? new (std::nothrow) LayerNode : nullptr;
    if (!node) {
        LayerDelete(layer);
        return 0;
    }
    std::memcpy(SurfaceColours(layer->image), SurfaceColours(current->image), kSurfaceTableBytes);
    SurfaceSyncPalette(layer->image);
    layer->background = bottom->background;
    layer->transparent = bottom->transparent;
    // The transparent index must be set before this fill, and the backup is copied after it so
    // that both surfaces start equal.
    _LumoFillDIB(layer->image->header, layer->image->bits, layer->transparent);
    SurfaceCopy(layer->backup, layer->image);
    // Named only after the allocations have succeeded, so a refused call uses up no number.
    name_layer(d, layer);

    LayerListInit(node);
    node->layer = layer;
    LayerListInsertBefore(d->layers, node);
    layer->flags = LAYER_ADDED_FLAGS;
    ++d->layer_count;
    d->current = node;
    return 1;
}

namespace {

// Surfaces made for a layer but not yet installed. There is no destructor, so the holder must
// either install them or call free. The null defaults matter: an entry that was never filled can
// go through the same clean-up.
struct NewSurfaces {
    DibSurface* image = nullptr;
    DibSurface* backup = nullptr;
    DibSurface* mask = nullptr;
    void free() {
        SurfaceDelete(image, 1);
        SurfaceDelete(backup, 1);
        SurfaceDelete(mask, 1);
        image = backup = mask = nullptr;
    }
};

// Makes and fills the new surfaces of a resized layer; false when any fails.
bool prepare_resize(const LayerRecord* layer, int32_t width, int32_t height, int stretch, NewSurfaces* out) {
    out->image = SurfaceNewSized(width, height);
    out->backup = SurfaceNewSized(width, height);
    out->mask = SurfaceNewSized(width, height);
    if (!out->image || !out->backup || !out->mask) {
        out->free();
        return false;
    }
    const DibSurface* old_image = layer->image;
    const DibSurface* old_mask = layer->mask;
    // A layer may lack an image or mask; that part is then not copied, and the new mask is filled
    // with 255.
    const bool have_image = old_image && old_image->bits;
    const bool have_mask = old_mask && old_mask->bits;
    if (stretch) {
        if (have_image)
            _LumoStretchDIBBits(out->image->header, out->image->bits, 0, 0, width, height, old_image->header,
                                old_image->bits, 0, 0, SurfaceWidth(old_image), SurfaceHeight(old_image));
        if (have_mask)
            _LumoStretchDIBBits(out->mask->header, out->mask->bits, 0, 0, width, height, old_mask->header,
                                old_mask->bits, 0, 0, SurfaceWidth(old_mask), SurfaceHeight(old_mask));
        else
            _LumoFillDIB(out->mask->header, out->mask->bits, 255);
    } else {
        // Without stretching, the fill comes first and the old pixels are copied over it from 0,
        // 0. Going from 100 to 120 wide, the 20 added columns keep the background index in the
        // image and 255 in the mask.
        _LumoFillDIB(out->image->header, out->image->bits, layer->background);
        _LumoFillDIB(out->mask->header, out->mask->bits, 255);
        if (have_image)
            _LumoCopyDIBBits(out->image->header, out->image->bits, 0, 0, SurfaceWidth(old_image),
                             SurfaceHeight(old_image), old_image->header, old_image->bits, 0, 0);
        if (have_mask)
            _LumoCopyDIBBits(out->mask->header, out->mask->bits, 0, 0, SurfaceWidth(old_mask), SurfaceHeight(old_mask),
                             old_mask->header, old_mask->bits, 0, 0);
    }
    // Pixels are indexes, so the old colour table has to come along or they would show other
    // colours. SurfaceSyncPalette follows later, in install_resize.
    if (have_image) std::memcpy(SurfaceColours(out->image), SurfaceColours(old_image), kSurfaceTableBytes);
    return true;
}

// Cannot be refused: the surfaces already exist, and the layer takes them over while s is emptied
// so that they are not freed twice.
void install_resize(LayerRecord* layer, NewSurfaces* s, int32_t width, int32_t height) {
    // Held from freeing the old surfaces until the new ones are in place, so a thread that takes
    // the same lock never meets the gap between.
    std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
    LayerDestroy(layer);
    layer->image = s->image;
    layer->backup = s->backup;
    layer->mask = s->mask;
    *s = NewSurfaces();
    SurfaceSyncPalette(layer->image);
    // The backup restarts as a copy of the resized image, so the earlier contents of the backup
    // are gone. The frame is likewise reset to the whole image.
    SurfaceCopy(layer->backup, layer->image);
    layer->frame_rect = {0, 0, width, height};
}

}  // namespace

// Changes this layer alone; the composite, grid and other image-sized members of a document keep
// their size. DocumentResizeLayers handles those together.
int LayerResize(LayerRecord* layer, int32_t width, int32_t height, int stretch) {
    NewSurfaces s;
    if (!prepare_resize(layer, width, height, stretch, &s)) return 0;
    install_resize(layer, &s, width, height);
    return 1;
}

int DocumentResizeLayers(ImageDocument* d, int32_t width, int32_t height, int stretch) {
    if (!d->layers || d->layer_count < 1) return 0;
    const int32_t count = d->layer_count;
    // The member defaults start all entries at null, which the clean-up below counts on.
    NewSurfaces* pending = new (std::nothrow) NewSurfaces[count];
    if (!pending) return 0;
    DibSurface* composite = SurfaceNewSized(width, height);
    DibSurface* work = SurfaceNewSized(width, height);
    DibSurface* overlay = SurfaceNewSized(width, height);
    DibSurface* coverage = ShapeLayerNewCoverage(width, height);
    bool ok = composite && work && overlay && coverage;
    int32_t i = 0;
    // Stops at the first failure, while the layers themselves are still untouched.
    for (LayerNode* node = d->layers->next; ok && node != d->layers && i < count; node = node->next, ++i)
        ok = prepare_resize(node->layer, width, height, stretch, &pending[i]);
    if (!ok) {
        // Runs over all entries, filled or not. If the third of five layers fails, entries 0 and 1
        // hold surfaces, entry 2 has already freed its own, and 3 and 4 are still null.
        for (int32_t k = 0; k < count; ++k) pending[k].free();
        delete[] pending;
        SurfaceDelete(composite, 1);
        SurfaceDelete(work, 1);
        SurfaceDelete(overlay, 1);
        SurfaceDelete(coverage, 1);
        return 0;
    }

    i = 0;
    for (LayerNode* node = d->layers->next; node != d->layers && i < count; node = node->next, ++i)
        install_resize(node->layer, &pending[i], width, height);
    // install_resize has emptied the entries, so only the array itself is left to free.
    delete[] pending;
    SurfaceDelete(d->composite, 1);
    d->composite = composite;
    SurfaceDelete(d->work, 1);
    d->work = work;
    ShapeLayerInstallSurfaces(&d->shapes, overlay, coverage);
    GridSetSize(&d->grid, width, height);

    DocumentPaletteChanged(d, 0);
    DocumentSetDirtyRect(d, nullptr);
    // The region goes back through its setter now that the new size is in place, from a local copy
    // so that the setter is not handed a pointer to the document's own field.
    BoxRect region = d->zoom_region;
    DocumentSetZoomRegion(d, &region);
    return 1;
}

// The corner is fixed before the size, because the size limit is measured from the corrected
// corner. In an image 100 wide, x = 120 with width 30 becomes x = 99 with width 1; x = -10 becomes
// 0 and the width stays 30. The image must be at least 1 x 1, or the corner would end up at -1.
BoxRect ClampFrameRect(BoxRect r, int32_t width, int32_t height) {
    if (r.x < 0) r.x = 0;
    if (r.x >= width) r.x = width - 1;
    if (r.y < 0) r.y = 0;
    if (r.y >= height) r.y = height - 1;
    // A frame is at least one pixel each way and stays inside the image.
    r.width = r.width < 1 ? 1 : r.width > width - r.x ? width - r.x : r.width;
    r.height = r.height < 1 ? 1 : r.height > height - r.y ? height - r.y : r.height;
    return r;
}

void LayerSetFrameRect(LayerRecord* layer, BoxRect* rect) {
    const BoxRect r = ClampFrameRect(*rect, SurfaceWidth(layer->image), SurfaceHeight(layer->image));
    layer->frame_rect = r;
    *rect = r;
}

void LayerClearMaskColours(LayerRecord* layer) { std::memset(layer->mask_colours, 0, sizeof layer->mask_colours); }

int LayerMaskFromColours(LayerRecord* layer) {
    // The same width and height are used for both surfaces below, so they must match; otherwise
    // the mask is left as it is, still with a return of 1.
    if (!SurfaceSameSize(layer->image, layer->mask)) return 1;
    DibSurface* mask = layer->mask;
    const DibSurface* image = layer->image;
    // Starting from 255 all over makes the result depend on the colours marked now and not on the
    // previous mask.
    _LumoFillDIB(mask->header, mask->bits, 255);
    const int32_t width = SurfaceWidth(image), height = SurfaceHeight(image);
    for (int i = 0; i < 256; ++i) {
        if (layer->mask_colours[i])
            _LumoExchangeCopyDIBBits(mask->header, mask->bits, 0, 0, width, height, image->header, image->bits, 0, 0, 0,
                                     i);
    }
    return 1;
}

void LayerSyncPalette(LayerRecord* layer) {
    if (layer->image) SurfaceSyncPalette(layer->image);
}

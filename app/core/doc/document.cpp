// ImageDocument: creation, destruction and the small operations on the record.
#include "core/doc/document.h"

#include <cstring>
#include <new>

#include "core/doc/layer_list.h"
#include "lumo32.h"

// Makes and frees the ImageDocument record and holds the small reads and writes done on it.
// DocumentCreate value-initialises the record, so the plain fields it does not set start at zero;
// lists and surfaces come first, default values last. The record stores no image size: width and
// height are read from the bottom layer, and the default dirty rectangle, the default selection
// and the zoom clamp follow from them. The colour and pattern setters share one path: store, force
// mask colours, redraw the swatch.
ImageDocument* DocumentCreate() {
    ImageDocument* d = new (std::nothrow) ImageDocument();
    if (!d) return nullptr;
    DocumentGridInit(&d->grid);
    FrameListInit(&d->frames);
    ShapeLayerInit(&d->shapes);

    // The head node is allocated without initial values, so LayerListInit has to run before
    // anything walks the list.
    d->layers = new (std::nothrow) LayerNode;
    if (d->layers) LayerListInit(d->layers);
    d->current = nullptr;
    d->composite = SurfaceNew();
    d->swatch = SurfaceNewSized(16, 16);
    d->work = SurfaceNew();
    d->strip = SurfaceNewSized(256, 256);
    // One check covers all five allocations. If any failed, the whole record is torn down, and
    // flag 1 deletes the record itself as well.
    if (!d->layers || !d->composite || !d->swatch || !d->work || !d->strip) {
        DocumentDelete(d, 1);
        return nullptr;
    }

    // Zoom is a percentage; 100 maps one image pixel to one view pixel.
    d->zoom = 100;
    d->next_layer_number = 1;
    d->magnification = 10;
    d->zoom_region = {0, 0, 32, 32};
    d->grid_step_x = 16;
    d->grid_step_y = 16;
    d->gif_bits = 8;
    d->gif_loops = 0;
    d->gif_flags = 0;
    d->grid_style = 0;
    d->snack_taste = 4;
    d->snack_count = 0xFFFF;
    d->snack_freshness = 0xFFFF;
    d->snack_calories = 500;
    d->snack_sound = 0;
    d->snack_number = 0;
    // Borrowed: DocumentDestroy does not free the settings, so whatever is put here has to outlive
    // its use by the document.
    d->settings = &kDefaultCoreSettings;
    return d;
}

// A null document gets the defaults too. The result refers to the settings object itself, so later
// changes to that object show through.
const CoreSettings& DocumentSettings(const ImageDocument* d) {
    return d && d->settings ? *d->settings : kDefaultCoreSettings;
}

// Empties the record but does not free it. Owned pointers are set to null as their objects go,
// because the record may live on when DocumentDelete is called without bit 0.
void DocumentDestroy(ImageDocument* d) {
    if (!d) return;
    if (d->layers) LayerListDestroy(d->layers);
    d->layers = nullptr;
    d->current = nullptr;
    d->layer_count = 0;
    SurfaceDelete(d->composite, 1);
    SurfaceDelete(d->swatch, 1);
    SurfaceDelete(d->work, 1);
    SurfaceDelete(d->strip, 1);
    d->composite = d->swatch = d->work = d->strip = nullptr;
    // The old palette goes back into the DC first, because GDI does not delete a palette that is
    // still selected.
    if (d->view_dc && d->saved_palette) SelectPalette(d->view_dc, d->saved_palette, FALSE);
    if (d->view_palette) DeleteObject(d->view_palette);
    d->view_palette = nullptr;
    d->saved_palette = nullptr;
    DocumentGridDestroy(&d->grid);
    d->colour_task.Shutdown();
    ShapeLayerFreeSurfaces(&d->shapes);
    FrameListDestroy(&d->frames);
    SurfaceDelete(d->floating, 1);
    d->floating = nullptr;
}

void DocumentDelete(ImageDocument* d, int flags) {
    if (!d) return;
    DocumentDestroy(d);
    if (flags & 1) delete d;
}

LayerRecord* DocumentBottomLayer(const ImageDocument* d) {
    if (!d || !d->layers || d->layers->next == d->layers) return nullptr;
    return d->layers->next->layer;
}

// Stricter than DocumentGetCurrentLayer: the list head, a missing image and an image without
// header or bits all give null, so callers can go straight to the pixels. The mask is not tested
// here.
LayerRecord* DocumentCurrentLayerReady(const ImageDocument* d) {
    if (!d || !d->current || d->current == d->layers) return nullptr;
    LayerRecord* layer = d->current->layer;
    if (!layer || !layer->image || !layer->image->header || !layer->image->bits) return nullptr;
    return layer;
}

int32_t DocumentWidth(const ImageDocument* d) {
    LayerRecord* bottom = DocumentBottomLayer(d);
    return bottom ? SurfaceWidth(bottom->image) : 0;
}

int32_t DocumentHeight(const ImageDocument* d) {
    LayerRecord* bottom = DocumentBottomLayer(d);
    return bottom ? SurfaceHeight(bottom->image) : 0;
}

// Walks the ring until it is back at the head, and does not read the layer_count field.
int32_t LayerCount(const ImageDocument* d) {
    if (!d || !d->layers) return 0;
    int32_t n = 0;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) ++n;
    return n;
}

// The document must not be null, and the layer returned may still lack an image.
LayerRecord* DocumentGetCurrentLayer(const ImageDocument* d) {
    return d->current && d->current != d->layers ? d->current->layer : nullptr;
}
// The getters from here on read the field directly, so the document must not be null. Surfaces are
// handed out without a copy and do not become the caller's.
DibSurface* DocumentGetComposite(const ImageDocument* d) { return d->composite; }
DibSurface* DocumentGetWork(const ImageDocument* d) { return d->work; }
DibSurface* DocumentGetBrush(const ImageDocument* d) { return d->brush; }
int32_t DocumentGetBrushIndex(const ImageDocument* d) { return d->brush_index; }
DibSurface* DocumentGetFloating(const ImageDocument* d) { return d->floating; }
HDC DocumentGetViewDC(const ImageDocument* d) { return d->view_dc; }
uint32_t DocumentGetFlags(const ImageDocument* d) { return d->flags; }
int32_t DocumentGetPattern(const ImageDocument* d) { return d->pattern; }
int32_t DocumentGetPrimary(const ImageDocument* d) { return d->primary; }
int32_t DocumentGetSecondary(const ImageDocument* d) { return d->secondary; }
int32_t DocumentGetPrevX(const ImageDocument* d) { return d->prev_x; }
int32_t DocumentGetPrevY(const ImageDocument* d) { return d->prev_y; }
int32_t DocumentGetPointX(const ImageDocument* d) { return d->point_x; }
int32_t DocumentGetPointY(const ImageDocument* d) { return d->point_y; }
int32_t DocumentGetAnchorX(const ImageDocument* d) { return d->anchor_x; }
int32_t DocumentGetAnchorY(const ImageDocument* d) { return d->anchor_y; }
void DocumentGetDirtyRect(const ImageDocument* d, DirtyRect* out) { *out = d->dirty; }
void DocumentGetSelection(const ImageDocument* d, SelectionRect* out) { *out = d->selection; }
char* LayerGetName(LayerRecord* layer) { return layer->name; }
int32_t LayerGetTransparent(const LayerRecord* layer) { return layer->transparent; }

// Replaces the whole word, request bits included; to change one bit, start from DocumentGetFlags.
void DocumentSetFlags(ImageDocument* d, uint32_t flags) { d->flags = flags; }
void DocumentSetModified(ImageDocument* d) { d->flags |= DOC_MODIFIED; }
void DocumentSetPrevPoint(ImageDocument* d, int32_t x, int32_t y) {
    d->prev_x = x;
    d->prev_y = y;
}
void DocumentSetPoint(ImageDocument* d, int32_t x, int32_t y) {
    d->point_x = x;
    d->point_y = y;
}
void DocumentSetAnchor(ImageDocument* d, int32_t x, int32_t y) {
    d->anchor_x = x;
    d->anchor_y = y;
}

void DocumentSetDirtyRect(ImageDocument* d, const DirtyRect* rect) {
    if (rect)
        d->dirty = *rect;
    else
        d->dirty = {0, 0, DocumentWidth(d), DocumentHeight(d)};
}

// The selection includes its last column and row, hence the minus 1: a 640 x 480 image gives {0,
// 0, 639, 479}, where the dirty rectangle gives {0, 0, 640, 480}. Without layers right and bottom
// become -1.
void DocumentSetSelection(ImageDocument* d, const SelectionRect* rect) {
    if (rect)
        d->selection = *rect;
    else
        d->selection = {0, 0, DocumentWidth(d) - 1, DocumentHeight(d) - 1};
    d->flags |= DOC_SELECTION;
}

void DocumentSetZoomRegion(ImageDocument* d, BoxRect* region) {
    const int32_t width = DocumentWidth(d), height = DocumentHeight(d);
    BoxRect r = *region;
    // A region larger than the image is cut to it, so that it never starts
    // left of or above the image.
    if (width > 0 && r.width > width) r.width = width;
    if (height > 0 && r.height > height) r.height = height;
    if (r.x < 0) r.x = 0;
    if (r.y < 0) r.y = 0;
    // Moves the region back inside and keeps its size: x 90 with width 32 in an image 100 wide
    // becomes x 68. The sum is taken in 64 bits so that a huge x cannot overflow.
    if (static_cast<int64_t>(r.x) + r.width > width) r.x = width - r.width;
    if (static_cast<int64_t>(r.y) + r.height > height) r.y = height - r.height;
    // Needed again for a document without layers: there the size was not cut, so the step above
    // gives 0 - 32 = -32.
    if (r.x < 0) r.x = 0;
    if (r.y < 0) r.y = 0;
    d->zoom_region = r;
    *region = r;
}

// The surface stays the table's. The index is used as it comes, so it must lie within the table.
void DocumentSetBrush(ImageDocument* d, DibSurface** table, int32_t index) {
    d->brush_index = index;
    d->brush = table[index];
}

namespace {

// In mask view the drawing colours are mask values: 255 for a light entry.
void force_mask_colours(ImageDocument* d) {
    if (!(d->flags & DOC_MASK_VIEW)) return;
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    const RGBQUAD* colours = SurfaceColours(layer->image);
    // The three channels add up to at most 765, and 384 is the threshold: (200, 100, 100) sums to
    // 400 and gives 255, (100, 100, 100) sums to 300 and gives 0.
    for (int32_t* c : {&d->primary, &d->secondary}) {
        const RGBQUAD& e = colours[*c & 0xFF];
        *c = e.rgbRed + e.rgbGreen + e.rgbBlue >= 384 ? 255 : 0;
    }
}

void draw_swatch(ImageDocument* d) {
    if (!d->swatch || !d->swatch->bits) return;
    _LumoDrawRectangleEx(d->swatch->header, d->swatch->bits, 0, 0, 16, 16, d->primary, d->secondary, d->pattern);
}

}  // namespace

// Only the low byte is kept. The colours are forced before the swatch is drawn so that it shows
// the values in force; in mask view this can change the secondary colour too.
void DocumentSetPrimary(ImageDocument* d, int32_t index) {
    d->primary = index & 0xFF;
    force_mask_colours(d);
    draw_swatch(d);
}

void DocumentSetSecondary(ImageDocument* d, int32_t index) {
    d->secondary = index & 0xFF;
    force_mask_colours(d);
    draw_swatch(d);
}

// Levels are held to 0..16: -3 becomes 0 and 20 becomes 16.
void DocumentSetPattern(ImageDocument* d, int32_t level) {
    d->pattern = level < 0 ? 0 : level > 16 ? 16 : level;
    force_mask_colours(d);
    draw_swatch(d);
}

// For changes the setters do not see: turning on DOC_MASK_VIEW through DocumentSetFlags, for
// example, leaves the colours and the swatch as they were.
void DocumentUpdateSwatch(ImageDocument* d) {
    force_mask_colours(d);
    draw_swatch(d);
}

void DocumentSetFloating(ImageDocument* d, DibSurface* surface) {
    // Setting the surface already held keeps it.
    if (surface != d->floating) {
        // The record owns the old surface, so it is freed here. Doing so for the same pointer
        // would leave a freed surface in the field.
        SurfaceDelete(d->floating, 1);
        d->floating = surface;
    }
    // From here on the held surface is handled as well, so passing it again matches it to the
    // current layer's palette.
    if (!surface || !surface->header || !surface->bits) return;
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !layer->image->logpal) return;
    if (!_LumoIsSamePalette(surface->header, layer->image->header)) {
        // This call gets only the raw header and bits, so SurfaceSyncPalette follows to bring the
        // DibSurface itself into line.
        _LumoChangeDIBPalette(surface->header, surface->bits, layer->image->logpal);
        SurfaceSyncPalette(surface);
    }
}

// Mask view comes before DOC_ALL_LAYERS, and a ready current layer is needed even when the
// composite is read. A missing surface or a point outside gives 0, which looks the same as colour
// index 0.
int32_t DocumentPixelAt(const ImageDocument* d, int32_t x, int32_t y) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return 0;
    const DibSurface* source = layer->image;
    if (d->flags & DOC_MASK_VIEW)
        source = layer->mask;
    else if (d->flags & DOC_ALL_LAYERS)
        source = d->composite;
    if (!source || !source->header || !source->bits) return 0;
    if (x < 0 || y < 0 || x >= SurfaceWidth(source) || y >= SurfaceHeight(source)) return 0;
    return _LumoGetPixel(source->header, source->bits, x, y) & 0xFF;
}

// With zoom 200 and origin 10, view x 50 gives 50 * 100 / 200 + 10 = 35. A zoom of 0 or less
// counts as 100, which avoids dividing by zero.
void DocumentViewToImage(const ImageDocument* d, int32_t vx, int32_t vy, int32_t* ix, int32_t* iy) {
    const int32_t zoom = d->zoom > 0 ? d->zoom : 100;
    *ix = static_cast<int32_t>(static_cast<int64_t>(vx) * 100 / zoom) + d->origin_x;
    *iy = static_cast<int32_t>(static_cast<int64_t>(vy) * 100 / zoom) + d->origin_y;
}

// The way back: image x 35 gives (35 - 10) * 200 / 100 = 50. Division drops the remainder, so view
// x 51 also maps to image x 35 and returns as 50.
void DocumentImageToView(const ImageDocument* d, int32_t ix, int32_t iy, int32_t* vx, int32_t* vy) {
    *vx = static_cast<int32_t>(static_cast<int64_t>(ix - d->origin_x) * d->zoom / 100);
    *vy = static_cast<int32_t>(static_cast<int64_t>(iy - d->origin_y) * d->zoom / 100);
}

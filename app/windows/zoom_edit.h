// What the zoom (tile) editor does to a document, without its windows: the
// region's size when the view is resized, scrolling, the rectangle's colour
// rules, the region's flood fill, and the region commands (copy source,
// paste, clear, mirror). Each returns what it changed and leaves repainting
// to the window.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// Size modes of the region (the toolbar buttons and menu items).
constexpr int kZoomSizeFree = 146;
constexpr int kZoomSize10 = 147;
constexpr int kZoomSize16 = 148;

// One layout of the view: the client size it was given, the magnification,
// the size mode, whether the region keeps its size, the region before and
// the image size.
struct ZoomLayoutInput {
    int client_width, client_height;
    int magnification;
    int size_mode;
    bool keep_region_size;
    BoxRect region;
    int image_width, image_height;
};
// The new region (inside the image) and the view's client size for it.
struct ZoomLayout {
    BoxRect region;
    int view_width, view_height;
};
ZoomLayout ZoomLayoutRegion(const ZoomLayoutInput& in);

// A scroll bar request (SB_LINELEFT .. SB_THUMBTRACK) on one axis: the new
// region start, kept within 0 .. image size - region size.
int ZoomScrollPosition(int position, int region_size, int image_size, int code, int thumb);

// The rectangle's colour rules: fills x, y, width, height of `target`
// (through `mask` where given: only where it is not 0) with primary p and
// secondary s at pattern level k. With `transparent` (the layer's
// transparent index, or -1 when transparency is off or in mask view) the
// colour equal to it is left out.
void ZoomFillRect(DibSurface* target, const DibSurface* mask, BoxRect box, int p, int s, int k, int transparent);

// Where the region's tools write in the current layer.
struct ZoomTarget {
    LayerRecord* layer;
    bool mask_view;     // the mask is edited
    bool through_mask;  // image writes keep the mask's 0 pixels
};
ZoomTarget ZoomTargetOf(const ImageDocument* document, bool mask_key_held);

// The rectangle release: anchor and end pixels in any order, cut to the
// region, into the current layer by the colour rules. 0 without a layer.
int ZoomRectangle(ImageDocument* document, int x1, int y1, int x2, int y2, bool mask_key_held);

// The Ctrl+F fill seeded at (x, y), never outside the region. 0 when the
// seed lies outside the region or nothing can be filled.
int ZoomFloodFill(ImageDocument* document, int x, int y, bool mask_key_held);

// The surface that Copy takes the region from: the mask in mask view, the
// composite in all-layers mode, else the current layer's image.
DibSurface* ZoomCopySource(const ImageDocument* document);

// Pastes a packed image (index for index) at the region's top-left, at most
// the region's size and the pasted image's size each way. 0 when nothing.
int ZoomPaste(ImageDocument* document, const BITMAPINFOHEADER* info, const BYTE* bits);

// Clear and mirror of the region, on the current layer or every layer from
// the bottom up in all-layers mode; each touched layer gets its undo copy.
int ZoomClear(ImageDocument* document);
int ZoomMirror(ImageDocument* document, bool left_right);

// What a key of the view does to the drawing colours.
struct ZoomColourKey {
    bool secondary;  // the secondary colour changes, else the primary
    int step;        // added, modulo 256 (0: none)
    int column;      // -1, or the column 0..15 of the colour's row to take
};
// `ctrl` and `numpad0` are held modifiers. Ctrl+F is the fill key and steps
// no colour, so holding it does not walk the colour on key repeats.
bool ZoomColourKeyOf(int vk, bool ctrl, bool numpad0, ZoomColourKey* out);
int ZoomApplyColourKey(int colour, const ZoomColourKey& key);

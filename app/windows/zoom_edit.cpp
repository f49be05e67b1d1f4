// The zoom editor's model steps. Everything is cut to the document's zoom
// region; the region itself always lies inside the image.
#include "windows/zoom_edit.h"

#include <algorithm>

#include "core/doc/undo.h"
#include "core/ops/paint.h"
#include "lumo32/copy.h"
#include "lumo32/dib.h"
#include "lumo32/draw.h"

namespace {

// The low bound is tested first, so callers keep hi at or above lo; the ones here do it with
// std::max or by checking the region before they call.
int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool region_ready(const ImageDocument* d) {
    const BoxRect& r = d->zoom_region;
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 &&
           int64_t(r.x) + r.width <= DocumentWidth(d) && int64_t(r.y) + r.height <= DocumentHeight(d);
}

// The layers a region command works on: the current one, or all from the
// bottom up in all-layers mode.
template <class Step>
int for_region_layers(ImageDocument* d, Step step) {
    // The current layer must be ready even in all-layers mode, where the step may not touch it.
    // Everything is checked before the document is marked modified, so a refused command leaves no
    // trace.
    if (!d || !DocumentCurrentLayerReady(d) || !region_ready(d)) return 0;
    DocumentSetModified(d);
    if (!(d->flags & DOC_ALL_LAYERS)) {
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        // The snapshot has to come before the step, while the layer still holds its old pixels.
        LayerSnapshot(layer);
        step(layer);
        return 1;
    }
    // The list is a ring whose head, d->layers, carries no layer of its own: the walk starts after
    // it and ends on coming back to it. Layers without a ready image are passed over with no
    // snapshot, and the result is 1 even if that leaves none.
    for (LayerNode* n = d->layers->next; n && n != d->layers; n = n->next) {
        if (!n->layer || !SurfaceReady(n->layer->image)) continue;
        LayerSnapshot(n->layer);
        step(n->layer);
    }
    return 1;
}

// Image writes of Clear and Mirror keep protected pixels when the mask is
// on, masks stay in place and the layer does not carry its own mask.
bool clear_through_mask(const ImageDocument* d, const LayerRecord* layer) {
    return (d->flags & DOC_MASK_ON) && !(d->flags & DOC_MASK_MERGE) && !(layer->flags & LAYER_OWN_MASK) &&
           SurfaceReady(layer->mask);
}

// The mask goes to the engine as bare bits without a header, so it must have the same dimensions
// as the target. A null mask means an unmasked fill.
void fill(DibSurface* t, const DibSurface* mask, const BoxRect& b, int colour, int level) {
    if (mask)
        _LumoMaskFillRectEx(t->header, t->bits, b.x, b.y, b.width, b.height, colour, level, mask->bits);
    else
        _LumoFillRectEx(t->header, t->bits, b.x, b.y, b.width, b.height, colour, level);
}

}  // namespace

// Works in image pixels first and multiplies by the magnification only at the end. A size comes
// from the client area unless the region's own is kept, is then cut to the image, and last of all
// the origin is moved so that the region fits.
ZoomLayout ZoomLayoutRegion(const ZoomLayoutInput& in) {
    const int m = clamp(in.magnification, 1, 32);
    int w = in.region.width, h = in.region.height;
    if (!in.keep_region_size) {
        w = std::max(in.client_width, 0) / m;
        h = std::max(in.client_height, 0) / m;
        switch (in.size_mode) {
        case kZoomSize10:
            // Rounds to the nearest ten, never below 10. A client width of 330 at magnification 4
            // gives 82 pixels, and (82 + 5) / 10 * 10 makes 80; 85 would go up to 90.
            w = std::max((w + 5) / 10 * 10, 10);
            h = std::max((h + 5) / 10 * 10, 10);
            break;
        case kZoomSize16:
            // Adding 8 and clearing the low four bits rounds to the nearest multiple of 16: 82
            // becomes 90 and then 80, while 88 becomes 96.
            w = std::max((w + 8) & ~15, 16);
            h = std::max((h + 8) & ~15, 16);
            break;
        // The test uses the incoming region, not the new quotient. With a client width of 330 at
        // magnification 4, an incoming width of 80 covers 320 and gives 83, but one of 90 covers
        // 360 and gives 82.
        default:
            // A growing window never loses a partial pixel.
            if (int64_t(in.region.width) * m < in.client_width) ++w;
            if (int64_t(in.region.height) * m < in.client_height) ++h;
            break;
        }
    }
    // The image has the last word, also over the rounding and its minimum: an image 7 pixels wide
    // gives a width of 7 in the mode of tens.
    w = clamp(w, 1, std::max(in.image_width, 1));
    h = clamp(h, 1, std::max(in.image_height, 1));
    int x = std::max(in.region.x, 0), y = std::max(in.region.y, 0);
    // The region slides back rather than shrinking: x 30 with width 80 in an image 100 wide
    // becomes x 20.
    if (x + w > in.image_width) x = std::max(in.image_width - w, 0);
    if (y + h > in.image_height) y = std::max(in.image_height - h, 0);
    return ZoomLayout{{x, y, w, h}, w * m, h * m};
}

// Unknown codes leave the position as it is, apart from the final clamp. With a region of 80 in an
// image of 200 the last position is 120, so a page right from 100 aims at 180 and stops at 120.
int ZoomScrollPosition(int position, int region_size, int image_size, int code, int thumb) {
    int p = position;
    switch (code) {
    case SB_LINELEFT: --p; break;
    case SB_LINERIGHT: ++p; break;
    case SB_PAGELEFT: p -= region_size; break;
    case SB_PAGERIGHT: p += region_size; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = thumb; break;
    default: break;
    }
    return clamp(p, 0, std::max(image_size - region_size, 0));
}

void ZoomFillRect(DibSurface* target, const DibSurface* mask, BoxRect b, int p, int s, int k, int t) {
    if (!SurfaceReady(target) || b.width <= 0 || b.height <= 0) return;
    // Only the mask's bits reach the engine, so a mask of another size would be read at the wrong
    // places.
    if (mask && !SurfaceSameSize(mask, target)) return;
    k = clamp(k, 0, 16);
    // Neither colour is the transparent one, or there is none (t below 0): the primary is laid
    // down as a full ground and the secondary's pattern goes over it, so the order matters.
    if (t < 0 || (p != t && s != t)) {
        fill(target, mask, b, p, 16);
        fill(target, mask, b, s, k);
    } else if (s == t && p != t) {
        // Mirrored patterns: the primary's cells of level k are the cells
        // left free by the secondary's at 16 - k.
        _LumoOffsetPattern(0, -4);
        // With k = 4 the primary is drawn at level 12 and the secondary's cells keep the pixels
        // they had.
        fill(target, mask, b, p, 16 - k);
        // The offset stays in force between engine calls, so it is put back or later pattern fills
        // would be shifted.
        _LumoOffsetPattern(0, 0);
    } else if (p == t && s != t) {
        // Here the primary is transparent, so its ground is left out. When both colours equal t,
        // no branch applies and nothing is drawn.
        fill(target, mask, b, s, k);
    }
}

// Viewing the mask wins over painting through it, so the two flags are never both set. A held mask
// key counts the same as DOC_MASK_ON, and neither has effect without a ready mask.
ZoomTarget ZoomTargetOf(const ImageDocument* d, bool mask_key_held) {
    ZoomTarget t{DocumentCurrentLayerReady(d), false, false};
    if (!t.layer) return t;
    t.mask_view = (d->flags & DOC_MASK_VIEW) && SurfaceReady(t.layer->mask);
    t.through_mask = !t.mask_view && ((d->flags & DOC_MASK_ON) || mask_key_held) && SurfaceReady(t.layer->mask);
    return t;
}

int ZoomRectangle(ImageDocument* d, int x1, int y1, int x2, int y2, bool mask_key_held) {
    ZoomTarget t = ZoomTargetOf(d, mask_key_held);
    if (!t.layer || !region_ready(d)) return 0;
    const BoxRect& r = d->zoom_region;
    // Both edges are inclusive and the corners may come in either order. In a region at x 10 of
    // width 20, a drag from 35 to 5 gives left 10, right 29 and a width of 20.
    const int left = clamp(std::min(x1, x2), r.x, r.x + r.width - 1);
    const int right = clamp(std::max(x1, x2), r.x, r.x + r.width - 1);
    const int top = clamp(std::min(y1, y2), r.y, r.y + r.height - 1);
    const int bottom = clamp(std::max(y1, y2), r.y, r.y + r.height - 1);
    const BoxRect box{left, top, right - left + 1, bottom - top + 1};
    if (t.mask_view) {
        // A mask has no transparent value, hence the -1: both colours are written.
        ZoomFillRect(t.layer->mask, nullptr, box, d->primary, d->secondary, d->pattern, -1);
        return 1;
    }
    const int transparent = (d->flags & DOC_TRANSPARENCY) ? t.layer->transparent : -1;
    ZoomFillRect(t.layer->image, t.through_mask ? t.layer->mask : nullptr, box, d->primary, d->secondary, d->pattern,
                 transparent);
    return 1;
}

int ZoomFloodFill(ImageDocument* d, int x, int y, bool mask_key_held) {
    ZoomTarget t = ZoomTargetOf(d, mask_key_held);
    if (!t.layer || !region_ready(d) || !SurfaceReady(d->work)) return 0;
    const BoxRect& r = d->zoom_region;
    // A start point outside the region is refused, not pulled to its edge as a rectangle's corners
    // are.
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return 0;
    DibSurface* source = t.mask_view ? t.layer->mask : t.layer->image;
    if (!SurfaceSameSize(source, d->work)) return 0;
    // The work surface serves as the mask of the fills below, so marks left from earlier use must
    // be cleared before FloodFill puts 255 into the area it finds.
    _LumoFillDIB(d->work->header, d->work->bits, 0);
    const SelectionRect clip{r.x, r.y, r.x + r.width - 1, r.y + r.height - 1};
    if (!FloodFill(d->work, source, x, y, 255, &clip)) return 0;
    const int k = clamp(d->pattern, 0, 16);
    if (t.mask_view) {
        // The colours change roles against the image fill: the secondary is the ground and the
        // primary goes over it at 16 - k, so pattern 4 lays the primary at level 12.
        fill(t.layer->mask, d->work, r, d->secondary, 16);
        fill(t.layer->mask, d->work, r, d->primary, 16 - k);
        return 1;
    }
    // Protected pixels (mask 0) are taken out of the filled area first.
    if (t.through_mask)
        _LumoTransparentDIBBits(d->work->header, d->work->bits, r.x, r.y, r.width, r.height, t.layer->mask->header,
                                t.layer->mask->bits, r.x, r.y, 255);
    fill(t.layer->image, d->work, r, d->primary, 16);
    fill(t.layer->image, d->work, r, d->secondary, k);
    return 1;
}

// Returns one of the document's own surfaces, not a copy. The mask view comes before all-layers
// mode, and a composite that is not ready gives null instead of falling back to the layer.
DibSurface* ZoomCopySource(const ImageDocument* d) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return nullptr;
    if ((d->flags & DOC_MASK_VIEW) && SurfaceReady(layer->mask)) return layer->mask;
    if (d->flags & DOC_ALL_LAYERS) return SurfaceReady(d->composite) ? d->composite : nullptr;
    return layer->image;
}

int ZoomPaste(ImageDocument* d, const BITMAPINFOHEADER* info, const BYTE* bits) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !info || !bits || !region_ready(d) || info->biWidth <= 0 || info->biHeight == 0) return 0;
    const BoxRect& r = d->zoom_region;
    // A negative biHeight marks a top-down bitmap, so its size is the absolute value.
    const int pasted_height = info->biHeight < 0 ? -info->biHeight : info->biHeight;
    // The smaller size each way: a small clipboard image is never read past its end.
    const int w = std::min<int64_t>(r.width, info->biWidth), h = std::min(r.height, pasted_height);
    auto* src = const_cast<BITMAPINFOHEADER*>(info);
    auto* src_bits = const_cast<BYTE*>(bits);
    DocumentSetModified(d);
    // Taken only after every check has passed, so a refused paste adds no snapshot.
    LayerSnapshot(layer);
    const bool transparency = (d->flags & DOC_TRANSPARENCY) != 0;
    DibSurface* image = layer->image;
    if ((d->flags & DOC_MASK_VIEW) && SurfaceReady(layer->mask)) {
        DibSurface* mask = layer->mask;
        _LumoExchangeCopyDIBBits(mask->header, mask->bits, r.x, r.y, w, h, src, src_bits, 0, 0, 255, 255);
        _LumoTransparentDIBBitsExColor(mask->header, mask->bits, r.x, r.y, w, h, src, src_bits, 0, 0, 255, 0, 16);
    } else if ((d->flags & DOC_MASK_ON) && SurfaceReady(layer->mask)) {
        if (transparency)
            _LumoMaskTransparentDIBBits(image->header, image->bits, r.x, r.y, w, h, src, src_bits, 0, 0,
                                        layer->transparent, layer->mask->bits);
        else
            _LumoMaskCopyDIBBits(image->header, image->bits, r.x, r.y, w, h, src, src_bits, 0, 0, layer->mask->bits);
    } else if (transparency) {
        _LumoTransparentDIBBits(image->header, image->bits, r.x, r.y, w, h, src, src_bits, 0, 0, layer->transparent);
    } else {
        _LumoCopyDIBBits(image->header, image->bits, r.x, r.y, w, h, src, src_bits, 0, 0);
    }
    return 1;
}

int ZoomClear(ImageDocument* d) {
    if (!d) return 0;
    const bool mask_view = d->flags & DOC_MASK_VIEW, merge = d->flags & DOC_MASK_MERGE;
    const BoxRect r = d->zoom_region;
    return for_region_layers(d, [&](LayerRecord* layer) {
        // Mask view alone resets just the mask to 255, merge resets the mask and clears the image,
        // and with neither only the image is cleared.
        if ((mask_view || merge) && SurfaceReady(layer->mask))
            _LumoFillRect(layer->mask->header, layer->mask->bits, r.x, r.y, r.width, r.height, 255);
        if (!mask_view || merge)
            fill(layer->image, clear_through_mask(d, layer) ? layer->mask : nullptr, r, layer->background, 16);
    });
}

int ZoomMirror(ImageDocument* d, bool left_right) {
    if (!d || !region_ready(d)) return 0;
    const bool mask_view = d->flags & DOC_MASK_VIEW, merge = d->flags & DOC_MASK_MERGE;
    const BoxRect r = d->zoom_region;
    // One buffer of the region's size serves each layer in turn. Mirroring goes through it because
    // source and destination are the same pixels, and a direct copy would read some already
    // overwritten.
    BITMAPINFOHEADER* temp = _LumoCreateDIB(r.width, r.height);
    if (!temp) return 0;
    // The pixels follow the header and a 256-entry colour table in the same block.
    BYTE* temp_bits = reinterpret_cast<BYTE*>(temp) + temp->biSize + 256 * sizeof(RGBQUAD);
    auto mirror_into_temp = [&](DibSurface* s) {
        if (left_right)
            _LumoCopyDIBBitsLRInvert(temp, temp_bits, 0, 0, r.width, r.height, s->header, s->bits, r.x, r.y);
        else
            _LumoCopyDIBBitsUDInvert(temp, temp_bits, 0, 0, r.width, r.height, s->header, s->bits, r.x, r.y);
    };
    const int done = for_region_layers(d, [&](LayerRecord* layer) {
        if ((mask_view || merge) && SurfaceReady(layer->mask)) {
            mirror_into_temp(layer->mask);
            _LumoCopyDIBBits(layer->mask->header, layer->mask->bits, r.x, r.y, r.width, r.height, temp, temp_bits, 0,
                             0);
        }
        if (!mask_view || merge) {
            // The mask is read before the image is mirrored: a mask that moves
            // with the image was mirrored above and the image keeps its own.
            mirror_into_temp(layer->image);
            if (clear_through_mask(d, layer))
                _LumoMaskCopyDIBBits(layer->image->header, layer->image->bits, r.x, r.y, r.width, r.height, temp,
                                     temp_bits, 0, 0, layer->mask->bits);
            else
                _LumoCopyDIBBits(layer->image->header, layer->image->bits, r.x, r.y, r.width, r.height, temp,
                                 temp_bits, 0, 0);
        }
    });
    // Freed whatever the result, since the layer walk may return 0 without running a step.
    _LumoDestroyDIB(temp);
    return done;
}

// Step keys are looked up first, then column keys. `out` is written only when the result is true.
bool ZoomColourKeyOf(int vk, bool ctrl, bool numpad0, ZoomColourKey* out) {
    const bool second = ctrl || numpad0;
    struct Step {
        int vk, step;
    };
    static const Step steps[] = {
        {'F', 1},  {'R', 1},   {VK_NUMPAD6, 1},  {'S', -1},  {'W', -1},  {VK_NUMPAD4, -1},
        {'A', 16}, {'D', 16},  {VK_NUMPAD2, 16}, {'E', -16}, {'Q', -16}, {VK_NUMPAD8, -16},
    };
    // Has to come before the table, where F is a step of 1: with Ctrl held it is not a colour key.
    if (vk == 'F' && ctrl) return false;
    for (const Step& s : steps)
        if (s.vk == vk) {
            *out = ZoomColourKey{second, s.step, -1};
            return true;
        }
    // The index is the column: 1 gives 0, the digit 0 gives 9, T gives 10 and P gives 15.
    static const int columns[16] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'T', 'Y', 'U', 'I', 'O', 'P'};
    for (int c = 0; c < 16; ++c)
        if (columns[c] == vk) {
            *out = ZoomColourKey{ctrl, 0, c};
            return true;
        }
    return false;
}

int ZoomApplyColourKey(int colour, const ZoomColourKey& key) {
    // Keeps the row of sixteen and replaces the place within it: 0x37 with column 10 becomes 0x3A.
    if (key.column >= 0) return (colour & 0xF0) | key.column;
    // Wraps at both ends. 250 + 16 gives 10; 5 - 16 is -11, whose remainder stays negative in C++,
    // so 256 is added to reach 245.
    return ((colour + key.step) % 256 + 256) % 256;
}

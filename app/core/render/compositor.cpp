// The compositor: one engine blit of the dirty rectangle per layer.
#include "core/render/compositor.h"

#include "lumo32.h"

namespace {

struct Area {
    int32_t x, y, w, h;
};

class Composer {
public:
    Composer(ImageDocument* d, Area a) : d_(d), dst_(d->composite), a_(a) {}

    void opaque(const DibSurface* src) { opaque(src, a_); }
    void opaque(const DibSurface* src, const Area& a) {
        _LumoCopyDIBBits(dst_->header, dst_->bits, a.x, a.y, a.w, a.h, src->header, src->bits, a.x, a.y);
    }
    void keyed(const DibSurface* src, int32_t key) {
        _LumoTransparentDIBBits(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, src->header, src->bits, a_.x, a_.y,
                                key);
    }
    void fill(int32_t colour) { fill(colour, a_); }
    void fill(int32_t colour, const Area& a) { _LumoFillRect(dst_->header, dst_->bits, a.x, a.y, a.w, a.h, colour); }

    // A later layer of the normal view: keyed, gated by its mask and its opacity.
    void layer_over(const LayerRecord* layer) {
        const DibSurface* src = layer->image;
        const bool masked = (layer->flags & LAYER_OWN_MASK) && fits(layer->mask);
        // Level 16 sets every cell: the plain keyed copies give the same pixels faster.
        const bool patterned = (layer->flags & LAYER_OPACITY) && layer->opacity != 16;
        if ((layer->flags & LAYER_OPACITY) && layer->opacity == 0) return;
        if (masked && patterned)
            _LumoMaskTransparentDIBBitsEx(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, src->header, src->bits,
                                          a_.x, a_.y, layer->transparent, layer->opacity, layer->mask->bits);
        else if (masked)
            _LumoMaskTransparentDIBBits(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, src->header, src->bits, a_.x,
                                        a_.y, layer->transparent, layer->mask->bits);
        else if (patterned)
            _LumoTransparentDIBBitsEx(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, src->header, src->bits, a_.x,
                                      a_.y, layer->transparent, layer->opacity);
        else
            keyed(src, layer->transparent);
    }

    // Image-sized surfaces only: a layer of another size is skipped.
    bool fits(const DibSurface* s) const { return SurfaceSameSize(s, dst_); }

    // The floating selection's part that lies in both the dirty area and the
    // floating surface: destination rectangle and source position.
    bool floating_area(Area* out, int32_t* sx, int32_t* sy) const {
        const DibSurface* f = d_->floating;
        if (!SurfaceReady(f)) return false;
        const SelectionRect& s = d_->selection;
        int64_t left = s.left, top = s.top;
        int64_t right = static_cast<int64_t>(s.right) + 1, bottom = static_cast<int64_t>(s.bottom) + 1;
        if (right > left + SurfaceWidth(f)) right = left + SurfaceWidth(f);
        if (bottom > top + SurfaceHeight(f)) bottom = top + SurfaceHeight(f);
        const int64_t x0 = left > a_.x ? left : a_.x, y0 = top > a_.y ? top : a_.y;
        const int64_t x1 = right < a_.x + a_.w ? right : a_.x + a_.w;
        const int64_t y1 = bottom < a_.y + a_.h ? bottom : a_.y + a_.h;
        if (x1 <= x0 || y1 <= y0) return false;
        *out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                static_cast<int32_t>(y1 - y0)};
        *sx = static_cast<int32_t>(x0 - left);
        *sy = static_cast<int32_t>(y0 - top);
        return true;
    }

    // How the floating selection goes over the current layer: copied whole
    // or keyed, gated by the layer's mask or not.
    bool floating_opaque(bool current_is_bottom) const {
        const uint32_t flags = d_->flags;
        return (!(flags & DOC_TRANSPARENCY) && current_is_bottom) || (flags & DOC_ALL_LAYERS);
    }
    bool floating_masked(const LayerRecord* current) const {
        const uint32_t flags = d_->flags;
        return (flags & DOC_MASK_ON) && !(flags & DOC_MASK_VIEW) && fits(current->mask);
    }

    void floating_over(const LayerRecord* current, bool current_is_bottom) {
        Area r;
        int32_t sx, sy;
        if (!floating_area(&r, &sx, &sy)) return;
        const DibSurface* f = d_->floating;
        const bool opaque_copy = floating_opaque(current_is_bottom);
        const bool masked = floating_masked(current);
        const int32_t key = current->transparent & 0xFF;
        if (opaque_copy && masked)
            _LumoMaskCopyDIBBits(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy,
                                 current->mask->bits);
        else if (opaque_copy)
            _LumoCopyDIBBits(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy);
        else if (masked)
            _LumoMaskTransparentDIBBits(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy, key,
                                        current->mask->bits);
        else
            _LumoTransparentDIBBits(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy, key);
    }

    // The layer under `node` in the current-layer views: the previous node,
    // the top layer for the bottom one.
    LayerNode* below(LayerNode* node) const {
        LayerNode* b = node->prev;
        if (b == d_->layers) b = b->prev;
        return b;
    }

    // The first layer drawn covers the whole area: its image, or its
    // background colour when it is hidden. When it is the current layer and
    // the floating selection, drawn next, is copied over it whole and
    // ungated, the part under the selection is left for that copy.
    void base_layer(const LayerRecord* layer, bool under_floating, bool visible) {
        Area around[4];
        const int n = under_floating ? around_floating(around) : -1;
        if (n < 0) {
            draw_base(layer, visible, a_);
            return;
        }
        for (int i = 0; i < n; ++i) draw_base(layer, visible, around[i]);
    }
    void draw_base(const LayerRecord* layer, bool visible, const Area& a) {
        if (visible)
            opaque(layer->image, a);
        else
            fill(layer->background, a);
    }
    // The parts of the area outside the floating selection's rectangle (up
    // to four bands); -1 when the selection covers none of the area.
    int around_floating(Area* out) const {
        Area r;
        int32_t sx, sy;
        if (!floating_area(&r, &sx, &sy)) return -1;
        int n = 0;
        const int32_t right = a_.x + a_.w, bottom = a_.y + a_.h;
        if (r.y > a_.y) out[n++] = {a_.x, a_.y, a_.w, r.y - a_.y};
        if (r.y + r.h < bottom) out[n++] = {a_.x, r.y + r.h, a_.w, bottom - (r.y + r.h)};
        if (r.x > a_.x) out[n++] = {a_.x, r.y, r.x - a_.x, r.h};
        if (r.x + r.w < right) out[n++] = {r.x + r.w, r.y, right - (r.x + r.w), r.h};
        return n;
    }
    // True when the floating selection drawn right after `node` hides it.
    bool hidden_by_floating(const LayerNode* node, const LayerRecord* current, bool is_bottom) const {
        return node == d_->current && current && floating_opaque(is_bottom) && !floating_masked(current);
    }

    void layer_pass() {
        const uint32_t flags = d_->flags;
        const bool current_only = flags & DOC_CURRENT_ONLY;
        const bool with_below = flags & DOC_WITH_BELOW;
        LayerRecord* current = DocumentCurrentLayerReady(d_);
        LayerNode* bottom_node = d_->layers->next;
        bool drawn = false;
        for (LayerNode* node = bottom_node; node != d_->layers; node = node->next) {
            const LayerRecord* layer = node->layer;
            if (!layer || !fits(layer->image)) continue;
            const bool visible = layer->flags & LAYER_VISIBLE;
            if (!current_only) {
                if (!drawn) {
                    base_layer(layer, hidden_by_floating(node, current, node == bottom_node),
                               layer->flags & LAYER_VISIBLE);
                    drawn = true;
                } else if (visible) {
                    layer_over(layer);
                }
            } else if (node == d_->current) {
                const LayerNode* under = with_below ? below(node) : nullptr;
                const bool under_drawn = under && under != node && under->layer &&
                                         !(under->layer->flags & LAYER_ALWAYS) && fits(under->layer->image);
                if (!drawn) {
                    if (!with_below) {
                        base_layer(layer, hidden_by_floating(node, current, node == bottom_node), true);
                    } else {
                        if (under_drawn) opaque(under->layer->image);
                        keyed(layer->image, layer->transparent);
                    }
                    drawn = true;
                } else if (visible) {
                    if (under_drawn) keyed(under->layer->image, under->layer->transparent);
                    keyed(layer->image, layer->transparent);
                }
            } else if (layer->flags & LAYER_ALWAYS) {
                if (!drawn) {
                    base_layer(layer, false, layer->flags & LAYER_VISIBLE);
                    drawn = true;
                } else if (visible) {
                    keyed(layer->image, layer->transparent);
                }
            }
            if (node == d_->current && current) floating_over(current, node == bottom_node);
        }
        if ((flags & DOC_SHAPES) && fits(d_->shapes.overlay)) keyed(d_->shapes.overlay, d_->shapes.key);
    }

    void mask_view() {
        LayerRecord* current = DocumentCurrentLayerReady(d_);
        if (!current || !fits(current->mask)) return;
        const DibSurface* mask = current->mask;
        const int32_t black = static_cast<int32_t>(d_->black_index);
        const bool over_image = d_->flags & DOC_MASK_OVER_IMAGE;
        if (over_image) {
            _LumoTransparentDIBBitsExColor(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, mask->header, mask->bits,
                                           a_.x, a_.y, 255, black, 8);
        } else {
            fill(static_cast<int32_t>(d_->white_index));
            _LumoTransparentDIBBitsExColor(dst_->header, dst_->bits, a_.x, a_.y, a_.w, a_.h, mask->header, mask->bits,
                                           a_.x, a_.y, 255, black, 16);
        }
        Area r;
        int32_t sx, sy;
        if (!floating_area(&r, &sx, &sy)) return;
        const DibSurface* f = d_->floating;
        if (over_image) {
            _LumoTransparentDIBBitsExColor(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy,
                                           255, black, 8);
            return;
        }
        _LumoExchangeCopyDIBBits(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy, 255, 255);
        _LumoTransparentDIBBitsExColor(dst_->header, dst_->bits, r.x, r.y, r.w, r.h, f->header, f->bits, sx, sy, 255,
                                       black, 16);
    }

private:
    ImageDocument* d_;
    DibSurface* dst_;
    Area a_;
};

// The area a recompose rebuilds: the dirty rectangle widened by its right
// column and bottom row. Not the common clip (qlrules/rect_clip.h): the
// size is taken before the corner is moved into the image, so a corner
// left of or above the image rebuilds a little more, and a corner past the
// right or bottom edge still rebuilds the last column or row.
bool widened_dirty_area(const DirtyRect& r, int64_t W, int64_t H, Area* out) {
    int64_t w = static_cast<int64_t>(r.right) - r.left + 1, h = static_cast<int64_t>(r.bottom) - r.top + 1;
    if (w <= 0 || h <= 0) return false;
    const int64_t x = r.left < 0 ? 0 : r.left >= W ? W - 1 : r.left;
    const int64_t y = r.top < 0 ? 0 : r.top >= H ? H - 1 : r.top;
    if (x + w > W) w = W - x;
    if (y + h > H) h = H - y;
    *out = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

}  // namespace

void ComposeDirtyRect(ImageDocument* d) {
    if (!d || !d->layers || d->layers->next == d->layers || !SurfaceReady(d->composite)) return;
    const int64_t W = DocumentWidth(d), H = DocumentHeight(d);
    if (W != SurfaceWidth(d->composite) || H != SurfaceHeight(d->composite) || W < 1 || H < 1) return;
    Area area;
    if (!widened_dirty_area(d->dirty, W, H, &area)) return;
    Composer c(d, area);
    const uint32_t flags = d->flags;
    if (!(flags & DOC_MASK_VIEW) || (flags & DOC_MASK_OVER_IMAGE)) c.layer_pass();
    if (flags & DOC_MASK_VIEW) c.mask_view();
}

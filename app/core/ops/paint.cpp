// Painting primitives.
#include "core/ops/paint.h"

#include <cstdlib>
#include <cstring>

#include "core/render/compositor.h"
#include "lumo32.h"
#include "qlrules/bresenham.h"
#include "qlrules/dib_rows.h"
#include "qlrules/rect_clip.h"

namespace {

// Colour of the program's pattern cell at (x, y).
int32_t cell_colour(const ImageDocument* d, int32_t x, int32_t y) {
    // A set pattern bit gives the secondary colour, a clear one the primary.
    return qlrules::TonePatternBit(tone_patterns[qlrules::ToneLevel(d->pattern)], x, y) ? d->secondary : d->primary;
}

// Colour that the engine's current pattern table puts at (x, y). Unlike
// the program's table it may be shifted for a while (_LumoOffsetPattern),
// and the engine exports no reading of it, so the engine draws the cell
// into a 4 x 4 scratch image and the colour is read back.
int32_t engine_cell_colour(const ImageDocument* d, int32_t x, int32_t y) {
    // Room for the header and colour table plus 16 pixel bytes: a row of 4 pixels at 8 bits is
    // exactly 4 bytes, so the rows need no padding.
    alignas(8) BYTE block[kSurfaceHeaderBytes + 16] = {};
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(block);
    info->biSize = 40;
    info->biWidth = 4;
    info->biHeight = 4;
    info->biPlanes = 1;
    info->biBitCount = 8;
    info->biClrUsed = 256;
    BYTE* bits = block + kSurfaceHeaderBytes;
    // The scratch pixel gets 0 for primary or 1 for secondary, so reading back 1 means the
    // secondary cell. Masking with 3 keeps the point inside the 4 x 4 image and leaves its place
    // in the pattern unchanged: (6, 5) becomes (2, 1).
    _LumoPutPixelEx(info, bits, x & 3, y & 3, 0, 1, qlrules::ToneLevel(d->pattern));
    const bool set = _LumoGetPixel(info, bits, x & 3, y & 3) == 1;
    return set ? d->secondary : d->primary;
}

// The target of the plot and the line and the mask that protects it.
struct PaintTarget {
    DibSurface* surface = nullptr;
    const DibSurface* guard = nullptr;  // mask whose 0 pixels are left alone
};

// Chooses what a stroke writes to. In mask view the mask itself is painted and nothing guards it;
// otherwise the image is painted, guarded by the mask while masking is on or its key is held.
bool paint_target(const ImageDocument* d, PaintTarget* t) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return false;
    if (d->flags & DOC_MASK_VIEW) {
        if (!SurfaceReady(layer->mask)) return false;
        t->surface = layer->mask;
        return true;
    }
    t->surface = layer->image;
    // The guard is read at the coordinates of the image, so a mask of another size is not used.
    if (((d->flags & DOC_MASK_ON) || d->mask_key_held) && SurfaceSameSize(layer->mask, layer->image))
        t->guard = layer->mask;
    return true;
}

bool guarded(const PaintTarget& t, int32_t x, int32_t y) {
    return t.guard && _LumoGetPixel(t.guard->header, t.guard->bits, x, y) == 0;
}

void write_box(BoxRect* box, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (box) *box = {x, y, w, h};
}

// stamp copies a 32 x 32 block, so a smaller shape is refused.
bool shape_ready(const DibSurface* shape) {
    return SurfaceReady(shape) && SurfaceWidth(shape) >= 32 && SurfaceHeight(shape) >= 32;
}

// Places the 32 x 32 block with its corner, not its centre, at (x, y). The key 255 is the value
// the callers clear the work surface to, so overlapping stamps keep each other's pixels.
void stamp(DibSurface* work, const DibSurface* shape, int32_t x, int32_t y) {
    _LumoTransparentDIBBits(work->header, work->bits, x, y, 32, 32, shape->header, shape->bits, 0, 0, 255);
}

int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
// The difference is taken in 64 bits, because two distant 32-bit coordinates could overflow before
// the sign is dropped.
int32_t span(int32_t a, int32_t b) { return static_cast<int32_t>(std::llabs(static_cast<int64_t>(a) - b)); }

// One axis of an ellipse box: start and length, cut to the surface; false when empty.
bool ellipse_axis(int64_t left, int64_t length, int64_t length_from_zero, int64_t size, int32_t* start, int32_t* len) {
    // The part left of 0 is cut off, and length_from_zero is the exclusive end of the box. For a
    // stamped ellipse with centre 5 and radius 10, start -20 and length 54 become 0 and 34.
    if (left < 0) {
        left = 0;
        length = length_from_zero;
        if (length <= 0) return false;
    }
    // A box that starts beyond the surface gets a length of 0 or less here and is refused by the
    // next test.
    if (left + length > size) length = size - left;
    if (length < 1) return false;
    *start = static_cast<int32_t>(left);
    *len = static_cast<int32_t>(length);
    return true;
}

}  // namespace

// Paints one pixel of the dither pattern and recomposes it. Returns 0, with nothing painted, when
// there is no target, the colour is the layer's transparent one, or the mask protects the pixel.
int PlotDithered(ImageDocument* d, int32_t x, int32_t y) {
    PaintTarget t;
    if (!paint_target(d, &t)) return 0;
    LayerRecord* layer = d->current->layer;
    // The colour tested is the colour written: the engine's pattern cell.
    const int32_t colour = engine_cell_colour(d, x, y);
    if ((d->flags & DOC_TRANSPARENCY) && colour == layer->transparent) return 0;
    if (guarded(t, x, y)) return 0;
    _LumoPutPixel(t.surface->header, t.surface->bits, x, y, colour);
    // The right and bottom edges are exclusive, so one pixel needs + 1 on both.
    d->dirty = {x, y, x + 1, y + 1};
    ComposeDirtyRect(d);
    return 1;
}

// Unlike PlotDithered, takes its colours from the program's own pattern table, and skips
// transparent or guarded pixels one by one instead of refusing the call.
int LineDithered(ImageDocument* d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PaintTarget t;
    if (!paint_target(d, &t)) return 0;
    const LayerRecord* layer = d->current->layer;
    int32_t cells[16];
    // The pattern repeats every 4 pixels, so 16 cells looked up once serve the whole line. Cell i
    // is column i & 3 of row i >> 2; pixel (6, 5) reads cell 1 * 4 + 2 = 6.
    for (int i = 0; i < 16; ++i) cells[i] = cell_colour(d, i & 3, i >> 2);
    // The end points are changed in place, so the walk and the dirty rectangle below use the
    // clipped line. The pattern is tied to surface coordinates and does not shift with the
    // clipping.
    if (!_LumoClipLine(t.surface->header, &x1, &y1, &x2, &y2)) return 0;
    const bool keyed = d->flags & DOC_TRANSPARENCY;
    const int32_t width = SurfaceWidth(t.surface), height = SurfaceHeight(t.surface);
    qlrules::WalkBresenham(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        // The row is written directly below, without the engine's pixel call, so each point is
        // tested against the surface first.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const int32_t colour = cells[(y & 3) * 4 + (x & 3)];
        if (guarded(t, x, y) || (keyed && colour == layer->transparent)) return;
        SurfaceRow(t.surface, y)[x] = static_cast<BYTE>(colour);
    });
    d->dirty = {min32(x1, x2), min32(y1, y2), max32(x1, x2) + 1, max32(y1, y2) + 1};
    ComposeDirtyRect(d);
    return 1;
}

// Stamps the brush at each point from (x1, y1) to (x2, y2). With clear set, the box is first
// filled with 255; without it, the stamps add to what the work surface already holds.
void StampBrushLine(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface* shape,
                    BoxRect* box, int clear) {
    // The points are stamp corners, and each stamp reaches 31 pixels further. From x 10 to 14 the
    // stamps cover 10..45, which is 36 columns; the box takes 4 + 33 = 37, one to spare.
    const BoxRect b = {min32(x1, x2), min32(y1, y2), span(x1, x2) + 33, span(y1, y2) + 33};
    if (!SurfaceReady(work)) return;
    if (clear) _LumoFillRect(work->header, work->bits, b.x, b.y, b.width, b.height, 255);
    write_box(box, b.x, b.y, b.width, b.height);
    // Without a usable shape nothing is stamped, but the clearing and the reported box stand.
    if (!shape_ready(shape)) return;
    qlrules::WalkBresenham(x1, y1, x2, y2, [&](int64_t x, int64_t y) { stamp(work, shape, x, y); });
}

// Stamps the brush along the four sides of a rectangle whose corners may come in any order; the
// area is cleared to 255 first.
void StampBrushFrame(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface* shape,
                     BoxRect* box) {
    const int32_t left = min32(x1, x2), right = max32(x1, x2), top = min32(y1, y2), bottom = max32(y1, y2);
    if (!SurfaceReady(work)) return;
    _LumoFillRect(work->header, work->bits, left, top, span(x1, x2) + 33, span(y1, y2) + 33, 255);
    write_box(box, left, top, span(x1, x2) + 33, span(y1, y2) + 33);
    if (!shape_ready(shape)) return;
    // The 64-bit counter lets the loop end even when right is the largest 32-bit value.
    for (int64_t x = left; x <= right; ++x) {
        stamp(work, shape, static_cast<int32_t>(x), top);
        stamp(work, shape, static_cast<int32_t>(x), bottom);
    }
    for (int64_t y = top; y <= bottom; ++y) {
        stamp(work, shape, left, static_cast<int32_t>(y));
        stamp(work, shape, right, static_cast<int32_t>(y));
    }
}

// Marks a filled rectangle as covered by writing 0, both corners included: x 3 to 7 gives a width
// of 5. The unnamed shape parameter is unused and keeps the parameter list equal to that of
// StampBrushFrame.
void CoverRect(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface*, BoxRect* box) {
    const BoxRect b = {min32(x1, x2), min32(y1, y2), span(x1, x2) + 1, span(y1, y2) + 1};
    if (!SurfaceReady(work)) return;
    _LumoFillRect(work->header, work->bits, b.x, b.y, b.width, b.height, 0);
    write_box(box, b.x, b.y, b.width, b.height);
}

// Stamps the brush along an ellipse around (cx, cy); the distances to x2 and y2 are the radii.
// Returns 0 when the surface is not ready or the box lies wholly outside it, 1 otherwise, even if
// no usable shape was there to stamp.
int StampBrushEllipse(DibSurface* work, int32_t cx, int32_t cy, int32_t x2, int32_t y2, const DibSurface* shape,
                      BoxRect* box) {
    // Emptied first, so that the early returns leave a box the caller can read.
    write_box(box, 0, 0, 0, 0);
    if (!SurfaceReady(work)) return 0;
    const int64_t rx = std::llabs(static_cast<int64_t>(x2) - cx), ry = std::llabs(static_cast<int64_t>(y2) - cy);
    BoxRect b;
    // Stamps start 15 before the curve and are 32 wide. With centre 100 and radius 20 they cover
    // 65..136; the box starts at 65 and ends before 139, two columns to spare.
    if (!ellipse_axis(cx - rx - 15, 2 * rx + 34, cx + rx + 19, SurfaceWidth(work), &b.x, &b.width)) return 0;
    if (!ellipse_axis(cy - ry - 15, 2 * ry + 34, cy + ry + 19, SurfaceHeight(work), &b.y, &b.height)) return 0;
    _LumoFillRect(work->header, work->bits, b.x, b.y, b.width, b.height, 255);
    write_box(box, b.x, b.y, b.width, b.height);
    if (!shape_ready(shape)) return 1;

    // One quarter of the curve is walked and mirrored into the other three. The - 15 puts the
    // curve point near the middle of the 32-pixel stamp.
    auto mirrors = [&](int64_t x, int64_t y) {
        const int32_t l = static_cast<int32_t>(cx - x - 15), r = static_cast<int32_t>(cx + x - 15);
        const int32_t t = static_cast<int32_t>(cy - y - 15), u = static_cast<int32_t>(cy + y - 15);
        stamp(work, shape, r, u);
        stamp(work, shape, l, u);
        stamp(work, shape, r, t);
        stamp(work, shape, l, t);
    };
    // The walk below cannot draw this case: with a2 = 0 the steps left and diagonal tie, left
    // wins, and the loop would end after one point.
    if (rx == 0) {
        // A zero width is the column from cy - ry to cy + ry.
        for (int64_t y = 0; y <= ry; ++y) mirrors(0, y);
        return 1;
    }
    // Doubles, because the products of four radii can exceed 64 bits.
    const double a2 = static_cast<double>(rx) * rx, b2 = static_cast<double>(ry) * ry;
    // How far (p, q) is from the curve: 0 on the ellipse, growing away from it on both sides.
    auto E = [&](int64_t p, int64_t q) {
        const double v = a2 * b2 - b2 * static_cast<double>(p) * p - a2 * static_cast<double>(q) * q;
        return v < 0 ? -v : v;
    };
    int64_t x = rx, y = 0;
    while (x >= 0) {
        mirrors(x, y);
        // Starts at (rx, 0) and takes the neighbour that fits the curve, until x passes 0. For
        // both radii 5, the first errors are 225 left, 200 diagonal and 25 down, so the walk goes
        // to (5, 1).
        const double e_left = E(x - 1, y), e_diag = E(x - 1, y + 1), e_down = E(x, y + 1);
        if (e_left <= e_diag)
            --x;
        else if (e_down <= e_diag)
            ++y;
        else {
            --x;
            ++y;
        }
    }
    return 1;
}

// Marks a filled ellipse in the work surface: 0 inside, 255 in the rest of its box. Radii and
// return value are formed as in StampBrushEllipse, but the box has no brush margin.
int CoverEllipse(DibSurface* work, int32_t cx, int32_t cy, int32_t x2, int32_t y2, const DibSurface*, BoxRect* box) {
    write_box(box, 0, 0, 0, 0);
    if (!SurfaceReady(work)) return 0;
    const int64_t rx = std::llabs(static_cast<int64_t>(x2) - cx), ry = std::llabs(static_cast<int64_t>(y2) - cy);
    BoxRect b;
    if (!ellipse_axis(cx - rx, 2 * rx + 1, cx + rx + 1, SurfaceWidth(work), &b.x, &b.width)) return 0;
    if (!ellipse_axis(cy - ry, 2 * ry + 1, cy + ry + 1, SurfaceHeight(work), &b.y, &b.height)) return 0;
    _LumoFillRect(work->header, work->bits, b.x, b.y, b.width, b.height, 255);
    write_box(box, b.x, b.y, b.width, b.height);
    const int64_t a2 = rx * rx, b2 = ry * ry;
    // The test is rx² * dy² + ry² * dx² <= rx² * ry², which avoids division and so also holds for
    // a zero radius. The products may exceed 64 bits. With radii 4 and 2, offset (2, 1) gives 32
    // <= 64 and is inside; (2, 2) gives 80 and is outside.
    const __int128 limit = static_cast<__int128>(a2) * b2;
    for (int32_t y = b.y; y < b.y + b.height; ++y) {
        BYTE* row = SurfaceRow(work, y);
        const int64_t dy = cy - static_cast<int64_t>(y);
        for (int32_t x = b.x; x < b.x + b.width; ++x) {
            const int64_t dx = cx - static_cast<int64_t>(x);
            if (static_cast<__int128>(a2) * (dy * dy) + static_cast<__int128>(b2) * (dx * dx) <= limit) row[x] = 0;
        }
    }
    return 1;
}

namespace {

// Shared loop of the pattern blends: clips the rectangle, tiles the pattern over it and calls op
// for each pixel whose pattern byte is not the key. op also gets the byte offset in the target, so
// coverage and mask buffers must have the target's stride, height and row order.
template <typename F>
void blend(BITMAPINFOHEADER* target, BYTE* target_bits, int32_t x, int32_t y, int32_t w, int32_t h,
           const BITMAPINFOHEADER* pattern, const BYTE* pattern_bits, int32_t key, F op) {
    if (!target || !target_bits || !pattern || !pattern_bits) return;
    if (target->biHeight <= 0 || pattern->biWidth <= 0 || pattern->biHeight <= 0) return;
    if (!qlrules::ClipRect(target->biWidth, target->biHeight, x, y, w, h)) return;
    const int64_t stride = SurfaceStride(target->biWidth), pstride = SurfaceStride(pattern->biWidth);
    for (int32_t py = y; py < y + h; ++py) {
        const int64_t offset = qlrules::BottomUpRowOffset(target->biHeight, py, stride);
        // The pattern row follows from the surface coordinate, not from the rectangle's corner, so
        // neighbouring blends join without a seam.
        const BYTE* prow =
            pattern_bits + qlrules::BottomUpRowOffset(pattern->biHeight, py % pattern->biHeight, pstride);
        for (int32_t px = x; px < x + w; ++px) {
            const BYTE p = prow[px % pattern->biWidth];
            if (p == key) continue;  // a key outside 0..255 keeps every pattern pixel
            op(target_bits[offset + px], offset + px, p);
        }
    }
}

}  // namespace

// Puts the pattern where coverage is 0, as the Cover functions write it, and leaves the target
// where it is 255.
void BlendPatternMasked(BITMAPINFOHEADER* target, BYTE* target_bits, int32_t x, int32_t y, int32_t w, int32_t h,
                        const BITMAPINFOHEADER* pattern, const BYTE* pattern_bits, const BYTE* coverage, int32_t key) {
    if (!coverage) return;
    blend(target, target_bits, x, y, w, h, pattern, pattern_bits, key, [&](BYTE& t, int64_t at, BYTE p) {
        const BYTE c = coverage[at];
        // Works bit by bit, so values between 0 and 255 mix bits, not brightness: c = 0xF0, t =
        // 0xAB and p = 0xCD give 0xAD.
        t = static_cast<BYTE>((c & t) | (~c & p));
    });
}

// Like BlendPatternMasked, with a second condition: the pattern shows where coverage is 0 and mask
// is 255.
void BlendPatternTwoMasks(BITMAPINFOHEADER* target, BYTE* target_bits, int32_t x, int32_t y, int32_t w, int32_t h,
                          const BITMAPINFOHEADER* pattern, const BYTE* pattern_bits, const BYTE* coverage,
                          const BYTE* mask, int32_t key) {
    if (!coverage || !mask) return;
    blend(target, target_bits, x, y, w, h, pattern, pattern_bits, key, [&](BYTE& t, int64_t at, BYTE p) {
        const BYTE c = coverage[at], m = mask[at];
        // With m = 0 or c = 255 the first term keeps t and the second is 0; with m = 255 and c = 0
        // just p remains.
        t = static_cast<BYTE>((t & (~m | c)) | (m & ~c & p));
    });
}

// Swaps 0 and 255 and leaves other values alone, so a second call restores the mask. The loop runs
// over whole strides, padding bytes included.
void InvertMask(DibSurface* surface) {
    if (!SurfaceReady(surface)) return;
    const int64_t bytes = SurfaceStride(SurfaceWidth(surface)) * SurfaceHeight(surface);
    for (int64_t i = 0; i < bytes; ++i) {
        BYTE& v = surface->bits[i];
        if (v == 0)
            v = 255;
        else if (v == 255)
            v = 0;
    }
}

namespace {

// Pending seeds of the fill, on the heap.
class SeedStack {
public:
    ~SeedStack() { std::free(items_); }
    bool push(int32_t x, int32_t y) {
        if (size_ == capacity_) {
            const size_t grown = capacity_ ? capacity_ * 2 : 1024;
            // A failed realloc leaves the old block valid, so items_ changes only after the test
            // and the destructor can still free it. The capacity goes 1024, 2048, 4096 and so on.
            void* p = std::realloc(items_, grown * sizeof(Seed));
            if (!p) return false;
            items_ = static_cast<Seed*>(p);
            capacity_ = grown;
        }
        items_[size_++] = {x, y};
        return true;
    }
    bool pop(int32_t* x, int32_t* y) {
        if (!size_) return false;
        --size_;
        *x = items_[size_].x;
        *y = items_[size_].y;
        return true;
    }

private:
    struct Seed {
        int32_t x, y;
    };
    Seed* items_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

struct Pixels {
    const DibSurface* s;
    int32_t get(int32_t x, int32_t y) const {
        // Outside the surface a pixel reads as 0, so a source smaller than the target can be asked
        // at target coordinates.
        if (x < 0 || y < 0 || x >= SurfaceWidth(s) || y >= SurfaceHeight(s)) return 0;
        return SurfaceRow(s, y)[x];
    }
};

}  // namespace

// Fills the area of source that is connected to (x, y) and has its colour, writing to target. The
// edges of clip are inclusive. Returns 0 when a surface is not ready, the seed is out of bounds or
// memory runs out; in the last case pixels already filled stay filled.
int FloodFill(DibSurface* target, const DibSurface* source, int32_t x, int32_t y, int32_t fill,
              const SelectionRect* clip) {
    if (!SurfaceReady(target) || !SurfaceReady(source)) return 0;
    SelectionRect bounds = clip ? *clip : SelectionRect{0, 0, SurfaceWidth(source) - 1, SurfaceHeight(source) - 1};
    // Pixels outside the target can never take the fill colour, so a walk
    // through them would never end its seeds: keep the bounds inside it.
    if (bounds.left < 0) bounds.left = 0;
    if (bounds.top < 0) bounds.top = 0;
    if (bounds.right > SurfaceWidth(target) - 1) bounds.right = SurfaceWidth(target) - 1;
    if (bounds.bottom > SurfaceHeight(target) - 1) bounds.bottom = SurfaceHeight(target) - 1;
    auto inside = [&](int32_t px, int32_t py) {
        return px >= bounds.left && px <= bounds.right && py >= bounds.top && py <= bounds.bottom;
    };
    // A seed outside the bounds writes nothing.
    if (!inside(x, y)) return 0;
    const Pixels src{source}, dst{target};
    const int32_t tw = SurfaceWidth(target), th = SurfaceHeight(target);
    // Cut to a byte because filled pixels are recognised by comparing with it; a larger value
    // would never match and the fill would not end.
    const int32_t fill8 = fill & 0xFF;
    auto put = [&](int32_t px, int32_t py) {
        if (px >= 0 && py >= 0 && px < tw && py < th) SurfaceRow(target, py)[px] = static_cast<BYTE>(fill8);
    };
    // Read before the first write, so the wanted colour stays known even if source and target
    // share their pixels.
    const int32_t c = src.get(x, y);
    auto wants = [&](int32_t px, int32_t py) {
        // The fill colour in the target doubles as the visited mark, so pixels that had it
        // beforehand are not entered.
        return inside(px, py) && src.get(px, py) == c && dst.get(px, py) != fill8;
    };

    SeedStack stack;
    if (!stack.push(x, y)) return 0;
    bool first = true;
    int32_t sx, sy;
    while (stack.pop(&sx, &sy)) {
        // Another run may have filled a seed while it waited. The first seed is exempt, since the
        // target may already hold the fill colour there and the fill would stop at once.
        if (!first && dst.get(sx, sy) == fill8) continue;
        first = false;
        put(sx, sy);
        for (int32_t i = sx + 1; wants(i, sy); ++i) put(i, sy);
        for (int32_t i = sx - 1; wants(i, sy); --i) put(i, sy);
        // Queues the pixels above and below column i when they still need filling; false means the
        // stack could not grow.
        auto seeds_around = [&](int32_t i) {
            if (wants(i, sy - 1) && !stack.push(i, sy - 1)) return false;
            if (wants(i, sy + 1) && !stack.push(i, sy + 1)) return false;
            return true;
        };
        if (!seeds_around(sx)) return 0;
        // Goes over the filled run again to seed both neighbouring rows. For a seed at column 5
        // and a run of 3..8, this loop visits 6, 7, 8 and the next one 4, 3.
        for (int32_t i = sx + 1; inside(i, sy) && dst.get(i, sy) == fill8; ++i)
            if (!seeds_around(i)) return 0;
        for (int32_t i = sx - 1; inside(i, sy) && dst.get(i, sy) == fill8; --i)
            if (!seeds_around(i)) return 0;
    }
    return 1;
}

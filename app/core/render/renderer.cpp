// The view renderer and the view layout.
#include "core/render/renderer.h"

#include <cstdlib>
#include <cstring>

#include "lumo32.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// Source index of destination index j (0 .. dn - 1) of one axis, as ScaleBlit8 maps it.
struct AxisMap {
    int64_t d0, dn, s0, sn, a;
    bool enlarge;
    AxisMap(int64_t dst, int64_t dst_n, int64_t src, int64_t src_n)
        : d0(dst), dn(dst_n), s0(src), sn(src_n), enlarge(dst_n >= src_n) {
        a = enlarge ? floor_mod(dst * src_n, dst_n) : floor_mod(dst_n * src, src_n);
    }
    static int64_t floor_mod(int64_t v, int64_t m) { return v - floor_div(v, m) * m; }
    int64_t source(int64_t j) const {
        if (enlarge) return s0 + (a + j * sn) / dn;
        // The last source index landing on j.
        int64_t k = floor_div((j + 1) * sn - a - 1, dn);
        if (k > sn - 1) k = sn - 1;
        return s0 + k;
    }
};

RECT empty_rect() { return RECT{0, 0, 0, 0}; }

bool rect_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
           a.bottom < b.bottom ? a.bottom : b.bottom};
    return rect_empty(r) ? empty_rect() : r;
}

RECT canvas_rect(const ImageDocument* d) { return RECT{0, 0, d->canvas_width, d->canvas_height}; }

int32_t to_screen(const ImageDocument* d, int64_t p, int32_t origin) {
    return static_cast<int32_t>((p - origin) * d->zoom / 100);
}

// Inverts a rectangle of the view, clipped to `clip`.
void invert(HDC dc, const RECT& clip, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (left < clip.left) left = clip.left;
    if (top < clip.top) top = clip.top;
    if (right > clip.right) right = clip.right;
    if (bottom > clip.bottom) bottom = clip.bottom;
    if (right <= left || bottom <= top) return;
    PatBlt(dc, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
           static_cast<int>(bottom - top), DSTINVERT);
}

// The selection outline: the frame a pen of width zoom / 100 (at least one
// pixel) draws along the inside of the selected pixels' screen squares.
void draw_selection(const ImageDocument* d, const RECT& clip) {
    if (!(d->flags & DOC_SELECTION) || rect_empty(clip)) return;
    const int64_t z = d->zoom;
    const SelectionRect& s = d->selection;
    const int64_t pen = z / 100 < 1 ? 1 : z / 100;
    const int64_t dd = (z / 100 + 1) / 2;
    const int64_t left = z / 200 + z * (s.left - d->origin_x) / 100;
    const int64_t top = z / 200 + z * (s.top - d->origin_y) / 100;
    const int64_t right = z * (static_cast<int64_t>(s.right) - d->origin_x + 1) / 100 - dd + 1;
    const int64_t bottom = z * (static_cast<int64_t>(s.bottom) - d->origin_y + 1) / 100 - dd + 1;
    // Pen lines at left, top, right - 1, bottom - 1, each pen pixels wide around its line.
    const int64_t ox0 = left - pen / 2, oy0 = top - pen / 2;
    const int64_t ox1 = right - 1 - pen / 2 + pen, oy1 = bottom - 1 - pen / 2 + pen;
    if (ox1 <= ox0 || oy1 <= oy0) return;
    HDC dc = d->view_dc;
    if (oy1 - oy0 <= 2 * pen || ox1 - ox0 <= 2 * pen) {
        invert(dc, clip, ox0, oy0, ox1, oy1);
        return;
    }
    invert(dc, clip, ox0, oy0, ox1, oy0 + pen);
    invert(dc, clip, ox0, oy1 - pen, ox1, oy1);
    invert(dc, clip, ox0, oy0 + pen, ox0 + pen, oy1 - pen);
    invert(dc, clip, ox1 - pen, oy0 + pen, ox1, oy1 - pen);
}

void draw_grid(const ImageDocument* d, const RECT& clip) {
    if (!(d->flags & DOC_GRID) || rect_empty(clip)) return;
    HDC dc = d->view_dc;
    const GridLine* xs = &d->grid.x_lines;
    const GridLine* ys = &d->grid.y_lines;
    const int64_t width = DocumentWidth(d), height = DocumentHeight(d);
    switch (d->grid_style) {
    case 0: {
        const int64_t bottom = d->zoom * height / 100, right = d->zoom * width / 100;
        for (const ListNode* n = xs->next; n != xs; n = n->next) {
            const int64_t X = to_screen(d, static_cast<const GridLine*>(n)->position, d->origin_x);
            invert(dc, clip, X, 0, X + 1, bottom);
        }
        for (const ListNode* n = ys->next; n != ys; n = n->next) {
            const int64_t Y = to_screen(d, static_cast<const GridLine*>(n)->position, d->origin_y);
            invert(dc, clip, 0, Y, right, Y + 1);
        }
        break;
    }
    case 1:
    case 2:
        for (const ListNode* m = ys->next; m != ys; m = m->next) {
            const int64_t Y = to_screen(d, static_cast<const GridLine*>(m)->position, d->origin_y);
            if (Y + 2 < clip.top || Y - 2 >= clip.bottom) continue;
            for (const ListNode* n = xs->next; n != xs; n = n->next) {
                const int64_t X = to_screen(d, static_cast<const GridLine*>(n)->position, d->origin_x);
                if (d->grid_style == 1) {
                    invert(dc, clip, X, Y, X + 1, Y + 1);
                } else {
                    invert(dc, clip, X - 2, Y, X + 3, Y + 1);
                    invert(dc, clip, X, Y - 2, X + 1, Y);
                    invert(dc, clip, X, Y + 1, X + 1, Y + 3);
                }
            }
        }
        break;
    default: break;
    }
}

// Scales the image columns and rows of the canvas area `area` (canvas
// pixels) through the strip, 256 x 256 screen pixels at a time. Canvas
// pixel X shows image column X x 100 / zoom.
void draw_reduced(ImageDocument* d, const RECT& area) {
    DibSurface* strip = d->strip;
    const DibSurface* composite = d->composite;
    HDC strip_dc = SurfaceGetDC(strip);
    if (!strip_dc || rect_empty(area)) return;
    const int64_t z = d->zoom, W = SurfaceWidth(composite), H = SurfaceHeight(composite);
    const int32_t side = SurfaceWidth(strip) < SurfaceHeight(strip) ? SurfaceWidth(strip) : SurfaceHeight(strip);
    for (int64_t Y0 = area.top; Y0 < area.bottom; Y0 += side) {
        const int64_t rows = area.bottom - Y0 < side ? area.bottom - Y0 : side;
        for (int64_t X0 = area.left; X0 < area.right; X0 += side) {
            const int64_t columns = area.right - X0 < side ? area.right - X0 : side;
            for (int64_t j = 0; j < rows; ++j) {
                int64_t sy = (Y0 + j + d->origin_y * z / 100) * 100 / z;
                if (sy >= H) sy = H - 1;
                const BYTE* src = SurfaceRow(composite, static_cast<int32_t>(sy));
                BYTE* dst = SurfaceRow(strip, static_cast<int32_t>(j));
                for (int64_t i = 0; i < columns; ++i) {
                    int64_t sx = (X0 + i + d->origin_x * z / 100) * 100 / z;
                    if (sx >= W) sx = W - 1;
                    dst[i] = src[sx];
                }
            }
            BitBlt(d->view_dc, static_cast<int>(X0), static_cast<int>(Y0), static_cast<int>(columns),
                   static_cast<int>(rows), strip_dc, 0, 0, SRCCOPY);
        }
    }
}

// Tiles of t x t image pixels from (x0, y0), each scaled through the strip;
// only tiles meeting the image columns [c0, c1) and rows [r0, r1) are drawn.
void draw_tiles(ImageDocument* d, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t c0, int64_t c1, int64_t r0,
                int64_t r1) {
    HDC strip_dc = SurfaceGetDC(d->strip);
    if (!strip_dc) return;
    const int64_t z = d->zoom;
    const int64_t t = 25600 / z;
    if (t < 1) return;
    int64_t screen_y = z * (y0 - d->origin_y) / 100;
    for (int64_t ty = y0; ty < y1; ty += t) {
        const int64_t th = y1 - ty < t ? y1 - ty : t;
        const int64_t sh = th * z / 100;
        int64_t screen_x = z * (x0 - d->origin_x) / 100;
        for (int64_t tx = x0; tx < x1; tx += t) {
            const int64_t tw = x1 - tx < t ? x1 - tx : t;
            const int64_t sw = tw * z / 100;
            if (tx + tw > c0 && tx < c1 && ty + th > r0 && ty < r1) {
                ScaleBlit8(d->strip, 0, 0, static_cast<int32_t>(sw), static_cast<int32_t>(sh), d->composite,
                           static_cast<int32_t>(tx), static_cast<int32_t>(ty), static_cast<int32_t>(tw),
                           static_cast<int32_t>(th));
                BitBlt(d->view_dc, static_cast<int>(screen_x), static_cast<int>(screen_y), static_cast<int>(sw),
                       static_cast<int>(sh), strip_dc, 0, 0, SRCCOPY);
            }
            screen_x += sw;
        }
        screen_y += sh;
    }
}

bool can_render(const ImageDocument* d) {
    return d && d->view_dc && d->zoom > 0 && DocumentCurrentLayerReady(d) && SurfaceReady(d->composite) &&
           SurfaceReady(d->strip) && SurfaceWidth(d->composite) == DocumentWidth(d) &&
           SurfaceHeight(d->composite) == DocumentHeight(d);
}

// A caret in the view (the zoom region's mark) is an inverted rectangle:
// painting over it while it shows would leave it inverted the wrong way
// once it is hidden, so it is hidden around every repaint.
class CaretHidden {
public:
    explicit CaretHidden(HDC view_dc) : view_(WindowFromDC(view_dc)) {
        hidden_ = view_ && HideCaret(view_);
    }
    ~CaretHidden() {
        if (hidden_) ShowCaret(view_);
    }
    CaretHidden(const CaretHidden&) = delete;
    CaretHidden& operator=(const CaretHidden&) = delete;

private:
    HWND view_;
    bool hidden_ = false;
};

}  // namespace

void ScaleBlit8(DibSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DibSurface* source,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (!SurfaceReady(destination) || !SurfaceReady(source) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    const int64_t DW = SurfaceWidth(destination), DH = SurfaceHeight(destination);
    const int64_t SW = SurfaceWidth(source), SH = SurfaceHeight(source);
    const AxisMap columns(dx, dw, sx, sw), rows(dy, dh, sy, sh);
    // Destination indexes inside the destination image.
    const int64_t j0 = dx < 0 ? -int64_t(dx) : 0, j1 = DW - dx < dw ? DW - dx : dw;
    const int64_t i0 = dy < 0 ? -int64_t(dy) : 0, i1 = DH - dy < dh ? DH - dy : dh;
    if (j1 <= j0 || i1 <= i0) return;
    // Source column of every destination column, -1 outside the source.
    int32_t* column_of = static_cast<int32_t*>(std::malloc(static_cast<size_t>(j1 - j0) * sizeof(int32_t)));
    if (!column_of) return;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t scol = columns.source(j);
        column_of[j - j0] = scol >= 0 && scol < SW ? static_cast<int32_t>(scol) : -1;
    }
    int64_t previous_row = -1;
    const BYTE* previous_dst = nullptr;
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t srow = rows.source(i);
        if (srow < 0 || srow >= SH) continue;
        BYTE* dst = SurfaceRow(destination, static_cast<int32_t>(dy + i));
        if (srow == previous_row && previous_dst) {
            std::memcpy(dst + dx + j0, previous_dst + dx + j0, static_cast<size_t>(j1 - j0));
            continue;
        }
        const BYTE* src = SurfaceRow(source, static_cast<int32_t>(srow));
        for (int64_t j = j0; j < j1; ++j) {
            const int32_t scol = column_of[j - j0];
            if (scol >= 0) dst[dx + j] = src[scol];
        }
        previous_row = srow;
        previous_dst = dst;
    }
    std::free(column_of);
}

RECT ViewRectOfDirty(const ImageDocument* d, const DirtyRect& r) {
    const int64_t z = d->zoom;
    const int64_t W = DocumentWidth(d), H = DocumentHeight(d);
    RECT s;
    if (z == 100 && !(d->flags & DOC_PALETTE_SCREEN)) {
        s = RECT{r.left - d->origin_x, r.top - d->origin_y, r.right - d->origin_x, r.bottom - d->origin_y};
    } else if (z >= 100) {
        int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
        if (l < 0) {
            if (rr <= 0) return empty_rect();
            l = 0;
        }
        if (l >= W) return empty_rect();
        if (rr > W) rr = W;
        if (t < 0) {
            if (b <= 0) return empty_rect();
            t = 0;
        }
        if (t >= H) return empty_rect();
        if (b > H) b = H;
        if (rr <= l || b <= t) return empty_rect();
        s = RECT{static_cast<LONG>(z * (l - d->origin_x) / 100), static_cast<LONG>(z * (t - d->origin_y) / 100),
                 static_cast<LONG>(z * (rr - d->origin_x) / 100), static_cast<LONG>(z * (b - d->origin_y) / 100)};
    } else {
        // Rounded outward, so that a one-pixel change covers a screen pixel.
        s = RECT{static_cast<LONG>(floor_div(z * (int64_t(r.left) - d->origin_x), 100)),
                 static_cast<LONG>(floor_div(z * (int64_t(r.top) - d->origin_y), 100)),
                 static_cast<LONG>(ceil_div(z * (int64_t(r.right) - d->origin_x), 100)),
                 static_cast<LONG>(ceil_div(z * (int64_t(r.bottom) - d->origin_y), 100))};
    }
    return intersect(s, canvas_rect(d));
}

void RenderView(ImageDocument* d) {
    if (!can_render(d)) return;
    const CaretHidden caret(d->view_dc);
    const int64_t z = d->zoom;
    const int64_t W = DocumentWidth(d), H = DocumentHeight(d);
    if (z == 100 && !(d->flags & DOC_PALETTE_SCREEN)) {
        HDC composite_dc = SurfaceGetDC(d->composite);
        if (composite_dc) BitBlt(d->view_dc, 0, 0, d->canvas_width, d->canvas_height, composite_dc, 0, 0, SRCCOPY);
    } else if (z >= 100) {
        const int64_t cw = d->canvas_x < 0 ? d->client_rect.right : d->client_rect.right - d->canvas_x;
        const int64_t ch = d->canvas_y < 0 ? d->client_rect.bottom : d->client_rect.bottom - d->canvas_y;
        if (cw * 100 / z < 0 || ch * 100 / z < 0) return;
        const int64_t c0 = d->canvas_x < 0 ? -int64_t(d->canvas_x) * 100 / z : 0;
        const int64_t r0 = d->canvas_y < 0 ? -int64_t(d->canvas_y) * 100 / z : 0;
        int64_t c1 = c0 + cw * 100 / z + 1, r1 = r0 + ch * 100 / z + 1;
        if (c1 > W) c1 = W;
        if (r1 > H) r1 = H;
        draw_tiles(d, 0, 0, W, H, c0, c1, r0, r1);
    } else {
        draw_reduced(d, canvas_rect(d));
    }
    const RECT all = canvas_rect(d);
    draw_selection(d, all);
    if (d->flags & DOC_FRAMES) FrameListDraw(&d->frames, d, 4, 4);
    if (d->shapes.selected) DrawShapeHandles(d->shapes.selected, d, 4);
    draw_grid(d, all);
}

void RenderViewDirtyRect(ImageDocument* d) {
    if (!can_render(d)) return;
    const int64_t z = d->zoom;
    const DirtyRect& r = d->dirty;
    const RECT area = ViewRectOfDirty(d, r);
    if (rect_empty(area)) return;
    const CaretHidden caret(d->view_dc);
    if (z == 100 && !(d->flags & DOC_PALETTE_SCREEN)) {
        HDC composite_dc = SurfaceGetDC(d->composite);
        if (composite_dc)
            BitBlt(d->view_dc, r.left - d->origin_x, r.top - d->origin_y, r.right - r.left, r.bottom - r.top,
                   composite_dc, r.left, r.top, SRCCOPY);
    } else if (z >= 100) {
        const int64_t W = DocumentWidth(d), H = DocumentHeight(d);
        const int64_t l = r.left < 0 ? 0 : r.left, t = r.top < 0 ? 0 : r.top;
        const int64_t rr = r.right > W ? W : r.right, b = r.bottom > H ? H : r.bottom;
        draw_tiles(d, l, t, rr, b, l, rr, t, b);
    } else {
        draw_reduced(d, area);
    }
    draw_selection(d, area);
    draw_grid(d, area);
}

void LayoutView(ImageDocument* d, RECT* rect, int take_position) {
    const int64_t W = DocumentWidth(d), H = DocumentHeight(d), z = d->zoom;
    d->client_rect = *rect;
    d->canvas_width = static_cast<int32_t>(W * z / 100);
    d->canvas_height = static_cast<int32_t>(H * z / 100);
    if (take_position) {
        d->canvas_x = rect->left;
        d->canvas_y = rect->top;
    }
    if (DocumentSettings(d).use_space) {
        const int64_t cw = rect->right, ch = rect->bottom;
        if (2 * int64_t(d->canvas_x) > cw)
            d->canvas_x = static_cast<int32_t>(cw / 2);
        else if (z * W + int64_t(d->canvas_x) * 100 < cw * 50)
            d->canvas_x = static_cast<int32_t>(cw / 2 - z * W / 100);
        if (2 * int64_t(d->canvas_y) > ch)
            d->canvas_y = static_cast<int32_t>(ch / 2);
        else if (z * H + int64_t(d->canvas_y) * 100 < ch * 50)
            d->canvas_y = static_cast<int32_t>(ch / 2 - z * H / 100);
    } else {
        if (d->canvas_x > 0) d->canvas_x = 0;
        if (d->canvas_y > 0) d->canvas_y = 0;
    }
    d->origin_x = 0;
    d->origin_y = 0;
    d->visible_width = static_cast<int32_t>(W);
    d->visible_height = static_cast<int32_t>(H);
    *rect = RECT{d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height};
}

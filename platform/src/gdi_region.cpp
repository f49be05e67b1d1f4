// Regions: banded span sets, their Boolean operations, the shapes that make
// them (ellipses, rounded rectangles, polygons) and the region calls.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "gdi_internal.h"

namespace ql::gdi {

// Holds a region as bands of rows from top to bottom, each with sorted, separate, half-open spans,
// and exposes it through handles. The shape builders work out a span list per pixel row and hand
// the lists to from_rows, which folds equal neighbours into bands; combine cuts two regions at
// their edges and rebuilds the same form. Equality, hit testing and the bounding box rely on that
// order and merging, so code that writes bands must keep both. The exported calls turn handles
// into RegionObjects and then read or replace their data. Rectangles may be given with edges in
// either order, and one without width or height becomes a region with no bands.
RegionData RegionData::rect(int l, int t, int r, int b) {
    RegionData d;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < r && t < b) d.bands.push_back(Band{t, b, {Span{l, r}}});
    return d;
}

// rows[i] describes row top + i. An empty row adds no band and so leaves a vertical gap; the
// bottom == y test then stops equal rows on either side of the gap from being joined. Spans are
// taken as given, so callers must pass them sorted and without overlap.
RegionData RegionData::from_rows(int top, const std::vector<std::vector<Span>>& rows) {
    RegionData d;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty()) continue;
        int y = top + (int)i;
        if (!d.bands.empty() && d.bands.back().bottom == y && d.bands.back().spans == rows[i])
            d.bands.back().bottom = y + 1;
        else
            d.bands.push_back(Band{y, y + 1, rows[i]});
    }
    return d;
}

// Band order gives the top and bottom directly, but left and right need a pass over the bands
// because each may start and end elsewhere. An empty region gives all zeros instead of the INT_MAX
// and INT_MIN seeds.
RECT RegionData::box() const {
    if (bands.empty()) return RECT{0, 0, 0, 0};
    RECT r{INT_MAX, bands.front().top, INT_MIN, bands.back().bottom};
    for (const Band& b : bands) {
        r.left = std::min(r.left, (LONG)b.spans.front().x0);
        r.right = std::max(r.right, (LONG)b.spans.back().x1);
    }
    return r;
}

int RegionData::complexity() const {
    if (bands.empty()) return NULLREGION;
    if (bands.size() == 1 && bands[0].spans.size() == 1) return SIMPLEREGION;
    return COMPLEXREGION;
}

bool RegionData::contains(int x, int y) const {
    for (const Band& b : bands) {
        // Bands are sorted, so a row above this band lies in a gap or above the whole region, and
        // no later band can hold it.
        if (y < b.top) return false;
        if (y >= b.bottom) continue;
        for (const Span& s : b.spans)
            if (x >= s.x0 && x < s.x1) return true;
        return false;
    }
    return false;
}

void RegionData::offset(int dx, int dy) {
    for (Band& b : bands) {
        b.top += dy;
        b.bottom += dy;
        for (Span& s : b.spans) {
            s.x0 += dx;
            s.x1 += dx;
        }
    }
}

std::vector<RECT> RegionData::rects() const {
    std::vector<RECT> out;
    for (const Band& b : bands)
        for (const Span& s : b.spans) out.push_back(RECT{s.x0, b.top, s.x1, b.bottom});
    return out;
}

// Comparing structure is enough to compare areas because from_rows and combine merge equal
// touching bands, leaving one way to write a given area.
bool RegionData::operator==(const RegionData& o) const {
    if (bands.size() != o.bands.size()) return false;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].top != o.bands[i].top || bands[i].bottom != o.bands[i].bottom ||
            bands[i].spans != o.bands[i].spans)
            return false;
    return true;
}

namespace {

bool op_keep(int mode, bool a, bool b) {
    switch (mode) {
        case RGN_AND: return a && b;
        case RGN_OR: return a || b;
        case RGN_XOR: return a != b;
        case RGN_DIFF: return a && !b;
        default: return a;
    }
}

// Cuts the line at every span end of both inputs. Membership cannot change between two
// neighbouring cuts, so testing the left end decides the whole piece. For RGN_DIFF of [0,10) and
// [4,6) the cuts are 0, 4, 6, 10, giving [0,4) and [6,10).
std::vector<Span> combine_spans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
    std::vector<int> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const Span& s : a) { xs.push_back(s.x0); xs.push_back(s.x1); }
    for (const Span& s : b) { xs.push_back(s.x0); xs.push_back(s.x1); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> out;
    // Both indexes only move forward because the cuts and the spans are sorted; unsorted input
    // spans would be skipped.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        int x = xs[i];
        while (ia < a.size() && a[ia].x1 <= x) ++ia;
        while (ib < b.size() && b[ib].x1 <= x) ++ib;
        bool in_a = ia < a.size() && a[ia].x0 <= x;
        bool in_b = ib < b.size() && b[ib].x0 <= x;
        if (!op_keep(mode, in_a, in_b)) continue;
        // Joins kept pieces that touch, so RGN_OR of [0,5) and [5,9) gives the single span [0,9).
        // Without this, equal areas could compare as different.
        if (!out.empty() && out.back().x1 == x)
            out.back().x1 = xs[i + 1];
        else
            out.push_back(Span{x, xs[i + 1]});
    }
    return out;
}

}  // namespace

// Does vertically what combine_spans does horizontally: between two neighbouring band edges each
// input has one fixed span list, or none in a gap. The result is built separately from both
// inputs, and RGN_COPY ignores b.
RegionData RegionData::combine(const RegionData& a, const RegionData& b, int mode) {
    if (mode == RGN_COPY) return a;
    std::vector<int> ys;
    for (const Band& x : a.bands) { ys.push_back(x.top); ys.push_back(x.bottom); }
    for (const Band& x : b.bands) { ys.push_back(x.top); ys.push_back(x.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    RegionData out;
    static const std::vector<Span> none;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y = ys[i];
        while (ia < a.bands.size() && a.bands[ia].bottom <= y) ++ia;
        while (ib < b.bands.size() && b.bands[ib].bottom <= y) ++ib;
        const std::vector<Span>& sa = (ia < a.bands.size() && a.bands[ia].top <= y) ? a.bands[ia].spans : none;
        const std::vector<Span>& sb = (ib < b.bands.size() && b.bands[ib].top <= y) ? b.bands[ib].spans : none;
        std::vector<Span> spans = combine_spans(sa, sb, mode);
        if (spans.empty()) continue;
        // Cutting at the edges of both inputs can split a band whose result is the same on both
        // sides, so equal touching strips are joined again.
        if (!out.bands.empty() && out.bands.back().bottom == y && out.bands.back().spans == spans)
            out.bands.back().bottom = ys[i + 1];
        else
            out.bands.push_back(Band{y, ys[i + 1], std::move(spans)});
    }
    return out;
}

// Keeps a pixel only if it and the pixels dx to either side and dy above and below are all in r.
// Each shifted copy is made from r, not from the shrinking result, so the steps don't add up. With
// dx = dy = 1, a square covering [0,10) both ways becomes [1,9) both ways.
RegionData erode(const RegionData& r, int dx, int dy) {
    RegionData out = r;
    const int offs[4][2] = {{dx, 0}, {-dx, 0}, {0, dy}, {0, -dy}};
    for (const auto& o : offs) {
        // A zero shift would intersect the region with itself and change nothing.
        if (o[0] == 0 && o[1] == 0) continue;
        RegionData m = r;
        m.offset(o[0], o[1]);
        out = RegionData::combine(out, m, RGN_AND);
    }
    return out;
}

// Row y's span of the ellipse inscribed in [l, r) x [t, b) (t <= y < b): a
// pixel is in when its centre lies inside; every row keeps at least its
// middle pixel(s).
static Span ellipse_span(int l, int t, int r, int b, int y) {
    // The subtraction is done in 64 bits because the distance between two int edges may not fit in
    // an int.
    int64_t w = (int64_t)r - l, h = (int64_t)b - t;
    double a = w / 2.0, bb = h / 2.0, cx = l + a, cy = t + bb;
    double dy = (y + 0.5) - cy;
    double q = 1.0 - (dy / bb) * (dy / bb);
    double hw = q > 0 ? a * std::sqrt(q) : 0.0;
    // Pixel x has its centre at x + 0.5, so the first one inside is ceil(cx - hw - 0.5) and the
    // exclusive end is one past the last. The 1e-9 keeps centres lying exactly on the curve from
    // being lost to rounding. In a 4 by 4 box at 0, row 0 has hw of about 1.32 and gives [1,3);
    // row 1 has about 1.94 and gives [0,4).
    double fx0 = std::ceil(cx - hw - 0.5 - 1e-9), fx1 = std::floor(cx + hw - 0.5 + 1e-9) + 1;
    int64_t x0 = (int64_t)fx0, x1 = (int64_t)fx1;
    // No centre was inside, as can happen near the tips of a narrow ellipse. An odd width keeps
    // one middle pixel (width 5 gives l+2 alone), an even width two (width 4 gives l+1 and l+2).
    if (x0 >= x1) {
        x0 = l + (w - 1) / 2;
        x1 = l + w / 2 + 1;
    }
    x0 = std::max<int64_t>(x0, l);
    x1 = std::min<int64_t>(x1, r);
    return Span{(int)x0, (int)x1};
}

// Row spans of that ellipse for rows [y0, y1); rows[i] is row max(y0, t) + i.
static void ellipse_rows(int l, int t, int r, int b, int y0, int y1, std::vector<std::vector<Span>>& rows) {
    y0 = std::max(y0, t);
    y1 = std::min(y1, b);
    rows.assign(y1 > y0 ? (size_t)(y1 - y0) : 0, {});
    // With zero width, ellipse_span would return the empty span [l, l), which must not be stored
    // in a band. Leaving the rows empty makes from_rows produce an empty region.
    if ((int64_t)r - l <= 0 || (int64_t)b - t <= 0) return;
    for (int y = y0; y < y1; ++y) rows[(size_t)(y - y0)].push_back(ellipse_span(l, t, r, b, y));
}

RegionData ellipse_region(int l, int t, int r, int b, int y0, int y1) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    std::vector<std::vector<Span>> rows;
    ellipse_rows(l, t, r, b, y0, y1, rows);
    // The top passed here must match the clipping inside ellipse_rows, or the shape would shift
    // vertically.
    return RegionData::from_rows(std::max(y0, t), rows);
}

RegionData round_rect_region(int l, int t, int r, int b, int ew, int eh, int y0, int y1) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    int w = r - l, h = b - t;
    // Limiting the corner ellipse to the rectangle keeps the upper and lower corner rows from
    // overlapping, and the left and right insets from crossing.
    ew = std::min(std::abs(ew), w);
    eh = std::min(std::abs(eh), h);
    y0 = std::max(y0, t);
    y1 = std::min(y1, b);
    if (y0 >= y1) return RegionData();
    // A corner ellipse less than two pixels wide or high rounds nothing off, so the clipped
    // rectangle is the answer.
    if (ew < 2 || eh < 2) return RegionData::rect(l, y0, r, y1);
    // Corner rows are worked out for the rows asked for only.
    std::vector<std::vector<Span>> rows((size_t)(y1 - y0));
    int half = eh / 2;
    for (int y = y0; y < y1; ++y) {
        int i = y - t;
        int x0 = l, x1 = r;
        // ci is the matching row of the corner ellipse, or -1 on the straight sides. With h = 10
        // and eh = 5, rows 0 and 1 use ellipse rows 0 and 1, rows 7 to 9 use 2 to 4, and rows 2 to
        // 6 keep the full width.
        int ci = -1;
        if (i < half)
            ci = i;
        else if (i >= h - (eh - half))
            ci = eh - (h - i);
        if (ci >= 0 && ci < eh) {
            const Span corner = ellipse_span(0, 0, ew, eh, ci);
            // The ellipse row's gaps on the left and right become the insets. With ew = 4 and a
            // corner span of [1,3), the row runs from l+1 to r-1.
            x0 = l + corner.x0;
            x1 = r - (ew - corner.x1);
        }
        if (x0 < x1) rows[(size_t)(y - y0)].push_back(Span{x0, x1});
    }
    return RegionData::from_rows(y0, rows);
}

// Scan conversion sampling pixel (x, y) at the point (x, y): edges hold rows
// [y_min, y_max), spans run from ceil(x_left) to ceil(x_right) exclusive.
RegionData polygon_region(const std::vector<std::vector<POINT>>& figures, int mode, int row0, int row1) {
    struct Edge { double x0, y0, x1, y1; int dir; };
    std::vector<Edge> edges;
    int ymin = INT_MAX, ymax = INT_MIN;
    for (const auto& f : figures) {
        size_t n = f.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, so figures are closed without
            // repeating a point.
            POINT a = f[i], b = f[(i + 1) % n];
            // Horizontal edges cross no sampling row; skipping them also keeps the later division
            // by y1 - y0 away from zero.
            if (a.y == b.y) continue;
            int dir = 1;
            // Edges are stored top to bottom, and dir remembers the original direction for the
            // winding count.
            if (a.y > b.y) { std::swap(a, b); dir = -1; }
            edges.push_back(Edge{(double)a.x, (double)a.y, (double)b.x, (double)b.y, dir});
            ymin = std::min(ymin, (int)a.y);
            ymax = std::max(ymax, (int)b.y);
        }
    }
    ymin = std::max(ymin, row0);
    ymax = std::min(ymax, row1);
    if (edges.empty() || ymin >= ymax) return RegionData();
    std::vector<std::vector<Span>> rows((size_t)(ymax - ymin));
    std::vector<std::pair<double, int>> xs;
    for (int y = ymin; y < ymax; ++y) {
        xs.clear();
        for (const Edge& e : edges) {
            // The half-open row test counts a vertex shared by an upper and a lower edge once,
            // which keeps crossings paired up in every row.
            if (y < e.y0 || y >= e.y1) continue;
            double x = e.x0 + (e.x1 - e.x0) * ((double)y - e.y0) / (e.y1 - e.y0);
            // Keeps the value within int range for the casts below.
            x = std::clamp(x, -1e9, 1e9);
            xs.emplace_back(x, e.dir);
        }
        std::sort(xs.begin(), xs.end());
        std::vector<Span> spans;
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].second;
            // WINDING fills while the running sum is nonzero; other modes fill every second gap.
            // Two nested squares drawn in the same direction give sums 1, 2, 1, so WINDING fills
            // the inner one and the alternating rule leaves a hole.
            bool inside = mode == WINDING ? winding != 0 : ((i & 1) == 0);
            if (!inside) continue;
            // Subtracting 1e-9 stops a crossing computed slightly above a whole number from being
            // rounded up to the next pixel. For the triangle (0,0), (4,0), (0,4), row 1 crosses at
            // 0 and 3 and gives [0,3).
            int x0 = (int)std::ceil(xs[i].first - 1e-9);
            int x1 = (int)std::ceil(xs[i + 1].first - 1e-9);
            if (x0 >= x1) continue;
            // Under WINDING, neighbouring filled gaps share an end, so they are merged to keep the
            // spans separate.
            if (!spans.empty() && spans.back().x1 >= x0)
                spans.back().x1 = std::max(spans.back().x1, x1);
            else
                spans.push_back(Span{x0, x1});
        }
        rows[(size_t)(y - ymin)] = std::move(spans);
    }
    return RegionData::from_rows(ymin, rows);
}

static RegionObject* region_of(HRGN h) { return static_cast<RegionObject*>(lookup(h, Kind::Region)); }

// Takes the region by value and moves it into a new object; a failed allocation of that object
// gives a null handle.
static HRGN new_region(RegionData d) {
    auto* r = new (std::nothrow) RegionObject;
    if (!r) return nullptr;
    r->data = std::move(d);
    return (HRGN)register_object(r);
}

}  // namespace ql::gdi

using namespace ql::gdi;

extern "C" {

QLAPI HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return new_region(RegionData::rect(left, top, right, bottom));
}

QLAPI HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

QLAPI HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return new_region(ellipse_region(left, top, right, bottom));
}

QLAPI HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

QLAPI HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    return new_region(round_rect_region(left, top, right, bottom, width, height));
}

// The points are copied into a single figure. A count of 0 or 1 is accepted and gives an empty
// region, since polygon_region skips figures with fewer than two points.
QLAPI HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    if (!points || count < 0) return nullptr;
    std::vector<std::vector<POINT>> f(1, std::vector<POINT>(points, points + count));
    return new_region(polygon_region(f, mode));
}

// Points holds all figures back to back, and counts gives each one's length. They are converted
// together, so overlapping figures affect each other according to mode. A negative count fails the
// whole call.
QLAPI HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode) {
    if (!points || !counts || polygons < 0) return nullptr;
    std::vector<std::vector<POINT>> f;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 0) return nullptr;
        f.emplace_back(p, p + counts[i]);
        p += counts[i];
    }
    return new_region(polygon_region(f, mode));
}

// The part of a shape's region inside `within`: only its rows are visited.
static HRGN region_within(const RECT* within, RegionData (*make)(const void*, int, int), const void* shape) {
    if (!within) return nullptr;
    // This test must come before rect(), which would swap reversed edges and turn an empty window
    // into a real one.
    if (within->left >= within->right || within->top >= within->bottom) return new_region(RegionData());
    RegionData rows = make(shape, within->top, within->bottom);
    return new_region(
        RegionData::combine(rows, RegionData::rect(within->left, within->top, within->right, within->bottom), RGN_AND));
}

QLAPI HRGN QlCreateEllipticRgnWithin(int left, int top, int right, int bottom, const RECT* within) {
    const int box[4] = {left, top, right, bottom};
    return region_within(
        within,
        [](const void* p, int y0, int y1) {
            const int* b = static_cast<const int*>(p);
            return ellipse_region(b[0], b[1], b[2], b[3], y0, y1);
        },
        box);
}

QLAPI HRGN QlCreateRoundRectRgnWithin(int left, int top, int right, int bottom, int width, int height,
                                      const RECT* within) {
    const int box[6] = {left, top, right, bottom, width, height};
    return region_within(
        within,
        [](const void* p, int y0, int y1) {
            const int* b = static_cast<const int*>(p);
            return round_rect_region(b[0], b[1], b[2], b[3], b[4], b[5], y0, y1);
        },
        box);
}

QLAPI HRGN QlCreatePolygonRgnWithin(const POINT* points, int count, int mode, const RECT* within) {
    if (!points || count < 0) return nullptr;
    struct Polygon {
        std::vector<std::vector<POINT>> figures;
        int mode;
    } polygon{{std::vector<POINT>(points, points + count)}, mode};
    return region_within(
        within,
        [](const void* p, int y0, int y1) {
            const Polygon* s = static_cast<const Polygon*>(p);
            return polygon_region(s->figures, s->mode, y0, y1);
        },
        &polygon);
}

QLAPI int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    RegionObject* d = region_of(dest);
    RegionObject* ra = region_of(a);
    if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    // Copying needs only the first source, so b is not looked up and may be any value.
    if (mode == RGN_COPY) {
        d->data = ra->data;
        return d->data.complexity();
    }
    RegionObject* rb = region_of(b);
    if (!rb) return ERROR;
    // The result is complete before dest is overwritten, so dest may be the same region as a or b.
    // An empty result returns NULLREGION, which is not the ERROR return.
    RegionData out = RegionData::combine(ra->data, rb->data, mode);
    d->data = std::move(out);
    return d->data.complexity();
}

QLAPI int OffsetRgn(HRGN region, int dx, int dy) {
    RegionObject* r = region_of(region);
    if (!r) return ERROR;
    r->data.offset(dx, dy);
    return r->data.complexity();
}

QLAPI int GetRgnBox(HRGN region, LPRECT box) {
    RegionObject* r = region_of(region);
    if (!r || !box) return ERROR;
    *box = r->data.box();
    return r->data.complexity();
}

QLAPI BOOL PtInRegion(HRGN region, int x, int y) {
    RegionObject* r = region_of(region);
    return r && r->data.contains(x, y);
}

// True if at least one pixel is shared. Right and bottom edges are exclusive: a region covering
// [0,10) both ways does not meet a rectangle whose left edge is 10.
QLAPI BOOL RectInRegion(HRGN region, const RECT* rect) {
    RegionObject* r = region_of(region);
    if (!r || !rect) return FALSE;
    RegionData t = RegionData::rect(rect->left, rect->top, rect->right, rect->bottom);
    return !RegionData::combine(r->data, t, RGN_AND).empty();
}

QLAPI BOOL EqualRgn(HRGN a, HRGN b) {
    RegionObject* ra = region_of(a);
    RegionObject* rb = region_of(b);
    if (!ra || !rb) return FALSE;
    return ra->data == rb->data;
}

QLAPI BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    RegionObject* r = region_of(region);
    if (!r) return FALSE;
    r->data = RegionData::rect(left, top, right, bottom);
    return TRUE;
}

// Meant to be called twice: a null buffer returns the size needed, and a second call fills the
// buffer. One that is too small returns 0 and is left untouched.
QLAPI DWORD GetRegionData(HRGN region, DWORD bytes, RGNDATA* out) {
    RegionObject* r = region_of(region);
    if (!r) return 0;
    std::vector<RECT> rects = r->data.rects();
    DWORD need = (DWORD)(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!out) return need;
    if (bytes < need) return 0;
    out->rdh.dwSize = sizeof(RGNDATAHEADER);
    out->rdh.iType = RDH_RECTANGLES;
    out->rdh.nCount = (DWORD)rects.size();
    // Counts the rectangles alone, while the return value includes the header as well.
    out->rdh.nRgnSize = (DWORD)(rects.size() * sizeof(RECT));
    out->rdh.rcBound = r->data.box();
    if (!rects.empty())
        std::memcpy(reinterpret_cast<char*>(out) + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
    return need;
}

}  // extern "C"

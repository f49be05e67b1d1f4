/*
 * Holds the vector shapes drawn over an image: their geometry, regions, outlines, drag handles and
 * saved form. A mouse press goes through ShapeLayerHitTest, which picks a shape and remembers what
 * was hit; ShapeLayerDrag then either moves that shape or reshapes it through DragShapeHandle, so
 * the hit test has to come first. Shapes sit in a circular list headed by the layer, and a group
 * keeps its children in a ring of their own. Each shape owns its cached region, text and children.
 * WriteShapeChunk flattens this tree, a group before its children, and ReadShapeChunk rebuilds it
 * from the child counts.
 */
#include "core/doc/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/doc/document.h"
#include "lumo32.h"
#include "qlrules/le_bytes.h"

namespace {

constexpr double kTwoPi = 6.2831853071796;

// Writes four bytes, low byte first, and advances the caller's pointer, so that consecutive calls
// lay fields out back to back.
void put32(uint8_t*& p, int32_t v) {
    qlrules::PutLE32(p, static_cast<uint32_t>(v));
    p += 4;
}
// Stores the exact bit pattern, low word first, so a coordinate survives a save and load
// unchanged; get_double reverses it.
void put_double(uint8_t*& p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    qlrules::PutLE32(p, static_cast<uint32_t>(bits));
    qlrules::PutLE32(p + 4, static_cast<uint32_t>(bits >> 32));
    p += 8;
}
double get_double(const uint8_t* p) {
    const uint64_t bits = qlrules::GetLE32(p) | (static_cast<uint64_t>(qlrules::GetLE32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
RECT get_rect(const uint8_t* p) {
    return {qlrules::GetLE32Signed(p), qlrules::GetLE32Signed(p + 4), qlrules::GetLE32Signed(p + 8),
            qlrules::GetLE32Signed(p + 12)};
}
void put_rect(uint8_t*& p, const RECT& r) {
    put32(p, r.left);
    put32(p, r.top);
    put32(p, r.right);
    put32(p, r.bottom);
}
// Checks the size of the coordinates but not their order, so a rectangle with left greater than
// right still passes. Going through double keeps the magnitude of INT32_MIN representable, which
// an int32 absolute value is not.
bool rect_sane(const RECT& r) {
    auto ok = [](LONG v) { return std::fabs(static_cast<double>(v)) <= kShapeLargestCoordinate; };
    return ok(r.left) && ok(r.top) && ok(r.right) && ok(r.bottom);
}

// Truncation toward zero of a homogeneous coordinate, kept inside int32.
int32_t trunc32(double v) {
    // NaN is the one value unequal to itself. It has to be caught here because clamp would let it
    // through, and converting it to an integer is undefined.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Maps an image coordinate to the view: subtract the scroll origin, then scale by a zoom in
// percent. With zoom 200 and origin 10, 30 becomes 200 * 20 / 100 = 40. The product is formed in
// 64 bits because it can exceed int32 before the division, which truncates toward zero.
int32_t to_view(const ImageDocument* d, int32_t v, int32_t origin) {
    return static_cast<int32_t>(static_cast<int64_t>(d->zoom) * (static_cast<int64_t>(v) - origin) / 100);
}
int32_t vx(const ImageDocument* d, int32_t x) { return to_view(d, x, d->origin_x); }
int32_t vy(const ImageDocument* d, int32_t y) { return to_view(d, y, d->origin_y); }

// Keeps the text box in step with its shape. Groups are left out because GroupShape::Move calls
// Move on each child, and the children shift their own text.
void move_text(Shape* s, int32_t dx, int32_t dy) {
    if (!s->text || s->is_group) return;
    s->text->box.left += dx;
    s->text->box.right += dx;
    s->text->box.top += dy;
    s->text->box.bottom += dy;
}

// Takes ownership of the new region and frees the cached one. A null argument becomes an empty
// region, so callers can pass on a failed creation directly. The handle returned still belongs to
// the shape and must not be deleted by whoever receives it.
HRGN replace_region(Shape* s, HRGN made) {
    if (s->region) DeleteObject(s->region);
    s->region = made ? made : CreateRectRgn(0, 0, 0, 0);
    return s->region;
}

// Draws with a pen and brush selected into the view DC, then restores it.
template <typename F>
void with_view(ImageDocument* d, HPEN pen, HBRUSH brush, F f) {
    // The pen and brush belong to this function from the call on, so they are deleted even when
    // there is no view DC to draw on. In that case the callback does not run.
    HDC dc = d ? d->view_dc : nullptr;
    if (!dc) {
        if (pen) DeleteObject(pen);
        if (brush) DeleteObject(brush);
        return;
    }
    // A null pen means the stock black pen and a null brush means no fill. Stock objects need no
    // deletion, which is why the cleanup below tests the arguments and not what was selected.
    HGDIOBJ old_pen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    f(dc);
    // The old objects go back first, because GDI does not delete a pen or brush that is still
    // selected into a DC.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

// Maps a point from one rectangle to another in three steps: move the old corner to the origin,
// scale, move to the new corner. From (10,10,30,20) to (0,0,40,40), the point (20,15) becomes
// (10,5), then (4000,4000) with w 200, and ends as (20,20).
void apply_sequence(ShapePoint* p, const RECT& from, const RECT& to) {
    double ow = static_cast<double>(from.right) - from.left, oh = static_cast<double>(from.bottom) - from.top;
    // A flat shape scales as if one pixel wide: no division by zero.
    if (ow == 0) ow = 1;
    if (oh == 0) oh = 1;
    const double nw = static_cast<double>(to.right) - to.left, nh = static_cast<double>(to.bottom) - to.top;
    ShapeMatrix m;
    MatrixSet(&m, 1, 0, -static_cast<double>(from.left), 0, 1, -static_cast<double>(from.top), 0, 0, 1);
    MatrixTransformInPlace(&m, p);
    // The scale factors nw/ow and nh/oh are put over the common denominator oh * ow, which goes
    // into w. No division happens until the end.
    MatrixSet(&m, oh * nw, 0, 0, 0, ow * nh, 0, 0, 0, oh * ow);
    MatrixTransformInPlace(&m, p);
    MatrixSet(&m, 1, 0, static_cast<double>(to.left), 0, 1, static_cast<double>(to.top), 0, 0, 1);
    MatrixTransformInPlace(&m, p);
    // Dividing by w leaves plain coordinates with w equal to 1, so callers can read x and y
    // directly afterwards.
    p->x /= p->w;
    p->y /= p->w;
    p->w = 1;
}

}  // namespace

// The nine values are given row by row, and MatrixTransform multiplies them with a column vector
// (x, y, w).
void MatrixSet(ShapeMatrix* m, double a, double b, double c, double d, double e, double f, double g, double h,
               double i) {
    const double v[3][3] = {{a, b, c}, {d, e, f}, {g, h, i}};
    std::memcpy(m->m, v, sizeof v);
}

void MatrixTransform(const ShapeMatrix* m, const ShapePoint& in, ShapePoint* out) {
    // The inputs are copied before anything is written because MatrixTransformInPlace passes the
    // same point as source and destination.
    const double x = in.x, y = in.y, w = in.w;
    out->x = m->m[0][0] * x + m->m[0][1] * y + m->m[0][2] * w;
    out->y = m->m[1][0] * x + m->m[1][1] * y + m->m[1][2] * w;
    out->w = m->m[2][0] * x + m->m[2][1] * y + m->m[2][2] * w;
}

void MatrixTransformInPlace(const ShapeMatrix* m, ShapePoint* p) { MatrixTransform(m, *p, p); }

// ---- Shape

Shape::~Shape() {
    if (region) DeleteObject(region);
    region = nullptr;
    // ShapeUnlinkChild moves the children pointer on to the next child, or to null after the last,
    // which is what ends this loop. It also clears the child's parent, so the child's own
    // destructor does not reach back into this half-destroyed group.
    while (children) {
        Shape* c = children;
        ShapeUnlinkChild(c);
        delete c;
    }
    delete text;
    text = nullptr;
    // Deleting a child directly also takes it out of its group, so the group is not left pointing
    // at freed memory.
    if (parent) ShapeUnlinkChild(this);
}

void Shape::Reset() {
    if (region) DeleteObject(region);
    region = nullptr;
}

// Adds the child at the end of the group's ring. A child that is still in another group must first
// go through ShapeUnlinkChild, since that is what moves the old group's children pointer.
void ShapeAppendChild(Shape* group, Shape* child) {
    child->parent = group;
    if (!group->children) {
        ListUnlink(child);
        group->children = child;
    } else {
        ListUnlink(child);
        // The ring has no separate head node, so inserting before the first child places the new
        // one last.
        ListInsertBefore(group->children, child);
    }
}

void ShapeUnlinkChild(Shape* child) {
    Shape* group = child->parent;
    // The head pointer has to move before ListUnlink changes the child's links. A child whose next
    // is itself is the only one left, and the group then becomes empty.
    if (group && group->children == child)
        group->children = child->next == child ? nullptr : static_cast<Shape*>(child->next);
    ListUnlink(child);
    child->parent = nullptr;
}

size_t ShapeChildCount(const Shape* group) {
    size_t n = 0;
    ShapeForEachChild(group, [&](Shape*) { ++n; });
    return n;
}

// Fills the fixed 48-byte record that starts the saved form of every kind of shape: number at 0,
// kind at 4, colours and patterns at 5 to 10, text flag at 11, bounds at 12, handle at 28 and 32,
// border width at 36, child count at 40. ReadShapeChunk relies on the same offsets.
void ShapeFillRecord(const Shape* s, uint8_t* record) {
    std::memset(record, 0, kShapeRecordBytes);
    uint8_t* p = record;
    put32(p, s->number);
    record[4] = s->Kind();
    record[5] = static_cast<uint8_t>(s->fill_primary);
    record[6] = static_cast<uint8_t>(s->fill_secondary);
    record[7] = static_cast<uint8_t>(s->fill_pattern);
    record[8] = static_cast<uint8_t>(s->border_primary);
    record[9] = static_cast<uint8_t>(s->border_secondary);
    record[10] = static_cast<uint8_t>(s->border_pattern);
    record[11] = s->text ? 1 : 0;
    p = record + 12;
    put_rect(p, s->bounds);
    put32(p, s->handle_x);
    put32(p, s->handle_y);
    put32(p, s->border_width);
    // Counts direct children only. A nested group states its own count in its own record.
    put32(p, s->is_group ? static_cast<int32_t>(ShapeChildCount(s)) : 0);
    put32(p, 0);
}

// ---- Rectangle

void RectShape::FitToRect(const RECT& r) {
    body = r;
    handle_x = body.left + radius;
    handle_y = body.top - 16;
}

void RectShape::Move(int32_t dx, int32_t dy) {
    OffsetRect(&body, dx, dy);
    handle_x += dx;
    handle_y += dy;
    bounds = body;
    move_text(this, dx, dy);
}

// Turns the horizontal position of the handle into a corner radius and ignores the vertical one.
// The radius stays between zero and half the shorter side: for a body of (100,50,300,150), x is
// held between 100 and 150, so the radius is at most 50.
void RectShape::DragHandle(int32_t x, int32_t) {
    x = std::max<int32_t>(x, body.left);
    x = std::min<int32_t>(x, static_cast<int32_t>((int64_t(body.left) + body.right) / 2));
    // Left edge plus half the height. The sum of top and bottom is taken in 64 bits so that it
    // cannot overflow.
    x = std::min<int32_t>(x, static_cast<int32_t>(body.left + (int64_t(body.top) + body.bottom) / 2 - body.top));
    handle_x = x;
    handle_y = body.top - 16;
    radius = x - body.left;
}

// Builds the region in image coordinates, limited to the given rectangle when there is one, and
// caches it in the shape.
HRGN RectShape::MakeRegion(HDC, const RECT* within) {
    if (radius <= 0) {
        RECT r = body;
        if (within && !IntersectRect(&r, &body, within)) r = {0, 0, 0, 0};
        return replace_region(this, CreateRectRgn(r.left, r.top, r.right, r.bottom));
    }
    // The region call takes the full width and height of the corner ellipse, hence twice the
    // radius: 12 gives 24. The 64-bit minimum keeps a very large radius from overflowing.
    const int corner = static_cast<int>(std::min<int64_t>(2 * int64_t(radius), INT32_MAX));
    if (within)
        return replace_region(
            this, QlCreateRoundRectRgnWithin(body.left, body.top, body.right, body.bottom, corner, corner, within));
    return replace_region(this, CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, corner, corner));
}

void RectShape::DrawOutline(ImageDocument* d) {
    with_view(d, nullptr, nullptr, [&](HDC dc) {
        if (radius > 0) {
            const int32_t c = d->zoom * radius / 100;
            RoundRect(dc, vx(d, body.left), vy(d, body.top), vx(d, body.right), vy(d, body.bottom), c, c);
        } else {
            Rectangle(dc, vx(d, body.left), vy(d, body.top), vx(d, body.right), vy(d, body.bottom));
        }
    });
}

// Returns false only when the bytes run out. Values out of range set unusable instead, with the
// bytes already consumed, so ReadShapeChunk can drop this one shape and carry on with the next
// record.
bool RectShape::Read(ShapeBytes& in) {
    const uint8_t* p;
    if (!in.take(20, &p)) return false;
    body = get_rect(p);
    radius = qlrules::GetLE32Signed(p + 16);
    if (!rect_sane(body) || std::fabs(static_cast<double>(radius)) > kShapeLargestCoordinate) in.unusable = true;
    return true;
}

void RectShape::Write(uint8_t* out) const {
    ShapeFillRecord(this, out);
    uint8_t* p = out + kShapeRecordBytes;
    put_rect(p, body);
    put32(p, radius);
}

// ---- Ellipse

void EllipseShape::FitToRect(const RECT& r) { body = r; }

void EllipseShape::Move(int32_t dx, int32_t dy) {
    OffsetRect(&body, dx, dy);
    bounds = body;
    move_text(this, dx, dy);
}

HRGN EllipseShape::MakeRegion(HDC, const RECT* within) {
    if (within)
        return replace_region(this, QlCreateEllipticRgnWithin(body.left, body.top, body.right, body.bottom, within));
    return replace_region(this, CreateEllipticRgn(body.left, body.top, body.right, body.bottom));
}

void EllipseShape::DrawOutline(ImageDocument* d) {
    with_view(d, nullptr, nullptr, [&](HDC dc) {
        Ellipse(dc, vx(d, body.left), vy(d, body.top), vx(d, body.right), vy(d, body.bottom));
    });
}

bool EllipseShape::Read(ShapeBytes& in) {
    const uint8_t* p;
    if (!in.take(16, &p)) return false;
    body = get_rect(p);
    if (!rect_sane(body)) in.unusable = true;
    return true;
}

void EllipseShape::Write(uint8_t* out) const {
    ShapeFillRecord(this, out);
    uint8_t* p = out + kShapeRecordBytes;
    put_rect(p, body);
}

// ---- Polygon family

PolygonShape::~PolygonShape() { ListDeleteAll(&points); }

// The selected point is one of the points just deleted, so its pointer has to be cleared along
// with them.
void PolygonShape::Reset() {
    Shape::Reset();
    ListDeleteAll(&points);
    selected_point = nullptr;
}

bool PolygonShape::AddPoint(double x, double y, double w) {
    ShapePoint* p = new (std::nothrow) ShapePoint(x, y, w);
    if (!p) return false;
    // The list head is not a point itself, so inserting before it appends. The order of the list
    // is the order in which the vertices are joined.
    ListInsertBefore(&points, p);
    return true;
}

// Rescales from the present bounds to the new rectangle, so bounds must still hold the old extent
// when this is called. Setting them first would make the mapping an identity and leave the points
// where they were.
void PolygonShape::FitToRect(const RECT& r) {
    for (ListNode* n = points.next; n != &points; n = n->next) apply_sequence(static_cast<ShapePoint*>(n), bounds, r);
    bounds = r;
}

void PolygonShape::Move(int32_t dx, int32_t dy) {
    for (ListNode* n = points.next; n != &points; n = n->next) {
        ShapePoint* p = static_cast<ShapePoint*>(n);
        p->x += dx;
        p->y += dy;
    }
    OffsetRect(&bounds, dx, dy);
    move_text(this, dx, dy);
}

// Converts the points to whole pixels in a new array that the caller frees with delete[]. An empty
// polygon succeeds with a null array and a count of zero, so callers check PointCount first. A
// false return means that memory ran out.
bool PolygonShape::Truncated(POINT** out, size_t* count, bool close) const {
    const size_t n = PointCount();
    *count = n;
    *out = nullptr;
    if (n == 0) return true;
    // One spare slot leaves room for the closing copy of the first point.
    POINT* pts = new (std::nothrow) POINT[n + 1];
    if (!pts) return false;
    size_t i = 0;
    for (const ListNode* node = points.next; node != &points; node = node->next, ++i) {
        const ShapePoint* p = static_cast<const ShapePoint*>(node);
        pts[i] = {trunc32(p->x / p->w), trunc32(p->y / p->w)};
    }
    if (close) {
        // For Bezier drawing, the repeated first point completes the count: 6 points become 7,
        // which is one start point plus two segments of three.
        pts[n] = pts[0];
        *count = n + 1;
    }
    *out = pts;
    return true;
}

HRGN PolygonShape::MakeRegion(HDC, const RECT* within) {
    POINT* pts;
    size_t n;
    // Under three points there is no area: an empty region.
    if (PointCount() < 3 || !Truncated(&pts, &n, false)) return replace_region(this, nullptr);
    HRGN r = within ? QlCreatePolygonRgnWithin(pts, static_cast<int>(n), ALTERNATE, within)
                    : CreatePolygonRgn(pts, static_cast<int>(n), ALTERNATE);
    delete[] pts;
    return replace_region(this, r);
}

// Draws a dotted closed line in view coordinates. Fewer than two points leave nothing to join.
void PolygonShape::DrawOutline(ImageDocument* d) {
    POINT* pts;
    size_t n;
    if (PointCount() < 2 || !Truncated(&pts, &n, false)) return;
    with_view(d, CreatePen(PS_DOT, 0, RGB(0, 0, 0)), nullptr, [&](HDC dc) {
        // Starting at the last vertex makes the first LineTo draw the closing edge, so the loop
        // needs no special case.
        MoveToEx(dc, vx(d, pts[n - 1].x), vy(d, pts[n - 1].y), nullptr);
        for (size_t i = 0; i < n; ++i) LineTo(dc, vx(d, pts[i].x), vy(d, pts[i].y));
    });
    delete[] pts;
}

void PolygonShape::DrawPointHandles(ImageDocument* d, int32_t size) {
    // Needed before with_view makes its own check, because the zoom is read on the next line.
    if (!d) return;
    const int32_t a = size * d->zoom / 100;
    with_view(d, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), CreateSolidBrush(RGB(0, 255, 255)), [&](HDC dc) {
        for (ListNode* n = points.next; n != &points; n = n->next) {
            const ShapePoint* p = static_cast<ShapePoint*>(n);
            const int32_t x = vx(d, trunc32(p->x / p->w)), y = vy(d, trunc32(p->y / p->w));
            Rectangle(dc, x - a, y - a, x + a, y + a);
        }
    });
}

// Tests a square reaching c pixels to each side of a point, not a circle. The differences are
// taken in 64 bits since both operands can lie near the int32 limits. Unlike SelectPoint, this
// leaves the selection alone.
bool PolygonShape::HitPoint(int32_t x, int32_t y, int32_t c) {
    for (ListNode* n = points.next; n != &points; n = n->next) {
        const ShapePoint* p = static_cast<ShapePoint*>(n);
        if (std::llabs(int64_t(trunc32(p->x / p->w)) - x) <= c && std::llabs(int64_t(trunc32(p->y / p->w)) - y) <= c)
            return true;
    }
    return false;
}

// The first point in list order within reach is chosen, even if a later one is closer. A miss
// clears the earlier selection.
bool PolygonShape::SelectPoint(int32_t x, int32_t y, int32_t c) {
    selected_point = nullptr;
    for (ListNode* n = points.next; n != &points; n = n->next) {
        ShapePoint* p = static_cast<ShapePoint*>(n);
        if (std::llabs(int64_t(trunc32(p->x / p->w)) - x) <= c &&
            std::llabs(int64_t(trunc32(p->y / p->w)) - y) <= c) {
            selected_point = p;
            return true;
        }
    }
    return false;
}

// The new position is a plain pixel coordinate, so w goes back to 1; keeping an older w would
// divide it again later. The bounds are left stale, and DragShapeHandle refreshes them right
// after.
void PolygonShape::MoveSelectedPoint(int32_t x, int32_t y) {
    if (!selected_point) return;
    selected_point->x = x;
    selected_point->y = y;
    selected_point->w = 1;
}

void PolygonShape::UpdateBounds() {
    // With no points the bounds stay as they are, since the inverted rectangle below would
    // otherwise be stored.
    if (points.next == &points) return;
    // Starts inside out, so the first point sets all four edges.
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (ListNode* n = points.next; n != &points; n = n->next) {
        const ShapePoint* p = static_cast<ShapePoint*>(n);
        const int32_t x = trunc32(p->x / p->w), y = trunc32(p->y / p->w);
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x);
        r.bottom = std::max<LONG>(r.bottom, y);
    }
    bounds = r;
}

bool PolygonShape::Read(ShapeBytes& in) {
    const uint8_t* p;
    if (!in.take(4, &p)) return false;
    const int32_t count = qlrules::GetLE32Signed(p);
    // Checking the count against the bytes left, at 24 per point, keeps a bad count from driving a
    // huge loop and guarantees that each read below succeeds. With 100 bytes left, at most 4
    // points are accepted.
    if (count < 0 || static_cast<size_t>(count) > in.left / 24) return false;
    for (int32_t i = 0; i < count; ++i) {
        in.take(24, &p);
        const double x = get_double(p), y = get_double(p + 8), w = get_double(p + 16);
        // A point must have a finite position near the image.
        if (w == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) ||
            !(std::fabs(x / w) <= kShapeLargestCoordinate) || !(std::fabs(y / w) <= kShapeLargestCoordinate))
            in.unusable = true;
        // After a bad point, the remaining ones are still read but not stored. The position in the
        // stream must end up behind this shape for the next record to be found.
        if (!in.unusable && !AddPoint(x, y, w)) in.unusable = true;
    }
    return true;
}

// Writes the raw x, y and w without dividing, so nothing is lost to rounding. The layout must
// agree with Read and with RecordSize.
void PolygonShape::Write(uint8_t* out) const {
    ShapeFillRecord(this, out);
    uint8_t* p = out + kShapeRecordBytes;
    put32(p, static_cast<int32_t>(PointCount()));
    for (const ListNode* n = points.next; n != &points; n = n->next) {
        const ShapePoint* sp = static_cast<const ShapePoint*>(n);
        put_double(p, sp->x);
        put_double(p, sp->y);
        put_double(p, sp->w);
    }
}

// A triangle takes 48 + 4 + 3 * 24 = 124 bytes. WriteShapeChunk advances by this value, so it has
// to equal what Write puts out.
uint32_t PolygonShape::RecordSize() const { return kShapeRecordBytes + 4 + 24 * static_cast<uint32_t>(PointCount()); }

// Treats the points as a closed chain of cubic Bezier segments and turns the enclosed area into a
// region. Fewer than three points, or any failure on the way, give an empty region.
HRGN CurveShape::MakeRegion(HDC dc, const RECT* within) {
    POINT* pts;
    size_t n;
    if (PointCount() < 3 || !Truncated(&pts, &n, true)) return replace_region(this, nullptr);
    // A path needs a device context. When the caller has none, a temporary memory DC serves, and
    // only that one is deleted at the end.
    HDC own = dc ? nullptr : CreateCompatibleDC(nullptr);
    HDC use = dc ? dc : own;
    HRGN r = nullptr;
    if (use) {
        // Between BeginPath and EndPath the curve is recorded and not painted, so a visible DC
        // passed in shows nothing.
        BeginPath(use);
        PolyBezier(use, pts, static_cast<DWORD>(n));
        EndPath(use);
        r = within ? QlPathToRegionWithin(use, within) : PathToRegion(use);
    }
    if (own) DeleteDC(own);
    delete[] pts;
    return replace_region(this, r);
}

void CurveShape::DrawOutline(ImageDocument* d) {
    POINT* pts;
    size_t n;
    if (PointCount() < 3 || !Truncated(&pts, &n, true)) return;
    for (size_t i = 0; i < n; ++i) pts[i] = {vx(d, pts[i].x), vy(d, pts[i].y)};
    with_view(d, CreatePen(PS_DOT, 0, RGB(0, 0, 0)), nullptr,
              [&](HDC dc) { PolyBezier(dc, pts, static_cast<DWORD>(n)); });
    delete[] pts;
}

// ---- Group

void GroupShape::FitToRect(const RECT& r) {
    const RECT from = bounds;
    ShapeForEachChild(this, [&](Shape* c) {
        ShapePoint a(c->bounds.left, c->bounds.top), b(c->bounds.right, c->bounds.bottom);
        apply_sequence(&a, from, r);
        apply_sequence(&b, from, r);
        const RECT to{trunc32(a.x), trunc32(a.y), trunc32(b.x), trunc32(b.y)};
        // The child's bounds change only after its FitToRect, because polygons and groups scale
        // from the old ones.
        c->FitToRect(to);
        c->bounds = to;
    });
    bounds = r;
}

void GroupShape::Move(int32_t dx, int32_t dy) {
    ShapeForEachChild(this, [&](Shape* c) { c->Move(dx, dy); });
    OffsetRect(&bounds, dx, dy);
}

// Merges the regions of the children into one. Each child's MakeRegion also refreshes that child's
// cached region, which the child keeps owning, so the handles are combined here but not deleted.
HRGN GroupShape::MakeRegion(HDC dc, const RECT* within) {
    HRGN all = CreateRectRgn(0, 0, 0, 0);
    ShapeForEachChild(this, [&](Shape* c) {
        HRGN r = c->MakeRegion(dc, within);
        if (all && r) CombineRgn(all, all, r, RGN_OR);
    });
    return replace_region(this, all);
}

// Takes the union of the children's stored bounds without recomputing them, so they must be
// current. An empty group keeps its old bounds.
void GroupShape::UpdateBounds() {
    if (!children) return;
    bool first = true;
    ShapeForEachChild(this, [&](Shape* c) {
        if (first) {
            bounds = c->bounds;
            first = false;
        } else {
            bounds.left = std::min(bounds.left, c->bounds.left);
            bounds.top = std::min(bounds.top, c->bounds.top);
            bounds.right = std::max(bounds.right, c->bounds.right);
            bounds.bottom = std::max(bounds.bottom, c->bounds.bottom);
        }
    });
}

// A group saves just the common record; its children follow as records of their own, tied to it by
// the child count.
void GroupShape::Write(uint8_t* out) const { ShapeFillRecord(this, out); }

// ---- Unit geometry

int ShapeMakeNGon(PolygonShape* s, int32_t n) {
    if (n < 3) return 0;
    s->Reset();
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * kTwoPi / n;
        if (!s->AddPoint(1000 * std::cos(a), 1000 * std::sin(a))) break;
    }
    s->UpdateBounds();
    return 1;
}

// Alternates between radius 1000 for the tips and about 667 for the notches, so n = 5 gives 10
// points 36 degrees apart. The upper limit on n keeps 2 * n within int32.
int ShapeMakeStar(PolygonShape* s, int32_t n) {
    if (n < 3 || n > INT32_MAX / 2) return 0;
    s->Reset();
    for (int32_t i = 0; i < 2 * n; ++i) {
        const double a = i * kTwoPi / (2 * n);
        const double r = (i % 2 == 0) ? 1000.0 : 2000 * 0.3333333333333333;
        if (!s->AddPoint(r * std::cos(a), r * std::sin(a))) break;
    }
    s->UpdateBounds();
    return 1;
}

// Makes n Bezier segments of three points each. Every third point lies on the curve and the two
// between are control points; CurveShape repeats the first point to close the chain. For n = 4
// this is 12 points 30 degrees apart.
int ShapeMakeBubble(PolygonShape* s, int32_t n, int inverted) {
    if (n < 1 || n > INT32_MAX / 3) return 0;
    s->Reset();
    for (int32_t i = 0; i < 3 * n; ++i) {
        const double a = i * kTwoPi / (3 * n);
        const bool on_circle = i % 3 == 0;
        // Normally the curve points get radius 1000 and the control points about 667, which pulls
        // the arcs inward. With inverted set the radii swap and the arcs bulge outward.
        const double r = (on_circle != static_cast<bool>(inverted)) ? 1000.0 : 2000.0 / 3;
        if (!s->AddPoint(r * std::cos(a), r * std::sin(a))) break;
    }
    s->UpdateBounds();
    return 1;
}

// Creates a shape with the given style, owned by the caller, or returns null when memory runs out.
// Polygon kinds come with unit geometry of radius 1000 and the matching bounds; a point count that
// their builder rejects leaves them without points. An unknown kind becomes an ellipse.
Shape* NewShape(const NewShapeOptions& o) {
    Shape* s = nullptr;
    switch (o.kind) {
    case 0:
        s = new (std::nothrow) EllipseShape;
        break;
    case 1:
        s = new (std::nothrow) RectShape;
        break;
    case 2:
        if (auto* p = new (std::nothrow) StarShape) {
            ShapeMakeStar(p, o.points);
            s = p;
        }
        break;
    case 3:
        if (auto* p = new (std::nothrow) PolygonShape) {
            ShapeMakeNGon(p, o.points);
            s = p;
        }
        break;
    case 4:
    case 5:
        if (auto* p = new (std::nothrow) CurveShape) {
            // Kind 4 takes the inverted form with outward arcs, kind 5 the other.
            ShapeMakeBubble(p, o.points, o.kind == 4);
            s = p;
        }
        break;
    default:
        s = new (std::nothrow) EllipseShape;
        break;
    }
    if (!s) return nullptr;
    s->fill_primary = o.fill_primary;
    s->fill_secondary = o.fill_secondary;
    s->fill_pattern = o.fill_pattern;
    s->border_primary = o.border_primary;
    s->border_secondary = o.border_secondary;
    s->border_pattern = o.border_pattern;
    s->border_width = o.border_width;
    return s;
}

// ---- Handles

void DrawShapeHandles(Shape* s, ImageDocument* d, int32_t a) {
    if (!s || !d || !d->view_dc) return;
    if (s->has_points) s->DrawPointHandles(d, a);
    const int32_t r = a * d->zoom / 100;
    if (s->has_handle) {
        with_view(d, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), CreateSolidBrush(RGB(255, 255, 0)), [&](HDC dc) {
            Ellipse(dc, vx(d, s->handle_x) - r, vy(d, s->handle_y) - r, vx(d, s->handle_x) + r,
                    vy(d, s->handle_y) + r);
        });
    }
    if (s->text && !s->is_group) {
        const int32_t x = vx(d, s->text->box.left), y = vy(d, s->text->box.top);
        with_view(d, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), CreateSolidBrush(RGB(0, 255, 0)),
                  [&](HDC dc) { Ellipse(dc, x - r, y - r, x + r, y + r); });
    }
    const RECT& b = s->bounds;
    // The boxes sit 2 * a outside the edges. Bounds from 100 to 200 with a = 4 give centres at 92,
    // 150 and 208.
    const int32_t xs[3] = {b.left - 2 * a, static_cast<int32_t>((int64_t(b.left) + b.right) / 2), b.right + 2 * a};
    const int32_t ys[3] = {b.top - 2 * a, static_cast<int32_t>((int64_t(b.top) + b.bottom) / 2), b.bottom + 2 * a};
    with_view(d, CreatePen(PS_SOLID, 0, RGB(0, 0, 0)), static_cast<HBRUSH>(nullptr), [&](HDC dc) {
        // Selecting a stock brush here needs no cleanup, because with_view puts the DC's earlier
        // brush back when the callback returns.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix) {
                if (ix == 1 && iy == 1) continue;
                const int32_t x = vx(d, xs[ix]), y = vy(d, ys[iy]);
                Rectangle(dc, x - r, y - r, x + r, y + r);
            }
    });
}

// Finds what lies under the pointer and stores it in the shape for DragShapeHandle. The extra
// handle and the text handle are tried first, then the eight sizing handles, and the polygon's own
// points last.
int32_t HitShapeHandle(Shape* s, int32_t x, int32_t y, int32_t c) {
    auto near = [c](int64_t a, int64_t b) { return std::llabs(a - b) <= c; };
    int32_t code = HIT_NONE;
    const RECT& b = s->bounds;
    // The handle centres lie 2 * c outside the bounds, the same layout that DrawShapeHandles uses
    // with its a. For bounds from 100 to 200 and c = 4, the left column is centred on 92 and takes
    // x from 88 to 96. 64-bit values keep the offsets from overflowing.
    const int64_t L = int64_t(b.left) - 2 * c, R = int64_t(b.right) + 2 * c, T = int64_t(b.top) - 2 * c,
                  B = int64_t(b.bottom) + 2 * c, mx = (L + R) / 2, my = (T + B) / 2;
    if (s->has_handle && near(x, s->handle_x) && near(y, s->handle_y)) {
        code = HIT_EXTRA;
    } else if (s->text && !s->is_group && near(x, s->text->box.left) && near(y, s->text->box.top)) {
        code = HIT_TEXT;
    } else if (!(L - c <= x && x <= R + c && T - c <= y && y <= B + c)) {
        code = HIT_NONE;
    } else if (x <= L + c) {
        code = y <= T + c ? HIT_TOP_LEFT : near(y, my) ? HIT_LEFT : y >= B - c ? HIT_BOTTOM_LEFT : HIT_NONE;
    } else if (near(x, mx)) {
        code = y <= T + c ? HIT_TOP : y >= B - c ? HIT_BOTTOM : HIT_NONE;
    } else if (x >= R - c) {
        code = y <= T + c ? HIT_TOP_RIGHT : near(y, my) ? HIT_RIGHT : y >= B - c ? HIT_BOTTOM_RIGHT : HIT_NONE;
    }
    // Points are tried only when no other handle matched, and only within the outer frame.
    // SelectPoint also records which point a later drag will move.
    if (code == HIT_NONE && (L - c <= x && x <= R + c && T - c <= y && y <= B + c) && s->has_points &&
        s->SelectPoint(x, y, c))
        code = HIT_POINT;
    s->hit = code;
    return code;
}

// Applies a drag to absolute position (x, y) according to the hit code left by HitShapeHandle,
// which therefore has to run first. The range tests rely on the codes of the sizing handles lying
// together between HIT_TOP_LEFT and HIT_BOTTOM_RIGHT.
void DragShapeHandle(Shape* s, int32_t x, int32_t y) {
    const int32_t h = s->hit;
    if (h == HIT_POINT) {
        s->MoveSelectedPoint(x, y);
        s->UpdateBounds();
    } else if (h == HIT_EXTRA) {
        s->DragHandle(x, y);
        s->UpdateBounds();
    } else if (h >= HIT_TOP_LEFT && h <= HIT_BOTTOM_RIGHT) {
        RECT r = s->bounds;
        const bool left = h == HIT_TOP_LEFT || h == HIT_LEFT || h == HIT_BOTTOM_LEFT;
        const bool right = h == HIT_TOP_RIGHT || h == HIT_RIGHT || h == HIT_BOTTOM_RIGHT;
        const bool top = h == HIT_TOP_LEFT || h == HIT_TOP || h == HIT_TOP_RIGHT;
        const bool bottom = h == HIT_BOTTOM_LEFT || h == HIT_BOTTOM || h == HIT_BOTTOM_RIGHT;
        // Edges stop one pixel before the opposite edge.
        if (left) r.left = std::min<LONG>(x, r.right - 1);
        // Dragging the right edge of a shape spanning 100 to 200 to x = 50 leaves it at 101, so
        // the shape cannot turn inside out.
        if (right) r.right = std::max<LONG>(x, r.left + 1);
        if (top) r.top = std::min<LONG>(y, r.bottom - 1);
        if (bottom) r.bottom = std::max<LONG>(y, r.top + 1);
        // FitToRect must see the old bounds, so the new ones are stored only afterwards.
        s->FitToRect(r);
        s->bounds = r;
    } else if (h == HIT_TEXT && s->text) {
        RECT& t = s->text->box;
        // Shifts the text box so that its top left corner lands on the pointer, with its size
        // unchanged.
        OffsetRect(&t, x - t.left, y - t.top);
    }
    // Runs after the shape's own bounds are final, since the group takes its extent from them.
    if (s->parent) s->parent->UpdateBounds();
    if (h >= HIT_TOP_LEFT && h <= HIT_BOTTOM_RIGHT && s->text && !s->is_group) {
        RECT& t = s->text->box;
        // After a resize the text box is centred again at its old size. In bounds from 100 to 200,
        // a box 40 wide moves to (300 - 40) / 2 = 130 and ends at 170.
        const int32_t w = t.right - t.left, hh = t.bottom - t.top;
        const int32_t nl = static_cast<int32_t>((int64_t(s->bounds.left) + s->bounds.right - w) / 2);
        const int32_t nt = static_cast<int32_t>((int64_t(s->bounds.top) + s->bounds.bottom - hh) / 2);
        t = {nl, nt, nl + w, nt + hh};
    }
}

// ---- The shape layer

ShapeLayer::ShapeLayer()
    : selected(nullptr),
      handle_drag(0),
      overlay(nullptr),
      coverage(nullptr),
      tile(nullptr),
      key(255),
      dirty_shapes{0, 0, 0, 0},
      next_number(0),
      last_x(0),
      last_y(0) {}

ShapeLayer::~ShapeLayer() { ShapeLayerFreeSurfaces(this); }

void ShapeLayerDeleteAll(ShapeLayer* shapes) {
    // The selected shape is about to be deleted, so the pointer is cleared first.
    shapes->selected = nullptr;
    ListDeleteAll(shapes);
}

void ShapeLayerAppend(ShapeLayer* shapes, Shape* shape) {
    ListUnlink(shape);
    shape->parent = nullptr;
    ListInsertBefore(shapes, shape);
}

// Empties the layer and resets its settings, but keeps the overlay and coverage surfaces. The 16
// by 16 tile is created once and reused on later calls.
void ShapeLayerInit(ShapeLayer* shapes) {
    ShapeLayerDeleteAll(shapes);
    shapes->radius = 0;
    shapes->has_handle = 1;
    shapes->handle_drag = 0;
    shapes->key = 255;
    shapes->next_number = 0;
    shapes->dirty_shapes = {0, 0, 0, 0};
    if (!shapes->tile) shapes->tile = SurfaceNewSized(16, 16);
}

// Makes a surface whose colour table shows index 255 as white and all other indices as black.
// Returns null if the surface cannot be created; otherwise the caller owns it.
DibSurface* ShapeLayerNewCoverage(int32_t width, int32_t height) {
    DibSurface* c = SurfaceNewSized(width, height);
    if (!c) return nullptr;
    RGBQUAD* table = SurfaceColours(c);
    for (int i = 0; i < 256; ++i) {
        const BYTE v = i == 255 ? 255 : 0;
        table[i] = {v, v, v, 0};
    }
    SurfaceSyncPalette(c);
    return c;
}

// Takes ownership of both surfaces and deletes the ones they replace, so neither may be the
// surface already installed. The overlay is filled with the current key, which must therefore be
// set beforehand, and the whole area is marked dirty.
void ShapeLayerInstallSurfaces(ShapeLayer* shapes, DibSurface* overlay, DibSurface* coverage) {
    _LumoFillDIB(overlay->header, overlay->bits, shapes->key);
    SurfaceDelete(shapes->overlay, 1);
    SurfaceDelete(shapes->coverage, 1);
    shapes->overlay = overlay;
    shapes->coverage = coverage;
    shapes->dirty_shapes = {0, 0, SurfaceWidth(overlay), SurfaceHeight(overlay)};
}

int ShapeLayerCreateSurfaces(ShapeLayer* shapes, int32_t width, int32_t height) {
    DibSurface* overlay = SurfaceNewSized(width, height);
    DibSurface* coverage = ShapeLayerNewCoverage(width, height);
    // Both surfaces are created before the old ones are given up, so a failure leaves the layer as
    // it was.
    if (!overlay || !coverage) {
        SurfaceDelete(overlay, 1);
        SurfaceDelete(coverage, 1);
        return 0;
    }
    ShapeLayerInstallSurfaces(shapes, overlay, coverage);
    return 1;
}

void ShapeLayerFreeSurfaces(ShapeLayer* shapes) {
    ShapeLayerDeleteAll(shapes);
    SurfaceDelete(shapes->overlay, 1);
    SurfaceDelete(shapes->coverage, 1);
    SurfaceDelete(shapes->tile, 1);
    // Clearing the pointers matters because the destructor calls this again after any explicit
    // call.
    shapes->overlay = shapes->coverage = shapes->tile = nullptr;
}

void ShapeLayerSetDirty(ShapeLayer* shapes, const RECT* rect) {
    if (rect)
        shapes->dirty_shapes = *rect;
    else
        shapes->dirty_shapes = {0, 0, SurfaceWidth(shapes->overlay), SurfaceHeight(shapes->overlay)};
}

// Tries the selected shape first, its handles and then its body, so it keeps the mouse even where
// other shapes overlap it. After that the first top-level shape in list order whose bounds,
// widened by c, contain the point is selected. Children of a group are not picked one by one.
int ShapeLayerHitTest(ShapeLayer* shapes, int32_t x, int32_t y, int32_t c) {
    shapes->last_x = x;
    shapes->last_y = y;
    auto inside = [&](const Shape* s) {
        return int64_t(s->bounds.left) - c <= x && x <= int64_t(s->bounds.right) + c &&
               int64_t(s->bounds.top) - c <= y && y <= int64_t(s->bounds.bottom) + c;
    };
    if (Shape* s = shapes->selected) {
        if (HitShapeHandle(s, x, y, c) != HIT_NONE) {
            shapes->handle_drag = 1;
            return 1;
        }
        if (inside(s)) {
            shapes->handle_drag = 0;
            return 1;
        }
    }
    for (ListNode* n = shapes->next; n != shapes; n = n->next) {
        Shape* s = static_cast<Shape*>(n);
        if (inside(s)) {
            shapes->selected = s;
            shapes->handle_drag = 0;
            return 1;
        }
    }
    shapes->selected = nullptr;
    return 0;
}

// Moves by the distance since the last call, so the reference point is updated each time: a press
// at (10,10), then drags to (15,12) and (18,12), move the shape by (5,2) and (3,0). Handle drags
// use the absolute position and need no such update.
void ShapeLayerDrag(ShapeLayer* shapes, int32_t x, int32_t y) {
    Shape* s = shapes->selected;
    if (!s) return;
    if (shapes->handle_drag) {
        DragShapeHandle(s, x, y);
        return;
    }
    s->Move(x - shapes->last_x, y - shapes->last_y);
    if (s->parent) s->parent->UpdateBounds();
    shapes->last_x = x;
    shapes->last_y = y;
}

// ---- The SHAP chunk

namespace {

// A shape's record, then, for a group, each child the same way.
template <typename F>
void for_each_record_in(const Shape* s, F& f) {
    f(s);
    if (s->is_group) ShapeForEachChild(s, [&](Shape* c) { for_each_record_in(c, f); });
}

template <typename F>
void for_each_record(const ShapeLayer* shapes, F f) {
    for (const ListNode* n = shapes->next; n != shapes; n = n->next)
        for_each_record_in(static_cast<const Shape*>(n), f);
}

// Groups read from a file nest at most this deep; a group deeper down takes
// no children of its own (the program itself never nests groups).
constexpr size_t kMaxGroupNesting = 16;

// Deletes the groups under `s` (and `s` itself) that hold no child: they
// have nothing to draw. True when `s` was deleted.
bool prune_empty_groups(Shape* s) {
    if (!s->is_group) return false;
    // The children are collected first because pruning one unlinks it from the ring being walked.
    std::vector<Shape*> children;
    ShapeForEachChild(s, [&](Shape* c) { children.push_back(c); });
    for (Shape* c : children) prune_empty_groups(c);
    // Checked after the children were pruned, so a group that held nothing but empty groups goes
    // too. Deleting a nested group also unlinks it from its parent through the destructor.
    if (s->children) return false;
    delete s;
    return true;
}

Shape* make_kind(uint8_t kind) {
    switch (kind) {
    case SHAPE_RECT:
        return new (std::nothrow) RectShape;
    case SHAPE_ELLIPSE:
        return new (std::nothrow) EllipseShape;
    case SHAPE_POLYGON:
        return new (std::nothrow) PolygonShape;
    case SHAPE_STAR:
        return new (std::nothrow) StarShape;
    case SHAPE_CURVE:
        return new (std::nothrow) CurveShape;
    case SHAPE_GROUP:
        return new (std::nothrow) GroupShape;
    default:
        return nullptr;
    }
}

}  // namespace

// Adds up in 64 bits and caps the result at UINT32_MAX, so an oversized layer cannot wrap around
// to a small number.
uint32_t ShapeChunkSize(const ShapeLayer* shapes) {
    uint64_t size = kShapeChunkHeaderBytes;
    for_each_record(shapes, [&](const Shape* s) {
        size += s->RecordSize();
        if (s->text) size += RichTextStreamSize(s->text);
    });
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

bool WriteShapeChunk(const ShapeLayer* shapes, uint8_t* out, size_t capacity) {
    // The full size is checked once here, and the writes below depend on it since they make no
    // checks of their own.
    if (capacity < ShapeChunkSize(shapes)) return false;
    uint32_t records = 0;
    // Counts nested shapes as well as top-level ones, because the reader loops over a flat
    // sequence of records.
    for_each_record(shapes, [&](const Shape*) { ++records; });
    uint8_t* p = out;
    put32(p, static_cast<int32_t>(records));
    put32(p, shapes->next_number);
    put32(p, shapes->key);
    put32(p, 0);
    bool ok = true;
    for_each_record(shapes, [&](const Shape* s) {
        s->Write(p);
        p += s->RecordSize();
        if (s->text) {
            const uint32_t n = RichTextStreamSize(s->text);
            // After one failed text the later ones are no longer written, but the pointer still
            // advances so each record keeps its place. The function then returns false.
            ok = ok && WriteRichText(s->text, p, n);
            p += n;
        }
    });
    return ok;
}

// Adds the shapes from the chunk to those already in the layer, so a caller who wants only these
// must empty it first. Data that ends early stops the loop and keeps the shapes read so far; the
// result is 1 in that case too.
int ReadShapeChunk(ShapeLayer* shapes, const uint8_t* bytes, size_t length) {
    ShapeBytes in{bytes, length};
    const uint8_t* head;
    if (!in.take(kShapeChunkHeaderBytes, &head)) return 1;
    const uint32_t count = qlrules::GetLE32(head);
    shapes->next_number = qlrules::GetLE32Signed(head + 4);
    shapes->key = qlrules::GetLE32Signed(head + 8);
    // The groups still waiting for children, the innermost last.
    struct OpenGroup {
        Shape* group;
        int64_t expected;
    };
    std::vector<OpenGroup> open;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec;
        if (!in.take(kShapeRecordBytes, &rec)) break;
        // A kind this program does not know is dropped; the next record
        // follows its 48 bytes.
        Shape* s = make_kind(rec[4]);
        if (!s) continue;
        s->number = qlrules::GetLE32Signed(rec);
        s->fill_primary = rec[5];
        s->fill_secondary = rec[6];
        s->fill_pattern = rec[7];
        s->border_primary = rec[8];
        s->border_secondary = rec[9];
        s->border_pattern = rec[10];
        s->bounds = get_rect(rec + 12);
        s->handle_x = qlrules::GetLE32Signed(rec + 28);
        s->handle_y = qlrules::GetLE32Signed(rec + 32);
        s->border_width = qlrules::GetLE32Signed(rec + 36);
        const int32_t child_count = qlrules::GetLE32Signed(rec + 40);
        in.unusable = false;
        if (!s->Read(in)) {
            delete s;
            break;
        }
        // Decided here but acted on further down, because the text that follows must still be read
        // past to reach the next record.
        const bool usable = !in.unusable && rect_sane(s->bounds);
        bool stop = false;
        if (rec[11]) {
            s->text = new (std::nothrow) RichTextBlock;
            const size_t used = s->text ? ReadRichText(s->text, in.at, in.left) : 0;
            if (used == 0) {
                stop = true;  // the text ran past the chunk
            } else {
                in.at += used;
                in.left -= used;
            }
        }
        if (stop) {
            delete s;
            break;
        }
        // The shape belongs to the innermost group still expecting children,
        // else to the top level.
        while (!open.empty() && open.back().expected <= 0) open.pop_back();
        Shape* parent = open.empty() ? nullptr : open.back().group;
        // Counted before an unusable shape is dropped, because the group's stored count includes
        // that shape.
        if (parent) --open.back().expected;
        if (!usable) {
            delete s;
            continue;
        }
        if (parent)
            ShapeAppendChild(parent, s);
        else
            ShapeLayerAppend(shapes, s);
        if (s->is_group && child_count > 0 && open.size() < kMaxGroupNesting) open.push_back({s, child_count});
    }
    for (ListNode* n = shapes->next; n != shapes;) {
        Shape* s = static_cast<Shape*>(n);
        // The step to the next node comes before pruning, which may delete the current one.
        n = n->next;
        prune_empty_groups(s);
    }
    return 1;
}

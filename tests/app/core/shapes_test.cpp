// Speech-bubble shapes: unit geometry, fitting, handles and drags, hit
// tests, the SHAP chunk against bytes built from its layout, damaged
// chunks, and the overlay's pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/shapes.h"
#include "core/ops/paint.h"
#include "core/ops/shape_render.h"
#include "doc_fixture.h"
#include "testutil.h"

using namespace doctest;

namespace {

// The points form a circular list whose sentinel is s.points itself, so the walk ends on returning
// to that address. Stored points carry a weight w; dividing by it gives the plain position, so w
// must not be zero here.
std::vector<std::pair<double, double>> points_of(const PolygonShape& s) {
    std::vector<std::pair<double, double>> out;
    for (const ListNode* n = s.points.next; n != &s.points; n = n->next) {
        const ShapePoint* p = static_cast<const ShapePoint*>(n);
        out.push_back({p->x / p->w, p->y / p->w});
    }
    return out;
}

bool same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }
// Gives failure messages a readable rectangle, as in "100,100,120,110".
std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Shifting, not copying, puts the low byte first whatever the host's byte order. Negative
// arguments wrap to two's complement: -5 is written as FB FF FF FF.
void le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// Writes the raw bits of the double, low half first, so 1.0 becomes six zero bytes followed by F0
// 3F. This relies on an 8-byte double.
void le_double(std::vector<uint8_t>& v, double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    le32(v, static_cast<uint32_t>(b));
    le32(v, static_cast<uint32_t>(b >> 32));
}
// A 48-byte record from the file layout.
void record(std::vector<uint8_t>& v, int32_t number, uint8_t kind, std::array<uint8_t, 6> colours, bool text,
            RECT bounds, int32_t hx, int32_t hy, int32_t border, int32_t children) {
    // Number 4, kind 1, colours 6 and text flag 1 make 12 bytes; bounds bring it to 28, the handle
    // to 36, the border width to 40, the child count to 44 and the closing zero to 48. The text
    // flag therefore sits at offset 11, which a damaged-chunk case relies on.
    le32(v, number);
    v.push_back(kind);
    for (uint8_t c : colours) v.push_back(c);
    v.push_back(text ? 1 : 0);
    le32(v, bounds.left);
    le32(v, bounds.top);
    le32(v, bounds.right);
    le32(v, bounds.bottom);
    le32(v, hx);
    le32(v, hy);
    le32(v, border);
    le32(v, children);
    le32(v, 0);
}
// Sixteen bytes: the record count, the next free number, the key and a zero. The count includes
// the children of groups, not just top-level shapes.
void header(std::vector<uint8_t>& v, uint32_t count, int32_t next, int32_t key) {
    le32(v, count);
    le32(v, next);
    le32(v, key);
    le32(v, 0);
}

// The buffer is sized by ShapeChunkSize and handed to the writer at exactly that length, so the
// two must agree. A failed write marks the test as failed but still returns the buffer.
std::vector<uint8_t> chunk_of(const ShapeLayer& layer) {
    std::vector<uint8_t> out(ShapeChunkSize(&layer));
    EXPECT_TRUE(WriteShapeChunk(&layer, out.data(), out.size()));
    return out;
}

// Returns a heap object that the callers hand on to a layer or a group. Fitting also places the
// radius handle at the left edge plus the radius and 16 above the top, so a shape at {4, 4, 8, 8}
// has its handle at (4, -12).
RectShape* rect_shape(RECT r, int32_t number = 0) {
    auto* s = new RectShape;
    s->FitToRect(r);
    s->UpdateBounds();
    s->number = number;
    return s;
}

// Lists top-level shapes in list order and does not enter groups. The layer itself is the
// sentinel, so the loop must stop before casting it to a Shape.
std::vector<int32_t> numbers(const ShapeLayer& layer) {
    std::vector<int32_t> out;
    for (const ListNode* n = layer.next; n != &layer; n = n->next) out.push_back(static_cast<const Shape*>(n)->number);
    return out;
}
// Direct children only, in the order in which they are kept.
std::vector<int32_t> child_numbers(const Shape* group) {
    std::vector<int32_t> out;
    ShapeForEachChild(group, [&](Shape* c) { out.push_back(c->number); });
    return out;
}

}  // namespace

TEST(Shapes, UnitGeometryOfStarsPolygonsAndBubbles) {
    StarShape star;
    ASSERT_EQ(ShapeMakeStar(&star, 3), 1);
    const auto p = points_of(star);
    ASSERT_EQ(p.size(), 6u);
    for (size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        const double r = std::hypot(p[i].first, p[i].second);
        // A star of 3 has 6 points in turn on two circles: even ones at radius 1000, odd ones at
        // two thirds of that, about 666.67.
        EXPECT_NEAR(r, i % 2 ? 2000 * 0.3333333333333333 : 1000.0, 1e-9);
        // Point i should lie at i times 60 degrees. atan2 returns at most half a turn either way,
        // so point 4 gives -120 - 240 = -360 degrees; the remainder folds such full turns to zero.
        const double turn = std::atan2(p[i].second, p[i].first) - i * 6.2831853071796 / 6;
        EXPECT_NEAR(std::remainder(turn, 6.2831853071796), 0, 1e-9);
    }
    // The bounds are the truncated extremes: the inner point at 180 degrees is leftmost.
    EXPECT_EQ(star.bounds.left, -666);
    // Point 0 lies at angle 0 on the outer circle, so the right extreme is exactly 1000.
    EXPECT_EQ(star.bounds.right, 1000);

    CurveShape bubble;
    ASSERT_EQ(ShapeMakeBubble(&bubble, 1, 0), 1);
    const auto b = points_of(bubble);
    ASSERT_EQ(b.size(), 3u);  // one segment: start, two controls, back to the start
    // With a last argument of 0 the segment starts on the outer circle and its control points lie
    // on the inner one. The cloud below passes 1, which swaps the two radii.
    EXPECT_NEAR(std::hypot(b[0].first, b[0].second), 1000, 1e-9);
    EXPECT_NEAR(std::hypot(b[1].first, b[1].second), 2000.0 / 3, 1e-9);
    CurveShape cloud;
    ASSERT_EQ(ShapeMakeBubble(&cloud, 2, 1), 1);
    EXPECT_NEAR(std::hypot(points_of(cloud)[0].first, points_of(cloud)[0].second), 2000.0 / 3, 1e-9);
    EXPECT_NEAR(std::hypot(points_of(cloud)[1].first, points_of(cloud)[1].second), 1000, 1e-9);

    // Below the minimum nothing is made and nothing changes.
    struct Refusal {
        const char* name;
        // A plain function pointer is enough because the lambda below captures nothing; it fixes
        // the third argument of ShapeMakeBubble so that all three makers share one signature.
        int (*make)(PolygonShape*, int32_t);
        int32_t n;
    };
    const Refusal refusals[] = {
        {"polygon of 2", ShapeMakeNGon, 2},
        {"star of 2", ShapeMakeStar, 2},
        {"bubble of 0", [](PolygonShape* s, int32_t n) { return ShapeMakeBubble(s, n, 0); }, 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        PolygonShape s;
        // Starting from a valid square makes a refusal visible: a maker that cleared the points
        // before checking its count would leave something other than 4.
        ASSERT_EQ(ShapeMakeNGon(&s, 4), 1);
        EXPECT_EQ(r.make(&s, r.n), 0);
        EXPECT_EQ(s.PointCount(), 4u);
    }
}

TEST(Shapes, FitToRectPlacesEveryKindInTheRectangle) {
    const RECT target{10, 20, 110, 70};
    NewShapeOptions o{};
    o.points = 5;
    for (int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        o.kind = kind;
        Shape* s = NewShape(o);
        ASSERT_NE(s, nullptr);
        s->FitToRect(target);
        s->UpdateBounds();
        // Bounds are truncated point positions, so a point just inside an
        // edge of the old bounds may land one pixel outside the new one.
        EXPECT_GE(s->bounds.left, 9);
        EXPECT_GE(s->bounds.top, 19);
        EXPECT_LE(s->bounds.right, 110);
        EXPECT_LE(s->bounds.bottom, 70);
        // Kinds 0 and 1 hold no points, so no truncation takes place and the bounds must equal the
        // target exactly.
        if (kind < 2) {
            EXPECT_TRUE(same(s->bounds, target));
        }
        if (kind == 3) {
            // The pentagon's first point lies on the right edge, centred in y.
            const auto p = points_of(*static_cast<PolygonShape*>(s));
            EXPECT_DOUBLE_EQ(p[0].first, 110);
            // The pentagon spans y from -951.0565 to 951.0565, a height of 1902.113. Its first
            // point has y 0, which is halfway, so it lands at 20 + 50 * 0.5 = 45.
            EXPECT_NEAR(p[0].second, 20 + 50 * (0 + 951.0565) / 1902.113, 1e-3);
        }
        EXPECT_EQ(s->has_points, kind >= 2 ? 1 : 0);
        delete s;
    }
    // A flat polygon (old height 0) stretches without dividing by zero.
    PolygonShape flat;
    // Three points on one horizontal line give bounds of height 0, the divisor that a plain
    // stretch in y would use.
    flat.AddPoint(0, 5);
    flat.AddPoint(10, 5);
    flat.AddPoint(20, 5);
    flat.UpdateBounds();
    flat.FitToRect(target);
    for (const auto& p : points_of(flat)) {
        EXPECT_TRUE(std::isfinite(p.first));
        EXPECT_TRUE(std::isfinite(p.second));
    }
    // UpdateBounds is not called after the fit, so FitToRect must itself have stored the target as
    // the bounds.
    EXPECT_TRUE(same(flat.bounds, target));
}

TEST(Shapes, GroupsFitTheirChildrenAndHaveTheUnionAsArea) {
    GroupShape g;
    ShapeAppendChild(&g, rect_shape({0, 0, 10, 10}, 1));
    ShapeAppendChild(&g, rect_shape({10, 10, 20, 20}, 2));
    g.UpdateBounds();
    EXPECT_TRUE(same(g.bounds, RECT{0, 0, 20, 20}));
    // The old union is 20 by 20 and the new one 40 by 20, so children scale by 2 in x and 1 in y.
    // The second child's left edge goes from 10 to 100 + 10 * 2 = 120 and its top from 10 to 110.
    g.FitToRect({100, 100, 140, 120});
    std::vector<RECT> got;
    ShapeForEachChild(&g, [&](Shape* c) { got.push_back(c->bounds); });
    EXPECT_TRUE(same(got[0], RECT{100, 100, 120, 110})) << str(got[0]);
    EXPECT_TRUE(same(got[1], RECT{120, 110, 140, 120})) << str(got[1]);
    HRGN r = g.MakeRegion(nullptr);
    EXPECT_TRUE(PtInRegion(r, 105, 105));
    EXPECT_TRUE(PtInRegion(r, 135, 115));
    // This point is inside the group's bounds but in neither child, so it tells a true union of
    // areas from a filled bounding box.
    EXPECT_FALSE(PtInRegion(r, 135, 105));
}

TEST(Shapes, PolygonsOfUnderThreePointsHaveNoArea) {
    PolygonShape s;
    s.AddPoint(0, 0);
    s.AddPoint(10, 10);
    // The bounds are set by hand to a box with area, so a region built from the bounds instead of
    // the points would not come back empty.
    s.bounds = {0, 0, 10, 10};
    HRGN r = s.MakeRegion(nullptr);
    ASSERT_NE(r, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
    EXPECT_TRUE(same(s.bounds, RECT{0, 0, 10, 10}));
    CurveShape c;
    c.AddPoint(0, 0);
    c.bounds = {0, 0, 5, 5};
    EXPECT_EQ(GetRgnBox(c.MakeRegion(nullptr), &box), NULLREGION);
}

// The radius is the pointer's distance from the left edge, held between 0 and half the shorter
// side. For the 200 by 40 body, x = 80 is within half the width, 100, but is cut to half the
// height, 20.
TEST(Shapes, RadiusHandleStaysOnTheBodysLeftHalf) {
    struct Case {
        const char* name;
        RECT body;
        int32_t x;
        int32_t radius;
    };
    const Case cases[] = {
        {"inside", {0, 0, 100, 100}, 30, 30},
        {"left of the body", {10, 0, 110, 100}, 0, 0},
        {"beyond half the width", {0, 0, 100, 200}, 80, 50},
        {"beyond half the height", {0, 0, 200, 40}, 80, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectShape s;
        s.FitToRect(c.body);
        // The y argument is far off on purpose: the handle slides along x and stays 16 above the
        // top edge.
        s.DragHandle(c.x, 999);
        EXPECT_EQ(s.radius, c.radius);
        EXPECT_EQ(s.handle_x, c.body.left + c.radius);
        EXPECT_EQ(s.handle_y, c.body.top - 16);
    }
}

TEST(Shapes, HandleCodesOnAGridAroundABox) {
    // Box (100, 100, 200, 160), tolerance 4: handles 8 pixels outside it.
    RectShape s;
    s.FitToRect({100, 100, 200, 160});
    s.UpdateBounds();
    // The radius handle is switched off first, so the grid checks meet just the eight resize
    // handles.
    s.has_handle = 0;
    const int32_t xs[] = {92, 150, 208}, ys[] = {92, 130, 168};
    // Codes run row by row from 3 at the top left to 10 at the bottom right. The centre of the box
    // carries no handle and gives 0.
    const int32_t expect[3][3] = {{3, 4, 5}, {6, 0, 7}, {8, 9, 10}};
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix) {
            SCOPED_TRACE(std::to_string(xs[ix]) + "," + std::to_string(ys[iy]));
            EXPECT_EQ(HitShapeHandle(&s, xs[ix], ys[iy], 4), expect[iy][ix]);
            // Four pixels off in both directions still hits, so the tolerance is inclusive.
            EXPECT_EQ(HitShapeHandle(&s, xs[ix] + 4, ys[iy] - 4, 4), expect[iy][ix]);
        }
    EXPECT_EQ(HitShapeHandle(&s, 83, 92, 4), 0);  // outside the grown box
    EXPECT_EQ(HitShapeHandle(&s, 120, 92, 4), 0);  // between handles
    s.has_handle = 1;
    s.handle_x = 120;
    s.handle_y = 84;
    // Two pixels from the radius handle at (120, 84). The top resize handles sit at y 92 and reach
    // up to 88 with this tolerance, so they cannot answer for it.
    EXPECT_EQ(HitShapeHandle(&s, 122, 86, 4), 2);
    RichTextBlock* t = new RichTextBlock;
    t->box = {130, 120, 150, 140};
    s.text = t;
    // One pixel from the top-left corner of the text box. The point is also well inside the body,
    // where without text the result would be 0.
    EXPECT_EQ(HitShapeHandle(&s, 131, 119, 4), 11);
    // A polygon point inside the grown box.
    PolygonShape p;
    ASSERT_EQ(ShapeMakeNGon(&p, 4), 1);
    p.FitToRect({0, 0, 100, 100});
    p.UpdateBounds();
    // A unit polygon of 4 has its first point at angle 0, so fitting puts it at (100, 50), one
    // pixel from this hit. Code 1 comes with the point being selected, which the next check relies
    // on.
    EXPECT_EQ(HitShapeHandle(&p, 99, 51, 4), 1);
    EXPECT_NE(p.selected_point, nullptr);
    // The hit above left a point selected; clearing it makes the following miss start from a clean
    // state.
    p.ClearPointSelection();
    EXPECT_EQ(HitShapeHandle(&p, 40, 40, 4), 0);
}

TEST(Shapes, EdgeDragsKeepOnePixelAndRecentreTheText) {
    struct Case {
        const char* name;
        // The code of the handle being dragged. It decides which edges follow the pointer, so a
        // left-edge drag ignores y and a bottom-edge drag ignores x, shown by the 999 in those
        // cases.
        int32_t hit;
        POINT to;
        RECT expect;
    };
    // An edge dragged past its opposite stops one pixel short of it, so the shape never flips or
    // vanishes: with right 100 and bottom 60, dragging the top left to (500, 500) leaves left 99
    // and top 59.
    const Case cases[] = {
        {"top-left past bottom-right", HIT_TOP_LEFT, {500, 500}, {99, 59, 100, 60}},
        {"bottom-right past top-left", HIT_BOTTOM_RIGHT, {-50, -50}, {10, 20, 11, 21}},
        {"left edge", HIT_LEFT, {0, 999}, {0, 20, 100, 60}},
        {"bottom edge", HIT_BOTTOM, {999, 80}, {10, 20, 100, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipseShape s;
        s.FitToRect({10, 20, 100, 60});
        s.UpdateBounds();
        s.text = new RichTextBlock;
        s.text->box = {0, 0, 10, 4};
        // DragShapeHandle is not passed a handle code; it works from the one stored in the shape,
        // so this must be set first.
        s.hit = c.hit;
        DragShapeHandle(&s, c.to.x, c.to.y);
        EXPECT_TRUE(same(s.bounds, c.expect)) << str(s.bounds);
        EXPECT_TRUE(same(s.body, c.expect));
        // The text box is centred with integer division. In the first case left becomes (99 + 100
        // - 10) / 2 = 94 and top (59 + 60 - 4) / 2 = 57.
        EXPECT_EQ(s.text->box.left, (c.expect.left + c.expect.right - 10) / 2);
        EXPECT_EQ(s.text->box.top, (c.expect.top + c.expect.bottom - 4) / 2);
    }
}

TEST(Shapes, HitTestPicksTheLowerShapeAndDragsMoveOrResize) {
    ShapeLayer layer;
    ShapeLayerInit(&layer);
    ShapeLayerAppend(&layer, rect_shape({0, 0, 50, 50}, 1));
    ShapeLayerAppend(&layer, rect_shape({20, 20, 80, 80}, 2));
    // Both rectangles contain (30, 30), and the one appended first wins. The hit also fixes the
    // start of the drag: moving on to (35, 33) shifts the shape by 5 and 3.
    ASSERT_EQ(ShapeLayerHitTest(&layer, 30, 30, 4), 1);
    EXPECT_EQ(layer.selected->number, 1);
    EXPECT_EQ(layer.handle_drag, 0);
    ShapeLayerDrag(&layer, 35, 33);
    EXPECT_TRUE(same(layer.selected->bounds, RECT{5, 3, 55, 53}));
    // Now a handle of the selected shape.
    ASSERT_EQ(ShapeLayerHitTest(&layer, 55 + 8, 53 + 8, 4), 1);
    EXPECT_EQ(layer.handle_drag, 1);
    // Unlike a move, a handle drag puts the edges at the pointer itself: right becomes 70 and
    // bottom 60, with no offset from where the handle was caught. The handle at (63, 61) also lay
    // over shape 2, yet the selected shape's handle came first.
    ShapeLayerDrag(&layer, 70, 60);
    EXPECT_TRUE(same(layer.selected->bounds, RECT{5, 3, 70, 60}));
    // A miss returns 0 and also drops the selection.
    EXPECT_EQ(ShapeLayerHitTest(&layer, 300, 300, 4), 0);
    EXPECT_EQ(layer.selected, nullptr);
    ShapeLayerFreeSurfaces(&layer);
}

TEST(Shapes, ChunkBytesFollowTheFileLayoutAndReadBack) {
    ShapeLayer layer;
    ShapeLayerInit(&layer);
    layer.next_number = 9;
    layer.key = 250;

    RectShape* r = rect_shape({1, 2, 30, 40}, 3);
    // Values that fitting would not produce, so the comparison shows that the stored fields are
    // written, not recomputed ones.
    r->radius = 5;
    r->handle_x = 6;
    r->handle_y = -14;
    r->fill_primary = 11, r->fill_secondary = 12, r->fill_pattern = 8;
    r->border_primary = 13, r->border_secondary = 14, r->border_pattern = 16;
    r->border_width = 2;
    ShapeLayerAppend(&layer, r);

    auto* e = new EllipseShape;
    e->FitToRect({-5, -6, 7, 8});
    e->UpdateBounds();
    e->number = 4;
    e->text = new RichTextBlock;
    // The length counts bytes, not characters: é takes two in UTF-8, which makes 3.
    ASSERT_TRUE(RichTextSetText(e->text, "Hé", 3));
    TextRun f;
    std::strcpy(f.face, "Arial");
    f.size = 128;
    ASSERT_NE(RichTextAppendRun(e->text, f, 0), nullptr);
    ShapeLayerAppend(&layer, e);

    auto* c = new CurveShape;
    // Fractions that a double holds exactly, so the byte comparison is free of rounding. The
    // bounds truncate them: 0.5 gives left 0 and 7.75 gives bottom 7.
    c->AddPoint(0.5, 1.25);
    c->AddPoint(10, 0);
    c->AddPoint(5, 7.75);
    c->UpdateBounds();
    c->number = 5;
    ShapeLayerAppend(&layer, c);

    auto* g = new GroupShape;
    g->number = 8;
    g->fill_primary = 1;
    ShapeAppendChild(g, rect_shape({0, 0, 4, 4}, 6));
    ShapeAppendChild(g, rect_shape({4, 4, 8, 8}, 7));
    auto* gp = new PolygonShape;
    gp->AddPoint(1, 1);
    gp->number = 10;
    gp->UpdateBounds();
    ShapeAppendChild(g, gp);
    g->UpdateBounds();
    ShapeLayerAppend(&layer, g);

    std::vector<uint8_t> expect;
    // Seven records: three single shapes, the group and its three children.
    header(expect, 7, 9, 250);
    record(expect, 3, 1, {11, 12, 8, 13, 14, 16}, false, {1, 2, 30, 40}, 6, -14, 2, 0);
    // A rectangle's class data is its body and then its radius, 20 bytes. The ellipse below has
    // just the body, 16 bytes.
    for (int32_t v : {1, 2, 30, 40, 5}) le32(expect, v);
    record(expect, 4, 2, {0, 0, 0, 0, 0, 0}, true, {-5, -6, 7, 8}, 0, 0, 0, 0);
    for (int32_t v : {-5, -6, 7, 8}) le32(expect, v);
    // The text stream follows the class data. Its bytes come from the text writer itself, so this
    // test checks where the stream sits and how long it is, not its inner layout.
    std::vector<uint8_t> ts(RichTextStreamSize(e->text));
    ASSERT_TRUE(WriteRichText(e->text, ts.data(), ts.size()));
    expect.insert(expect.end(), ts.begin(), ts.end());
    record(expect, 5, 5, {0, 0, 0, 0, 0, 0}, false, {0, 0, 10, 7}, 0, 0, 0, 0);
    // Point shapes store a count, then x, y and w for each point as doubles, 24 bytes a point.
    le32(expect, 3);
    for (double d : {0.5, 1.25, 1.0, 10.0, 0.0, 1.0, 5.0, 7.75, 1.0}) le_double(expect, d);
    // The group first, then its three children.
    record(expect, 8, 6, {1, 0, 0, 0, 0, 0}, false, {0, 0, 8, 8}, 0, 0, 0, 3);
    record(expect, 6, 1, {0, 0, 0, 0, 0, 0}, false, {0, 0, 4, 4}, 0, -16, 0, 0);
    for (int32_t v : {0, 0, 4, 4, 0}) le32(expect, v);
    record(expect, 7, 1, {0, 0, 0, 0, 0, 0}, false, {4, 4, 8, 8}, 4, -12, 0, 0);
    for (int32_t v : {4, 4, 8, 8, 0}) le32(expect, v);
    record(expect, 10, 3, {0, 0, 0, 0, 0, 0}, false, {1, 1, 1, 1}, 0, 0, 0, 0);
    le32(expect, 1);
    for (double d : {1.0, 1.0, 1.0}) le_double(expect, d);

    EXPECT_EQ(ShapeChunkSize(&layer), expect.size());
    EXPECT_EQ(chunk_of(layer), expect);

    ShapeLayer back;
    ShapeLayerInit(&back);
    // Reads the bytes built by hand rather than the writer's output, so a mistake shared by reader
    // and writer cannot cancel out.
    EXPECT_EQ(ReadShapeChunk(&back, expect.data(), expect.size()), 1);
    EXPECT_EQ(back.next_number, 9);
    EXPECT_EQ(back.key, 250);
    EXPECT_EQ(numbers(back), (std::vector<int32_t>{3, 4, 5, 8}));
    // In the circular list, the node before the sentinel is the last shape, here the group.
    const Shape* bg = static_cast<const Shape*>(back.prev);
    EXPECT_EQ(child_numbers(bg), (std::vector<int32_t>{6, 7, 10}));
    ShapeForEachChild(bg, [&](Shape* child) { EXPECT_EQ(child->parent, bg); });
    const auto* br = static_cast<const RectShape*>(back.next);
    EXPECT_EQ(br->radius, 5);
    // The record has no field for this flag; a rectangle must have it again after reading.
    EXPECT_EQ(br->has_handle, 1);
    EXPECT_EQ(br->border_pattern, 16);
    const auto* be = static_cast<const Shape*>(back.next->next);
    ASSERT_NE(be->text, nullptr);
    EXPECT_STREQ(RichTextChars(be->text), "Hé");
    EXPECT_EQ(chunk_of(back), expect);
    ShapeLayerFreeSurfaces(&back);
    ShapeLayerFreeSurfaces(&layer);
}

TEST(Shapes, DamagedChunksKeepEveryUsableRecordBeforeTheDamage) {
    auto rect_record = [](std::vector<uint8_t>& v, int32_t number, RECT b) {
        record(v, number, 1, {0, 0, 0, 0, 0, 0}, false, b, 0, 0, 0, 0);
        for (int32_t x : {static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), static_cast<int32_t>(b.right),
                          static_cast<int32_t>(b.bottom), 0})
            le32(v, x);
    };
    // The count is given apart from the points so that a case can claim more points than it
    // supplies.
    auto polygon = [](std::vector<uint8_t>& v, int32_t number, std::vector<std::array<double, 3>> pts,
                      int32_t count) {
        record(v, number, 3, {0, 0, 0, 0, 0, 0}, false, {0, 0, 1, 1}, 0, 0, 0, 0);
        le32(v, count);
        for (auto& p : pts)
            for (double d : p) le_double(v, d);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> top;
    };
    std::vector<Case> cases;
    {
        Case c{"an unknown kind drops its 48 bytes only", {}, {1, 3}};
        header(c.bytes, 3, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        // Kind 9 has no known class data, so the reader can skip just the fixed 48 bytes. Record 3
        // follows directly and must still be found.
        record(c.bytes, 2, 9, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, 0, 0, 0);
        rect_record(c.bytes, 3, {0, 0, 5, 5});
        cases.push_back(c);
    }
    {
        Case c{"count larger than the records", {}, {1, 2}};
        // The count is no more than an upper limit: reading ends where the bytes do, and a huge
        // value must not cost the two good records.
        header(c.bytes, 1000000, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        rect_record(c.bytes, 2, {0, 0, 5, 5});
        cases.push_back(c);
    }
    {
        Case c{"class data cut short", {}, {1}};
        header(c.bytes, 2, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        rect_record(c.bytes, 2, {0, 0, 5, 5});
        // Removes three of the four radius bytes of the second rectangle. Its 48-byte part is
        // whole, but the shape is not kept.
        c.bytes.resize(c.bytes.size() - 3);
        cases.push_back(c);
    }
    {
        Case c{"a point count past the bytes", {}, {1}};
        header(c.bytes, 2, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        // 5000 points would need 120000 bytes, while 24 are there.
        polygon(c.bytes, 2, {{1, 1, 1}}, 5000);
        cases.push_back(c);
    }
    {
        Case c{"points with w 0, NaN or far away drop their shape only", {}, {1, 5}};
        header(c.bytes, 5, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        // These dropped shapes are complete in length, so the reader still knows where the next
        // record starts. Shape 5 has w = 2, which is valid and puts its point at (0.5, 0.5).
        polygon(c.bytes, 2, {{1, 1, 0}}, 1);
        polygon(c.bytes, 3, {{NAN, 1, 1}}, 1);
        polygon(c.bytes, 4, {{1, 3e7, 1}}, 1);
        polygon(c.bytes, 5, {{1, 1, 2}}, 1);
        cases.push_back(c);
    }
    {
        Case c{"empty groups dropped", {}, {1}};
        header(c.bytes, 3, 0, 255);
        record(c.bytes, 7, 6, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, 0, 0, 0);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        // This group promises 4 children but the chunk ends here, so it stays empty and is dropped
        // like the one that declares none.
        record(c.bytes, 8, 6, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, 0, 0, 4);
        cases.push_back(c);
    }
    {
        Case c{"a text stream running past the chunk", {}, {1}};
        header(c.bytes, 2, 0, 255);
        rect_record(c.bytes, 1, {0, 0, 5, 5});
        rect_record(c.bytes, 2, {0, 0, 5, 5});
        // The header is 16 bytes, the first rectangle 48 + 20 = 68, and the text flag is at offset
        // 11 in its record, so this turns on text for shape 2. The four zero bytes added next are
        // too few for a stream, and the shape goes with its text.
        c.bytes[16 + 68 + 11] = 1;
        le32(c.bytes, 0);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeLayer layer;
        ShapeLayerInit(&layer);
        // Damage after a usable header is not reported as failure: the result is 1 in each case
        // and the list shows what survived.
        EXPECT_EQ(ReadShapeChunk(&layer, c.bytes.data(), c.bytes.size()), 1);
        EXPECT_EQ(numbers(layer), c.top);
        // Every shape read has an area that can be made and written again.
        for (ListNode* n = layer.next; n != &layer; n = n->next) static_cast<Shape*>(n)->MakeRegion(nullptr);
        // The bytes are not compared; the call is made for the check inside it that writing
        // succeeds.
        chunk_of(layer);
        ShapeLayerFreeSurfaces(&layer);
    }
}

// Groups inside groups: each group takes the records after it up to its
// child count, a nested group first filling its own; every shape keeps its
// place, and the chunk is written back the same.
TEST(Shapes, NestedGroupsKeepTheirChildren) {
    auto rect_record = [](std::vector<uint8_t>& v, int32_t number) {
        record(v, number, 1, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, -16, 0, 0);
        for (int32_t x : {0, 0, 5, 5, 0}) le32(v, x);
    };
    auto group_record = [](std::vector<uint8_t>& v, int32_t number, int32_t children) {
        // The bounds equal those of the rectangles used as children, so they already are the union
        // and the chunk can come back byte for byte.
        record(v, number, 6, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, 0, 0, children);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> top;
        // Numbers of the children of each group met, outer first, as text.
        std::string tree;
        bool same_bytes;
    };
    std::vector<Case> cases;
    {
        // Group 10 takes group 20, which first fills itself with 1 and 2. Shape 3 then takes the
        // second place in 10, and 4 finds no open group and goes to the top level.
        Case c{"a group in a group", {}, {10, 4}, "10(20(1 2) 3) 4", true};
        header(c.bytes, 6, 0, 255);
        group_record(c.bytes, 10, 2);
        group_record(c.bytes, 20, 2);
        rect_record(c.bytes, 1);
        rect_record(c.bytes, 2);
        rect_record(c.bytes, 3);
        rect_record(c.bytes, 4);
        cases.push_back(c);
    }
    {
        // Group 10 wants two children; the unknown record between them is not counted, so shape 2
        // still belongs to the group. The skipped record is not written back, so the bytes differ.
        Case c{"an unknown kind inside a group takes no place", {}, {10}, "10(1 2)", false};
        header(c.bytes, 4, 0, 255);
        group_record(c.bytes, 10, 2);
        rect_record(c.bytes, 1);
        record(c.bytes, 7, 9, {0, 0, 0, 0, 0, 0}, false, {0, 0, 5, 5}, 0, 0, 0, 0);
        rect_record(c.bytes, 2);
        cases.push_back(c);
    }
    {
        Case c{"an empty nested group is dropped, its parent kept", {}, {10}, "10(1)", false};
        header(c.bytes, 3, 0, 255);
        group_record(c.bytes, 10, 2);
        group_record(c.bytes, 20, 0);
        rect_record(c.bytes, 1);
        cases.push_back(c);
    }
    {
        // Twenty groups each holding the next: sixteen levels take children;
        // the seventeenth group gets none and is dropped, and with it the
        // chain above it; the groups after it start again at the top.
        Case c{"deep nesting is bounded", {}, {117}, "117(118(119(1)))", false};
        header(c.bytes, 21, 0, 255);
        // Groups are numbered 100 to 119. Levels 100 to 115 take children, 116 gets none and falls
        // away with those above it, and 117 begins a new chain that ends in rectangle 1.
        for (int k = 0; k < 20; ++k) group_record(c.bytes, 100 + k, 1);
        rect_record(c.bytes, 1);
        cases.push_back(c);
    }
    // A std::function, because the lambda calls itself by name and captures that name by
    // reference.
    std::function<std::string(const Shape*)> describe = [&](const Shape* s) {
        std::string out = std::to_string(s->number);
        if (!s->is_group) return out;
        out += "(";
        bool first = true;
        ShapeForEachChild(s, [&](Shape* child) {
            // Checks the back link on the way, so each tree comparison also covers the parents.
            EXPECT_EQ(child->parent, s);
            if (!first) out += ' ';
            out += describe(child);
            first = false;
        });
        return out + ")";
    };
    auto describe_layer = [&](ShapeLayer& layer) {
        std::string tree;
        for (ListNode* n = layer.next; n != &layer; n = n->next) {
            if (!tree.empty()) tree += ' ';
            tree += describe(static_cast<Shape*>(n));
        }
        return tree;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeLayer layer;
        ShapeLayerInit(&layer);
        EXPECT_EQ(ReadShapeChunk(&layer, c.bytes.data(), c.bytes.size()), 1);
        EXPECT_EQ(numbers(layer), c.top);
        EXPECT_EQ(describe_layer(layer), c.tree);
        for (ListNode* n = layer.next; n != &layer; n = n->next) static_cast<Shape*>(n)->MakeRegion(nullptr);
        const std::vector<uint8_t> again = chunk_of(layer);
        // The other cases lost records on reading, so their input cannot be reproduced; for them
        // the tree is what must hold.
        if (c.same_bytes) {
            EXPECT_EQ(again, c.bytes);
        }
        // What was written reads back into the same tree.
        ShapeLayer back;
        ShapeLayerInit(&back);
        // This works if the child counts and the record count were written from the shapes that
        // were kept, not from the input.
        EXPECT_EQ(ReadShapeChunk(&back, again.data(), again.size()), 1);
        EXPECT_EQ(describe_layer(back), c.tree);
        ShapeLayerFreeSurfaces(&back);
        ShapeLayerFreeSurfaces(&layer);
    }
}

TEST(Shapes, OverlayPaintsFillOutlineAndGroupsOverTheDirtyRectangleOnly) {
    Doc doc(12, 10);
    ASSERT_NE(doc.d, nullptr);
    ShapeLayer& layer = doc.d->shapes;
    ASSERT_NE(layer.coverage, nullptr);

    struct Case {
        const char* name;
        // Building is deferred, because the shapes must be added after the layer has been emptied
        // for that case.
        std::function<void()> build;
        // Right and bottom are inclusive here, unlike shape rectangles: {0, 0, 11, 9} covers the
        // whole 12 by 10 overlay, and {2, 1, 4, 2} redraws columns 2 to 4 of rows 1 and 2.
        RECT dirty;
        std::vector<std::string> rows;
    };
    auto rect = [&](RECT r, int fill, int border, int width) {
        RectShape* s = rect_shape(r);
        // With both colours equal the pattern level makes no difference, so each case controls
        // exactly one index for the fill and one for the border.
        s->fill_primary = s->fill_secondary = fill;
        s->border_primary = s->border_secondary = border;
        s->border_width = width;
        return s;
    };
    const Case cases[] = {
        {"fill and a one-pixel outline band",
         [&] { ShapeLayerAppend(&layer, rect({1, 1, 7, 6}, 3, 9, 1)); },
         {0, 0, 11, 9},
         {"............", ".999999.....", ".933339.....", ".933339.....", ".933339.....", ".999999.....",
          "............", "............", "............", "............"}},
        {"fill pattern: level 16 is the second colour",
         [&] {
             RectShape* s = rect({0, 0, 4, 2}, 0, 0, 0);
             s->fill_primary = 1;
             s->fill_secondary = 2;
             s->fill_pattern = 16;
             ShapeLayerAppend(&layer, s);
         },
         {0, 0, 11, 9},
         {"2222........", "2222........", "............", "............", "............", "............",
          "............", "............", "............", "............"}},
        {"an outline wider than the shape covers it all",
         [&] { ShapeLayerAppend(&layer, rect({1, 1, 5, 4}, 3, 9, 1000000000)); },
         {0, 0, 11, 9},
         {"............", ".9999.......", ".9999.......", ".9999.......", "............", "............",
          "............", "............", "............", "............"}},
        {"only the dirty rectangle is redrawn",
         [&] { ShapeLayerAppend(&layer, rect({0, 0, 12, 10}, 4, 4, 0)); },
         {2, 1, 4, 2},
         {"............", "..444.......", "..444.......", "............", "............", "............",
          "............", "............", "............", "............"}},
        {"a group fills the union in its own colours",
         [&] {
             auto* g = new GroupShape;
             g->fill_primary = g->fill_secondary = 5;
             // The children have colours 1 and 2, which must not appear: the group paints their
             // joined area in its own 5 and leaves the gap between them untouched.
             RectShape* a = rect({0, 0, 3, 3}, 1, 1, 0);
             RectShape* b = rect({6, 6, 9, 9}, 2, 2, 0);
             ShapeAppendChild(g, a);
             ShapeAppendChild(g, b);
             g->UpdateBounds();
             ShapeLayerAppend(&layer, g);
         },
         {0, 0, 11, 9},
         {"555.........", "555.........", "555.........", "............", "............", "............",
          "......555...", "......555...", "......555...", "............"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeLayerDeleteAll(&layer);
        // Index 255 shows as a dot in the rows. Refilling the overlay stops pixels of the previous
        // case from passing as this one's, and shows what lies outside the dirty rectangle as
        // unchanged.
        fill(layer.overlay, 255);
        c.build();
        ShapeLayerSetDirty(&layer, &c.dirty);
        ShapeLayerRender(&layer);
        EXPECT_EQ(rows_of(layer.overlay), c.rows);
    }
}

TEST(Shapes, OverlayTextLandsInsideItsBubbleOnly) {
    ASSERT_TRUE(qltest::start_application("shapes_test"));
    Doc doc(80, 40);
    ASSERT_NE(doc.d, nullptr);
    ShapeLayer& layer = doc.d->shapes;
    RectShape* s = rect_shape({10, 5, 40, 25});
    s->fill_primary = s->fill_secondary = 3;
    s->text = new RichTextBlock;
    s->text->vertical = 0;
    s->text->divisor = 16;
    ASSERT_TRUE(RichTextSetText(s->text, "HHHHHHHH", 8));
    TextRun f;
    // The size is given in units of the divisor set above: 224 / 16 = 14.
    f.size = 14 * 16;
    // The colour is copied from palette entry 7, so an exact match is sure to exist in the
    // overlay's own palette.
    f.colour = RGB(SurfaceColours(layer.overlay)[7].rgbRed, SurfaceColours(layer.overlay)[7].rgbGreen,
                   SurfaceColours(layer.overlay)[7].rgbBlue);
    std::strcpy(f.face, "DejaVu Sans");
    ASSERT_NE(RichTextAppendRun(s->text, f, 0), nullptr);
    // The position is chosen and the size left at zero; RichTextUpdateBox is called next, once the
    // text and its run are in place to be measured.
    s->text->box = {12, 7, 0, 0};
    RichTextUpdateBox(s->text);
    ShapeLayerAppend(&layer, s);
    ShapeLayerSetDirty(&layer, nullptr);
    ShapeLayerRender(&layer);
    int text = 0;
    // The index is looked up instead of taken to be 7, since another entry may hold the same
    // colour.
    const int expect_index = FindExactPaletteIndex(s->text, SurfaceColours(layer.overlay), f.colour);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const int v = SurfaceRow(layer.overlay, y)[x];
            const bool inside = x >= 10 && x < 40 && y >= 5 && y < 25;
            if (!inside) {
                EXPECT_EQ(v, 255) << x << "," << y;
            }
            // Inside the bubble a pixel is either the fill or exactly the text's index, so blended
            // edge colours would fail here.
            if (inside && v != 3) {
                EXPECT_EQ(v, expect_index);
                ++text;
            }
        }
    // Without this the loop would also pass if no text had been drawn at all.
    EXPECT_GT(text, 0);
}

TEST(Shapes, APatternBlendWithoutKeyWritesEveryIndexIncluding255) {
    Doc doc(4, 1);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* tile = SurfaceNewSized(16, 16);
    ASSERT_NE(tile, nullptr);
    fill(tile, 255);
    DibSurface* image = doc.layer(1)->image;
    set_rows(image, {"1111"});
    // In the mask, 0 lets the tile through and 255 keeps the image, so pixels 0 and 2 turn to 255
    // while 1 and 3 stay 1.
    set_rows(doc.d->work, {"0.0."});
    // The final -1 stands for no key: no byte index can equal it, so the tile's 255 is written
    // like any other value instead of being skipped.
    BlendPatternMasked(image->header, image->bits, 0, 0, 4, 1, tile->header, tile->bits, doc.d->work->bits, -1);
    EXPECT_EQ(rows_of(image), std::vector<std::string>{".1.1"});
    SurfaceDelete(tile, 1);
}

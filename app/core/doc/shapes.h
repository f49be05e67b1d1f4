// Speech-bubble shapes: rectangles (round corners), ellipses, regular
// polygons, stars, curved bubbles and groups, each with a fill, an outline
// and optional formatted text; their geometry, handles and hit tests, the
// shape layer that holds them with its overlay, and the SHAP chunk body of
// the native file. Image pixels, y downward; RECT is left, top, right,
// bottom. A shape is owned by the list it is linked into (the layer or its
// group) and owns its region, children and text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/list.h"
#include "core/doc/rich_text.h"
#include "core/image/surface.h"
#include "qlwin.h"

struct ImageDocument;

// Handle codes of a hit test.
enum ShapeHit : int32_t {
    HIT_NONE = 0,
    HIT_POINT = 1,
    HIT_EXTRA = 2,
    HIT_TOP_LEFT = 3,
    HIT_TOP = 4,
    HIT_TOP_RIGHT = 5,
    HIT_LEFT = 6,
    HIT_RIGHT = 7,
    HIT_BOTTOM_LEFT = 8,
    HIT_BOTTOM = 9,
    HIT_BOTTOM_RIGHT = 10,
    HIT_TEXT = 11,
};

// Kinds as the file stores them.
enum ShapeKind : uint8_t {
    SHAPE_RECT = 1,
    SHAPE_ELLIPSE = 2,
    SHAPE_POLYGON = 3,
    SHAPE_STAR = 4,
    SHAPE_CURVE = 5,
    SHAPE_GROUP = 6,
};

constexpr uint32_t kShapeRecordBytes = 48;
constexpr uint32_t kShapeChunkHeaderBytes = 16;
// Points read from a file stay within this distance of the origin.
constexpr double kShapeLargestCoordinate = 16777216.0;

// Bounded reading of a chunk body; `unusable` marks class data that was
// all there but cannot be drawn.
struct ShapeBytes {
    const uint8_t* at;
    size_t left;
    bool unusable = false;
    bool take(size_t n, const uint8_t** out) {
        if (n > left) return false;
        *out = at;
        at += n;
        left -= n;
        return true;
    }
};

class Shape : public ListNode {
public:
    Shape() = default;
    ~Shape() override;

    virtual void Reset();
    virtual void FitToRect(const RECT& rect) = 0;
    virtual void Move(int32_t dx, int32_t dy) = 0;
    virtual void DrawPointHandles(ImageDocument*, int32_t) {}
    virtual void DrawOutline(ImageDocument*) {}
    virtual bool HitPoint(int32_t, int32_t, int32_t) { return true; }
    virtual bool SelectPoint(int32_t, int32_t, int32_t) { return true; }
    virtual void ClearPointSelection() {}
    virtual void DragHandle(int32_t, int32_t) {}
    virtual void MoveSelectedPoint(int32_t, int32_t) {}
    // Rebuilds `region` (owned) and returns it; never null unless memory runs out.
    // With `within`, only the part inside that rectangle is made, at a cost in
    // proportion to it: a shape read from a file may reach millions of pixels.
    virtual HRGN MakeRegion(HDC dc, const RECT* within = nullptr) = 0;
    virtual void UpdateBounds() = 0;
    // Class data after the record; false when it is cut short (then nothing
    // after it can be found).
    virtual bool Read(ShapeBytes& in) = 0;
    // Record and class data: exactly RecordSize bytes.
    virtual void Write(uint8_t* out) const = 0;
    virtual uint32_t RecordSize() const = 0;
    virtual ShapeKind Kind() const = 0;

    Shape* children = nullptr;  // groups: first child of a circular list without head
    Shape* parent = nullptr;
    HRGN region = nullptr;
    RECT bounds{0, 0, 0, 0};
    int32_t handle_x = 0, handle_y = 0;
    int32_t has_handle = 0;
    int32_t has_points = 0;
    int32_t hit = HIT_NONE;
    int32_t is_group = 0;
    int32_t fill_primary = 0, fill_secondary = 0, fill_pattern = 0;
    int32_t border_primary = 0, border_secondary = 0, border_pattern = 0;
    int32_t border_width = 0;
    int32_t number = 0;
    RichTextBlock* text = nullptr;
};

class RectShape : public Shape {
public:
    RectShape() { has_handle = 1; }
    void FitToRect(const RECT& rect) override;
    void Move(int32_t dx, int32_t dy) override;
    void DrawOutline(ImageDocument* document) override;
    void DragHandle(int32_t x, int32_t y) override;
    HRGN MakeRegion(HDC dc, const RECT* within = nullptr) override;
    void UpdateBounds() override { bounds = body; }
    bool Read(ShapeBytes& in) override;
    void Write(uint8_t* out) const override;
    uint32_t RecordSize() const override { return kShapeRecordBytes + 20; }
    ShapeKind Kind() const override { return SHAPE_RECT; }

    RECT body{0, 0, 0, 0};
    int32_t radius = 0;
};

class EllipseShape : public Shape {
public:
    void FitToRect(const RECT& rect) override;
    void Move(int32_t dx, int32_t dy) override;
    void DrawOutline(ImageDocument* document) override;
    HRGN MakeRegion(HDC dc, const RECT* within = nullptr) override;
    void UpdateBounds() override { bounds = body; }
    bool Read(ShapeBytes& in) override;
    void Write(uint8_t* out) const override;
    uint32_t RecordSize() const override { return kShapeRecordBytes + 16; }
    ShapeKind Kind() const override { return SHAPE_ELLIPSE; }

    RECT body{0, 0, 0, 0};
};

// A homogeneous point: its position is (x / w, y / w); operations leave w = 1.
class ShapePoint : public ListNode {
public:
    ShapePoint(double px, double py, double pw = 1.0) : x(px), y(py), w(pw) {}
    double x, y, w;
};

class PolygonShape : public Shape {
public:
    PolygonShape() { has_points = 1; }
    ~PolygonShape() override;
    void Reset() override;
    void FitToRect(const RECT& rect) override;
    void Move(int32_t dx, int32_t dy) override;
    void DrawPointHandles(ImageDocument* document, int32_t size) override;
    void DrawOutline(ImageDocument* document) override;
    bool HitPoint(int32_t x, int32_t y, int32_t tolerance) override;
    bool SelectPoint(int32_t x, int32_t y, int32_t tolerance) override;
    void ClearPointSelection() override { selected_point = nullptr; }
    void MoveSelectedPoint(int32_t x, int32_t y) override;
    HRGN MakeRegion(HDC dc, const RECT* within = nullptr) override;
    void UpdateBounds() override;
    bool Read(ShapeBytes& in) override;
    void Write(uint8_t* out) const override;
    uint32_t RecordSize() const override;
    ShapeKind Kind() const override { return SHAPE_POLYGON; }

    // Appends a point; false when memory runs out.
    bool AddPoint(double x, double y, double w = 1.0);
    size_t PointCount() const { return ListCount(&points); }

    ListNode points;  // head of ShapePoint
    ShapePoint* selected_point = nullptr;

protected:
    // The truncated positions, for drawing and regions; false without memory.
    bool Truncated(POINT** out, size_t* count, bool close) const;
};

class StarShape : public PolygonShape {
public:
    ShapeKind Kind() const override { return SHAPE_STAR; }
};

// Draws its points as a closed chain of cubic Bézier segments.
class CurveShape : public StarShape {
public:
    void DrawOutline(ImageDocument* document) override;
    HRGN MakeRegion(HDC dc, const RECT* within = nullptr) override;
    ShapeKind Kind() const override { return SHAPE_CURVE; }
};

class GroupShape : public Shape {
public:
    GroupShape() { is_group = 1; }
    void FitToRect(const RECT& rect) override;
    void Move(int32_t dx, int32_t dy) override;
    HRGN MakeRegion(HDC dc, const RECT* within = nullptr) override;
    void UpdateBounds() override;
    bool Read(ShapeBytes&) override { return true; }
    void Write(uint8_t* out) const override;
    uint32_t RecordSize() const override { return kShapeRecordBytes; }
    ShapeKind Kind() const override { return SHAPE_GROUP; }
};

// Children of a group: a circular list whose first element is `children`.
void ShapeAppendChild(Shape* group, Shape* child);
void ShapeUnlinkChild(Shape* child);
size_t ShapeChildCount(const Shape* group);
// Calls f(child) for every child in order; f may not unlink.
template <typename F>
void ShapeForEachChild(const Shape* group, F f) {
    Shape* first = group->children;
    if (!first) return;
    Shape* c = first;
    do {
        Shape* next = static_cast<Shape*>(c->next);
        f(c);
        c = next;
    } while (c != first);
}

// The layer of shapes is itself a rectangle whose list links head the list
// of top-level shapes: the first is drawn lowest.
class ShapeLayer : public RectShape {
public:
    ShapeLayer();
    ~ShapeLayer() override;

    Shape* selected;
    int32_t handle_drag;   // the drag moves a handle (1) or the shape (0)
    DibSurface* overlay;   // image-sized, keyed by `key`, the image's colours
    DibSurface* coverage;  // image-sized GDI target: 0..254 black, 255 white
    DibSurface* tile;      // 16 x 16 pattern tile
    int32_t key;
    RECT dirty_shapes;  // all four edges included
    int32_t next_number;
    int32_t last_x, last_y;
};

inline bool ShapeLayerEmpty(const ShapeLayer* shapes) { return shapes->next == shapes; }

void ShapeLayerInit(ShapeLayer* shapes);
// The coverage surface of an image size (null when it cannot be made).
DibSurface* ShapeLayerNewCoverage(int32_t width, int32_t height);
// Installs a new overlay (filled with the key) and coverage, deleting the
// old ones; the whole overlay becomes dirty.
void ShapeLayerInstallSurfaces(ShapeLayer* shapes, DibSurface* overlay, DibSurface* coverage);
// Re-makes both image-sized surfaces; 0, nothing changed, on failure.
int ShapeLayerCreateSurfaces(ShapeLayer* shapes, int32_t width, int32_t height);
// Deletes every shape and the surfaces (document destruction).
void ShapeLayerFreeSurfaces(ShapeLayer* shapes);
// Null: the whole overlay.
void ShapeLayerSetDirty(ShapeLayer* shapes, const RECT* rect);
void ShapeLayerDeleteAll(ShapeLayer* shapes);
void ShapeLayerAppend(ShapeLayer* shapes, Shape* shape);

// Selection and dragging.
int ShapeLayerHitTest(ShapeLayer* shapes, int32_t x, int32_t y, int32_t tolerance);
void ShapeLayerDrag(ShapeLayer* shapes, int32_t x, int32_t y);
int32_t HitShapeHandle(Shape* shape, int32_t x, int32_t y, int32_t tolerance);
void DragShapeHandle(Shape* shape, int32_t x, int32_t y);
// The handles of a shape, into the view.
void DrawShapeHandles(Shape* shape, ImageDocument* document, int32_t size);

// Unit geometry of the polygon family: 0, nothing changed, under the minimum.
int ShapeMakeNGon(PolygonShape* shape, int32_t n);
int ShapeMakeStar(PolygonShape* shape, int32_t n);
int ShapeMakeBubble(PolygonShape* shape, int32_t n, int inverted);

// What a new shape takes from the shape tool's settings.
struct NewShapeOptions {
    int32_t kind;    // 0 ellipse, 1 rectangle, 2 star, 3 polygon, 4 cloud, 5 burst
    int32_t points;  // polygons, stars and curves
    int32_t fill_primary, fill_secondary, fill_pattern;
    int32_t border_primary, border_secondary, border_pattern;
    int32_t border_width;
};
// An unplaced shape (null when memory runs out).
Shape* NewShape(const NewShapeOptions& options);

// The 48-byte record of the base fields.
void ShapeFillRecord(const Shape* shape, uint8_t* record);

// The SHAP chunk body.
uint32_t ShapeChunkSize(const ShapeLayer* shapes);
// Writes ShapeChunkSize bytes; false when they do not fit.
bool WriteShapeChunk(const ShapeLayer* shapes, uint8_t* out, size_t capacity);
// Appends the shapes read from `bytes` to the layer. Reading stops at the
// first record it cannot use and keeps what came before; groups left
// without children are dropped. Returns 1.
int ReadShapeChunk(ShapeLayer* shapes, const uint8_t* bytes, size_t length);

// 3 x 3 homogeneous transforms.
struct ShapeMatrix {
    double m[3][3];
};
void MatrixSet(ShapeMatrix* matrix, double a, double b, double c, double d, double e, double f, double g, double h,
               double i);
void MatrixTransform(const ShapeMatrix* matrix, const ShapePoint& in, ShapePoint* out);
void MatrixTransformInPlace(const ShapeMatrix* matrix, ShapePoint* point);

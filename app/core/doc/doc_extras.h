// Members that every ImageDocument holds for the canvas and its tools: the
// stroke state, the guide grid, the comic-panel frame list and the
// speech-bubble shape layer (core/doc/shapes.h). The frame list is an empty
// container here; its tool fills it in.
#pragma once

#include <cstdint>

#include "core/base/list.h"
#include "core/image/surface.h"

struct ImageDocument;

// Drawing-mode state of the canvas, zero when the document is made.
struct StrokePoint {
    int32_t x;
    int32_t y;
};
struct StrokeState {
    int32_t active;
    int32_t free_segment;
    StrokePoint first;
    StrokePoint last;
    StrokePoint curve[4];
    int32_t step;
};
static_assert(sizeof(StrokeState) == 60);

// One guide line; a list head's own position holds the image width (x list)
// or height (y list).
class GridLine : public ListNode {
public:
    explicit GridLine(int32_t at = 0) : position(at) {}
    ~GridLine() override = default;
    int32_t position;
};

struct DocumentGrid {
    GridLine x_lines;
    GridLine y_lines;
    GridLine* picked;
    int32_t picked_vertical;
};

void DocumentGridInit(DocumentGrid* grid);
void DocumentGridDestroy(DocumentGrid* grid);
// Appends a line (null when memory runs out); the caller sorts.
GridLine* GridAddLine(GridLine* head, int32_t position);
// Links a new line in ascending place, after lines of equal position (null
// when memory runs out). No re-sort is needed afterwards.
GridLine* GridInsertLine(GridLine* head, int32_t position);
// Puts the line, already in the list of `head`, back in ascending place
// after the lines of equal position.
void GridPlaceLine(GridLine* head, GridLine* line);
// Stable ascending sorts (equal positions keep their order).
void GridSortX(DocumentGrid* grid);
void GridSortY(DocumentGrid* grid);
// Replaces the lines by 0 < p < size at every multiple of step up to limit.
// A step below 1 leaves no line.
void GridMakeRegularX(DocumentGrid* grid, int32_t step, int32_t limit);
void GridMakeRegularY(DocumentGrid* grid, int32_t step, int32_t limit);
// Deletes every line of both lists.
void GridClear(DocumentGrid* grid);
// Stores the image size in the two list heads.
void GridSetSize(DocumentGrid* grid, int32_t width, int32_t height);
// The nearest line, the image border (0 and the size) counting as lines;
// a tie goes to the greater position.
int32_t GridSnapX(const DocumentGrid* grid, int32_t x);
int32_t GridSnapY(const DocumentGrid* grid, int32_t y);
// 1 when a line lies within `tolerance` of the position.
int GridHitX(const DocumentGrid* grid, int32_t position, int32_t tolerance);
int GridHitY(const DocumentGrid* grid, int32_t position, int32_t tolerance);
// As the hit tests; the first such line becomes `picked` (null when none).
int GridPickX(DocumentGrid* grid, int32_t position, int32_t tolerance);
int GridPickY(DocumentGrid* grid, int32_t position, int32_t tolerance);

// The grid block (the "GRID" chunk and the whole of a grid file): a
// 152-byte header (text, width, height, line counts, two zero words) and
// the positions as 16-bit values. A list writes at most 65,535 lines, so
// counts and length always agree.
constexpr uint32_t kGridHeaderBytes = 152;
constexpr uint32_t kGridMaxLinesPerList = 65535;
constexpr uint32_t kGridMaxBlockBytes = kGridHeaderBytes + 4 * kGridMaxLinesPerList;
uint32_t GridFileSize(const DocumentGrid* grid);
// Writes GridFileSize bytes into `out`.
void GridWriteBlock(const DocumentGrid* grid, uint8_t* out);
// Size fields of a block's header; false when it is shorter than the header.
bool GridBlockSize(const uint8_t* bytes, uint32_t length, uint32_t* width, uint32_t* height);
// Reads a block of `length` bytes. An empty grid (both sizes 0) takes the
// size from the header. `replace`: the lines read take the place of the old
// ones; else they are added. Only positions inside (0, size) are kept;
// counts are bounded by the bytes there are. 0, with the grid unchanged,
// when the header is short.
enum class GridRead { add, replace };
int GridReadBlock(DocumentGrid* grid, const uint8_t* bytes, uint32_t length, GridRead how);

// One corner of a comic panel, in image pixels.
class FramePoint : public ListNode {
public:
    FramePoint(int32_t at_x = 0, int32_t at_y = 0) : x(at_x), y(at_y) {}
    ~FramePoint() override = default;
    int32_t x, y;
};

// A comic panel: a polygon of corners in drawing order (the head's own x, y
// are unused) with its bounding box, all edges included. Deleting a panel
// deletes its corners and unlinks it.
class FramePanel : public ListNode {
public:
    FramePanel() = default;
    ~FramePanel() override;
    FramePoint points;
    FramePoint* picked_point = nullptr;  // the corner being moved, or the rubber-band corner
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The document's panels: a panel used as the list head (its own corner
// list stays empty) and the panel the frame tool works on.
struct FrameList {
    FramePanel panels;
    FramePanel* picked;
};

void FramePanelInit(FramePanel* panel);
// Deletes every corner and unlinks the panel.
void FramePanelDestroy(FramePanel* panel);
void FrameListInit(FrameList* frames);
void FrameListDestroy(FrameList* frames);
// Deletes every panel; nothing is picked afterwards.
void FrameListClear(FrameList* frames);
size_t FramePanelCornerCount(const FramePanel* panel);
// Appends a corner (null when memory runs out).
FramePoint* FramePanelAddPoint(FramePoint* corners, int32_t x, int32_t y);
// Minimum and maximum of the corners; a panel without corners keeps its box.
void FramePanelUpdateBounds(FramePanel* panel);
// The first corner within the tolerances becomes `picked_point` (null when none).
int FramePanelPickPoint(FramePanel* panel, int32_t x, int32_t y, int32_t tx, int32_t ty);
// The first panel (whose widened box holds the point) with such a corner
// becomes `picked` (null when none).
int FrameListPick(FrameList* frames, int32_t x, int32_t y, int32_t tx, int32_t ty);
// Draws the panels over the view: hatched polygons and a red handle of
// half size a x b at every corner. View coordinates are taken in 64 bits and
// the polygons clipped to the view, so far-away corners cost nothing.
void FramePanelDraw(const FramePanel* panel, ImageDocument* document, int a, int b);
void FrameListDraw(FrameList* frames, ImageDocument* document, int a, int b);
// The "FRAM" chunk body: panel count, 16 zero bytes, then per panel its
// corner count, its box and the corners as pairs of i32.
uint32_t FrameChunkSize(const FrameList* frames);
// Writes FrameChunkSize bytes into `out`.
void FrameWriteChunk(const FrameList* frames, uint8_t* out);
// Appends the panels of a body of `length` bytes as stored; counts are
// bounded by the bytes there are, and a panel cut short keeps the corners
// read. 0 when the header is short (nothing added).
int FrameReadChunk(FrameList* frames, const uint8_t* bytes, uint32_t length);

// The speech-bubble shapes: ShapeLayer and the shape classes.
#include "core/doc/shapes.h"

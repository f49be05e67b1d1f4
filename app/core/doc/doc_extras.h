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
void GridSortX(DocumentGrid* grid);
void GridSortY(DocumentGrid* grid);
// Replaces the lines by 0 < p < size at every multiple of step up to limit.
// A step below 1 leaves no line.
void GridMakeRegularX(DocumentGrid* grid, int32_t step, int32_t limit);
void GridMakeRegularY(DocumentGrid* grid, int32_t step, int32_t limit);
// Stores the image size in the two list heads.
void GridSetSize(DocumentGrid* grid, int32_t width, int32_t height);

// The comic-panel frames: an empty list for now.
struct FrameList {
    ListNode panels;
};
void FrameListInit(FrameList* frames);
void FrameListDestroy(FrameList* frames);
// Draws the frames over the view.
void FrameListDraw(FrameList* frames, ImageDocument* document, int handle_size, int line_width);

// The speech-bubble shapes: ShapeLayer and the shape classes.
#include "core/doc/shapes.h"

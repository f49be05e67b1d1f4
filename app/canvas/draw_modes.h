// The drawing modes of the canvas: for tools that let the canvas draw their
// shapes, the press, drag, release and hover steps turn the pointer's path
// into a shape stamped with the pen shape into the document's work surface
// (0 covered, 255 untouched), preview it in the drawing colours and leave the
// stamped box in the selection fields as x, y, width, height with
// DOC_SELECTION cleared. The steps are the canvas's hooks (canvas_hooks.h);
// the stroke's own state is the document's `stroke_state`.
#pragma once

#include "canvas/canvas_hooks.h"
#include "core/doc/document.h"
#include "qlwin.h"

// Press, drag, release and hover steps of the current tool, as the canvas calls them.
void DrawModePress(ImageDocument* document, HWND view);
StepResult DrawModeDrag(ImageDocument* document, HWND view, WPARAM wparam, LPARAM lparam, LRESULT* result);
StepResult DrawModeRelease(ImageDocument* document, HWND view, LRESULT* result);
StepResult DrawModeHover(ImageDocument* document, HWND view, WPARAM wparam, LPARAM lparam, LRESULT* result);

// Paints the covered work-surface pixels inside `box` onto the composite in
// the drawing colours (nothing when the transparency option hides both
// colours), shows them, and leaves the box as the dirty rectangle so that the
// next compose removes the preview.
void PreviewCoverage(ImageDocument* document, const BoxRect& box);

// The foot of the perpendicular from `p` onto the line through `c2` parallel
// to c0 -> c1, each coordinate truncated toward zero. False (q untouched)
// when c0 and c1 coincide, which leaves no direction to follow.
bool ProjectParallel(StrokePoint c0, StrokePoint c1, StrokePoint c2, StrokePoint p, StrokePoint* q);

// Stamps the pen along the cubic Bezier start, control 1, control 2, end,
// flattened through the path calls of `dc`. `whole`: the whole work surface
// is cleared first and the box is the image; else the curve's box grown by
// the pen's reach is cleared and returned. A path that yields no points
// stamps nothing.
void StampCurve(ImageDocument* document, HDC dc, const StrokePoint (&points)[4], bool whole, BoxRect* box);

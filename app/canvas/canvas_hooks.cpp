// The canvas hooks' defaults.
#include "canvas/canvas_hooks.h"

#include "canvas/draw_modes.h"
#include "canvas/pen_host.h"

int draw_mode = DRAW_FREE;

namespace {

int32_t snap_x(ImageDocument* document, int32_t x) { return GridSnapX(&document->grid, x); }
int32_t snap_y(ImageDocument* document, int32_t y) { return GridSnapY(&document->grid, y); }

}  // namespace

// Snapping follows the document grid; the drawing modes fill the stroke
// steps; the pen host calls the pens.
CanvasHooks canvas_hooks = {snap_x, snap_y, DrawModePress, DrawModeDrag, DrawModeRelease, DrawModeHover, CallPen,
                            PenService};

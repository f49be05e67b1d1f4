// The canvas hooks' defaults.
#include "canvas/canvas_hooks.h"

#include "canvas/draw_modes.h"
#include "canvas/pen_host.h"

int draw_mode = DRAW_FREE;

namespace {

int32_t same(ImageDocument*, int32_t v) { return v; }

}  // namespace

// The drawing modes fill the stroke steps; the pen host calls the pens.
CanvasHooks canvas_hooks = {same, same, DrawModePress, DrawModeDrag, DrawModeRelease, DrawModeHover, CallPen,
                            PenService};

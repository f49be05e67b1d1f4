// The canvas hooks' defaults.
#include "canvas/canvas_hooks.h"

#include "core/compositor.h"
#include "core/paint.h"
#include "core/renderer.h"
#include "quillet_plugin.h"

int draw_mode = DRAW_FREE;

namespace {

int32_t same(ImageDocument*, int32_t v) { return v; }

void press_nothing(ImageDocument* d, HWND)
{
    d->stroke_state.active = 1;
}

// Stamps the pen along prev -> point and leaves the touched box in the
// selection fields (left, top, width, height) with DOC_SELECTION cleared.
void stamp_free_hand(ImageDocument* d)
{
    BoxRect box{};
    StampBrushLine(d->work, d->prev_x - 15, d->prev_y - 15, d->point_x - 15, d->point_y - 15, d->brush, &box, 1);
    d->selection = {box.x, box.y, box.width, box.height};
    d->flags &= ~DOC_SELECTION;
}

StepResult drag_free_hand(ImageDocument* d, HWND, WPARAM, LPARAM, LRESULT*)
{
    ComposeDirtyRect(d);
    stamp_free_hand(d);
    return StepResult::call_tool;
}

StepResult release_free_hand(ImageDocument* d, HWND, LRESULT*)
{
    d->stroke_state.active = 0;
    stamp_free_hand(d);
    return StepResult::call_tool;
}

StepResult hover_nothing(ImageDocument*, HWND, WPARAM, LPARAM, LRESULT*)
{
    return StepResult::call_tool;
}

}  // namespace

CanvasHooks canvas_hooks = {same, same, press_nothing, drag_free_hand, release_free_hand, hover_nothing, nullptr,
                            nullptr};

// Mottlenib, the mixing pen: each stroke paints one pixel of every 4 x 4
// block under the pen shape, the next stroke the next of the 16 positions,
// so repeated strokes build a dithered blend that covers the area after 16.
#include "../pixkit/pixkit.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "Pinc.Mél", "Pinceau mélangeur   ",
                                    "擬似水彩ペン", "1.02"};

namespace {

// Stroke number & 15 -> (x & 3, y & 3) of the pixel painted in each block.
constexpr int kPhase[16][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 1}, {3, 3}, {3, 1}, {1, 3},
                               {3, 0}, {1, 2}, {3, 2}, {1, 0}, {2, 1}, {0, 3}, {0, 1}, {2, 3}};
constexpr int kReach = 15;   // the pen shape's top-left lies 15 up and left of the point

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "..k...k...k...k.....",
    "....................",
    "....b...b...b...b...",
    "....................",
    "..k...k...k...k.....",
    "....................",
    "....b...b...b...b...",
    "...r...r...r...r....",
    "..k...k...k...k.....",
    "...........d........",
    "....b...b.ddd...b...",
    "...r...r.ddddd.r....",
    "..k...k..ddddd.k....",
    "..........ddd.......",
    "....b...b..d....b...",
    "...........d........",
    "...........d........",
    "....................",
};

const pixkit::Button button_image(kButtonArt);
// A few dots beside the cross.
const pixkit::Cursor cursor_image = pixkit::CrossCursor([](int x, int y) { return x % 3 == 1 && y % 3 == 1; });

unsigned strokes = 0;
int32_t last_x = 0, last_y = 0;

// The pen shape stippled at top-left (x0, y0): only the pixels at the
// current phase; `mask` (when given) must be 255 for a pixel to change.
void stamp(const pixkit::Image& image, const pixkit::Image& shape, const pixkit::Image* mask, int64_t x0, int64_t y0,
           BYTE colour)
{
    const int px = kPhase[strokes & 15][0], py = kPhase[strokes & 15][1];
    pixkit::Box box{x0, y0, shape.width, shape.height};
    pixkit::ForShapePixels(image, shape, box, [&](int x, int y, int, int) {
        if ((x & 3) != px || (y & 3) != py) return;
        if (mask && mask->at(x, y) != 255) return;
        image.at(x, y) = colour;
    });
}

void paint(PenBlock* b, int64_t from_x, int64_t from_y)
{
    pixkit::Image target, shape;
    if (!pixkit::TargetOf(b, &target) || !pixkit::PenShapeOf(b, &shape)) return;
    const bool mask_view = (b->flags & pixkit::kMaskView) != 0;
    const bool masked = !mask_view && ((b->flags & pixkit::kMaskOn) || pixkit::KeyDown('M')) && b->mask_bits;
    const pixkit::Image mask = pixkit::SameAs(target, b->mask_bits);
    const BYTE colour = static_cast<BYTE>(b->primary_colour);
    pixkit::Walk(from_x - kReach, from_y - kReach, b->x - kReach, b->y - kReach,
                 [&](int64_t x, int64_t y) { stamp(target, shape, masked ? &mask : nullptr, x, y, colour); });
    pixkit::SetDirty(b, std::min<int64_t>(from_x, b->x) - kReach, std::min<int64_t>(from_y, b->y) - kReach,
                     std::max<int64_t>(from_x, b->x) + 17, std::max<int64_t>(from_y, b->y) + 17);
    pixkit::RaisePixels(b);
}

void remove_preview(HWND view)
{
    pixkit::SendRect(view, UM_COMPOSE_RECT, last_x - kReach, last_y - kReach, last_x + 17, last_y + 17);
    pixkit::SendRect(view, UM_REPAINT_RECT, last_x - kReach, last_y - kReach, last_x + 17, last_y + 17);
}

void preview(HWND view, PenBlock* b)
{
    remove_preview(view);
    pixkit::Image target, shape;
    if (!pixkit::TargetOf(b, &target) || !pixkit::PenShapeOf(b, &shape) || !b->composite_bits) return;
    stamp(pixkit::SameAs(target, b->composite_bits), shape, nullptr, int64_t(b->x) - kReach, int64_t(b->y) - kReach,
          static_cast<BYTE>(b->primary_colour));
    pixkit::SetDirty(b, int64_t(b->x) - kReach, int64_t(b->y) - kReach, int64_t(b->x) + 17, int64_t(b->y) + 17);
    pixkit::SendRect(view, UM_REPAINT_RECT, int64_t(b->x) - kReach, int64_t(b->y) - kReach, int64_t(b->x) + 17,
                     int64_t(b->y) + 17);
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PIXKIT_PEN_PICTURES(button_image, cursor_image))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!block) break;
        paint(block, block->x, block->y);
        last_x = block->x;
        last_y = block->y;
        break;
    case WM_MOUSEMOVE:
        if (!block) break;
        if (wparam & MK_LBUTTON)
            paint(block, last_x, last_y);
        else
            preview(view, block);
        last_x = block->x;
        last_y = block->y;
        break;
    case WM_LBUTTONUP: ++strokes; break;
    case WM_KILLFOCUS:
    case UM_TOOL_LEAVE:
        remove_preview(view);
        strokes = 0;
        break;
    default: break;
    }
    return 0;
}

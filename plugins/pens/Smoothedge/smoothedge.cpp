// Smoothedge, the anti-jaggy pen: a click smooths the stair steps between
// the clicked pixel's colour and the secondary colour over the whole image.
// Every pixel of the clicked colour with secondary neighbours on two sides
// meeting at a corner takes the primary colour. The pass runs column by
// column, in place, so its own writes count for the pixels after them.
#include "../pixkit/pixkit.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "シャギ消しペン",
                                    "右色に枠、左色に縁でクリック", "特定色との境界をシャギ消し", "0.1"};

namespace {

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "..kk................",
    "..kk................",
    "..kkkk..............",
    "..kkkk..............",
    "....kkkk............",
    "....kkkk............",
    "......kkkk..........",
    "......kkkk..........",
    "........kkkk........",
    ".........dkkk.......",
    "..........dkkk......",
    "...........dkkk.....",
    "............dkkk....",
    ".............dkkk...",
    "..............dkk...",
    "...............dk...",
    "....................",
    "....................",
};

const pixkit::Button button_image(kButtonArt);

// Reads and writes of the pass: nothing outside the image or where the mask protects.
struct Pass {
    PenBlock* block;
    pixkit::Image target, mask;
    bool masked;
    bool wrote = false;

    bool readable(int64_t x, int64_t y) const
    {
        return target.inside(x, y) && !(masked && mask.at(static_cast<int>(x), static_cast<int>(y)) == 0);
    }
    int read(int64_t x, int64_t y) const
    {
        return readable(x, y) ? target.at(static_cast<int>(x), static_cast<int>(y)) : -1;
    }
    void write(int x, int y, BYTE colour)
    {
        if (!readable(x, y)) return;
        target.at(x, y) = colour;
        PenBlock* b = block;
        if (!wrote) {
            pixkit::SetDirty(b, x - 1, y - 1, x + 1, y + 1);
            pixkit::RaisePixels(b);
            wrote = true;
            return;
        }
        if (b->dirty_left >= x) b->dirty_left = x - 1;
        if (x >= b->dirty_right) b->dirty_right = x + 1;
        if (b->dirty_top >= y) b->dirty_top = y - 1;
        if (y >= b->dirty_bottom) b->dirty_bottom = y + 1;
    }
};

void smooth(PenBlock* b)
{
    Pass p{b, {}, {}, false};
    if ((b->flags & pixkit::kMaskView) || !pixkit::TargetOf(b, &p.target)) return;
    p.mask = pixkit::SameAs(p.target, b->mask_bits);
    p.masked = (b->flags & pixkit::kMaskOn) && p.mask.bits;
    const int c = p.read(b->x, b->y);
    if (c < 0) return;
    const int secondary = b->secondary_colour & 0xFF;
    const BYTE primary = static_cast<BYTE>(b->primary_colour);
    for (int x = 0; x < p.target.width; ++x)
        for (int y = 0; y < p.target.height; ++y) {
            if (p.read(x, y) != c) continue;
            const bool left = p.read(x - 1, y) == secondary, up = p.read(x, y - 1) == secondary;
            const bool right = p.read(x + 1, y) == secondary, down = p.read(x, y + 1) == secondary;
            if ((up && left) || (up && right) || (right && down) || (down && left)) p.write(x, y, primary);
        }
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PIXKIT_ROW(RT_BITMAP, PEN_BUTTON, button_image))

LRESULT _QLPen(HWND, UINT message, WPARAM, LPARAM, PenBlock* block)
{
    if (message == WM_LBUTTONUP && block) smooth(block);
    return 0;
}

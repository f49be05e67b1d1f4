// Indexnudge, the index-shift pen: adds 1 to the palette index of every
// pixel it passes over, once per stroke, so a ramp palette shifts one step.
// A snapshot taken at the press tells which pixels this stroke already moved.
#include <cstdlib>

#include "../pixkit/pixkit.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "Plus pen  ", "使用パレットをずらします",
                                    "パレット変更ツール", "0.01"};

namespace {

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "..kkkkkkkkkkkkkkkk..",
    "..kbbbbnnnnyyyyrrk..",
    "..kbbbbnnnnyyyyrrk..",
    "..kkkkkkkkkkkkkkkk..",
    "....................",
    ".........kk.........",
    ".........kk.........",
    "......kkkkkkkk......",
    "......kkkkkkkk......",
    ".........kk.........",
    ".........kk.........",
    "....................",
    "..kkkkkkkkkkkkkkkk..",
    "..knnnnyyyyrrrrmmk..",
    "..knnnnyyyyrrrrmmk..",
    "..kkkkkkkkkkkkkkkk..",
    "....................",
    "....................",
};

const pixkit::Button button_image(kButtonArt);
// A plus sign beside the cross.
const pixkit::Cursor cursor_image =
    pixkit::CrossCursor([](int x, int y) { return (x == 5 && y >= 2 && y <= 8) || (y == 5 && x >= 2 && x <= 8); });

// The target's pixels as they were at the press; null between strokes.
BYTE* snapshot = nullptr;
size_t snapshot_size = 0;
pixkit::Pointer last;

void free_snapshot()
{
    std::free(snapshot);
    snapshot = nullptr;
    snapshot_size = 0;
}

bool take_snapshot(const pixkit::Image& target)
{
    free_snapshot();
    snapshot = static_cast<BYTE*>(std::malloc(target.bytes()));
    if (!snapshot) return false;
    snapshot_size = target.bytes();
    std::memcpy(snapshot, target.bits, snapshot_size);
    return true;
}

// Adds 1 to the pixels of the box not yet moved in this stroke.
void apply_at(const PenBlock* b, const pixkit::Image& target, const pixkit::Image& shape, int64_t x, int64_t y)
{
    const bool masked = (b->flags & pixkit::kMaskOn) && b->mask_bits;
    const pixkit::Image mask = pixkit::SameAs(target, b->mask_bits);
    const pixkit::Image before = pixkit::SameAs(target, snapshot);
    pixkit::ForShapePixels(target, shape, pixkit::BoxAt(shape, x, y), [&](int px, int py, int, int) {
        if (masked && mask.at(px, py) == 0) return;
        BYTE& v = target.at(px, py);
        if (v != 255 && v == before.at(px, py)) ++v;
    });
}

void stroke(PenBlock* b, bool press)
{
    pixkit::Image target, shape;
    if (!pixkit::TargetOf(b, &target) || !pixkit::PenShapeOf(b, &shape)) return;
    // A snapshot lost to a leave, or taken of an image of another size, is taken anew.
    if (press || !snapshot || snapshot_size != target.bytes())
        if (!take_snapshot(target)) return;
    pixkit::Box dirty;
    const int64_t x0 = press ? b->x : last.x, y0 = press ? b->y : last.y;
    pixkit::Walk(x0, y0, b->x, b->y, [&](int64_t x, int64_t y) {
        apply_at(b, target, shape, x, y);
        pixkit::Widen(&dirty, pixkit::BoxAt(shape, x, y));
    });
    pixkit::SetDirty(b, dirty);
    pixkit::RaisePixels(b);
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PIXKIT_PEN_PICTURES(button_image, cursor_image))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    if (!pixkit::BrushMessage(view, message, wparam, block, last, stroke) && message == UM_TOOL_LEAVE) free_snapshot();
    return 0;
}

// The snapshot of a stroke still running goes with the library.
__attribute__((destructor)) static void release_at_unload()
{
    free_snapshot();
}

// Smudgel, the smudge pen: along a drag it samples the pixels under the pen
// shape and writes the sample taken one step earlier at the new place, so
// colours are pulled along the stroke. "long" sets how often it writes.
#include <algorithm>

#include "../pixkit/pixkit.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "指先ペン",
                                    "指でこすったような効果が得られます", "指先ペン", "0.03"};

namespace {

constexpr const char* kKey = "Software\\Marrowick\\Smudgel\\DialogBox";
constexpr int kPlane = 64;          // the largest pen shape the sample planes hold
// The top of the range 0 to 999. Being above kWriteStep, it makes smudge write at each step.
constexpr int kDefaultLong = 999;
constexpr int kWriteStep = 900;     // the accumulator writes each time it passes this
constexpr int kLongBar = 1000;

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "..........kkk.......",
    ".........kssskk.....",
    ".........kssssk.....",
    ".........ksssk......",
    "........kssssk......",
    "........ksssk.......",
    ".......kssssk.......",
    ".......kssssk.......",
    "......ksssssk.......",
    ".....kssssssk.......",
    "....kkssssssk.......",
    "...bbbksssskk.......",
    "..bbbbbkkkkrrr......",
    ".bbbbbbbrrrrrrrr....",
    "..bbbbbbrrrrrrr.....",
    "....bbbbbrrrr.......",
    "....................",
    "....................",
};

const pixkit::Button button_image(kButtonArt);
// A finger tip beside the cross.
const pixkit::Cursor cursor_image = pixkit::CrossCursor([](int x, int y) {
    // Sides at x 3 and 7 from y 2 to 9, closed by x 4 to 6 at y 1 and y 10; the corners stay open,
    // which rounds the outline.
    return (x == 3 || x == 7) ? (y >= 2 && y <= 9) : (y == 10 || (y == 1 && x > 3 && x < 7)) && x >= 3 && x <= 7;
});

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const QlDialogItem kItems[] = {
    {"Static", "引張(短)：", -1, kChild | SS_LEFT, 0, 6, 8, 40, 8},
    {TRACKBAR_CLASSA, "Slider1", kLongBar, kChild | WS_TABSTOP | TBS_HORZ, 0, 46, 5, 100, 14},
    {"Static", "(長)", -1, kChild | SS_LEFT, 0, 148, 8, 20, 8},
};

const QlDialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 174, 26, "指先ペン(v0.03)",
                                  "ＭＳ Ｐゴシック", 9, QL_DIALOG_ITEMS(kItems), nullptr, nullptr};

// Settings, read when the dialog opens and written when it closes.
int32_t pull = kDefaultLong;
// Declared ahead because the dialog object takes the addresses of both functions, while their
// bodies use the dialog object.
INT_PTR CALLBACK SmudgeDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void write_settings();
pixkit::OptionDialog dialog("Smudgel", "IDD_DIALOG1X", SmudgeDlgProc, "wnd_Top", write_settings);

// Current and previous samples of the pixels and of the mask under the pen shape.
BYTE current_pixels[kPlane][kPlane], previous_pixels[kPlane][kPlane];
// 0 marks a protected pixel. The mask is kept along with the pixels so that write_previous can
// tell whether a colour was picked up from a protected place.
BYTE current_mask[kPlane][kPlane], previous_mask[kPlane][kPlane];
// Where the next walk starts. smudge reads it but doesn't move it; _QLPen hands it to
// BrushMessage.
pixkit::Pointer last;

// Sets the defaults before opening the key, so a missing key leaves known values rather than those
// of an earlier opening.
void read_settings()
{
    pull = kDefaultLong;
    dialog.left = dialog.top = 0;
    const plugkit::SettingsKey key(kKey);
    if (!key) return;
    // The stored number could be anything, so it is held to the trackbar's range.
    pull = std::clamp(key.read("long", kDefaultLong), 0, 999);
    dialog.read_place(key);
}

void write_settings()
{
    const plugkit::SettingsKey key(kKey);
    if (!key) return;
    key.write("long", pull);
    dialog.write_place(key);
}

INT_PTR CALLBACK SmudgeDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        read_settings();
        dialog.show(window);
        // The range must be set before the position, as the trackbar's initial maximum of 100
        // would cut the position down.
        SendDlgItemMessageA(window, kLongBar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 999));
        SendDlgItemMessageA(window, kLongBar, TBM_SETPOS, TRUE, pull);
        return TRUE;
    case WM_HSCROLL:
        // The new value is used from the next call of smudge on; it reaches the registry in
        // write_settings.
        if (reinterpret_cast<HWND>(lparam) == GetDlgItem(window, kLongBar))
            pull = std::clamp(static_cast<int32_t>(SendMessageA(reinterpret_cast<HWND>(lparam), TBM_GETPOS, 0, 0)), 0,
                              999);
        return TRUE;
    case WM_DESTROY: dialog.destroyed(window); return TRUE;
    default: (void)wparam; return FALSE;
    }
}

// The pen shape, cut to the planes' size.
bool shape_of(const PenBlock* b, pixkit::Image* shape)
{
    if (!pixkit::PenShapeOf(b, shape)) return false;
    // Drops columns on the right; the stride stays, since the rows in memory keep their length.
    shape->width = std::min(shape->width, kPlane);
    if (shape->height > kPlane) {
        // Keep the top rows: row r from the top stays row r.
        shape->bits += static_cast<size_t>(shape->height - kPlane) * static_cast<size_t>(shape->stride);
        shape->height = kPlane;
    }
    return true;
}

// Moves the current sample to the previous planes and reads a new one at the box, over the whole
// rectangle and not just the shape's pixels. The box must be at most kPlane each way, which
// shape_of sees to.
void sample(const PenBlock* b, const pixkit::Image& target, const pixkit::Box& box)
{
    const pixkit::Image mask = pixkit::SameAs(target, b->mask_bits);
    // Only the part inside the image is read, but the cells are counted from the box's corner:
    // with box.left at -3, image column 0 goes to cell column 3.
    const int64_t x0 = std::max<int64_t>(box.left, 0), y0 = std::max<int64_t>(box.top, 0);
    const int64_t x1 = std::min<int64_t>(box.right(), target.width), y1 = std::min<int64_t>(box.bottom(), target.height);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            const int r = static_cast<int>(y - box.top), c = static_cast<int>(x - box.left);
            previous_pixels[r][c] = current_pixels[r][c];
            current_pixels[r][c] = target.at(static_cast<int>(x), static_cast<int>(y));
            previous_mask[r][c] = current_mask[r][c];
            // Without a mask each pixel counts as unprotected.
            current_mask[r][c] = mask.bits ? mask.at(static_cast<int>(x), static_cast<int>(y)) : 255;
        }
}

void write_previous(const PenBlock* b, const pixkit::Image& target, const pixkit::Image& shape, const pixkit::Box& box)
{
    const bool masked = (b->flags & pixkit::kMaskOn) != 0;
    const pixkit::Image mask = pixkit::SameAs(target, b->mask_bits);
    pixkit::ForShapePixels(target, shape, box, [&](int x, int y, int c, int r) {
        // Under a mask a pixel is skipped if it is protected itself or if the colour to be written
        // came from a protected pixel, so protected colours aren't dragged out.
        if (masked && ((mask.bits && mask.at(x, y) == 0) || previous_mask[r][c] == 0)) return;
        target.at(x, y) = previous_pixels[r][c];
    });
}

// Changes no pixels; it takes the first sample, which the first step of smudge moves to the
// previous planes and can then write.
void press(PenBlock* b)
{
    pixkit::Image target, shape;
    if (!pixkit::TargetOf(b, &target) || !shape_of(b, &shape)) return;
    const pixkit::Box box = pixkit::BoxAt(shape, b->x, b->y);
    sample(b, target, box);
    pixkit::SetDirty(b, box);
    pixkit::RaisePixels(b);
}

// Walks from the last position to the current one. At each step the sample comes before the write,
// so the previous planes hold the pixels from one step back, and the next sample can pick up what
// this step wrote, which carries colour further along.
void smudge(PenBlock* b)
{
    pixkit::Image target, shape;
    if (!pixkit::TargetOf(b, &target) || !shape_of(b, &shape)) return;
    pixkit::Box dirty;
    // Starts at zero for each call, so a short move with a low setting may write nothing.
    int accumulator = 0;
    pixkit::Walk(last.x, last.y, b->x, b->y, [&](int64_t x, int64_t y) {
        const pixkit::Box box = pixkit::BoxAt(shape, x, y);
        sample(b, target, box);
        accumulator += pull;
        // With pull at 300 the sum goes 300, 600, 900, 1200: the first write falls on the fourth
        // step, as 900 itself is not enough, and leaves 300, so later writes come every third
        // step. At 0 nothing is written.
        if (accumulator > kWriteStep) {
            accumulator -= kWriteStep;
            write_previous(b, target, shape, box);
        }
        // Steps that write nothing are included too, so the dirty box covers the whole path.
        pixkit::Widen(&dirty, box);
    });
    pixkit::SetDirty(b, dirty);
    pixkit::RaisePixels(b);
}

}  // namespace

// The dialog's resource name must be the one given to the OptionDialog object above.
PLUGKIT_RESOURCES_AND_INFO(kInfo,
                           PIXKIT_PEN_PICTURES(button_image, cursor_image) PLUGKIT_DIALOG_ROW("IDD_DIALOG1X", kDialog))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    const auto paint = [](PenBlock* b, bool pressed) { pressed ? press(b) : smudge(b); };
    // A message taken as a brush stroke ends here; the switch below sees the rest, such as
    // entering and leaving the tool.
    if (pixkit::BrushMessage(view, message, wparam, block, last, paint)) return 0;
    switch (message) {
    case UM_TOOL_ENTER: dialog.open(view); break;
    case UM_TOOL_LEAVE: dialog.close(); break;
    default: break;
    }
    return 0;
}

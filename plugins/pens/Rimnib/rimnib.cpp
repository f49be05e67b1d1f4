// Rimnib, the edge pen: the view draws an area for it (host shapes), and
// inside that area every pixel touching the primary colour vertically,
// horizontally or either way becomes the secondary colour.
//
// It applies only to a shape the view has just stamped for it: on drags with
// the left button and at the release, with DOC_SELECTION clear. A hover
// carries the box of an older shape (after Undo, over a selection), which
// must never be applied again.
#include <algorithm>

#include "../pixkit/pixkit.h"
#include "lumo32.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN) | TOOL_HOST_SHAPES, "Edge pen  ",
                                    "左の色を右の色で縁取り", "Edge pen  ", "1.01"};

namespace {

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Rimnib";
constexpr int kVertical = 101, kHorizontal = 102, kBoth = 103;

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "....................",
    "...rrrrrrrrrrrrrr...",
    "...rkkkkkkkkkkkkr...",
    "...rkkkkkkkkkkkkr...",
    "...rkkrrrrrrrrkkr...",
    "...rkkr......rkkr...",
    "...rkkr......rkkr...",
    "...rkkr......rkkr...",
    "...rkkr......rkkr...",
    "...rkkr......rkkr...",
    "...rkkr......rkkr...",
    "...rkkrrrrrrrrkkr...",
    "...rkkkkkkkkkkkkr...",
    "...rkkkkkkkkkkkkr...",
    "...rrrrrrrrrrrrrr...",
    "....................",
    "....................",
    "....................",
};

const pixkit::Button button_image(kButtonArt);
// A small framed square beside the cross.
const pixkit::Cursor cursor_image =
    pixkit::CrossCursor([](int x, int y) { return x >= 1 && y >= 1 && x <= 9 && y <= 9 && (x == 1 || y == 1 || x == 9 || y == 9); });

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;

const QlDialogItem kItems[] = {
    {"Button", "Vertical only", kVertical, kRadio | WS_GROUP, 0, 7, 6, 80, 10},
    {"Button", "Horizontal only", kHorizontal, kRadio, 0, 7, 19, 80, 10},
    {"Button", "Bidirectional", kBoth, kRadio, 0, 7, 32, 80, 10},
};

const QlDialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 96, 48, "Edge pen",
                                  "ＭＳ Ｐゴシック", 9, QL_DIALOG_ITEMS(kItems), nullptr, nullptr};

int32_t mode = kBoth;
INT_PTR CALLBACK RimnibDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM);
void write_settings();
pixkit::OptionDialog dialog("Rimnib", "RIMNIB_DIALOG", RimnibDlgProc, "wnd_top", write_settings);

// A stored mode outside the three is taken as both directions.
int32_t clamp_mode(int32_t m)
{
    return m >= kVertical && m <= kBoth ? m : kBoth;
}

void read_settings()
{
    const plugkit::SettingsKey key(kKey);
    dialog.read_place(key);
    mode = clamp_mode(key.read("mode", 0));
}

void write_settings()
{
    const plugkit::SettingsKey key(kKey);
    if (!key) return;
    dialog.write_place(key);
    key.write("mode", mode);
}

INT_PTR CALLBACK RimnibDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(window, kVertical, kBoth, mode);
        dialog.show(window);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (id >= kVertical && id <= kBoth) {
            mode = id;
            CheckRadioButton(window, kVertical, kBoth, mode);
        }
        return TRUE;
    }
    case WM_DESTROY: dialog.destroyed(window); return TRUE;
    default: return FALSE;
    }
}

void edge(PenBlock* b)
{
    pixkit::Image target;
    if ((b->flags & pixkit::kMaskView) || (b->flags & pixkit::kSelection) || !pixkit::TargetOf(b, &target) ||
        !b->work_bits)
        return;
    const pixkit::Image work = pixkit::SameAs(target, b->work_bits);
    // The shape's box as x, y, width and height, clipped to the image.
    const int64_t left = std::max<int64_t>(b->sel_left, 0), top = std::max<int64_t>(b->sel_top, 0);
    const int64_t right = std::min<int64_t>(int64_t(b->sel_left) + b->sel_right, target.width);
    const int64_t bottom = std::min<int64_t>(int64_t(b->sel_top) + b->sel_bottom, target.height);
    if (right <= left || bottom <= top) return;
    if (((b->flags & pixkit::kMaskOn) || pixkit::KeyDown('M')) && b->mask_bits)
        _LumoTransparentDIBBitsExColor(&b->target_info->bmiHeader, b->work_bits, static_cast<int32_t>(left),
                                       static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                                       static_cast<int32_t>(bottom - top), &b->target_info->bmiHeader, b->mask_bits,
                                       static_cast<int32_t>(left), static_cast<int32_t>(top), 255, 255, 16);
    const int primary = b->primary_colour & 0xFF;
    const BYTE secondary = static_cast<BYTE>(b->secondary_colour);
    auto is_primary = [&](int64_t x, int64_t y) {
        return target.inside(x, y) && target.at(static_cast<int>(x), static_cast<int>(y)) == primary;
    };
    for (int y = static_cast<int>(top); y < bottom; ++y)
        for (int x = static_cast<int>(left); x < right; ++x) {
            BYTE& v = target.at(x, y);
            if (work.at(x, y) != 0 || v == primary) continue;
            if (mode != kVertical && (is_primary(x - 1, y) || is_primary(x + 1, y)))
                v = secondary;
            else if (mode != kHorizontal && (is_primary(x, y - 1) || is_primary(x, y + 1)))
                v = secondary;
        }
    pixkit::SetDirty(b, b->sel_left, b->sel_top, int64_t(b->sel_left) + b->sel_right,
                     int64_t(b->sel_top) + b->sel_bottom);
    pixkit::RaisePixels(b);
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo,
                           PIXKIT_PEN_PICTURES(button_image, cursor_image) PLUGKIT_DIALOG_ROW("RIMNIB_DIALOG", kDialog))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (block && (wparam & MK_LBUTTON)) edge(block);
        break;
    case WM_LBUTTONUP:
        if (block) edge(block);
        break;
    case UM_TOOL_ENTER:
        read_settings();
        dialog.open(view);
        break;
    case UM_TOOL_LEAVE: dialog.close(); break;
    default: break;
    }
    return 0;
}

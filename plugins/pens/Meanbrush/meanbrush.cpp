// Meanbrush, the average-colour pen: paints the pixel under the pointer with
// the average colour of it and its four neighbours (the pixel itself weighted
// more), matched to the nearest colour the image uses when one is similar
// enough, else put into a palette entry no layer uses. A filled entry reaches
// every layer's copy of the palette through the view.
#include <algorithm>
#include <cstdlib>

#include "../pixkit/pixkit.h"
#include "layer_counts.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::PenInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_PEN), "Av col pen",
                                    "上下左右のドットから描画色を生成", "ドット色塗りツール", "0.02"};

namespace {

constexpr const char* kKey = "Software\\Marrowick\\Meanbrush\\DialogBox";
// These ids link the dialog items to the range, position and scroll handling in MeanDlgProc.
constexpr int kLevelBar = 1000, kPlusBar = 1002;
constexpr int kDefaultLevel = 100, kDefaultPlus = 10;
constexpr const char* kPaletteWindowClass = "Quillet palette window";

const char* const kButtonArt[20] = {
    "....................",
    "....................",
    "........kkkk........",
    "........kbbk........",
    "........kbbk........",
    "........kkkk........",
    "....................",
    "..kkkk..kkkk..kkkk..",
    "..krrk..kppk..kbbk..",
    "..krrk..kppk..kbbk..",
    "..kkkk..kkkk..kkkk..",
    "....................",
    "........kkkk........",
    "........krrk........",
    "........krrk........",
    "........kkkk........",
    "....................",
    "....................",
    "....................",
    "....................",
};

const pixkit::Button button_image(kButtonArt);
// Five dots in a cross beside the pointer's cross.
const pixkit::Cursor cursor_image = pixkit::CrossCursor([](int x, int y) {
    // Each dot is two pixels square, with (cx, cy) as its top left corner.
    auto dot = [&](int cx, int cy) { return x >= cx && x <= cx + 1 && y >= cy && y <= cy + 1; };
    return dot(4, 1) || dot(1, 4) || dot(4, 4) || dot(7, 4) || dot(4, 7);
});

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;

const QlDialogItem kItems[] = {
    {"Static", "Similiarity：(Small)", -1, kChild | SS_LEFT, 0, 6, 8, 70, 8},
    {TRACKBAR_CLASSA, "Slider1", kLevelBar, kBar, 0, 78, 5, 90, 14},
    {"Static", "(Large)", -1, kChild | SS_LEFT, 0, 170, 8, 30, 8},
    {"Static", "Impact：(Large)", -1, kChild | SS_LEFT, 0, 6, 28, 70, 8},
    {TRACKBAR_CLASSA, "Slider2", kPlusBar, kBar, 0, 78, 25, 90, 14},
    {"Static", "(Small)", -1, kChild | SS_LEFT, 0, 170, 28, 30, 8},
};

const QlDialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 204, 46,
                                  "Average color pen (v0.02)", "ＭＳ Ｐゴシック", 9, QL_DIALOG_ITEMS(kItems),
                                  nullptr, nullptr};

int32_t color_level = kDefaultLevel;   // a used colour is taken below this distance
int32_t color_plus = kDefaultPlus;     // the pixel's own weight in the average
// Declared ahead because the dialog object takes both functions, while their bodies use the
// dialog.
INT_PTR CALLBACK MeanDlgProc(HWND window, UINT message, WPARAM, LPARAM lparam);
void write_settings();
pixkit::OptionDialog dialog("Meanbrush", "IDD_DIALOG1X", MeanDlgProc, "wnd_Top", write_settings);

// Defaults go in first, so a missing key leaves a complete set of values instead of those of an
// earlier opening. Stored numbers are clamped to the ranges of the bars, since the registry may
// hold anything.
void read_settings()
{
    color_level = kDefaultLevel;
    color_plus = kDefaultPlus;
    dialog.left = dialog.top = 0;
    const plugkit::SettingsKey key(kKey);
    if (!key) return;
    color_level = std::clamp(key.read("color_level", kDefaultLevel), 20, 200);
    color_plus = std::clamp(key.read("color_plus", kDefaultPlus), 0, 20);
    dialog.read_place(key);
}

void write_settings()
{
    const plugkit::SettingsKey key(kKey);
    if (!key) return;
    key.write("color_level", color_level);
    key.write("color_plus", color_plus);
    dialog.write_place(key);
}

INT_PTR CALLBACK MeanDlgProc(HWND window, UINT message, WPARAM, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Has to come before the bars are set, as they take their positions from these values.
        read_settings();
        dialog.show(window);
        // The range precedes the position because a trackbar limits its position to the current
        // range: a level of 150 would be cut to 100 under the default range.
        SendDlgItemMessageA(window, kLevelBar, TBM_SETRANGE, TRUE, MAKELPARAM(20, 200));
        SendDlgItemMessageA(window, kLevelBar, TBM_SETPOS, TRUE, color_level);
        SendDlgItemMessageA(window, kPlusBar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
        SendDlgItemMessageA(window, kPlusBar, TBM_SETPOS, TRUE, color_plus);
        return TRUE;
    case WM_HSCROLL: {
        HWND bar = reinterpret_cast<HWND>(lparam);
        const int32_t position = static_cast<int32_t>(SendMessageA(bar, TBM_GETPOS, 0, 0));
        // The test for null matters: a missing control also gives null from GetDlgItem, and the
        // two would compare equal.
        if (bar && bar == GetDlgItem(window, kLevelBar)) color_level = std::clamp(position, 20, 200);
        if (bar && bar == GetDlgItem(window, kPlusBar)) color_plus = std::clamp(position, 0, 20);
        return TRUE;
    }
    case WM_DESTROY: dialog.destroyed(window); return TRUE;
    default: return FALSE;
    }
}

// The six-term colour distance of the pen.
int distance(int db, int dg, int dr)
{
    // The differences between channels make a change of hue cost more than an even change of
    // brightness. A shift of 10 in all three gives 30, while blue +10 with green -10 gives 20 + 40
    // = 60. The largest possible value is 1530.
    return std::abs(db) + std::abs(dg) + std::abs(dr) + std::abs(db - dg) + std::abs(dg - dr) + std::abs(db - dr);
}

// Handles one pixel per call: averages its surroundings, picks an index, writes it, then announces
// a changed palette. It reads the live target, so pixels painted earlier in the same stroke feed
// into later averages.
void paint(HWND view, WPARAM wparam, LPARAM lparam, PenBlock* b)
{
    pixkit::Image target;
    if (!pixkit::TargetOf(b, &target) || !target.inside(b->x, b->y)) return;
    // The target of mask view is no palette image: nothing to average there.
    if (b->flags & pixkit::kMaskView) return;
    // The parent window is needed at the end, to receive the palette message.
    HWND image_window = GetParent(view);
    if (!image_window) {
        MessageBoxA(nullptr, "Ｑｕｉｌｌｅｔのハンドルが取得できません！", "平均色ペン", MB_OK | MB_ICONERROR);
        return;
    }
    if (!FindWindowA(kPaletteWindowClass, nullptr)) {
        MessageBoxA(nullptr, "パレットウィンドウを開いてください！", "Av col pen", MB_OK | MB_ICONWARNING);
        return;
    }
    // Work happens on a copy, which returns to the image only after the index is settled.
    RGBQUAD table[256];
    std::memcpy(table, b->target_info->bmiColors, sizeof table);

    // Every layer's pixels count, so a colour of a hidden or covered layer is never taken.
    uint8_t used[256];
    if (b->document) {
        nib::MarkUsedIndexes(b->document, used);
    } else {
        // Without a document the composite picture stands in for the layers. If that is absent
        // too, every index counts as unused.
        std::memset(used, 0, sizeof used);
        const pixkit::Image composite = pixkit::SameAs(target, b->composite_bits);
        for (int y = 0; composite.bits && y < composite.height; ++y)
            for (int x = 0; x < composite.width; ++x) used[composite.at(x, y)] = 1;
    }

    const int x = b->x, y = b->y;
    int64_t sum[3] = {0, 0, 0};
    // Starts at the pixel's own weight and grows by one for each neighbour inside the image, so a
    // corner pixel divides by color_plus + 2.
    int64_t weight = color_plus;
    auto add = [&](int px, int py, int64_t w) {
        const RGBQUAD& c = table[target.at(px, py)];
        sum[0] += w * c.rgbBlue;
        sum[1] += w * c.rgbGreen;
        sum[2] += w * c.rgbRed;
    };
    // With a weight of 10, blue 100 here and blue 200 in all four neighbours, the sum is 1000 +
    // 800 and the average 1800 / 14 = 128.
    add(x, y, color_plus);
    const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : neighbours)
        if (target.inside(n[0], n[1])) {
            add(n[0], n[1], 1);
            ++weight;
        }
    // A lone pixel without weight of its own keeps its colour.
    if (weight == 0) {
        // Reached when color_plus is 0 and no neighbour lies inside, as in an image of one pixel;
        // it also prevents a division by zero.
        add(x, y, 1);
        weight = 1;
    }
    // Division drops the fraction. Weights are never negative, so each average stays within 0 to
    // 255 and fits a BYTE later.
    const int blue = static_cast<int>(sum[0] / weight), green = static_cast<int>(sum[1] / weight),
              red = static_cast<int>(sum[2] / weight);

    const int transparent = b->transparent_index, background = b->background_index;
    // First choice is the highest unused index, kept as the fallback when no used colour is close
    // enough. Transparent and background indexes are passed over in both searches.
    int chosen = -1;
    for (int i = 255; i >= 0; --i)
        if (!used[i] && i != transparent && i != background) {
            chosen = i;
            break;
        }
    // Starting from the level makes it a strict limit: at level 100 a used colour at distance 100
    // is refused. Of two equally near colours the lower index wins.
    int best = color_level;
    for (int i = 0; i < 256; ++i) {
        if (!used[i] || i == transparent || i == background) continue;
        const int d = distance(blue - table[i].rgbBlue, green - table[i].rgbGreen, red - table[i].rgbRed);
        // With no unused entry left, the first used colour is accepted whatever its distance, and
        // best then follows it, so the search ends on the nearest one even beyond the level.
        if (d < best || chosen < 0) {
            chosen = i;
            best = d;
        }
    }

    bool palette_changed = false;
    const bool masked = (b->flags & pixkit::kMaskOn) && b->mask_bits;
    // A mask value of 0 protects the pixel. The test also covers the palette, so a protected pixel
    // doesn't use up a free entry.
    if (chosen >= 0 && !(masked && pixkit::SameAs(target, b->mask_bits).at(x, y) == 0)) {
        // An unused index is still chosen here only if no used colour came below the level, so the
        // average itself becomes the new entry.
        if (!used[chosen]) {
            table[chosen] = {static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
            palette_changed = true;
        }
        target.at(x, y) = static_cast<BYTE>(chosen);
    }
    pixkit::SetDirty(b, x, y, x + 1, y + 1);
    pixkit::RaisePixels(b);
    // The table must be back in the image before the messages go out, because SendMessageA returns
    // only after the receiver has handled them.
    std::memcpy(b->target_info->bmiColors, table, sizeof table);
    if (palette_changed) {
        SendMessageA(image_window, UM_PALETTE_CHANGED, wparam, lparam);
        // The view gives every layer the new entry and tells the palette window.
        SendMessageA(view, UM_SHARE_PALETTE, wparam, lparam);
    }
}

}  // namespace

// The resource name must match the one given to the dialog object above.
PLUGKIT_RESOURCES_AND_INFO(kInfo,
                           PIXKIT_PEN_PICTURES(button_image, cursor_image) PLUGKIT_DIALOG_ROW("IDD_DIALOG1X", kDialog))

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        if (block) paint(view, wparam, lparam, block);
        break;
    case WM_MOUSEMOVE:
        // Only the pixel under the pointer is painted on a move; nothing joins it to the previous
        // position.
        if (block && (wparam & MK_LBUTTON)) paint(view, wparam, lparam, block);
        break;
    // The options window lives as long as the tool is selected.
    case UM_TOOL_ENTER: dialog.open(view); break;
    case UM_TOOL_LEAVE: dialog.close(); break;
    default: break;
    }
    return 0;
}

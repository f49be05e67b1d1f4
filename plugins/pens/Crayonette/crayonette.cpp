// Crayonette, the colour pencil: the document's pen shape as the nib, each
// pixel painted once per stroke with ink mixed over the average of the
// pixel and its neighbours, a paper grain, and a strength that follows the
// tablet pressure; the pen shape is previewed under the pointer.
#include <algorithm>

#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Ties a settings dialog and three mixing numbers to the shared shape-pen code in nib, which does
// the painting. One global Pencil holds the settings, and each message the host sends to _QLPen is
// handed on together with that object. When nib asks for the mix it calls back pencil_mix, which
// reads the same object, so ink strength is worked out from the settings and tablet pressure of
// that moment. The dialog reaches the settings through pointers in the values table.
extern const unsigned char kCrayonetteButton[];
extern const unsigned kCrayonetteButtonSize;
extern const unsigned char kCrayonetteCursor[];
extern const unsigned kCrayonetteCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;
constexpr int kPressureBar = 101;
constexpr int kStiffnessBar = 102;
constexpr int kBlurBar = 103;
constexpr int kRangeBar = 104;
constexpr int kThresholdBar = 105;

// The trackbar ids here must match those in Pencil::values, which tie each bar to its number.
const QlDialogItem kPencilItems[] = {
    {"Static", "圧力:", -1, kChild | SS_LEFT, 0, 7, 8, 30, 8},
    {"Static", "弱い", -1, kChild | SS_LEFT, 0, 38, 8, 20, 8},
    {TRACKBAR_CLASSA, "", kPressureBar, kBar, 0, 58, 5, 80, 14},
    {"Static", "強い", -1, kChild | SS_LEFT, 0, 140, 8, 20, 8},
    {"Static", "芯:", -1, kChild | SS_LEFT, 0, 7, 27, 30, 8},
    {"Static", "固い", -1, kChild | SS_LEFT, 0, 38, 27, 20, 8},
    {TRACKBAR_CLASSA, "", kStiffnessBar, kBar, 0, 58, 24, 80, 14},
    {"Static", "柔らかい", -1, kChild | SS_LEFT, 0, 140, 27, 36, 8},
    {"Static", "かすれない", -1, kChild | SS_LEFT, 0, 7, 46, 48, 8},
    {TRACKBAR_CLASSA, "", kBlurBar, kBar, 0, 58, 43, 80, 14},
    {"Static", "かすれる", -1, kChild | SS_LEFT, 0, 140, 46, 36, 8},
    {"Static", "", -1, kChild | SS_ETCHEDHORZ, 0, 7, 62, 168, 2},
    {"Static", "変化幅:", -1, kChild | SS_LEFT, 0, 7, 71, 48, 8},
    {TRACKBAR_CLASSA, "", kRangeBar, kBar, 0, 58, 68, 80, 14},
    {"Static", "筆圧調整:", -1, kChild | SS_LEFT, 0, 7, 90, 48, 8},
    {TRACKBAR_CLASSA, "", kThresholdBar, kBar, 0, 58, 87, 80, 14},
};

const QlDialogTemplate kPencilDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                        0,
                                        6,
                                        15,
                                        182,
                                        106,
                                        "色鉛筆",
                                        "ＭＳ Ｐゴシック",
                                        9,
                                        QL_DIALOG_ITEMS(kPencilItems),
                                        nullptr,
                                        nullptr};

// Declared ahead because Pencil stores its address, while its body needs the finished pencil
// object.
nib::ShapeMix pencil_mix(const nib::ShapePen& pen);

struct Pencil {
    // The dialog name has to equal the RT_DIALOG row in the resource table below.
    nib::ShapePen pen{.module_name = "crayonette",
                      .dialog_name = "CRAYONETTE_DIALOG",
                      .uses_tablet = true,
                      .mix = pencil_mix};
    int32_t pressure = 50;    // base ink strength in percent
    int32_t stiffness = 80;   // weight of each neighbour
    int32_t blur = 100;       // grain amplitude
    // The tablet's two settings live in memory only.
    int32_t range = 256;
    int32_t threshold = 80;
    // Each row points at a member of this same object, so a copied Pencil would still refer to the
    // numbers of the first one.
    nib::PenValue values[5] = {{"pressure", kPressureBar, 0, 100, &pressure, false},
                               {"stiffness", kStiffnessBar, 0, 100, &stiffness, false},
                               {"blur", kBlurBar, 0, 100, &blur, false},
                               {nullptr, kRangeBar, 0, 256, &range, true},
                               {nullptr, kThresholdBar, 0, 256, &threshold, true}};
    Pencil()
    {
        pen.dialog.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Crayonette";
        pen.dialog.values = values;
        // Must equal the number of rows in values.
        pen.dialog.count = 5;
    }
    // The pressure setting, raised by the tablet's pressure above the threshold.
    int32_t effective_pressure() const
    {
        // Widened to 64 bits so that the product with range below can't overflow.
        const int64_t tablet = pen.engine.pressure;
        if (tablet <= threshold) return pressure;
        // A range of 256 passes the excess on whole, 128 halves it and 0 ignores the tablet. With
        // pressure 50, threshold 80, range 256 and tablet 180 the result is 50 + (100 * 256 >> 8)
        // = 150, so it may exceed the bar's 100. The cap keeps the cast within int32_t.
        return static_cast<int32_t>(std::min<int64_t>(pressure + (((tablet - threshold) * range) >> 8), INT32_MAX));
    }
};

Pencil pencil;

// The argument goes unused because the settings live in the global pencil, outside the ShapePen.
nib::ShapeMix pencil_mix(const nib::ShapePen&)
{
    return {pencil.effective_pressure(), pencil.stiffness, pencil.blur};
}

// Runs as the library goes away, giving nib the chance to let go of what the pen holds.
__attribute__((destructor)) void unload()
{
    pencil.pen.unload();
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kCrayonetteButton, kCrayonetteButtonSize},
    {RT_CURSOR, PEN_CURSOR, kCrayonetteCursor, kCrayonetteCursorSize},
    {RT_DIALOG, "CRAYONETTE_DIALOG", &kPencilDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    return nib::FillPenInfo(info, {"色鉛筆", "色鉛筆", "256色 色鉛筆(筆圧対応)", "1.05"});
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    return nib::PenMessage(pencil.pen, view, message, wparam, lparam, block);
}

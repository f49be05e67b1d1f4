// Crayonette, the colour pencil: the document's pen shape as the nib, each
// pixel painted once per stroke with ink mixed over the average of the
// pixel and its neighbours, a paper grain, and a strength that follows the
// tablet pressure; the pen shape is previewed under the pointer.
#include <algorithm>

#include "nib_engine.h"
#include "pen_values.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "shape_engine.h"

// Routes the host's pen messages to the shape engine and keeps the pencil's settings between them.
// A single Pencil object holds the engine, the five adjustable numbers and the dialog that edits
// them. Tablet packets update the engine's pressure, and the next press or drag turns the current
// numbers into a ShapeMix. The engine is loaded by the first message that needs it and released
// when the module goes. Selecting the tool opens the dialog and the tablet context, and leaving it
// closes both.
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

struct Pencil {
    nib::Engine engine;       // the stroke's source and ink, and the tablet
    int32_t pressure = 50;    // base ink strength in percent
    int32_t stiffness = 80;   // weight of each neighbour
    int32_t blur = 100;       // grain amplitude
    // The tablet's two settings live in memory only.
    int32_t range = 256;
    int32_t threshold = 80;
    // Each row points at the member it edits, and the dialog points at this array. A copied Pencil
    // would still refer to the first object's members, so the one global object is used
    // throughout.
    nib::PenValue values[5] = {{"pressure", kPressureBar, 0, 100, &pressure, false},
                               {"stiffness", kStiffnessBar, 0, 100, &stiffness, false},
                               {"blur", kBlurBar, 0, 100, &blur, false},
                               {nullptr, kRangeBar, 0, 256, &range, true},
                               {nullptr, kThresholdBar, 0, 256, &threshold, true}};
    nib::ValueDialog dialog;
    bool loaded = false;
    Pencil()
    {
        dialog.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Crayonette";
        dialog.values = values;
        dialog.count = 5;
    }
    // The pressure setting, raised by the tablet's pressure above the threshold.
    int32_t effective_pressure() const
    {
        // Widened to 64 bits so that the difference times range cannot overflow. With pressure 50,
        // threshold 80 and range 128, a tablet reading of 180 gives 50 + (100 * 128 >> 8) = 100.
        // The result is not held to 100 percent here; a reading of 280 gives 150.
        const int64_t tablet = engine.pressure;
        if (tablet <= threshold) return pressure;
        return static_cast<int32_t>(std::min<int64_t>(pressure + (((tablet - threshold) * range) >> 8), INT32_MAX));
    }
    nib::ShapeMix mix() const { return {effective_pressure(), stiffness, blur}; }
};

Pencil pencil;

bool ensure_loaded()
{
    // A failed load leaves the flag false, so the next message tries again.
    if (!pencil.loaded)
        pencil.loaded = nib::EngineLoad(&pencil.engine, pencil.dialog.registry_key) != 0;
    return pencil.loaded;
}

__attribute__((destructor)) void unload()
{
    if (pencil.loaded) nib::EngineUnload(&pencil.engine);
    pencil.loaded = false;
}

HMODULE own_module()
{
    // The lookup goes by module name and adds no reference, so there is no handle to release. It
    // depends on the module keeping this file name.
    return GetModuleHandleA("crayonette");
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
    info->flags = 0x2008;
    info->name = "色鉛筆";
    info->file_type = "色鉛筆";
    info->description = "256色 色鉛筆(筆圧対応)";
    info->version = "1.05";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    // Without an engine every message is dropped, tool selection included.
    if (!ensure_loaded()) return 0;
    ImageDocument* d = block ? block->document : nullptr;
    const bool masked = d && d->mask_key_held;
    switch (message) {
    case WM_LBUTTONDOWN:
        // mix() is evaluated anew for each press and drag, so a moved slider or a new tablet
        // reading takes effect in the middle of a stroke.
        if (d) nib::ShapePress(&pencil.engine, d, pencil.mix(), masked);
        break;
    case WM_MOUSEMOVE:
        if (!d) break;
        // The button state travels with the move message, so no drag flag is kept here that a lost
        // button-up could leave set.
        if (wparam & MK_LBUTTON)
            nib::ShapeDrag(&pencil.engine, d, pencil.mix(), masked);
        else
            nib::ShapeHover(d);
        break;
    case WM_KILLFOCUS:
        if (d) nib::PenRepaintAround(d);
        break;
    case UM_TOOL_ENTER:
        // The order matters: the values and the tablet's presence are settled before the dialog
        // that uses them is opened.
        nib::ReadValues(&pencil.dialog);
        pencil.dialog.tablet = nib::TabletPresent(&pencil.engine);
        nib::OpenValueDialog(&pencil.dialog, view, own_module(), "CRAYONETTE_DIALOG");
        nib::OpenTabletContext(&pencil.engine, view, true);
        break;
    case UM_TOOL_LEAVE:
        nib::CloseValueDialog(&pencil.dialog);
        nib::CloseTabletContext(&pencil.engine);
        // Repaints the area around the last pointer position, where the hover preview may still be
        // showing.
        if (d) nib::PenRepaintAround(d);
        break;
    case UM_DOCUMENT_CHANGED:
        // lparam is compared with this view's parent window: the tablet context is held while that
        // is the current one and given up otherwise. A repeated message does no harm, since
        // opening returns early when a context exists and closing clears it.
        if (reinterpret_cast<HWND>(lparam) == GetParent(view))
            nib::OpenTabletContext(&pencil.engine, view, false);
        else
            nib::CloseTabletContext(&pencil.engine);
        break;
    case WT_PACKET: nib::ReadPacket(&pencil.engine, wparam); break;
    default: break;
    }
    return 0;
}

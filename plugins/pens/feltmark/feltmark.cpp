// Feltmark, the sign pen: the document's pen shape as the nib, each pixel
// painted once per stroke with a fixed share of ink over the average of the
// pixel and its neighbours, and the pen shape previewed under the pointer.
// No tablet. Its settings are read at every selection and never written.
#include "nib_engine.h"
#include "pen_values.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "shape_engine.h"

// Routes the view's pen messages to press, drag and hover steps that lay the pen shape down and
// mix ink into the picture. One static object holds the engine, two percentages and the dialog
// that points at them. Each press or drag packs the current percentages into a new mix, so a
// changed value counts from the next mouse message on.
extern const unsigned char kFeltmarkButton[];
extern const unsigned kFeltmarkButtonSize;
extern const unsigned char kFeltmarkCursor[];
extern const unsigned kFeltmarkCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;
// The same ids stand in the template and in Pen::values, which ties each trackbar to its variable.
constexpr int kPaintTrackbar = 101;
constexpr int kParamTrackbar = 102;

const QlDialogItem kPenItems[] = {
    {"Static", "少ない", -1, kChild | SS_LEFT, 0, 40, 4, 30, 8},
    {"Static", "多い", -1, kChild | SS_RIGHT, 0, 100, 4, 30, 8},
    {"Static", "圧力:", -1, kChild | SS_LEFT, 0, 7, 17, 30, 8},
    {TRACKBAR_CLASSA, "", kPaintTrackbar, kBar, 0, 36, 14, 96, 14},
    {"Static", "ぼかし:", -1, kChild | SS_LEFT, 0, 7, 37, 30, 8},
    {TRACKBAR_CLASSA, "", kParamTrackbar, kBar, 0, 36, 34, 96, 14},
};

const QlDialogTemplate kPenDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                     0,
                                     6,
                                     15,
                                     140,
                                     54,
                                     "サインペン",
                                     "ＭＳ Ｐゴシック",
                                     10,
                                     QL_DIALOG_ITEMS(kPenItems),
                                     nullptr,
                                     nullptr};

// The object points into itself: values holds the addresses of paint and param, and dialog that of
// values. A copy would still point at the first object, so keep the single static instance.
struct Pen {
    nib::Engine engine;   // the stroke's source and ink; no kernels, no tablet
    int32_t paint = 100;  // share of ink in percent
    int32_t param = 80;   // weight of each neighbour
    nib::PenValue values[2] = {{"paint", kPaintTrackbar, 0, 100, &paint, false},
                               {"param", kParamTrackbar, 0, 100, &param, false}};
    nib::ValueDialog dialog;
    Pen()
    {
        dialog.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Feltmark";
        dialog.values = values;
        dialog.count = 2;
        dialog.stores = false;
    }
    // With paint 60 and param 80 a pixel gets 60 percent ink and 40 percent of an average whose
    // weights add up to 100 + 4 * 80 = 420. The last 0 turns the grain off.
    nib::ShapeMix mix() const { return {paint, param, 0}; }
};

Pen pen;

// Registers the common control classes at library load, because the dialog's trackbars cannot be
// created without them.
__attribute__((constructor)) void load()
{
    InitCommonControls();
}

__attribute__((destructor)) void unload()
{
    nib::EngineUnload(&pen.engine);
}

HMODULE own_module()
{
    return GetModuleHandleA("feltmark");
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kFeltmarkButton, kFeltmarkButtonSize},
    {RT_CURSOR, PEN_CURSOR, kFeltmarkCursor, kFeltmarkCursorSize},
    {RT_DIALOG, "PEN_DIALOG", &kPenDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    info->flags = 0x2008;
    info->name = "ｻｲﾝﾍﾟﾝ";
    info->file_type = "サインペン";
    info->description = "256色サインペン";
    info->version = "1.05";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM, PenBlock* block)
{
    // Without a block or a document d is null and masked false; the cases below test d before any
    // step that needs a document.
    ImageDocument* d = block ? block->document : nullptr;
    const bool masked = d && d->mask_key_held;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (d) nib::ShapePress(&pen.engine, d, pen.mix(), masked);
        break;
    case WM_MOUSEMOVE:
        if (!d) break;
        if (wparam & MK_LBUTTON)
            nib::ShapeDrag(&pen.engine, d, pen.mix(), masked);
        else
            nib::ShapeHover(d);
        break;
    // The preview stands in the composite only, so repainting around the pen is enough and the
    // layer stays as it is.
    case WM_KILLFOCUS:
        if (d) nib::PenRepaintAround(d);
        break;
    case UM_TOOL_ENTER:
        nib::ReadValues(&pen.dialog);
        nib::OpenValueDialog(&pen.dialog, view, own_module(), "PEN_DIALOG");
        break;
    case UM_TOOL_LEAVE:
        // The dialog closes even when there is no document; only the repaint depends on one.
        nib::CloseValueDialog(&pen.dialog);
        if (d) nib::PenRepaintAround(d);
        break;
    default: break;
    }
    return 0;
}

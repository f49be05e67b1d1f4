// Feltmark, the sign pen: the document's pen shape as the nib, each pixel
// painted once per stroke with a fixed share of ink over the average of the
// pixel and its neighbours, and the pen shape previewed under the pointer.
// No tablet. Its settings are read at every selection and never written.
#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kFeltmarkButton[];
extern const unsigned kFeltmarkButtonSize;
extern const unsigned char kFeltmarkCursor[];
extern const unsigned kFeltmarkCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;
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

nib::ShapeMix sign_mix(const nib::ShapePen& pen);

struct Pen {
    // No kernels, no tablet: the engine holds the stroke's source and ink.
    nib::ShapePen pen{.module_name = "feltmark", .dialog_name = "PEN_DIALOG", .uses_tablet = false, .mix = sign_mix};
    int32_t paint = 100;  // share of ink in percent
    int32_t param = 80;   // weight of each neighbour
    nib::PenValue values[2] = {{"paint", kPaintTrackbar, 0, 100, &paint, false},
                               {"param", kParamTrackbar, 0, 100, &param, false}};
    Pen()
    {
        pen.dialog.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Feltmark";
        pen.dialog.values = values;
        pen.dialog.count = 2;
        pen.dialog.stores = false;
    }
};

Pen sign;

nib::ShapeMix sign_mix(const nib::ShapePen&)
{
    return {sign.paint, sign.param, 0};
}

__attribute__((constructor)) void load()
{
    InitCommonControls();
}

__attribute__((destructor)) void unload()
{
    sign.pen.unload();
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
    return nib::FillPenInfo(info, {"ｻｲﾝﾍﾟﾝ", "サインペン", "256色サインペン", "1.05"});
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    return nib::PenMessage(sign.pen, view, message, wparam, lparam, block);
}

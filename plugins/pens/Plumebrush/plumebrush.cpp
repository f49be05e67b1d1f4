// Plumebrush, the brush pen: the ink pen's stroke with a 32 x 32 nib whose
// radius grows linearly with the tablet pressure up to about 15 pixels.
#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Supplies the data for one pen and leaves the behaviour to the shared nib code: a settings
// dialog, a resource table and a configured nib::InkPen. Each view message goes from _QLPen
// straight to nib::PenMessage together with that one pen object, so stroke state belongs there and
// not in this module. The resource table ties the pieces together by name.
extern const unsigned char kPlumebrushButton[];
extern const unsigned kPlumebrushButtonSize;
extern const unsigned char kPlumebrushCursor[];
extern const unsigned kPlumebrushCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;

// The trackbars take their ids from nib, whose code works with them; the labels share -1 because
// nothing needs to address them singly.
const QlDialogItem kPenItems[] = {
    {"Static", "Ink flow", -1, kChild | SS_LEFT, 0, 7, 5, 60, 8},
    {"Static", "Hidden", -1, kChild | SS_LEFT, 0, 7, 18, 28, 8},
    {TRACKBAR_CLASSA, "", nib::kFlowTrackbar, kBar, 0, 36, 15, 90, 14},
    {"Static", "Blurred", -1, kChild | SS_LEFT, 0, 128, 18, 30, 8},
    {"Static", "Brush thickness", -1, kChild | SS_LEFT, 0, 7, 34, 70, 8},
    {"Static", "Thin", -1, kChild | SS_LEFT, 0, 7, 47, 28, 8},
    {TRACKBAR_CLASSA, "", nib::kTiltTrackbar, kBar, 0, 36, 44, 90, 14},
    {"Static", "Thick", -1, kChild | SS_LEFT, 0, 128, 47, 30, 8},
    {"Static", "Pen pressure:", -1, kChild | SS_LEFT, 0, 7, 63, 60, 8},
    {TRACKBAR_CLASSA, "", nib::kPressureTrackbar, kBar, 0, 36, 73, 90, 14},
};

const QlDialogTemplate kPenDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                     0,
                                     6,
                                     15,
                                     164,
                                     92,
                                     "Brush Pen",
                                     "ＭＳ Ｐゴシック",
                                     10,
                                     QL_DIALOG_ITEMS(kPenItems),
                                     nullptr,
                                     nullptr};

// One object serves all views. Its dialog_name has to match the name in the RT_DIALOG row below,
// or the dialog cannot be looked up.
nib::InkPen pen{.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Plumebrush",
                .module_name = "plumebrush",
                .dialog_name = "PEN_DIALOG",
                .nib = nib::kWideNib,
                .clear_before_press = true};

// Runs when the module is unloaded or the process exits, without any message from the host.
__attribute__((destructor)) void unload()
{
    pen.unload();
}

}  // namespace

// The empty row ends the table, so new rows go before it.
QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kPlumebrushButton, kPlumebrushButtonSize},
    {RT_CURSOR, PEN_CURSOR, kPlumebrushCursor, kPlumebrushCursorSize},
    {RT_DIALOG, "PEN_DIALOG", &kPenDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    return nib::FillPenInfo(info, {"BrushP", "圧力で太さが変化", "筆ペン(筆圧対応)", "1.02"});
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    return nib::PenMessage(pen, view, message, wparam, lparam, block);
}

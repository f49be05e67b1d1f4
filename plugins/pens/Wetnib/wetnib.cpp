// Wetnib, the ink pen: a dip pen whose nib radius follows the tablet
// pressure, with anti-aliased edges, on the shared stroke engine.
#include "pen_shell.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Describes one pen to the shared pen code and forwards both of the host's calls to it. Each
// message that reaches _QLPen goes to nib::PenMessage with the same pen object, so what the pen
// remembers between messages lives there. The resource table supplies the button, the cursor and
// the option dialog, which is found by the name the pen object carries.
extern const unsigned char kWetnibButton[];
extern const unsigned kWetnibButtonSize;
extern const unsigned char kWetnibCursor[];
extern const unsigned kWetnibCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;

// The trackbar ids tie this layout to the engine, whose dialog code sets ranges and reads
// positions by id; a bar with another id would be ignored. The labels are not addressed, so they
// carry -1.
const QlDialogItem kPenItems[] = {
    {"Static", "Ink flow:", -1, kChild | SS_LEFT, 0, 7, 5, 60, 8},
    {"Static", "Hidden", -1, kChild | SS_LEFT, 0, 7, 18, 28, 8},
    {TRACKBAR_CLASSA, "", nib::kFlowTrackbar, kBar, 0, 36, 15, 90, 14},
    {"Static", "Blurred", -1, kChild | SS_LEFT, 0, 128, 18, 30, 8},
    {"Static", "Tilt pen:", -1, kChild | SS_LEFT, 0, 7, 34, 60, 8},
    {"Static", "Soft", -1, kChild | SS_LEFT, 0, 7, 47, 28, 8},
    {TRACKBAR_CLASSA, "", nib::kTiltTrackbar, kBar, 0, 36, 44, 90, 14},
    {"Static", "Hard", -1, kChild | SS_LEFT, 0, 128, 47, 30, 8},
    {"Static", "Pen pressure:", -1, kChild | SS_LEFT, 0, 7, 63, 60, 8},
    {TRACKBAR_CLASSA, "", nib::kPressureTrackbar, kBar, 0, 36, 73, 90, 14},
};

const QlDialogTemplate kPenDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                     0,
                                     6,
                                     15,
                                     164,
                                     92,
                                     "Fountain Pen",
                                     "ＭＳ Ｐゴシック",
                                     10,
                                     QL_DIALOG_ITEMS(kPenItems),
                                     nullptr,
                                     nullptr};

// dialog_name has to match the RT_DIALOG row of the resource table below, or the dialog cannot be
// found.
nib::InkPen pen{.registry_key = "Software\\Halvorn!\\Quillet\\Add-In\\Wetnib",
                .module_name = "wetnib",
                .dialog_name = "PEN_DIALOG",
                .mask_from_keyboard = true};

__attribute__((destructor)) void unload()
{
    // Runs when the module is unloaded or the process exits, without a call from the host.
    pen.unload();
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kWetnibButton, kWetnibButtonSize},
    {RT_CURSOR, PEN_CURSOR, kWetnibCursor, kWetnibCursorSize},
    {RT_DIALOG, "PEN_DIALOG", &kPenDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    return nib::FillPenInfo(info, {"Ftn Pen ", "圧力で太さが変化", "付けペン(筆圧対応)", "1.02"});
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    return nib::PenMessage(pen, view, message, wparam, lparam, block);
}

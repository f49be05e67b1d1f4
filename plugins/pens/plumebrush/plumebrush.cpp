// Plumebrush, the brush pen: the ink pen's stroke with a 32 x 32 nib whose
// radius grows linearly with the tablet pressure up to about 15 pixels.
#include "nib_engine.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Passes the view's messages to the shared stroke engine, set up with the wide nib. A single
// static engine serves every call and is loaded by the first message; until a load succeeds, all
// messages are answered with 0. Mouse messages drive the stroke, tablet packets go to the engine
// by a path of their own, and a document change decides whether the tablet context is open.
extern const unsigned char kPlumebrushButton[];
extern const unsigned kPlumebrushButtonSize;
extern const unsigned char kPlumebrushCursor[];
extern const unsigned kPlumebrushCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;

// The trackbar ids belong to the engine, not to this pen. The one named for tilt is offered here
// as the brush thickness, from thin to thick.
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

// The controls must fit into 164 x 92 dialog units: the right-hand labels end at 128 + 30 = 158
// and the lowest trackbar at 73 + 14 = 87.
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

nib::Engine engine;
// True only after EngineLoad has returned non-zero; both the message handler and the unloading go
// by it.
bool loaded = false;

// A success is remembered and the engine is not loaded again. A failure leaves the flag false, so
// the next message tries once more.
bool ensure_loaded()
{
    if (!loaded)
        loaded = nib::EngineLoad(&engine, "Software\\Halvorn!\\Quillet\\Add-In\\Plumebrush", nib::kWideNib) != 0;
    return loaded;
}

__attribute__((destructor)) void unload()
{
    if (loaded) nib::EngineUnload(&engine);
    loaded = false;
}

HMODULE own_module()
{
    return GetModuleHandleA("plumebrush");
}

}  // namespace

// The dialog's name here must match the string given to PenEnter, which is how the template is
// found.
QL_RESOURCE_TABLE{
    {RT_BITMAP, PEN_BUTTON, kPlumebrushButton, kPlumebrushButtonSize},
    {RT_CURSOR, PEN_CURSOR, kPlumebrushCursor, kPlumebrushCursorSize},
    {RT_DIALOG, "PEN_DIALOG", &kPenDialog, sizeof(QlDialogTemplate)},
    {},
};

int _QLGetInfo(PluginInfo* info)
{
    info->flags = 0x2008;
    info->name = "BrushP";
    info->file_type = "圧力で太さが変化";
    info->description = "筆ペン(筆圧対応)";
    info->version = "1.02";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    if (!ensure_loaded()) return 0;
    ImageDocument* d = block ? block->document : nullptr;
    const bool m_held = d && d->mask_key_held;
    switch (message) {
    // The repaint has to come before PenPress, or the stroke could pick up the pen's own traces as
    // source colour. In mask view it is left out even when the all-layers flag is set.
    case WM_LBUTTONDOWN:
        if (!d) break;
        // The composite an all-layers stroke reads shows nothing of the pen around the last point.
        if ((d->flags & DOC_ALL_LAYERS) && !(d->flags & DOC_MASK_VIEW)) nib::PenRepaintAround(d);
        nib::PenPress(&engine, d, m_held);
        break;
    case WM_MOUSEMOVE:
        // Moves without the left button do nothing, as this pen draws no hover preview.
        if (d && (wparam & MK_LBUTTON)) nib::PenDrag(&engine, d, m_held);
        break;
    case WM_KILLFOCUS:
        if (d) nib::PenRepaintAround(d);
        break;
    case UM_TOOL_ENTER: nib::PenEnter(&engine, view, own_module(), "PEN_DIALOG"); break;
    // Runs without a document too; PenLeave then receives a null d.
    case UM_TOOL_LEAVE: nib::PenLeave(&engine, d); break;
    case UM_DOCUMENT_CHANGED:
        if (reinterpret_cast<HWND>(lparam) == GetParent(view))
            nib::OpenTabletContext(&engine, view, false);
        else
            nib::CloseTabletContext(&engine);
        break;
    case WT_PACKET: nib::ReadPacket(&engine, wparam); break;
    default: break;
    }
    return 0;
}

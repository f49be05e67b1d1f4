// Wetnib, the ink pen: a dip pen whose nib radius follows the tablet
// pressure, with anti-aliased edges, on the shared stroke engine.
#include "nib_engine.h"
#include "qlwin.h"
#include "quillet_plugin.h"

// Connects the view's messages to the shared stroke engine with its default nib. The first message
// loads the engine, and nothing else is handled until that has worked. Presses and left-button
// drags then build the stroke, packets bring in the tablet data, and entering or leaving the tool
// is left to the engine along with the dialog. The mask key is read from the keyboard at every
// message.
extern const unsigned char kWetnibButton[];
extern const unsigned kWetnibButtonSize;
extern const unsigned char kWetnibCursor[];
extern const unsigned kWetnibCursorSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kBar = kChild | WS_TABSTOP | TBS_HORZ;

// Items with id -1 are plain labels that no code looks up; the three trackbars carry the engine's
// ids, through which it can reach them.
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

nib::Engine engine;
bool loaded = false;

// Loading waits for the first message instead of running at library load. While it fails, each
// further message repeats the attempt.
bool ensure_loaded()
{
    if (!loaded) loaded = nib::EngineLoad(&engine, "Software\\Halvorn!\\Quillet\\Add-In\\Wetnib") != 0;
    return loaded;
}

// The engine is released only if it was loaded, and clearing the flag keeps a second run from
// releasing it again.
__attribute__((destructor)) void unload()
{
    if (loaded) nib::EngineUnload(&engine);
    loaded = false;
}

// GetModuleHandleA adds no reference, so the handle must not be freed. The name has to be that of
// the loaded library, or the result is null.
HMODULE own_module()
{
    return GetModuleHandleA("wetnib");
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
    info->flags = 0x2008;
    info->name = "Ftn Pen ";
    info->file_type = "圧力で太さが変化";
    info->description = "付けペン(筆圧対応)";
    info->version = "1.02";
    info->credit_line = "Quillet";
    return 1;
}

LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    if (!ensure_loaded()) return 0;
    ImageDocument* d = block ? block->document : nullptr;
    // The high bit means the key is down, the low bit only its toggle state: a released key may
    // return 1, which gives false here. GetKeyState follows the message queue, so the answer fits
    // the message being handled.
    const bool m_held = (GetKeyState('M') & 0x8000) != 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (d) nib::PenPress(&engine, d, m_held);
        break;
    case WM_MOUSEMOVE:
        if (d && (wparam & MK_LBUTTON)) nib::PenDrag(&engine, d, m_held);
        break;
    case WM_KILLFOCUS:
        if (d) nib::PenRepaintAround(d);
        break;
    case UM_TOOL_ENTER: nib::PenEnter(&engine, view, own_module(), "PEN_DIALOG"); break;
    case UM_TOOL_LEAVE: nib::PenLeave(&engine, d); break;
    case UM_DOCUMENT_CHANGED:
        // lparam holds a window handle. If it is this view's parent, the tablet context is opened
        // for the view; for any other window it is closed.
        if (reinterpret_cast<HWND>(lparam) == GetParent(view))
            nib::OpenTabletContext(&engine, view, false);
        else
            nib::CloseTabletContext(&engine);
        break;
    // In Wintab, wparam of WT_PACKET is the packet's serial number, which is all ReadPacket needs
    // besides the engine.
    case WT_PACKET: nib::ReadPacket(&engine, wparam); break;
    default: break;
    }
    return 0;
}

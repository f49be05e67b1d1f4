// Control classes: registration, notifications to the parent, and the
// drawing helpers the controls share.
#include "control_face.h"

#include <atomic>
#include <mutex>

namespace ql {

// GetParent answers for child and popup windows; the owner is the fallback for an owned window
// that is neither. The result can still be null, so callers check it.
HWND notify_target(HWND control) {
    HWND parent = GetParent(control);
    return parent ? parent : GetWindow(control, GW_OWNER);
}

void notify_command(HWND control, int code) {
    HWND parent = notify_target(control);
    if (!parent) return;
    int id = GetDlgCtrlID(control);
    // Sent, not posted: the parent has finished with it when this returns, and may have destroyed
    // the control. The id and the code share wParam, so each keeps just its low 16 bits.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

// `header` may be the first member of a larger structure, which the parent reaches through the
// same pointer, so it has to stay valid for the call. The parent's answer is returned, or 0 when
// there is no one to ask; the header is filled in either way.
LRESULT notify_parent(HWND control, NMHDR* header, UINT code) {
    HWND parent = notify_target(control);
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    if (!parent) return 0;
    return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void fill_sys(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void draw_3d_frame(HDC dc, RECT r, bool sunken) {
    // Below 2 pixels the opposite edges would fall on top of each other, so nothing is drawn.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT), dark = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH tl = sunken ? dark : light, br = sunken ? light : dark;
    RECT top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
    // The order settles the shared corners: bottom and right come last and so own the bottom left
    // and top right pixels.
    FillRect(dc, &top, tl);
    FillRect(dc, &left, tl);
    FillRect(dc, &bottom, br);
    FillRect(dc, &right, br);
}

HFONT control_font(const ControlState* s) {
    if (s && s->font) return s->font;
    // A stock object needs no deleting, so callers treat both results alike: select it and later
    // restore the old font.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The message has room for just 16 bits of position, while the scroll bar knows all 32. If the low
// halves agree, the full value is used: with nTrackPos 70000 the message carries 4464, and 70000
// is returned. If they differ, the position in the message stands.
int thumb_request_pos(HWND window, int bar, WPARAM wp) {
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    if (GetScrollInfo(window, bar, &si) && static_cast<WORD>(si.nTrackPos) == HIWORD(wp)) return si.nTrackPos;
    return HIWORD(wp);
}

std::string window_text(HWND window) {
    int n = GetWindowTextLengthA(window);
    if (n <= 0) return std::string();
    // One byte extra for the terminating zero. The result is then cut to what was really copied,
    // which can be less than the length asked for beforehand.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(window, s.data(), n + 1);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

namespace {
// The drawing hooks are atomic because one thread may install them while another paints. Null
// means none installed, and the controls then do without.
std::atomic<TooltipPresenter> g_tooltips{nullptr};
std::atomic<FacePainter> g_painters[static_cast<int>(FaceKind::Count)];
std::atomic<const FaceToolkit*> g_toolkit{nullptr};

COLORREF brush_colour(HBRUSH brush, COLORREF fallback) {
    LOGBRUSH lb{};
    // Only a solid brush has one colour to report. Patterned or hatched brushes and failed lookups
    // give the fallback.
    if (brush && GetObjectA(brush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID) return lb.lbColor;
    return fallback;
}
}  // namespace

// Gathers what a painter needs to know about the control and asks the parent for colours. The
// parent runs its own code during this call and can destroy the control, so callers must check
// IsWindow before they go on.
FaceLook face_look(HWND control, HDC dc, const ControlState* s, UINT ctlcolor, int default_colour, bool focused) {
    FaceLook look;
    look.control = control;
    RECT r{};
    GetClientRect(control, &r);
    look.width = r.right - r.left;
    look.height = r.bottom - r.top;
    look.enabled = IsWindowEnabled(control) != 0;
    look.focused = focused;
    look.font = control_font(s);
    look.text = GetSysColor(COLOR_WINDOWTEXT);
    look.background = GetSysColor(default_colour);
    look.brush = GetSysColorBrush(default_colour);
    // The DC gets the defaults before the parent sees it, so a parent that returns a brush but
    // sets no text colour leaves a sensible one to read back.
    SetTextColor(dc, look.text);
    SetBkColor(dc, look.background);
    if (ctlcolor) {
        HWND parent = notify_target(control);
        HBRUSH b = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, ctlcolor, reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(control)))
                          : nullptr;
        // The brush decides: when the parent returns none, colours it may have set in the DC are
        // not taken into `look`.
        if (b) {
            look.custom_colours = true;
            look.brush = b;
            look.background = brush_colour(b, look.background);
            look.text = GetTextColor(dc);
        }
    }
    return look;
}

void set_face_painter(FaceKind kind, FacePainter painter) {
    int k = static_cast<int>(kind);
    // A kind outside the table is ignored. Storing null removes the painter and brings back the
    // built-in drawing.
    if (k >= 0 && k < static_cast<int>(FaceKind::Count)) g_painters[k].store(painter);
}

bool paint_face(FaceKind kind, HDC dc, const FaceLook& look, const void* face) {
    int k = static_cast<int>(kind);
    // An empty control also answers false, which sends the caller to its own drawing code.
    if (k < 0 || k >= static_cast<int>(FaceKind::Count) || look.width <= 0 || look.height <= 0) return false;
    // Loaded once into a local, so the pointer that is tested is also the one that is called, even
    // if another thread swaps it.
    FacePainter p = g_painters[k].load();
    return p && p(dc, look, face);
}

// Only the pointer is stored, so the toolkit must outlive its use here.
void set_face_toolkit(const FaceToolkit* toolkit) { g_toolkit.store(toolkit); }

void forget_face(HWND control) {
    if (const FaceToolkit* t = g_toolkit.load()) t->forget(control);
}

void set_tooltip_presenter(TooltipPresenter presenter) { g_tooltips.store(presenter); }

void show_tooltip(HWND control, const char* text, int x, int y) {
    if (TooltipPresenter p = g_tooltips.load()) p(control, text, x, y);
}

// Can be called any number of times and from any thread: call_once lets one call do the work and
// makes the others wait for it.
void register_control_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct Kind {
            const char* name;
            WNDPROC proc;
            UINT style;
            int background;
            LPCSTR cursor;
        };
        // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all, and the button, static and edit
        // procedures rely on it. Some names share a procedure, as the two list boxes and the two
        // rich edit classes do.
        static const Kind kinds[] = {
            {WC_BUTTONA, button_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE, IDC_ARROW},
            {WC_STATICA, static_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE, IDC_ARROW},
            {WC_EDITA, edit_proc, CS_DBLCLKS, COLOR_WINDOW, IDC_IBEAM},
            {WC_LISTBOXA, listbox_proc, CS_DBLCLKS, COLOR_WINDOW, IDC_ARROW},
            {"ComboLBox", listbox_proc, CS_DBLCLKS | CS_SAVEBITS, COLOR_WINDOW, IDC_ARROW},
            {WC_COMBOBOXA, combobox_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW, IDC_ARROW},
            {WC_SCROLLBARA, scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_SCROLLBAR, IDC_ARROW},
            {TRACKBAR_CLASSA, trackbar_proc, CS_DBLCLKS, COLOR_BTNFACE, IDC_ARROW},
            {UPDOWN_CLASSA, updown_proc, CS_DBLCLKS, COLOR_BTNFACE, IDC_ARROW},
            {STATUSCLASSNAMEA, statusbar_proc, CS_DBLCLKS, COLOR_BTNFACE, IDC_ARROW},
            {TOOLBARCLASSNAMEA, toolbar_proc, CS_DBLCLKS, COLOR_BTNFACE, IDC_ARROW},
            {WC_LISTVIEWA, listview_proc, CS_DBLCLKS, COLOR_WINDOW, IDC_ARROW},
            {RICHEDIT_CLASSA, richedit_proc, CS_DBLCLKS, COLOR_WINDOW, IDC_IBEAM},
            {RICHEDIT_CLASS10A, richedit_proc, CS_DBLCLKS, COLOR_WINDOW, IDC_IBEAM},
        };
        for (const Kind& k : kinds) {
            WNDCLASSA wc{};
            // A global class can be used by every module in the process, not just by the one that
            // registers it.
            wc.style = k.style | CS_GLOBALCLASS;
            wc.lpfnWndProc = k.proc;
            wc.cbWndExtra = kControlExtra;
            wc.hCursor = LoadCursorA(nullptr, k.cursor);
            // A class background may be a system colour index plus 1. The 1 keeps index 0,
            // COLOR_SCROLLBAR, from looking like no brush at all.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(k.background + 1));
            wc.lpszClassName = k.name;
            RegisterClassA(&wc);
        }
        WNDCLASSA dlg{};
        dlg.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
        dlg.lpfnWndProc = dialog_class_proc;
        // The dialog manager keeps its own data in these extra bytes, so a class used for dialogs
        // must reserve at least this many.
        dlg.cbWndExtra = DLGWINDOWEXTRA;
        dlg.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        dlg.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        dlg.lpszClassName = QL_DIALOG_CLASS;
        RegisterClassA(&dlg);
    });
}

namespace {
// The classes are there as soon as the layer is loaded, as on Windows.
struct RegisterAtLoad {
    RegisterAtLoad() { register_control_classes(); }
} g_register_at_load;
}  // namespace

}  // namespace ql

using namespace ql;

extern "C" {

void InitCommonControls(void) { register_control_classes(); }

void QlSetTooltipPresenter(QlTooltipPresenter presenter) { set_tooltip_presenter(presenter); }

int QlControlFaceClass(HWND control, char* name, int size) {
    // Emptied first, so the caller has a valid string even when no toolkit is installed and the
    // answer is 0.
    if (name && size > 0) name[0] = 0;
    const FaceToolkit* t = g_toolkit.load();
    return t && name && size > 0 ? t->class_name(control, name, size) : 0;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // The size tells whether the caller passed the expected structure. Which classes it asks for
    // is not looked at: all of them are registered together.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    register_control_classes();
    return TRUE;
}

}  // extern "C"

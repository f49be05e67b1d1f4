// Dialogs from templates: creation in dialog units, the default dialog
// procedure, modal loops, EndDialog, the dialog manager's keyboard and the
// dialog-item functions.
#include "control_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ql {
namespace {

// Kept in a property, so a dialog class of the program's own with just
// DLGWINDOWEXTRA extra bytes works too.
constexpr char kStateProp[] = "QlDialogState";

// Per-dialog record, reached through the window property. create_dialog allocates it and attaches
// it once the window exists, EndDialog writes the outcome into it, the modal loop polls it, and
// DefDlgProcA frees it on WM_NCDESTROY. A pointer to it must therefore be fetched again after any
// call that may destroy the dialog.
struct DialogState {
    bool modal = false;
    // Set by EndDialog. The window still exists at that point, so the modal loop can read the
    // result before destroying it.
    bool ended = false;
    INT_PTR result = 0;
    // Pixel size of the average character. Four horizontal or eight vertical dialog units make one
    // such character.
    int base_x = 6, base_y = 13;
    HFONT font = nullptr;
    bool own_font = false;
    // The button Enter presses when the focus is not on a push button. It stays IDOK unless the
    // template has a default button or DM_SETDEFID changes it.
    WORD def_id = IDOK;
    // Control that gets the focus back on WM_SETFOCUS. It may have been destroyed since, so it is
    // checked before use.
    HWND last_focus = nullptr;
};

// Null for a dead window and for a window without the property, which includes a dialog still
// inside its CreateWindowExA call. Callers have to cope with null.
DialogState* dialog_state(HWND w) {
    if (!IsWindow(w)) return nullptr;
    return static_cast<DialogState*>(GetPropA(w, kStateProp));
}

DLGPROC dialog_proc_of(HWND w) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(w, DWLP_DLGPROC)); }

// Controls of a dialog in creation (tab) order.
std::vector<HWND> dialog_order(HWND dlg) {
    // The sibling chain is walked into a list and returned reversed. Because the order comes from
    // the z-order, moving a control there also moves it in the tab order. Only direct children are
    // listed.
    std::vector<HWND> z;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) z.push_back(c);
    return std::vector<HWND>(z.rbegin(), z.rend());
}

// By the controls' own styles: the dialog itself may still be hidden.
bool can_focus(HWND c) {
    LONG st = GetWindowLongA(c, GWL_STYLE);
    return (st & static_cast<LONG>(WS_VISIBLE)) && !(st & static_cast<LONG>(WS_DISABLED));
}
LONG style_of(HWND c) { return GetWindowLongA(c, GWL_STYLE); }

// Measures the average character of a font and hands the font to the caller, who must delete it.
// The values 6 and 13 stay in place when the DC, the font or a measurement fails, so the results
// can be used in every case.
void base_units_of(const char* face, int points, int* bx, int* by, HFONT* font) {
    *bx = 6;
    *by = 13;
    *font = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    // Points to pixels at 96 dpi, rounded; the negative sign asks for character height rather than
    // cell height. For 8 points this is -(768 + 36) / 72 = -11.
    int height = points > 0 ? -(points * 96 + 36) / 72 : -12;
    HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face && *face ? face : "MS Shell Dlg");
    if (f) {
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm{};
        SIZE ext{};
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        if (GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) *by = tm.tmHeight;
        // Average width over the 52 letters, rounded to the nearest pixel: an extent of 312 gives
        // 312 / 26 = 12, then (12 + 1) / 2 = 6.
        if (GetTextExtentPointA(dc, kLetters, 52, &ext) && ext.cx > 0) *bx = (ext.cx / 26 + 1) / 2;
        // The font outlives this DC, so it is deselected before the DC is deleted.
        SelectObject(dc, old);
        *font = f;
    }
    DeleteDC(dc);
}

// Runs the program's dialog procedure and separates "was it handled" from "what is the answer".
// For ordinary messages the return value is just a yes or no, and the answer is what the procedure
// left in DWLP_MSGRESULT.
LRESULT call_dialog_proc(HWND w, UINT m, WPARAM wp, LPARAM lp, bool* handled) {
    DLGPROC proc = dialog_proc_of(w);
    *handled = false;
    // Messages sent during window creation arrive before the procedure is stored and go straight
    // to the default handling.
    if (!proc) return 0;
    // Cleared first, so that a procedure which returns nonzero without setting a result does not
    // hand back the answer to an earlier message.
    SetWindowLongPtrA(w, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(w, m, wp, lp);
    // The procedure may have destroyed the dialog. Reporting the message as handled keeps
    // DefDlgProcA from working on a dead window.
    if (!IsWindow(w)) {
        *handled = true;
        return r;
    }
    // These answers are the procedure's own return value, as on Windows.
    switch (m) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
    case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
        *handled = r != 0;
        return r;
    default: break;
    }
    *handled = r != 0;
    return GetWindowLongPtrA(w, DWLP_MSGRESULT);
}

HWND first_tab_stop(HWND dlg) {
    for (HWND c : dialog_order(dlg))
        if ((style_of(c) & WS_TABSTOP) && can_focus(c)) return c;
    return nullptr;
}

// Moves the focus and records it for the next WM_SETFOCUS. The state is looked up after the calls
// because focus messages run program code that may destroy the dialog.
void set_dialog_focus(HWND dlg, HWND c) {
    if (!c) return;
    SetFocus(c);
    // An edit field gets its whole text selected when tabbed into.
    if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(c, EM_SETSEL, 0, -1);
    if (DialogState* s = dialog_state(dlg)) s->last_focus = c;
}

// Owners are top-level windows, so a child control passed as parent is replaced by its root
// window.
HWND owner_top(HWND parent) { return parent ? GetAncestor(parent, GA_ROOT) : nullptr; }

// Shared by the modal and modeless entry points. It builds the hidden window, attaches state,
// procedure and font, creates the controls, then sends WM_INITDIALOG. A null return means that no
// dialog is left, either because creation failed or because the procedure destroyed it during
// initialisation.
HWND create_dialog(HINSTANCE instance, const QlDialogTemplate* t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    if (!t || t->item_count < 0 || (t->item_count > 0 && !t->items)) return nullptr;
    register_control_classes();
    auto* state = new (std::nothrow) DialogState;
    if (!state) return nullptr;
    state->modal = modal;
    base_units_of(t->font_face, t->font_points, &state->base_x, &state->base_y, &state->font);
    state->own_font = state->font != nullptr;
    // Dialog units to pixels, rounded. With a 6 by 13 base, 50 units across are (300 + 2) / 4 = 75
    // pixels and 14 units down are (182 + 4) / 8 = 23. MapDialogRect must round the same way, or
    // mapped rectangles would not line up with the controls.
    auto px = [&](int du) { return (du * state->base_x + 2) / 4; };
    auto py = [&](int du) { return (du * state->base_y + 4) / 8; };

    // Visibility is held back until the controls exist and WM_INITDIALOG has run, so a half-built
    // dialog is not shown.
    DWORD style = t->style & ~static_cast<DWORD>(WS_VISIBLE);
    bool child = (style & WS_CHILD) != 0;
    RECT r{0, 0, px(t->cx), py(t->cy)};
    HMENU menu = (!child && t->menu) ? LoadMenuA(instance, t->menu) : nullptr;
    // The template gives the client size; this grows it by frame, caption and menu bar to the
    // outer size CreateWindowExA expects.
    AdjustWindowRectEx(&r, style, menu != nullptr, t->ex_style);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = px(t->x), y = py(t->y);
    if (!child) {
        // Placed relative to the owner's client area (centred with DS_CENTER).
        RECT base{};
        GetWindowRect(GetDesktopWindow(), &base);
        HWND top = owner_top(parent);
        if (top && !(t->style & DS_ABSALIGN)) GetWindowRect(top, &base);
        // A position of 0, 0 counts as "not given" and is centred as well, over the owner if there
        // is one and otherwise over the desktop.
        if ((t->style & DS_CENTER) || (t->x == 0 && t->y == 0)) {
            x = base.left + (base.right - base.left - w) / 2;
            y = base.top + (base.bottom - base.top - h) / 2;
        } else if (!(t->style & DS_ABSALIGN)) {
            x += base.left;
            y += base.top;
        }
    }
    const char* cls = t->class_name ? t->class_name : QL_DIALOG_CLASS;
    HWND dlg = CreateWindowExA(t->ex_style | WS_EX_CONTROLPARENT, cls, t->title ? t->title : "", style, x, y, w, h,
                               parent, child ? nullptr : menu, instance, nullptr);
    // The state is not attached yet, so nothing else would free it, its font or the menu.
    if (!dlg) {
        if (state->own_font) DeleteObject(state->font);
        delete state;
        if (menu) DestroyMenu(menu);
        return nullptr;
    }
    if (!SetPropA(dlg, kStateProp, state)) {
        DestroyWindow(dlg);
        if (state->own_font) DeleteObject(state->font);
        delete state;
        return nullptr;
    }
    // Stored before any control is created, so the procedure already receives the messages
    // controls send to their parent.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (state->font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    for (int i = 0; i < t->item_count; ++i) {
        const QlDialogItem& it = t->items[i];
        if (!it.class_name) continue;
        // For a child window the menu argument carries the control id, which GetDlgItem searches
        // for later.
        HWND c = CreateWindowExA(it.ex_style | WS_EX_NOPARENTNOTIFY, it.class_name, it.text ? it.text : "",
                                 it.style | WS_CHILD, px(it.x), py(it.y), px(it.cx), py(it.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), instance, nullptr);
        if (!c) {
            if (!(t->style & 0x0010 /* DS_NOFAILCREATE */)) {
                // From here on the state belongs to the window: destroying it reaches WM_NCDESTROY
                // in DefDlgProcA, which frees state and font. Deleting them here too would be a
                // double free.
                DestroyWindow(dlg);
                return nullptr;
            }
            continue;
        }
        if (state->font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        // The low four style bits hold the button type. If several items are default buttons, the
        // last one wins.
        if ((it.style & 0xF) == BS_DEFPUSHBUTTON && std::strcmp(it.class_name, WC_BUTTONA) == 0) state->def_id = static_cast<WORD>(it.id);
    }
    HWND focus = first_tab_stop(dlg);
    bool handled = false;
    // Sent after all controls exist, so the procedure can fill them. It is told which control is
    // about to get the focus, and returns nonzero to accept that or zero when it has set the focus
    // itself.
    LRESULT r_init = call_dialog_proc(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param, &handled);
    if (!IsWindow(dlg)) return nullptr;
    if (r_init && focus) set_dialog_focus(dlg, focus);
    // A modal dialog is shown by DialogBoxIndirectParamA instead, after its owner has been
    // disabled.
    if ((t->style & WS_VISIBLE) && !modal && IsWindow(dlg)) ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : nullptr;
}

const QlDialogTemplate* find_template(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    if (!res) return nullptr;
    // The resource holds a QlDialogTemplate structure itself, so anything shorter cannot be read
    // as one. The result points into the resource and is not a copy.
    if (SizeofResource(instance, res) < sizeof(QlDialogTemplate)) return nullptr;
    return static_cast<const QlDialogTemplate*>(LockResource(LoadResource(instance, res)));
}

// A disabled button beeps and sends nothing. An id without a control is still sent, with a null
// handle, so Enter can reach the procedure as IDOK in a dialog that has no such button.
void press_button(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    if (c && !IsWindowEnabled(c)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
}

}  // namespace

LRESULT CALLBACK dialog_class_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcA(w, m, wp, lp); }

}  // namespace ql

using namespace ql;

extern "C" {

// The procedure gets each message first; what it leaves unhandled gets the dialog default. The
// state is fetched after that call, since the procedure may have changed the dialog.
LRESULT DefDlgProcA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    bool handled = false;
    LRESULT r = call_dialog_proc(w, m, wp, lp, &handled);
    if (handled) return r;
    DialogState* s = dialog_state(w);
    switch (m) {
    case WM_CLOSE:
        // Closing becomes a posted Cancel command, so the procedure decides whether the dialog
        // ends. Nothing is destroyed here.
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
        return 0;
    case DM_GETDEFID: return s ? MAKELONG(s->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
        if (!s) return FALSE;
        HWND old = GetDlgItem(w, s->def_id), now = GetDlgItem(w, static_cast<int>(wp));
        // The old default button loses its heavy border before the new one gets it. The dialog
        // codes are asked first, so controls that are not push buttons keep their style.
        if (old && (SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (now && (SendMessageA(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        s->def_id = static_cast<WORD>(wp);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        // With a nonzero lParam, wParam is the control itself; otherwise it is a direction,
        // nonzero for backwards.
        HWND to = lp ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(w, GetFocus(), wp != 0);
        set_dialog_focus(w, to);
        return 0;
    }
    case WM_SETFOCUS:
        if (s && s->last_focus && IsWindow(s->last_focus) && IsChild(w, s->last_focus)) SetFocus(s->last_focus);
        else if (HWND f = first_tab_stop(w)) SetFocus(f);
        return 0;
    case WM_SETFONT:
        return 0;
    case WM_GETFONT: return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_NCDESTROY:
        if (s) {
            // The property goes before the record it points to, so a later dialog_state call finds
            // null and not freed memory.
            RemovePropA(w, kStateProp);
            if (s->own_font) DeleteObject(s->font);
            delete s;
        }
        return DefWindowProcA(w, m, wp, lp);
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    return create_dialog(instance, tmpl, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const QlDialogTemplate* t = find_template(instance, name);
    if (!t) {
        SetLastError(1812);  // the resource is not there
        return nullptr;
    }
    return create_dialog(instance, t, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
    HWND owner = owner_top(parent);
    HWND dlg = create_dialog(instance, tmpl, owner, proc, param, true);
    if (!dlg) return -1;
    DialogState* s = dialog_state(dlg);
    // Remembered before disabling, so an owner that was already disabled, for example by an outer
    // dialog, is left that way afterwards.
    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    // EndDialog may already have been called in WM_INITDIALOG. The dialog is then not shown and
    // its result is returned directly.
    if (s && !s->ended) {
        // A modal dialog disables its owner while it runs.
        if (owner_was_enabled) EnableWindow(owner, FALSE);
        ShowWindow(dlg, SW_SHOW);
        MSG msg;
        // Window and state are checked on each turn because a dispatched message can destroy the
        // dialog.
        while (IsWindow(dlg) && (s = dialog_state(dlg)) && !s->ended) {
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // WM_QUIT was meant for the program's main loop, so it is posted again after
                // ending this one.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!IsDialogMessageA(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    INT_PTR result = -1;
    // A dialog that was destroyed without EndDialog gives -1; one interrupted by WM_QUIT gives
    // IDCANCEL.
    if (IsWindow(dlg) && (s = dialog_state(dlg))) result = s->ended ? s->result : IDCANCEL;
    // Done before the dialog is destroyed: a disabled owner could not take the activation, and
    // another program's window might come forward.
    if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const QlDialogTemplate* t = find_template(instance, name);
    if (!t) {
        SetLastError(1812);
        return -1;
    }
    return DialogBoxIndirectParamA(instance, t, parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = dialog_state(dialog);
    if (!s) return FALSE;
    // Marks and hides, but does not destroy. A modal loop destroys its dialog when it sees the
    // flag; a modeless dialog stays alive until its program destroys it.
    s->ended = true;
    s->result = result;
    ShowWindow(dialog, SW_HIDE);
    PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> order = dialog_order(dialog);
    if (order.empty()) return nullptr;
    size_t n = order.size();
    size_t at = n;
    for (size_t i = 0; i < n; ++i)
        if (order[i] == control) at = i;
    for (size_t k = 1; k <= n; ++k) {
        // Walks the ring of controls from the neighbour onwards. With n = 4, forwards from index 3
        // gives (3 + 1) % 4 = 0 and backwards from 0 gives (0 + 4 - 1) % 4 = 3. A control not in
        // the list starts at the first or last entry. At k = n the search is back at the control
        // itself.
        size_t i = at == n ? (previous ? n - k : k - 1) : (previous ? (at + n - k) % n : (at + k) % n);
        HWND c = order[i];
        if ((style_of(c) & WS_TABSTOP) && can_focus(c)) return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> order = dialog_order(dialog);
    size_t n = order.size(), at = n;
    for (size_t i = 0; i < n; ++i)
        if (order[i] == control) at = i;
    if (at == n) return nullptr;
    // A group starts at a WS_GROUP control and runs up to the next one. With WS_GROUP at 2 and 5,
    // index 4 belongs to 2..4; the next item after 4 is 2 + (2 + 1) % 3 = 2, so arrows wrap inside
    // the group.
    size_t first = at, last = at;
    while (first > 0 && !(style_of(order[first]) & WS_GROUP)) --first;
    while (last + 1 < n && !(style_of(order[last + 1]) & WS_GROUP)) ++last;
    size_t size = last - first + 1;
    for (size_t k = 1; k < size; ++k) {
        size_t i = first + (previous ? (at - first + size - k) % size : (at - first + k) % size);
        if (can_focus(order[i])) return order[i];
    }
    return control;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!msg || !IsWindow(dialog)) return FALSE;
    // Messages for other windows are left to the caller's loop. For the rest TRUE is returned, and
    // the caller must not dispatch them again.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    HWND focus = GetFocus();
    if (focus && focus != dialog && !IsChild(dialog, focus)) focus = nullptr;
    // The focused control is asked which keys it wants for itself; the answer decides whether Tab,
    // arrows and Enter navigate or are delivered to it.
    LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTMESSAGE)) {
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            set_dialog_focus(dialog, GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0));
            return TRUE;
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
            if ((code & DLGC_WANTARROWS) || !focus) break;
            HWND to = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (to && to != focus) {
                SetFocus(to);
                // Moving onto a radio button of the group chooses it.
                if (SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(to, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            int id = IDOK;
            // A focused push button takes Enter itself, ahead of the dialog's default button.
            if (focus && (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON)) id = GetDlgCtrlID(focus);
            else {
                LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
            }
            press_button(dialog, id);
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return TRUE;
        default: break;
        }
    }
    if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) {
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;
    }
    // Reached by controls that want characters but not tabs: tab and escape are swallowed, while a
    // carriage return is delivered.
    if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == 27) && !(code & (DLGC_WANTMESSAGE | DLGC_WANTTAB)))
        return TRUE;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* s = dialog_state(dialog);
    if (!s || !rect) return FALSE;
    rect->left = (rect->left * s->base_x + 2) / 4;
    rect->right = (rect->right * s->base_x + 2) / 4;
    rect->top = (rect->top * s->base_y + 4) / 8;
    rect->bottom = (rect->bottom * s->base_y + 4) / 8;
    return TRUE;
}

LONG GetDialogBaseUnits(void) {
    int bx, by;
    HFONT f;
    // The font was created just for measuring and belongs to this function, which deletes it. The
    // horizontal unit goes in the low word.
    base_units_of(nullptr, 8, &bx, &by, &f);
    if (f) DeleteObject(f);
    return MAKELONG(bx, by);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so a missing control leaves an empty string in the buffer.
    buffer[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(GetWindowTextA(c, buffer, size)) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    if (translated) *translated = FALSE;
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    char buf[64];
    GetWindowTextA(c, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || (!is_signed && *p == '-')) return 0;
    errno = 0;
    char* end = nullptr;
    // Parsed in 64 bits so that both 32-bit ranges can be checked afterwards. " 42 " gives 42,
    // "42x" is refused, and 4294967295 passes as unsigned but not as signed. Failures return 0, so
    // a real 0 can be told apart only by translated.
    long long v = std::strtoll(p, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (!end || end == p || *end || errno) return 0;
    if (is_signed ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX)) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // otherwise.
    std::string t = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, t.c_str());
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    if (first > last) return FALSE;
    for (HWND c : dialog_order(dialog)) {
        int id = GetDlgCtrlID(c);
        // Both ends of the id range are included. A check id outside it clears the whole range.
        if (id >= first && id <= last) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageA(c, message, wparam, lparam) : 0;
}

}  // extern "C"

// Buttons (push, default, check, three-state, radio, group box, owner-drawn)
// and statics (text, bitmap, frames, owner-drawn).
#include "control_face.h"

namespace ql {
namespace {

// What buttons and statics do alike: the font, a new text or enabled
// state repainted, the background left to the painting.
LRESULT text_control_message(HWND w, ControlState* s, UINT m, WPARAM wp, LPARAM lp) {
    // The shared tail of button_proc and static_proc: both hand over just the five messages listed
    // here, so the default branch matters only if another message is routed in.
    switch (m) {
    case WM_SETFONT:
        // Only the handle is kept, so the font must stay alive while the control uses it. A null
        // handle is fine: control_font then falls back to the stock GUI font.
        s->font = reinterpret_cast<HFONT>(wp);
        if (lp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        // The text lives with DefWindowProcA, not in the control state. The paint functions read
        // it back through window_text, so the store must succeed here for the new caption to show.
        LRESULT r = DefWindowProcA(w, m, wp, lp);
        InvalidateRect(w, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    // Nonzero tells the system that the background is dealt with. The paint functions fill the
    // client area themselves, so erasing here as well would only add flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}


// State of one button window. `pushed` is whether it looks pressed now, and `tracking` marks a
// mouse press that holds the capture. A button that is pushed but not tracking was pressed with
// the space bar or through BM_SETSTATE.
struct ButtonState : ControlState {
    // Holds 0, 1 or 2 (unchecked, checked, indeterminate). BM_SETCHECK is the one place that
    // writes it, and it keeps other values out.
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool tracking = false;
    // Borrowed from whoever sent BM_SETIMAGE. It is not deleted here, and the next BM_SETIMAGE
    // returns it to its sender.
    HANDLE image = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so compare it with == and do not
// test single bits. It is read from the window each time, so a BM_SETSTYLE takes effect with the
// next message.
UINT button_type(HWND w) { return static_cast<UINT>(GetWindowLongA(w, GWL_STYLE)) & BS_TYPEMASK; }

// Both predicates cover the auto kinds and the manual ones. What sets the two apart is
// click_effect, where only the auto kinds change their own check.
bool is_radio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool is_check(UINT t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

// The auto radio buttons of this one's group: from the previous WS_GROUP
// sibling up to (not including) the next one.
std::vector<HWND> radio_group(HWND button) {
    // Stays empty when the button has no parent or is not found among the children, so
    // click_effect then has no other button to clear.
    std::vector<HWND> out;
    HWND parent = GetParent(button);
    if (!parent) return out;
    std::vector<HWND> all;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
    // Children are kept topmost first; the dialog order is creation order.
    std::vector<HWND> order(all.rbegin(), all.rend());
    size_t at = 0;
    while (at < order.size() && order[at] != button) ++at;
    if (at == order.size()) return out;
    // Walks back to the nearest WS_GROUP, or to the first child when none has it. With children A
    // (WS_GROUP), B, C (WS_GROUP) and B clicked, `at` is 1, `first` becomes 0, and the loop below
    // looks at A and B and stops at C.
    size_t first = at;
    while (first > 0 && !(GetWindowLongA(order[first], GWL_STYLE) & WS_GROUP)) --first;
    for (size_t i = first; i < order.size(); ++i) {
        // The first child is exempt because its own WS_GROUP opens this group; without `i > first`
        // the loop would end before collecting anything.
        if (i > first && (GetWindowLongA(order[i], GWL_STYLE) & WS_GROUP)) break;
        // Asking for the dialog code skips labels and other controls in the group. Manual radio
        // buttons give the same answer as auto ones, which is why click_effect checks the type
        // again.
        if (SendMessageA(order[i], WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) out.push_back(order[i]);
    }
    return out;
}

// What a click does before BN_CLICKED: the auto kinds change their check.
void click_effect(HWND w, ButtonState* s) {
    // Changes go through BM_SETCHECK and not straight into s->check, so that the range check, the
    // repaint and the tab stop update in button_proc happen for clicks too.
    switch (button_type(w)) {
    case BS_AUTOCHECKBOX: SendMessageA(w, BM_SETCHECK, s->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    // Cycles unchecked, checked, indeterminate: 0 gives 1, 1 gives 2, and 2 gives 3 % 3 = 0.
    case BS_AUTO3STATE: SendMessageA(w, BM_SETCHECK, (s->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
        // The others are cleared before this one is set, so at no point do two auto buttons of the
        // group show as checked because of this click.
        for (HWND other : radio_group(w))
            if (other != w && button_type(other) == BS_AUTORADIOBUTTON) SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
        break;
    // Push buttons and the manual check and radio kinds keep their state; their parent may change
    // it when it gets BN_CLICKED.
    default: break;
    }
}

// Tries three ways in turn: the parent draws an owner-drawn button, else a registered face painter
// draws it, else the plain GDI code below does. Once BeginPaint has given a DC, each way out must
// call EndPaint, or the window stays invalid and WM_PAINT keeps coming.
void paint_button(HWND w, ButtonState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    UINT type = button_type(w);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    bool enabled = IsWindowEnabled(w) != 0;
    // Handled before face_look, so an owner-drawn button sends no WM_CTLCOLORBTN and gets no
    // background fill: its parent is responsible for every pixel.
    if (type == BS_OWNERDRAW) {
        // Lives on the stack and is sent synchronously, so the pointer and the DC in it are good
        // only until the parent's handler returns.
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = w;
        di.hDC = dc;
        di.rcItem = r;
        HWND parent = notify_target(w);
        if (parent) SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        EndPaint(w, &ps);
        return;
    }
    FaceLook look = face_look(w, dc, s, WM_CTLCOLORBTN, COLOR_BTNFACE, s->focused);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    std::string text = window_text(w);
    ButtonFace face;
    // The order decides the kind. A push-like check box still counts as Check, with push_like
    // telling the painter of the difference, and any type not named here ends up as Push.
    face.kind = type == BS_GROUPBOX ? ButtonFace::Group
                : is_check(type)    ? ButtonFace::Check
                : is_radio(type)    ? ButtonFace::Radio
                                    : ButtonFace::Push;
    face.default_button = type == BS_DEFPUSHBUTTON;
    face.pushed = s->pushed;
    face.check = s->check;
    face.left_text = (style & BS_LEFTTEXT) != 0;
    face.push_like = (style & BS_PUSHLIKE) != 0;
    face.flat = (style & BS_FLAT) != 0;
    face.text = text;
    // A stored image is passed on only while the style asks for one. If both BS_BITMAP and BS_ICON
    // are set, the next line lets the icon win.
    face.image = (style & (BS_BITMAP | BS_ICON)) ? s->image : nullptr;
    face.image_type = (style & BS_ICON) ? IMAGE_ICON : IMAGE_BITMAP;
    // True means that the painter has drawn the whole button. False covers both no painter and a
    // painter that declined, and drawing goes on below.
    if (paint_face(FaceKind::Button, dc, look, &face)) {
        EndPaint(w, &ps);
        return;
    }
    // Either the parent's brush or a system one, so it must not be deleted here.
    HBRUSH bg = look.brush;
    FillRect(dc, &r, bg);
    // The previous font goes back at the end, since a DC should not be released with the control's
    // font still selected into it.
    HGDIOBJ old_font = SelectObject(dc, control_font(s));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    if (type == BS_GROUPBOX) {
        // The frame starts 6 pixels down so that its top line runs behind the middle of the
        // caption: a box 60 high is framed from 6 to 60.
        RECT frame{r.left, r.top + 6, r.right, r.bottom};
        draw_3d_frame(dc, frame, true);
        // A second frame one pixel further in with the opposite shading turns the sunken edge into
        // an etched groove.
        InflateRect(&frame, -1, -1);
        draw_3d_frame(dc, frame, false);
        SIZE ext{};
        GetTextExtentPointA(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        // Leaves 2 pixels on both sides of the text. A caption 40 wide clears 8 to 52, and the
        // text drawn from 10 ends at 50.
        RECT label{r.left + 8, r.top, r.left + 12 + ext.cx, r.top + ext.cy};
        // Without a caption the frame stays unbroken. With one, the fill has to follow the frame,
        // because it cuts the gap in the line that the text sits in.
        if (!text.empty()) {
            FillRect(dc, &label, bg);
            TextOutA(dc, r.left + 10, r.top, text.c_str(), static_cast<int>(text.size()));
        }
    } else if (is_check(type) || is_radio(type)) {
        int box = 13;
        // Centres the box on the height: in a control 25 high, (25 - 13) / 2 puts it at 6.
        int top = r.top + (r.bottom - r.top - box) / 2;
        bool left_text = (style & BS_LEFTTEXT) != 0;
        // BS_LEFTTEXT moves the box to the right edge, so in a control 100 wide it covers 87 to
        // 100 in place of 0 to 13.
        RECT b{left_text ? r.right - box : r.left, top, (left_text ? r.right - box : r.left) + box, top + box};
        FillRect(dc, &b, GetSysColorBrush(COLOR_WINDOW));
        draw_3d_frame(dc, b, true);
        if (s->check) {
            // Three pixels off each side of the 13 pixel box leave a 7 by 7 mark, filled grey for
            // the indeterminate state.
            RECT mark{b.left + 3, b.top + 3, b.right - 3, b.bottom - 3};
            FillRect(dc, &mark, GetSysColorBrush(s->check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        }
        // Text and box keep 4 pixels apart on either side: at a width of 100 the text gets 17 to
        // 100, or 0 to 83 with BS_LEFTTEXT.
        RECT t{left_text ? r.left : b.right + 4, r.top, left_text ? b.left - 4 : r.right, r.bottom};
        DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    } else {
        bool is_default = type == BS_DEFPUSHBUTTON;
        RECT face = r;
        // The default button has a dark outline, and the face shrinks by one pixel so that the
        // raised edge is drawn inside it and not over it.
        if (is_default) {
            FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&face, -1, -1);
        }
        bool down = s->pushed || ((style & BS_PUSHLIKE) && s->check);
        draw_3d_frame(dc, face, down);
        RECT t = face;
        // The label moves one pixel right and down with a pressed face; `face` itself stays put,
        // as the focus rectangle is measured from it.
        if (down) OffsetRect(&t, 1, 1);
        if (s->image && (style & BS_BITMAP)) {
            BITMAP bm{};
            // Fails for a handle that is not a valid bitmap; the face then stays blank, without
            // falling back to the text.
            if (GetObjectA(s->image, sizeof bm, &bm)) {
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(mem, s->image);
                // Centred on the label area. A bitmap wider than that area starts left of it: 80
                // wide with a 100 wide bitmap gives an offset of -10.
                BitBlt(dc, t.left + (t.right - t.left - bm.bmWidth) / 2, t.top + (t.bottom - t.top - bm.bmHeight) / 2,
                       bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                // The bitmap has to leave the memory DC before that is deleted; it belongs to the
                // caller and will be selected again at the next paint.
                SelectObject(mem, old);
                DeleteDC(mem);
            }
        } else {
            DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        // DrawFocusRect inverts what is under it, so drawing it twice would remove it. The fresh
        // background filled above makes once per paint correct.
        if (s->focused) {
            RECT f = face;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, old_font);
    EndPaint(w, &ps);
}

}  // namespace

// All input ends in the same two steps, click_effect and then notify_command, whether it came from
// the mouse, the space bar or BM_CLICK. Type and style are read once per message, so a handler
// that changes the style must not rely on these locals afterwards.
LRESULT CALLBACK button_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ButtonState* s = control_attach<ButtonState>(w, m);
    // Without state there is nothing to work on: FALSE for WM_NCCREATE makes the creation fail,
    // and other messages get the default treatment.
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    UINT type = button_type(w);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    switch (m) {
    case WM_GETDLGCODE:
        // The dialog manager uses these codes to find the default button, move that role between
        // push buttons, and step through radio buttons with the arrow keys. Check boxes match none
        // of the tests and report plain DLGC_BUTTON.
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        if (is_radio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    case WM_NCHITTEST:
        // Lets mouse input pass to the sibling windows under the group box; otherwise the box
        // could swallow clicks meant for the controls it surrounds.
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        return HTCLIENT;
    case BM_GETCHECK: return (is_check(type) || is_radio(type)) ? s->check : 0;
    case BM_SETCHECK: {
        UINT v = static_cast<UINT>(wp);
        // Out-of-range values count as checked, and so does indeterminate on a two-state kind: 5
        // becomes 1, and 2 sent to a BS_AUTOCHECKBOX also becomes 1.
        if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)) v = BST_CHECKED;
        if (!is_check(type) && !is_radio(type) && !(style & BS_PUSHLIKE)) return 0;
        // Setting the value it already has causes no repaint, so clearing a whole radio group
        // redraws only the button that was checked.
        if (s->check != v) {
            s->check = v;
            InvalidateRect(w, nullptr, FALSE);
        }
        // A checked radio button becomes a tab stop, as the dialog manager expects.
        if (type == BS_AUTORADIOBUTTON) {
            LONG st = GetWindowLongA(w, GWL_STYLE);
            LONG want = v ? (st | static_cast<LONG>(WS_TABSTOP)) : (st & ~static_cast<LONG>(WS_TABSTOP));
            // The comparison avoids the style change messages that SetWindowLongA sends even when
            // nothing differs.
            if (want != st) SetWindowLongA(w, GWL_STYLE, want);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The parts use separate bits, with the check in the lowest two: a checked, pressed and
        // focused button gives 1 | 4 | 8 = 13.
        return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        s->pushed = wp != 0;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case BM_SETSTYLE:
        // Replaces just the low 16 bits, where the button styles are. The high half holds window
        // styles such as WS_VISIBLE, WS_CHILD and WS_TABSTOP and must survive.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (wp & 0xFFFFu)));
        if (lp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        if (!IsWindowEnabled(w)) return 0;
        // The check changes first so that the parent reads the new state while handling
        // BN_CLICKED. The notification comes last because that handler may destroy the button,
        // after which `s` must not be used.
        click_effect(w, s);
        notify_command(w, BN_CLICKED);
        return 0;
    case BM_SETIMAGE: {
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(lp);
        InvalidateRect(w, nullptr, FALSE);
        // Hands the old image back, and with it the duty to delete it.
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_ERASEBKGND: return text_control_message(w, s, m, wp, lp);
    case WM_PAINT: paint_button(w, s); return 0;
    case WM_LBUTTONDBLCLK:
        // These kinds report the double click and do not go down again. For the rest the second
        // press counts as an ordinary one, so two quick clicks on a check box toggle it twice.
        if (type == BS_OWNERDRAW || is_radio(type) || (style & BS_NOTIFY)) {
            notify_command(w, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) return 0;
        SetFocus(w);
        // With the capture, moves and the release arrive even when the pointer has left the
        // button; without it a release outside would leave the button stuck down.
        SetCapture(w);
        s->tracking = true;
        s->pushed = true;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (s->tracking) {
            RECT r;
            GetClientRect(w, &r);
            // Captured coordinates can be negative to the left of or above the button, so they
            // need the signed GET_X_LPARAM and GET_Y_LPARAM, not LOWORD and HIWORD.
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != 0;
            // Dragging out raises the button and dragging back in lowers it again. Since
            // WM_LBUTTONUP takes `pushed` as its answer, letting go outside cancels the click.
            if (inside != s->pushed) {
                s->pushed = inside;
                InvalidateRect(w, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!s->tracking) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this same procedure;
        // that handler must see the press as finished and leave it alone.
        s->tracking = false;
        bool clicked = s->pushed;
        s->pushed = false;
        ReleaseCapture();
        InvalidateRect(w, nullptr, FALSE);
        if (clicked) {
            click_effect(w, s);
            notify_command(w, BN_CLICKED);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture in mid-press, so the press is dropped without a click.
        if (s->tracking && reinterpret_cast<HWND>(lp) != w) {
            s->tracking = false;
            s->pushed = false;
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_KEYDOWN:
        // Holding the key repeats WM_KEYDOWN; testing `pushed` keeps the repeats from causing
        // repaints.
        if (wp == VK_SPACE && !s->pushed) {
            s->pushed = true;
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_KEYUP:
        // The click happens on release, and only if the button is still down: losing the focus in
        // between has cleared `pushed` and so cancels it.
        if (wp == VK_SPACE && s->pushed) {
            s->pushed = false;
            InvalidateRect(w, nullptr, FALSE);
            click_effect(w, s);
            notify_command(w, BN_CLICKED);
        }
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(w, nullptr, FALSE);
        if (style & BS_NOTIFY) notify_command(w, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Only a press from the keyboard is dropped here, since its WM_KEYUP will go to another
        // window. A mouse press still holds the capture and ends through the mouse messages.
        if (s->pushed && !s->tracking) s->pushed = false;
        InvalidateRect(w, nullptr, FALSE);
        if (style & BS_NOTIFY) notify_command(w, BN_KILLFOCUS);
        return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// ---- Static ----------------------------------------------------------------

namespace {

// State of one static. `image_type` says what the handle is, and the handle is borrowed just as a
// button's is.
struct StaticState : ControlState {
    HANDLE image = nullptr;
    UINT image_type = IMAGE_BITMAP;
};

// Follows the same three ways as paint_button: owner-drawn by the parent, then a registered
// painter, then GDI. The style is translated into a StaticFace first, and the GDI part reads the
// style again, so a new static type needs an entry in both switches.
void paint_static(HWND w, StaticState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    UINT type = style & SS_TYPEMASK;
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_STATIC;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
        di.itemAction = ODA_DRAWENTIRE;
        di.hwndItem = w;
        di.hDC = dc;
        di.rcItem = r;
        if (HWND parent = notify_target(w)) SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        EndPaint(w, &ps);
        return;
    }
    FaceLook look = face_look(w, dc, s, WM_CTLCOLORSTATIC, COLOR_BTNFACE, false);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    StaticFace face;
    // The colours are system colour indices, so the black, grey and white kinds follow the user's
    // colour scheme and are not fixed RGB values.
    switch (type) {
    case SS_BLACKRECT: face.kind = StaticFace::Filled; face.frame_colour = COLOR_WINDOWFRAME; break;
    case SS_GRAYRECT: face.kind = StaticFace::Filled; face.frame_colour = COLOR_BTNSHADOW; break;
    case SS_WHITERECT: face.kind = StaticFace::Filled; face.frame_colour = COLOR_BTNHIGHLIGHT; break;
    case SS_BLACKFRAME: face.kind = StaticFace::Frame; face.frame_colour = COLOR_WINDOWFRAME; break;
    case SS_GRAYFRAME: face.kind = StaticFace::Frame; face.frame_colour = COLOR_BTNSHADOW; break;
    case SS_WHITEFRAME: face.kind = StaticFace::Frame; face.frame_colour = COLOR_BTNHIGHLIGHT; break;
    case SS_ETCHEDFRAME: face.kind = StaticFace::Frame; face.etched = true; break;
    case SS_ETCHEDHORZ: face.kind = StaticFace::EtchedHorizontal; break;
    case SS_ETCHEDVERT: face.kind = StaticFace::EtchedVertical; break;
    case SS_BITMAP:
    case SS_ICON: face.kind = StaticFace::Image; break;
    default: face.kind = StaticFace::Text; break;
    }
    face.align = type == SS_CENTER ? SS_CENTER : type == SS_RIGHT ? SS_RIGHT : SS_LEFT;
    // SS_CENTERIMAGE on a text static means one vertically centred line, so it switches wrapping
    // off just as the two single-line types do.
    face.word_wrap = !(type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE || (style & SS_CENTERIMAGE));
    face.centre_vertically = (style & SS_CENTERIMAGE) != 0;
    face.centre_image = (style & SS_CENTERIMAGE) != 0;
    face.no_prefix = (style & SS_NOPREFIX) != 0;
    face.sunken = (style & SS_SUNKEN) != 0;
    // Other kinds get no text, because the window text of an icon static is the name of its icon
    // and not something to show.
    if (face.kind == StaticFace::Text) face.text = window_text(w);
    face.image = s->image;
    face.image_type = type == SS_ICON ? IMAGE_ICON : s->image_type;
    if (paint_face(FaceKind::Static, dc, look, &face)) {
        EndPaint(w, &ps);
        return;
    }
    HBRUSH bg = look.brush;
    switch (type) {
    // The three filled kinds cover the whole client area in their own colour and so skip the
    // background fill that the other cases begin with.
    case SS_BLACKRECT: fill_sys(dc, r, COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: fill_sys(dc, r, COLOR_BTNSHADOW); break;
    case SS_WHITERECT: fill_sys(dc, r, COLOR_BTNHIGHLIGHT); break;
    case SS_BLACKFRAME: FillRect(dc, &r, bg); FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FillRect(dc, &r, bg); FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FillRect(dc, &r, bg); FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    case SS_ETCHEDFRAME: {
        FillRect(dc, &r, bg);
        draw_3d_frame(dc, r, true);
        RECT in = r;
        InflateRect(&in, -1, -1);
        draw_3d_frame(dc, in, false);
        break;
    }
    case SS_ETCHEDHORZ: {
        FillRect(dc, &r, bg);
        // Two one-pixel rows, dark on row 0 and light on row 1, look like a groove. The vertical
        // kind below does the same with columns.
        RECT a{r.left, r.top, r.right, r.top + 1}, b{r.left, r.top + 1, r.right, r.top + 2};
        fill_sys(dc, a, COLOR_BTNSHADOW);
        fill_sys(dc, b, COLOR_BTNHIGHLIGHT);
        break;
    }
    case SS_ETCHEDVERT: {
        FillRect(dc, &r, bg);
        RECT a{r.left, r.top, r.left + 1, r.bottom}, b{r.left + 1, r.top, r.left + 2, r.bottom};
        fill_sys(dc, a, COLOR_BTNSHADOW);
        fill_sys(dc, b, COLOR_BTNHIGHLIGHT);
        break;
    }
    case SS_BITMAP: {
        FillRect(dc, &r, bg);
        BITMAP bm{};
        // With no image, or a handle that is no bitmap, the static shows just its background.
        if (s->image && GetObjectA(s->image, sizeof bm, &bm)) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, s->image);
            int x = 0, y = 0;
            if (style & SS_CENTERIMAGE) {
                // A client rectangle starts at 0, so right and bottom are its width and height:
                // 100 wide with a 40 wide bitmap gives x = 30.
                x = (r.right - bm.bmWidth) / 2;
                y = (r.bottom - bm.bmHeight) / 2;
            }
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        break;
    }
    case SS_ICON: FillRect(dc, &r, bg); break;
    default: {
        FillRect(dc, &r, bg);
        HGDIOBJ old_font = SelectObject(dc, control_font(s));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(w) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        UINT fmt = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) fmt |= DT_SINGLELINE;
        else fmt |= DT_WORDBREAK;
        // DT_VCENTER works only together with DT_SINGLELINE, so the word break set just above has
        // to come out again.
        if (style & SS_CENTERIMAGE) fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        // Without this flag DrawTextA takes an '&' as the mark for an underlined letter and does
        // not show it.
        if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        DrawTextA(dc, face.text.c_str(), -1, &r, fmt);
        SelectObject(dc, old_font);
        break;
    }
    }
    // Drawn last, as each case above fills right up to the edge where this frame goes.
    if (style & SS_SUNKEN) draw_3d_frame(dc, r, true);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK static_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    StaticState* s = control_attach<StaticState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    switch (m) {
    case WM_CREATE: {
        // An icon static names its icon in its text ("#131" or a name), loaded from its module.
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        // The name can be null or empty, and then the icon static starts without an image until
        // STM_SETICON or STM_SETIMAGE supplies one.
        if ((style & SS_TYPEMASK) == SS_ICON && cs && cs->lpszName && *cs->lpszName) {
            s->image = LoadIconA(cs->hInstance, cs->lpszName);
            s->image_type = IMAGE_ICON;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    case WM_GETDLGCODE: return DLGC_STATIC;
    // A static without SS_NOTIFY is invisible to the mouse, so clicks reach whatever lies under
    // it. The button handlers below test the style as well, since a program can send those
    // messages directly.
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY) notify_command(w, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) notify_command(w, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = s->image;
        // The two messages carry the handle in different places: STM_SETICON in wParam,
        // STM_SETIMAGE in lParam with the image type in wParam.
        s->image = reinterpret_cast<HANDLE>(m == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        s->image_type = m == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
        InvalidateRect(w, nullptr, FALSE);
        // As with buttons, the caller gets the old image back and has to release it.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_ERASEBKGND: return text_control_message(w, s, m, wp, lp);
    case WM_PAINT: paint_static(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

}  // namespace ql

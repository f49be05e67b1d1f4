// Toolbars (bitmap buttons, check buttons and groups, tooltips through
// TTN_NEEDTEXTA), list views in report view (columns, items, sub-items,
// images, states) and image lists.
#include "control_face_toolbar.h"

#include <algorithm>
#include <cstring>

namespace ql {

// Implements toolbars and report-mode list views as window procedures, and image lists as plain
// heap objects behind HIMAGELIST. Each procedure fetches its state through control_attach, changes
// it in answer to messages and invalidates the window. WM_PAINT then turns that state into a face
// for paint_face and falls back to plain GDI drawing when paint_face returns false. Owner-drawn
// lists skip the face and send WM_DRAWITEM to the parent. Layout lives in shared helpers,
// button_rect for toolbars and row_height for lists, so drawing and hit testing agree. A list view
// keeps the handle of its image list and reads through it, so the image list must outlive that
// use.
struct ImageList {
    int cx = 16, cy = 16;
    std::vector<HBITMAP> images;  // one memory bitmap per image
    COLORREF mask = CLR_INVALID;
    bool masked = false;
};

namespace {

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }

// The handle is the object's own address, so a null handle gives a null pointer and nothing is
// looked up or checked beyond that.
ImageList* image_list(HIMAGELIST h) { return reinterpret_cast<ImageList*>(h); }

// ---- Toolbar ----------------------------------------------------------------

struct ToolButton {
    TBBUTTON b{};
};

// Buttons are addressed by position in `buttons`, while most messages name them by command id and
// go through index_of first. The fields pressed, hover and hot hold positions as well, with -1 for
// none.
struct ToolbarState : ControlState {
    std::vector<ToolButton> buttons;
    std::vector<HBITMAP> strips;       // added bitmaps, in order
    // Runs parallel to `strips`. Adding a strip of 5 images and then one of 3 gives the entries 0
    // and 5, and leaves `images` at 8.
    std::vector<int> strip_first;      // first image index of each strip
    int images = 0;
    int bitmap_cx = 16, bitmap_cy = 15;
    int button_cx = 23, button_cy = 22;
    // The button the mouse is holding down between button-down and button-up. It is separate from
    // TBSTATE_PRESSED, which the program sets by message; drawing treats either one as pressed.
    int pressed = -1;
    // The button whose tooltip was last asked for. It keeps WM_MOUSEMOVE from asking the parent
    // again on every small move over the same button.
    int hover = -1;
    int hot = -1;                      // the button drawn hot (flat toolbars)
    std::string tip;                   // the last tooltip text asked for
};

// Adds up the widths of the buttons before `i`, so nothing is cached and a change to the size or
// the list takes effect at once. With 23-pixel buttons, the button after one button and one
// separator starts at 23 + 8 = 31 and gives {31, 2, 54, 24}. Callers must pass an `i` below the
// button count.
RECT button_rect(const ToolbarState* s, size_t i) {
    int x = 0;
    for (size_t k = 0; k < i; ++k) x += (s->buttons[k].b.fsStyle & TBSTYLE_SEP) ? 8 : s->button_cx;
    int w = (s->buttons[i].b.fsStyle & TBSTYLE_SEP) ? 8 : s->button_cx;
    return RECT{x, 2, x + w, 2 + s->button_cy};
}

// Separators and hidden buttons can't be hit, so an index from here is a real, visible button. A
// disabled one is still returned, and the caller must check TBSTATE_ENABLED itself.
int button_at(const ToolbarState* s, POINT p) {
    for (size_t i = 0; i < s->buttons.size(); ++i) {
        RECT r = button_rect(s, i);
        if (!(s->buttons[i].b.fsStyle & TBSTYLE_SEP) && !(s->buttons[i].b.fsState & TBSTATE_HIDDEN) && PtInRect(&r, p))
            return static_cast<int>(i);
    }
    return -1;
}

// The first button with the command wins if several share it; -1 means there is none.
int index_of(const ToolbarState* s, WPARAM command) {
    for (size_t i = 0; i < s->buttons.size(); ++i)
        if (s->buttons[i].b.idCommand == static_cast<int>(command)) return static_cast<int>(i);
    return -1;
}

// The strip holding image `image` and the image's left edge in it; null
// for no image.
HBITMAP find_image(const ToolbarState* s, int image, int* x) {
    // Walks from the last strip back, so the first strip whose start is not above `image` is the
    // one that holds it. With strips starting at 0 and 5 and 16-pixel images, image 6 lands in the
    // second strip at x = 16. A negative index is below every start and falls through to null.
    for (size_t k = s->strips.size(); k-- > 0;) {
        if (image < s->strip_first[k]) continue;
        *x = (image - s->strip_first[k]) * s->bitmap_cx;
        return s->strips[k];
    }
    return nullptr;
}

void draw_image(HDC dc, const ToolbarState* s, int image, int x, int y) {
    int from = 0;
    HBITMAP strip = find_image(s, image, &from);
    if (!strip) return;
    // The strip is selected into a temporary memory DC, because BitBlt copies between device
    // contexts. The old object goes back before DeleteDC, so the strip is free to be selected
    // again for the next button.
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, strip);
    BitBlt(dc, x, y, s->bitmap_cx, s->bitmap_cy, mem, from, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Polls the pointer while a button is drawn hot: no message tells the bar
// that the pointer left it.
const UINT_PTR kHotTimer = 0x7B01;

void set_hot(HWND w, ToolbarState* s, int i) {
    if (i == s->hot) return;
    // Both the button losing the hot look and the one gaining it need a repaint. Either may be -1,
    // and the old index may lie past the end once buttons have been deleted, hence the range check
    // before button_rect.
    for (int k : {s->hot, i}) {
        if (k < 0 || static_cast<size_t>(k) >= s->buttons.size()) continue;
        RECT r = button_rect(s, static_cast<size_t>(k));
        InvalidateRect(w, &r, FALSE);
    }
    s->hot = i;
    // The timer runs just while some button is hot. Setting it again with the same id restarts it
    // rather than adding a second one.
    if (i >= 0) SetTimer(w, kHotTimer, 100, nullptr);
    else KillTimer(w, kHotTimer);
}

// Builds a self-contained description of the visible buttons for paint_face. Hidden buttons are
// left out, so positions in face.buttons can differ from those in s->buttons.
ToolBarFace toolbar_face(HWND w, const ToolbarState* s) {
    ToolBarFace face;
    face.bitmap_cx = s->bitmap_cx;
    face.bitmap_cy = s->bitmap_cy;
    face.flat = (style_of(w) & TBSTYLE_FLAT) != 0;
    for (size_t i = 0; i < s->buttons.size(); ++i) {
        const TBBUTTON& b = s->buttons[i].b;
        if (b.fsState & TBSTATE_HIDDEN) continue;
        ToolBarFace::Button fb;
        fb.rect = button_rect(s, i);
        fb.separator = (b.fsStyle & TBSTYLE_SEP) != 0;
        if (!fb.separator) fb.strip = find_image(s, b.iBitmap, &fb.image_x);
        fb.enabled = (b.fsState & TBSTATE_ENABLED) != 0;
        fb.checked = (b.fsState & TBSTATE_CHECKED) != 0;
        // The loop index counts s->buttons, the same numbering that `pressed` and `hot` use; a
        // position in face.buttons would mark the wrong button after a hidden one.
        fb.pressed = (b.fsState & TBSTATE_PRESSED) || s->pressed == static_cast<int>(i);
        fb.indeterminate = (b.fsState & TBSTATE_INDETERMINATE) != 0;
        fb.hot = face.flat && s->hot == static_cast<int>(i);
        face.buttons.push_back(fb);
    }
    return face;
}

void paint_toolbar(HWND w, ToolbarState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    FaceLook look = face_look(w, dc, s, 0, COLOR_BTNFACE, false);
    ToolBarFace face = toolbar_face(w, s);
    // A true result means the bar has been drawn. Everything below is the plain fallback, and both
    // ways out must call EndPaint, or the window stays invalid and keeps getting WM_PAINT.
    if (paint_face(FaceKind::ToolBar, dc, look, &face)) {
        EndPaint(w, &ps);
        return;
    }
    RECT r;
    GetClientRect(w, &r);
    fill_sys(dc, r, COLOR_BTNFACE);
    for (size_t i = 0; i < s->buttons.size(); ++i) {
        const TBBUTTON& b = s->buttons[i].b;
        if (b.fsState & TBSTATE_HIDDEN) continue;
        RECT br = button_rect(s, i);
        if (b.fsStyle & TBSTYLE_SEP) continue;
        // Checked, pressed by message and held by the mouse share the sunken frame and the
        // one-pixel shift of the image. The highlight fill below marks the checked state alone.
        bool down = (b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || s->pressed == static_cast<int>(i);
        if (b.fsState & TBSTATE_CHECKED) fill_sys(dc, br, COLOR_BTNHIGHLIGHT);
        draw_3d_frame(dc, br, down);
        // Centres the image in the button: 16 pixels in a 23-pixel button leaves (23 - 16) / 2 = 3
        // on the left, or 4 when the button is down.
        int x = br.left + (s->button_cx - s->bitmap_cx) / 2 + (down ? 1 : 0);
        int y = br.top + (s->button_cy - s->bitmap_cy) / 2 + (down ? 1 : 0);
        draw_image(dc, s, b.iBitmap, x, y);
    }
    EndPaint(w, &ps);
}

void autosize(HWND w, ToolbarState* s) {
    HWND parent = GetParent(w);
    if (!parent) return;
    RECT pr;
    GetClientRect(parent, &pr);
    // Spans the parent's client width. The height is the button height plus 6, so the default 22
    // gives 28, with buttons starting 2 pixels below the top edge as in button_rect. A change to
    // either number has to be made in WM_WINDOWPOSCHANGING too, which applies the same size.
    SetWindowPos(w, nullptr, 0, 0, pr.right, s->button_cy + 6, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Copies the caller's array into the list at `at`, and appends when `at` is negative or past the
// end. A null array or more than 4096 buttons is refused before anything changes.
bool add_buttons(ToolbarState* s, int at, const TBBUTTON* buttons, size_t count) {
    if (!buttons || count > 4096) return false;
    if (at < 0 || at > static_cast<int>(s->buttons.size())) at = static_cast<int>(s->buttons.size());
    for (size_t i = 0; i < count; ++i) {
        ToolButton tb;
        tb.b = buttons[i];
        // Adding `i` to the position keeps the new buttons in the caller's order; inserting at a
        // fixed `at` would reverse them.
        s->buttons.insert(s->buttons.begin() + at + static_cast<long>(i), tb);
    }
    return true;
}

}  // namespace

LRESULT CALLBACK toolbar_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ToolbarState* s = control_attach<ToolbarState>(w, m);
    // Without state there is nothing to work on. Answering FALSE to WM_NCCREATE makes the window
    // creation fail, while other messages get the default handling.
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    // Shared by the check, enable, press and hide messages. It finds the button by command id,
    // sets or clears one bit of its state and leaves the other bits as they are. An unknown
    // command gives FALSE and no repaint.
    auto set_state_bit = [&](WPARAM cmd, BYTE bit, bool on) -> LRESULT {
        int i = index_of(s, cmd);
        if (i < 0) return FALSE;
        BYTE& st = s->buttons[static_cast<size_t>(i)].b.fsState;
        st = on ? (st | bit) : (st & ~bit);
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    };
    switch (m) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE:
        s->bitmap_cx = std::max(1, static_cast<int>(LOWORD(lp)));
        s->bitmap_cy = std::max(1, static_cast<int>(HIWORD(lp)));
        // Buttons grow to leave 7 pixels around the image but don't shrink here. The defaults 23 x
        // 22 fit a 16 x 15 image in the same way, and 24 x 24 images raise both to 31.
        s->button_cx = std::max(s->button_cx, s->bitmap_cx + 7);
        s->button_cy = std::max(s->button_cy, s->bitmap_cy + 7);
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TB_SETBUTTONSIZE:
        // An explicit button size replaces the one worked out from the bitmap size. A
        // TB_SETBITMAPSIZE that comes later can raise it again.
        s->button_cx = std::max(1, static_cast<int>(LOWORD(lp)));
        s->button_cy = std::max(1, static_cast<int>(HIWORD(lp)));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TB_ADDBITMAP: {
        auto* ab = reinterpret_cast<const TBADDBITMAP*>(lp);
        if (!ab) return -1;
        // With no instance handle, nID carries a bitmap handle instead of a resource id.
        HBITMAP bm = ab->hInst ? LoadBitmapA(ab->hInst, MAKEINTRESOURCEA(ab->nID))
                               : reinterpret_cast<HBITMAP>(ab->nID);
        if (!bm) return -1;
        int first = s->images;
        s->strips.push_back(bm);
        s->strip_first.push_back(first);
        // The image count is the caller's figure in wp, not one measured from the bitmap. It fixes
        // where the next strip's numbering starts, and the index returned is that of this strip's
        // first image.
        s->images += static_cast<int>(wp);
        InvalidateRect(w, nullptr, FALSE);
        return first;
    }
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
        // TB_ADDBUTTONSA passes a count in wp and appends, while TB_INSERTBUTTONA passes a
        // position in wp and adds one button. The -1 asks add_buttons to append.
        bool added = m == TB_ADDBUTTONSA ? add_buttons(s, -1, reinterpret_cast<const TBBUTTON*>(lp), wp)
                                         : add_buttons(s, static_cast<int>(wp), reinterpret_cast<const TBBUTTON*>(lp), 1);
        InvalidateRect(w, nullptr, FALSE);  // new buttons show at once
        return added;
    }
    case TB_DELETEBUTTON:
        if (wp >= s->buttons.size()) return FALSE;
        s->buttons.erase(s->buttons.begin() + static_cast<long>(wp));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(s->buttons.size());
    case TB_COMMANDTOINDEX: return index_of(s, wp);
    case TB_GETBUTTON:
        if (wp >= s->buttons.size() || !lp) return FALSE;
        *reinterpret_cast<TBBUTTON*>(lp) = s->buttons[wp].b;
        return TRUE;
    case TB_GETITEMRECT:
        if (wp >= s->buttons.size() || !lp) return FALSE;
        *reinterpret_cast<RECT*>(lp) = button_rect(s, wp);
        return TRUE;
    case TB_CHECKBUTTON: return set_state_bit(wp, TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_ENABLEBUTTON: return set_state_bit(wp, TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_PRESSBUTTON: return set_state_bit(wp, TBSTATE_PRESSED, LOWORD(lp) != 0);
    case TB_HIDEBUTTON: return set_state_bit(wp, TBSTATE_HIDDEN, LOWORD(lp) != 0);
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONPRESSED: {
        int i = index_of(s, wp);
        if (i < 0) return 0;
        BYTE bit = m == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED : m == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_PRESSED;
        return (s->buttons[static_cast<size_t>(i)].b.fsState & bit) != 0;
    }
    case TB_GETSTATE: {
        int i = index_of(s, wp);
        // -1 marks an unknown command, since 0 is a valid state with no bits set.
        return i < 0 ? -1 : s->buttons[static_cast<size_t>(i)].b.fsState;
    }
    case TB_SETSTATE: {
        int i = index_of(s, wp);
        if (i < 0) return FALSE;
        // Replaces the whole state byte, unlike set_state_bit, so a caller that wants to keep the
        // other bits has to read them with TB_GETSTATE first.
        s->buttons[static_cast<size_t>(i)].b.fsState = static_cast<BYTE>(LOWORD(lp));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case TB_AUTOSIZE: autosize(w, s); return 0;
    case TB_GETTOOLTIPS: return 0;
    case WM_CREATE: autosize(w, s); return 0;  // a toolbar sizes itself across its parent
    case WM_SIZE: return 0;
    case WM_WINDOWPOSCHANGING: {
        // The bar keeps its own height across the top of the parent.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        HWND parent = GetParent(w);
        // Rewrites the proposed size whatever the caller asked for, which also covers the
        // SetWindowPos in autosize. Moves that carry SWP_NOSIZE pass through untouched.
        if (pos && parent && !(pos->flags & SWP_NOSIZE)) {
            RECT pr;
            GetClientRect(parent, &pr);
            pos->cx = pr.right;
            pos->cy = s->button_cy + 6;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        int i = button_at(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (i < 0 || !(s->buttons[static_cast<size_t>(i)].b.fsState & TBSTATE_ENABLED)) return 0;
        // Remembers the button and captures the mouse, so the release arrives here even when the
        // pointer has left the bar by then. Without the capture, `pressed` could stay set and the
        // button would stay drawn down.
        s->pressed = i;
        SetCapture(w);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (s->pressed < 0) return 0;
        int i = button_at(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // The pressed index is copied and cleared before anything else runs, so the button is
        // drawn up again on every path, including a release elsewhere.
        int was = s->pressed;
        s->pressed = -1;
        ReleaseCapture();
        InvalidateRect(w, nullptr, FALSE);
        // A click counts if the mouse goes up over the button it went down on; dragging off
        // cancels it. Past this line `i` equals `was`, so it is a valid index.
        if (i != was) return 0;
        TBBUTTON& b = s->buttons[static_cast<size_t>(i)].b;
        if (b.fsStyle & TBSTYLE_CHECK) {
            if ((b.fsStyle & TBSTYLE_GROUP)) {
                // One checked button per group of adjacent group buttons.
                size_t lo = static_cast<size_t>(i), hi = static_cast<size_t>(i);
                while (lo > 0 && (s->buttons[lo - 1].b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) --lo;
                while (hi + 1 < s->buttons.size() && (s->buttons[hi + 1].b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) ++hi;
                // Clears the whole run, the clicked button included, and then checks the clicked
                // one. Clicking a button that is already checked therefore leaves it checked. A
                // separator or a plain button between two group buttons ends the run.
                for (size_t k = lo; k <= hi; ++k) s->buttons[k].b.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
                b.fsState |= TBSTATE_CHECKED;
            } else {
                // A check button outside a group simply toggles.
                b.fsState ^= TBSTATE_CHECKED;
            }
        }
        // The command goes out after the check state has changed, so a parent that asks with
        // TB_ISBUTTONCHECKED while handling it reads the new state.
        if (HWND parent = notify_target(w))
            SendMessageA(parent, WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(w));
        return 0;
    }
    case WM_MOUSEMOVE: {
        // A button under the pointer asks its owner for the tooltip text.
        int i = button_at(s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (i != s->hover) {
            s->hover = i;
            if (i >= 0 && (style_of(w) & TBSTYLE_TOOLTIPS)) {
                // Zero-filled, so a parent that doesn't answer leaves a null text pointer and an
                // empty buffer. That yields an empty tip below, and show_tooltip then gets null.
                TOOLTIPTEXTA tt{};
                HWND parent = notify_target(w);
                tt.hdr.hwndFrom = w;
                tt.hdr.idFrom = static_cast<UINT_PTR>(s->buttons[static_cast<size_t>(i)].b.idCommand);
                tt.hdr.code = TTN_NEEDTEXTA;
                if (parent) SendMessageA(parent, WM_NOTIFY, tt.hdr.idFrom, reinterpret_cast<LPARAM>(&tt));
                s->tip.clear();
                // The parent can answer in three ways: a string resource id with its instance, a
                // pointer to its own text, or text written into szText. The last is read with
                // strnlen because a parent may fill the buffer without leaving a terminating zero.
                if (tt.hinst && IS_INTRESOURCE(tt.lpszText)) load_string(tt.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(tt.lpszText)), s->tip);
                else if (tt.lpszText && !IS_INTRESOURCE(tt.lpszText)) s->tip = tt.lpszText;
                else s->tip.assign(tt.szText, strnlen(tt.szText, sizeof tt.szText));
                RECT br = button_rect(s, static_cast<size_t>(i));
                // Tooltips are placed in screen coordinates, two pixels below the button and level
                // with its left edge.
                POINT at{br.left, br.bottom + 2};
                ClientToScreen(w, &at);
                show_tooltip(w, s->tip.empty() ? nullptr : s->tip.c_str(), at.x, at.y);
            } else {
                show_tooltip(w, nullptr, 0, 0);
            }
        }
        // Runs on every move, outside the hover check, because the timer can drop the hot look by
        // itself; set_hot returns at once when nothing changes.
        if (style_of(w) & TBSTYLE_FLAT) set_hot(w, s, i);
        return 0;
    }
    case WM_TIMER: {
        if (wp != kHotTimer) return DefWindowProcA(w, m, wp, lp);
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(w, &p);
        RECT cr;
        GetClientRect(w, &cr);
        // Drops the hot look once the pointer is outside the client area or over something other
        // than the hot button. set_hot(-1) also stops the timer, and the next mouse move over a
        // button starts it again.
        if (!PtInRect(&cr, p) || button_at(s, p) != s->hot) set_hot(w, s, -1);
        return 0;
    }
    // Claims the background is erased, since WM_PAINT covers it; a separate erase would show as
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_toolbar(w, s); return 0;
    case WM_DESTROY:
        // The tooltip and the timer both refer to this window, so they are ended with it.
        if (s->hover >= 0) show_tooltip(w, nullptr, 0, 0);
        KillTimer(w, kHotTimer);
        return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// ---- List view -------------------------------------------------------------------

namespace {

// `texts` grows as sub-items are set and may be shorter than the column list, so readers must
// check its size before indexing. An image of -1 means none.
struct LvItem {
    std::vector<std::string> texts;  // sub-item 0 is the item
    int image = -1;
    UINT state = 0;
    LPARAM param = 0;
};

struct ListViewState : ControlState {
    struct Column {
        std::string text;
        int width = 60;
        int fmt = LVCFMT_LEFT;
    };
    std::vector<Column> columns;
    std::vector<LvItem> items;
    // Stored as the caller passed them. LVM_SETIMAGELIST hands back the previous handle, and
    // nothing in this control destroys either list.
    HIMAGELIST small = nullptr, normal = nullptr;
    DWORD ex_style = 0;
    // Holds a row index, not pixels. sync_scroll keeps it in range and has to run after a change
    // to the item count, the window height or the row height.
    int top = 0;    // first visible row
    int wheel = 0;  // wheel delta not yet turned into rows
    // row_height falls back to kRow while this is 0, so views that aren't owner-drawn keep
    // 17-pixel rows whatever their font.
    int measured = 0;  // owner-drawn rows: the height the parent gave (0: none asked)
};

const int kRow = 17, kHeader = 19;

// LVN_ITEMCHANGING (may refuse) and LVN_ITEMCHANGED around a state change.
bool change_state(HWND w, ListViewState* s, size_t i, UINT state, UINT mask) {
    LvItem& it = s->items[i];
    // Bits outside the mask keep their old value. An item that is selected and focused, given
    // state 0 with mask LVIS_SELECTED, stays focused.
    UINT now = (it.state & ~mask) | (state & mask);
    // No real change counts as success and sends no notifications, so callers can clear a bit over
    // the whole list without flooding the parent.
    if (now == it.state) return true;
    NMLISTVIEW nm{};
    nm.iItem = static_cast<int>(i);
    nm.uNewState = now;
    nm.uOldState = it.state;
    nm.uChanged = LVIF_STATE;
    nm.lParam = it.param;
    // A nonzero answer from the parent vetoes the change, and the item keeps its state. The new
    // state is stored before LVN_ITEMCHANGED, so the parent sees it if it asks at that point.
    if (notify_parent(w, &nm.hdr, LVN_ITEMCHANGING)) return false;
    it.state = now;
    notify_parent(w, &nm.hdr, LVN_ITEMCHANGED);
    InvalidateRect(w, nullptr, FALSE);
    return true;
}

// All state changes from messages, clicks and keys go through here, so the selection and focus
// rules are kept in one place. An index that is neither -1 nor a row does nothing.
void set_item_state(HWND w, ListViewState* s, int index, UINT state, UINT mask) {
    auto one = [&](size_t i) {
        // A single-selection view drops the other selection first.
        if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (style_of(w) & LVS_SINGLESEL))
            for (size_t k = 0; k < s->items.size(); ++k)
                if (k != i && (s->items[k].state & LVIS_SELECTED)) change_state(w, s, k, 0, LVIS_SELECTED);
        // At most one item should hold the focus, so it is taken from the others first, whatever
        // the selection style. Each removal goes through change_state, so the parent is notified
        // and may refuse it.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            for (size_t k = 0; k < s->items.size(); ++k)
                if (k != i && (s->items[k].state & LVIS_FOCUSED)) change_state(w, s, k, 0, LVIS_FOCUSED);
        change_state(w, s, i, state, mask);
    };
    if (index == -1) {
        // Index -1 applies the change to each item directly, without the clearing of other items
        // that a single index gets. Its use here is clearing the selection everywhere.
        for (size_t i = 0; i < s->items.size(); ++i) change_state(w, s, i, state, mask);
    } else if (index >= 0 && static_cast<size_t>(index) < s->items.size()) {
        one(static_cast<size_t>(index));
    }
}

int header_height(HWND w) { return (style_of(w) & LVS_NOCOLUMNHEADER) ? 0 : kHeader; }

bool owner_drawn(HWND w) { return (style_of(w) & LVS_OWNERDRAWFIXED) != 0; }

// Rows are all one height in report view: the parent's answer to
// WM_MEASUREITEM for owner-drawn views, else the fixed height.
int row_height(const ListViewState* s) { return s->measured > 0 ? s->measured : kRow; }

// The row height the control's font asks for: its text height and a
// little room above and below.
int font_row_height(HWND w, const ListViewState* s) {
    HDC dc = GetDC(w);
    if (!dc) return kRow;
    HGDIOBJ old = SelectObject(dc, control_font(s));
    TEXTMETRICA tm{};
    // A font 16 pixels high asks for rows of 20. If the metrics can't be read, the fixed height
    // stands in.
    int h = GetTextMetricsA(dc, &tm) ? static_cast<int>(tm.tmHeight) + 4 : kRow;
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return std::max(1, h);
}

// Declared early because measure_rows calls it above its definition.
void sync_scroll(HWND w, ListViewState* s);

// An owner-drawn view asks its parent for the row height (WM_MEASUREITEM,
// preset to the font's height) at creation and when the font changes.
void measure_rows(HWND w, ListViewState* s) {
    if (!owner_drawn(w)) return;
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_LISTVIEW;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    // The preset has to be in place before the message goes out: a parent that ignores
    // WM_MEASUREITEM, or no parent at all, leaves it as the answer.
    mi.itemHeight = static_cast<UINT>(font_row_height(w, s));
    if (HWND p = notify_target(w)) SendMessageA(p, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    // The answer comes from outside: 0 would leave no rows to hit.
    s->measured = clamp_int(mi.itemHeight, 1, 32767);
    // Another row height changes how many rows fit, so the top row and the scroll bar are worked
    // out again before the repaint.
    sync_scroll(w, s);
    InvalidateRect(w, nullptr, FALSE);
}

// The rectangle of row `i` (LVM_GETITEMRECT): the whole row, its small
// image, or the item's label in the first column.
RECT item_rect(HWND w, const ListViewState* s, int i, int part) {
    RECT cr;
    GetClientRect(w, &cr);
    int rh = row_height(s);
    // Rows above the top get a smaller or negative y. With a 19-pixel header, 17-pixel rows and
    // top = 2, row 5 is at 19 + 3 * 17 = 70 and row 0 at -15. The product is taken in 64 bits and
    // clamped, so a huge list can't overflow int, and y + rh still fits.
    int y = clamp_int(header_height(w) + static_cast<long long>(i - s->top) * rh, -(1 << 30), 1 << 30);
    int right = 0;
    for (const auto& c : s->columns) right += c.width;
    // Without columns the view behaves as one column as wide as the client area, for the whole row
    // and for the label alike.
    if (s->columns.empty()) right = cr.right;
    int first = s->columns.empty() ? cr.right : s->columns[0].width;
    int image = s->small ? image_list(s->small)->cx : 0;
    switch (part) {
    // The icon starts 2 pixels in, and the label follows 2 pixels after it: a 16-pixel image
    // covers 2 to 18 and the label starts at 20. Without an image list the icon rectangle is empty
    // and the label starts at 2.
    case LVIR_ICON: return RECT{2, y, 2 + image, y + rh};
    case LVIR_LABEL: return RECT{image ? 4 + image : 2, y, first, y + rh};
    // Owner-drawn rows select as whole rows, as with LVS_EX_FULLROWSELECT.
    case LVIR_SELECTBOUNDS:
        return RECT{0, y, (s->ex_style & LVS_EX_FULLROWSELECT) || owner_drawn(w) ? right : first, y + rh};
    default: return RECT{0, y, right, y + rh};
    }
}

// Rows that fit whole under the header (at least one).
int page_rows(HWND w, const ListViewState* s) {
    RECT cr;
    GetClientRect(w, &cr);
    // A client height of 200 with a 19-pixel header and 17-pixel rows gives 181 / 17 = 10 whole
    // rows. The floor of one keeps paging and scrolling moving in a window too small for a single
    // row.
    return std::max(1, static_cast<int>((cr.bottom - header_height(w)) / row_height(s)));
}

// Keeps `top` in 0..count - page and the window's vertical scroll bar in
// step with it: range = the items, page = the rows that fit. The layer
// shows the bar when the rows overflow and hides it when they fit.
void sync_scroll(HWND w, ListViewState* s) {
    int count = static_cast<int>(s->items.size());
    int page = page_rows(w, s);
    // With 30 items and 10 rows to a page, top can reach 20, which puts the last item on the
    // bottom row. When the items fit, the upper limit is 0 and the list goes back to its start.
    s->top = std::clamp(s->top, 0, std::max(0, count - page));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The scroll range includes its end, so the last index is count - 1. An empty list uses 0.
    si.nMax = std::max(0, count - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = s->top;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
}

void scroll_to(HWND w, ListViewState* s, long long top) {
    int old = s->top;
    // Takes a 64-bit target so callers can add pages or wheel steps without overflow. The clamp
    // makes the value fit int, and sync_scroll then applies the tighter limit of count - page.
    s->top = static_cast<int>(std::clamp<long long>(top, 0, static_cast<long long>(s->items.size())));
    sync_scroll(w, s);
    // Compares after the clamping, so scrolling past either end repaints nothing.
    if (s->top != old) InvalidateRect(w, nullptr, FALSE);
}

// Scrolls the least that shows row `i` whole (or partly, with
// `partial_ok`, when it already shows in part). False for no such row.
bool ensure_visible(HWND w, ListViewState* s, int i, bool partial_ok) {
    if (i < 0 || static_cast<size_t>(i) >= s->items.size()) return false;
    int page = page_rows(w, s);
    if (i < s->top) {
        // A row above the view becomes the top row; one below becomes the last whole row. With 10
        // rows to a page, showing row 18 sets top to 18 - 10 + 1 = 9.
        scroll_to(w, s, i);
    } else if (i >= s->top + page) {
        RECT cr;
        GetClientRect(w, &cr);
        // The one row that can be cut off by the bottom edge is the one right after the last whole
        // row, and just when pixels are left under the page. In a 200-pixel client area, 10 rows
        // end at 189, so an eleventh shows in 11 of its pixels.
        bool partly = i == s->top + page && header_height(w) + page * row_height(s) < cr.bottom;
        if (!(partial_ok && partly)) scroll_to(w, s, i - page + 1);
    }
    return true;
}

// The row under client point `p` (LVM_HITTEST): its index and where on
// it, or -1.
int hit_test(HWND w, const ListViewState* s, LVHITTESTINFO* h) {
    RECT cr;
    GetClientRect(w, &cr);
    POINT p = h->pt;
    h->flags = 0;
    h->iItem = -1;
    h->iSubItem = 0;
    // Points outside the client area report a direction and no row. A vertical and a horizontal
    // flag can be set together, as for a point above and to the left.
    if (p.y < 0) h->flags |= LVHT_ABOVE;
    else if (p.y >= cr.bottom) h->flags |= LVHT_BELOW;
    if (p.x < 0) h->flags |= LVHT_TOLEFT;
    else if (p.x >= cr.right) h->flags |= LVHT_TORIGHT;
    if (h->flags) return -1;
    int y = p.y - header_height(w);
    // The header must be ruled out before dividing: integer division rounds toward zero, so y = -5
    // would otherwise give 0 and hit the top row.
    int i = y < 0 ? -1 : s->top + y / row_height(s);
    h->flags = LVHT_NOWHERE;
    if (i < 0 || static_cast<size_t>(i) >= s->items.size()) return -1;
    RECT label = item_rect(w, s, i, LVIR_LABEL);
    RECT row = item_rect(w, s, i, LVIR_SELECTBOUNDS);
    // Left of the label counts as the icon when there is a small image list. Right of the label
    // still hits when the selection covers the whole row; otherwise the point is on no item.
    if (p.x < label.left && s->small) h->flags = LVHT_ONITEMICON;
    else if (p.x < label.right || PtInRect(&row, p)) h->flags = LVHT_ONITEMLABEL;
    else return -1;
    h->iItem = i;
    return i;
}

// Collects what paint_face needs for the rows that start above `height`. The last one may be cut
// off, which fills the space below the final whole row.
ListViewFace listview_face(HWND w, const ListViewState* s, int height) {
    ListViewFace face;
    for (const auto& c : s->columns) face.columns.push_back({c.text, c.width, c.fmt});
    face.row_height = row_height(s);
    face.header_height = header_height(w);
    const ImageList* images = s->small ? image_list(s->small) : nullptr;
    if (images) {
        face.image_cx = images->cx;
        face.image_cy = images->cy;
    }
    face.show_selection_always = (style_of(w) & LVS_SHOWSELALWAYS) != 0;
    face.full_row = (s->ex_style & LVS_EX_FULLROWSELECT) != 0;
    face.grid_lines = (s->ex_style & LVS_EX_GRIDLINES) != 0;
    int y = face.header_height;
    for (size_t i = static_cast<size_t>(std::max(0, s->top)); i < s->items.size() && y < height; ++i, y += face.row_height) {
        const LvItem& it = s->items[i];
        ListViewFace::Row row;
        row.texts = it.texts;
        // An image index outside the list leaves the row without a bitmap instead of reading past
        // the end.
        if (images && it.image >= 0 && static_cast<size_t>(it.image) < images->images.size())
            row.image = images->images[static_cast<size_t>(it.image)];
        row.selected = (it.state & LVIS_SELECTED) != 0;
        row.focused = (it.state & LVIS_FOCUSED) != 0;
        face.rows.push_back(std::move(row));
    }
    return face;
}

// The column header, drawn by the layer (font selected in `dc`).
void paint_header(HWND w, const ListViewState* s, HDC dc) {
    if (style_of(w) & LVS_NOCOLUMNHEADER) return;
    int x = 0;
    for (const auto& c : s->columns) {
        RECT h{x, 0, x + c.width, kHeader};
        fill_sys(dc, h, COLOR_BTNFACE);
        draw_3d_frame(dc, h, false);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // Titles keep 4 pixels free on both sides, so in a column narrower than 8 pixels the text
        // rectangle is empty or inverted.
        RECT t{x + 4, 0, x + c.width - 4, kHeader};
        DrawTextA(dc, c.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        x += c.width;
    }
}

// Owner-drawn rows: the background and the header here, then WM_DRAWITEM
// to the parent for each row that shows, at its LVM_GETITEMRECT bounds.
void paint_owner_rows(HWND w, const ListViewState* s, HDC dc, const FaceLook& look, const RECT& client) {
    FillRect(dc, &client, look.brush);
    HGDIOBJ old = SelectObject(dc, control_font(s));
    SetBkMode(dc, TRANSPARENT);
    paint_header(w, s, dc);
    // Parents draw into this DC, so it is handed over with an opaque background and the standard
    // window colours instead of the settings paint_header used.
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    HWND parent = notify_target(w);
    bool focused = GetFocus() == w;
    UINT id = static_cast<UINT>(GetDlgCtrlID(w));
    // The loop starts at the top row and stops at the first one that begins below the client area,
    // so off-screen rows cost no messages. With no parent to draw them, no rows are drawn.
    for (int i = std::max(0, s->top); parent && i < static_cast<int>(s->items.size()); ++i) {
        RECT row = item_rect(w, s, i, LVIR_BOUNDS);
        if (row.top >= client.bottom) break;
        const LvItem& it = s->items[static_cast<size_t>(i)];
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_LISTVIEW;
        di.CtlID = id;
        di.itemID = static_cast<UINT>(i);
        di.itemAction = ODA_DRAWENTIRE;
        // The focus state goes to the parent only while the list itself has the keyboard focus,
        // whereas the selected state is passed on regardless.
        di.itemState = ((it.state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                       (focused && (it.state & LVIS_FOCUSED) ? ODS_FOCUS : 0);
        di.hwndItem = w;
        di.hDC = dc;
        di.rcItem = row;
        di.itemData = static_cast<ULONG_PTR>(it.param);
        SendMessageA(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
        if (!IsWindow(w)) break;  // the parent destroyed the list while it drew the row
    }
    SelectObject(dc, old);
}

void paint_listview(HWND w, ListViewState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    // Asking for the look can run code in the parent, so the window has to be checked afterwards,
    // before the state is used again. EndPaint is still called on that path to balance BeginPaint.
    FaceLook look = face_look(w, dc, s, WM_CTLCOLORLISTBOX, COLOR_WINDOW, GetFocus() == w);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    if (owner_drawn(w)) {
        paint_owner_rows(w, s, dc, look, r);
        EndPaint(w, &ps);
        return;
    }
    ListViewFace face = listview_face(w, s, r.bottom);
    if (paint_face(FaceKind::ListView, dc, look, &face)) {
        EndPaint(w, &ps);
        return;
    }
    FillRect(dc, &r, look.brush);
    HGDIOBJ old = SelectObject(dc, control_font(s));
    SetBkMode(dc, TRANSPARENT);
    paint_header(w, s, dc);
    int y = header_height(w);
    const int rh = row_height(s);
    for (size_t i = static_cast<size_t>(s->top); i < s->items.size() && y < r.bottom; ++i, y += rh) {
        const LvItem& it = s->items[i];
        bool sel = it.state & LVIS_SELECTED;
        int x = 0;
        // At least one pass is made, so a list without columns still shows the item text across
        // the client width.
        for (size_t c = 0; c < std::max<size_t>(1, s->columns.size()); ++c) {
            int width = c < s->columns.size() ? s->columns[c].width : r.right;
            RECT cell{x, y, x + width, y + rh};
            // Text starts 4 pixels into the cell. In the first column an image moves it on by its
            // width and 2 more: with 16-pixel images the text starts at 22.
            int tx = x + 4;
            if (c == 0 && s->small && it.image >= 0) {
                ImageList_Draw(s->small, it.image, dc, x + 2, y, ILD_NORMAL);
                tx += image_list(s->small)->cx + 2;
            }
            // Without LVS_EX_FULLROWSELECT the highlight covers the first column alone. It starts
            // 2 pixels left of the text, so the image is not painted over; the text colour below
            // uses the same condition and has to change with it.
            if (sel && (c == 0 || (s->ex_style & LVS_EX_FULLROWSELECT))) {
                RECT hl{tx - 2, y, x + width, y + rh};
                fill_sys(dc, hl, COLOR_HIGHLIGHT);
            }
            SetTextColor(dc, GetSysColor(sel && (c == 0 || (s->ex_style & LVS_EX_FULLROWSELECT)) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            RECT t{tx, y, x + width - 4, y + rh};
            // A row may hold fewer texts than there are columns, and the cells left over stay
            // blank. DT_NOPREFIX shows an ampersand as typed instead of underlining the next
            // letter.
            if (c < it.texts.size()) DrawTextA(dc, it.texts[c].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            if (s->ex_style & LVS_EX_GRIDLINES) FrameRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            x += width;
        }
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

// The width LVSCW_AUTOSIZE_USEHEADER gives column `c`: its title and a
// margin, and for the last column at least the rest of the client width.
int header_fit_width(HWND w, const ListViewState* s, size_t c) {
    // The 12-pixel margin is also the answer when no device context or text size is available.
    int width = 12;
    if (HDC dc = GetDC(w)) {
        HGDIOBJ old = SelectObject(dc, control_font(s));
        SIZE size{};
        const std::string& t = s->columns[c].text;
        if (GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &size)) width += size.cx;
        SelectObject(dc, old);
        ReleaseDC(w, dc);
    }
    if (c + 1 == s->columns.size()) {
        RECT cr;
        GetClientRect(w, &cr);
        int rest = cr.right;
        // In a 300-pixel client area after columns of 100 and 80, the last column gets 120, or
        // more if its title needs it.
        for (size_t k = 0; k < c; ++k) rest -= s->columns[k].width;
        width = std::max(width, rest);
    }
    return width;
}

// Copies whole characters that fit `size` bytes with the zero; returns the
// bytes copied.
size_t copy_text(const std::string& from, LPSTR to, int size) {
    if (!to || size <= 0) return 0;
    // One byte is kept for the zero. The loop then backs up while the cut would fall before a
    // UTF-8 continuation byte. For "a" followed by a two-byte character and size 3, n starts at 2,
    // drops to 1, and just "a" is copied.
    size_t n = std::min(from.size(), static_cast<size_t>(size - 1));
    while (n > 0 && n < from.size() && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
    std::memcpy(to, from.data(), n);
    to[n] = 0;
    return n;
}

}  // namespace

LRESULT CALLBACK listview_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ListViewState* s = control_attach<ListViewState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    // Read once, before the message changes anything: inserting uses it as the append position,
    // and the index checks compare against it.
    int count = static_cast<int>(s->items.size());
    switch (m) {
    case LVM_SETIMAGELIST: {
        HIMAGELIST old = wp == LVSIL_SMALL ? s->small : s->normal;
        (wp == LVSIL_SMALL ? s->small : s->normal) = reinterpret_cast<HIMAGELIST>(lp);
        InvalidateRect(w, nullptr, FALSE);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = s->ex_style;
        // A zero wp means that all the styles are replaced. Otherwise just the bits in the mask
        // change and the rest are kept. The previous styles are returned.
        DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
        s->ex_style = (s->ex_style & ~mask) | (static_cast<DWORD>(lp) & mask);
        return old;
    }
    case LVM_INSERTCOLUMNA: {
        auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
        if (!c) return -1;
        // Fields that the caller's mask leaves out keep the defaults: an empty title, 60 pixels
        // and left alignment.
        ListViewState::Column col;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        // A position past the end appends, and so does one that turns negative as an int. The
        // index actually used is returned.
        int at = std::min(static_cast<int>(wp), static_cast<int>(s->columns.size()));
        if (at < 0) at = static_cast<int>(s->columns.size());
        s->columns.insert(s->columns.begin() + at, col);
        InvalidateRect(w, nullptr, FALSE);
        return at;
    }
    case LVM_SETCOLUMNWIDTH: {
        if (wp >= s->columns.size()) return FALSE;
        // The width is the low word read as signed. LVSCW_AUTOSIZE_USEHEADER is -2 and arrives as
        // 0xFFFE, which would look like 65534 without the sign.
        int width = static_cast<int16_t>(LOWORD(lp));
        // LVSCW_AUTOSIZE_USEHEADER: the last column fills the rest of the
        // list, another fits its title.
        if (width == LVSCW_AUTOSIZE_USEHEADER) width = header_fit_width(w, s, wp);
        s->columns[wp].width = std::max(0, width);
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case LVM_GETCOLUMNA: {
        auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
        if (!c || wp >= s->columns.size()) return FALSE;
        if (c->mask & LVCF_WIDTH) c->cx = s->columns[wp].width;
        if (c->mask & LVCF_FMT) c->fmt = s->columns[wp].fmt;
        if (c->mask & LVCF_TEXT) copy_text(s->columns[wp].text, c->pszText, c->cchTextMax);
        return TRUE;
    }
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTITEMA: {
        auto* it = reinterpret_cast<const LVITEMA*>(lp);
        // An insert creates a whole row, so it has to name sub-item 0; the other texts are set
        // afterwards.
        if (!it || it->iSubItem != 0) return -1;
        LvItem item;
        item.texts.push_back((it->mask & LVIF_TEXT) && it->pszText ? it->pszText : "");
        if (it->mask & LVIF_IMAGE) item.image = it->iImage;
        if (it->mask & LVIF_PARAM) item.param = it->lParam;
        // A position that is negative or past the end appends.
        int at = it->iItem < 0 || it->iItem > count ? count : it->iItem;
        s->items.insert(s->items.begin() + at, item);
        sync_scroll(w, s);
        NMLISTVIEW nm{};
        nm.iItem = at;
        nm.lParam = item.param;
        notify_parent(w, &nm.hdr, LVN_INSERTITEM);
        // The item starts with state 0, and its initial state is applied after LVN_INSERTITEM.
        // Going through set_item_state sends the change notifications and keeps the one-focus and
        // single-selection rules for new rows too.
        if ((it->mask & LVIF_STATE) && it->stateMask) set_item_state(w, s, at, it->state, it->stateMask);
        InvalidateRect(w, nullptr, FALSE);
        return at;
    }
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA: {
        auto* it = reinterpret_cast<const LVITEMA*>(lp);
        int index = m == LVM_SETITEMA ? (it ? it->iItem : -1) : static_cast<int>(wp);
        // The limit of 255 on the sub-item bounds the resize below, so one message can't make a
        // row allocate an arbitrary number of strings.
        if (!it || index < 0 || index >= count || it->iSubItem < 0 || it->iSubItem > 255) return FALSE;
        LvItem& item = s->items[static_cast<size_t>(index)];
        // LVM_SETITEMTEXTA sets the text whatever the mask says. Skipped sub-items become empty
        // strings: setting sub-item 3 on a row with one text grows it to four.
        if (m == LVM_SETITEMTEXTA || (it->mask & LVIF_TEXT)) {
            if (item.texts.size() <= static_cast<size_t>(it->iSubItem)) item.texts.resize(static_cast<size_t>(it->iSubItem) + 1);
            item.texts[static_cast<size_t>(it->iSubItem)] = it->pszText ? it->pszText : "";
        }
        if (m == LVM_SETITEMA) {
            if (it->mask & LVIF_IMAGE) item.image = it->iImage;
            if (it->mask & LVIF_PARAM) item.param = it->lParam;
            if (it->mask & LVIF_STATE) set_item_state(w, s, index, it->state, it->stateMask);
        }
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case LVM_GETITEMA:
    case LVM_GETITEMTEXTA: {
        auto* it = reinterpret_cast<LVITEMA*>(lp);
        int index = m == LVM_GETITEMA ? (it ? it->iItem : -1) : static_cast<int>(wp);
        if (!it || index < 0 || index >= count || it->iSubItem < 0) return m == LVM_GETITEMA ? FALSE : 0;
        const LvItem& item = s->items[static_cast<size_t>(index)];
        // A sub-item that was never set reads as empty text and is not an error.
        std::string text = static_cast<size_t>(it->iSubItem) < item.texts.size() ? item.texts[static_cast<size_t>(it->iSubItem)] : "";
        size_t copied = 0;
        if (m == LVM_GETITEMTEXTA || (it->mask & LVIF_TEXT)) copied = copy_text(text, it->pszText, it->cchTextMax);
        if (m == LVM_GETITEMTEXTA) return static_cast<LRESULT>(copied);
        if (it->mask & LVIF_IMAGE) it->iImage = item.image;
        if (it->mask & LVIF_PARAM) it->lParam = item.param;
        // Reports just the state bits the caller asked for in stateMask.
        if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<const LVITEMA*>(lp);
        if (!it) return FALSE;
        int index = static_cast<int>(wp);
        // -1 is let through because set_item_state takes it to mean all items.
        if (index < -1 || index >= count) return FALSE;
        set_item_state(w, s, index, it->state, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return 0;
        return s->items[wp].state & static_cast<UINT>(lp);
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const LvItem& it : s->items) n += (it.state & LVIS_SELECTED) != 0;
        return n;
    }
    case LVM_GETNEXTITEM: {
        // When both flags are given, an item must be selected and focused to match. With neither,
        // the next item matches, whatever its state.
        UINT want = static_cast<UINT>(LOWORD(lp)) & (LVNI_SELECTED | LVNI_FOCUSED);
        // The search starts after wp, so -1 looks from the first row, and passing the last result
        // back in steps through the matches.
        for (int i = static_cast<int>(wp) + 1; i < count; ++i) {
            UINT st = s->items[static_cast<size_t>(i)].state;
            if (((want & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED)) && ((want & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED))) return i;
        }
        return -1;
    }
    case LVM_DELETEITEM: {
        if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = static_cast<int>(wp);
        nm.lParam = s->items[wp].param;
        // Sent while the item is still in the list, so the parent can read it or free what its
        // lParam refers to.
        notify_parent(w, &nm.hdr, LVN_DELETEITEM);
        s->items.erase(s->items.begin() + static_cast<long>(wp));
        sync_scroll(w, s);  // the top row stays a row
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero answer: no LVN_DELETEITEM per item.
        bool quiet = notify_parent(w, &nm.hdr, LVN_DELETEALLITEMS) != 0;
        for (size_t i = 0; !quiet && i < s->items.size(); ++i) {
            NMLISTVIEW one{};
            one.iItem = static_cast<int>(i);
            one.lParam = s->items[i].param;
            notify_parent(w, &one.hdr, LVN_DELETEITEM);
        }
        // The items go after the notifications, for the same reason as with a single delete.
        s->items.clear();
        s->top = 0;
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case LVM_ENSUREVISIBLE: return ensure_visible(w, s, static_cast<int>(wp), lp != 0);
    case LVM_SCROLL: {
        // Report view scrolls whole rows: dy goes to the nearest row.
        long long dy = static_cast<int>(lp), rh = row_height(s);
        // Adding half a row before dividing rounds to the nearest row, and the sign is handled
        // separately because division rounds toward zero. With 17-pixel rows, 8 gives 16 / 17 = 0
        // rows, 9 gives 1 and -9 gives -1.
        scroll_to(w, s, s->top + (dy >= 0 ? dy + rh / 2 : dy - rh / 2) / rh);
        return TRUE;
    }
    case LVM_GETTOPINDEX: return s->top;
    case LVM_GETCOUNTPERPAGE: return page_rows(w, s);
    case LVM_HITTEST: {
        auto* h = reinterpret_cast<LVHITTESTINFO*>(lp);
        return h ? hit_test(w, s, h) : -1;
    }
    case WM_VSCROLL: {
        int page = page_rows(w, s);
        // Targets may run past either end; scroll_to brings them back. SB_BOTTOM relies on that by
        // asking for `count`, which ends up as the last full page.
        long long to = s->top;
        switch (LOWORD(wp)) {
        case SB_LINEUP: to -= 1; break;
        case SB_LINEDOWN: to += 1; break;
        case SB_PAGEUP: to -= page; break;
        case SB_PAGEDOWN: to += page; break;
        case SB_TOP: to = 0; break;
        case SB_BOTTOM: to = count; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = thumb_request_pos(w, SB_VERT, wp); break;
        default: return 0;
        }
        scroll_to(w, s, to);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Three rows a notch; finer wheels add up to rows.
        int delta = GET_WHEEL_DELTA_WPARAM(wp);
        // A change of direction throws away the part of a row collected so far, so the list
        // answers the new direction without first working off the old remainder.
        if ((delta > 0) != (s->wheel > 0)) s->wheel = 0;
        s->wheel += delta;
        // WHEEL_DELTA is 120, so 40 units make one row and a full notch makes 3. Two moves of 30
        // give no row and then one, with 20 carried over. Positive deltas scroll up, hence the
        // subtraction below.
        int rows = s->wheel / (WHEEL_DELTA / 3);
        s->wheel -= rows * (WHEEL_DELTA / 3);
        if (rows) scroll_to(w, s, static_cast<long long>(s->top) - rows);
        return 0;
    }
    case WM_SIZE:
    case WM_STYLECHANGED:
        // Another height (or header) fits other rows.
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return DefWindowProcA(w, m, wp, lp);
    case LVM_GETITEMRECT: {
        // The rectangle is both input and output: `left` carries the LVIR_ part on entry, and is
        // read before the result overwrites it.
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc || static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return FALSE;
        *rc = item_rect(w, s, static_cast<int>(wp), rc->left);
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focused item's rectangle and the selection follow the focus.
        InvalidateRect(w, nullptr, FALSE);
        return DefWindowProcA(w, m, wp, lp);
    // Asks a dialog to leave the arrow keys and characters to the list instead of using them to
    // move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(w);
        int y = GET_Y_LPARAM(lp) - ((style_of(w) & LVS_NOCOLUMNHEADER) ? 0 : kHeader);
        if (y < 0) {
            int x = GET_X_LPARAM(lp), edge = 0;
            for (size_t c = 0; c < s->columns.size(); ++c) {
                // `edge` is the right side of column c. With widths 60 and 100, a click at x = 75
                // is past 60 but before 160, so it reports column 1.
                edge += s->columns[c].width;
                if (x < edge) {
                    NMLISTVIEW nm{};
                    nm.iItem = -1;
                    nm.iSubItem = static_cast<int>(c);
                    notify_parent(w, &nm.hdr, LVN_COLUMNCLICK);
                    break;
                }
            }
            // A click on the header ends here, without changing the selection or sending NM_CLICK.
            // One to the right of the last column sends nothing at all.
            return 0;
        }
        int i = s->top + y / row_height(s);
        if (i < count) {
            // A plain click selects the one row, as the arrow keys do.
            if (!(wp & MK_CONTROL) && !(style_of(w) & LVS_SINGLESEL))
                for (int k = 0; k < count; ++k)
                    if (k != i) set_item_state(w, s, k, 0, LVIS_SELECTED);
            // In a multiple-selection view a click with Ctrl held adds the row to the selection,
            // since the clearing above is skipped. The focus moves to the row in either case.
            set_item_state(w, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ensure_visible(w, s, i, false);  // a row shown in part comes whole into view
        }
        // Sent after the selection has been updated, so the parent can read the new one. Clicks in
        // the empty space below the rows are reported as well.
        NMHDR h{};
        notify_parent(w, &h, m == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
        return 0;
    }
    case WM_KEYDOWN: {
        // Finds the focused row, or -1 when there is none. In that case both Up and Down go to row
        // 0.
        int cur = static_cast<int>(SendMessageA(w, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        if (count == 0) return 0;
        int to = cur;
        // A page key first goes to the edge of the view, then a page on.
        int page = page_rows(w, s), step = std::max(1, page - 1), last = s->top + page - 1;
        switch (wp) {
        case VK_UP: to = std::max(0, cur - 1); break;
        case VK_DOWN: to = std::min(count - 1, cur + 1); break;
        case VK_PRIOR: to = std::max(0, cur == s->top ? cur - step : s->top); break;
        case VK_NEXT: to = std::min(count - 1, cur == last ? cur + step : last); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        default: return 0;
        }
        if (to < 0) return 0;
        if (to != cur) {
            // Clears the selection before the new row is selected. Single-selection views skip
            // this because set_item_state drops the old selection itself.
            if (!(style_of(w) & LVS_SINGLESEL)) set_item_state(w, s, -1, 0, LVIS_SELECTED);
            set_item_state(w, s, to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        // Runs even when the focus stays put, so a key press brings a focused row that was
        // scrolled away back into view.
        ensure_visible(w, s, to, false);
        return 0;
    }
    case WM_CREATE: measure_rows(w, s); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
        measure_rows(w, s);  // another font, another preset height
        // The low word of lParam is the caller's redraw flag.
        if (LOWORD(lp)) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_listview(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

}  // namespace ql

using namespace ql;

extern "C" {

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // Bounds the size, since it later decides the memory taken by each bitmap and must not be
    // zero, or add_strip would never advance.
    if (cx < 1 || cy < 1 || cx > 4096 || cy > 4096) return nullptr;
    // Uses the non-throwing form, so running out of memory gives the caller a null handle and not
    // an exception.
    auto* l = new (std::nothrow) ImageList;
    if (!l) return nullptr;
    l->cx = cx;
    l->cy = cy;
    l->masked = (flags & ILC_MASK) != 0;
    return reinterpret_cast<HIMAGELIST>(l);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    ImageList* l = image_list(list);
    if (!l) return FALSE;
    // The list owns these bitmaps: add_strip made them as copies, so the caller's strips are
    // unaffected. The handle is invalid afterwards, and a list view must not be left using it.
    for (HBITMAP b : l->images) DeleteObject(b);
    delete l;
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    ImageList* l = image_list(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

// Cuts a strip into images of the list's size, copied into 32-bit bitmaps.
static int add_strip(ImageList* l, HBITMAP image, COLORREF mask) {
    BITMAP bm{};
    // A strip narrower than one image is refused, because it would yield no images.
    if (!l || !image || !GetObjectA(image, sizeof bm, &bm) || bm.bmWidth < l->cx) return -1;
    int first = static_cast<int>(l->images.size());
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    HGDIOBJ old_from = SelectObject(from, image);
    // Takes whole images from left to right and ignores a remainder. A strip 40 pixels wide with
    // 16-pixel images gives two, at 0 and 16, and the last 8 pixels are dropped.
    for (int x = 0; x + l->cx <= bm.bmWidth; x += l->cx) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = l->cx;
        // A negative height makes a top-down bitmap, whose first row in memory is the top one.
        bi.bmiHeader.biHeight = -l->cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP one = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Stops at the first failure but keeps the images already made; the return value below
        // still counts them as a success.
        if (!one) break;
        HGDIOBJ old_to = SelectObject(to, one);
        // Transparency is settled here, not when drawing: pixels of the mask colour are left as
        // button-face background and the others copied over it. The images are opaque from then
        // on, and later changes to the system colour don't reach them.
        if (mask != CLR_INVALID) {
            RECT all{0, 0, l->cx, l->cy};
            FillRect(to, &all, GetSysColorBrush(COLOR_BTNFACE));
            // Rows that the strip doesn't have keep the background fill, so a strip shorter than
            // the image size is accepted.
            for (int yy = 0; yy < l->cy && yy < bm.bmHeight; ++yy)
                for (int xx = 0; xx < l->cx; ++xx) {
                    COLORREF c = GetPixel(from, x + xx, yy);
                    if (c != mask) SetPixelV(to, xx, yy, c);
                }
        } else {
            BitBlt(to, 0, 0, l->cx, l->cy, from, x, 0, SRCCOPY);
        }
        // The new bitmap must leave this DC before it is stored, because a bitmap can be selected
        // into just one DC at a time and ImageList_Draw selects it into its own.
        SelectObject(to, old_to);
        l->images.push_back(one);
    }
    SelectObject(from, old_from);
    DeleteDC(from);
    DeleteDC(to);
    if (screen) ReleaseDC(nullptr, screen);
    return static_cast<int>(l->images.size()) > first ? first : -1;
}

// CLR_INVALID stands for no mask colour, so the pixels are copied as they are.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) { return add_strip(image_list(list), image, CLR_INVALID); }

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) { return add_strip(image_list(list), image, mask); }

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
    ImageList* l = image_list(list);
    if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, l->images[static_cast<size_t>(index)]);
    // A plain copy is enough, since add_strip has already blended the masked pixels into a
    // background.
    BitBlt(dc, x, y, l->cx, l->cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return TRUE;
}

HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmap_instance, UINT_PTR bitmap_id,
                     LPCTBBUTTON buttons, int count, int dx_button, int dy_button, int dx_bitmap, int dy_bitmap,
                     UINT) {
    // The window class must exist before CreateWindowExA can use its name.
    register_control_classes();
    // The size given here is provisional, as WM_CREATE already stretches the bar across its
    // parent.
    HWND w = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", style, 0, 0, 100, 28, parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), bitmap_instance, nullptr);
    if (!w) return nullptr;
    // The order matters. The bitmap size may enlarge the buttons, so an explicit button size has
    // to follow it to win. Sizes that aren't positive in both directions are skipped and leave the
    // defaults.
    if (dx_bitmap > 0 && dy_bitmap > 0) SendMessageA(w, TB_SETBITMAPSIZE, 0, MAKELONG(dx_bitmap, dy_bitmap));
    if (dx_button > 0 && dy_button > 0) SendMessageA(w, TB_SETBUTTONSIZE, 0, MAKELONG(dx_button, dy_button));
    TBADDBITMAP ab{bitmap_instance, bitmap_id};
    if (bitmaps > 0) SendMessageA(w, TB_ADDBITMAP, static_cast<WPARAM>(bitmaps), reinterpret_cast<LPARAM>(&ab));
    if (buttons && count > 0) SendMessageA(w, TB_ADDBUTTONSA, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons));
    // Comes last so that the bar's height is worked out from the final button size.
    SendMessageA(w, TB_AUTOSIZE, 0, 0);
    return w;
}

}  // extern "C"

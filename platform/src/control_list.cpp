// List boxes and combo boxes (drop-down with an edit field, and drop-down
// list). The combo box's list is a popup list box of class "ComboLBox".
#include "control_face_list.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

namespace ql {
namespace {

struct Item {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;  // multiple-selection boxes
};

struct ListState : ControlState {
    std::vector<Item> items;
    int current = -1;
    int top = 0;
    int item_height = 16;
    bool focused = false;
    bool tracking = false;
    bool vbar = false;      // made with WS_VSCROLL: the window's bar follows the top index
    bool hbar = false;      // made with WS_HSCROLL: the window's bar follows the horizontal scroll
    int extent = 0;         // LB_SETHORIZONTALEXTENT: how wide the rows scroll
    int x_offset = 0;       // pixels scrolled off at the left
    bool bar_press = false; // the last press was on the scroll bar: its release chooses nothing
    HWND combo = nullptr;   // the combo box this list belongs to
};

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }

int find_item(const std::vector<Item>& items, int after, const char* text, bool exact) {
    if (!text) return LB_ERR;
    int n = static_cast<int>(items.size());
    if (n == 0) return LB_ERR;
    size_t len = std::strlen(text);
    int start = (after < -1 || after >= n) ? -1 : after;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        const std::string& t = items[static_cast<size_t>(i)].text;
        if (exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0) return i;
    }
    return LB_ERR;
}

int insert_item(std::vector<Item>& items, int at, const char* text, bool sorted) {
    Item it;
    it.text = text ? text : "";
    if (sorted) {
        at = 0;
        while (at < static_cast<int>(items.size()) && strcasecmp(items[static_cast<size_t>(at)].text.c_str(), it.text.c_str()) <= 0) ++at;
    } else if (at < 0 || at > static_cast<int>(items.size())) {
        at = static_cast<int>(items.size());
    }
    items.insert(items.begin() + at, std::move(it));
    return at;
}

void list_notify(HWND w, ListState* s, int code) {
    if (s->combo) return;  // the combo box tells its own parent
    if (style_of(w) & LBS_NOTIFY) notify_command(w, code);
}

int visible_rows(HWND w, const ListState* s) {
    RECT r;
    GetClientRect(w, &r);
    return std::max(1, static_cast<int>(r.bottom / std::max(1, s->item_height)));
}

// Keeps the top index within 0..count-page (the last page ends at the last
// item) and the window's scroll bar in step: the range covers the items, a
// page is the whole rows that fit, the position is the top index. Without
// LBS_DISABLENOSCROLL the bar goes when every item fits and comes back when
// they do not; with it the bar stays, disabled.
void sync_scroll(HWND w, ListState* s) {
    int count = static_cast<int>(s->items.size());
    int rows = visible_rows(w, s);
    s->top = std::clamp(s->top, 0, std::max(0, count - rows));
    // Sideways: the rows scroll as far as the extent reaches past the box
    // (a box with WS_HSCROLL whose rows are wider shows its bar).
    RECT c;
    GetClientRect(w, &c);
    s->x_offset = std::clamp(s->x_offset, 0, std::max(0, s->extent - static_cast<int>(c.right)));
    if (s->hbar) {
        SCROLLINFO h{sizeof h,
                     SIF_RANGE | SIF_PAGE | SIF_POS,
                     0,
                     std::max(0, s->extent - 1),
                     static_cast<UINT>(std::max<LONG>(0, c.right)),
                     s->x_offset,
                     0};
        if (style_of(w) & LBS_DISABLENOSCROLL) h.fMask |= SIF_DISABLENOSCROLL;
        SetScrollInfo(w, SB_HORZ, &h, TRUE);
    }
    if (!s->vbar) return;
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(rows), s->top, 0};
    if (style_of(w) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
}

// Scrolls sideways to `x` (kept within the extent) and repaints when it moved.
void scroll_sideways_to(HWND w, ListState* s, int x) {
    int before = s->x_offset;
    s->x_offset = x;
    sync_scroll(w, s);
    if (s->x_offset != before) InvalidateRect(w, nullptr, FALSE);
}

// The offset a WM_HSCROLL request asks for: a line is an average character.
int sideways_request(HWND w, const ListState* s, WPARAM wp) {
    RECT c;
    GetClientRect(w, &c);
    TEXTMETRICA tm{};
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, control_font(s));
    int line = GetTextMetricsA(dc, &tm) ? std::max<LONG>(1, tm.tmAveCharWidth) : 8;
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    switch (LOWORD(wp)) {
    case SB_LINELEFT: return s->x_offset - line;
    case SB_LINERIGHT: return s->x_offset + line;
    case SB_PAGELEFT: return s->x_offset - c.right;
    case SB_PAGERIGHT: return s->x_offset + c.right;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return thumb_request_pos(w, SB_HORZ, wp);
    case SB_LEFT: return 0;
    case SB_RIGHT: return s->extent;
    default: return s->x_offset;
    }
}

// Moves the top index (kept within its bounds) and repaints when it moved.
void scroll_to(HWND w, ListState* s, int top) {
    int before = s->top;
    s->top = top;
    sync_scroll(w, s);
    if (s->top != before) InvalidateRect(w, nullptr, FALSE);
}

void ensure_visible(HWND w, ListState* s, int index) {
    if (index < 0) return;
    int rows = visible_rows(w, s);
    if (index < s->top) scroll_to(w, s, index);
    else if (index >= s->top + rows) scroll_to(w, s, index - rows + 1);
}

// The top index a WM_VSCROLL request asks for.
int scroll_request(HWND w, const ListState* s, WPARAM wp) {
    int rows = visible_rows(w, s);
    switch (LOWORD(wp)) {
    case SB_LINEUP: return s->top - 1;
    case SB_LINEDOWN: return s->top + 1;
    case SB_PAGEUP: return s->top - rows;
    case SB_PAGEDOWN: return s->top + rows;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return thumb_request_pos(w, SB_VERT, wp);
    case SB_TOP: return 0;
    case SB_BOTTOM: return static_cast<int>(s->items.size());
    default: return s->top;
    }
}

// Draws the list through its face: the rows from the top index that fit in
// the client area `r`. False when no toolkit draws it.
bool paint_list_face(HWND w, ListState* s, HDC dc, const FaceLook& look, const RECT& r) {
    DWORD style = style_of(w);
    ListBoxFace face;
    face.item_height = std::max(1, s->item_height);
    face.multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    face.extended = (style & LBS_EXTENDEDSEL) != 0;
    face.tab_stops = (style & LBS_USETABSTOPS) != 0;
    if (face.tab_stops) {
        // Default stops: every 32 dialog units, eight average characters.
        TEXTMETRICA tm{};
        HGDIOBJ old = SelectObject(dc, look.font);
        face.tab_width = GetTextMetricsA(dc, &tm) ? 8 * std::max<LONG>(1, tm.tmAveCharWidth) : 64;
        SelectObject(dc, old);
    }
    int count = static_cast<int>(s->items.size());
    for (int i = std::max(0, s->top); i < count && (i - s->top) * face.item_height < r.bottom; ++i) {
        const Item& it = s->items[static_cast<size_t>(i)];
        face.rows.push_back({it.text, face.multiple ? it.selected : i == s->current});
        if (i == s->current) face.caret = i - s->top;
    }
    face.extent = s->extent;
    face.x_offset = s->x_offset;
    return paint_face(FaceKind::ListBox, dc, look, &face);
}

void paint_list(HWND w, ListState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    bool owner = (style_of(w) & LBS_OWNERDRAWFIXED) != 0;
    FaceLook look = face_look(w, dc, s, WM_CTLCOLORLISTBOX, COLOR_WINDOW, s->focused);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    if (!owner && paint_list_face(w, s, dc, look, r)) {
        EndPaint(w, &ps);
        return;
    }
    FillRect(dc, &r, look.brush);
    HGDIOBJ old = SelectObject(dc, control_font(s));
    SetBkMode(dc, TRANSPARENT);
    bool multi = (style_of(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    for (int i = s->top; i < static_cast<int>(s->items.size()); ++i) {
        RECT row{-s->x_offset, (i - s->top) * s->item_height, std::max<LONG>(r.right, s->extent - s->x_offset),
                 (i - s->top + 1) * s->item_height};
        if (row.top >= r.bottom) break;
        bool sel = multi ? s->items[static_cast<size_t>(i)].selected : i == s->current;
        if (owner) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_LISTBOX;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
            di.itemID = static_cast<UINT>(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = sel ? ODS_SELECTED : 0;
            di.hwndItem = w;
            di.hDC = dc;
            di.rcItem = row;
            di.itemData = s->items[static_cast<size_t>(i)].data;
            if (HWND p = notify_target(w)) SendMessageA(p, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            if (!IsWindow(w)) break;  // the parent destroyed the list while it drew the row
            continue;
        }
        if (sel) fill_sys(dc, row, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const std::string& t = s->items[static_cast<size_t>(i)].text;
        TextOutA(dc, row.left + 2, row.top + 1, t.c_str(), static_cast<int>(t.size()));
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

void select_by_user(HWND w, ListState* s, int index);

}  // namespace

LRESULT CALLBACK listbox_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ListState* s = control_attach<ListState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    DWORD style = style_of(w);
    bool multi = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    int count = static_cast<int>(s->items.size());
    auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    switch (m) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        int at = insert_item(s->items, m == LB_ADDSTRING ? -1 : static_cast<int>(wp), reinterpret_cast<const char*>(lp),
                             m == LB_ADDSTRING && (style & LBS_SORT));
        if (s->current >= at) ++s->current;
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return at;
    }
    case LB_DELETESTRING:
        if (!valid(wp)) return LB_ERR;
        s->items.erase(s->items.begin() + static_cast<long>(wp));
        if (s->current == static_cast<int>(wp)) s->current = -1;
        else if (s->current > static_cast<int>(wp)) --s->current;
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return static_cast<LRESULT>(s->items.size());
    case LB_RESETCONTENT:
        s->items.clear();
        s->current = -1;
        s->top = 0;
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case LB_GETCOUNT: return count;
    case LB_GETCURSEL:
        if (multi) return s->current;
        return s->current;
    case LB_SETCURSEL: {
        if (multi) return LB_ERR;
        int i = static_cast<int>(wp);
        s->current = valid(wp) ? i : -1;
        ensure_visible(w, s, s->current);
        InvalidateRect(w, nullptr, FALSE);
        return (i == -1 || valid(wp)) ? s->current : LB_ERR;
    }
    case LB_SETSEL: {
        if (!multi) return LB_ERR;
        int i = static_cast<int>(lp);
        if (i == -1) for (Item& it : s->items) it.selected = wp != 0;
        else if (i >= 0 && i < count) s->items[static_cast<size_t>(i)].selected = wp != 0;
        else return LB_ERR;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    case LB_GETSEL:
        if (!valid(wp)) return LB_ERR;
        return multi ? s->items[wp].selected : static_cast<int>(wp) == s->current;
    case LB_GETSELCOUNT: {
        if (!multi) return LB_ERR;
        int n = 0;
        for (const Item& it : s->items) n += it.selected;
        return n;
    }
    case LB_GETTEXT:
        if (!valid(wp) || !lp) return LB_ERR;
        std::memcpy(reinterpret_cast<char*>(lp), s->items[wp].text.c_str(), s->items[wp].text.size() + 1);
        return static_cast<LRESULT>(s->items[wp].text.size());
    case LB_GETTEXTLEN: return valid(wp) ? static_cast<LRESULT>(s->items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return valid(wp) ? static_cast<LRESULT>(s->items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wp)) return LB_ERR;
        s->items[wp].data = static_cast<ULONG_PTR>(lp);
        return 0;
    case LB_FINDSTRING: return find_item(s->items, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_FINDSTRINGEXACT: return find_item(s->items, static_cast<int>(wp), reinterpret_cast<const char*>(lp), true);
    case LB_SELECTSTRING: {
        int i = find_item(s->items, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
        if (i == LB_ERR || multi) return LB_ERR;
        s->current = i;
        ensure_visible(w, s, i);
        InvalidateRect(w, nullptr, FALSE);
        return i;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
        // As far as asked, or until the last item shows at the bottom.
        if (!valid(wp)) return LB_ERR;
        scroll_to(w, s, static_cast<int>(wp));
        return 0;
    case LB_GETITEMRECT: {
        // Where the item is drawn (above or below the client area when it is
        // scrolled out of view).
        if (!valid(wp) || !lp) return LB_ERR;
        RECT c;
        GetClientRect(w, &c);
        // In 64 bits, kept inside an int: a long list runs past it.
        long long y = (static_cast<long long>(static_cast<int>(wp)) - s->top) * s->item_height;
        *reinterpret_cast<RECT*>(lp) = RECT{0, clamp_int(y, INT_MIN, INT_MAX), c.right,
                                            clamp_int(y + s->item_height, INT_MIN, INT_MAX)};
        return 1;
    }
    case LB_GETHORIZONTALEXTENT: return s->extent;
    case LB_SETHORIZONTALEXTENT:
        s->extent = clamp_int(static_cast<long long>(wp), 0, 0x7FFF);
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case LB_GETITEMHEIGHT: return s->item_height;
    case LB_SETITEMHEIGHT:
        s->item_height = clamp_int(LOWORD(lp), 1, 255);
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!s->combo) SetFocus(w);
        s->bar_press = false;
        if (s->combo) {
            // The dropped list has the mouse: a press on its own scroll bar
            // scrolls it; a press anywhere else outside it closes it,
            // choosing nothing.
            RECT r;
            GetClientRect(w, &r);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (!PtInRect(&r, p)) {
                POINT sp = p;
                ClientToScreen(w, &sp);
                LPARAM at = QL_MAKELPARAM_POINT(sp.x, sp.y);
                if (SendMessageA(w, WM_NCHITTEST, 0, at) == HTVSCROLL) {
                    s->bar_press = true;
                    DefWindowProcA(w, WM_NCLBUTTONDOWN, HTVSCROLL, at);
                    return 0;
                }
                SendMessageA(s->combo, CB_SHOWDROPDOWN, FALSE, 0);
                return 0;
            }
        }
        int y = GET_Y_LPARAM(lp);
        int i = y < 0 ? -1 : s->top + y / std::max(1, s->item_height);
        if (i < 0 || i >= count) return 0;
        if (m == WM_LBUTTONDBLCLK) {
            list_notify(w, s, LBN_DBLCLK);
            return 0;
        }
        if (multi) {
            s->items[static_cast<size_t>(i)].selected = !s->items[static_cast<size_t>(i)].selected;
            s->current = i;
            InvalidateRect(w, nullptr, FALSE);
            list_notify(w, s, LBN_SELCHANGE);
        } else {
            select_by_user(w, s, i);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (s->bar_press) {
            s->bar_press = false;
            return 0;
        }
        if (s->combo) SendMessageA(s->combo, CB_SHOWDROPDOWN, FALSE, 1);
        return 0;
    case WM_KEYDOWN: {
        int i = s->current;
        int rows = visible_rows(w, s);
        switch (wp) {
        case VK_UP: i = i <= 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i + 1 >= count ? count - 1 : i + 1; break;
        case VK_PRIOR: i = std::max(0, i - rows); break;
        case VK_NEXT: i = std::min(count - 1, i + rows); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = count - 1; break;
        case VK_RETURN:
            if (s->combo) SendMessageA(s->combo, CB_SHOWDROPDOWN, FALSE, 1);
            return 0;
        case VK_ESCAPE:
            if (s->combo) SendMessageA(s->combo, CB_SHOWDROPDOWN, FALSE, 0);
            return 0;
        default: return 0;
        }
        if (count > 0 && i != s->current && !multi) select_by_user(w, s, i);
        return 0;
    }
    case WM_MOUSEWHEEL:
        scroll_to(w, s, s->top + (GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3));
        return 0;
    case WM_VSCROLL:
        if (LOWORD(wp) != SB_ENDSCROLL) scroll_to(w, s, scroll_request(w, s, wp));
        return 0;
    case WM_HSCROLL:
        if (LOWORD(wp) != SB_ENDSCROLL) scroll_sideways_to(w, s, sideways_request(w, s, wp));
        return 0;
    case WM_CREATE:
        s->vbar = (style & WS_VSCROLL) != 0;
        s->hbar = (style & WS_HSCROLL) != 0;
        sync_scroll(w, s);
        return 0;
    case WM_SIZE:
        // More or fewer whole rows fit: the page, and perhaps the top index.
        sync_scroll(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(w, nullptr, FALSE);  // the caret item's focus rectangle
        if (!s->combo) notify_command(w, LBN_SETFOCUS);  // with or without LBS_NOTIFY
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(w, nullptr, FALSE);
        if (!s->combo) notify_command(w, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
        if (lp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_USER + 0x7F0:  // the combo box that owns this list
        s->combo = reinterpret_cast<HWND>(lp);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_list(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

namespace {

void select_by_user(HWND w, ListState* s, int index) {
    if (index == s->current) return;
    s->current = index;
    ensure_visible(w, s, index);
    InvalidateRect(w, nullptr, FALSE);
    if (s->combo) {
        SendMessageA(s->combo, WM_USER + 0x7F1, static_cast<WPARAM>(index), 0);
        return;
    }
    list_notify(w, s, LBN_SELCHANGE);
}

// ---- Combo box ----------------------------------------------------------------

struct ComboState : ControlState {
    HWND list = nullptr;   // popup list (owns the items)
    HWND edit = nullptr;   // CBS_DROPDOWN: the edit field
    bool dropped = false;
    int dropped_from = -1;  // the selection when the list was dropped (Escape goes back to it)
    bool focused = false;
    int item_height = 16;
    int list_height = 0;   // what the window's height asks for below the field
};

UINT combo_kind(HWND w) { return static_cast<UINT>(GetWindowLongA(w, GWL_STYLE)) & 3u; }

// A drop-down combo box is as high as its field; the height its creator
// or SetWindowPos gives is the field and the dropped list together.
int closed_height(const ComboState* s) { return s->item_height + 6; }

LRESULT list_call(ComboState* s, UINT m, WPARAM wp, LPARAM lp) {
    return s->list ? SendMessageA(s->list, m, wp, lp) : CB_ERR;
}

void show_current_in_edit(ComboState* s) {
    if (!s->edit) return;
    int cur = static_cast<int>(list_call(s, LB_GETCURSEL, 0, 0));
    std::string t;
    if (cur >= 0) {
        LRESULT n = list_call(s, LB_GETTEXTLEN, static_cast<WPARAM>(cur), 0);
        if (n >= 0) {
            t.resize(static_cast<size_t>(n) + 1);
            list_call(s, LB_GETTEXT, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(t.data()));
            t.resize(static_cast<size_t>(n));
        }
    }
    // The combo box's own edit notifications are not passed on here.
    SetWindowLongPtrA(s->edit, GWLP_USERDATA, 1);
    SetWindowTextA(s->edit, t.c_str());
    SetWindowLongPtrA(s->edit, GWLP_USERDATA, 0);
}

// Shows or hides the list. Closing ends the choice: CBN_SELENDOK when an
// item was chosen (Return, a click, F4), CBN_SELENDCANCEL when not (Escape,
// a click elsewhere, the focus leaving), then CBN_CLOSEUP.
void drop(HWND w, ComboState* s, bool show, bool chosen) {
    if (show == s->dropped || !s->list) return;
    if (show) {
        s->dropped_from = static_cast<int>(list_call(s, LB_GETCURSEL, 0, 0));
        notify_command(w, CBN_DROPDOWN);
        RECT r;
        GetWindowRect(w, &r);
        int n = static_cast<int>(list_call(s, LB_GETCOUNT, 0, 0));
        // A height with no room for a row below the field asks for nothing:
        // up to twelve rows then.
        int fit = (s->list_height - 2) / std::max(1, s->item_height);
        if (fit < 1) fit = 12;
        int rows = std::max(1, std::min(n, fit));
        SetWindowPos(s->list, HWND_TOP, r.left, r.bottom, r.right - r.left, rows * s->item_height + 2,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
        s->dropped = true;
        SetCapture(s->list);
    } else {
        s->dropped = false;
        if (GetCapture() == s->list) ReleaseCapture();
        ShowWindow(s->list, SW_HIDE);
        notify_command(w, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
        if (!IsWindow(w)) return;  // the parent destroyed the box when told
        notify_command(w, CBN_CLOSEUP);
        if (!IsWindow(w)) return;
    }
    InvalidateRect(w, nullptr, FALSE);
}

// Escape in the dropped list: the list closes and the selection goes back
// to what it was when the list was dropped (the parent hears the change).
void cancel_drop(HWND w, ComboState* s) {
    int before = s->dropped_from;
    drop(w, s, false, false);
    if (!IsWindow(w) || list_call(s, LB_GETCURSEL, 0, 0) == before) return;
    list_call(s, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
    show_current_in_edit(s);
    InvalidateRect(w, nullptr, FALSE);
    notify_command(w, CBN_SELCHANGE);
}

// What the dialog manager leaves to the box: arrows and characters always;
// Return and Escape while the list is dropped (they close the list, not the
// dialog).
LRESULT combo_dlgcode(const ComboState* s, LPARAM lp) {
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    if (s->dropped && msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
    return code;
}

// Keys of the box (or of its edit field): F4 opens or closes the list,
// Return and Escape close a dropped list, the arrows and paging keys move
// the selection. True when the key was the box's.
bool combo_key(HWND w, ComboState* s, WPARAM key, LPARAM lp) {
    switch (key) {
    case VK_F4: drop(w, s, !s->dropped, true); return true;
    case VK_RETURN:
        if (!s->dropped) return false;
        drop(w, s, false, true);
        return true;
    case VK_ESCAPE:
        if (!s->dropped) return false;
        cancel_drop(w, s);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        if (s->list) SendMessageA(s->list, WM_KEYDOWN, key, lp);
        return true;
    case VK_HOME:
    case VK_END:
        // In an edit field these move the caret, as in any edit.
        if (s->edit) return false;
        if (s->list) SendMessageA(s->list, WM_KEYDOWN, key, lp);
        return true;
    default: return false;
    }
}

// The edit field of a CBS_DROPDOWN box hands the box's keys to it.
constexpr char kComboEditProc[] = "QlComboEditProc";

LRESULT CALLBACK combo_edit_proc(HWND e, UINT m, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(e, kComboEditProc));
    HWND box = GetParent(e);
    ComboState* s = IsWindow(box) ? control_state<ComboState>(box) : nullptr;
    if (s && s->edit == e) {
        if (m == WM_GETDLGCODE) {
            LRESULT own = old ? CallWindowProcA(old, e, m, wp, lp) : 0;
            return own | combo_dlgcode(s, lp);
        }
        if (m == WM_KEYDOWN && combo_key(box, s, wp, lp)) return 0;
        if (m == WM_SYSKEYDOWN && (wp == VK_UP || wp == VK_DOWN)) return combo_key(box, s, VK_F4, lp), 0;
        if (m == WM_CHAR && (wp == VK_RETURN || wp == VK_ESCAPE) && s->dropped) return 0;
    }
    if (m == WM_NCDESTROY) {
        RemovePropA(e, kComboEditProc);
        if (old) SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcA(old, e, m, wp, lp) : DefWindowProcA(e, m, wp, lp);
}

// The arrow button at the right of the client area `r`; a press there
// drops the list.
RECT combo_button(const RECT& r) {
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{r.right - bw - 1, r.top + 1, r.right - 1, r.bottom - 1};
}

std::string current_text(ComboState* s) {
    int cur = static_cast<int>(list_call(s, LB_GETCURSEL, 0, 0));
    if (cur < 0) return std::string();
    LRESULT n = list_call(s, LB_GETTEXTLEN, static_cast<WPARAM>(cur), 0);
    if (n < 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    list_call(s, LB_GETTEXT, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

bool paint_combo_face(HWND w, ComboState* s, HDC dc, const FaceLook& look, const RECT& r) {
    ComboBoxFace face;
    face.drop_down_list = combo_kind(w) == CBS_DROPDOWNLIST;
    face.dropped = s->dropped;
    face.button = combo_button(r);
    face.field = RECT{r.left + 2, r.top + 2, face.button.left - 1, r.bottom - 2};
    if (s->edit) {
        RECT e;
        GetWindowRect(s->edit, &e);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&e), 2);
        face.field = e;
    }
    if (face.drop_down_list) face.text = current_text(s);
    return paint_face(FaceKind::ComboBox, dc, look, &face);
}

void paint_combo(HWND w, ComboState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    FaceLook look = face_look(w, dc, s, WM_CTLCOLOREDIT, COLOR_WINDOW, s->focused);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    if (paint_combo_face(w, s, dc, look, r)) {
        EndPaint(w, &ps);
        return;
    }
    FillRect(dc, &r, look.brush);
    draw_3d_frame(dc, r, true);
    RECT button = combo_button(r);
    fill_sys(dc, button, COLOR_BTNFACE);
    draw_3d_frame(dc, button, s->dropped);
    // The arrow: a small triangle of rows.
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    for (int k = 0; k < 4; ++k) {
        RECT row{cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1};
        fill_sys(dc, row, COLOR_BTNTEXT);
    }
    if (combo_kind(w) == CBS_DROPDOWNLIST) {
        int cur = static_cast<int>(list_call(s, LB_GETCURSEL, 0, 0));
        RECT t{r.left + 2, r.top + 2, button.left - 1, r.bottom - 2};
        if (s->focused) fill_sys(dc, t, COLOR_HIGHLIGHT);
        if (cur >= 0) {
            std::string text(static_cast<size_t>(std::max<LRESULT>(0, list_call(s, LB_GETTEXTLEN, static_cast<WPARAM>(cur), 0))) + 1, '\0');
            list_call(s, LB_GETTEXT, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(text.data()));
            HGDIOBJ old = SelectObject(dc, control_font(s));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(s->focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            SelectObject(dc, old);
        }
    }
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK combobox_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ComboState* s = control_attach<ComboState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    DWORD style = style_of(w);
    switch (m) {
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        if (combo_kind(w) != CBS_SIMPLE && pos && !(pos->flags & SWP_NOSIZE) && pos->cy != closed_height(s)) {
            s->list_height = pos->cy - closed_height(s);
            pos->cy = closed_height(s);
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    case WM_CREATE: {
        // WS_VSCROLL and WS_HSCROLL of a combo box are its list's: the box
        // itself shows no scroll bar, only its one arrow button.
        if (style & (WS_VSCROLL | WS_HSCROLL)) {
            style &= ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL);
            SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(style));
        }
        if (combo_kind(w) != CBS_SIMPLE) {
            RECT r;
            GetWindowRect(w, &r);
            SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
        DWORD list_style = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | ((style & CBS_SORT) ? LBS_SORT : 0);
        s->list = CreateWindowExA(WS_EX_TOOLWINDOW, "ComboLBox", "", list_style, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
        if (!s->list) return -1;
        SendMessageA(s->list, WM_USER + 0x7F0, 0, reinterpret_cast<LPARAM>(w));
        if (combo_kind(w) != CBS_DROPDOWNLIST) {
            RECT r;
            GetClientRect(w, &r);
            s->edit = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2,
                                      r.right - GetSystemMetrics(SM_CXVSCROLL) - 4, r.bottom - 4, w,
                                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(1001)), nullptr, nullptr);
            if (s->edit) {
                SetPropA(s->edit, kComboEditProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(s->edit, GWLP_WNDPROC)));
                SetWindowLongPtrA(s->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(combo_edit_proc));
            }
        }
        return 0;
    }
    case WM_DESTROY:
        if (s->list) DestroyWindow(s->list);
        s->list = nullptr;
        return 0;
    case WM_SIZE:
        if (s->edit) MoveWindow(s->edit, 2, 2, LOWORD(lp) - GetSystemMetrics(SM_CXVSCROLL) - 4, HIWORD(lp) - 4, TRUE);
        return 0;
    case WM_COMMAND:
        // From the edit field: CBN_EDITUPDATE / CBN_EDITCHANGE for what the user typed.
        if (reinterpret_cast<HWND>(lp) == s->edit && s->edit && !GetWindowLongPtrA(s->edit, GWLP_USERDATA)) {
            if (HIWORD(wp) == EN_UPDATE) notify_command(w, CBN_EDITUPDATE);
            else if (HIWORD(wp) == EN_CHANGE) notify_command(w, CBN_EDITCHANGE);
        }
        return 0;
    case WM_USER + 0x7F1:  // the list's selection changed by the user
        show_current_in_edit(s);
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, CBN_SELCHANGE);
        return 0;
    case WM_GETDLGCODE: return combo_dlgcode(s, lp);
    case CB_ADDSTRING: return list_call(s, LB_ADDSTRING, wp, lp);
    case CB_INSERTSTRING: return list_call(s, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING: return list_call(s, LB_DELETESTRING, wp, lp);
    case CB_RESETCONTENT:
        list_call(s, LB_RESETCONTENT, 0, 0);
        show_current_in_edit(s);
        InvalidateRect(w, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT: return list_call(s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return list_call(s, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
        LRESULT r = list_call(s, LB_SETCURSEL, wp, 0);
        show_current_in_edit(s);
        InvalidateRect(w, nullptr, FALSE);
        return r;
    }
    case CB_GETLBTEXT: return list_call(s, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN: return list_call(s, LB_GETTEXTLEN, wp, 0);
    case CB_GETITEMDATA: return list_call(s, LB_GETITEMDATA, wp, 0);
    case CB_SETITEMDATA: return list_call(s, LB_SETITEMDATA, wp, lp);
    case CB_FINDSTRING: return list_call(s, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT: return list_call(s, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
        LRESULT r = list_call(s, LB_SELECTSTRING, wp, lp);
        if (r != CB_ERR) show_current_in_edit(s);
        InvalidateRect(w, nullptr, FALSE);
        return r;
    }
    case CB_SHOWDROPDOWN: drop(w, s, wp != 0, lp != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_LIMITTEXT: return s->edit ? SendMessageA(s->edit, EM_LIMITTEXT, wp, 0) : CB_ERR;
    case CB_GETEDITSEL: return s->edit ? SendMessageA(s->edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL: return s->edit ? SendMessageA(s->edit, EM_SETSEL, LOWORD(lp), static_cast<int16_t>(HIWORD(lp))) : CB_ERR;
    case WM_SETTEXT:
        DefWindowProcA(w, m, wp, lp);
        if (s->edit) {
            SetWindowLongPtrA(s->edit, GWLP_USERDATA, 1);
            SetWindowTextA(s->edit, reinterpret_cast<const char*>(lp));
            SetWindowLongPtrA(s->edit, GWLP_USERDATA, 0);
            return TRUE;
        }
        return list_call(s, LB_SELECTSTRING, static_cast<WPARAM>(-1), lp) == CB_ERR ? CB_ERR : TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (s->edit) return SendMessageA(s->edit, m, wp, lp);
        int cur = static_cast<int>(list_call(s, LB_GETCURSEL, 0, 0));
        if (cur < 0) {
            if (m == WM_GETTEXT && wp > 0 && lp) reinterpret_cast<char*>(lp)[0] = 0;
            return 0;
        }
        LRESULT n = list_call(s, LB_GETTEXTLEN, static_cast<WPARAM>(cur), 0);
        if (m == WM_GETTEXTLENGTH) return n;
        std::string t(static_cast<size_t>(n) + 1, '\0');
        list_call(s, LB_GETTEXT, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(t.data()));
        if (!lp || wp == 0) return 0;
        // A short buffer takes whole characters only.
        size_t k = std::min<size_t>(static_cast<size_t>(n), wp - 1);
        while (k > 0 && k < static_cast<size_t>(n) && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80) --k;
        std::memcpy(reinterpret_cast<char*>(lp), t.data(), k);
        reinterpret_cast<char*>(lp)[k] = 0;
        return static_cast<LRESULT>(k);
    }
    case WM_LBUTTONDOWN:
        SetFocus(s->edit ? s->edit : w);
        drop(w, s, !s->dropped, false);
        return 0;
    case WM_KEYDOWN: combo_key(w, s, wp, lp); return 0;
    case WM_SYSKEYDOWN:
        // Alt with Up or Down opens or closes the list, as F4 does.
        if (wp == VK_UP || wp == VK_DOWN) return combo_key(w, s, VK_F4, lp), 0;
        return DefWindowProcA(w, m, wp, lp);
    case WM_MOUSEWHEEL:
        if (s->list) SendMessageA(s->list, WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? VK_UP : VK_DOWN, 0);
        return 0;
    case WM_ENABLE:
        // The edit field is part of the box: it goes grey and takes no input with it.
        if (s->edit) EnableWindow(s->edit, wp != 0);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        if (s->edit) SetFocus(s->edit);
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        if (s->dropped) drop(w, s, false, false);
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, CBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
        if (s->list) SendMessageA(s->list, WM_SETFONT, wp, lp);
        if (s->edit) SendMessageA(s->edit, WM_SETFONT, wp, lp);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_combo(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

}  // namespace ql

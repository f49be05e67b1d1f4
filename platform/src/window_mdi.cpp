// MDI: the client window class, child activation in Win32's order (the
// child losing activation hears first), DefFrameProc and DefMDIChildProc.
#include "window_internal.h"
#include "qlwin/menu.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The Window menu is kept with the menu functions when they are there.
#ifndef MF_BYPOSITION
#define MF_BYPOSITION 0x00000400u
#endif
#ifndef MF_SEPARATOR
#define MF_SEPARATOR 0x00000800u
#endif
#ifndef MF_STRING
#define MF_STRING 0x00000000u
#endif
#ifndef MF_CHECKED
#define MF_CHECKED 0x00000008u
#endif
extern "C" {
// Weak references resolve to null when nothing linked in defines them, so refresh_window_menu
// tests the six addresses before it touches the Window menu.
__attribute__((weak)) BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
__attribute__((weak)) BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
__attribute__((weak)) int GetMenuItemCount(HMENU menu);
__attribute__((weak)) UINT GetMenuItemID(HMENU menu, int position);
__attribute__((weak)) UINT GetMenuState(HMENU menu, UINT id, UINT flags);
__attribute__((weak)) BOOL IsMenu(HMENU menu);
}

using namespace ql;

namespace {

// Also the width of the id range that refresh_window_menu clears before it lists the children
// anew: with a first id of 100, items 100 to 108.
constexpr UINT kListed = 9;  // children listed in the Window menu

// Null for a stale client, for no active child, and for an active handle no longer in the table.
// The lock is released on return, so a caller that sends messages afterwards has to check the
// handle again.
HWND active_child(HWND client) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* c = find_window(client);
    if (!c || !c->mdi_active || !find_window(c->mdi_active)) return nullptr;
    return c->mdi_active;
}

// Reads the client's own flag, which is kept apart from the child's `maximized` state. Code that
// needs both to hold asks IsZoomed for the child as well, as mdi_activate does.
bool client_maximized(HWND client) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* c = find_window(client);
    return c && c->mdi_maximized;
}

// While a child is maximised its system menu stands first in the frame's
// menu bar (the frame's own menus move up by one) and its title joins the
// frame's, "frame - [child]", as on Win32; per MDI client.
struct Maximised {
    HWND client;
    HWND child;
    // Null when the frame has no bar or the insertion failed; the entry is kept even so, because
    // the title still has to be put back later.
    HMENU menu;         // the child's system menu, shown in the bar
    std::string title;  // the frame's own title
};
// Guards g_maximised. update_maximised calls text_of while holding it, and that takes window_lock,
// so the order is this lock first and window_lock second; taking them the other way round could
// deadlock.
std::mutex g_maximised_lock;
std::vector<Maximised> g_maximised;

std::string text_of(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w ? w->text : std::string();
}

// The frame's title as shown: its own, with the maximised child's after it.
void show_frame_title(HWND frame, const std::string& own, HWND child) {
    // Sent through the frame's own procedure, the composed text could reach WM_SETTEXT in
    // DefFrameProcA, which would store it as the frame's own title and come back here with the
    // child's title added once more.
    std::string shown = own;
    if (child) shown += " - [" + text_of(child) + "]";
    // Straight to the default: the frame's procedure hears only its own titles.
    DefWindowProcA(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

// The maximised child: the active one when it is, else the first.
HWND zoomed_child(HWND client) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* c = find_window(client);
    if (!c) return nullptr;
    if (Window* a = find_window(c->mdi_active); a && a->maximized && !a->destroying) return a->handle;
    // The fallback matters while the maximised child is not active yet: WM_MDICREATE shows a new
    // child maximised before it activates it. The list runs from the topmost child down.
    for (HWND h : c->children)
        if (Window* k = find_window(h); k && k->maximized && !k->destroying && (k->ex_style & WS_EX_MDICHILD)) return h;
    return nullptr;
}

// Puts the maximised child's system menu first in the frame's bar and its
// title in the frame's, or takes them out.
void update_maximised(HWND client, bool on) {
    HWND frame = GetParent(client);
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    // The request is checked against the windows themselves: `on` without a maximised child counts
    // as off, so an old entry is taken out and none is made for a null child.
    HWND child = on ? zoomed_child(client) : nullptr;
    if (!child) on = false;
    HMENU menu = child ? GetSystemMenu(child, FALSE) : nullptr;
    std::string own;
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(g_maximised_lock);
        auto it = std::find_if(g_maximised.begin(), g_maximised.end(),
                               [&](const Maximised& m) { return m.client == client; });
        // Covers both switching off and a change of child. When the state passes from child A to
        // child B, A's entry goes, its saved title stays in `own`, and the block below makes B's
        // entry with that same title. The first bar item is removed only if it still is the
        // recorded menu, so a bar the frame has replaced meanwhile keeps its own first menu.
        if (it != g_maximised.end() && (!on || it->child != child)) {
            // Out of the bar (the child keeps its menu).
            if (bar && GetMenuItemCount(bar) > 0 && GetSubMenu(bar, 0) == it->menu) RemoveMenu(bar, 0, MF_BYPOSITION);
            own = it->title;
            g_maximised.erase(it);
            it = g_maximised.end();
            changed = true;
        } else if (it != g_maximised.end()) {
            own = it->title;
        }
        if (on && child && it == g_maximised.end()) {
            // For the first child to be maximised there is no entry to take the title from, and
            // the frame's text has no child title added yet, so it can be saved as the frame's
            // own.
            if (own.empty() && frame) own = text_of(frame);
            if (bar && menu &&
                InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(menu), nullptr))
                g_maximised.push_back(Maximised{client, child, menu, own});
            else
                g_maximised.push_back(Maximised{client, child, nullptr, own});
            changed = true;
        }
    }
    // A repeated call for the same child ends here without touching title or bar, which lets
    // WM_SIZE and the MDI messages both report one change. The calls below take window_lock or run
    // other window code, so they come after g_maximised_lock is released.
    if (!changed || !frame) return;
    show_frame_title(frame, own, on ? child : nullptr);
    DrawMenuBar(frame);
}

// The child's title changed, or the frame's own: the frame shows it again.
void refresh_maximised_title(HWND client) {
    HWND frame = GetParent(client);
    std::string own;
    HWND child;
    {
        // Title and child are copied out under the lock, because show_frame_title takes
        // window_lock and sets the frame's text.
        std::lock_guard<std::mutex> g(g_maximised_lock);
        auto it = std::find_if(g_maximised.begin(), g_maximised.end(),
                               [&](const Maximised& m) { return m.client == client; });
        if (it == g_maximised.end()) return;
        own = it->title;
        child = it->child;
    }
    if (frame) show_frame_title(frame, own, child);
}

// The frame's own title while a child is maximised; false when none is.
bool set_maximised_own_title(HWND client, const char* title) {
    // Only stores the text, a null title as an empty one; the caller shows it with
    // refresh_maximised_title. On false, DefFrameProcA sets the text in the ordinary way.
    std::lock_guard<std::mutex> g(g_maximised_lock);
    for (Maximised& m : g_maximised)
        if (m.client == client) {
            m.title = title ? title : "";
            return true;
        }
    return false;
}

void set_client_maximized(HWND client, bool on) {
    {
        // The lock must be gone before update_maximised runs, since that takes it again through
        // zoomed_child and the mutex is not recursive. For a stale client `on` drops to false, so
        // an entry can be removed but not added.
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* c = find_window(client)) c->mdi_maximized = on;
        else on = false;
    }
    update_maximised(client, on);
}

// Says nothing about which client the window belongs to; WM_MDIDESTROY compares the parent itself.
bool is_mdi_child(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && (w->ex_style & WS_EX_MDICHILD) && !w->destroying;
}

// Visible MDI children in Z order.
std::vector<HWND> mdi_children(HWND client) {
    // Hidden children are in the result too, so callers that want shown ones test IsWindowVisible
    // themselves. Children already being destroyed are left out, which keeps them from being
    // activated or listed again.
    std::vector<HWND> out;
    std::lock_guard<std::mutex> g(window_lock());
    Window* c = find_window(client);
    if (!c) return out;
    for (HWND h : c->children) {
        Window* w = find_window(h);
        if (w && (w->ex_style & WS_EX_MDICHILD) && !w->destroying) out.push_back(h);
    }
    return out;
}

// Child ids follow their order (first, first + 1, ...); the Window menu
// lists the first nine after a separator, the active one checked.
void refresh_window_menu(HWND client) {
    std::vector<HWND> kids = mdi_children(client);
    HMENU menu;
    UINT first;
    HWND active;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* c = find_window(client);
        if (!c) return;
        menu = c->mdi_window_menu;
        first = c->mdi_first_child;
        active = c->mdi_active;
        // Sorting by the present id rather than by Z order keeps a child's number steady while
        // activation reshuffles the windows. If ids 100, 101 and 103 are left after a close, they
        // become 100, 101 and 102. Children past the ninth are renumbered as well, though not
        // listed.
        std::vector<std::pair<LONG_PTR, HWND>> order;
        for (HWND h : kids)
            if (Window* w = find_window(h)) order.emplace_back(w->id, h);
        std::stable_sort(order.begin(), order.end());
        kids.clear();
        for (size_t i = 0; i < order.size(); ++i) {
            if (Window* w = find_window(order[i].second)) w->id = static_cast<LONG_PTR>(first + i);
            kids.push_back(order[i].second);
        }
    }
    if (!menu || !AppendMenuA || !DeleteMenu || !GetMenuItemCount || !GetMenuItemID || !GetMenuState || !IsMenu ||
        !IsMenu(menu))
        return;
    // Take out what was listed before, with its separator.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        // The loop runs from the end down, so a deletion does not shift the positions still to be
        // looked at.
        UINT id = GetMenuItemID(menu, i);
        if (id >= first && id < first + kListed) DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
    // The list was appended at the end of the menu, so once its items are gone its separator is
    // the last item left.
    int n = GetMenuItemCount(menu);
    if (n > 0 && (GetMenuState(menu, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
        DeleteMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION);
    // Without children the menu ends as the program made it, with no separator left dangling.
    if (kids.empty()) return;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < kids.size() && i < kListed; ++i) {
        // Longer titles are cut to 255 characters. The window lock is not held here, as reading a
        // title may involve the child's window procedure.
        char title[256];
        GetWindowTextA(kids[i], title, sizeof title);
        // The '&' makes the digit the item's access key: the first child reads "&1 notes.txt" and
        // has the id `first`, the second "&2 ..." with `first` + 1. `kids` is in id order by now,
        // so number and id agree.
        std::string text("&");
        text += std::to_string(i + 1);
        text += ' ';
        text += title;
        AppendMenuA(menu, MF_STRING | (kids[i] == active ? MF_CHECKED : 0u), first + i, text.c_str());
    }
}

void mdi_activate(HWND client, HWND child) {
    // Raising or focusing the child further down can bring WM_CHILDACTIVATE or WM_SETFOCUS back
    // here through DefMDIChildProcA. By then the child is recorded as active, and the comparison
    // ends the nested call. A null child is accepted and leaves the client without an active one.
    HWND old = active_child(client);
    if (old == child) return;
    if (child && !is_mdi_child(child)) return;
    // Read before anything changes, because the old child is restored below. Both the client's
    // flag and the old child's own state must hold for the new child to be maximised.
    bool maximized = client_maximized(client) && old && IsZoomed(old);
    if (old) send_message(old, WM_NCACTIVATE, FALSE, 0);
    {
        std::lock_guard<std::mutex> g(window_lock());
        // Looked up afresh: the message just sent ran the old child's procedure, which may have
        // destroyed the client.
        Window* c = find_window(client);
        if (!c) return;
        c->mdi_active = child;
        // The two captions change colour.
        for (HWND h : {old, child})
            if (Window* k = h ? find_window(h) : nullptr) mark_caption(*k);
    }
    if (child) set_window_pos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, false);
    if (maximized && child) {
        // The maximised state passes to the new active child.
        ShowWindow(old, SW_SHOWNOACTIVATE);
        // The old child is no longer the active one here, so the SIZE_RESTORED this causes does
        // not clear the client's flag in DefMDIChildProcA.
        ShowWindow(old, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
        // The flag may be set already, but the call also replaces the old child's system menu and
        // title in the frame with those of the new child.
        set_client_maximized(client, true);
    }
    // Both children get the same pair, the loser in wparam and the gainer in lparam, and tell
    // their role by comparing with their own handle. IsWindow is asked again because the messages
    // before may have destroyed either.
    if (old && IsWindow(old))
        send_message(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (child && IsWindow(child)) {
        send_message(child, WM_NCACTIVATE, TRUE, 0);
        send_message(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        // The focus moves only when the client's top-level window is the active one, so a frame in
        // the background does not pull the keyboard to itself. A control inside the child that has
        // the focus already keeps it.
        HWND top = GetAncestor(client, GA_ROOT);
        HWND focus = GetFocus();
        if (top && GetActiveWindow() == top && !(focus == child || IsChild(child, focus))) SetFocus(child);
    }
    refresh_window_menu(client);
}

// Minimising a child: a maximised one gives up the maximised state, and an
// active one hands the activation to the next child that is not minimised.
void mdi_minimize(HWND client, HWND child) {
    // Asked before ShowWindow, since minimising ends the maximised state.
    const bool was_maximized = IsZoomed(child) != 0;
    ShowWindow(child, SW_MINIMIZE);
    if (was_maximized && client_maximized(client)) set_client_maximized(client, false);
    // An inactive child gives nothing away. When no other shown child is found below, the
    // minimised one stays active.
    if (active_child(client) != child) return;
    for (HWND h : mdi_children(client))
        if (h != child && IsWindowVisible(h) && !IsIconic(h)) {
            mdi_activate(client, h);
            return;
        }
}

// The client's scroll bars show only while a child stands outside its
// area, with a range over the children and the area (position 0 is the
// area's own corner, as on Win32).
void update_client_bars(HWND client) {
    static bool busy = false;  // a bar shown or hidden sizes the client again
    if (busy) return;
    busy = true;
    // A bar shown in the first pass makes the area smaller, which may call for the other one. Take
    // a 400 x 300 area and a child reaching to 450 x 295: the horizontal bar is needed at once,
    // and if it takes 17 pixels the height falls to 283, so the second pass finds the child
    // outside at the bottom too.
    for (int pass = 0; pass < 2; ++pass) {
        DWORD allowed;
        RECT all, area{};
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* c = find_window(client);
            // Leaves the loop rather than the function, so that `busy` is cleared at the end; left
            // set, it would stop later updates for every client.
            if (!c || !c->mdi_bars) break;
            allowed = c->mdi_bars;
            RECT cr = client_rect_in_window(*c);
            area = RECT{0, 0, cr.right - cr.left, cr.bottom - cr.top};
            // Starting from the area itself means children inside it add nothing. A maximised
            // child skips the union, so both bars go.
            all = area;
            if (!c->mdi_maximized)
                for (HWND h : c->children) {
                    Window* k = find_window(h);
                    if (k && (k->style & WS_VISIBLE) && !k->destroying) all = rect_union(all, k->rect);
                }
        }
        for (int bar : {SB_HORZ, SB_VERT}) {
            bool horizontal = bar == SB_HORZ;
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            // With an area 400 wide and a child from -50 to 300, the range is -50 to 399 with a
            // page of 400: 450 units against 400, so the bar shows. With nothing outside it is 0
            // to 399, which the page covers, and the bar hides.
            si.nMin = horizontal ? all.left : all.top;
            si.nMax = (horizontal ? all.right : all.bottom) - 1;
            si.nPage = static_cast<UINT>(horizontal ? area.right : area.bottom);
            si.nPos = 0;
            if (!(allowed & (horizontal ? WS_HSCROLL : WS_VSCROLL))) si.nMax = si.nMin;  // never shown
            SetScrollInfo(client, bar, &si, TRUE);
        }
    }
    busy = false;
}

// A scroll request: the children move by the step, the bars follow.
void client_scroll(HWND client, int bar, WPARAM request) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(client, bar, &si)) return;
    const int page = static_cast<int>(si.nPage);
    int pos = si.nPos;
    switch (LOWORD(request)) {
    case SB_LINEUP: pos -= 16; break;
    case SB_LINEDOWN: pos += 16; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    // nTrackPos carries the full 32-bit position; the one packed into the message parameter has 16
    // bits.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_ENDSCROLL: update_client_bars(client); return;
    default: return;
    }
    // The last position is the one where the page ends at the maximum: for -50 to 399 with a page
    // of 400 that is 0. The inner std::max keeps the upper limit from falling below the lower one,
    // which std::clamp requires, and a page of 0 counts as 1.
    pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - std::max(page, 1) + 1));
    // The children move against the step: from 0 a line up gives -16, so they shift 16 pixels to
    // the right or down. The update afterwards measures them in their new places and sets the
    // position back to 0.
    const int step = pos - si.nPos;
    if (!step) return;
    ScrollWindowEx(client, bar == SB_HORZ ? -step : 0, bar == SB_VERT ? -step : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    update_client_bars(client);
}

HWND next_child(HWND client, HWND from, bool previous) {
    std::vector<HWND> kids = mdi_children(client);
    std::vector<HWND> shown;
    for (HWND h : kids)
        if (IsWindowVisible(h)) shown.push_back(h);
    // With fewer than two shown children there is nothing to switch to, and the null makes
    // WM_MDINEXT do nothing.
    if (shown.size() < 2) return nullptr;
    auto it = std::find(shown.begin(), shown.end(), from);
    if (it == shown.end()) return shown.front();
    // Z order: next goes to the bottom-most (Win32 cycles through).
    if (previous) return it + 1 == shown.end() ? shown.front() : *(it + 1);
    return shown.back();
}

void arrange(HWND client, UINT message) {
    std::vector<HWND> kids;
    for (HWND h : mdi_children(client))
        if (IsWindowVisible(h) && !IsIconic(h)) kids.push_back(h);
    if (kids.empty()) return;
    // The maximised state is given up before the children are placed, so the client's flag and the
    // frame's bar do not outlast it.
    if (client_maximized(client)) {
        if (HWND a = active_child(client)) ShowWindow(a, SW_RESTORE);
        set_client_maximized(client, false);
    }
    RECT c{};
    GetClientRect(client, &c);
    int n = static_cast<int>(kids.size());
    if (message == WM_MDICASCADE) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        int w = c.right * 3 / 4, h = c.bottom * 3 / 4;
        for (int i = 0; i < n; ++i) {
            // With three children and a step of 25, the bottom one lands at 0, the middle at 25
            // and the topmost at 50. As they are raised in turn, their Z order comes out
            // unchanged.
            HWND k = kids[static_cast<size_t>(n - 1 - i)];  // bottom first, active ends on top
            set_window_pos(k, HWND_TOP, i * step, i * step, w, h, SWP_NOACTIVATE, false);
        }
    } else if (message == WM_MDITILE) {
        // The smallest square grid that holds the children sets the columns, and the rows are then
        // cut to need: 5 children give 3 columns and (5 + 2) / 3 = 2 rows, with one cell left
        // empty.
        int cols = 1;
        while (cols * cols < n) ++cols;
        int rows = (n + cols - 1) / cols;
        for (int i = 0; i < n; ++i) {
            int col = i % cols, row = i / cols;
            // Both edges are computed from the full width, so rounding leaves no gaps or overlaps:
            // 100 pixels in 3 columns split at 0, 33, 66 and 100.
            int x0 = c.right * col / cols, x1 = c.right * (col + 1) / cols;
            int y0 = c.bottom * row / rows, y1 = c.bottom * (row + 1) / rows;
            set_window_pos(kids[static_cast<size_t>(i)], nullptr, x0, y0, x1 - x0, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE, false);
        }
    }
}

LRESULT CALLBACK mdi_client_proc(HWND client, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
        // The creation parameter may be null; the client then has no Window menu and a first id of
        // 0, for which DefFrameProcA skips its search for a child by id.
        auto* ccs = cs ? reinterpret_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(client)) {
            if (ccs) {
                w->mdi_window_menu = reinterpret_cast<HMENU>(ccs->hWindowMenu);
                w->mdi_first_child = ccs->idFirstChild;
            }
            // The scroll bars asked for come only when children need them.
            w->mdi_bars = w->style & (WS_HSCROLL | WS_VSCROLL);
            w->style &= ~(WS_HSCROLL | WS_VSCROLL);
        }
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: client_scroll(client, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wparam); return 0;
    case WM_MDICREATE: {
        auto* mcs = reinterpret_cast<MDICREATESTRUCTA*>(lparam);
        if (!mcs) return 0;
        RECT c{};
        GetClientRect(client, &c);
        int count = static_cast<int>(mdi_children(client).size());
        int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        // A default x decides for y as well, whatever y holds. The offset wraps at half the client
        // area: with a step of 25 and a width of 400, the fourth child starts at 75 and the tenth
        // at 225 % 200 = 25. The std::max avoids a division by zero in a tiny client. The width
        // below decides for the height in the same way.
        if (x == CW_USEDEFAULT) {
            x = (count * step) % std::max(1, static_cast<int>(c.right / 2));
            y = (count * step) % std::max(1, static_cast<int>(c.bottom / 2));
        }
        if (cx == CW_USEDEFAULT) {
            cx = c.right * 3 / 4;
            cy = c.bottom * 3 / 4;
        }
        UINT first;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(client);
            first = w ? w->mdi_first_child : 0;
        }
        DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION | WS_THICKFRAME |
                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        bool maximize = (mcs->style & WS_MAXIMIZE) || client_maximized(client);
        // The child is created hidden and at normal size; it is shown further down, once a
        // maximised predecessor has been restored.
        style &= ~(WS_VISIBLE | WS_MAXIMIZE);
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(mcs->hOwner);
        // The id is provisional, as refresh_window_menu numbers the children again on activation.
        // The MDICREATESTRUCTA goes along as the creation parameter, where the child's WM_CREATE
        // can find it.
        HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(first + count)), instance, mcs);
        if (!child) return 0;
        HWND old = active_child(client);
        // With the old child restored here, mdi_activate finds no maximised state to hand over,
        // and the new child gets its own from the ShowWindow below.
        if (maximize && old && IsZoomed(old)) {
            ShowWindow(old, SW_RESTORE);
            set_client_maximized(client, false);
        }
        ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
        mdi_activate(client, child);
        if (maximize) set_client_maximized(client, true);
        return reinterpret_cast<LRESULT>(child);
    }
    case WM_MDIACTIVATE: mdi_activate(client, reinterpret_cast<HWND>(wparam)); return 0;
    case WM_MDIGETACTIVE:
        // The BOOL behind lparam is optional; a null pointer asks for the child alone.
        if (lparam) *reinterpret_cast<BOOL*>(lparam) = client_maximized(client) ? TRUE : FALSE;
        return reinterpret_cast<LRESULT>(active_child(client));
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wparam);
        if (!is_mdi_child(child) || GetParent(child) != client) return 0;
        // Activation is handed on before the window goes, so the closing child still hears that it
        // lost it and the client does not keep a dead handle.
        if (active_child(client) == child) {
            HWND next = nullptr;
            for (HWND h : mdi_children(client))
                if (h != child && IsWindowVisible(h)) {
                    next = h;
                    break;
                }
            if (next) {
                mdi_activate(client, next);
            } else {
                // No child can take over, so the steps of a deactivation are done by hand in the
                // order mdi_activate uses, with a null gainer.
                send_message(child, WM_NCACTIVATE, FALSE, 0);
                {
                    std::lock_guard<std::mutex> g(window_lock());
                    if (Window* c = find_window(client)) c->mdi_active = nullptr;
                }
                send_message(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
                set_client_maximized(client, false);
            }
        }
        DestroyWindow(child);
        if (!active_child(client)) set_client_maximized(client, false);
        refresh_window_menu(client);
        update_client_bars(client);
        return 0;
    }
    case WM_MDINEXT: {
        HWND from = wparam ? reinterpret_cast<HWND>(wparam) : active_child(client);
        if (HWND n = next_child(client, from, lparam != 0)) {
            mdi_activate(client, n);
            if (!lparam && from) set_window_pos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, false);
        }
        return 0;
    }
    case WM_MDIMAXIMIZE: {
        HWND child = reinterpret_cast<HWND>(wparam);
        if (!is_mdi_child(child)) return 0;
        ShowWindow(child, SW_MAXIMIZE);
        // Set here too, for a child whose procedure does not pass WM_SIZE on to DefMDIChildProcA.
        set_client_maximized(client, true);
        return 0;
    }
    case WM_MDIRESTORE: {
        HWND child = reinterpret_cast<HWND>(wparam);
        if (!is_mdi_child(child)) return 0;
        ShowWindow(child, SW_RESTORE);
        if (child == active_child(client)) set_client_maximized(client, false);
        return 0;
    }
    case WM_MDICASCADE:
    case WM_MDITILE: arrange(client, message); return TRUE;
    case WM_MDIICONARRANGE: return 0;
    case WM_MDISETMENU: {
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(client);
            // A null lparam keeps the present Window menu and just has it filled again.
            if (w && lparam) w->mdi_window_menu = reinterpret_cast<HMENU>(lparam);
        }
        refresh_window_menu(client);
        return 0;
    }
    case WM_MDIREFRESHMENU:
        // A maximised child destroyed without WM_MDIDESTROY leaves the bar.
        if (client_maximized(client) && !zoomed_child(client)) set_client_maximized(client, false);
        refresh_window_menu(client);
        return 0;
    case WM_PARENTNOTIFY: {
        UINT event = LOWORD(wparam);
        if (event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN) {
            // The point is in client coordinates, and ChildWindowFromPoint gives the direct child
            // there, so a press on a control deep inside still activates the MDI child around it.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            HWND child = ChildWindowFromPoint(client, p);
            if (child && child != client && is_mdi_child(child)) mdi_activate(client, child);
        }
        return 0;
    }
    case WM_SIZE: {
        HWND a = active_child(client);
        if (a && client_maximized(client) && IsZoomed(a)) {
            // Keep the maximised child filling the client area.
            ShowWindow(a, SW_RESTORE);
            ShowWindow(a, SW_SHOWMAXIMIZED);
        }
        update_client_bars(client);
        return DefWindowProcA(client, message, wparam, lparam);
    }
    case WM_SETFOCUS:
        if (HWND a = active_child(client)) {
            // A hidden active child does not get the focus; it then stays with the client.
            if (IsWindowVisible(a)) SetFocus(a);
        }
        return 0;
    default: return DefWindowProcA(client, message, wparam, lparam);
    }
}

}  // namespace

namespace ql {

void register_mdi_client_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = mdi_client_proc;
        // A system colour stands for a brush as its index plus one, so that index 0 differs from a
        // null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
        wc.lpszClassName = "MDICLIENT";
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
    });
}

}  // namespace ql

extern "C" {

LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_COMMAND: {
        if (client && IsWindow(client)) {
            UINT first;
            {
                std::lock_guard<std::mutex> g(window_lock());
                Window* c = find_window(client);
                first = c ? c->mdi_first_child : 0;
            }
            UINT id = LOWORD(wparam);
            // Tested before the child ids, because such a value would pass `id >= first` as well.
            // Without an active child it goes on to that test.
            if (id >= 0xF000) {
                // A command of the maximised child's system menu in the bar.
                if (HWND child = active_child(client)) {
                    send_message(child, WM_SYSCOMMAND, id, 0);
                    return 0;
                }
            }
            // A first id of 0 means the client was given none. The match is made on the children's
            // ids, not the menu, so a child past the ninth is reached too; an id that fits no
            // child goes to the default.
            if (first && id >= first) {
                for (HWND h : mdi_children(client))
                    if (static_cast<UINT>(GetDlgCtrlID(h)) == id) {
                        send_message(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
                        return 0;
                    }
            }
        }
        return DefWindowProcA(frame, message, wparam, lparam);
    }
    case WM_SIZE:
        if (client && IsWindow(client)) {
            RECT c{};
            GetClientRect(frame, &c);
            MoveWindow(client, 0, 0, c.right, c.bottom, TRUE);
        }
        return DefWindowProcA(frame, message, wparam, lparam);
    case WM_SETFOCUS:
        if (client && IsWindow(client)) SetFocus(client);
        return 0;
    case WM_SETTEXT:
        // While a child is maximised the text set is the frame's own part.
        if (client && IsWindow(client) && set_maximised_own_title(client, reinterpret_cast<const char*>(lparam))) {
            // This sets the composed text, so the default must not run after it and overwrite that
            // with the bare title.
            refresh_maximised_title(client);
            return TRUE;
        }
        return DefWindowProcA(frame, message, wparam, lparam);
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system itself and must be masked
        // off before comparing.
        if ((wparam & 0xFFF0) == SC_NEXTWINDOW && client) {
            send_message(client, WM_MDINEXT, 0, 0);
            return 0;
        }
        return DefWindowProcA(frame, message, wparam, lparam);
    default: return DefWindowProcA(frame, message, wparam, lparam);
    }
}

LRESULT DefMDIChildProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND client = GetParent(window);
    switch (message) {
    case WM_CHILDACTIVATE:
        if (client) mdi_activate(client, window);
        return 0;
    case WM_SETFOCUS:
        // Focus that reaches the child by itself activates it. The test keeps the SetFocus in
        // mdi_activate from starting another activation.
        if (client && active_child(client) != window) mdi_activate(client, window);
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_CLOSE:
        // The client does the destroying, so that it can pass on the activation and bring the
        // Window menu and scroll bars up to date.
        if (client) send_message(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
        return 0;
    case WM_SYSCOMMAND:
        switch (wparam & 0xFFF0) {
        case SC_MAXIMIZE: send_message(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(window), 0); return 0;
        case SC_RESTORE: send_message(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0); return 0;
        case SC_MINIMIZE: mdi_minimize(client, window); return 0;
        case SC_NEXTWINDOW: send_message(client, WM_MDINEXT, 0, 0); return 0;
        case SC_PREVWINDOW: send_message(client, WM_MDINEXT, 0, 1); return 0;
        default: return DefWindowProcA(window, message, wparam, lparam);
        }
    case WM_SETTEXT: {
        // The default stores the new text first; the Window menu and the frame's title read it
        // back from the window.
        LRESULT r = DefWindowProcA(window, message, wparam, lparam);
        if (client) {
            refresh_window_menu(client);
            if (active_child(client) == window && client_maximized(client)) refresh_maximised_title(client);
        }
        return r;
    }
    case WM_WINDOWPOSCHANGED: {
        LRESULT r = DefWindowProcA(window, message, wparam, lparam);
        if (client) update_client_bars(client);
        return r;
    }
    case WM_SIZE:
        if (client) {
            if (wparam == SIZE_MAXIMIZED) set_client_maximized(client, true);
            else if (wparam == SIZE_RESTORED && active_child(client) == window) set_client_maximized(client, false);
        }
        return DefWindowProcA(window, message, wparam, lparam);
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
    if (!msg || !client || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    if (!(GetKeyState(VK_CONTROL) & 0x8000)) return FALSE;
    HWND active = active_child(client);
    if (!active) return FALSE;
    if (msg->wParam == VK_F4) {
        // Sent as a system command to the child, so its own procedure can still ask or refuse
        // before it closes.
        send_message(active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    if (msg->wParam == VK_F6 || msg->wParam == VK_TAB) {
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        send_message(active, WM_SYSCOMMAND, back ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return TRUE;
    }
    return FALSE;
}

HWND CreateMDIWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND client,
                      HINSTANCE instance, LPARAM param) {
    // The structure may live on the stack because send_message returns only after the client has
    // handled WM_MDICREATE. The result is null when no child was made.
    MDICREATESTRUCTA mcs{class_name, title, instance, x, y, width, height, style, param};
    return reinterpret_cast<HWND>(send_message(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

}  // extern "C"

// System menus: each top-level window and child with WS_SYSMENU gets its own
// copy of the standard items from GetSystemMenu, greyed by its style and
// state; the program may add items to it. It opens from the keyboard
// (Alt+Space, F10 without a menu bar, Alt+minus for MDI children) and with
// a right click on a caption the layer draws, and its commands come as
// WM_SYSCOMMAND to the window procedure.
#include "window_internal.h"
#include "qlwin/menu.h"

using namespace ql;

namespace {

bool is_mdi_child(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && (w->ex_style & WS_EX_MDICHILD);
}

HMENU make_system_menu(bool mdi_child) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restaurer");
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Déplacer");
    AppendMenuA(menu, MF_STRING, SC_SIZE, "&Taille");
    AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "R&éduire");
    AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Agr&andir");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (mdi_child) {
        AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Fermer\tCtrl+F4");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, SC_NEXTWINDOW, "&Suivant\tCtrl+F6");
    } else {
        AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Fermer\tAlt+F4");
    }
    return menu;
}

// Greys the standard items the window cannot do now.
void refresh_states(HWND window, HMENU menu) {
    DWORD style;
    bool minimized, maximized;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return;
        style = w->style;
        minimized = w->minimized;
        maximized = w->maximized;
    }
    auto set = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(SC_RESTORE, minimized || maximized);
    set(SC_MOVE, !maximized);
    set(SC_SIZE, (style & WS_THICKFRAME) && !minimized && !maximized);
    set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !minimized);
    set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !maximized);
}

// Where the menu drops from: under the caption the layer draws, else the
// window's top-left corner (under the desktop's title bar); a maximised MDI
// child's from the frame's menu bar.
POINT menu_corner(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return POINT{0, 0};
    if (w->maximized && (w->ex_style & WS_EX_MDICHILD))
        if (Window* top = find_window(top_level_of(window))) {
            POINT o = window_origin_screen(*top);
            return POINT{o.x, o.y + top->menu_height};
        }
    POINT o = window_origin_screen(*w);
    RECT bar = caption_bar(*w);
    if (!rect_empty(bar)) return POINT{o.x + bar.left, o.y + bar.bottom};
    return o;
}

}  // namespace

namespace ql {

void forget_system_menu(HWND window) {
    HMENU menu = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(window)) std::swap(menu, w->system_menu);
    }
    if (menu) DestroyMenu(menu);
}

bool open_system_menu(HWND window, POINT screen) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return false;
    SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    UINT id = static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                               screen.x, screen.y, 0, window, nullptr));
    if (id && IsWindow(window)) PostMessageA(window, WM_SYSCOMMAND, id, MAKELPARAM(screen.x, screen.y));
    return true;
}

bool open_system_menu_at(HWND window, POINT screen) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || !(w->style & WS_SYSMENU)) return false;
        POINT o = window_origin_screen(*w);
        LRESULT hit = caption_hit(*w, POINT{screen.x - o.x, screen.y - o.y});
        if (hit == HTNOWHERE) return false;
    }
    return open_system_menu(window, screen);
}

void key_menu(HWND window, LPARAM key) {
    if (key == 0 && GetMenu(window)) {
        // F10 opens the menu bar's first menu.
        RECT r{};
        GetWindowRect(window, &r);
        menu_bar_click(window, POINT{r.left + 2, r.top + 2});
        return;
    }
    open_system_menu(window, menu_corner(window));
}

void move_or_size(HWND window, bool size) {
    bool child;
    RECT r{};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return;
        child = w->parent != nullptr;
        POINT o = window_origin_screen(*w);
        r = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    }
    if (!child) {
        // The desktop moves and sizes top-level windows.
        const WindowBackend* b;
        {
            std::lock_guard<std::mutex> g(window_lock());
            b = window_backend();
        }
        if (b && b->start_move_size && b->serves_thread()) b->start_move_size(window, size ? HTBOTTOMRIGHT : HTCAPTION);
        return;
    }
    // The pointer goes to the corner or caption it drags, which follows it
    // until the next press.
    POINT at = size ? POINT{r.right - 1, r.bottom - 1} : POINT{(r.left + r.right) / 2, r.top + 4};
    SetCursorPos(at.x, at.y);
    frame_drag_start(window, size ? HTBOTTOMRIGHT : 0, at, true);
}

HWND mdi_child_of(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    for (Window* w = find_window(window); w; w = w->parent ? find_window(w->parent) : nullptr)
        if (w->ex_style & WS_EX_MDICHILD) return w->handle;
    return nullptr;
}

}  // namespace ql

extern "C" {

HMENU GetSystemMenu(HWND window, BOOL revert) {
    if (revert) {
        forget_system_menu(window);
        return nullptr;
    }
    HMENU menu;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || !(w->style & WS_SYSMENU)) return nullptr;
        menu = w->system_menu;
    }
    if (!menu) {
        menu = make_system_menu(is_mdi_child(window));
        if (!menu) return nullptr;
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) {
            DestroyMenu(menu);
            return nullptr;
        }
        if (w->system_menu) {
            DestroyMenu(menu);
            menu = w->system_menu;
        } else {
            w->system_menu = menu;
        }
    }
    refresh_states(window, menu);
    return menu;
}

}  // extern "C"

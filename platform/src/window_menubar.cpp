// The menu bar of a top-level window: its items drawn in the window's
// picture, and a press on one opens its popup (or sends its command).
#include "window_internal.h"
#include "gdi_surface.h"
#include "qlwin/menu.h"

#include <atomic>
#include <string>
#include <vector>

using namespace ql;

namespace {

constexpr int kPadding = 7;

struct BarItem {
    std::string label;   // without the '&' marks
    std::string marked;  // with them
    int left;
    int right;
    bool grey;
};

std::atomic<MenuBarPainter> g_painter{nullptr};

// Items are measured and drawn with the GUI font, the one the toolkit's
// painter uses too.
HDC measuring_dc(const PixelSurface32& s, int ox, int oy) {
    HDC dc = surface_dc_create(s, ox, oy, nullptr);
    if (dc) SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    return dc;
}

// Items of a menu bar laid out from x = 0 (lock not needed).
std::vector<BarItem> layout(HMENU menu, HDC dc) {
    std::vector<BarItem> items;
    if (!menu || !IsMenu(menu)) return items;
    int n = GetMenuItemCount(menu);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        std::string label, marked;
        for (const char* p = text; *p; ++p) {
            if (*p == '\t') break;
            marked += *p;
            if (*p == '&' && p[1] != '&') continue;
            label += *p;
        }
        SIZE size{static_cast<LONG>(label.size() * 7), 13};
        if (dc && !label.empty()) GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &size);
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        int width = size.cx + 2 * kPadding;
        items.push_back(BarItem{label, marked, x, x + width, (state & (MF_GRAYED | MF_DISABLED)) != 0});
        x += width;
    }
    return items;
}

// Marks the bar item whose popup shows, and has the bar drawn again.
void set_open_item(HWND window, int index) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || w->menu_open == index) return;
        w->menu_open = index;
        mark_present(*w);
    }
    present_pending();
}

// With a maximised MDI child the bar shows its system menu first (a small
// window) and its minimise, restore and close buttons at the right end.
void draw_child_controls(const Window& w, const std::vector<BarItem>& items, uint32_t* pixels, int width, int height,
                         int ox, int oy, const RECT* only) {
    if (!bar_child(w)) return;
    RECT bar{ox, oy, ox + w.rect.right - w.rect.left, oy + w.menu_height};
    RECT clip = rect_intersect(bar, RECT{0, 0, width, height});
    if (only) clip = rect_intersect(clip, *only);
    if (rect_empty(clip)) return;
    if (!items.empty()) {
        int cy = oy + w.menu_height / 2;
        RECT glyph{ox + items[0].left + 3, cy - 6, ox + items[0].right - 3, cy + 6};
        if (!rect_empty(glyph)) draw_caption_button(pixels, width, height, clip, glyph, HTMAXBUTTON);
    }
    RECT close, restore, min;
    child_bar_buttons(w, &close, &restore, &min);
    const std::pair<RECT*, LRESULT> buttons[] = {{&close, HTCLOSE}, {&restore, HTNOWHERE}, {&min, HTMINBUTTON}};
    for (const auto& b : buttons) {
        RECT r = *b.first;
        OffsetRect(&r, ox, oy);
        draw_caption_button(pixels, width, height, clip, r, b.second);
    }
}

}  // namespace

namespace ql {

void set_menu_bar_painter(MenuBarPainter painter) { g_painter.store(painter); }

// Draws the bar into a picture; (ox, oy) is the window's corner in it.
void draw_menu_bar(const Window& w, uint32_t* pixels, int width, int height, int ox, int oy, const RECT* only) {
    if (!w.menu || w.menu_height <= 0) return;
    PixelSurface32 s{pixels, width, height, width};
    HDC dc = measuring_dc(s, -ox, -oy);
    if (!dc) return;
    RECT clip{0, 0, w.rect.right - w.rect.left, w.menu_height};
    std::vector<BarItem> items = layout(w.menu, dc);
    if (MenuBarPainter painter = g_painter.load()) {
        RECT bar{ox, oy, ox + clip.right, oy + clip.bottom};
        std::vector<MenuBarItemFace> faces;
        for (size_t i = 0; i < items.size(); ++i)
            faces.push_back(MenuBarItemFace{items[i].marked, RECT{ox + items[i].left, oy, ox + items[i].right, bar.bottom},
                                            items[i].grey, static_cast<int>(i) == w.menu_open});
        RECT pclip = rect_intersect(bar, RECT{0, 0, width, height});
        if (only) pclip = rect_intersect(pclip, *only);
        if (painter(pixels, width, height, pclip, bar, faces)) {
            DeleteDC(dc);
            draw_child_controls(w, items, pixels, width, height, ox, oy, only);
            return;
        }
    }
    if (only) {
        RECT o = *only;
        OffsetRect(&o, -ox, -oy);
        clip = rect_intersect(clip, o);
    }
    surface_dc_clip(dc, &clip);
    SetBkMode(dc, TRANSPARENT);
    for (const BarItem& item : items) {
        SetTextColor(dc, GetSysColor(item.grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        TextOutA(dc, item.left + kPadding, 3, item.label.c_str(), static_cast<int>(item.label.size()));
    }
    DeleteDC(dc);
    draw_child_controls(w, items, pixels, width, height, ox, oy, only);
}

// A press at a screen point on a window's menu bar.
void menu_bar_click(HWND window, POINT screen) {
    HMENU menu;
    POINT origin;
    int bar;
    HWND child = nullptr;
    WPARAM command = 0;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || !w->menu) return;
        menu = w->menu;
        origin = window_origin_screen(*w);
        bar = w->menu_height;
        // The buttons of a maximised MDI child.
        if (const Window* c = bar_child(*w)) {
            RECT close, restore, min;
            child_bar_buttons(*w, &close, &restore, &min);
            POINT p{screen.x - origin.x, screen.y - origin.y};
            command = PtInRect(&close, p)     ? SC_CLOSE
                      : PtInRect(&restore, p) ? SC_RESTORE
                      : PtInRect(&min, p)     ? SC_MINIMIZE
                                              : 0;
            child = c->handle;
        }
    }
    if (command) {
        SendMessageA(child, WM_SYSCOMMAND, command, 0);
        return;
    }
    uint32_t pixel = 0;
    PixelSurface32 s{&pixel, 0, 0, 1};
    HDC dc = measuring_dc(s, 0, 0);
    std::vector<BarItem> items = layout(menu, dc);
    if (dc) DeleteDC(dc);
    int x = screen.x - origin.x;
    for (size_t i = 0; i < items.size(); ++i) {
        if (x < items[i].left || x >= items[i].right || items[i].grey) continue;
        SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        if (HMENU popup = GetSubMenu(menu, static_cast<int>(i))) {
            set_open_item(window, static_cast<int>(i));
            TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, origin.x + items[i].left, origin.y + bar, 0, window,
                           nullptr);
            set_open_item(window, -1);
        } else {
            UINT id = GetMenuItemID(menu, static_cast<int>(i));
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        }
        return;
    }
}

}  // namespace ql

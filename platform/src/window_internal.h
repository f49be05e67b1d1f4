// The window table, message queues and backing images shared by the window
// sources of the layer (no Qt here). Everything below is guarded by
// window_lock(); window procedures, backends and hooks are never called
// while it is held: callers copy what they need, unlock, call, and look
// the handle up again afterwards.
#pragma once
#include "qlwin/types.h"
#include "qlwin/window.h"
#include "qlwin/time.h"
#include "qlwin/gdi.h"
#include "gdi_internal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ql {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cls_extra = 0;
    int wnd_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON icon_small = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
    LPCSTR menu_id = nullptr;  // MAKEINTRESOURCE form when not a string
    std::vector<uint8_t> extra;
    ATOM atom = 0;
};

struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int track_pos = 0;
    UINT disabled_arrows = 0;
    bool tracking = false;
    int pressed = 0;  // ScrollBarFace::Part held down by the mouse (arrow or track), 0 for none
};

struct Window {
    HWND handle = nullptr;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;    // null for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // Z order, topmost first
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::string text;
    std::vector<uint8_t> extra;
    LONG_PTR user_data = 0;
    std::vector<std::pair<std::string, HANDLE>> props;
    DWORD thread = 0;
    HMENU menu = nullptr;     // top-level menus (the menu area shows them)
    int menu_height = 0;      // non-client height the menu bar takes
    int menu_open = -1;       // the bar item whose popup is showing

    // Rectangles: window rectangle in parent client coordinates (screen
    // coordinates for top-level windows).
    RECT rect{0, 0, 0, 0};
    bool maximized = false;
    bool minimized = false;
    RECT restore_rect{0, 0, 0, 0};

    // Painting.
    RECT update{0, 0, 0, 0};  // pending update rectangle, client coordinates
    bool erase_pending = false;
    bool internal_paint = false;
    bool in_paint = false;
    bool redraw_off = false;
    std::vector<uint32_t> backing;  // visible part of the client area
    RECT visible{0, 0, 0, 0};       // that part, client coordinates
    HDC own_dc = nullptr;
    std::vector<HDC> dcs;           // DCs handed out over the backing image

    // Presentation (top-level windows): the picture as composed for the
    // display (0xFFRRGGBB, the window's size), what changed since it was
    // composed, and what was composed (or scrolled) but not shown yet; the
    // regions in window coordinates.
    std::vector<uint32_t> picture;
    SIZE picture_size{0, 0};
    gdi::RegionData damage;
    gdi::RegionData unshown;

    // Scroll bars and state flags.
    ScrollBarState bars[2];
    bool destroying = false;
    bool created = false;           // WM_CREATE returned
    bool takes_text = false;        // typed text may come through an input method
    SIZE reported_client{-1, -1};  // client size last told with WM_SIZE

    // MDI client data.
    HWND mdi_active = nullptr;
    HMENU mdi_window_menu = nullptr;
    UINT mdi_first_child = 0;
    bool mdi_maximized = false;
    DWORD mdi_bars = 0;  // WS_HSCROLL, WS_VSCROLL: bars shown when children stand outside

    // Non-client state (window_nonclient.cpp, window_sysmenu.cpp).
    HMENU system_menu = nullptr;     // its own copy, made by GetSystemMenu
    bool hidden_with_owner = false;  // hidden while its owner is minimised
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
    bool alive = true;
};

struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    LRESULT result = 0;
    bool done = false;
    std::function<LRESULT()> call;  // run instead of the window procedure
};

struct ThreadQueue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<MSG> input;   // mouse and keys: after posted messages, as on Windows
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<Timer> timers;
    bool quit = false;
    int quit_code = 0;
    std::condition_variable wake;
    // Focus, activation, capture belong to the thread.
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    int send_depth = 0;
    DWORD last_time = 0;
    POINT last_pos{0, 0};
    // Characters typed with key presses waiting in the queue, by virtual
    // key; the one of the last key press taken out serves TranslateMessage.
    std::map<int, std::deque<std::string>> key_text;
    std::string last_chars;
    MSG last_key{};
    bool in_incoming = false;
};

// The backend that presents windows and feeds input (the Qt layer).
struct WindowBackend {
    // True when the backend can serve this thread (an application exists
    // and this is its thread).
    bool (*serves_thread)(void);
    // Waits for backend events up to `timeout_ms` (-1: no limit), handling
    // them (input turns into posted messages). Returns false if it cannot.
    bool (*wait)(int timeout_ms);
    // Interrupts a wait from any thread.
    void (*wake)(void);
    void (*top_level_created)(HWND window);
    void (*top_level_destroyed)(HWND window);
    void (*top_level_changed)(HWND window);  // shown, hidden, moved, resized, retitled
    // Parts of its picture changed: `count` rectangles in window coordinates.
    void (*present)(HWND window, const RECT* rects, int count);
    void (*activate)(HWND window);
    void (*set_cursor)(HCURSOR cursor);
    void (*set_capture)(HWND window);
    BOOL (*get_cursor_pos)(POINT* point);
    BOOL (*set_cursor_pos)(int x, int y);
    BOOL (*screen_size)(int* width, int* height);
    BOOL (*init_application)(int* argc, char** argv);
    void (*exit_application)(void);
    BOOL (*grab)(HWND window, BOOL from_screen, uint32_t* pixels, int width, int height);
    // The keyboard focus moved, or the focus window began or stopped taking
    // text: input methods follow it.
    void (*text_input_changed)(void);
    // The toolkit's own key and input-method events, delivered to the
    // widget of a top-level window (tests reach the key path through them).
    BOOL (*deliver_key)(HWND top, int key, unsigned modifiers, const char* text, BOOL press, BOOL repeat);
    BOOL (*deliver_input_method)(HWND top, const char* commit, const char* preedit);
    // The part of the screen windows may use (without panels) on the screen
    // that shows `near` (the primary screen when null), screen coordinates.
    BOOL (*work_area)(HWND near_window, RECT* area);
    // What the desktop draws around a shown top-level window (a window
    // manager's title bar and borders): thickness of each side.
    BOOL (*frame_margins)(HWND window, RECT* margins);
    // The desktop moves or sizes a top-level window with the pointer
    // (`edge` a hit-test code: HTCAPTION moves).
    BOOL (*start_move_size)(HWND window, int edge);
};

std::mutex& window_lock();
void set_window_backend(const WindowBackend* backend);
// Installs the Qt backend (platform/qt, when built with Qt): called once,
// when the application starts.
void install_qt_backend();
const WindowBackend* window_backend();

// Lookups (lock held). Null for stale or null handles.
Window* find_window(HWND handle);
WindowClass* find_class(const char* name);
ThreadQueue& queue_for(DWORD thread);
ThreadQueue* existing_queue(DWORD thread);
void wake_queue(ThreadQueue& queue);
void wake_all_queues();
std::vector<ThreadQueue*> all_queues();
std::vector<HWND> all_top_levels();
uint64_t now_ms();

// The top-level list in Z order (lock held); owned windows are kept above
// their owners.
void set_top_levels(const std::vector<HWND>& list);
void order_owned_above(std::vector<HWND>& list);
// An owner minimised or restored: the windows it owns hide or come back; a
// state the desktop gave a top-level window (lock not held).
void owned_follow_owner(HWND owner, bool minimized);
void state_from_desktop(HWND window, bool minimized, bool maximized);
// SetWindowPos; `from_backend` when the desktop itself moved a top-level
// window (lock not held).
BOOL set_window_pos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_backend);

// Cursors: a standard shape id (IDC_ value) or image bytes from resources.
struct CursorObject {
    int standard = 0;
    std::vector<uint8_t> image;
    bool icon = false;
    HRSRC resource = nullptr;  // the row it was loaded from
};
const CursorObject* cursor_object(HCURSOR cursor);

// Geometry (lock held).
RECT client_rect_in_window(const Window& w);   // client area, window coordinates
POINT client_origin_screen(const Window& w);   // client (0,0) on the screen
POINT window_origin_screen(const Window& w);
bool is_visible_chain(const Window& w);
HWND top_level_of(HWND handle);
int caption_height(const Window& w);
int border_width(const Window& w);
bool has_bar(const Window& w, int bar);

// The caption the layer draws for child windows (lock held): its bar and
// buttons in window coordinates, the hit code of a window point on it
// (HTNOWHERE off the bar), its picture with the window's corner at
// (ox, oy), and the place a minimised child takes in its parent.
RECT caption_bar(const Window& w);
bool caption_buttons(const Window& w, RECT* close, RECT* max, RECT* min);
LRESULT caption_hit(const Window& w, POINT window_point);
void draw_caption(const Window& w, uint32_t* pixels, int width, int height, int ox, int oy, const RECT& clip,
                  bool active);
RECT minimized_place(const Window& w);
// Has the caption the layer draws presented again (its title or colour
// changed); nothing for a window without one.
void mark_caption(Window& w);
// One caption button (HTCLOSE, HTMINBUTTON, HTMAXBUTTON, else restore) at a
// picture rectangle; the buttons of a maximised MDI child at the right end
// of the frame's menu bar (window coordinates), and that child (lock held).
void draw_caption_button(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& r, LRESULT kind);
void child_bar_buttons(const Window& frame, RECT* close, RECT* restore, RECT* min);
const Window* bar_child(const Window& frame);

// System menus (lock not held): a window's own is freed with it; opened
// at a screen point (false without one), at a point of a right click (only
// on a caption the layer draws), for SC_KEYMENU (`key` ' ', '-' or 0 for
// F10), and SC_MOVE or SC_SIZE begun from it. The MDI child a window is or
// lies in, or null.
void forget_system_menu(HWND window);
bool open_system_menu(HWND window, POINT screen);
bool open_system_menu_at(HWND window, POINT screen);
void key_menu(HWND window, LPARAM key);
void move_or_size(HWND window, bool size);
HWND mdi_child_of(HWND window);

// Painting (lock held unless noted).
void update_backing_tree(HWND handle);          // recomputes visible parts below a window
void invalidate_locked(Window& w, const RECT* rect, bool erase, bool children);
// Marks part of a window as changed on screen, so that the next present
// composes and shows it again: `rect` in the window's own coordinates (its
// window rectangle's corner at 0, 0, non-client area included), or the whole
// window when null. Anything that changes how a window looks without drawing
// through one of its DCs (non-client parts, states, moves) calls it; drawing
// through a window's DCs is tracked by itself.
void mark_damage(Window& w, const RECT* rect);
inline void mark_present(Window& w) { mark_damage(w, nullptr); }
// The same for a rectangle of the client area, in client coordinates.
void mark_client_damage(Window& w, const RECT& rect);
void destroy_painting(Window& w);               // frees DCs and the backing image
// Composes a top-level window's picture (window coordinates, w x h).
bool compose_top_level(HWND handle, uint32_t* pixels, int width, int height);
void present_pending();                         // calls the backend (lock not held)
// The picture of a top-level window as composed for the display, for the
// backend to copy the rectangles it paints (`count` of them, window
// coordinates) from; composed whole first when it has none of the window's
// size (first show, resize). Null for a stale or hidden window (lock held).
const uint32_t* presented_picture(HWND top, const RECT* painted, int count, int* width, int* height);
HWND window_needing_paint(DWORD thread);

// DCs over pixel surfaces, from the raster engine (see gdi_surface.h).
struct PixelSurface32;
HDC surface_dc_create(const PixelSurface32& surface, int origin_x, int origin_y, HWND window);
void surface_dc_clip(HDC dc, const RECT* clip);
// The menu bar: drawn into a picture with the window's corner at (ox, oy)
// (lock held); a press on it (lock not held).
void draw_menu_bar(const Window& w, uint32_t* pixels, int width, int height, int ox, int oy,
                   const RECT* clip = nullptr);

// The look of a menu bar, drawn by the display toolkit when it can (into the
// picture, with the window lock held: it must not call into the window
// table). Items carry their '&' marks; rectangles are picture coordinates.
struct MenuBarItemFace {
    std::string label;
    RECT rect;
    bool grey;
    bool open;  // its popup is showing
};
using MenuBarPainter = bool (*)(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& bar,
                                const std::vector<MenuBarItemFace>& items);
void set_menu_bar_painter(MenuBarPainter painter);

// A window's own scroll bar drawn by the toolkit into the picture, in the
// same way and with the same rules as menu bars above. `area` is the bar in
// picture coordinates; the face's rectangles are relative to it.
struct ScrollBarFace;
using WindowBarPainter = bool (*)(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& area,
                                  const ScrollBarFace& face, bool enabled);
void set_window_bar_painter(WindowBarPainter painter);
void menu_bar_click(HWND window, POINT screen_point);

// Parts of a scroll bar in window coordinates (lock held).
bool scroll_bar_parts(const Window& w, int bar, RECT* arrow1, RECT* arrow2, RECT* track, RECT* thumb);
LRESULT default_erase_background(HWND window, HDC dc);
void caret_hide_for_paint(HWND window, bool hide);

// Scroll bars (lock held).
void clamp_bar(ScrollBarState& s);
// Tracking of scroll-bar drags with the mouse (lock not held).
// True when a drag of a scroll bar or of a caption took the mouse message.
bool scroll_bar_mouse(HWND window, UINT message, POINT screen_point);
void scroll_bar_click(HWND window, int hit, POINT screen_point);
void caption_drag_start(HWND window, POINT screen_point);
// A drag of a child window's caption (edge 0) or border (the hit code of
// the edge or corner) from a screen point; `until_click` when the system
// menu began it and the next press ends it (lock not held).
void frame_drag_start(HWND window, int edge, POINT screen_point, bool until_click);
// A window rectangle with the edges of a border drag moved, kept at least
// the smallest window size.
RECT sized_rect(RECT rect, int edge, int dx, int dy);
LRESULT default_hit_test(HWND window, POINT screen_point);

// Messages (lock not held).
LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void process_incoming_sent(ThreadQueue* queue);
void post_input(HWND window, UINT message, WPARAM wparam, LPARAM lparam, POINT screen_point);
void destroy_thread_timers_of(HWND window);
// The number of a registered message, 0 when nobody registered the name.
UINT registered_message_id(const char* name);

// Where the pointer is, for TrackMouseEvent: over a window (in its client
// area or not), or over none of the program's (null) (lock not held).
void pointer_over(HWND window, bool in_client);

// Focus and input (lock not held).
void forget_window_input(HWND window);         // before a window goes
void apply_key_message(const MSG& msg);        // synchronous key state
void set_async_key(int vk, bool down);
// The next code point of UTF-8 text at `at` (which moves past it); false at
// the end. A malformed sequence (stray, overlong, surrogate, beyond
// U+10FFFF, cut short) is skipped one byte at a time.
bool next_code_point(const std::string& text, size_t& at, uint32_t& code_point);
// The window that owns the caret and the caret's client rectangle; false
// when there is no caret (lock not held).
bool caret_place(HWND* window, RECT* rect);

// The menu bar of a top-level window (for the menu area; lock not held).
// Setting a menu with its bar height resizes the client area (WM_SIZE).
HMENU window_menu(HWND window);
bool set_window_menu(HWND window, HMENU menu, int bar_height);

// Windows of another running copy (lock not held).
HWND find_remote_window(const char* class_name, const char* title);
bool is_remote_proxy(HWND window);
BOOL activate_remote(HWND proxy);
// Stops serving window lookups to other copies (when the application ends).
void end_window_lookups();

// MDI (lock not held).
void register_mdi_client_class();

// The desktop window (null until GetDesktopWindow made it), and the work
// area of the screen that shows a window (lock not held).
HWND desktop_handle();
RECT work_area_near(HWND near_window);

inline bool rect_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT rect_intersect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (rect_empty(r)) r = RECT{0, 0, 0, 0};
    return r;
}
inline RECT rect_union(const RECT& a, const RECT& b) {
    if (rect_empty(a)) return b;
    if (rect_empty(b)) return a;
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

}  // namespace ql

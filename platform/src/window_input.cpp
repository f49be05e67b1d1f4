// Showing, enabling, activation and focus, capture, the key-state table,
// mouse and key input turned into messages, cursors and carets.
#include "window_internal.h"
#include "qlwin/module.h"
#include "qlwin/time.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace ql;

namespace {

// Key states: the synchronous table follows the messages taken from the
// queue; the asynchronous one follows the input as it arrives.
std::atomic<uint8_t> g_sync_keys[256];
// Bit 0x80 means the key is down. The toggle bit 0x01 is kept only in the synchronous table.
// Atomic entries let both tables be read without the window lock.
std::atomic<uint8_t> g_async_keys[256];

// One record for the process, guarded by the window lock. The cursor is in screen coordinates, and
// the last_down fields remember the previous button press for the double-click test in
// QlInjectMouse.
struct MouseState {
    POINT cursor{0, 0};
    HWND last_down_window = nullptr;
    UINT last_down_message = 0;
    uint64_t last_down_time = 0;
    POINT last_down_point{0, 0};
    HCURSOR current_cursor = nullptr;
    int show_count = 0;
};
MouseState& mouse() {
    // Allocated once and not deleted, so it stays usable while static objects are torn down at
    // exit. The caret and the cursor list below are held the same way.
    static MouseState* m = new MouseState;
    return *m;
}

// There is one caret for the process. hide_level counts pending hides and starts at 1, so a new
// caret appears only after ShowCaret. drawn tells whether its pixels are inverted in the backing
// image right now. Position and size are in client coordinates.
struct Caret {
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int hide_level = 1;
    bool drawn = false;
};
Caret& caret() {
    static Caret* c = new Caret;
    return *c;
}

// Handles are the addresses of these objects. Holding them by unique_ptr keeps the addresses valid
// when the vector grows.
std::vector<std::unique_ptr<CursorObject>>& cursors() {
    static auto* c = new std::vector<std::unique_ptr<CursorObject>>;
    return *c;
}

// Focus, active window and capture are kept per thread, so the functions built on this act on the
// caller's queue only.
ThreadQueue& own_queue() { return queue_for(GetCurrentThreadId()); }

// Inverts the caret's rectangle in its window's backing image (lock held).
void toggle_caret_locked() {
    // Inverting twice restores the picture, so the same call draws and erases. It works only while
    // position, size and window are the same both times, which is why callers erase before they
    // change any of them.
    Caret& c = caret();
    Window* w = find_window(c.window);
    if (!w || w->backing.empty()) return;
    int bw = w->visible.right - w->visible.left;
    int bh = w->visible.bottom - w->visible.top;
    // The backing image covers only the visible part of the client area, so coordinates are
    // shifted by its corner and whatever falls outside is skipped. With visible {0, 0, 100, 50},
    // the caret pixel (10, 5) is at index 5 * 100 + 10 = 510.
    for (int y = c.y; y < c.y + c.height; ++y) {
        int by = y - w->visible.top;
        if (by < 0 || by >= bh) continue;
        for (int x = c.x; x < c.x + c.width; ++x) {
            int bx = x - w->visible.left;
            if (bx < 0 || bx >= bw) continue;
            // Flips the three colour bytes and leaves the top byte alone: 0xFF102030 becomes
            // 0xFFEFDFCF, and the next pass turns it back.
            w->backing[static_cast<size_t>(by) * bw + bx] ^= 0x00FFFFFFu;
        }
    }
    mark_client_damage(*w, RECT{c.x, c.y, c.x + c.width, c.y + c.height});
}

// Lock held. Inverts only on a real change of state, so repeated calls cannot leave a stray
// inverted caret behind.
void caret_set_drawn(bool drawn) {
    Caret& c = caret();
    if (c.drawn == drawn) return;
    toggle_caret_locked();
    c.drawn = drawn;
}

// Lock held. Climbs the parent links from window; owner links are not followed, so an owned dialog
// is no descendant of its owner. An unknown window gives false.
bool is_descendant_or_self(HWND ancestor, HWND window) {
    Window* w = find_window(window);
    while (w) {
        if (w->handle == ancestor) return true;
        w = w->parent ? find_window(w->parent) : nullptr;
    }
    return false;
}

// Reads the asynchronous table, so the flags show the buttons and keys as they are when the input
// arrives.
WPARAM mouse_key_flags() {
    WPARAM f = 0;
    if (g_async_keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (g_async_keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (g_async_keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (g_async_keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (g_async_keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

void set_sync_key(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    uint8_t v = g_sync_keys[vk];
    // Starting from 0, a press gives 0x81, auto-repeat leaves it at 0x81, the release gives 0x01,
    // the next press 0x80 and its release 0.
    if (down && !(v & 0x80)) v ^= 0x01;  // toggled on each new press
    v = down ? (v | 0x80) : (v & ~0x80);
    g_sync_keys[vk] = v;
}

// Input methods follow the keyboard focus (lock not held).
void tell_text_input() {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    // The backend pointer is fetched under the lock, but the call is made outside it, so the
    // backend may query focus and caret.
    if (b && b->text_input_changed && b->serves_thread()) b->text_input_changed();
}

}  // namespace

namespace ql {

// Decodes UTF-8 from position at and moves at past what it used. Malformed bytes are skipped, and
// false means the end was reached. For C3 A9 the lead byte gives 3, and (3 << 6) | 0x29 is 0xE9,
// with at moved on by 2.
bool next_code_point(const std::string& text, size_t& at, uint32_t& code_point) {
    while (at < text.size()) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
        unsigned char c = byte(at);
        if (c < 0x80) {
            code_point = c;
            ++at;
            return true;
        }
        // The number of continuation bytes the lead byte announces; 0 marks a byte that cannot
        // start a sequence, such as a stray continuation byte.
        size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        uint32_t v = more == 1 ? (c & 0x1Fu) : more == 2 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = more > 0;
        for (size_t k = 1; ok && k <= more; ++k) {
            if (at + k >= text.size() || (byte(at + k) & 0xC0) != 0x80) ok = false;
            else v = (v << 6) | (byte(at + k) & 0x3Fu);
        }
        // The smallest value allowed for each length, which rejects overlong forms: C0 80 decodes
        // to 0, less than 0x80. Surrogates and values above 0x10FFFF are rejected too.
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && v >= least[more] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
            code_point = v;
            at += more + 1;
            return true;
        }
        // Only one byte is skipped after a failure, so a good character right behind a broken one
        // is still found.
        ++at;
    }
    return false;
}

// The rectangle is in client coordinates of the window returned. Both outputs stay untouched when
// there is no caret or its window is gone; neither pointer may be null.
bool caret_place(HWND* window, RECT* rect) {
    std::lock_guard<std::mutex> g(window_lock());
    const Caret& c = caret();
    if (!c.window || !find_window(c.window)) return false;
    *window = c.window;
    *rect = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    return true;
}

// Keeps no toggle bit and ignores codes outside the table.
void set_async_key(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    uint8_t v = g_async_keys[vk];
    g_async_keys[vk] = down ? (v | 0x80) : (v & ~0x80);
}

// Brings the synchronous table up to a message, so GetKeyState answers as of that message and not
// as of the newest input. A double click counts as a press, since it takes the place of the
// button-down message.
void apply_key_message(const MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: set_sync_key(static_cast<int>(msg.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: set_sync_key(static_cast<int>(msg.wParam), false); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: set_sync_key(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: set_sync_key(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: set_sync_key(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set_sync_key(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: set_sync_key(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: set_sync_key(VK_MBUTTON, false); break;
    default: break;
    }
}

// Takes focus, capture, activation and caret away from a window and its descendants. It must run
// while the window is still in the table, otherwise it returns at once. What to do is decided
// under the lock and done afterwards, because SetFocus, ReleaseCapture and SetActiveWindow take
// the lock themselves and send messages.
void forget_window_input(HWND window) {
    HWND kill_focus_of = nullptr, new_focus = nullptr, lost_capture = nullptr;
    HWND activate_next = nullptr;
    bool deactivate = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        Window* w = find_window(window);
        if (!w) return;
        if (q.focus && is_descendant_or_self(window, q.focus)) {
            kill_focus_of = q.focus;
            // The focus goes to the parent; a top-level window has none, so there it is cleared.
            new_focus = w->parent;
        }
        if (q.capture && is_descendant_or_self(window, q.capture)) lost_capture = q.capture;
        if (!w->parent && q.active == window) {
            deactivate = true;
            // The owner is the first choice for the next active window. Without one it is the
            // frontmost other visible top-level window of the same thread.
            activate_next = w->owner;
            if (!activate_next) {
                for (HWND h : all_top_levels()) {
                    Window* t = find_window(h);
                    if (h != window && t && !t->destroying && (t->style & WS_VISIBLE) && t->thread == w->thread) {
                        activate_next = h;
                        break;
                    }
                }
            }
        }
        Caret& c = caret();
        if (c.window && is_descendant_or_self(window, c.window)) {
            // Erased before the record is reset, because erasing needs the old position and size.
            caret_set_drawn(false);
            c = Caret{};
        }
    }
    if (lost_capture) ReleaseCapture();
    if (kill_focus_of) {
        if (new_focus && IsWindow(new_focus)) SetFocus(new_focus);
        else SetFocus(nullptr);
    }
    if (deactivate) {
        {
            std::lock_guard<std::mutex> g(window_lock());
            // Cleared first, so SetActiveWindow finds no old window and sends no deactivation
            // messages to the one going away.
            own_queue().active = nullptr;
        }
        if (activate_next && IsWindow(activate_next)) SetActiveWindow(activate_next);
    }
}

const CursorObject* cursor_object(HCURSOR cursor) {
    // Compares addresses without following the handle, so an unknown value gives null.
    for (auto& c : cursors())
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor) return c.get();
    return nullptr;
}

// Hides the caret while a window paints (lock held).
void caret_hide_for_paint(HWND window, bool hide) {
    Caret& c = caret();
    if (c.window != window) return;
    // After painting, the caret comes back only if no HideCaret is pending. Carets of other
    // windows are left alone.
    caret_set_drawn(!hide && c.hide_level == 0);
}

}  // namespace ql

extern "C" {

// Returns whether the window was visible before, not whether the call worked. Hiding is dealt with
// first and returns early. The other commands settle the new state and target rectangle under the
// lock, then move the window, tell the backend and activate last.
BOOL ShowWindow(HWND window, int command) {
    bool was_visible, top_level, activate;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        was_visible = (w->style & WS_VISIBLE) != 0;
        top_level = !w->parent;
    }
    // Only top-level windows are activated, and not by the commands that show without activating,
    // minimize or hide. Plain SW_SHOWMINIMIZED does activate.
    activate = top_level && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_HIDE &&
               command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (command == SW_HIDE) {
        // Hiding a hidden window sends no messages.
        if (!was_visible) return FALSE;
        send_message(window, WM_SHOWWINDOW, FALSE, 0);
        set_window_pos(window, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
        HWND focus_parent = nullptr;
        bool drop_focus = false;
        {
            std::lock_guard<std::mutex> g(window_lock());
            ThreadQueue& q = own_queue();
            // A hidden window must not keep the focus, neither itself nor through a descendant.
            // The parent gets it, or nobody for a top-level window.
            if (q.focus && is_descendant_or_self(window, q.focus)) {
                drop_focus = true;
                if (Window* w = find_window(window)) focus_parent = w->parent;
            }
        }
        if (drop_focus) SetFocus(focus_parent);
        return TRUE;
    }
    if (!was_visible) send_message(window, WM_SHOWWINDOW, TRUE, 0);
    bool maximize = command == SW_SHOWMAXIMIZED || command == SW_MAXIMIZE;
    bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
    bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
    RECT target{};
    bool resize = false;
    bool was_minimized = false, now_minimized = false;
    // Worked out before the lock is taken, because work_area_near locks as well.
    RECT work = top_level && maximize ? work_area_near(window) : RECT{};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        was_minimized = w->minimized;
        if (maximize && !w->maximized) {
            // A minimized window saved its normal place when it was minimized, so that one is kept
            // and the present rectangle does not replace it.
            if (!w->minimized) w->restore_rect = w->rect;
            w->maximized = true;
            w->minimized = false;
            if (w->parent) {
                Window* p = find_window(w->parent);
                RECT pc = p ? client_rect_in_window(*p) : RECT{0, 0, 0, 0};
                RECT c = client_rect_in_window(*w);
                int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
                // The client area is to fill the parent's client area, with the frame pushed
                // outside. A 200x100 window with client {4, 22, 196, 96} in an 800x600 parent gets
                // {-4, -22, 804, 604}: the client then runs from 0 to 800 across.
                target = RECT{-c.left, -c.top, (pc.right - pc.left) + (ww - c.right), (pc.bottom - pc.top) + (wh - c.bottom)};
            } else {
                target = work;
            }
            resize = true;
        } else if ((restore || (!maximize && !minimize && command != SW_SHOW && command != SW_SHOWNA &&
                                command != SW_SHOWNOACTIVATE)) &&
                   (w->maximized || w->minimized)) {
            // Both states are cleared, so a window that was maximized before it was minimized goes
            // back to its normal place.
            w->maximized = false;
            w->minimized = false;
            target = w->restore_rect;
            resize = true;
        } else if (minimize && !w->minimized) {
            // A maximized window has its normal place saved already; saving again would store the
            // maximized rectangle.
            if (!w->maximized) w->restore_rect = w->rect;
            w->minimized = true;
            w->maximized = false;
            // Only a child is moved to a minimized place. A top-level window keeps its rectangle,
            // and the backend learns of the state below.
            if (w->parent) {
                target = minimized_place(*w);
                resize = true;
            }
        }
        now_minimized = w->minimized;
    }
    UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
    if (!resize) flags |= SWP_NOMOVE | SWP_NOSIZE;
    if (resize) {
        // A window whose size stays still hears of the new state.
        RECT before{};
        // Screen coordinates here and parent coordinates in target do not matter, since only the
        // sizes are compared.
        GetWindowRect(window, &before);
        set_window_pos(window, nullptr, target.left, target.top, target.right - target.left,
                       target.bottom - target.top, flags, false);
        RECT c{};
        GetClientRect(window, &c);
        if (before.right - before.left == target.right - target.left &&
            before.bottom - before.top == target.bottom - target.top) {
            bool max = IsZoomed(window);
            send_message(window, WM_SIZE, max ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
        }
    } else if (!was_visible) {
        // Nothing to move; the call only sets the visible bit and sends the position messages.
        set_window_pos(window, nullptr, 0, 0, 0, 0, flags, false);
    }
    // No resize took place to report the state, so WM_SIZE is sent here directly.
    if (minimize && !resize) {
        send_message(window, WM_SIZE, SIZE_MINIMIZED, 0);
    }
    const WindowBackend* b = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(window)) {
            // A window just shown has to paint itself completely.
            if (!was_visible) invalidate_locked(*w, nullptr, true, true);
            b = window_backend();
        }
    }
    // Needed besides the call inside set_window_pos: minimizing a visible top-level window does
    // not go through there at all.
    if (top_level && b && b->top_level_changed && b->serves_thread()) b->top_level_changed(window);
    if (top_level && was_minimized != now_minimized) owned_follow_owner(window, now_minimized);
    // Handlers may have destroyed the window during the messages above.
    if (activate && IsWindow(window)) SetActiveWindow(window);
    return was_visible ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call. When the state does not change, no
// message is sent.
BOOL EnableWindow(HWND window, BOOL enable) {
    bool was_disabled;
    bool lose_focus = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        was_disabled = (w->style & WS_DISABLED) != 0;
        if (was_disabled == !enable) return was_disabled;
        if (enable) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        ThreadQueue& q = own_queue();
        // Disabling a parent also takes the focus from a child inside it, if the focus is in the
        // calling thread.
        if (!enable && q.focus && is_descendant_or_self(window, q.focus)) lose_focus = true;
        mark_present(*w);
    }
    if (lose_focus) SetFocus(nullptr);
    send_message(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

// Activates the top-level window first, then sends WM_KILLFOCUS, records the new focus, tells the
// backend and sends WM_SETFOCUS. Handlers run between these steps, so the windows are looked up
// again after each. A null window clears the focus without touching the active window.
HWND SetFocus(HWND window) {
    HWND old;
    HWND top = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        old = q.focus;
        if (old && !find_window(old)) old = q.focus = nullptr;
        if (window) {
            Window* w = find_window(window);
            // Refuses windows of another thread and windows being destroyed.
            if (!w || w->thread != GetCurrentThreadId() || w->destroying) return nullptr;
            top = top_level_of(window);
            // The top-level window is active already, so no activation is needed.
            if (top == q.active) top = nullptr;
        }
    }
    if (top) SetActiveWindow(top);
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        if (window && !find_window(window)) return nullptr;
        // Read again, because the activation handlers may have moved the focus meanwhile.
        old = q.focus && find_window(q.focus) ? q.focus : nullptr;
        if (old == window) return old;
    }
    if (old) send_message(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    {
        std::lock_guard<std::mutex> g(window_lock());
        // The WM_KILLFOCUS handler may have destroyed the window that was to get the focus.
        if (window && !find_window(window)) return old;
        // Stored only now, so GetFocus still gives the old window while it handles WM_KILLFOCUS.
        own_queue().focus = window;
    }
    tell_text_input();
    if (window) send_message(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus(void) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = own_queue();
    // A handle whose window is gone is reported as no focus.
    return find_window(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND window) {
    HWND old;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        old = find_window(q.active) ? q.active : nullptr;
        if (window) {
            // A child stands for its top-level window, so activation happens only at that level.
            window = top_level_of(window);
            Window* w = find_window(window);
            if (!w || w->thread != GetCurrentThreadId() || w->destroying) return nullptr;
        }
        if (old == window) return old;
    }
    if (old) {
        // Sent while the old window is still recorded as active; the record changes after its
        // handlers have run.
        send_message(old, WM_NCACTIVATE, FALSE, 0);
        send_message(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
    }
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (window && !find_window(window)) return old;
        own_queue().active = window;
        if (window) {
            std::vector<HWND> tops = all_top_levels();
            // Activation raises the window: it is taken out and put back at the front of the Z
            // order.
            tops.erase(std::remove(tops.begin(), tops.end(), window), tops.end());
            tops.insert(tops.begin(), window);
            set_top_levels(tops);
        }
        b = window_backend();
    }
    if (window) {
        send_message(window, WM_NCACTIVATE, TRUE, 0);
        send_message(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
        if (b && b->activate && b->serves_thread()) b->activate(window);
    }
    // The focus does not stay in a window that is no longer active.
    bool drop = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        // Checked only after the new window has handled WM_ACTIVATE, so a focus it set there is
        // kept. Only a focus still inside the old window is dropped, and clearing it does not call
        // back into this function.
        if (q.focus && old && is_descendant_or_self(old, q.focus) && old != window) drop = true;
    }
    if (drop) SetFocus(nullptr);
    return old;
}

HWND GetActiveWindow(void) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = own_queue();
    return find_window(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
    if (!IsWindow(window)) return FALSE;
    // A proxy for a window elsewhere is not activated here but handed on to activate_remote.
    if (is_remote_proxy(window)) return activate_remote(window);
    SetActiveWindow(window);
    return TRUE;
}

// Gives the active window of the calling thread, so null when that thread has none.
HWND GetForegroundWindow(void) { return GetActiveWindow(); }

// Nothing flashes; the result only tells whether the window exists.
BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window); }

HWND SetCapture(HWND window) {
    HWND old;
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (window && !find_window(window)) return nullptr;
        ThreadQueue& q = own_queue();
        old = find_window(q.capture) ? q.capture : nullptr;
        // Recorded before WM_CAPTURECHANGED goes out, so the window losing the mouse already sees
        // the new owner. A null window gives up the capture.
        q.capture = window;
        b = window_backend();
    }
    if (old && old != window) send_message(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    if (b && b->set_capture && b->serves_thread()) b->set_capture(window);
    return old;
}

BOOL ReleaseCapture(void) {
    HWND old;
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        old = find_window(q.capture) ? q.capture : nullptr;
        // Cleared before the message, so GetCapture gives null in the WM_CAPTURECHANGED handler.
        // The backend is told even when no window held the capture.
        q.capture = nullptr;
        b = window_backend();
    }
    if (b && b->set_capture && b->serves_thread()) b->set_capture(nullptr);
    if (old) send_message(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture(void) {
    std::lock_guard<std::mutex> g(window_lock());
    ThreadQueue& q = own_queue();
    return find_window(q.capture) ? q.capture : nullptr;
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    // Left and right keys are looked up under their common code, so they cannot be told apart
    // here.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
    uint8_t v = g_sync_keys[vk];
    // A key that is down gives a negative number: 0x81 becomes 0xFF81, or -127. A key that is up
    // but toggled on gives 1.
    return static_cast<SHORT>(((v & 0x80) ? 0xFF80 : 0) | (v & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
    // Only the top bit is reported; there is no sign of a press since the last call.
    return static_cast<SHORT>((g_async_keys[vk] & 0x80) ? 0x8000 : 0);
}

// Copies the synchronous table in its raw form: 0x80 for down, 0x01 for toggled.
BOOL GetKeyboardState(BYTE* states) {
    if (!states) return FALSE;
    for (int i = 0; i < 256; ++i) states[i] = g_sync_keys[i];
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    const WindowBackend* b = window_backend();
    // The backend knows the real pointer position. Without an answer from it, the place last
    // injected or set is used.
    if (b && b->get_cursor_pos && b->serves_thread() && b->get_cursor_pos(point)) return TRUE;
    std::lock_guard<std::mutex> g(window_lock());
    *point = mouse().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        // Stored even without a backend, so GetCursorPos gives back what was set.
        mouse().cursor = POINT{x, y};
    }
    const WindowBackend* b = window_backend();
    if (b && b->set_cursor_pos && b->serves_thread()) b->set_cursor_pos(x, y);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        std::lock_guard<std::mutex> g(window_lock());
        old = mouse().current_cursor;
        mouse().current_cursor = cursor;
    }
    const WindowBackend* b = window_backend();
    // Only a change reaches the backend, which spares it the repeated calls made while the mouse
    // moves.
    if (old != cursor && b && b->set_cursor && b->serves_thread()) b->set_cursor(cursor);
    return old;
}

HCURSOR GetCursor(void) {
    std::lock_guard<std::mutex> g(window_lock());
    return mouse().current_cursor;
}

// Returns the new count. The count is all that changes; the backend is not told.
int ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> g(window_lock());
    return show ? ++mouse().show_count : --mouse().show_count;
}

// Serves cursors and icons alike, told apart by the icon flag. Standard ids are cached by id,
// resources by resource and content. Null means no name, no such resource or no memory.
static HCURSOR load_cursor_or_icon(HINSTANCE instance, LPCSTR name, bool icon) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
        // Without an instance, an id in this range names a standard shape, so no resource is
        // looked up; the object holds just the id.
        if (!instance && id >= 32512 && id <= 32651) {
            std::lock_guard<std::mutex> g(window_lock());
            for (auto& c : cursors())
                if (c->standard == id && c->icon == icon) return reinterpret_cast<HCURSOR>(c.get());
            auto c = std::unique_ptr<CursorObject>(new (std::nothrow) CursorObject);
            if (!c) return nullptr;
            c->standard = id;
            c->icon = icon;
            // Taken before the move into the list; moving the unique_ptr does not move the object,
            // so the handle stays good.
            HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
            cursors().push_back(std::move(c));
            return h;
        }
    }
    // The group is preferred; a single image under the same name is the fallback.
    HRSRC res = FindResourceA(instance, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (!res) res = FindResourceA(instance, name, icon ? RT_ICON : RT_CURSOR);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(instance, res);
    const void* bytes = LockResource(data);
    DWORD size = SizeofResource(instance, res);
    if (!bytes || !size) return nullptr;
    const auto* first = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> g(window_lock());
    // Made once and shared, as on Windows: every load of a resource gives
    // the same handle (the bytes are compared too, in case another module
    // now lies where an unloaded one's row was).
    for (auto& c : cursors())
        if (c->resource == res && c->icon == icon && c->image.size() == size &&
            std::equal(c->image.begin(), c->image.end(), first))
            return reinterpret_cast<HCURSOR>(c.get());
    auto c = std::unique_ptr<CursorObject>(new (std::nothrow) CursorObject);
    if (!c) return nullptr;
    // The bytes are copied, so the object does not depend on the module staying loaded.
    c->image.assign(first, first + size);
    c->icon = icon;
    c->resource = res;
    HCURSOR h = reinterpret_cast<HCURSOR>(c.get());
    cursors().push_back(std::move(c));
    return h;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return load_cursor_or_icon(instance, name, false); }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return reinterpret_cast<HICON>(load_cursor_or_icon(instance, name, true));
}

// Cursors and icons live as long as the process (shared as on Windows).
BOOL DestroyCursor(HCURSOR cursor) { return cursor_object(cursor) ? TRUE : FALSE; }
BOOL DestroyIcon(HICON icon) { return cursor_object(reinterpret_cast<HCURSOR>(icon)) ? TRUE : FALSE; }
BOOL ClipCursor(const RECT*) { return TRUE; }
// In milliseconds; QlInjectMouse uses it for its double-click test.
UINT GetDoubleClickTime(void) { return 500; }
BOOL MessageBeep(UINT) { return TRUE; }

// Only flips the extended style bit; an unknown window is ignored.
void DragAcceptFiles(HWND window, BOOL accept) {
    std::lock_guard<std::mutex> g(window_lock());
    if (Window* w = find_window(window)) {
        if (accept) w->ex_style |= WS_EX_ACCEPTFILES;
        else w->ex_style &= ~WS_EX_ACCEPTFILES;
    }
}

BOOL CreateCaret(HWND window, HBITMAP, int width, int height) {
    std::lock_guard<std::mutex> g(window_lock());
    if (!find_window(window)) return FALSE;
    // The old caret is erased while its place is still known. The new one replaces it whichever
    // window it was in, starts hidden, and is at least one pixel wide and high. The bitmap is
    // ignored.
    caret_set_drawn(false);
    Caret& c = caret();
    c = Caret{};
    c.window = window;
    c.width = width > 0 ? width : 1;
    c.height = height > 0 ? height : 1;
    return TRUE;
}

BOOL DestroyCaret(void) {
    std::lock_guard<std::mutex> g(window_lock());
    caret_set_drawn(false);
    caret() = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Caret& c = caret();
    if (!c.window || (window && window != c.window)) return FALSE;
    // Stops at 0, so extra ShowCaret calls are not saved up, while each HideCaret needs its own
    // ShowCaret. A null window means whichever window has the caret.
    if (c.hide_level > 0) --c.hide_level;
    Window* w = find_window(c.window);
    // Not drawn while its window paints; caret_hide_for_paint brings it back afterwards.
    caret_set_drawn(c.hide_level == 0 && w && !w->in_paint);
    return TRUE;
}

BOOL HideCaret(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Caret& c = caret();
    if (!c.window || (window && window != c.window)) return FALSE;
    ++c.hide_level;
    caret_set_drawn(false);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    std::lock_guard<std::mutex> g(window_lock());
    Caret& c = caret();
    if (!c.window) return FALSE;
    bool was = c.drawn;
    // Erased at the old place before the move and drawn again at the new one only if it was drawn
    // before.
    caret_set_drawn(false);
    c.x = x;
    c.y = y;
    caret_set_drawn(was);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    if (!point) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    *point = POINT{caret().x, caret().y};
    return TRUE;
}

UINT GetCaretBlinkTime(void) { return 530; }

// ---- Input from the backend (and from tests) -------------------------------

void QlInjectMouse(UINT message, int screen_x, int screen_y, int wheel_delta) {
    // Turns one raw mouse event into messages. The order is: key table, wheel, target window,
    // scroll bars, disabled check, hit test, activation, cursor shape, double click, parent
    // notification, and last the posted message. The sent messages run program code, so the target
    // is checked again with IsWindow after them.
    bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    int button_vk = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? VK_LBUTTON
                    : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? VK_RBUTTON
                    : (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) ? VK_MBUTTON
                                                                             : 0;
    // Done before anything can return early, so a release is noted even when no window takes the
    // event.
    if (button_vk) set_async_key(button_vk, down);
    if (message == WM_MOUSELEAVE) {
        pointer_over(nullptr, false);
        return;
    }
    POINT pt{screen_x, screen_y};
    HWND target = nullptr;
    bool captured = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        mouse().cursor = pt;
        ThreadQueue& q = own_queue();
        // The captured window gets the event wherever the pointer is. It skips the hit test,
        // activation and cursor steps and is treated as hit in its client area.
        if (q.capture && find_window(q.capture)) {
            target = q.capture;
            captured = true;
        }
    }
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        // The wheel goes to the focus window, else the active one, and not to the window under the
        // pointer, even during a capture.
        HWND focus = GetFocus();
        if (!focus) focus = GetActiveWindow();
        if (!focus) return;
        // The delta is kept as a signed 16-bit value in the high word: -120 becomes 0xFF88. The
        // point in lParam stays in screen coordinates.
        WPARAM wp = MAKEWPARAM(mouse_key_flags(), static_cast<WORD>(static_cast<short>(wheel_delta)));
        post_input(focus, message, wp, QL_MAKELPARAM_POINT(pt.x, pt.y), pt);
        // Programs written for the wheel driver's registered message get it
        // too: the delta in wParam, the point in lParam.
        if (message == WM_MOUSEWHEEL) {
            if (UINT roll = registered_message_id("MSWHEEL_ROLLMSG"))
                post_input(focus, roll, static_cast<WPARAM>(static_cast<intptr_t>(wheel_delta)),
                           QL_MAKELPARAM_POINT(pt.x, pt.y), pt);
        }
        return;
    }
    if (!captured) target = WindowFromPoint(pt);
    if (!target) {
        pointer_over(nullptr, false);
        return;
    }
    // A drag of a scroll bar's thumb or arrow takes the mouse first.
    if (scroll_bar_mouse(target, message, pt)) return;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(target);
        if (!w) return;
        Window* top = find_window(top_level_of(target));
        if (top && (top->style & WS_DISABLED)) return;  // a modal window owns the input
    }
    LRESULT hit = captured ? HTCLIENT
                           : send_message(target, WM_NCHITTEST, 0, QL_MAKELPARAM_POINT(pt.x, pt.y));
    if (!IsWindow(target)) return;
    if (!captured) pointer_over(target, hit == HTCLIENT);
    if (down && !captured) {
        HWND top = GetAncestor(target, GA_ROOT);
        LRESULT ma = send_message(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                  MAKELPARAM(static_cast<WORD>(hit), message));
        // Activated only if the window's answer asks for it and it is not active yet. The two
        // answers that eat the press end the event here, after any activation.
        if (top && GetActiveWindow() != top && (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT)) SetActiveWindow(top);
        if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
        if (!IsWindow(target)) return;
    }
    if (!captured) {
        send_message(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), message));
        if (!IsWindow(target)) return;
    }
    UINT out = message;
    bool client = hit == HTCLIENT;
    if (down) {
        bool dbl = false;
        {
            std::lock_guard<std::mutex> g(window_lock());
            MouseState& m = mouse();
            Window* w = find_window(target);
            uint64_t now = now_ms();
            bool wants = w && (w->cls->style & CS_DBLCLKS);
            if (!client) wants = true;  // the frame takes double clicks
            // With the metrics here, a second press of the same button in the same window counts
            // if it comes within 500 ms and no more than 4 pixels away on either axis.
            if (wants && m.last_down_window == target && m.last_down_message == message &&
                now - m.last_down_time <= GetDoubleClickTime() &&
                std::abs(m.last_down_point.x - pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                std::abs(m.last_down_point.y - pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
                dbl = true;
                // Forgotten, so a third quick press starts a new pair and does not make a second
                // double click.
                m.last_down_window = nullptr;
            } else {
                m.last_down_window = target;
                m.last_down_message = message;
                m.last_down_time = now;
                m.last_down_point = pt;
            }
        }
        if (dbl) out = message + 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN by two
    }
    if (client) {
        POINT cp = pt;
        ScreenToClient(target, &cp);
        if (down) {
            // Ancestors hear of presses in their children.
            HWND child = target;
            // Climbs from child to parent, with the point turned into each parent's client
            // coordinates. It stops at the first window that is no child or that has
            // WS_EX_NOPARENTNOTIFY. The lock is held only for each lookup, not while the parent
            // handles the message.
            for (;;) {
                HWND parent = nullptr;
                {
                    std::lock_guard<std::mutex> g(window_lock());
                    Window* w = find_window(child);
                    if (!w || !(w->style & WS_CHILD) || (w->ex_style & WS_EX_NOPARENTNOTIFY)) break;
                    parent = w->parent;
                }
                if (!parent) break;
                POINT pp = pt;
                ScreenToClient(parent, &pp);
                send_message(parent, WM_PARENTNOTIFY, MAKEWPARAM(message, 0), QL_MAKELPARAM_POINT(pp.x, pp.y));
                child = parent;
            }
            if (!IsWindow(target)) return;
        }
        post_input(target, out, mouse_key_flags(), QL_MAKELPARAM_POINT(cp.x, cp.y), pt);
    } else {
        // The non-client messages are in the same order as the client ones, so a fixed shift
        // converts them: WM_LBUTTONDOWN 0x201 becomes WM_NCLBUTTONDOWN 0xA1. These carry the hit
        // code in wParam and screen coordinates in lParam.
        UINT nc = out - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        post_input(target, nc, static_cast<WPARAM>(hit), QL_MAKELPARAM_POINT(pt.x, pt.y), pt);
    }
    (void)up;
}

void QlInjectKey(int vk, BOOL down, BOOL repeat, const char* text) {
    if (vk <= 0 || vk > 255) return;
    // Read before the table is updated, since it later tells a first press from a repeat.
    bool was_down = (g_async_keys[vk] & 0x80) != 0;
    set_async_key(vk, down != 0);
    HWND target;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        // Without a focus window the active window gets the key; without either, only the
        // asynchronous table changes.
        target = find_window(q.focus) ? q.focus : (find_window(q.active) ? q.active : nullptr);
        if (!target) return;
        // One entry for each key-down, empty if the key brings no text, so entries and presses
        // stay matched one to one.
        if (down) q.key_text[vk].push_back(text ? text : "");
    }
    bool alt = (g_async_keys[VK_MENU] & 0x80) != 0;
    bool ctrl = (g_async_keys[VK_CONTROL] & 0x80) != 0;
    // Alt makes a system key unless Ctrl is held too, as with AltGr. Alt itself is tested by code,
    // because at its release the table already shows it as up.
    bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1 in the low word, with the virtual key code where a scan code would be. The
    // first press of A (0x41) gives 0x00410001, its release 0xC0410001.
    uint32_t lp = 1u | (static_cast<uint32_t>(vk & 0xFF) << 16);
    if (alt) lp |= 1u << 29;
    // Bit 30 says the key was down before, which holds for each release and each repeat; bit 31
    // below marks the release.
    if (!down || repeat || was_down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    POINT pt;
    {
        std::lock_guard<std::mutex> g(window_lock());
        pt = mouse().cursor;
    }
    post_input(target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp), pt);
}

// Sends text straight to the focus window, else the active one, without any key messages or change
// to the key tables.
void QlInjectText(const char* text) {
    if (!text) return;
    HWND target;
    POINT pt;
    {
        std::lock_guard<std::mutex> g(window_lock());
        ThreadQueue& q = own_queue();
        target = find_window(q.focus) ? q.focus : (find_window(q.active) ? q.active : nullptr);
        pt = mouse().cursor;
    }
    if (!target) return;
    std::string chars = text;
    uint32_t cp;
    // One WM_CHAR per code point, not per byte: C3 A9 arrives as a single 0xE9. Malformed bytes
    // are dropped by next_code_point.
    for (size_t at = 0; next_code_point(chars, at, cp);) post_input(target, WM_CHAR, static_cast<WPARAM>(cp), 1, pt);
}

BOOL QlSetWindowTakesText(HWND window, BOOL takes) {
    bool focused;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        if (w->takes_text == (takes != 0)) return TRUE;
        w->takes_text = takes != 0;
        // The backend needs to hear of the change only if the window has the calling thread's
        // focus; otherwise the next SetFocus tells it.
        focused = own_queue().focus == window;
    }
    if (focused) tell_text_input();
    return TRUE;
}

BOOL QlWindowTakesText(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    // A disabled window takes no text, whatever its flag says.
    return w && w->takes_text && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Releases each key but keeps the toggle bits, so a lock key that was on stays on.
void QlClearKeyState(void) {
    for (int i = 0; i < 256; ++i) {
        g_sync_keys[i] = g_sync_keys[i] & 0x01;
        g_async_keys[i] = 0;
    }
}

}  // extern "C"

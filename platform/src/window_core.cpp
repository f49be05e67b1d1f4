// The window table: classes, handles with generations, the window tree,
// creation and destruction, window longs, properties, text and lookups.
#include "window_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace ql {

namespace {

// A handle holds its slot index in the low 20 bits and its generation above them. Slot 5 in
// generation 3 gives 3 << 20 | 5, which is 0x300005.
constexpr uint32_t kSlotBits = 20;
// This is also the highest usable slot index, 1048575. CreateWindowExA stops growing the table
// there, so an index cannot spill into the generation bits.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// Freed slots wait in line; a slot is used again only when this many are
// free, so a stale handle is not soon given to a new window.
constexpr size_t kReuseAfter = 1024;

// Shared state of the whole library, to be touched with window_lock held. Slots and generations
// run in parallel and must grow together, because one index serves both.
struct Table {
    std::vector<std::unique_ptr<Window>> slots{1};  // slot 0 is never used
    // A generation outlives the window in its slot. CreateWindowExA advances it on reuse, which is
    // how a handle to the former window is told from the new one.
    std::vector<uint32_t> generations{0};
    std::deque<uint32_t> free_slots;
    // Windows keep raw pointers to their class. Holding classes by unique_ptr keeps those
    // addresses fixed when this vector grows or closes a gap.
    std::vector<std::unique_ptr<WindowClass>> classes;
    std::map<DWORD, std::unique_ptr<ThreadQueue>> queues;
    std::vector<HWND> top_levels;  // Z order, topmost first
    // Win32 string atoms start at 0xC000, so class atoms are numbered from there.
    ATOM next_atom = 0xC000;
};

Table& table() {
    // The object is never deleted, so static destruction at exit cannot take it away from a thread
    // that is still running.
    static Table* t = new Table;  // lives for the whole process
    return *t;
}

// Null until set_window_backend is called, so users of window_backend() must check the result
// before calling through it.
const WindowBackend* g_backend = nullptr;

// The generation is widened to 64 bits before the shift. It is kept to 28 bits at creation, so
// with the 20 slot bits a handle takes at most 48 bits.
HWND make_handle(uint32_t slot, uint32_t generation) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>((uint64_t(generation) << kSlotBits) | slot));
}

bool equal_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Finds a class by name, ignoring case, or by atom. The caller holds window_lock, and the pointer
// stays good until the class is unregistered.
WindowClass* class_by_name(const char* name) {
    Table& t = table();
    if (!name) return nullptr;
    // A class atom may come in place of the name pointer. This test must precede the string
    // comparison, which would read the small number as an address.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& c : t.classes)
            if (c->atom == atom) return c.get();
        return nullptr;
    }
    for (auto& c : t.classes)
        if (equal_nocase(c->name, name)) return c.get();
    return nullptr;
}

// Removes a window from its parent's (or the top-level) list.
void unlink_window(Window& w) {
    // Stays null when the parent handle no longer resolves, and then there is no list to clean.
    std::vector<HWND>* list = nullptr;
    if (w.parent) {
        if (Window* p = find_window(w.parent)) list = &p->children;
    } else {
        list = &table().top_levels;
    }
    // Erasing does nothing if the handle is not in the list, as with a message-only window, which
    // was never put in top_levels.
    if (list) list->erase(std::remove(list->begin(), list->end(), w.handle), list->end());
}

// Destroys the Window object and queues its slot for reuse. The generation bits are not compared
// here, so the handle passed in must still be current.
void free_slot(HWND handle) {
    Table& t = table();
    uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & kSlotMask);
    if (slot == 0 || slot >= t.slots.size()) return;
    t.slots[slot].reset();
    t.free_slots.push_back(slot);
}

// Window order of a subtree: the window, then its children, top-down.
void collect_subtree(HWND handle, std::vector<HWND>& out) {
    Window* w = find_window(handle);
    if (!w) return;
    // Parents come before their children in the result. DestroyWindow depends on this, walking the
    // list forwards for WM_DESTROY and backwards for WM_NCDESTROY.
    out.push_back(handle);
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) collect_subtree(c, out);
}

}  // namespace

// Guards the table. The mutex is not recursive, so helpers such as find_window expect it to be
// held already, and window procedures and callbacks must run after it is released, since they may
// call straight back into the functions below.
std::mutex& window_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

void set_window_backend(const WindowBackend* backend) {
    std::lock_guard<std::mutex> g(window_lock());
    g_backend = backend;
}

// Takes no lock itself; the callers below read the pointer while holding window_lock and call
// through it after letting go.
const WindowBackend* window_backend() { return g_backend; }

// The steady clock does not jump when the wall clock is set, so differences between two results
// are reliable. The value itself is not a time of day.
uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Turns a handle into its window, or null if the handle is null, out of range, freed or from an
// earlier generation. For 0x300005 it looks in slot 5 and wants generation 3; if the slot has
// moved on to 4, the result is null. The caller holds window_lock and must look the handle up
// again after releasing it, because the window may be gone by then.
Window* find_window(HWND handle) {
    Table& t = table();
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    uint32_t slot = static_cast<uint32_t>(v & kSlotMask);
    uint64_t generation = v >> kSlotBits;
    if (slot == 0 || slot >= t.slots.size() || !t.slots[slot]) return nullptr;
    if (t.generations[slot] != generation) return nullptr;
    return t.slots[slot].get();
}

WindowClass* find_class(const char* name) { return class_by_name(name); }

// Creates the queue on first use. The map owns it through a pointer, so the reference stays good
// when queues for other threads are added.
ThreadQueue& queue_for(DWORD thread) {
    auto& q = table().queues[thread];
    if (!q) {
        q = std::make_unique<ThreadQueue>();
        q->thread = thread;
    }
    return *q;
}

// Unlike queue_for, this does not create a queue, so looking for leftovers of a thread has no side
// effect.
ThreadQueue* existing_queue(DWORD thread) {
    auto& queues = table().queues;
    auto it = queues.find(thread);
    return it == queues.end() ? nullptr : it->second.get();
}

// Returns a copy, so a caller can go on walking it while windows are created or destroyed.
std::vector<HWND> all_top_levels() { return table().top_levels; }

// Replaces the whole Z order. A top-level window missing from the list would drop out of
// enumeration and searches though its handle still works.
void set_top_levels(const std::vector<HWND>& list) {
    table().top_levels = list;
    order_owned_above(table().top_levels);
}

// The pointers stay owned by the table and must not be deleted by the caller.
std::vector<ThreadQueue*> all_queues() {
    std::vector<ThreadQueue*> out;
    for (auto& q : table().queues) out.push_back(q.second.get());
    return out;
}

// The non-client metrics of child windows, the same numbers that
// GetSystemMetrics reports and AdjustWindowRectEx adds; the frames of
// top-level windows are the desktop's, outside the window rectangle.
int border_width(const Window& w) {
    if (!(w.style & WS_CHILD)) return 0;
    int b = 0;
    // One frame kind counts, the thickest style first, and a client edge is added on top. With a
    // sizing frame of 4 and an edge of 2 the result is 6. WS_CAPTION contains the WS_DLGFRAME bit,
    // so a captioned child without a sizing frame gets the dialog frame width.
    if (w.style & WS_THICKFRAME)
        b = GetSystemMetrics(SM_CXFRAME);
    else if ((w.style & WS_DLGFRAME) || (w.ex_style & WS_EX_DLGMODALFRAME))
        b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w.style & WS_BORDER)
        b = GetSystemMetrics(SM_CXBORDER);
    if (w.ex_style & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
    return b;
}

int caption_height(const Window& w) {
    if (!(w.style & WS_CHILD)) return 0;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for non-zero would give
    // a caption to a window that merely has a border.
    if ((w.style & WS_CAPTION) != WS_CAPTION) return 0;
    // A maximised MDI child shows no caption of its own; client_rect_in_window drops its border in
    // the same case.
    if (w.maximized && (w.ex_style & WS_EX_MDICHILD)) return 0;
    return GetSystemMetrics(SM_CYCAPTION);
}

// A minimised child shows its caption only.
bool has_bar(const Window& w, int bar) {
    if (w.minimized && (w.style & WS_CHILD)) return false;
    return (w.style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

// Gives the client area relative to the window's own top left corner. A 200 by 100 child with a 1
// pixel border starts as {1, 1, 199, 99}; a vertical scroll bar 16 wide then moves the right edge
// to 183.
RECT client_rect_in_window(const Window& w) {
    int width = w.rect.right - w.rect.left;
    int height = w.rect.bottom - w.rect.top;
    int b = border_width(w);
    if (w.maximized && (w.ex_style & WS_EX_MDICHILD)) b = 0;
    RECT c{b, b + caption_height(w) + w.menu_height, width - b, height - b};
    if (has_bar(w, SB_VERT)) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (has_bar(w, SB_HORZ)) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame gets an empty client area, not a negative one. With width 4
    // and border 3, left is 3 and right would be 1, so right becomes 3.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// Works with client_origin_screen, the two calling each other up the parent chain until a window
// without parent, whose rectangle is already in screen coordinates. A child at (10, 10) in a
// top-level window at (100, 50) with a menu 20 high lands at (110, 80).
POINT window_origin_screen(const Window& w) {
    POINT p{w.rect.left, w.rect.top};
    if (w.parent) {
        if (Window* parent = find_window(w.parent)) {
            POINT o = client_origin_screen(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

POINT client_origin_screen(const Window& w) {
    POINT p = window_origin_screen(w);
    RECT c = client_rect_in_window(w);
    return POINT{p.x + c.left, p.y + c.top};
}

// A window counts as visible when it and its ancestors have WS_VISIBLE and none is being
// destroyed. A parent handle that no longer resolves ends the walk with false.
bool is_visible_chain(const Window& w) {
    const Window* cur = &w;
    while (cur) {
        if (!(cur->style & WS_VISIBLE) || cur->destroying) return false;
        if (!cur->parent) return true;
        cur = find_window(cur->parent);
    }
    return false;
}

// Climbs parent links, not owner links, so an owned dialog is its own top level. Null if the
// handle or a link on the way is stale.
HWND top_level_of(HWND handle) {
    Window* w = find_window(handle);
    while (w && w->parent) w = find_window(w->parent);
    return w ? w->handle : nullptr;
}

}  // namespace ql

// The class menu of a top-level window comes from the menu area when it is
// there.
extern "C" __attribute__((weak)) HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);

using namespace ql;

namespace {

ATOM register_class(const WNDCLASSEXA& wc) {
    // Numeric class names are refused because a class is stored by its text. The size limits keep
    // the later casts to size_t from seeing a negative number.
    if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc || wc.cbClsExtra < 0 ||
        wc.cbWndExtra < 0 || wc.cbClsExtra > 4096 || wc.cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> g(window_lock());
    // Names are compared without case and the instance plays no part, so "BUTTON" collides with
    // "Button". The lock is held from here to the insertion, so two threads cannot both register
    // one name.
    if (class_by_name(wc.lpszClassName)) {
        SetLastError(1410);  // the class already exists
        return 0;
    }
    auto c = std::unique_ptr<WindowClass>(new (std::nothrow) WindowClass);
    if (!c) return 0;
    c->name = wc.lpszClassName;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->cls_extra = wc.cbClsExtra;
    c->wnd_extra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->icon_small = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // Text is copied because the caller's buffer may not outlive this call. A numeric id, or null,
    // is kept as the pointer value it came in.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menu_name = wc.lpszMenuName;
    else c->menu_id = wc.lpszMenuName;
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    c->atom = table().next_atom++;
    // Saved now because c is empty once it has been moved into the table.
    ATOM atom = c->atom;
    table().classes.push_back(std::move(c));
    return atom;
}

// Reads or writes window extra bytes; false when out of range.
bool extra_bytes(std::vector<uint8_t>& bytes, int index, size_t size, void* read, const void* write) {
    // The sign is tested before the cast, which would turn a negative index into a huge one. The
    // whole value must fit: with 8 extra bytes, index 4 works for a 4-byte value but not for an
    // 8-byte one.
    if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) return false;
    // Reading comes before writing, so a call that does both hands back the old value. memcpy also
    // allows offsets that are not aligned for the type.
    if (read) std::memcpy(read, bytes.data() + index, size);
    if (write) std::memcpy(bytes.data() + index, write, size);
    return true;
}

// Tells the parent that a child was created or destroyed. The parent and id are copied under the
// lock and the message goes out after it is released.
void send_parent_notify(HWND child, UINT event) {
    HWND parent = nullptr;
    LONG_PTR id = 0;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(child);
        if (!w || !(w->style & WS_CHILD) || (w->ex_style & WS_EX_NOPARENTNOTIFY)) return;
        parent = w->parent;
        id = w->id;
    }
    // The event takes the low word and the id the high word, so the id is cut to 16 bits: 0x12345
    // arrives as 0x2345.
    send_message(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(child));
}

}  // namespace

namespace {
// Property names: a string, or an atom written as "#<number>".
std::string prop_key(LPCSTR name) {
    // Atom 5 becomes "#5", so the text "#5" and the atom 5 name the same property.
    if (!IS_INTRESOURCE(name)) return name;
    std::string key("#");
    key += std::to_string(reinterpret_cast<uintptr_t>(name));
    return key;
}
}  // namespace

extern "C" {

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) return 0;
    // Zeroed first, so the small icon, which WNDCLASSA lacks, is registered as null.
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return register_class(ex);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The size is checked before the other fields are read, as a different size means a different
    // structure layout.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return register_class(*wc);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    std::lock_guard<std::mutex> g(window_lock());
    WindowClass* c = class_by_name(name);
    if (!c) return FALSE;
    Table& t = table();
    // Windows hold raw class pointers, so removing a class that one still uses would leave that
    // pointer dangling. The scan covers the whole table, message-only windows included.
    for (auto& w : t.slots)
        if (w && w->cls == c) return FALSE;  // still in use
    t.classes.erase(std::remove_if(t.classes.begin(), t.classes.end(), [c](auto& p) { return p.get() == c; }),
                    t.classes.end());
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, WNDCLASSEXA* out) {
    if (!out) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    WindowClass* c = class_by_name(name);
    if (!c) {
        SetLastError(1411);  // no such class
        return FALSE;
    }
    out->cbSize = sizeof *out;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->cls_extra;
    out->cbWndExtra = c->wnd_extra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    // An empty menu_name means the class has a numeric menu id or no menu. The two strings handed
    // out belong to the class, so the caller must not free them or use them after the class is
    // unregistered.
    out->lpszMenuName = c->menu_name.empty() ? c->menu_id : c->menu_name.c_str();
    out->lpszClassName = c->name.c_str();
    out->hIconSm = c->icon_small;
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out) {
    WNDCLASSEXA ex{};
    // The null check comes first, so the extended call runs only when there is somewhere to put
    // its result. That call takes the lock and sets the last error for an unknown class.
    if (!out || !GetClassInfoExA(instance, name, &ex)) return FALSE;
    out->style = ex.style;
    out->lpfnWndProc = ex.lpfnWndProc;
    out->cbClsExtra = ex.cbClsExtra;
    out->cbWndExtra = ex.cbWndExtra;
    out->hInstance = ex.hInstance;
    out->hIcon = ex.hIcon;
    out->hCursor = ex.hCursor;
    out->hbrBackground = ex.hbrBackground;
    out->lpszMenuName = ex.lpszMenuName;
    out->lpszClassName = ex.lpszClassName;
    return TRUE;
}

int GetClassNameA(HWND window, LPSTR buffer, int size) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    // Refusing a size of zero or less here keeps size - 1 below from turning into a huge unsigned
    // count.
    if (!w || !buffer || size <= 0) return 0;
    // One byte is kept for the terminator. With size 5, "Button" is cut to 4 characters, the
    // buffer gets "Butt" and the result is 4.
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrA(HWND window, int index) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return 0;
    WindowClass* c = w->cls;
    // Zero and above is a byte offset into the class extra bytes; the named fields have negative
    // indexes. An offset out of range leaves the result 0.
    if (index >= 0) {
        ULONG_PTR v = 0;
        extra_bytes(c->extra, index, sizeof v, &v, nullptr);
        return v;
    }
    switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->icon_small);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wnd_extra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->cls_extra);
    default: return 0;
    }
}

// Changes the class itself, so the new value is shared by the windows of that class, whichever
// window was used to reach it.
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return 0;
    WindowClass* c = w->cls;
    ULONG_PTR old = 0;
    if (index >= 0) {
        extra_bytes(c->extra, index, sizeof old, &old, &value);
        return old;
    }
    switch (index) {
    case GCLP_HBRBACKGROUND: old = reinterpret_cast<ULONG_PTR>(c->background); c->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: old = reinterpret_cast<ULONG_PTR>(c->cursor); c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: old = reinterpret_cast<ULONG_PTR>(c->icon); c->icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: old = reinterpret_cast<ULONG_PTR>(c->icon_small); c->icon_small = reinterpret_cast<HICON>(value); break;
    // Affects windows created from now on. Existing ones keep the procedure CreateWindowExA copied
    // into them; SetWindowLongPtrA changes that one.
    case GCLP_WNDPROC: old = reinterpret_cast<ULONG_PTR>(c->proc); c->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: old = c->style; c->style = static_cast<UINT>(value); break;
    // The extra sizes and the module can be read through GetClassLongPtrA but not changed here.
    default: break;
    }
    return old;
}

DWORD GetClassLongA(HWND window, int index) {
    // Extra bytes are read here as 4 bytes, not passed on, because the pointer-sized version would
    // need 8 and fail on the last 4 bytes of the area.
    if (index >= 0) {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        DWORD v = 0;
        if (w) extra_bytes(w->cls->extra, index, sizeof v, &v, nullptr);
        return v;
    }
    return static_cast<DWORD>(GetClassLongPtrA(window, index));
}

DWORD SetClassLongA(HWND window, int index, LONG value) {
    if (index >= 0) {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        DWORD v = 0;
        if (w) extra_bytes(w->cls->extra, index, sizeof v, &v, &value);
        return v;
    }
    // No lock is held at this point, as SetClassLongPtrA takes it itself.
    return static_cast<DWORD>(SetClassLongPtrA(window, index, value));
}

// Works in two stages. Under the lock it checks the arguments, takes a slot and links the window
// into the tree; after that it sends the creation messages without the lock. A handler may destroy
// the window at such a point, so the handle is looked up again between messages and pointers are
// not kept.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param) {
    register_mdi_client_class();
    HWND handle = nullptr;
    // Remembered because the stored style has the bit removed. The window is shown at the very
    // end, after its procedure has handled the creation messages.
    bool want_visible = (style & WS_VISIBLE) != 0;
    // LoadMenuA is a weak symbol and its address is null when nothing defines it, so it must be
    // tested before the call. This also has to happen before the lock is taken, since
    // GetClassInfoExA locks too.
    if (!(style & WS_CHILD) && !menu_or_id && LoadMenuA) {
        WNDCLASSEXA info{};
        if (GetClassInfoExA(instance, class_name, &info) && info.lpszMenuName)
            menu_or_id = LoadMenuA(info.hInstance, info.lpszMenuName);
    }
    CREATESTRUCTA cs{};
    {
        std::lock_guard<std::mutex> g(window_lock());
        WindowClass* c = class_by_name(class_name);
        if (!c) {
            SetLastError(1407);  // cannot find the window class
            return nullptr;
        }
        // A message-only window can be reached through its handle but goes into no child or
        // top-level list, so enumeration and searches do not see it.
        bool message_only = parent == HWND_MESSAGE;
        if (message_only) parent = nullptr;
        Window* parent_window = parent ? find_window(parent) : nullptr;
        if (parent && !parent_window) {
            SetLastError(1400);  // invalid window handle
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent_window) {
            SetLastError(1406);  // a child needs a parent
            return nullptr;
        }
        Table& t = table();
        uint32_t slot;
        // With exactly 1024 free slots the table still grows; the 1025th makes the one freed
        // longest ago available.
        if (t.free_slots.size() > kReuseAfter) {
            slot = t.free_slots.front();
            t.free_slots.pop_front();
        } else {
            // At this size the next index would need a 21st bit, which belongs to the generation.
            if (t.slots.size() > kSlotMask) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            slot = static_cast<uint32_t>(t.slots.size());
            t.slots.emplace_back();
            t.generations.push_back(0);
        }
        auto w = std::unique_ptr<Window>(new (std::nothrow) Window);
        if (!w) {
            // The slot goes back in the queue, otherwise it would be lost for the life of the
            // process.
            t.free_slots.push_back(slot);
            return nullptr;
        }
        // Generations stay within 28 bits. Zero is skipped on wrapping, so live windows have
        // generation 1 or more, and a new slot, which starts at 0, first hands out 1.
        t.generations[slot] = (t.generations[slot] + 1) & 0xFFFFFFFu;
        if (t.generations[slot] == 0) t.generations[slot] = 1;
        handle = make_handle(slot, t.generations[slot]);
        w->handle = handle;
        w->cls = c;
        // The window gets its own copy of the procedure, so it can be replaced for this window
        // without touching the class.
        w->proc = c->proc;
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(c->wnd_extra), 0);
        w->thread = GetCurrentThreadId();
        // The same argument is a control id for a child and a menu for other windows.
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
            // CW_USEDEFAULT in x decides for both coordinates, and y is then ignored. Width and
            // height are paired in the same way.
            if (x == CW_USEDEFAULT) x = y = 0;
            if (width == CW_USEDEFAULT) width = height = 0;
        } else {
            // The desktop as parent makes a top-level window without owner.
            w->owner = parent && parent != desktop_handle() ? top_level_of(parent) : nullptr;
            w->menu = menu_or_id;
            if (w->menu && !message_only) w->menu_height = GetSystemMetrics(SM_CYMENU);
            if (x == CW_USEDEFAULT) {
                x = 40;
                y = 40;
            }
            if (width == CW_USEDEFAULT) {
                width = 640;
                height = 480;
            }
        }
        if (width < 0) width = 0;
        if (height < 0) height = 0;
        w->rect = RECT{x, y, x + width, y + height};
        // The starting place is kept as well.
        w->restore_rect = w->rect;
        // The front of a list is the top of the Z order, so a new window starts above its
        // siblings.
        if (w->parent) parent_window->children.insert(parent_window->children.begin(), handle);
        else if (!message_only) t.top_levels.insert(t.top_levels.begin(), handle);
        // From here on the handle resolves. It was already in a list before this, which nobody
        // could notice because the lock was held throughout.
        t.slots[slot] = std::move(w);
        queue_for(GetCurrentThreadId());
    }
    // The handlers see the position and size after defaults were filled in, but the style as the
    // caller gave it, WS_VISIBLE included.
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu_or_id;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;

    if (!(style & WS_CHILD)) {
        MINMAXINFO mm{};
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        mm.ptMaxSize = POINT{sw, sh};
        mm.ptMaxTrackSize = POINT{sw, sh};
        mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        // As in Win32, this reaches a top-level window before WM_NCCREATE, so a procedure that
        // sets up its state in WM_NCCREATE must cope without it here.
        send_message(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    }
    if (!send_message(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        // Refused: the window goes without WM_DESTROY.
        send_message(handle, WM_NCDESTROY, 0, 0);
        std::lock_guard<std::mutex> g(window_lock());
        // Looked up again because the handlers ran without the lock and may have removed the
        // window.
        if (Window* w = find_window(handle)) {
            unlink_window(*w);
            destroy_painting(*w);
            free_slot(handle);
        }
        return nullptr;
    }
    {
        RECT r;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(handle);
            if (!w) return nullptr;
            // The handler gets a copy. The client area used further down is worked out by
            // client_rect_in_window, not taken from this rectangle.
            r = w->rect;
        }
        send_message(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    }
    // The backend presents a top-level window from before WM_CREATE, so that
    // windows made during it (owned windows) find their owner presented.
    {
        const WindowBackend* b = nullptr;
        {
            std::lock_guard<std::mutex> g(window_lock());
            // Searching the list leaves out children and message-only windows, and also a window
            // that a handler has destroyed meanwhile.
            if (std::find(table().top_levels.begin(), table().top_levels.end(), handle) != table().top_levels.end())
                b = window_backend();
        }
        if (b && b->serves_thread() && b->top_level_created) b->top_level_created(handle);
    }
    // The window has passed WM_NCCREATE by now, so a refusal takes the full path with WM_DESTROY,
    // unlike the one above.
    if (send_message(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    WPARAM size_kind = SIZE_RESTORED;
    int cw = 0, ch = 0;
    POINT origin{0, 0};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(handle);
        if (!w) return nullptr;
        w->created = true;
        RECT c = client_rect_in_window(*w);
        cw = c.right - c.left;
        ch = c.bottom - c.top;
        w->reported_client = SIZE{cw, ch};
        // In the coordinates of the window's own rectangle: the parent's client area for a child,
        // the screen for a top-level window.
        origin = POINT{w->rect.left + c.left, w->rect.top + c.top};
    }
    send_message(handle, WM_SIZE, size_kind, MAKELPARAM(cw, ch));
    send_message(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    send_parent_notify(handle, WM_CREATE);
    if (want_visible && IsWindow(handle)) {
        ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
    // Showing or sizing may have led the procedure to destroy the window, and then the caller gets
    // null, not a dead handle.
    return IsWindow(handle) ? handle : nullptr;
}

// Destroys owned windows first, then marks and hides the whole subtree, sends the messages without
// the lock, and finally takes everything out of the table under the lock. Only the creating thread
// may do this.
BOOL DestroyWindow(HWND window) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) {
            SetLastError(1400);
            return FALSE;
        }
        // Stops a second destruction when a handler calls DestroyWindow on the same window, or on
        // one of its children, while this one is under way.
        if (w->destroying) return FALSE;
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Owned windows are not in the children list, so they are found by scanning the table.
        // Handles are collected first because destroying them needs the lock.
        for (auto& slot : table().slots)
            if (slot && slot->owner == window && !slot->destroying) owned.push_back(slot->handle);
    }
    // Sent while the window is still whole, so the parent can query it.
    send_parent_notify(window, WM_DESTROY);
    for (HWND o : owned) DestroyWindow(o);

    // Hide it first, without WM_SHOWWINDOW, so nothing paints it again.
    std::vector<HWND> subtree;
    HWND parent = nullptr;
    bool top_level = false;
    bool mdi_child = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        // A handler, or the loss of an owned window, has already led to its destruction, which is
        // what the caller wanted.
        if (!w) return TRUE;
        parent = w->parent;
        mdi_child = (w->ex_style & WS_EX_MDICHILD) != 0;
        top_level = !w->parent;
        collect_subtree(window, subtree);
        // The whole subtree is marked before a message is sent, so from now on searches by
        // FindWindowExA pass over these windows and nested destroy calls are refused.
        for (HWND h : subtree)
            if (Window* d = find_window(h)) d->destroying = true;
        if (w->style & WS_VISIBLE) {
            w->style &= ~WS_VISIBLE;
            update_backing_tree(window);
            if (parent) {
                // A child's rectangle is in its parent's client coordinates, so it can be used
                // directly as the area to repaint.
                if (Window* p = find_window(parent)) mark_client_damage(*p, w->rect);
            }
        }
    }
    forget_window_input(window);
    // Parents hear WM_DESTROY first and children hear WM_NCDESTROY first. For a window A with a
    // child B the order is WM_DESTROY to A and B, then WM_NCDESTROY to B and A.
    for (HWND h : subtree) send_message(h, WM_DESTROY, 0, 0);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) send_message(*it, WM_NCDESTROY, 0, 0);
    for (HWND h : subtree) forget_system_menu(h);

    const WindowBackend* backend = nullptr;
    HWND mdi_next = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        backend = window_backend();
        for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
            Window* d = find_window(*it);
            // A handle that no longer resolves is passed over; the rest of the subtree still has
            // to be cleaned.
            if (!d) continue;
            destroy_thread_timers_of(*it);
            if (ThreadQueue* q = existing_queue(d->thread)) {
                // Waiting messages are dropped from both lists, so the thread does not later fetch
                // one for a handle that is gone.
                for (std::deque<MSG>* list : {&q->posted, &q->input})
                    list->erase(std::remove_if(list->begin(), list->end(), [&](const MSG& m) { return m.hwnd == *it; }),
                                list->end());
            }
            destroy_painting(*d);
            unlink_window(*d);
        }
        if (Window* p = parent ? find_window(parent) : nullptr) {
            // The destroyed window has been unlinked by now, so it cannot be picked as its own
            // successor. The topmost visible sibling is chosen, or the topmost of the rest if none
            // is visible.
            if (p->mdi_active == window) {
                p->mdi_active = nullptr;
                for (HWND c : p->children) {
                    Window* cw = find_window(c);
                    if (cw && !cw->destroying && (cw->style & WS_VISIBLE)) {
                        mdi_next = c;
                        break;
                    }
                }
                if (!mdi_next && !p->children.empty()) mdi_next = p->children.front();
            }
        }
        // Freed after the loop, because unlink_window finds the parent through its handle, which
        // must still resolve for each child.
        for (HWND h : subtree) free_slot(h);
    }
    // Called without the lock and after the slot is freed, so the handle serves the backend as a
    // key and can no longer be looked up.
    if (top_level && backend && backend->top_level_destroyed) backend->top_level_destroyed(window);
    if (mdi_next) send_message(parent, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(mdi_next), 0);
    // Checked again, as the parent may have been destroyed by a handler that ran since the start.
    if (mdi_child && IsWindow(parent)) send_message(parent, WM_MDIREFRESHMENU, 0, 0);
    return TRUE;
}

// The answer holds for the moment of the call; another thread may destroy the window right after.
BOOL IsWindow(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    return find_window(window) != nullptr;
}

BOOL IsChild(HWND parent, HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    // Climbs through windows with WS_CHILD, so grandchildren count, a window is not its own child,
    // and owned windows do not count.
    while (w && (w->style & WS_CHILD) && w->parent) {
        if (w->parent == parent) return TRUE;
        w = find_window(w->parent);
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && is_visible_chain(*w);
}

BOOL IsWindowEnabled(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && w->minimized;
}

BOOL IsZoomed(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && w->maximized;
}

HWND GetParent(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return nullptr;
    // A window without WS_CHILD reports its owner here, while GetAncestor with GA_PARENT reads the
    // parent link.
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Moves a window, with its children, to the top of another parent's list, or to the top level when
// the new parent is null. The style bits are left as they are. A null result can mean failure or a
// window that had no parent.
HWND SetParent(HWND window, HWND new_parent) {
    HWND old = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        Window* p = new_parent ? find_window(new_parent) : nullptr;
        if (!w || (new_parent && !p)) return nullptr;
        // Starts at the new parent itself, so making a window its own parent is refused along with
        // moving it under a descendant. A loop would keep the walks up the parent chain from
        // ending.
        for (Window* a = p; a; a = a->parent ? find_window(a->parent) : nullptr)
            if (a == w) return nullptr;  // would make a loop
        old = w->parent;
        mark_present(*w);  // where it showed
        unlink_window(*w);
        w->parent = new_parent;
        if (p) p->children.insert(p->children.begin(), window);
        else table().top_levels.insert(table().top_levels.begin(), window);
        update_backing_tree(window);
        // Marked again after the move, so both the place it left and the place it now shows get
        // presented.
        mark_present(*w);
    }
    return old;
}

HWND GetAncestor(HWND window, UINT flags) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return top_level_of(window);
    case GA_ROOTOWNER: {
        // Follows parents to the top and then owners. For a button in a dialog owned by a frame,
        // GA_ROOT gives the dialog and this gives the frame. It stops at the last window whose
        // owner still resolves.
        Window* r = find_window(top_level_of(window));
        while (r && r->owner && find_window(r->owner)) r = find_window(r->owner);
        return r ? r->handle : nullptr;
    }
    default: return nullptr;
    }
}

HWND GetWindow(HWND window, UINT relation) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return nullptr;
    // Child and owner are answered before the sibling list is needed, so they also work for a
    // window that is in no list.
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = &table().top_levels;
    if (w->parent) {
        Window* p = find_window(w->parent);
        if (!p) return nullptr;
        list = &p->children;
    }
    auto it = std::find(list->begin(), list->end(), window);
    if (it == list->end()) return nullptr;
    switch (relation) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    // Lists run from topmost down, so next means the window just below and previous the one just
    // above.
    case GW_HWNDNEXT: return (it + 1) == list->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list->begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND window) {
    // The lock is confined to this branch because GetWindow below takes it again.
    if (!window) {
        std::lock_guard<std::mutex> g(window_lock());
        return table().top_levels.empty() ? nullptr : table().top_levels.front();
    }
    return GetWindow(window, GW_CHILD);
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(dialog);
    if (!w) return nullptr;
    // Looks at direct children, not deeper ones. If two share an id, the one higher in the Z order
    // is returned.
    for (HWND c : w->children) {
        Window* cw = find_window(c);
        if (cw && static_cast<int>(cw->id) == id) return c;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) {
        SetLastError(1400);
        return 0;
    }
    if (index >= 0) {
        LONG_PTR v = 0;
        // The error code is the way to tell a bad offset from stored zeros, since both return 0.
        if (!extra_bytes(w->extra, index, sizeof v, &v, nullptr)) SetLastError(1413);
        return v;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    // Going through LONG extends the sign, so a style with the top bit set, such as WS_POPUP,
    // comes back negative, as it does from the 32-bit function.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
    case GWLP_USERDATA: return w->user_data;
    case GWLP_ID: return w->id;
    default: SetLastError(1413); return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    bool style_changed = false;
    LONG_PTR old = 0;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) {
            SetLastError(1400);
            return 0;
        }
        if (index >= 0) {
            if (!extra_bytes(w->extra, index, sizeof value, &old, &value)) SetLastError(1413);
            return old;
        }
        switch (index) {
        // The old procedure is returned so that the new one can pass messages on to it.
        case GWLP_WNDPROC: old = reinterpret_cast<LONG_PTR>(w->proc); w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_HINSTANCE: old = reinterpret_cast<LONG_PTR>(w->instance); w->instance = reinterpret_cast<HINSTANCE>(value); break;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // This sets the owner of a window that is not a child. A child's parent link is left
            // alone and changes through SetParent.
            if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
            break;
        case GWL_STYLE: {
            old = static_cast<LONG>(w->style);
            // Visibility changes go through ShowWindow; other bits apply now.
            DWORD keep = w->style & WS_VISIBLE;
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
            style_changed = true;
            break;
        }
        case GWL_EXSTYLE: old = static_cast<LONG>(w->ex_style); w->ex_style = static_cast<DWORD>(value); break;
        case GWLP_USERDATA: old = w->user_data; w->user_data = value; break;
        case GWLP_ID: old = w->id; w->id = value; break;
        default: SetLastError(1413); return 0;
        }
        // Style bits decide the frame and so the client area, so what is shown must be brought up
        // to date in the same locked step.
        if (style_changed) {
            update_backing_tree(window);
            mark_present(*w);
        }
    }
    // Sent after the lock is released, because the handler may well read the style back.
    if (style_changed) send_message(window, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), 0);
    return old;
}

LONG GetWindowLongA(HWND window, int index) {
    // Reads 4 bytes at the offset, so two 32-bit values can sit side by side in 8 extra bytes at
    // offsets 0 and 4.
    if (index >= 0) {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        LONG v = 0;
        if (w) extra_bytes(w->extra, index, sizeof v, &v, nullptr);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    // Writes 4 bytes and leaves the neighbours alone; the pointer-sized version would overwrite 8.
    if (index >= 0) {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        LONG v = 0;
        if (w) extra_bytes(w->extra, index, sizeof v, &v, &value);
        return v;
    }
    return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

// Serves the extra bytes alone, 2 at a time. Negative indexes fail the range check and give 0.
WORD GetWindowWord(HWND window, int index) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    WORD v = 0;
    if (w) extra_bytes(w->extra, index, sizeof v, &v, nullptr);
    return v;
}

WORD SetWindowWord(HWND window, int index, WORD value) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    WORD v = 0;
    if (w) extra_bytes(w->extra, index, sizeof v, &v, &value);
    return v;
}

BOOL SetPropA(HWND window, LPCSTR name, HANDLE value) {
    if (!name) return FALSE;
    const std::string key = prop_key(name);
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    // Names are compared without case, and setting an existing name replaces its value, so a
    // window has at most one entry per name.
    for (auto& p : w->props) {
        if (strcasecmp(p.first.c_str(), key.c_str()) == 0) {
            p.second = value;
            return TRUE;
        }
    }
    w->props.emplace_back(key, value);
    return TRUE;
}

HANDLE GetPropA(HWND window, LPCSTR name) {
    if (!name) return nullptr;
    const std::string key = prop_key(name);
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return nullptr;
    for (auto& p : w->props)
        if (strcasecmp(p.first.c_str(), key.c_str()) == 0) return p.second;
    // The same result as for a property whose stored value is null.
    return nullptr;
}

HANDLE RemovePropA(HWND window, LPCSTR name) {
    if (!name) return nullptr;
    const std::string key = prop_key(name);
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return nullptr;
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (strcasecmp(it->first.c_str(), key.c_str()) == 0) {
            // Taken out before the entry is erased. The object behind the handle is not released
            // here; that is left to the caller.
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    }
    return nullptr;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsWindow(window)) return FALSE;
    // The text travels as a message, so a window procedure can handle or refuse it. Null is sent
    // as an empty string, which spares handlers a null check.
    return send_message(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied before the handle is checked, so the caller has a terminated string even when the
    // window is gone.
    buffer[0] = 0;
    if (!IsWindow(window)) return 0;
    return static_cast<int>(send_message(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND window) {
    if (!IsWindow(window)) return 0;
    return static_cast<int>(send_message(window, WM_GETTEXTLENGTH, 0, 0));
}

HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title) {
    std::lock_guard<std::mutex> g(window_lock());
    std::vector<HWND> list;
    if (parent) {
        Window* p = find_window(parent);
        if (!p) return nullptr;
        list = p->children;
    } else {
        list = table().top_levels;
    }
    bool started = after == nullptr;
    WindowClass* wanted = class_name ? class_by_name(class_name) : nullptr;
    // Without this an unknown class would leave wanted null, which below means no class filter,
    // and unrelated windows would match.
    if (class_name && !wanted) return nullptr;
    for (HWND h : list) {
        // The search resumes just below the given window, so passing each result back in walks
        // through all matches. If that window is not in the list, nothing is found.
        if (!started) {
            started = h == after;
            continue;
        }
        Window* w = find_window(h);
        if (!w || w->destroying) continue;
        if (wanted && w->cls != wanted) continue;
        // The title must match exactly, case included, whereas class names ignore case.
        if (title && w->text != title) continue;
        return h;
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
    // Windows of this process take precedence, and the lock is free again before the remote search
    // starts.
    if (HWND local = FindWindowExA(nullptr, nullptr, class_name, title)) return local;
    // The frame of another running copy of the program.
    return find_remote_window(class_name, title);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> all;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* p = find_window(parent);
        if (!p) return FALSE;
        // The list takes in grandchildren and deeper levels, each parent ahead of its own
        // children.
        for (HWND c : p->children) collect_subtree(c, all);
    }
    for (HWND h : all) {
        // The callback runs without the lock and may destroy windows further along in the list, so
        // each handle is checked just before its turn.
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(window_lock());
        // Copied so that the callback can create, destroy or reorder windows without upsetting the
        // loop.
        list = table().top_levels;
    }
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> g(window_lock());
        for (HWND h : table().top_levels) {
            Window* w = find_window(h);
            // Filtered under the lock, since the thread is read from the window; the callbacks
            // follow after it is released.
            if (w && w->thread == thread_id) list.push_back(h);
        }
    }
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return 0;
    // The table holds windows of this process alone, so its own id is the answer. For an unknown
    // handle the output is left untouched and the result is 0.
    if (process_id) *process_id = static_cast<DWORD>(getpid());
    return w->thread;
}

}  // extern "C"

// Menus (HMENU trees), menu bars of top-level windows, popup menus,
// accelerator tables, string tables, bitmap resources and dropped files.
#include "control_internal.h"
#include "window_internal.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace ql {
namespace {

// id is used by plain items and sub by popup items; make_entry fills one or the other, according
// to MF_POPUP.
struct MenuEntry {
    UINT flags = 0;        // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_DEFAULT ...
    UINT_PTR id = 0;
    std::string text;
    HMENU sub = nullptr;
};

struct MenuObj {
    std::vector<MenuEntry> items;
    bool popup = false;
};

// The lock guards the map, the menus in it and their items. Handles are counter values, not
// addresses, so a destroyed menu's handle finds nothing and isn't given out again.
struct Menus {
    std::recursive_mutex lock;
    std::map<uintptr_t, std::unique_ptr<MenuObj>> all;
    uintptr_t next = 0x10000;
};

Menus& menus() {
    static auto* m = new Menus;
    return *m;
}

// Caller holds the menus lock and keeps it for as long as the pointer is used.
MenuObj* menu_of(HMENU h) {
    auto it = menus().all.find(reinterpret_cast<uintptr_t>(h));
    return it == menus().all.end() ? nullptr : it->second.get();
}

HMENU new_menu(bool popup) {
    auto& m = menus();
    std::lock_guard<std::recursive_mutex> g(m.lock);
    auto obj = std::unique_ptr<MenuObj>(new (std::nothrow) MenuObj);
    if (!obj) return nullptr;
    obj->popup = popup;
    uintptr_t h = m.next;
    m.next += 0x10;
    m.all[h] = std::move(obj);
    return reinterpret_cast<HMENU>(h);
}

// The item at a position, or the one with a command id anywhere below.
MenuEntry* locate(HMENU menu, UINT position, UINT flags, HMENU* holder = nullptr, size_t* index = nullptr, int depth = 0) {
    // By position only this menu is searched. By command the search goes depth first, so the first
    // match in menu order wins; popup items and separators never match by id. The depth limit ends
    // the walk when menus are nested in a loop. The returned pointer is into a vector and dies
    // with the next insertion or removal in that menu.
    MenuObj* m = menu_of(menu);
    if (!m || depth > 32) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (position >= m->items.size()) return nullptr;
        if (holder) *holder = menu;
        if (index) *index = position;
        return &m->items[position];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuEntry& e = m->items[i];
        if (!(e.flags & MF_POPUP) && e.id == position && !(e.flags & MF_SEPARATOR)) {
            if (holder) *holder = menu;
            if (index) *index = i;
            return &e;
        }
        if ((e.flags & MF_POPUP) && e.sub)
            if (MenuEntry* found = locate(e.sub, position, flags, holder, index, depth + 1)) return found;
    }
    return nullptr;
}

MenuEntry make_entry(UINT flags, UINT_PTR id, LPCSTR text) {
    MenuEntry e;
    e.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK |
                       MF_DEFAULT | MF_HELP | MF_BITMAP | MF_OWNERDRAW);
    if (flags & MF_POPUP) e.sub = reinterpret_cast<HMENU>(id);
    else e.id = id;
    // For bitmap and owner-drawn items the text argument carries a bitmap handle or the
    // application's own data, so it must not be read as a string.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) e.text = text;
    return e;
}

void destroy_tree(HMENU menu, int depth) {
    MenuObj* m = menu_of(menu);
    if (!m || depth > 32) return;
    // Submenus go first, then the menu itself. Erasing other map entries leaves m valid, because
    // each menu is held by its own unique_ptr.
    for (MenuEntry& e : m->items)
        if ((e.flags & MF_POPUP) && e.sub) destroy_tree(e.sub, depth + 1);
    menus().all.erase(reinterpret_cast<uintptr_t>(menu));
}

// Builds a level of a menu resource; `at` moves past what it read.
bool build_level(HMENU into, const QlMenuItem* items, size_t count, size_t& at, int depth) {
    // The items form one flat array in depth-first order: a popup item is followed directly by its
    // children, and MF_END marks the last item of a level. The shared position lets the parent
    // carry on after its children. For File(popup), Open, Exit(end), Help(end), the inner call
    // takes Open and Exit, and Help returns to the outer level.
    if (depth > 16) return false;
    while (at < count) {
        const QlMenuItem& it = items[at++];
        bool last = (it.flags & MF_END) != 0;
        UINT flags = it.flags & ~static_cast<UINT>(MF_END);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!sub || !build_level(sub, items, count, at, depth + 1)) return false;
            AppendMenuA(into, flags, reinterpret_cast<UINT_PTR>(sub), it.text);
        } else if (!it.text && !it.id) {
            AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(into, flags, it.id, it.text);
        }
        if (last) return true;
    }
    return true;
}

std::atomic<QlPopupMenuBackend> g_popup_backend{nullptr};

struct AccelTable {
    std::vector<ACCEL> entries;
};

std::mutex g_accel_lock;
std::map<uintptr_t, std::unique_ptr<AccelTable>>& accels() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<AccelTable>>;
    return *m;
}
uintptr_t g_next_accel = 0x20000;

bool is_dialog_edit(HWND focus) {
    if (!focus) return false;
    // DLGC_HASSETSEL is how a control says it handles text selection, which is the mark of an edit
    // field here.
    if (!(SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) return false;
    for (HWND p = GetParent(focus); p; p = GetParent(p)) {
        char cls[32] = {};
        GetClassNameA(p, cls, sizeof cls);
        if (std::strcmp(cls, QL_DIALOG_CLASS) == 0 || GetWindowLongPtrA(p, DWLP_DLGPROC)) return true;
        // The climb stops at the first window that isn't a child, so an owner beyond the top-level
        // window isn't taken for the dialog.
        if (!(GetWindowLongA(p, GWL_STYLE) & WS_CHILD)) break;
    }
    return false;
}

// ---- Dropped files ----------------------------------------------------------------

struct DropBlock {
    uint32_t magic = 0x51444650;  // 'QDFP'
    POINT point{0, 0};
    std::vector<std::string> paths;
};

// Guards the table of live drops. A drop handle is the block's address, but it is looked up here
// before use, so a finished handle is refused without being dereferenced.
std::mutex g_drop_lock;
std::map<HDROP, DropBlock*>& drops() {
    static auto* m = new std::map<HDROP, DropBlock*>;
    return *m;
}

DropBlock* drop_of(HDROP h) {
    auto it = drops().find(h);
    return it == drops().end() ? nullptr : it->second;
}

// ---- Bitmaps --------------------------------------------------------------------------

// An uncompressed BMP file (1, 4, 8, 24 or 32 bits) as a DIB section.
HBITMAP bitmap_from_bmp(const uint8_t* data, size_t size) {
    // 14 bytes of file header and at least 40 of info header must be present before any field is
    // read.
    if (size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return nullptr;
    uint32_t offset = qlrules::GetLE32(data + 10);
    const uint8_t* h = data + 14;
    uint32_t hsize = qlrules::GetLE32(h);
    if (hsize < 40 || 14ull + hsize > size) return nullptr;
    int32_t width = static_cast<int32_t>(qlrules::GetLE32(h + 4)),
            height = static_cast<int32_t>(qlrules::GetLE32(h + 8));
    uint16_t bits = qlrules::GetLE16(h + 14);
    uint32_t compression = qlrules::GetLE32(h + 16), used = qlrules::GetLE32(h + 32);
    // The height is widened before it is negated, because the smallest 32-bit value has no
    // positive counterpart. The later plain -height depends on this check having passed.
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height < 0 ? -int64_t(height) : height)) return nullptr;
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) return nullptr;
    // A colour count of 0 means the full palette for the depth, so 4 bits give 16 entries, 64
    // bytes. Deeper images carry no palette here. The limit of 256 matches the room set aside in
    // info below.
    uint32_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (colours > 256) return nullptr;
    uint64_t stride = static_cast<uint64_t>(qlrules::RowStride(bits, width));
    uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // around. After this line the palette and all rows are known to lie inside the data.
    if (14ull + hsize + colours * 4ull > size || offset > size || stride * rows > size - offset) return nullptr;
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    // Longer info headers are cut to their first 40 bytes, and biSize is rewritten to match. The
    // palette is read from behind the original header but stored right behind the short one, where
    // CreateDIBSection looks for it.
    std::memcpy(info.data(), h, 40);
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biClrUsed = colours;
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data + 14 + hsize, colours * 4);
    void* bits_out = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits_out, nullptr, 0);
    if (!bm || !bits_out) return bm;
    std::memcpy(bits_out, data + offset, static_cast<size_t>(stride * rows));
    return bm;
}

std::atomic<HBITMAP (*)(const void*, size_t)> g_image_decoder{nullptr};

}  // namespace


bool load_string(HINSTANCE instance, UINT id, std::string& out) {
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(1), RT_STRING);
    if (!res) return false;
    // The resource handle is itself a pointer to a table row. The search begins at the string
    // resource with id 1 and goes on through the following rows until one has no data or another
    // type, so string rows must stand next to each other. The first entry with this id and a
    // non-null text wins.
    for (auto* row = reinterpret_cast<const QlResource*>(res); row->data && row->type == RT_STRING; ++row) {
        auto* entries = static_cast<const QlStringEntry*>(row->data);
        size_t n = row->size / sizeof(QlStringEntry);
        for (size_t i = 0; i < n; ++i)
            if (entries[i].id == id && entries[i].text) {
                out = entries[i].text;
                return true;
            }
    }
    return false;
}

// The image decoder of the Qt backend (PNG resources).
void set_image_decoder(HBITMAP (*decoder)(const void*, size_t)) { g_image_decoder.store(decoder); }

}  // namespace ql

using namespace ql;

extern "C" {

HMENU CreateMenu(void) { return new_menu(false); }
HMENU CreatePopupMenu(void) { return new_menu(true); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    if (!menu_of(menu)) return FALSE;
    destroy_tree(menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    return menu_of(menu) != nullptr;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_MENU);
    if (!res) return nullptr;
    auto* items = static_cast<const QlMenuItem*>(LockResource(LoadResource(instance, res)));
    size_t count = SizeofResource(instance, res) / sizeof(QlMenuItem);
    HMENU menu = CreateMenu();
    // A resource with no data gives an empty menu, not a failure.
    if (!menu || !items) return menu;
    size_t at = 0;
    if (!build_level(menu, items, count, at, 0)) {
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuObj* m = menu_of(menu);
    if (!m) return FALSE;
    m->items.push_back(make_entry(flags, id, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuObj* m = menu_of(menu);
    if (!m) return FALSE;
    if (flags & MF_BYPOSITION) {
        // Any position at or past the end appends, so 0xFFFFFFFF with MF_BYPOSITION adds at the
        // end.
        size_t at = position >= m->items.size() ? m->items.size() : position;
        m->items.insert(m->items.begin() + static_cast<long>(at), make_entry(flags & ~MF_BYPOSITION, id, text));
        return TRUE;
    }
    HMENU holder = nullptr;
    size_t index = 0;
    // By command, the new item goes in front of the one found, in whichever submenu holds it. If
    // the id isn't found, the item is appended to the menu that was passed in.
    if (!locate(menu, position, flags, &holder, &index)) {
        m->items.push_back(make_entry(flags, id, text));
        return TRUE;
    }
    MenuObj* h = menu_of(holder);
    h->items.insert(h->items.begin() + static_cast<long>(index), make_entry(flags, id, text));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuEntry* e = locate(menu, position, flags);
    if (!e) return FALSE;
    HMENU old_sub = (e->flags & MF_POPUP) ? e->sub : nullptr;
    *e = make_entry(flags & ~MF_BYPOSITION, id, text);
    // The replaced submenu is destroyed with everything below it, unless the caller put the same
    // handle back into the item.
    if (old_sub && old_sub != e->sub) destroy_tree(old_sub, 0);
    return TRUE;
}

static BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    HMENU holder = nullptr;
    size_t index = 0;
    MenuEntry* e = locate(menu, position, flags, &holder, &index);
    if (!e) return FALSE;
    // The submenu handle is copied out first because e points into the vector and is invalid after
    // the erase. DeleteMenu then destroys that submenu; RemoveMenu leaves it alive, for the caller
    // to reuse or destroy.
    HMENU sub = (e->flags & MF_POPUP) ? e->sub : nullptr;
    MenuObj* h = menu_of(holder);
    h->items.erase(h->items.begin() + static_cast<long>(index));
    if (destroy && sub) destroy_tree(sub, 0);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, false); }

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuEntry* e = locate(menu, id, enable);
    // -1 marks a missing item, since 0 is a valid answer: the item was enabled before.
    if (!e) return -1;
    UINT old = e->flags & (MF_GRAYED | MF_DISABLED);
    e->flags = (e->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuEntry* e = locate(menu, id, check);
    if (!e) return static_cast<DWORD>(-1);
    DWORD old = e->flags & MF_CHECKED;
    e->flags = (e->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    BOOL any = FALSE;
    // Ids or positions without an item are skipped. The second condition handles wrap-around: from
    // 0xFFFFFFFE to 0xFFFFFFFF, the step after a missing last item gives 0, which is below first
    // and ends the loop.
    for (UINT i = first; i <= last && i >= first; ++i) {
        MenuEntry* e = locate(menu, i, flags);
        if (!e) continue;
        any = TRUE;
        e->flags = (e->flags & ~static_cast<UINT>(MF_CHECKED)) | (i == check ? MF_CHECKED : 0);
        if (i == last) break;
    }
    return any;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuEntry* e = locate(menu, id, flags);
    if (!e) return static_cast<UINT>(-1);
    UINT state = e->flags & ~static_cast<UINT>(MF_POPUP);
    if ((e->flags & MF_POPUP) && e->sub) {
        MenuObj* sub = menu_of(e->sub);
        // For a popup the item count goes above the low byte of flags: a submenu of five items
        // with no other flags answers 0x510.
        state = (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (state & 0xFF) | MF_POPUP;
    }
    return state;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuObj* m = menu_of(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    const MenuEntry& e = m->items[static_cast<size_t>(position)];
    return (e.flags & MF_POPUP) ? e.sub : nullptr;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuObj* m = menu_of(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuObj* m = menu_of(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuEntry& e = m->items[static_cast<size_t>(position)];
    // A popup item has no command id and answers -1, the same as a bad position.
    return (e.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(e.id);
}

int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(menus().lock);
    MenuEntry* e = locate(menu, id, flags);
    if (!e) return 0;
    // Without a buffer the answer is the text's length, terminator not counted.
    if (!buffer || size <= 0) return static_cast<int>(e->text.size());
    size_t n = std::min(e->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, e->text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HMENU GetMenu(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    {
        // The scope releases the window lock before DrawMenuBar, which takes the same
        // non-recursive mutex and would deadlock. The menu that was set before is left alive.
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || (w->style & WS_CHILD)) return FALSE;
        w->menu = menu;
    }
    return DrawMenuBar(window);
}

BOOL DrawMenuBar(HWND window) {
    // The menu bar takes its strip of the non-client area; the frame is
    // recomputed so the client area moves below it.
    int want;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || (w->style & WS_CHILD)) return FALSE;
        want = w->menu ? GetSystemMetrics(SM_CYMENU) : 0;
        // If the bar keeps its height, only its strip is marked for repainting. The bar's height
        // changes only when a menu is first attached or the last one removed, and only then is the
        // frame recomputed.
        if (w->menu_height == want) {
            RECT bar{0, 0, w->rect.right - w->rect.left, w->menu_height};
            mark_damage(*w, &bar);
            return TRUE;
        }
        w->menu_height = want;
    }
    // Called after the lock is released, because SetWindowPos works on the same window. The flags
    // leave position, size, order and activation alone and ask only for the frame change.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

void QlSetPopupMenuBackend(QlPopupMenuBackend backend) { g_popup_backend.store(backend); }

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu)) return FALSE;
    // The owner hears of the menu before it opens, so that it can update the items in
    // WM_INITMENUPOPUP. TPM_NONOTIFY suppresses these messages and the closing pair, but not the
    // WM_COMMAND below.
    if (owner && !(flags & TPM_NONOTIFY)) {
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    QlPopupMenuBackend backend = g_popup_backend.load();
    // A result of 0 means that nothing was chosen, and is also the answer when no backend is set.
    UINT chosen = backend ? backend(menu, owner, x, y) : 0;
    if (owner && !(flags & TPM_NONOTIFY)) {
        // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // The command is posted, not sent, so this function returns before the owner handles it. With
    // TPM_RETURNCMD the id is the return value and no command is posted.
    if (chosen && owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

// ---- Accelerators ----------------------------------------------------------------

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0 || count > 32767) return nullptr;
    auto t = std::unique_ptr<AccelTable>(new (std::nothrow) AccelTable);
    if (!t) return nullptr;
    t->entries.assign(entries, entries + count);
    std::lock_guard<std::mutex> g(g_accel_lock);
    uintptr_t h = g_next_accel;
    g_next_accel += 0x10;
    accels()[h] = std::move(t);
    return reinterpret_cast<HACCEL>(h);
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!res) return nullptr;
    auto* entries = static_cast<const ACCEL*>(LockResource(LoadResource(instance, res)));
    int count = static_cast<int>(SizeofResource(instance, res) / sizeof(ACCEL));
    if (!entries || count <= 0) return nullptr;
    // The table copies the entries, so the resource itself is not modified despite the const_cast.
    return CreateAcceleratorTableA(const_cast<ACCEL*>(entries), count);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard<std::mutex> g(g_accel_lock);
    return accels().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    std::lock_guard<std::mutex> g(g_accel_lock);
    auto it = accels().find(reinterpret_cast<uintptr_t>(table));
    if (it == accels().end()) return 0;
    int n = static_cast<int>(it->second->entries.size());
    // A null buffer asks for the number of entries.
    if (!entries) return n;
    int k = std::min(n, count);
    for (int i = 0; i < k; ++i) entries[i] = it->second->entries[static_cast<size_t>(i)];
    return k;
}

int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg) {
    if (!msg || !window) return 0;
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard<std::mutex> g(g_accel_lock);
        auto it = accels().find(reinterpret_cast<uintptr_t>(table));
        if (it == accels().end()) return 0;
        // The entries are copied so that the lock is free during the messages below. A command
        // handler may then create or destroy accelerator tables, this one included, without a
        // deadlock or a dangling loop.
        entries = it->second->entries;
    }
    // Keys typed into an edit field of a dialog belong to the field.
    if (is_dialog_edit(GetFocus())) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : entries) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            // Virtual keys need an exact match of all three modifiers: an entry for Ctrl+S does
            // not fire on Ctrl+Shift+S. Character entries compare only Alt, since Shift and Ctrl
            // have already shaped the character.
            match = (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && a.key == msg->wParam &&
                    ((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == ctrl &&
                    ((a.fVirt & FALT) != 0) == alt;
        } else {
            match = (m == WM_CHAR || m == WM_SYSCHAR) && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == alt;
        }
        if (!match) continue;
        // A command whose menu item is greyed is swallowed without WM_COMMAND.
        HMENU menu = GetMenu(window);
        if (menu) {
            UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
            if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
            SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        }
        // The 1 in the high word marks the command as coming from an accelerator. The message is
        // sent, so it has been handled by the time 1 is returned, and the first matching entry
        // ends the search.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    std::string s;
    if (!load_string(instance, id, s)) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    if (!buffer || size <= 0) return 0;
    // Cuts long strings to the buffer without splitting a UTF-8 character. "aé" is 61 C3 A9; with
    // size 3, n starts at 2, the byte there is a continuation, and n drops to 1, leaving "a".
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_BITMAP);
    if (!res) return nullptr;
    auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
    size_t size = SizeofResource(instance, res);
    if (!data) return nullptr;
    // BMP data is recognised by its first two bytes and read here; other formats go to the
    // decoder, and without one the load fails.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return bitmap_from_bmp(data, size);
    if (auto decode = g_image_decoder.load()) return decode(data, size);
    return nullptr;
}

// ---- Dropped files ------------------------------------------------------------------

BOOL QlDropFiles(HWND window, const char* const* paths, int count, POINT point) {
    if (!paths || count <= 0) return FALSE;
    if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return FALSE;
    auto* block = new (std::nothrow) DropBlock;
    if (!block) return FALSE;
    block->point = point;
    for (int i = 0; i < count; ++i)
        if (paths[i]) block->paths.emplace_back(paths[i]);
    HDROP h;
    {
        std::lock_guard<std::mutex> g(g_drop_lock);
        h = reinterpret_cast<HDROP>(block);
        drops()[h] = block;
    }
    // Once the message is posted, the block belongs to its receiver, who ends it with DragFinish.
    // If posting fails nobody would, so it is freed here, after the lock is released because
    // DragFinish takes it again.
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0)) {
        DragFinish(h);
        return FALSE;
    }
    return TRUE;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    std::lock_guard<std::mutex> g(g_drop_lock);
    DropBlock* b = drop_of(drop);
    if (!b) return 0;
    // This index asks for the number of files instead of a name.
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(b->paths.size());
    if (index >= b->paths.size()) return 0;
    const std::string& p = b->paths[index];
    if (!buffer || size == 0) return static_cast<UINT>(p.size());
    size_t n = std::min<size_t>(p.size(), size - 1);
    std::memcpy(buffer, p.data(), n);
    buffer[n] = 0;
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
    std::lock_guard<std::mutex> g(g_drop_lock);
    DropBlock* b = drop_of(drop);
    if (!b || !point) return FALSE;
    *point = b->point;
    return TRUE;
}

void DragFinish(HDROP drop) {
    DropBlock* b = nullptr;
    {
        std::lock_guard<std::mutex> g(g_drop_lock);
        b = drop_of(drop);
        // Taking the entry out under the lock lets only one caller obtain the block. An unknown or
        // finished handle leaves b null, and the delete does nothing.
        if (b) drops().erase(drop);
    }
    delete b;
}

}  // extern "C"

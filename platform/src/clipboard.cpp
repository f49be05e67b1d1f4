// The clipboard: an in-process store of global-memory blocks by format,
// with an optional backend (the system clipboard through Qt).
#include "qlwin/clipboard.h"
#include "qlwin/memory.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps global-memory blocks by format in one process-wide state and passes them on to a backend
// when one is active. A caller opens the clipboard, empties it, sets or gets data, then closes it;
// the lock covers single calls, while open and opener reserve the clipboard for one thread between
// them. The state owns the blocks in both maps: those in data last until replaced or emptied,
// those in fetched until the clipboard is closed or emptied.
struct ClipboardState {
    std::recursive_mutex lock;
    bool open = false;
    std::thread::id opener;
    HWND owner = nullptr;
    HWND open_owner = nullptr;
    bool emptied = false;                 // EmptyClipboard called while open
    std::map<UINT, HGLOBAL> data;         // in-process formats
    std::map<UINT, HGLOBAL> fetched;      // blocks fetched from the backend
    const QlClipboardBackend* backend = nullptr;
};

ClipboardState& state() {
    // Never deleted, so the state outlives static objects whose destructors may still call the
    // clipboard.
    static auto* s = new ClipboardState();
    return *s;
}

// A backend without an active hook counts as active all the time.
bool use_backend(ClipboardState& s) { return s.backend && (!s.backend->active || s.backend->active()); }

bool held_by_caller(ClipboardState& s) { return s.open && s.opener == std::this_thread::get_id(); }

void free_map(std::map<UINT, HGLOBAL>& blocks) {
    for (auto& [format, block] : blocks) GlobalFree(block);
    blocks.clear();
}

}  // namespace

extern "C" {

void QlSetClipboardBackend(const QlClipboardBackend* backend) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.backend = backend;
}

BOOL OpenClipboard(HWND owner) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Refused even to the thread that already has it open: opens do not nest.
    if (s.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.open = true;
    s.opener = std::this_thread::get_id();
    s.open_owner = owner;
    s.emptied = false;
    return TRUE;
}

BOOL CloseClipboard(void) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!held_by_caller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // Handles that GetClipboardData got from the backend die here; the blocks in data stay for the
    // next opener.
    free_map(s.fetched);
    s.open = false;
    return TRUE;
}

BOOL EmptyClipboard(void) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!held_by_caller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    free_map(s.data);
    free_map(s.fetched);
    if (use_backend(s) && s.backend->clear) s.backend->clear();
    // Ownership passes on emptying, not on opening, so a caller that only reads leaves the owner
    // as it was.
    s.owner = s.open_owner;
    s.emptied = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!held_by_caller(s) || !data) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = s.data.find(format);
    // Setting the same handle again must not free it, or the map would keep a dead block.
    if (it != s.data.end() && it->second != data) GlobalFree(it->second);
    s.data[format] = data;
    if (use_backend(s) && s.backend->put) {
        if (void* bytes = GlobalLock(data)) {
            s.backend->put(format, bytes, GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!held_by_caller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // The system clipboard holds the truth when there is one: another
    // program may have replaced what we put there.
    if (use_backend(s) && s.backend->get) {
        // Repeated gets while the clipboard stays open return the same handle. A failed fetch is
        // not remembered, so the next call asks the backend again.
        auto it = s.fetched.find(format);
        if (it != s.fetched.end()) return it->second;
        if (HGLOBAL block = s.backend->get(format)) {
            s.fetched[format] = block;
            return block;
        }
        return nullptr;
    }
    auto it = s.data.find(format);
    return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (use_backend(s) && s.backend->available) return s.backend->available(format);
    return s.data.count(format) != 0;
}

// The formats on the clipboard, in a fixed order.
static std::vector<UINT> present_formats(ClipboardState& s) {
    std::vector<UINT> out;
    if (use_backend(s) && s.backend->available) {
        // Only these two formats are probed; others the backend may hold are not listed.
        for (UINT f : {static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_DIB)})
            if (s.backend->available(f)) out.push_back(f);
        return out;
    }
    // The map is sorted by key, so formats come in ascending number, not in the order they were
    // set.
    for (auto& [format, block] : s.data) out.push_back(format);
    return out;
}

int CountClipboardFormats(void) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return static_cast<int>(present_formats(s).size());
}

UINT EnumClipboardFormats(UINT after) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!held_by_caller(s)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    std::vector<UINT> f = present_formats(s);
    if (after == 0) return f.empty() ? 0 : f.front();
    // With formats 1 and 8, after 0 gives 1, 1 gives 8 and 8 gives 0. The last entry has no
    // successor, and a format not in the list also ends the walk with 0.
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == after) return f[i + 1];
    return 0;
}

HWND GetClipboardOwner(void) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.owner;
}

}  // extern "C"

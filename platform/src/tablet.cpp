// The tablet interface pens load as "wintab32.dll", served from the
// backend's tablet events. Contexts are open per window; an event over a
// window with a context that asked for messages leaves a packet (its
// pressure) and posts WT_PACKET before the event's mouse message.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "qlwin.h"
#include "qlwin/wintab.h"
#include "tablet_internal.h"

namespace {

// One queued event for one context. Values are kept in full here, and write_packet picks the
// requested fields only when the packet is read.
struct Packet {
    UINT serial;
    UINT status;
    DWORD time;
    UINT cursor;
    DWORD buttons;
    LONG x, y;
    UINT pressure;
};

struct Context {
    uintptr_t id;
    HWND window;
    LOGCONTEXTA settings;
    bool enabled;
    std::deque<Packet> queue;   // the last packets, oldest first
};

// Bounds the memory of a context whose owner does not read its packets. At 64 entries the oldest
// is dropped for the new one.
constexpr size_t kQueueLength = 64;

// State shared by the exported functions, each of which takes the lock before touching it. The
// mutex is not recursive, so a helper called under it must not lock again.
struct Tablet {
    std::mutex lock;
    std::vector<Context> contexts;
    // Ids start at 1, leaving 0 for the null handle, and count upwards, so the handle of a closed
    // context does not match one opened later.
    uintptr_t next_id = 1;
    UINT next_serial = 1;
    bool forced_present = false;
    bool (*probe)(void) = nullptr;
};

Tablet& tablet()
{
    static Tablet t;
    return t;
}

// Call with the lock held. The probe runs under that lock too, so it must not call back into
// functions here that take it.
bool present(Tablet& t)
{
    return t.forced_present || (t.probe && t.probe());
}

// Call with the lock held, and drop the pointer before releasing it: opening or closing a context
// can move the vector's elements.
Context* find(Tablet& t, HCTX handle)
{
    const auto id = reinterpret_cast<uintptr_t>(handle);
    for (Context& c : t.contexts)
        if (c.id == id && id) return &c;
    return nullptr;
}

LOGCONTEXTA default_context()
{
    LOGCONTEXTA c{};
    // The copy stops one byte short, and the zeroed structure supplies the terminator.
    std::strncpy(c.lcName, "Quillet tablet", sizeof c.lcName - 1);
    // CXO_MESSAGES is not set here, so a caller who wants packets must add it before WTOpenA;
    // QlInjectTablet passes over contexts without it.
    c.lcOptions = CXO_SYSTEM;
    c.lcMsgBase = WT_DEFBASE;
    c.lcPktRate = 100;
    c.lcPktData = PK_NORMAL_PRESSURE | PK_X | PK_Y | PK_BUTTONS;
    c.lcMoveMask = PK_NORMAL_PRESSURE | PK_X | PK_Y | PK_BUTTONS;
    c.lcBtnDnMask = c.lcBtnUpMask = 0xFFFFFFFFu;
    c.lcInExtX = c.lcOutExtX = GetSystemMetrics(SM_CXSCREEN);
    c.lcInExtY = c.lcOutExtY = GetSystemMetrics(SM_CYSCREEN);
    c.lcInExtZ = c.lcOutExtZ = 1;
    c.lcSysMode = FALSE;
    c.lcSysExtX = c.lcInExtX;
    c.lcSysExtY = c.lcInExtY;
    return c;
}

// A packet in the layout the context asked for: the fields of lcPktData in
// their fixed order, each 32 bits (the context handle pointer-sized).
size_t write_packet(const Context& c, const Packet& p, BYTE* out)
{
    size_t at = 0;
    // The offset advances even when out is null, so the return value is the packet's size either
    // way. The default context's buttons, x, y and pressure make 16 bytes.
    auto put = [&](const void* data, size_t size) {
        if (out) std::memcpy(out + at, data, size);
        at += size;
    };
    const DWORD fields = c.settings.lcPktData;
    if (fields & PK_CONTEXT) {
        const HCTX handle = reinterpret_cast<HCTX>(c.id);
        put(&handle, sizeof handle);
    }
    if (fields & PK_STATUS) put(&p.status, 4);
    if (fields & PK_TIME) put(&p.time, 4);
    // The requested mask itself is written, so each field asked for is reported as changed.
    if (fields & PK_CHANGED) put(&fields, 4);
    if (fields & PK_SERIAL_NUMBER) put(&p.serial, 4);
    if (fields & PK_CURSOR) put(&p.cursor, 4);
    if (fields & PK_BUTTONS) put(&p.buttons, 4);
    if (fields & PK_X) put(&p.x, 4);
    if (fields & PK_Y) put(&p.y, 4);
    if (fields & PK_Z) {
        const LONG z = 0;
        put(&z, 4);
    }
    if (fields & PK_NORMAL_PRESSURE) put(&p.pressure, 4);
    return at;
}

}  // namespace

namespace ql {

void set_tablet_probe(bool (*probe)(void))
{
    std::lock_guard<std::mutex> g(tablet().lock);
    tablet().probe = probe;
}

}  // namespace ql

extern "C" {

QLAPI UINT WTInfoA(UINT category, UINT index, LPVOID output)
{
    Tablet& t = tablet();
    std::lock_guard<std::mutex> g(t.lock);
    if (!present(t)) return 0;
    switch (category) {
    case WTI_DEFCONTEXT:
    case WTI_DEFSYSCTX: {
        if (index != 0) return 0;
        const LOGCONTEXTA c = default_context();
        if (output) std::memcpy(output, &c, sizeof c);
        return sizeof c;
    }
    case WTI_INTERFACE: {
        // The number of devices (index 4 of the interface category).
        if (index != 4) return 0;
        const UINT devices = 1;
        if (output) std::memcpy(output, &devices, sizeof devices);
        return sizeof devices;
    }
    default: return 0;
    }
}

QLAPI HCTX WTOpenA(HWND window, LPLOGCONTEXTA settings, BOOL enable)
{
    if (!settings || !IsWindow(window)) return nullptr;
    Tablet& t = tablet();
    std::lock_guard<std::mutex> g(t.lock);
    if (!present(t)) return nullptr;
    // The settings are copied, so the caller's structure need not outlive the call.
    Context c{t.next_id++, window, *settings, enable != 0, {}};
    t.contexts.push_back(c);
    return reinterpret_cast<HCTX>(c.id);
}

// Closing discards the queued packets. A WT_PACKET message still waiting then carries a handle
// that WTPacket does not find, and the read returns FALSE.
QLAPI BOOL WTClose(HCTX handle)
{
    Tablet& t = tablet();
    std::lock_guard<std::mutex> g(t.lock);
    const auto id = reinterpret_cast<uintptr_t>(handle);
    auto it = std::find_if(t.contexts.begin(), t.contexts.end(), [&](const Context& c) { return c.id == id; });
    if (!id || it == t.contexts.end()) return FALSE;
    t.contexts.erase(it);
    return TRUE;
}

// The packet with `serial` (and drops the older ones, as reading one does).
QLAPI BOOL WTPacket(HCTX handle, UINT serial, LPVOID packet)
{
    Tablet& t = tablet();
    std::lock_guard<std::mutex> g(t.lock);
    Context* c = find(t, handle);
    if (!c) return FALSE;
    auto it = std::find_if(c->queue.begin(), c->queue.end(), [&](const Packet& p) { return p.serial == serial; });
    if (it == c->queue.end()) return FALSE;
    if (packet) write_packet(*c, *it, static_cast<BYTE*>(packet));
    // With serials 5, 6 and 7 queued, asking for 6 removes 5 and 6 and leaves 7. This happens even
    // when packet is null, so a null pointer discards.
    c->queue.erase(c->queue.begin(), it + 1);
    return TRUE;
}

QLAPI int WTPacketsGet(HCTX handle, int count, LPVOID packets)
{
    Tablet& t = tablet();
    std::lock_guard<std::mutex> g(t.lock);
    Context* c = find(t, handle);
    if (!c || count <= 0) return 0;
    int taken = 0;
    auto* out = static_cast<BYTE*>(packets);
    // Packets are written back to back, oldest first, so the caller's buffer must hold count
    // packets of the context's layout. With a null buffer they are still removed and counted.
    while (taken < count && !c->queue.empty()) {
        const size_t size = write_packet(*c, c->queue.front(), out);
        if (out) out += size;
        c->queue.pop_front();
        ++taken;
    }
    return taken;
}

QLAPI void QlTabletSetPresent(BOOL present_now)
{
    std::lock_guard<std::mutex> g(tablet().lock);
    tablet().forced_present = present_now != 0;
}

QLAPI void QlInjectTablet(UINT message, int screen_x, int screen_y, double pressure)
{
    const POINT point{screen_x, screen_y};
    // A window holding the capture receives the event even when the point lies outside it.
    HWND target = GetCapture();
    if (!target) target = WindowFromPoint(point);
    // This comes before the clamp because clamp lets NaN through, and lround has no defined result
    // for it. Infinity also becomes 0 rather than full pressure.
    if (!std::isfinite(pressure)) pressure = 0;
    const UINT level = static_cast<UINT>(std::lround(std::clamp(pressure, 0.0, 1.0) * QL_TABLET_MAX_PRESSURE));
    // Messages are collected under the lock and posted after it is released, so posting does not
    // run with the tablet state locked.
    std::vector<std::pair<HWND, std::pair<UINT, uintptr_t>>> posts;
    {
        Tablet& t = tablet();
        std::lock_guard<std::mutex> g(t.lock);
        for (Context& c : t.contexts) {
            if (!target || c.window != target || !c.enabled || !(c.settings.lcOptions & CXO_MESSAGES)) continue;
            POINT client = point;
            ScreenToClient(c.window, &client);
            const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONUP ||
                              message == WM_RBUTTONUP;
            // Each matching context gets its own serial, so two contexts on one window receive two
            // packets and two messages for the same event.
            Packet p{t.next_serial++, 0, static_cast<DWORD>(GetTickCount()), 0, down ? 1u : 0u, client.x, client.y,
                     level};
            if (c.queue.size() >= kQueueLength) c.queue.pop_front();
            c.queue.push_back(p);
            posts.push_back({c.window, {p.serial, c.id}});
        }
    }
    for (const auto& post : posts)
        PostMessageA(post.first, WT_PACKET, post.second.first, static_cast<LPARAM>(post.second.second));
    // The mouse event is injected even when no context matched, so windows that ignore the tablet
    // still respond to the pen.
    QlInjectMouse(message, screen_x, screen_y, 0);
}

}  // extern "C"

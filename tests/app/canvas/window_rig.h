// An offscreen frame with its MDI client and image windows, the tool tables
// filled with a recording tool, and recording stand-ins for the tool windows
// and the status bar: the canvas and image window tests drive these.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "canvas/builtin_tools.h"
#include "canvas/canvas.h"
#include "canvas/canvas_hooks.h"
#include "canvas/image_window.h"
#include "core/doc/layers.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "shell/plugin_host.h"

namespace rig {

// One message as a tool or a stand-in window saw it.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int32_t point_x, point_y, prev_x, prev_y, anchor_x, anchor_y;
    uint32_t flags;
    bool captured;
    // Copied while the message is handled, because the pointer in lparam need not stay valid after
    // the call.
    std::string text;   // SB_SETTEXT
};

inline std::vector<Seen>& log()
{
    // A static inside an inline function is one object for the whole test program, so entries
    // outlive a Rig until something clears them.
    static std::vector<Seen> seen;
    return seen;
}

// Request bits the recording tool leaves after its next call.
inline uint32_t& next_requests()
{
    static uint32_t bits = 0;
    return bits;
}

inline int recording_tool(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    auto* d = static_cast<ImageDocument*>(context);
    // Logged before the pending request bits are added, so the entry shows the flags as the caller
    // passed them.
    log().push_back({view, message, wparam, lparam, d->point_x, d->point_y, d->prev_x, d->prev_y, d->anchor_x,
                     d->anchor_y, d->flags, GetCapture() == view, {}});
    d->flags |= next_requests();
    // The bits are used up by one call; a test must set them again to have a later call leave
    // requests.
    next_requests() = 0;
    return 7;
}

inline LRESULT CALLBACK stand_in_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // These messages are recorded and answered with 0. The others, such as those sent during
    // creation, go to the default procedure so that the window can exist normally.
    if (m >= WM_USER || m == WM_HSCROLL || m == WM_COMMAND || (m == SB_SETTEXT)) {
        Seen s{w, m, wp, lp, 0, 0, 0, 0, 0, 0, 0, false, {}};
        if (m == SB_SETTEXT && lp) s.text = reinterpret_cast<const char*>(lp);
        log().push_back(s);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// DefFrameProcA needs the handle of the MDI client, which does not exist yet while the first frame
// is being created. The Rig constructor fills it in afterwards.
inline HWND client_of_frame = nullptr;
inline LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefFrameProcA(w, client_of_frame, m, wp, lp);
}

// Messages of one kind sent to one window (or to any window when null).
inline std::vector<Seen> seen(UINT message, HWND window = nullptr)
{
    // Returns copies, so the result stays usable after the log is cleared.
    std::vector<Seen> out;
    for (const Seen& s : log())
        if (s.message == message && (!window || s.window == window)) out.push_back(s);
    return out;
}

// Installs itself in the program's globals and takes itself out again in the destructor, so only
// one Rig may be alive at a time.
class Rig {
public:
    explicit Rig(int tool = 3, uint32_t tool_bits = 0)
    {
        register_classes();
        frame = CreateWindowExA(0, "CanvasTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr,
                                nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 700, frame, nullptr, nullptr,
                                 &ccs);
        client_of_frame = client;
        mdi_client = client;
        frame_window = frame;
        for (int i = 0; i < 16; ++i) {
            procs_[i] = recording_tool;
            flags_[i] = 0;
            shapes_[i] = 0;
            cursors_[i] = nullptr;
        }
        // Only the chosen tool gets the flag bits. The number indexes arrays of 16 without a
        // check, so it must lie between 0 and 15.
        flags_[tool] = tool_bits;
        shapes_[tool] = (tool_bits & TOOL_HOST_SHAPES) ? 1 : 0;
        // The globals point into this object's own arrays, which is why the destructor must reset
        // them and why copying is deleted.
        tool_procs = procs_;
        tool_flags = flags_;
        tool_uses_pen_shape = shapes_;
        tool_cursors = cursors_;
        tool_count = 16;
        current_tool = tool;
        draw_mode = DRAW_FREE;
        status_bar = stand_in("status");
        zoom_window = stand_in("zoom");
        layer_window = stand_in("layers");
        tool_window = stand_in("tools");
        // Comes last, so that messages logged while the windows were made are not taken for a
        // test's own.
        log().clear();
        next_requests() = 0;
    }
    ~Rig()
    {
        // The palette window and the toolbar dialog are not created by the constructor, but are
        // destroyed here if a test has set them.
        for (HWND* w : {&status_bar, &zoom_window, &layer_window, &tool_window, &palette_window, &main_toolbar_dialog})
            if (*w) {
                DestroyWindow(*w);
                *w = nullptr;
            }
        // Takes the MDI client and its image windows along as children. The globals are reset only
        // afterwards, so handlers that run during destruction still find them.
        DestroyWindow(frame);
        mdi_client = nullptr;
        frame_window = nullptr;
        tool_procs = nullptr;
        tool_flags = nullptr;
        tool_uses_pen_shape = nullptr;
        tool_cursors = nullptr;
        tool_count = 0;
        current_tool = 0;
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // An image window over a new document of `layers` layers, active and
    // with its canvas focused.
    HWND open(int width = 8, int height = 6, int layers = 1, int zoom = 100)
    {
        ImageDocument* d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, width, height)) return nullptr;
        // Starts at 1 because the blank document already has one layer.
        for (int i = 1; i < layers; ++i) DocumentAddLayer(d);
        // Set before the window exists, so the window's creation already sees this zoom.
        d->zoom = zoom;
        // The last member carries the document to the image window's creation code.
        MDICREATESTRUCTA mcs{"Quillet DIB window", "image", nullptr, 0, 0, 400, 300, 0, reinterpret_cast<LPARAM>(d)};
        HWND image = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (!image) return nullptr;
        SetFocus(canvas(image));
        // Drops what creation and the focus change logged, so a test starts from an empty log.
        log().clear();
        return image;
    }
    static HWND canvas(HWND image) { return GetWindow(image, GW_CHILD); }
    static ImageDocument* doc(HWND image) { return GetImageDocument(image); }

    HWND stand_in(const char* name)
    {
        // Never shown. The Rig destroys it only if it is stored in one of the window globals that
        // the destructor goes through.
        return CreateWindowExA(0, "CanvasTestStandIn", name, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
    }

    HWND frame = nullptr, client = nullptr;

private:
    static void register_classes()
    {
        WNDCLASSA wc{};
        // Window classes last as long as the process, so a later Rig finds the first one and can
        // skip all four.
        if (GetClassInfoA(nullptr, "CanvasTestFrame", &wc)) return;
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "CanvasTestFrame";
        RegisterClassA(&wc);
        WNDCLASSA stand{};
        stand.lpfnWndProc = stand_in_proc;
        stand.lpszClassName = "CanvasTestStandIn";
        RegisterClassA(&stand);
        WNDCLASSA image{};
        image.lpfnWndProc = ImageWndProc;
        image.lpszClassName = "Quillet DIB window";
        RegisterClassA(&image);
        WNDCLASSA canvas{};
        // Without CS_DBLCLKS Windows would send no double-click messages to the canvas.
        canvas.style = CS_OWNDC | CS_DBLCLKS;
        canvas.lpfnWndProc = CanvasWndProc;
        canvas.lpszClassName = "Quillet DIB disp window";
        RegisterClassA(&canvas);
    }
    ToolProcedure procs_[16];
    uint32_t flags_[16];
    int shapes_[16];
    HCURSOR cursors_[16];
};

inline LPARAM at(int x, int y) { return QL_MAKELPARAM_POINT(x, y); }

}  // namespace rig

// A stand-in host for the filter run: a frame, an MDI client that names the
// active image window, image windows holding a document and a view, and
// recording stand-ins for the tool, palette and zoom windows; plus the
// recording test filter, loaded from its own folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "filter_run_recorder.h"
#include "shell/filter_run.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "core/ui/active_document.h"

namespace filterrun {

struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// The static inside an inline function gives one log for the whole test program, which is why Host
// empties it for each test.
inline std::vector<Seen>& seen() {
    static std::vector<Seen> log;
    return log;
}
// Returns a reference so that a test can change the active window by assignment, even from inside
// a filter's setup.
inline HWND& active_image() {
    static HWND window = nullptr;
    return window;
}

inline LRESULT CALLBACK client_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MDIGETACTIVE) return reinterpret_cast<LRESULT>(active_image());
    return DefWindowProcA(w, m, wp, lp);
}
inline LRESULT CALLBACK stand_in_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Messages from WM_USER up are logged and answered with 0. Lower ones, such as those of
    // creation and destruction, take the default path and never reach the log.
    if (m >= WM_USER) {
        seen().push_back({w, m, wp, lp});
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Messages of one kind sent to one window.
inline std::vector<Seen> seen_by(HWND window, UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : seen())
        if (s.window == window && s.message == message) out.push_back(s);
    return out;
}
inline size_t count_of(UINT message) {
    size_t n = 0;
    for (const Seen& s : seen()) n += s.message == message;
    return n;
}

// Fills the program's global window handles on construction and clears them on destruction, so two
// hosts must not be alive at once. Copying is barred because the destructor destroys the windows.
class Host {
public:
    Host() {
        register_classes();
        frame_window = make("FilterRunStandIn", "frame", nullptr);
        mdi_client = make("FilterRunClient", "client", nullptr);
        tool_window = make("FilterRunStandIn", "tools", nullptr);
        zoom_window = make("FilterRunStandIn", "zoom", nullptr);
        palette_window = nullptr;
        active_image() = nullptr;
        HMODULE module = LoadLibraryA(QL_FILTER_RECORDER_PATH);
        auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
        filter = reinterpret_cast<QLFilterProc>(find(QL_EXPORT_FILTER));
        setup = reinterpret_cast<QLFilterSetupProc>(find(QL_EXPORT_FILTER_SETUP));
        auto get = reinterpret_cast<RecorderGetStateProc>(find("RecorderGetState"));
        recorder = get ? get() : nullptr;
        // The recorder's state is static in its module and may still hold the previous test's
        // calls, so it is reset here. The setup then accepts, and paint is -1 because 0 would be a
        // valid colour.
        if (recorder) {
            *recorder = RecorderState{};
            recorder->setup_result = 1;
            recorder->paint = -1;
        }
        seen().clear();
    }
    ~Host() {
        // Destroying an image window destroys its child view as well, so views_ needs no loop.
        for (HWND w : windows_) DestroyWindow(w);
        frame_window = mdi_client = tool_window = zoom_window = palette_window = nullptr;
        active_image() = nullptr;
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool ready() const { return filter && setup && recorder; }

    // An image window showing `d`, with its view as first child; active.
    HWND open(ImageDocument* d) {
        HWND image = make("FilterRunStandIn", "image", nullptr);
        // The run finds the document through this property. The window merely borrows the pointer;
        // the test keeps ownership of the document.
        SetPropA(image, "QL DIB prop", d);
        views_.push_back(CreateWindowExA(0, "FilterRunStandIn", "view", WS_CHILD, 0, 0, 10, 10, image, nullptr,
                                         nullptr, nullptr));
        active_image() = image;
        return image;
    }
    // GW_CHILD gives the first child, and open() creates just one, the view.
    static HWND view_of(HWND image) { return GetWindow(image, GW_CHILD); }
    HWND open_palette_window() { return palette_window = make("FilterRunStandIn", "palette", nullptr); }

    QLFilterProc filter = nullptr;
    QLFilterSetupProc setup = nullptr;
    RecorderState* recorder = nullptr;

private:
    HWND make(const char* cls, const char* name, HWND parent) {
        HWND w = CreateWindowExA(0, cls, name, WS_OVERLAPPED, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
        windows_.push_back(w);
        return w;
    }
    static void register_classes() {
        WNDCLASSA wc{};
        // Window classes outlast a Host, so later hosts find the first class and return; both
        // classes are registered together.
        if (GetClassInfoA(nullptr, "FilterRunStandIn", &wc)) return;
        wc.lpfnWndProc = stand_in_proc;
        wc.lpszClassName = "FilterRunStandIn";
        RegisterClassA(&wc);
        WNDCLASSA client{};
        client.lpfnWndProc = client_proc;
        client.lpszClassName = "FilterRunClient";
        RegisterClassA(&client);
    }
    std::vector<HWND> windows_, views_;
};

// Rows of a recorded image copy (bottom-up, padded) from the top, in the
// letters of doc_fixture.h.
inline std::vector<std::string> recorded_rows(const uint8_t* bits, int width, int height) {
    // Rows are padded to four bytes: a width of 6 gives a stride of 8. With a height of 5, the top
    // row then starts at byte 4 * 8 = 32.
    const int stride = (width + 3) & ~3;
    std::vector<std::string> out;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += doctest::value_char(bits[(height - 1 - y) * stride + x]);
        out.push_back(row);
    }
    return out;
}

// Copies the entries, so a table taken before a run can be compared after the surface has changed.
inline std::vector<RGBQUAD> table_of(const DibSurface* s) {
    const RGBQUAD* c = SurfaceColours(s);
    return std::vector<RGBQUAD>(c, c + 256);
}
inline bool same_tables(const DibSurface* a, const DibSurface* b) {
    return std::memcmp(SurfaceColours(a), SurfaceColours(b), kSurfaceTableBytes) == 0;
}

}  // namespace filterrun

// A frame, its MDI client and one image window over a 2048 x 2048 document
// of 8 patterned layers, for the benchmarks that drive the canvas with mouse
// messages and compare against a full compose of the view in the same run.
#pragma once

#include <chrono>

#include "canvas/builtin_tools.h"
#include "canvas/canvas.h"
#include "canvas/image_window.h"
#include "core/render/compositor.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "state/globals.h"

namespace benchscene {


constexpr int kSide = 2048;
constexpr int kLayers = 8;

inline HWND bench_client = nullptr;
inline LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(w, bench_client, m, wp, lp); }

// A frame, its MDI client and one image window whose client area is 1024 x 768.
struct Scene {
    HWND frame = nullptr, image = nullptr, view = nullptr;
    ImageDocument* d = nullptr;

    Scene()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "BenchFrame";
        RegisterClassA(&wc);
        WNDCLASSA image_class{};
        image_class.lpfnWndProc = ImageWndProc;
        image_class.lpszClassName = "Quillet DIB window";
        RegisterClassA(&image_class);
        WNDCLASSA canvas_class{};
        canvas_class.style = CS_OWNDC | CS_DBLCLKS;
        canvas_class.lpfnWndProc = CanvasWndProc;
        canvas_class.lpszClassName = "Quillet DIB disp window";
        RegisterClassA(&canvas_class);
        frame = CreateWindowExA(0, "BenchFrame", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1400, 1000, nullptr,
                                nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        bench_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 1400, 1000, frame, nullptr,
                                       nullptr, &ccs);
        mdi_client = bench_client;
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        int n = 0;
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n) {
            LayerRecord* layer = node->layer;
            for (int y = 0; y < kSide; ++y) {
                BYTE* row = SurfaceRow(layer->image, y);
                for (int x = 0; x < kSide; ++x) row[x] = ((x + y + n) & 3) ? static_cast<BYTE>((x ^ y) + n) : 255;
            }
        }
        MDICREATESTRUCTA mcs{"Quillet DIB window", "bench", nullptr, 0, 0, 300, 300, 0, reinterpret_cast<LPARAM>(d)};
        image = reinterpret_cast<HWND>(SendMessageA(bench_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (!image) return;
        view = GetWindow(image, GW_CHILD);
        DocumentSetPrimary(d, 7);
    }
    bool ok() const { return image && view; }

    // The view at `zoom`, the window's client area 1024 x 768.
    void zoom(int z)
    {
        d->zoom = z;
        RECT outer, client;
        GetWindowRect(image, &outer);
        GetClientRect(image, &client);
        MoveWindow(image, 0, 0, 1024 + (outer.right - outer.left - client.right),
                   768 + (outer.bottom - outer.top - client.bottom), TRUE);
        RECT area{0, 0, 1024, 768};
        LayoutView(d, &area, 0);
        MoveWindow(view, d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, FALSE);
        SetFocus(view);
    }

    void full_compose()
    {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        RenderView(d);
    }
};

inline Scene& scene()
{
    static Scene s;
    return s;
}

// The seconds one call of `f` takes, the mean of a few.
template <typename F>
inline double seconds_of(F f, int times)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

}  // namespace benchscene

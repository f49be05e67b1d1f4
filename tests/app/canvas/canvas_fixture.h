// Shared pieces of the canvas and tool tests: documents written as text rows,
// held keys, and a tool driven as the canvas drives it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "canvas/builtin_tools.h"
#include "qlwin.h"

namespace canvastest {

using doctest::rows_of;
using doctest::set_rows;

inline LRESULT CALLBACK sink_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Holds or releases a key as the keyboard would: the key state changes when
// the key message is taken from the queue. A focused window receives them.
class Keys {
public:
    Keys()
    {
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, "CanvasTestKeySink", &wc)) {
            wc.lpfnWndProc = sink_proc;
            wc.lpszClassName = "CanvasTestKeySink";
            RegisterClassA(&wc);
        }
        sink_ = CreateWindowExA(0, "CanvasTestKeySink", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    }
    ~Keys()
    {
        for (int vk : held_) set(vk, false);
        DestroyWindow(sink_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    void hold(int vk) { set(vk, true), held_.push_back(vk); }
    void release(int vk) { set(vk, false); }

private:
    void set(int vk, bool down)
    {
        HWND focus = GetFocus();
        if (!focus) SetFocus(sink_);
        QlInjectKey(vk, down ? TRUE : FALSE, FALSE, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
    }
    HWND sink_ = nullptr;
    std::vector<int> held_;
};

// A document of `layers` layers of 8 x 6 with the point fields driven as the
// canvas drives them: `point` before the call, `prev` after it.
struct ToolDoc : doctest::Doc {
    explicit ToolDoc(int layers = 1, int width = 8, int height = 6) : Doc(width, height, layers)
    {
        for (int i = 1; i <= layers; ++i) layer(i)->transparent = 0;
    }
    int call(ToolProcedure tool, UINT message, WPARAM wparam, int x, int y, HWND view = nullptr)
    {
        d->point_x = x;
        d->point_y = y;
        int32_t vx = 0, vy = 0;
        DocumentImageToView(d, x, y, &vx, &vy);
        const int result = tool(view, message, wparam, QL_MAKELPARAM_POINT(vx, vy), d);
        d->prev_x = d->point_x;
        d->prev_y = d->point_y;
        return result;
    }
    void colours(int primary, int secondary, int pattern)
    {
        d->primary = primary;
        d->secondary = secondary;
        d->pattern = pattern;
        DocumentUpdateSwatch(d);
    }
    std::vector<std::string> image(int n) const { return rows_of(layer(n)->image); }
    std::vector<std::string> mask(int n) const { return rows_of(layer(n)->mask); }
};

}  // namespace canvastest

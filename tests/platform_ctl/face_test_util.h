// A control on a visible parent, painted, with the name of the Qt widget
// that draws it and its pixels as the window shows them.
#pragma once

#include <string>
#include <vector>

#include "../platform/ctl_test_util.h"
#include "qlwin.h"

namespace ctltest {

// A visible parent with one control, painted.
struct OneControl {
    HWND parent = nullptr;
    HWND control = nullptr;
    OneControl(const char* cls, DWORD style, const char* text, int w = 120, int h = 24) {
        parent = make_parent();
        control = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
        paint();
    }
    ~OneControl() {
        DestroyWindow(parent);
        pump();
    }
    void paint() {
        pump();
        UpdateWindow(parent);
        UpdateWindow(control);
        pump();
    }
    std::string face() const {
        char name[64];
        return QlControlFaceClass(control, name, sizeof name) > 0 ? std::string(name) : std::string();
    }
    // The control's pixels as the window shows them.
    std::vector<uint32_t> pixels() {
        paint();
        QlFlushWindows();
        RECT wr, cr;
        GetWindowRect(parent, &wr);
        GetWindowRect(control, &cr);
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        std::vector<uint32_t> all(static_cast<size_t>(w) * h);
        if (!QlCaptureWindow(parent, all.data(), w, h)) return {};
        std::vector<uint32_t> out;
        for (int y = cr.top - wr.top; y < cr.bottom - wr.top; ++y)
            for (int x = cr.left - wr.left; x < cr.right - wr.left; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h) out.push_back(all[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
        return out;
    }
};

}  // namespace ctltest

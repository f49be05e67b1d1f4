// Where the program's floating windows (tool windows, option boxes, the
// pens' option dialogs) open: at their stored place when it can be reached
// on the screen, else at a free place beside the windows they serve, clear
// of the frame's menu and tool bars and of the tool window. A stored place
// of (0, 0) is the settings' "nothing stored". Places are window
// rectangles of the window table (what the desktop draws around a window
// is added with the margins it reports).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qlwin.h"

namespace qlrules {

// What the window opens beside: the tool window stands beside the frame,
// everything else beside the tool window (or the frame without one).
enum class PlaceBeside { Frame, ToolWindow };

// The windows a place is chosen around, all in screen coordinates and with
// what the desktop draws around them.
struct PlaceScene {
    RECT area{};         // the work area of the screen
    RECT frame{};        // the frame, empty when there is none
    RECT frame_bars{};   // the frame from its top to the top of its MDI client
    RECT tool_window{};  // the tool window, empty when there is none
    std::vector<RECT> others;  // the program's other windows that show (tool windows, boxes)
    RECT margins{};      // what the desktop draws around the window placed
};

inline bool RectIsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

inline bool RectsMeet(const RECT& a, const RECT& b) {
    return !RectIsEmpty(a) && !RectIsEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

inline bool RectInside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Whether a stored place (window rectangle) can be reached: its title strip
// (the top of what the desktop draws, or its first rows) is on the area.
inline bool PlaceReachable(const RECT& window, const RECT& margins, const RECT& area) {
    const int64_t strip = std::max<int64_t>(margins.top, 8);
    const int64_t top = int64_t(window.top) - margins.top;
    const int64_t left = std::max<int64_t>(int64_t(window.left) - margins.left, area.left);
    const int64_t right = std::min<int64_t>(int64_t(window.right) + margins.right, area.right);
    return top >= area.top && top + strip <= area.bottom && right - left >= 32;
}

// The top-left corner (window rectangle) that keeps a window of the size
// given, with its margins, wholly on the area where it fits.
inline POINT PlaceOnArea(int64_t left, int64_t top, int width, int height, const RECT& margins, const RECT& area) {
    const int64_t outer_w = int64_t(width) + margins.left + margins.right;
    const int64_t outer_h = int64_t(height) + margins.top + margins.bottom;
    int64_t x = left - margins.left, y = top - margins.top;
    x = std::max<int64_t>(std::min<int64_t>(x, int64_t(area.right) - outer_w), area.left);
    y = std::max<int64_t>(std::min<int64_t>(y, int64_t(area.bottom) - outer_h), area.top);
    return POINT{static_cast<LONG>(x + margins.left), static_cast<LONG>(y + margins.top)};
}

// A free place for a window of width x height: the first of the places
// beside the windows it serves (right of, below, left of, above; 4 pixels
// apart; tops level with the tool window's, or with the frame's MDI
// client) that lies wholly on the area and meets neither the frame, the
// tool window nor the program's other windows; else the first place on the
// area, from the top right, clear of the frame's bars, the tool window and
// the other windows (over the frame's MDI client), then of the bars and the
// tool window only; else the area's top-right corner below the bars.
inline POINT FreePlace(const PlaceScene& scene, PlaceBeside beside, int width, int height) {
    constexpr int kGap = 4;
    const RECT& m = scene.margins;
    const int64_t ow = int64_t(width) + m.left + m.right, oh = int64_t(height) + m.top + m.bottom;
    auto outer_at = [&](int64_t x, int64_t y) {
        return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + ow), static_cast<LONG>(y + oh)};
    };
    auto to_window = [&](const RECT& outer) { return POINT{outer.left + m.left, outer.top + m.top}; };
    std::vector<RECT> anchors;
    if (beside == PlaceBeside::ToolWindow && !RectIsEmpty(scene.tool_window)) anchors.push_back(scene.tool_window);
    if (!RectIsEmpty(scene.frame)) anchors.push_back(scene.frame);
    std::vector<RECT> strict{scene.frame, scene.tool_window};
    std::vector<RECT> relaxed{scene.frame_bars, scene.tool_window};
    std::vector<RECT> least = relaxed;
    strict.insert(strict.end(), scene.others.begin(), scene.others.end());
    relaxed.insert(relaxed.end(), scene.others.begin(), scene.others.end());
    auto clear = [&](const RECT& r, const std::vector<RECT>& avoid) {
        if (!RectInside(r, scene.area)) return false;
        for (const RECT& a : avoid)
            if (RectsMeet(r, a)) return false;
        return true;
    };
    for (const RECT& a : anchors) {
        // Beside the frame a window starts level with its MDI client, so
        // that the frame maximised later keeps its bars clear.
        const bool frame = !RectIsEmpty(scene.frame_bars) && a.left == scene.frame.left && a.top == scene.frame.top &&
                           a.right == scene.frame.right && a.bottom == scene.frame.bottom;
        const int64_t level = frame ? scene.frame_bars.bottom : a.top;
        const RECT candidates[] = {outer_at(int64_t(a.right) + kGap, level), outer_at(a.left, int64_t(a.bottom) + kGap),
                                   outer_at(int64_t(a.left) - kGap - ow, level),
                                   outer_at(a.left, int64_t(a.top) - kGap - oh)};
        for (const RECT& c : candidates)
            if (clear(c, strict)) return to_window(c);
    }
    // Over the frame: scan the area from the top right, left then down.
    constexpr int kStep = 16;
    for (const std::vector<RECT>* avoid : {&relaxed, &least})
        for (int64_t y = scene.area.top; y + oh <= scene.area.bottom; y += kStep)
            for (int64_t x = int64_t(scene.area.right) - ow; x >= scene.area.left; x -= kStep)
                if (clear(outer_at(x, y), *avoid)) return to_window(outer_at(x, y));
    const int64_t below = RectIsEmpty(scene.frame_bars) ? scene.area.top : scene.frame_bars.bottom + kGap;
    return PlaceOnArea(int64_t(scene.area.right) - ow + m.left, below + m.top, width, height, m, scene.area);
}

// A window's rectangle with what the desktop draws around it; false when
// it has none.
inline bool OuterRect(HWND window, RECT* out) {
    RECT r{}, m{};
    if (!window || !GetWindowRect(window, &r)) return false;
    QlGetDesktopFrameMargins(window, &m);
    *out = RECT{r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
    return true;
}

// The scene of the running program around `window` (null: a window not
// made yet), read from the window table.
inline PlaceScene ReadPlaceScene(HWND window) {
    PlaceScene scene;
    GetWindowRect(GetDesktopWindow(), &scene.area);
    HWND frame = FindWindowA("Quillet frame window", nullptr);
    HWND tool = FindWindowA("Quillet tool window", nullptr);
    // The frame counts while it is being made too (the tool window is made
    // with it); the tool window only while it shows.
    OuterRect(frame, &scene.frame);
    if (tool != window && IsWindowVisible(tool)) OuterRect(tool, &scene.tool_window);
    struct Others {
        HWND skip[3];
        std::vector<RECT>* out;
    } others{{window, frame, tool}, &scene.others};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM data) -> BOOL {
            auto* o = reinterpret_cast<Others*>(data);
            RECT r{};
            if (w != o->skip[0] && w != o->skip[1] && w != o->skip[2] && IsWindowVisible(w) && OuterRect(w, &r))
                o->out->push_back(r);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&others));
    if (!RectIsEmpty(scene.frame)) {
        // The bars end where the MDI client starts (or the frame's own
        // client, under its menu bar, before there is one).
        scene.frame_bars = scene.frame;
        RECT client{};
        POINT corner{0, 0};
        HWND mdi = FindWindowExA(frame, nullptr, "MDICLIENT", nullptr);
        if (mdi && GetWindowRect(mdi, &client)) scene.frame_bars.bottom = client.top;
        else if (ClientToScreen(frame, &corner))
            scene.frame_bars.bottom = corner.y;
    }
    QlGetDesktopFrameMargins(window ? window : frame, &scene.margins);
    return scene;
}

// Where a window of width x height opens: its stored place (`left`, `top`)
// when one is stored and can be reached (brought wholly onto the screen
// when it cannot), else a free place beside what it serves.
inline POINT OpeningPlace(HWND window, int left, int top, int width, int height, PlaceBeside beside) {
    PlaceScene scene = ReadPlaceScene(window);
    if (left != 0 || top != 0) {
        const RECT stored{left, top, left + width, top + height};
        if (PlaceReachable(stored, scene.margins, scene.area)) return POINT{left, top};
        return PlaceOnArea(left, top, width, height, scene.margins, scene.area);
    }
    return FreePlace(scene, beside, width, height);
}

// Moves a window that exists to where it opens (its own size kept).
inline void MoveToOpeningPlace(HWND window, int left, int top, PlaceBeside beside) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return;
    const POINT at = OpeningPlace(window, left, top, r.right - r.left, r.bottom - r.top, beside);
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace qlrules

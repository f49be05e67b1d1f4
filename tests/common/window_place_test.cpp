// Where the floating windows open: free places beside the tool window or the
// frame, clear of the frame's bars and the program's other windows, on the
// work area; stored places kept while they can be reached, else brought
// onto the screen.
#include <gtest/gtest.h>

#include "qlrules/window_place.h"

namespace {

using qlrules::PlaceBeside;
using qlrules::PlaceScene;

bool same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// A 1024 x 768 screen whose window manager draws a title bar of 20 and
// borders of 1 around every window.
PlaceScene screen() {
    PlaceScene s;
    s.area = RECT{0, 0, 1024, 768};
    s.margins = RECT{1, 20, 1, 1};
    return s;
}

RECT outer(const PlaceScene& s, POINT at, int w, int h) {
    return RECT{at.x - s.margins.left, at.y - s.margins.top, at.x + w + s.margins.right, at.y + h + s.margins.bottom};
}

TEST(WindowPlace, FreePlacesStandBesideWhatTheyServe) {
    struct Case {
        const char* what;
        RECT frame, bars, tool;
        std::vector<RECT> others;
        PlaceBeside beside;
        int width, height;
        POINT expected;
    };
    const RECT frame{39, 20, 681, 521}, bars{39, 20, 681, 130};
    const RECT tool{684, 20, 782, 317};
    const RECT full{0, 0, 1024, 768}, full_bars{0, 0, 1024, 110};
    const Case cases[] = {
        // Right of the frame, 4 pixels apart, level with its MDI client (so
        // that the frame maximised later keeps its bars clear).
        {"tool window beside the frame", frame, bars, {}, {}, PlaceBeside::Frame, 96, 276, {686, 150}},
        {"box right of the tool window", frame, bars, tool, {}, PlaceBeside::ToolWindow, 200, 100, {787, 40}},
        // No room right of or below the tool window: left of it, between it and the frame.
        {"box left of the tool window",
         frame,
         bars,
         RECT{900, 20, 998, 317},
         {},
         PlaceBeside::ToolWindow,
         200,
         100,
         {695, 40}},
        // A frame that fills the screen: the first place from the top right
        // below its bars, over its MDI area.
        {"tool window over a maximised frame", full, full_bars, {}, {}, PlaceBeside::Frame, 96, 276, {927, 132}},
        // The tool window and another box there already: the next place along.
        {"box beside another box",
         full,
         full_bars,
         RECT{926, 112, 1024, 409},
         {RECT{810, 112, 924, 409}},
         PlaceBeside::ToolWindow,
         90,
         100,
         {709, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceScene s = screen();
        s.frame = c.frame;
        s.frame_bars = c.bars;
        s.tool_window = c.tool;
        s.others = c.others;
        POINT at = qlrules::FreePlace(s, c.beside, c.width, c.height);
        EXPECT_TRUE(same(at, c.expected)) << at.x << ", " << at.y;
        RECT r = outer(s, at, c.width, c.height);
        EXPECT_TRUE(qlrules::RectInside(r, s.area));
        EXPECT_FALSE(qlrules::RectsMeet(r, s.frame_bars));
        EXPECT_FALSE(qlrules::RectsMeet(r, s.tool_window));
        for (const RECT& o : c.others) EXPECT_FALSE(qlrules::RectsMeet(r, o));
    }
}

TEST(WindowPlace, NoFreePlaceStillStaysOnTheScreen) {
    PlaceScene s = screen();
    s.frame = s.area;
    s.frame_bars = RECT{0, 0, 1024, 700};  // bars leave too little room
    POINT at = qlrules::FreePlace(s, PlaceBeside::ToolWindow, 300, 200);
    EXPECT_TRUE(qlrules::RectInside(outer(s, at, 300, 200), s.area)) << at.x << ", " << at.y;
}

TEST(WindowPlace, StoredPlacesAreKeptWhileTheirTitleCanBeReached) {
    struct Case {
        const char* what;
        RECT window;
        bool reachable;
    };
    const Case cases[] = {
        {"wholly on the screen", {100, 100, 300, 200}, true},
        {"hanging off the bottom", {100, 700, 300, 900}, true},
        {"title bar above the screen", {690, 0, 890, 300}, false},
        {"title bar just on it", {690, 20, 890, 300}, true},
        {"beyond the right edge but 32 pixels", {1000, 100, 1200, 200}, false},
        {"32 pixels on the screen", {991, 100, 1191, 200}, true},
        {"title bar below the screen", {100, 780, 300, 900}, false},
    };
    const PlaceScene s = screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qlrules::PlaceReachable(c.window, s.margins, s.area), c.reachable);
    }
    // Brought wholly onto the screen, the least way.
    POINT at = qlrules::PlaceOnArea(2000, -50, 200, 100, s.margins, s.area);
    EXPECT_TRUE(same(at, POINT{1024 - 201, 20})) << at.x << ", " << at.y;
    at = qlrules::PlaceOnArea(-3000, 5000, 200, 100, s.margins, s.area);
    EXPECT_TRUE(same(at, POINT{1, 768 - 101})) << at.x << ", " << at.y;
}

}  // namespace

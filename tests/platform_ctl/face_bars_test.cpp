// Faces of scroll bar controls, trackbars, up-down controls and status bars:
// drawn by their Qt widgets, following the control's state, with every part
// drawn where the control's own hit-testing finds it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

// The control's pixels with their size (the controls here have no border,
// so these are its client pixels).
struct Picture {
    int w = 0, h = 0;
    // One 32-bit value per pixel, row after row with no padding, so the pixel at (x, y) has the
    // index y * w + x. It is empty when the capture did not match the window's size.
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Two failed captures of the same size also compare equal, so a test that relies on equality
    // has to check first that px is not empty.
    bool operator==(const Picture& o) const { return w == o.w && h == o.h && px == o.px; }
};

// Measures the control by its window rectangle and takes its pixels as they are now. SendMessageA
// returns only once the message is handled, so a picture taken after a message shows its effect.
Picture picture(OneControl& c) {
    RECT r;
    GetWindowRect(c.control, &r);
    Picture p;
    p.w = r.right - r.left;
    p.h = r.bottom - r.top;
    p.px = c.pixels();
    // A pixel count other than w * h would make at() read the wrong pixel or run past the end, so
    // such a capture is turned into an empty picture.
    if (p.px.size() != static_cast<size_t>(p.w) * p.h) p.px.clear();
    return p;
}

// Lists the differing pixels row by row, left to right, so two lists can be compared index by
// index. An empty list means either equal pictures or ones that could not be compared. Only the
// pixel counts are checked, not the widths, which matters when the pictures come from two
// different controls.
std::vector<POINT> changed(const Picture& a, const Picture& b) {
    std::vector<POINT> out;
    if (a.px.size() != b.px.size() || a.px.empty()) return out;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.at(x, y) != b.at(x, y)) out.push_back(POINT{x, y});
    return out;
}

// PtInRect leaves out the right and bottom edges: for {0, 0, 16, 16} the points 0 to 15 are inside
// and 16 already counts as outside.
int outside(const std::vector<POINT>& pts, const RECT& r) {
    int n = 0;
    for (POINT p : pts) n += !PtInRect(&r, p);
    return n;
}

// The mouse helpers send client coordinates straight to the control. MK_LBUTTON tells which
// buttons are down during the message, so press and move carry it and release, where the button is
// already up, does not.
void press(HWND c, int x, int y) { SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y)); }
void release(HWND c, int x, int y) { SendMessageA(c, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y)); }
void move(HWND c, int x, int y) { SendMessageA(c, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y)); }
void click(HWND c, int x, int y) {
    press(c, x, y);
    release(c, x, y);
}

// The rectangle starts zeroed, so a control that does not answer gives an empty rectangle instead
// of stray stack values.
RECT thumb_rect(HWND tb) {
    RECT r{};
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

}  // namespace

// Changing the state through messages changes the picture; putting it back
// gives the same picture again.
TEST(FaceBars, PictureFollowsTheState) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    using Act = std::function<void(OneControl&)>;
    // These makers return lambdas that run long after the maker has returned, so they capture the
    // message's arguments by value.
    auto send = [](UINT m, WPARAM wp, LPARAM lp) { return [=](OneControl& c) { SendMessageA(c.control, m, wp, lp); }; };
    auto enable = [](BOOL on) { return [=](OneControl& c) { EnableWindow(c.control, on); }; };
    // SIF_PAGE alone is set in the mask, so the range and position stay as they are and only the
    // page size can change the picture.
    auto page = [](UINT n) {
        return [=](OneControl& c) {
            SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, n, 0, 0};
            SendMessageA(c.control, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
        };
    };
    // The word parameter holds the part's index combined with its border kind. SBT_POPOUT or
    // SBT_NOBORDERS alone therefore means part 0, and sending an empty text with them changes
    // nothing but the borders.
    auto text = [](WPARAM part, const char* t) {
        return [=](OneControl& c) { SendMessageA(c.control, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(t)); };
    };
    // restore must lead back to exactly the state the loop below prepares before its first
    // picture: position 40, tick frequency 20, part 0 empty with normal borders, and the control
    // enabled. A new case with another starting state needs its setup there too.
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        int w, h;
        Act change, restore;
    };
    const Case cases[] = {
        {"scroll position", WC_SCROLLBARA, SBS_HORZ, 200, 16, send(SBM_SETPOS, 70, TRUE), send(SBM_SETPOS, 40, TRUE)},
        {"scroll page", WC_SCROLLBARA, SBS_VERT, 16, 150, page(30), page(0)},
        {"scroll arrow disabled", WC_SCROLLBARA, SBS_HORZ, 200, 16, send(SBM_ENABLE_ARROWS, ESB_DISABLE_RIGHT, 0),
         send(SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0)},
        {"scroll bar disabled", WC_SCROLLBARA, SBS_HORZ, 200, 16, enable(FALSE), enable(TRUE)},
        {"trackbar position", TRACKBAR_CLASSA, TBS_HORZ, 200, 30, send(TBM_SETPOS, TRUE, 60), send(TBM_SETPOS, TRUE, 40)},
        {"trackbar tick frequency", TRACKBAR_CLASSA, TBS_AUTOTICKS, 200, 30, send(TBM_SETTICFREQ, 10, 0),
         send(TBM_SETTICFREQ, 20, 0)},
        {"trackbar tick", TRACKBAR_CLASSA, TBS_HORZ, 200, 30, send(TBM_SETTIC, 0, 50), send(TBM_CLEARTICS, TRUE, 0)},
        {"trackbar focus", TRACKBAR_CLASSA, TBS_HORZ, 200, 30, [](OneControl& c) { SetFocus(c.control); },
         [](OneControl& c) { SetFocus(c.parent); }},
        {"trackbar disabled", TRACKBAR_CLASSA, TBS_VERT, 40, 150, enable(FALSE), enable(TRUE)},
        {"up-down disabled", UPDOWN_CLASSA, 0, 16, 24, enable(FALSE), enable(TRUE)},
        {"status text", STATUSCLASSNAMEA, 0, 0, 0, text(0, "Prêt"), text(0, "")},
        {"status pop-out", STATUSCLASSNAMEA, 0, 0, 0, text(SBT_POPOUT, ""), text(0, "")},
        {"status without borders", STATUSCLASSNAMEA, 0, 0, 0, text(SBT_NOBORDERS, ""), text(0, "")},
        {"status simple", STATUSCLASSNAMEA, 0, 0, 0, send(SB_SIMPLE, TRUE, 0), send(SB_SIMPLE, FALSE, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(k.cls, k.style, "", k.w, k.h);
        // Comparing the class names as std::string compares their characters; comparing the const
        // char pointers would only compare addresses.
        std::string cls = k.cls;
        if (cls == WC_SCROLLBARA) SendMessageA(c.control, SBM_SETPOS, 40, TRUE);
        if (cls == TRACKBAR_CLASSA) {
            SendMessageA(c.control, TBM_SETPOS, TRUE, 40);
            SendMessageA(c.control, TBM_SETTICFREQ, 20, 0);
        }
        // The numbers are the right edges of the parts, and -1 runs the last part to the end of
        // the bar. Part 1 gets a text so that simple mode has part contents to replace.
        if (cls == STATUSCLASSNAMEA) {
            int edges[] = {100, 200, -1};
            SendMessageA(c.control, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
            SendMessageA(c.control, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("Partie"));
        }
        Picture before = picture(c);
        // Without this check an empty capture would equal the empty one after restore, and that
        // comparison would prove nothing.
        ASSERT_FALSE(before.px.empty());
        k.change(c);
        EXPECT_FALSE(picture(c) == before) << "the picture did not follow the change";
        k.restore(c);
        EXPECT_TRUE(picture(c) == before) << "the same state gives another picture";
    }
}

// The scroll bar's thumb is drawn where the control grabs it: its first and
// last drawn pixels start a drag, the pixels just beside it page. The thumb
// is found as what disappears when both arrows are disabled.
TEST(FaceBars, ScrollThumbIsGrabbedWhereItIsDrawn) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        DWORD style;
        int w, h;
        int max, page, pos;
    };
    const Case cases[] = {
        {"horizontal", SBS_HORZ, 200, 16, 100, 0, 40},
        {"horizontal with a page", SBS_HORZ, 240, 20, 100, 25, 30},
        {"vertical", SBS_VERT, 18, 150, 10, 0, 3},
        {"vertical with a page", SBS_VERT, 16, 200, 1000, 300, 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(WC_SCROLLBARA, k.style, "", k.w, k.h);
        bool vert = k.style & SBS_VERT;
        // Range, page and position go in with one message, so the position is not limited by an
        // older range or page on the way.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, k.max, static_cast<UINT>(k.page), k.pos, 0};
        SendMessageA(c.control, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
        Picture with = picture(c);
        // Disabling both arrows takes the thumb away but also greys the arrows, so both ends of
        // the bar differ as well. That is why the scan below leaves out the arrow squares.
        SendMessageA(c.control, SBM_ENABLE_ARROWS, ESB_DISABLE_BOTH, 0);
        Picture without = picture(c);
        // The presses and clicks below need a live bar, which a bar with both arrows disabled is
        // not.
        SendMessageA(c.control, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
        ASSERT_FALSE(with.px.empty());
        ASSERT_FALSE(without.px.empty());
        // Along the bar's middle line, between the arrows (squares of the
        // bar's thickness).
        int len = vert ? k.h : k.w, thick = vert ? k.w : k.h, mid = thick / 2;
        auto px = [&](const Picture& p, int at) { return vert ? p.at(mid, at) : p.at(at, mid); };
        int first = -1, last = -1;
        // For the 200 by 16 bar this looks at pixels 16 to 183 along the row y = 8.
        for (int at = thick; at < len - thick; ++at)
            if (px(with, at) != px(without, at)) {
                if (first < 0) first = at;
                last = at;
            }
        // Besides finding the thumb (first stays -1 without one), this and the next check demand
        // at least one free track pixel on each side. The clicks at first - 1 and last + 1 then
        // land on the track and not on an arrow. For the 200 by 16 bar, first must be at least 17
        // and last at most 182.
        ASSERT_GT(first, thick) << "the thumb is drawn";
        ASSERT_LT(last, len - thick - 1);
        // first and last alone would also fit two separate drawn pieces, so the pixels between
        // them have to differ too.
        for (int at = first; at <= last; ++at) EXPECT_NE(px(with, at), px(without, at)) << "one thumb at " << at;
        auto point = [&](int at) { return vert ? std::make_pair(mid, at) : std::make_pair(at, mid); };
        std::string scroll_code = vert ? "VSCROLL:" : "HSCROLL:";
        auto code = [&](int n) { return scroll_code + std::to_string(n); };
        // A drag of one pixel is enough to tell the thumb from the track, where a press would
        // report paging instead. The parent does not set a new position, so after the release the
        // thumb is back in place and both the second press and the page clicks can use the same
        // coordinates.
        for (int at : {first, last}) {
            notes().clear();
            auto [x, y] = point(at);
            press(c.control, x, y);
            auto [mx, my] = point(at + 1);
            move(c.control, mx, my);
            release(c.control, mx, my);
            EXPECT_EQ(notes(), (std::vector<std::string>{code(SB_THUMBTRACK), code(SB_THUMBPOSITION), code(SB_ENDSCROLL)}))
                << "pressed at " << at;
        }
        notes().clear();
        auto [bx, by] = point(first - 1);
        click(c.control, bx, by);
        auto [ax, ay] = point(last + 1);
        click(c.control, ax, ay);
        // Each click gives two codes, the page step from the press and the end of scrolling from
        // the release. The order shows that the pixel before the thumb pages up and the one after
        // it pages down.
        EXPECT_EQ(notes(), (std::vector<std::string>{code(SB_PAGEUP), code(SB_ENDSCROLL), code(SB_PAGEDOWN), code(SB_ENDSCROLL)}));
    }
}

// While the thumb is dragged it is drawn at the tracking position: where a
// bar at that position has it.
TEST(FaceBars, DraggedThumbIsDrawnAtTheTrackingPosition) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_SCROLLBARA, SBS_HORZ, "", 200, 16);
    SendMessageA(c.control, SBM_SETRANGE, 0, 100);
    Picture still = picture(c);
    // Arrows of 16 pixels and a thumb of 16 at the start of the track.
    press(c.control, 20, 8);
    // The pointer moves 80 pixels from where it took hold of the thumb. The track is 200 - 2 * 16
    // = 168 pixels long, which leaves the 16-pixel thumb 152 pixels of travel, and 80 * 100 / 152
    // = 52.6 rounds to the 53 expected below.
    move(c.control, 100, 8);
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    SendMessageA(c.control, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    ASSERT_EQ(si.nTrackPos, 53);
    // This has to be taken before the release, because the tracking position is drawn only while
    // the button is held.
    Picture dragged = picture(c);
    release(c.control, 100, 8);
    EXPECT_TRUE(picture(c) == still) << "the parent did not move it: back where it was";
    SendMessageA(c.control, SBM_SETPOS, 53, TRUE);
    Picture there = picture(c);
    // The dragged thumb covers the same pixels as the thumb at 53 (its
    // colours may show it pressed).
    std::vector<POINT> moved = changed(still, dragged), set = changed(still, there);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.size(), set.size());
    // The shorter length bounds the loop, so a size mismatch is reported above without reading
    // past the end of a list.
    for (size_t i = 0; i < std::min(moved.size(), set.size()); ++i) {
        EXPECT_EQ(moved[i].x, set[i].x);
        EXPECT_EQ(moved[i].y, set[i].y);
    }
}

// A disabled arrow is drawn greyed in its own square and does nothing; a bar
// with both arrows disabled (EnableScrollBar on the control) has no thumb
// and does not scroll.
TEST(FaceBars, DisabledArrowsAreGreyAndDead) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_SCROLLBARA, SBS_HORZ, "", 200, 16);
    SendMessageA(c.control, SBM_SETRANGE, 0, 100);
    SendMessageA(c.control, SBM_SETPOS, 50, TRUE);
    Picture enabled = picture(c);
    SendMessageA(c.control, SBM_ENABLE_ARROWS, ESB_DISABLE_LEFT, 0);
    std::vector<POINT> grey = changed(enabled, picture(c));
    EXPECT_FALSE(grey.empty());
    EXPECT_EQ(outside(grey, RECT{0, 0, 16, 16}), 0) << "only the left arrow changes";
    notes().clear();
    // The first click hits the disabled left arrow and the second the right one, which still
    // works. The two codes expected must therefore both come from the second click.
    click(c.control, 5, 8);
    click(c.control, 195, 8);
    EXPECT_EQ(notes(), (std::vector<std::string>{hs(SB_LINEDOWN), hs(SB_ENDSCROLL)}));

    EXPECT_TRUE(EnableScrollBar(c.control, SB_CTL, ESB_DISABLE_BOTH));
    notes().clear();
    // These points hit the left arrow, the track, the place where the thumb at 50 was drawn
    // (pixels 92 to 107), the track again and the right arrow.
    for (int x : {5, 40, 100, 150, 195}) click(c.control, x, 8);
    EXPECT_TRUE(notes().empty());
    EXPECT_TRUE(EnableScrollBar(c.control, SB_CTL, ESB_ENABLE_BOTH));
    // Equal to the first picture, so the position of 50 survived the time with both arrows
    // disabled.
    EXPECT_TRUE(picture(c) == enabled);
}

// A part held down by the mouse shows pressed, inside the rectangle the
// control hit-tests it with, until the button is released.
TEST(FaceBars, PressedPartShowsUntilReleased) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        int w, h;
        int x, y;    // where the button goes down
        RECT part;   // the part it hits
    };
    // The up-down cases press right at the dividing line: in a control 24 pixels high, row 11 is
    // the last of the upper half and row 12 the first of the lower one. Across 32 pixels, columns
    // 15 and 16 do the same for left and right.
    const Case cases[] = {
        {"scroll left arrow", WC_SCROLLBARA, SBS_HORZ, 200, 16, 5, 8, {0, 0, 16, 16}},
        {"scroll right arrow", WC_SCROLLBARA, SBS_HORZ, 200, 16, 190, 8, {184, 0, 200, 16}},
        // Range 0-100 at 40: the thumb covers 76-91 of a 168-pixel track.
        {"scroll page right", WC_SCROLLBARA, SBS_HORZ, 200, 16, 150, 8, {92, 0, 184, 16}},
        {"scroll page left", WC_SCROLLBARA, SBS_HORZ, 200, 16, 30, 8, {16, 0, 76, 16}},
        {"scroll down arrow", WC_SCROLLBARA, SBS_VERT, 16, 150, 8, 140, {0, 134, 16, 150}},
        {"up-down upper half", UPDOWN_CLASSA, 0, 16, 24, 8, 11, {0, 0, 16, 12}},
        {"up-down lower half", UPDOWN_CLASSA, 0, 16, 24, 8, 12, {0, 12, 16, 24}},
        {"horizontal up-down right half", UPDOWN_CLASSA, UDS_HORZ, 32, 16, 16, 8, {16, 0, 32, 16}},
        {"horizontal up-down left half", UPDOWN_CLASSA, UDS_HORZ, 32, 16, 15, 8, {0, 0, 16, 16}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(k.cls, k.style, "", k.w, k.h);
        // The page cases depend on this position: the thumb starts at 16 + 40 * 152 / 100 = 76,
        // rounded down. Changing it moves the edges of the parts listed above.
        if (k.cls == std::string(WC_SCROLLBARA)) SendMessageA(c.control, SBM_SETPOS, 40, TRUE);
        Picture up = picture(c);
        press(c.control, k.x, k.y);
        // Taken while the button is still down; the release below ends the pressed look.
        std::vector<POINT> down = changed(up, picture(c));
        EXPECT_FALSE(down.empty()) << "nothing shows pressed";
        EXPECT_EQ(outside(down, k.part), 0) << "pressed outside the part that was hit";
        release(c.control, k.x, k.y);
        // This holds for the arrows and page areas too because the parent answers the scroll codes
        // without moving the thumb.
        EXPECT_TRUE(picture(c) == up);
    }
}

// The trackbar's thumb is drawn at TBM_GETTHUMBRECT, its channel inside
// TBM_GETCHANNELRECT, and the ticks at the thumb's centre for their values;
// a click on the thumb drawn for a value moves to that value.
TEST(FaceBars, TrackThumbAndTicksAreWhereTheControlHasThem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        DWORD style;
        int w, h;
    };
    const Case cases[] = {
        {"ticks below", TBS_AUTOTICKS, 200, 30},
        {"ticks above", TBS_AUTOTICKS | TBS_TOP, 272, 22},
        {"ticks on both sides", TBS_AUTOTICKS | TBS_BOTH, 180, 40},
        {"only the end ticks", TBS_HORZ, 200, 30},
        {"no ticks", TBS_NOTICKS, 200, 24},
        {"vertical", TBS_VERT | TBS_AUTOTICKS, 34, 160},
        {"vertical, ticks left", TBS_VERT | TBS_LEFT | TBS_AUTOTICKS, 34, 160},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(TRACKBAR_CLASSA, k.style, "", k.w, k.h);
        HWND tb = c.control;
        bool vert = k.style & TBS_VERT;
        SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 20));
        SendMessageA(tb, TBM_SETTICFREQ, 5, 0);
        // Where the thumb's centre is for each value.
        std::vector<int> centre;
        // The control itself is asked for the centres, so the test does not repeat its layout
        // arithmetic. This has to run before the position is set to 7, since it leaves the thumb
        // at 20.
        for (int v = 0; v <= 20; ++v) {
            SendMessageA(tb, TBM_SETPOS, TRUE, v);
            RECT t = thumb_rect(tb);
            // The right and bottom edges are exclusive, so the last pixel is one less. A thumb
            // from 10 to 21 covers 10 to 20 and has its centre at 15.
            centre.push_back(vert ? (t.top + t.bottom - 1) / 2 : (t.left + t.right - 1) / 2);
        }
        // With ticks at multiples of 5, a thumb at 7 is not centred on a tick.
        SendMessageA(tb, TBM_SETPOS, TRUE, 7);
        RECT thumb = thumb_rect(tb), channel{};
        SendMessageA(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        Picture p = picture(c);
        ASSERT_FALSE(p.px.empty());
        // The top left pixel stands for the background, so this works only while the control draws
        // nothing in that corner.
        uint32_t bg = p.at(0, 0);
        // Starting values that no pixel can have: if nothing of the thumb is found, both
        // comparisons below fail.
        int thumb_lo = 1 << 30, thumb_hi = -1;
        std::set<int> tick_lines;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                if (p.at(x, y) == bg) continue;
                POINT pt{x, y};
                int along = vert ? y : x;
                if (PtInRect(&thumb, pt)) {
                    // The channel runs behind the thumb, so its pixels are left out inside the
                    // thumb's rectangle as well as outside it. What remains belongs either to the
                    // thumb or to the ticks.
                    if (PtInRect(&channel, pt)) continue;
                    thumb_lo = std::min(thumb_lo, along);
                    thumb_hi = std::max(thumb_hi, along);
                } else if (!PtInRect(&channel, pt)) {
                    // Only the place along the bar is kept, so the many pixels of one tick, or a
                    // pair of ticks on both sides, count as one line.
                    tick_lines.insert(along);
                }
            }
        // The thumb fills its rectangle along the bar.
        EXPECT_EQ(thumb_lo, vert ? thumb.top : thumb.left);
        EXPECT_EQ(thumb_hi, (vert ? thumb.bottom : thumb.right) - 1);
        // Stays empty for TBS_NOTICKS. The ticks at both ends are expected without TBS_AUTOTICKS
        // too; that style adds those in between, here every 5 values.
        std::set<int> expected;
        if (!(k.style & TBS_NOTICKS)) {
            expected = {centre[0], centre[20]};
            if (k.style & TBS_AUTOTICKS) expected = {centre[0], centre[5], centre[10], centre[15], centre[20]};
        }
        EXPECT_EQ(tick_lines, expected) << "drawn outside the thumb and channel: ticks only";
        for (int v : {3, 12, 20}) {
            int at = centre[static_cast<size_t>(v)];
            // The thumb moves only along the bar, so the middle of its rectangle at 7 serves for
            // the clicks at the other values as well.
            int across = vert ? (thumb.left + thumb.right) / 2 : (thumb.top + thumb.bottom) / 2;
            click(tb, vert ? across : at, vert ? at : across);
            EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), v);
        }
    }
}

// Each part's text is drawn inside SB_GETRECT of that part, whatever its
// borders; in simple mode the text goes over the whole bar.
TEST(FaceBars, StatusTextIsDrawnInsideItsPart) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        WPARAM part;
        UINT kind;
    };
    const Case cases[] = {{0, 0}, {1, SBT_POPOUT}, {2, SBT_NOBORDERS}, {3, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE("part " + std::to_string(k.part) + " kind " + std::to_string(k.kind));
        OneControl c(STATUSCLASSNAMEA, SBARS_SIZEGRIP, "");
        int edges[] = {80, 170, 260, -1};
        SendMessageA(c.control, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
        // Taken with the part's normal borders. The message below can change the border kind
        // together with the text, so the difference may hold border pixels too.
        Picture empty = picture(c);
        SendMessageA(c.control, SB_SETTEXTA, k.part | k.kind, reinterpret_cast<LPARAM>("Zoom 400 %"));
        std::vector<POINT> drawn = changed(empty, picture(c));
        RECT r{};
        ASSERT_TRUE(SendMessageA(c.control, SB_GETRECT, k.part, reinterpret_cast<LPARAM>(&r)));
        EXPECT_EQ(outside(drawn, r), 0);
        RECT inner = r;
        // Negative amounts shrink the rectangle by 2 pixels on each side, which keeps the changed
        // borders out of the count. With 100 changed pixels and 30 of them outside the inner
        // rectangle, 70 count as text.
        InflateRect(&inner, -2, -2);
        int text_pixels = static_cast<int>(drawn.size()) - outside(drawn, inner);
        EXPECT_GT(text_pixels, 20) << "the text is drawn";
    }
    OneControl c(STATUSCLASSNAMEA, 0, "");
    int edges[] = {40, -1};
    SendMessageA(c.control, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendMessageA(c.control, SB_SIMPLE, TRUE, 0);
    // Taken after the switch to simple mode, so the parts' vanished borders do not count as drawn
    // text.
    Picture empty = picture(c);
    SendMessageA(c.control, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("Ouvre un fichier existant"));
    std::vector<POINT> drawn = changed(empty, picture(c));
    ASSERT_FALSE(drawn.empty());
    int right = 0;
    for (POINT p : drawn) right = std::max(right, static_cast<int>(p.x));
    // Part 0 ends at 40, so text cut off at that edge could not reach past 60.
    EXPECT_GT(right, 60) << "simple mode runs over the parts' edges";
}

// The size grip sits in the bar's bottom right corner, and only there.
TEST(FaceBars, SizeGripIsInTheCorner) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl plain(STATUSCLASSNAMEA, 0, "");
    OneControl grip(STATUSCLASSNAMEA, SBARS_SIZEGRIP, "");
    Picture a = picture(plain), b = picture(grip);
    // changed() compares only pixel counts, and each picture finds its pixels by its own width, so
    // bars of different widths would be compared at shifted places.
    ASSERT_EQ(a.w, b.w);
    std::vector<POINT> d = changed(a, b);
    EXPECT_FALSE(d.empty());
    // The grip may use a square as wide as the bar is high: in a bar of 300 by 20 pixels, columns
    // 280 to 299.
    EXPECT_EQ(outside(d, RECT{b.w - b.h, 0, b.w, b.h}), 0);
}

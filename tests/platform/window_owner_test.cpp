// Top-level windows among themselves: owned windows stay above their owner
// whatever activates or raises it, and hide while it is minimised; the
// desktop window stands for the screen; the pointer's moves reach the window
// under it whether or not its top-level window is active, and a window that
// asked hears WM_MOUSELEAVE once the pointer has left it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Builds small groups of top-level windows, some owned by others, and checks how they stack, hide
// and share the pointer. make_top names each window, and z_order and the log report by those
// names, so expectations read as lists of words. Stacking, activation and the pointer's place
// carry over from one step to the next within a test, so the order of the steps matters.
HWND make_top(Scope& s, const char* title, HWND owner = nullptr, int x = 0) {
    register_class("WinOwnerTop");
    HWND w = CreateWindowExA(0, "WinOwnerTop", title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, 0, 100, 100,
                             owner, nullptr, nullptr, nullptr);
    name(w, title);
    s.tops.push_back(w);
    return w;
}

// The program's top-level windows from the top of the Z order down, by name.
std::vector<std::string> z_order() {
    std::vector<std::string> out;
    // A lambda can serve as the callback only if it captures nothing, so the vector travels
    // through the LPARAM.
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            std::string n = name_of(w);
            // Windows without a name were not made by the test and would upset the expected lists.
            if (n != "?") reinterpret_cast<std::vector<std::string>*>(data)->push_back(n);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

}  // namespace

TEST(WindowOwner, OwnedWindowsStayAboveTheirOwner) {
    // The owners form a chain, frame, then tools, then editor, so raising the frame must lift two
    // levels of owned windows and not just the nearest.
    Scope s;
    HWND frame = make_top(s, "frame");
    HWND tools = make_top(s, "tools", frame);
    HWND editor = make_top(s, "editor", tools);
    HWND other = make_top(s, "other");
    pump();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // Each step starts from the order the one before it left. The last shows this: activating
    // "tools" does not lift its owner, so "frame" stays at the bottom, where the step before had
    // sent it.
    const Step steps[] = {
        {"another window activated", [&] { SetActiveWindow(other); }, {"other", "editor", "tools", "frame"}},
        {"the owner activated", [&] { SetActiveWindow(frame); }, {"editor", "tools", "frame", "other"}},
        {"the other one raised", [&] { BringWindowToTop(other); }, {"other", "editor", "tools", "frame"}},
        {"the owner raised",
         [&] { SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
         {"editor", "tools", "frame", "other"}},
        // Owned windows already above their owner keep their places.
        {"the owner sent to the bottom",
         [&] { SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {"editor", "tools", "other", "frame"}},
        {"an owned window activated", [&] { SetActiveWindow(tools); }, {"editor", "tools", "other", "frame"}},
    };
    (void)editor;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(z_order(), step.expected);
    }
}

TEST(WindowOwner, OwnedWindowsHideWhileTheOwnerIsMinimised) {
    Scope s;
    HWND frame = make_top(s, "frame");
    HWND tools = make_top(s, "tools", frame);
    HWND editor = make_top(s, "editor", tools);
    HWND closed = make_top(s, "closed", frame);
    // Hidden by its own request before the owner is minimised, to tell it apart from the windows
    // that minimising hides.
    ShowWindow(closed, SW_HIDE);
    pump();
    log().clear();
    ShowWindow(frame, SW_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(tools));
    EXPECT_FALSE(IsWindowVisible(editor));
    for (const Record& r : log()) {
        if (r.message == WM_SHOWWINDOW && r.window == tools) {
            // The lParam tells a window that its owner caused the hiding; a plain ShowWindow call
            // on the window itself sends 0 there.
            EXPECT_EQ(r.lparam, SW_PARENTCLOSING);
        }
    }
    ShowWindow(frame, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(tools));
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_FALSE(IsWindowVisible(closed)) << "a window hidden before stays hidden";
    EXPECT_EQ(GetWindow(tools, GW_OWNER), frame);
}

TEST(WindowOwner, TheDesktopWindowIsTheScreen) {
    Scope s;
    HWND desktop = GetDesktopWindow();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(GetDesktopWindow(), desktop);
    RECT r;
    ASSERT_TRUE(GetWindowRect(desktop, &r));
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    // The desktop's rectangle has to lie within the screen but need not fill it.
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    // Centring on it puts a box in the middle of the screen.
    HWND splash = make_top(s, "splash", desktop, (r.left + r.right - 100) / 2);
    EXPECT_EQ(GetWindow(splash, GW_OWNER), nullptr) << "the desktop as parent gives no owner";
    RECT box;
    GetWindowRect(splash, &box);
    EXPECT_EQ(box.left - r.left, r.right - box.right);
    bool listed = false;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            if (w == GetDesktopWindow()) *reinterpret_cast<bool*>(data) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed));
    EXPECT_FALSE(listed) << "the desktop is no window of the program";
}

TEST(WindowOwner, MovesReachAWindowWhoseTopLevelIsNotActive) {
    Scope s;
    HWND image = make_top(s, "image");
    // Placed at x 200, clear of "image", which ends at 100. As an owned window it stands above its
    // owner and would otherwise cover the canvas.
    HWND tools = make_top(s, "tools", image, 200);
    register_class("WinOwnerChild");
    HWND canvas = CreateWindowExA(0, "WinOwnerChild", "canvas", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, image, nullptr,
                                  nullptr, nullptr);
    name(canvas, "canvas");
    // Makes the other top-level window active, so the move below has to find its target by
    // position alone.
    SetActiveWindow(tools);
    pump();
    ASSERT_EQ(GetActiveWindow(), tools);
    POINT at{10, 10};
    ClientToScreen(canvas, &at);
    log().clear();
    QlInjectMouse(WM_MOUSEMOVE, at.x, at.y, 0);
    pump();
    EXPECT_EQ(trace({WM_MOUSEMOVE}), (std::vector<std::string>{"canvas:MOUSEMOVE"}));
    EXPECT_EQ(GetActiveWindow(), tools) << "a move activates nothing";
}

TEST(WindowOwner, TrackMouseEventTellsOfTheLeaveOnce) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinOwnerChild");
    // "a" covers x from 0 to 40 and "b" from 50 to 90, so a move between them leaves one child
    // without leaving the top-level window.
    HWND a =
        CreateWindowExA(0, "WinOwnerChild", "a", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, top, nullptr, nullptr, nullptr);
    HWND b =
        CreateWindowExA(0, "WinOwnerChild", "b", WS_CHILD | WS_VISIBLE, 50, 0, 40, 40, top, nullptr, nullptr, nullptr);
    name(a, "a");
    name(b, "b");
    auto screen = [](HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return p;
    };
    // Pumping after each move lets its messages arrive before the next; the leave is only noticed
    // as the pointer's new place is handled.
    auto move_to = [](POINT p) {
        QlInjectMouse(WM_MOUSEMOVE, p.x, p.y, 0);
        pump();
    };
    move_to(screen(a, 5, 5));
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, a, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&track));
    // TME_QUERY asks for nothing new; it overwrites this record with the request in force.
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, a);
    EXPECT_EQ(query.dwFlags, TME_LEAVE);
    log().clear();
    move_to(screen(a, 20, 20));
    EXPECT_TRUE(trace({WM_MOUSELEAVE}).empty()) << "still inside";
    move_to(screen(b, 5, 5));
    move_to(screen(a, 5, 5));
    move_to(screen(b, 5, 5));
    // The pointer left "a" twice, but the first leave used up the request. A window that wants to
    // hear the next one has to ask again.
    EXPECT_EQ(trace({WM_MOUSELEAVE}), (std::vector<std::string>{"a:" + message_name(WM_MOUSELEAVE)}))
        << "once, then the request has ended";
    // Asked while the pointer is elsewhere: the leave comes at once.
    log().clear();
    // The pointer still rests on "b" from the last move, so "a" has already been left when it
    // asks.
    TrackMouseEvent(&track);
    pump();
    EXPECT_EQ(trace({WM_MOUSELEAVE}).size(), 1u);
    // Cancelled: nothing comes.
    move_to(screen(a, 5, 5));
    TrackMouseEvent(&track);
    // Cancelling names the same window and the same kind of request, with TME_CANCEL added.
    TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, a, 0};
    TrackMouseEvent(&cancel);
    log().clear();
    move_to(screen(b, 5, 5));
    EXPECT_TRUE(trace({WM_MOUSELEAVE}).empty());
    // The pointer leaving the program's windows ends it too.
    move_to(screen(a, 5, 5));
    TrackMouseEvent(&track);
    // Here the injected message stands for the pointer going outside the program altogether, so no
    // window lies under it and the coordinates are left at 0.
    QlInjectMouse(WM_MOUSELEAVE, 0, 0, 0);
    pump();
    // The log was last cleared in the cancelled case, which added no leave, so the one entry comes
    // from this step.
    EXPECT_EQ(trace({WM_MOUSELEAVE}).size(), 1u);
}

// The message queue: posting, filters, WM_QUIT, WM_PAINT merging and its
// place after posted messages, timers, and sends from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Visible by default, so creating it leaves work waiting. Tests pump once before they post or
// invalidate anything of their own.
HWND make_window(Scope& s, const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    register_class("WinQueueTop");
    HWND w = CreateWindowExA(0, "WinQueueTop", title, style, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    s.tops.push_back(w);
    return w;
}

// Takes everything waiting, returns what came, without dispatching.
std::vector<MSG> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
    std::vector<MSG> out;
    MSG m;
    // A null window with the range 0 to 0 lets everything through.
    while (PeekMessageA(&m, filter, first, last, PM_REMOVE)) {
        out.push_back(m);
        // PM_REMOVE does not take WM_PAINT away: it returns for as long as an update area exists.
        // Without validating, this loop would not end.
        if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    }
    return out;
}

}  // namespace

TEST(WindowQueue, PostedMessagesComeInOrderAndHonourFilters) {
    Scope s;
    HWND a = make_window(s, "a");
    HWND b = make_window(s, "b");
    // Clears what creation left behind, so the messages below are alone in the queue.
    pump();
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(b, WM_USER, 2, 0);
    PostMessageA(a, WM_USER + 5, 3, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 4, 0);
    MSG m;
    // Window filter, then range filter, then PM_NOREMOVE keeps it there.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // Both the 3 and the 4 fall in this range, and the 3 was posted first although its message
    // number is higher. The plain WM_USER carrying 1 lies below the range.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 10, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    std::vector<MSG> rest = drain();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].hwnd, a);
    EXPECT_EQ(rest[0].wParam, 1u);
    // A message posted to the thread has no window, so DispatchMessage would have nowhere to send
    // it.
    EXPECT_EQ(rest[1].hwnd, nullptr);
    EXPECT_EQ(rest[1].wParam, 4u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(WindowQueue, QuitComesAfterPostedMessages) {
    Scope s;
    HWND a = make_window(s, "a");
    pump();
    PostMessageA(a, WM_USER, 0, 0);
    // Leaves a quit request and not a place in the queue, so WM_USER + 1, posted afterwards, still
    // comes before WM_QUIT. The 7 arrives as its wParam.
    PostQuitMessage(7);
    PostMessageA(a, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 7u);
    // GetMessage answers -1 for a handle that is no window. That counts as true, so a loop testing
    // for non-zero would run on.
    EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x777)), 0, 0), -1);
}

TEST(WindowQueue, PaintRequestsMergeAndWaitForAnEmptyQueue) {
    Scope s;
    HWND a = make_window(s, "a");
    pump();
    log().clear();
    // The smallest rectangle around both is {10, 10, 60, 40}. One request is made before the post
    // and one after it, and neither changes the order seen.
    RECT r1{10, 10, 20, 20}, r2{50, 30, 60, 40};
    InvalidateRect(a, &r1, FALSE);
    PostMessageA(a, WM_USER, 0, 0);
    InvalidateRect(a, &r2, TRUE);
    RECT seen{};
    hooks().push_back([&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(m == WM_PAINT ? a : nullptr, &ps);
            // BeginPaint is what sends WM_ERASEBKGND, which is why the trace shows it after
            // WM_PAINT.
            seen = ps.rcPaint;
            EndPaint(a, &ps);
            return true;
        }
        return false;
    });
    pump();
    // One WM_PAINT after the posted message, for the union of both requests,
    // erasing because one of them asked.
    EXPECT_EQ(trace({WM_USER, WM_PAINT, WM_ERASEBKGND}),
              (std::vector<std::string>{"a:USER", "a:PAINT", "a:ERASEBKGND"}));
    EXPECT_EQ(seen.left, 10);
    EXPECT_EQ(seen.top, 10);
    EXPECT_EQ(seen.right, 60);
    EXPECT_EQ(seen.bottom, 40);
    // Validated: nothing more. Hidden windows are not painted; an update
    // outside the client area is empty.
    log().clear();
    RECT outside{500, 500, 600, 600};
    InvalidateRect(a, &outside, TRUE);
    // Hidden before the next request, so this one must gather no update area at all, as
    // GetUpdateRect confirms at the end.
    ShowWindow(a, SW_HIDE);
    InvalidateRect(a, nullptr, TRUE);
    pump();
    EXPECT_EQ(trace({WM_PAINT}), std::vector<std::string>{});
    RECT u;
    EXPECT_FALSE(GetUpdateRect(a, &u, FALSE));
}

TEST(WindowQueue, UpdateWindowPaintsNowParentsFirst) {
    Scope s;
    HWND top = make_window(s, "top");
    register_class("WinQueueChild");
    HWND child = CreateWindowExA(0, "WinQueueChild", "child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, top, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(child);
    pump();
    log().clear();
    InvalidateRect(top, nullptr, FALSE);  // no WS_CLIPCHILDREN: the child too
    // Paints at once without going through the queue, so the trace is complete before any pump.
    UpdateWindow(top);
    EXPECT_EQ(trace({WM_PAINT}), (std::vector<std::string>{"top:PAINT", "child:PAINT"}));
    log().clear();
    // Both windows were validated by that painting, so the queue has no WM_PAINT left to give.
    pump();
    EXPECT_EQ(trace({WM_PAINT}), std::vector<std::string>{});
}

TEST(WindowQueue, TimersComeLastAndStopWhenKilled) {
    Scope s;
    HWND a = make_window(s, "a");
    pump();
    // Static because a lambda used as a timer procedure cannot capture. It is emptied by hand, as
    // it keeps its contents if the test runs again in one process.
    static std::vector<UINT_PTR> proc_calls;
    proc_calls.clear();
    ASSERT_EQ(SetTimer(a, 5, 10, nullptr), 5u);
    UINT_PTR free_id = SetTimer(nullptr, 99, 10, [](HWND, UINT, UINT_PTR id, DWORD) { proc_calls.push_back(id); });
    ASSERT_NE(free_id, 0u);
    EXPECT_NE(free_id, 99u);  // a thread timer gets an id of its own
    // Well past the 10 ms period, so both timers are due before the other two messages are even
    // asked for.
    Sleep(30);
    PostMessageA(a, WM_USER, 0, 0);
    InvalidateRect(a, nullptr, FALSE);
    std::vector<UINT> order;
    for (int i = 0; i < 4; ++i) {
        MSG m;
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        order.push_back(m.message);
        // Dispatching matters for the order: an undispatched WM_PAINT would come again and keep
        // the timers waiting. For the thread timer it is also what runs the callback.
        DispatchMessageA(&m);
    }
    std::vector<UINT> want = {WM_USER, WM_PAINT, WM_TIMER, WM_TIMER};
    EXPECT_EQ(order, want);
    EXPECT_EQ(proc_calls, std::vector<UINT_PTR>{free_id});
    EXPECT_TRUE(KillTimer(a, 5));
    // The first call removed the timer, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(a, 5));
    EXPECT_TRUE(KillTimer(nullptr, free_id));
    // Waits longer than the period again, so a timer still running would show up.
    Sleep(30);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // A destroyed window's timers go with it.
    SetTimer(a, 6, 10, nullptr);
    DestroyWindow(a);
    Sleep(30);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(WindowQueue, SendFromAnotherThreadRunsOnTheWindowsThread) {
    Scope s;
    HWND a = make_window(s, "a");
    pump();
    DWORD ui = GetCurrentThreadId();
    std::atomic<DWORD> ran_on{0};
    // Captures locals by reference, so the hook may run only while this test is on the stack.
    hooks().push_back([&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (m != WM_USER) return false;
        ran_on = GetCurrentThreadId();
        *r = static_cast<LRESULT>(wp * 2);
        return true;
    });
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        // Blocks the worker until the window's thread has answered, so the post that follows
        // cannot overtake it.
        result = SendMessageA(a, WM_USER, 21, 0);
        PostMessageA(a, WM_USER + 1, 0, 0);
    });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));  // the send runs while waiting here
    // A sent message goes straight to the window procedure and is not handed out by GetMessage.
    // The first one returned is therefore the posted one.
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    // Joined before result is read, since the worker stores 21 * 2 = 42 after its send returns.
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(ran_on.load(), ui);
    // Another thread may not destroy the window, nor set a timer on it.
    bool destroyed = true;
    // Both variables start at the opposite of what is expected, so a call that did not store its
    // answer would fail. They need not be atomic, as the join comes before the reads.
    UINT_PTR timer = 1;
    std::thread other([&] {
        destroyed = DestroyWindow(a);
        timer = SetTimer(a, 1, 10, nullptr);
    });
    other.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(timer, 0u);
    EXPECT_TRUE(IsWindow(a));
}

TEST(WindowQueue, RegisteredMessagesAreSharedByName) {
    UINT a = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    EXPECT_GE(a, 0xC000u);
    // Names compare without regard to case, so the second spelling gives the same number.
    EXPECT_EQ(RegisterWindowMessageA("mswheel_rollmsg"), a);
    EXPECT_NE(RegisterWindowMessageA("other"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST(WindowQueue, WorkerThreadsHandUpdatesToTheWindowsThread) {
    Scope s;
    HWND a = make_window(s, "a");
    pump();
    log().clear();
    // A worker asks for a repaint and draws through a window DC; the UI
    // thread, waiting in GetMessage, wakes for the WM_PAINT.
    std::thread worker([&] {
        HDC dc = GetDC(a);
        RECT r{0, 0, 4, 4};
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(a, dc);
        // Lies clear of the 4 by 4 square drawn above, so the repaint does not cover the pixel
        // checked at the end.
        RECT part{10, 10, 20, 20};
        InvalidateRect(a, &part, FALSE);
    });
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    worker.join();
    // One other message may come ahead of the paint; it is taken and dropped. The second one must
    // be WM_PAINT.
    if (m.message != WM_PAINT) {
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(m.hwnd, a);
    DispatchMessageA(&m);
    RECT wr;
    GetWindowRect(a, &wr);
    std::vector<uint32_t> pic(static_cast<size_t>(wr.right - wr.left) * (wr.bottom - wr.top));
    ASSERT_TRUE(QlCaptureWindow(a, pic.data(), wr.right - wr.left, wr.bottom - wr.top));
    // The test counts on client pixel 0,0 being the first of the capture. Blue sits in the low
    // byte here, whereas RGB(0, 0, 255) puts it at 0xFF0000.
    EXPECT_EQ(pic[0] & 0xFFFFFF, 0x0000FFu);
}

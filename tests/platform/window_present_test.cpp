// Presenting what changed: drawing into a child, scrolling, showing, hiding
// and moving children present exactly the rectangles they changed, and the
// picture kept for the display always equals a whole compose of the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window_test_util.h"

using namespace wintest;

namespace {

// The outer size given to the top-level window, and also the size of the masks and captured
// pictures, which index a pixel as y * kTopWidth + x. Their origin is the corner of the whole
// window, not of its client area.
constexpr int kTopWidth = 320, kTopHeight = 240;

// Every rectangle presented since the last take, per top-level window.
struct Presents {
    // Kept in a function-local static because the hook is a plain function without a context
    // argument. Two Presents alive together would share the list and clear it under each other.
    static std::vector<std::pair<HWND, RECT>>& all() {
        static std::vector<std::pair<HWND, RECT>> a;
        return a;
    }
    static void hook(HWND w, const RECT* rects, int count) {
        for (int i = 0; i < count; ++i) all().emplace_back(w, rects[i]);
    }
    Presents() {
        // Emptied before the hook goes in, so nothing left by an earlier test is counted.
        all().clear();
        QlSetPresentHook(&hook);
    }
    ~Presents() {
        // Unhooked before the list is emptied, so no later present can refill it.
        QlSetPresentHook(nullptr);
        all().clear();
    }
};

// A set of pixels of the top-level window.
struct Mask {
    // One byte per pixel, 0 or 1, so two masks join with a plain OR and the values print as they
    // are.
    std::vector<uint8_t> on = std::vector<uint8_t>(static_cast<size_t>(kTopWidth) * kTopHeight, 0);
    void add(RECT r) {
        // Cuts the rectangle to the window, as children may hang over its edges; right and bottom
        // are exclusive. {-5, 0, 3, 1} sets x 0 to 2 of row 0, and an empty rectangle sets
        // nothing.
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, kTopHeight); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, kTopWidth); ++x)
                on[static_cast<size_t>(y) * kTopWidth + x] = 1;
    }
    // The first pixel where the two differ, as text; empty when they agree.
    std::string differs(const Mask& o) const {
        // Goes row by row, so the pixel named is the leftmost of the topmost differing row. The
        // text calls this mask the presented one and the argument the expected one, so keep that
        // order in calls.
        for (int y = 0; y < kTopHeight; ++y)
            for (int x = 0; x < kTopWidth; ++x)
                if (on[static_cast<size_t>(y) * kTopWidth + x] != o.on[static_cast<size_t>(y) * kTopWidth + x])
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") presented " +
                           std::to_string(on[static_cast<size_t>(y) * kTopWidth + x]) + ", expected " +
                           std::to_string(o.on[static_cast<size_t>(y) * kTopWidth + x]);
        return {};
    }
};

RECT intersect(RECT a, RECT b) {
    // Edges are half-open, so rectangles that merely touch share nothing: {0, 0, 10, 10} and {10,
    // 0, 20, 10} give left 10 and right 10, which becomes the zero rectangle below.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
    return r;
}

// A top-level window whose presents are watched: what they showed, and the
// picture kept for the display against a whole compose.
struct Watched {
    Scope scope;
    // Declared after scope and so destroyed before it: the hook is already gone when scope's
    // destructor runs.
    Presents presents;
    HWND top = nullptr;

    void settle() {
        // Messages first, flush second: the painting they cause is then part of what the flush
        // presents.
        pump();
        QlFlushWindows();
    }

    // Top-level window coordinates of a window's client rectangle, and of its
    // whole window rectangle; both cut to the top-level window's client area.
    RECT top_client() const {
        RECT wr, c;
        GetWindowRect(top, &wr);
        GetClientRect(top, &c);
        // The client origin in screen coordinates, less the window's corner, gives the thickness
        // of whatever lies left of and above the client area. A window at 10,10 with its client
        // origin at 14,52 gives 4,42.
        POINT o{0, 0};
        ClientToScreen(top, &o);
        return RECT{o.x - wr.left, o.y - wr.top, o.x - wr.left + c.right, o.y - wr.top + c.bottom};
    }
    // Takes r in the client or window coordinates of w, as the flag says, goes through the screen,
    // and ends relative to the corner of the top-level window, the same origin the masks use.
    RECT in_top(HWND w, RECT r, bool client) const {
        RECT wr, tr;
        GetWindowRect(top, &tr);
        if (client) {
            POINT o{0, 0};
            ClientToScreen(w, &o);
            OffsetRect(&r, o.x - tr.left, o.y - tr.top);
        } else {
            GetWindowRect(w, &wr);
            OffsetRect(&r, wr.left - tr.left, wr.top - tr.top);
        }
        // Cut to the top-level client area and not to the direct parent of w. A window nested
        // deeper needs a further cut, as caption_in_top makes.
        return intersect(r, top_client());
    }
    RECT whole_in_top(HWND w) const {
        RECT wr;
        GetWindowRect(w, &wr);
        // Given with its corner at 0,0, because in_top adds the window's own offset.
        return in_top(w, RECT{0, 0, wr.right - wr.left, wr.bottom - wr.top}, false);
    }
    RECT client_in_top(HWND w) const {
        RECT c;
        GetClientRect(w, &c);
        return in_top(w, c, true);
    }

    // Takes the recorded rectangles as it reads them: a second call sees just what was presented
    // since the first. It also checks that no other window was presented.
    Mask presented() const {
        Mask m;
        for (auto& [w, r] : Presents::all()) {
            EXPECT_EQ(w, top);
            m.add(r);
        }
        Presents::all().clear();
        return m;
    }

    // The picture for the display against a whole compose, pixel by pixel
    // (colours only: the menu bar's painter leaves its pixels opaque).
    std::string picture_differs() const {
        std::vector<uint32_t> shown(static_cast<size_t>(kTopWidth) * kTopHeight), whole(shown.size());
        // Failure comes back as text. Both pictures start as zeros, so comparing them after a
        // failed call could pass for agreement.
        if (!QlGetPresentedPicture(top, shown.data(), kTopWidth, kTopHeight)) return "no presented picture";
        if (!QlCaptureWindow(top, whole.data(), kTopWidth, kTopHeight)) return "no capture";
        // The XOR leaves the bits that differ and the mask drops the top byte, so 0xFF102030 and
        // 0x00102030 count as equal.
        for (size_t i = 0; i < shown.size(); ++i)
            if ((shown[i] ^ whole[i]) & 0xFFFFFF)
                return "pixel (" + std::to_string(i % kTopWidth) + ", " + std::to_string(i / kTopWidth) + ")";
        return {};
    }
};

// Three overlapping children of the top-level window that paint their updates
// in their own colours, the first with a window of its own inside.
struct Scene : Watched {
    HWND kids[3] = {};
    HWND inner = nullptr;
    COLORREF colours[3] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 220)};

    Scene() {
        register_class("PresentTop", 0, record_proc, 0,
                       reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
        register_class("PresentKid");
        // With CS_OWNDC the window keeps one DC for itself, which is what lets DrawKept leave it
        // unreleased.
        register_class("PresentOwnDc", CS_OWNDC);
        top = CreateWindowExA(0, "PresentTop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, kTopWidth, kTopHeight,
                              nullptr, nullptr, nullptr, nullptr);
        scope.tops.push_back(top);
        // In client coordinates of the top-level window. The first two share {60, 50, 110, 90} and
        // the last two {150, 50, 200, 150}; the first and third do not touch.
        const RECT places[3] = {{10, 10, 110, 90}, {60, 50, 200, 150}, {150, 20, 290, 180}};
        for (int i = 0; i < 3; ++i)
            kids[i] = CreateWindowExA(0, i == 2 ? "PresentOwnDc" : "PresentKid", "kid", WS_CHILD | WS_VISIBLE,
                                      places[i].left, places[i].top, places[i].right - places[i].left,
                                      places[i].bottom - places[i].top, top, nullptr, nullptr, nullptr);
        // A window inside the first child: its pixels stay when the child scrolls.
        inner = CreateWindowExA(0, "PresentKid", "inner", WS_CHILD | WS_VISIBLE, 30, 20, 25, 20, kids[0], nullptr,
                                nullptr, nullptr);
        // The hook holds this, so a Scene must not be copied or moved while the hook is in place.
        // It goes in before settle, so the first paint already uses these colours; the inner
        // window matches none of the kids and falls through.
        hooks().push_back([this](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m != WM_PAINT) return false;
            for (int i = 0; i < 3; ++i) {
                if (w != kids[i]) continue;
                // Rows of changing shades, so that pixels moved a row too far show.
                PAINTSTRUCT ps;
                // BeginPaint validates the update area as well as naming it. Without it WM_PAINT
                // would keep coming.
                HDC dc = BeginPaint(w, &ps);
                for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y) {
                    RECT row{ps.rcPaint.left, y, ps.rcPaint.right, y + 1};
                    // The XOR changes the low byte, which is red in a COLORREF: row 0 keeps the
                    // plain colour, row 1 takes 37, row 7 takes 259 & 0xFF = 3. As 37 is odd, no
                    // shade comes back within 256 rows.
                    HBRUSH b = CreateSolidBrush(colours[i] ^ static_cast<COLORREF>((y * 37) & 0xFF));
                    FillRect(dc, &row, b);
                    DeleteObject(b);
                }
                EndPaint(w, &ps);
                return true;
            }
            return false;
        });
        // Creating and first painting the windows presents them too. Settling and then clearing
        // leaves the list empty for the change under test.
        settle();
        Presents::all().clear();
    }
};

// The operations, each returning what it changes in top-level coordinates.
enum Op { Draw, DrawKept, Scroll, ShowHide, Move, Raise, kOps };

// A small generator whose numbers depend on the seed alone, so a run can be repeated. The
// arithmetic wraps at 32 bits by design of unsigned types.
struct Lcg {
    uint32_t s;
    int next(int n) {
        s = s * 1103515245u + 12345u;
        // Uses the upper half of the state, since the low bits of such a generator repeat quickly.
        // The result is 0 to n - 1, and n must be above zero.
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    }
};

// Carries out one operation and works out, from window geometry alone, which pixels it should
// present. Nothing is settled here: the caller does that before comparing. Parts covered by a
// sibling are still expected, and what receives a description for the failure text.
Mask apply(Scene& sc, Op op, int kid, Lcg& rnd, std::string& what) {
    Mask expect;
    HWND w = sc.kids[kid];
    // Read before the operation, because ShowHide turns it round. A hidden child is expected to
    // present nothing, except when it is being shown.
    bool shown = IsWindowVisible(w) != FALSE;
    what = "kid " + std::to_string(kid) + ": ";
    switch (op) {
    case Draw:
    case DrawKept: {
        // Left and top run from -10 to 109 and the sides from 1 to 48, so the rectangle may lie
        // partly or wholly outside the child. Braces evaluate left to right: with seed 7 the first
        // next(120) is 12, so left is 2.
        RECT r{rnd.next(120) - 10, rnd.next(120) - 10, 0, 0};
        r.right = r.left + 1 + rnd.next(48);
        r.bottom = r.top + 1 + rnd.next(48);
        what += "draw " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
                std::to_string(r.bottom);
        HDC dc = GetDC(w);
        HBRUSH b = CreateSolidBrush(RGB(rnd.next(256), rnd.next(256), rnd.next(256)));
        FillRect(dc, &r, b);
        DeleteObject(b);
        // A kept DC (the third child's own) is presented without being released.
        if (op == Draw || w != sc.kids[2]) ReleaseDC(w, dc);
        RECT c;
        GetClientRect(w, &c);
        // Drawing is cut to the child's client area first, then to the top-level one. If nothing
        // remains, the empty rectangle adds no pixel.
        if (shown) expect.add(sc.in_top(w, intersect(r, c), true));
        break;
    }
    case Scroll: {
        // Along one axis too: the strip a scroll uncovers is then all that is painted again.
        int dx = rnd.next(41) - 20, dy = rnd.next(41) - 20;
        // One time in three an axis is set to zero. The inner conditional names the variable
        // itself, so the assignment goes to dx or to dy.
        if (rnd.next(3) == 0) (rnd.next(2) ? dx : dy) = 0;
        what += "scroll " + std::to_string(dx) + "," + std::to_string(dy);
        // Null rectangles mean the whole client area, and SW_INVALIDATE leaves the uncovered part
        // to a later WM_PAINT. Without SW_SCROLLCHILDREN the inner window stays where it is.
        ScrollWindowEx(w, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
        // The moved pixels and the repainted strip together cover the client area, so all of it is
        // expected. A scroll by 0,0 changes nothing.
        if (shown && (dx || dy)) expect.add(sc.client_in_top(w));
        break;
    }
    case ShowHide:
        what += shown ? "hide" : "show";
        expect.add(sc.whole_in_top(w));
        // SW_SHOWNA shows the child without activating it, so activation adds no change of its
        // own.
        ShowWindow(w, shown ? SW_HIDE : SW_SHOWNA);
        break;
    case Move: {
        // Must be read before MoveWindow: the place left behind has to be presented as well as the
        // new one.
        RECT before = sc.whole_in_top(w);
        // x runs from -40 to 259 and cx from 20 to 169, so a child may hang over an edge or
        // vanish: x -40 with cx 20 ends at -20 and adds no pixel.
        int x = rnd.next(300) - 40, y = rnd.next(220) - 40, cx = 20 + rnd.next(150), cy = 20 + rnd.next(120);
        what += "move to " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" +
                std::to_string(cy);
        MoveWindow(w, x, y, cx, cy, TRUE);
        if (shown) {
            expect.add(before);
            expect.add(sc.whole_in_top(w));
        }
        break;
    }
    case Raise:
        what += "raise";
        // SWP_NOMOVE and SWP_NOSIZE make the four zeros ignored, so just the stacking order
        // changes.
        SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (shown) expect.add(sc.whole_in_top(w));
        break;
    default: break;
    }
    return expect;
}

}  // namespace

TEST(WindowPresent, EachChangePresentsWhatItChanged) {
    struct Case {
        const char* name;
        Op op;
        int kid;
    };
    const Case cases[] = {
        {"drawing into a child through a released DC", Draw, 0},
        {"drawing through a kept DC without releasing it", DrawKept, 2},
        {"scrolling a child under another", Scroll, 2},
        {"scrolling a child over the others", Scroll, 1},
        {"hiding a child", ShowHide, 1},
        {"a child moved over another", Move, 0},
        {"a child brought above the others", Raise, 0},
    };
    for (const Case& c : cases) {
        // A scene for each case, so no change carries over into the next.
        SCOPED_TRACE(c.name);
        Scene sc;
        // The case named as scrolling over the others needs this child on top first. The settle
        // and clear that follow keep the raise out of the result.
        if (c.op == Scroll && c.kid == 1) SetWindowPos(sc.kids[1], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        sc.settle();
        Presents::all().clear();
        Lcg rnd{7};
        std::string what;
        Mask expect = apply(sc, c.op, c.kid, rnd, what);
        sc.settle();
        SCOPED_TRACE(what);
        // Two separate checks: the first finds too much or too little presented, the second finds
        // a kept picture that has gone stale or wrong.
        EXPECT_EQ(sc.presented().differs(expect), "");
        EXPECT_EQ(sc.picture_differs(), "");
    }
}

TEST(WindowPresent, RandomSequencesKeepThePictureEqualToAWholeCompose) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scene sc;
        Lcg rnd{seed};
        for (int step = 0; step < 80; ++step) {
            // kOps stands last in the enum and so equals the number of operations, 6; the draw
            // gives Draw to Raise.
            Op op = static_cast<Op>(rnd.next(kOps));
            int kid = rnd.next(3);
            std::string what;
            Mask expect = apply(sc, op, kid, rnd, what);
            // Sometimes two changes before one present: the union is shown.
            if (rnd.next(3) == 0) {
                std::string second;
                // Applied without settling in between, so its expectation is measured on the
                // windows as the first change left them.
                Mask more = apply(sc, static_cast<Op>(rnd.next(kOps)), rnd.next(3), rnd, second);
                for (size_t i = 0; i < expect.on.size(); ++i) expect.on[i] |= more.on[i];
                what += "; " + second;
            }
            sc.settle();
            SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
            std::string diff = sc.presented().differs(expect);
            // Stops at the first bad step, since later steps build on the same windows and would
            // only repeat the error.
            ASSERT_EQ(diff, "");
            ASSERT_EQ(sc.picture_differs(), "");
        }
    }
}

TEST(WindowPresent, ResizingTheTopLevelWindowComposesItWhole) {
    Scene sc;
    // Same corner, smaller size: 280 by 210.
    MoveWindow(sc.top, 10, 10, kTopWidth - 40, kTopHeight - 30, TRUE);
    sc.settle();
    Mask whole;
    // The whole window rectangle, frame included, so it is not passed through in_top, which would
    // cut it to the client area.
    whole.add(RECT{0, 0, kTopWidth - 40, kTopHeight - 30});
    EXPECT_EQ(sc.presented().differs(whole), "");
    // Merely moved, it presents nothing.
    MoveWindow(sc.top, 40, 30, kTopWidth - 40, kTopHeight - 30, TRUE);
    sc.settle();
    // The check before the move emptied the list, so an empty mask here means the move alone
    // presented nothing.
    EXPECT_EQ(sc.presented().differs(Mask{}), "");
}

namespace {

HWND g_mdi_client = nullptr;
LRESULT CALLBACK mdi_frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // DefFrameProc needs the MDI client's handle with each message. It is read from the global at
    // every call, so the scene can set it once the client exists.
    return DefFrameProcA(w, g_mdi_client, m, wp, lp);
}

// An MDI frame with a menu bar, a tool strip above its MDI client and a
// status strip below it, and two overlapping children with captions.
struct MdiScene : Watched {
    HWND client = nullptr;
    HWND tools = nullptr, status = nullptr;
    HWND kids[2] = {};

    MdiScene() {
        WNDCLASSA wc{};
        // Window classes outlive a scene, and one scene is built per case, so the class is
        // registered just the first time.
        if (!GetClassInfoA(nullptr, "PresentFrame", &wc)) {
            wc.lpfnWndProc = mdi_frame_proc;
            wc.lpszClassName = "PresentFrame";
            RegisterClassA(&wc);
        }
        register_class("PresentStrip", 0, record_proc, 0,
                       reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
        register_class("PresentMdiKid", 0, record_mdi_child_proc, 0,
                       reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Fichier");
        top = CreateWindowExA(0, "PresentFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, kTopWidth,
                              kTopHeight, nullptr, bar, nullptr, nullptr);
        scope.tops.push_back(top);
        // Measured after the frame has its menu bar, since the bar takes room from the client
        // area. The strips take 24 above and 20 below, hence the c.bottom - 44 left for the MDI
        // client.
        RECT c;
        GetClientRect(top, &c);
        tools = CreateWindowExA(0, "PresentStrip", "tools", WS_CHILD | WS_VISIBLE, 0, 0, c.right, 24, top, nullptr,
                                nullptr, nullptr);
        status = CreateWindowExA(0, "PresentStrip", "status", WS_CHILD | WS_VISIBLE, 0, c.bottom - 20, c.right, 20, top,
                                 nullptr, nullptr, nullptr);
        // No window menu to list the children in; their ids count up from 50000.
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", "client", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                                 24, c.right, c.bottom - 44, top, nullptr, nullptr, &ccs);
        g_mdi_client = client;
        // In the MDI client's coordinates; the two share {60, 40, 170, 110}. The second is created
        // last and so starts as the active one.
        const RECT places[2] = {{10, 10, 170, 110}, {60, 40, 220, 140}};
        const char* titles[2] = {"une image", "une autre image"};
        for (int i = 0; i < 2; ++i) {
            MDICREATESTRUCTA mcs{"PresentMdiKid",
                                 titles[i],
                                 nullptr,
                                 places[i].left,
                                 places[i].top,
                                 places[i].right - places[i].left,
                                 places[i].bottom - places[i].top,
                                 WS_OVERLAPPEDWINDOW,
                                 0};
            kids[i] = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        }
        settle();
        Presents::all().clear();
    }

    // The caption bar of a child in top-level coordinates, cut to the MDI
    // client's client area.
    RECT caption_in_top(HWND kid) const {
        int b = GetSystemMetrics(SM_CXFRAME);
        RECT wr;
        GetWindowRect(kid, &wr);
        // The bar lies inside the sizing border. With a border of 4, a caption of 18 and a child
        // 160 wide it is {4, 4, 156, 22}.
        RECT bar{b, b, wr.right - wr.left - b, b + GetSystemMetrics(SM_CYCAPTION)};
        return intersect(in_top(kid, bar, false), client_in_top(client));
    }
    RECT menu_bar_in_top() const {
        RECT tc = top_client();
        // Everything above the client area across the full width, not the menu bar alone. It lies
        // outside the client area, so in_top would cut it away.
        return RECT{0, 0, kTopWidth, tc.top};
    }
};

}  // namespace

// Changes of what the layer draws around MDI children present the parts
// they change, never the whole frame.
TEST(WindowPresent, NonClientChangesPresentWhatTheyChanged) {
    struct Case {
        const char* name;
        // Does the change; returns what it should present.
        std::function<Mask(MdiScene&)> change;
    };
    const Case cases[] = {
        {"a child's title set",
         [](MdiScene& sc) {
             SetWindowTextA(sc.kids[0], "une image renommée");
             Mask m;
             m.add(sc.caption_in_top(sc.kids[0]));
             return m;
         }},
        {"the other child activated: both captions change colour, it comes to the front",
         [](MdiScene& sc) {
             // Measured before the activation. Neither child moves, but the one coming forward may
             // uncover any part of itself, so its whole rectangle counts, against the caption
             // alone for the other.
             Mask m;
             m.add(sc.caption_in_top(sc.kids[1]));
             m.add(sc.whole_in_top(sc.kids[0]));
             SendMessageA(sc.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(sc.kids[0]), 0);
             return m;
         }},
        {"a child maximised: the MDI client's inside and the frame's bar, not the tool and status strips",
         [](MdiScene& sc) {
             ShowWindow(sc.kids[1], SW_MAXIMIZE);
             Mask m;
             m.add(sc.menu_bar_in_top());
             m.add(sc.client_in_top(sc.client));
             return m;
         }},
        {"a maximised child's title set: the desktop shows it in the frame's title",
         [](MdiScene& sc) {
             ShowWindow(sc.kids[1], SW_MAXIMIZE);
             // Maximising is preparation here: it is settled and its presents dropped, so that the
             // title alone is judged.
             sc.settle();
             Presents::all().clear();
             SetWindowTextA(sc.kids[1], "une autre image (64 x 48)");
             return Mask{};
         }},
        {"a child minimised: where it stood and where its caption goes",
         [](MdiScene& sc) {
             Mask m;
             // Taken before and again after minimising, as the child has a different rectangle
             // each time and both places change.
             m.add(sc.whole_in_top(sc.kids[1]));
             ShowWindow(sc.kids[1], SW_MINIMIZE);
             m.add(sc.whole_in_top(sc.kids[1]));
             return m;
         }},
        {"a child sized from its bottom-right corner",
         [](MdiScene& sc) {
             Mask m;
             m.add(sc.whole_in_top(sc.kids[1]));
             RECT wr;
             GetWindowRect(sc.kids[1], &wr);
             // The grip is 2 pixels inside the corner and the drag goes 32 right and 22 down, so a
             // child 160 wide becomes 192 wide.
             POINT from{wr.right - 2, wr.bottom - 2}, to{wr.right + 30, wr.bottom + 20};
             QlInjectMouse(WM_MOUSEMOVE, from.x, from.y, 0);
             QlInjectMouse(WM_LBUTTONDOWN, from.x, from.y, 0);
             // Lets the press be handled before the pointer moves on, so that the motion counts as
             // sizing.
             pump();
             QlInjectMouse(WM_MOUSEMOVE, to.x, to.y, 0);
             QlInjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
             pump();
             GetWindowRect(sc.kids[1], &wr);
             // The edge keeps its distance of 2 from the pointer. If sizing had not begun, the
             // masks before and after would be the same and say little.
             EXPECT_EQ(wr.right, to.x + 2);
             m.add(sc.whole_in_top(sc.kids[1]));
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdiScene sc;
        Mask expect = c.change(sc);
        sc.settle();
        EXPECT_EQ(sc.presented().differs(expect), "");
        EXPECT_EQ(sc.picture_differs(), "");
    }
}

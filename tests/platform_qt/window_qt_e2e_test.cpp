// End to end through the Qt backend, with this layer alone: a frame, an MDI
// client, two children painting an 8-bit DIB with StretchDIBits at 100 %
// and 400 %, and a kept DC inverting a rectangle outside WM_PAINT. The
// picture is checked as the window table composes it, as the widget shows
// it, and under X11 (Xvfb) on the screen itself, also after small changes
// presented alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qlwin.h"
#include "testutil.h"

namespace {

// Shows one small palette image in two MDI children, at zoom 1 and 4, and compares captured pixels
// with colours computed from index_at. image_bits and the expectation share that function, so the
// pattern is defined in one place. child_proc paints and records input into received(), settle
// pumps messages until painting has caught up, and check_picture judges a captured picture. Order
// matters: the children are painted before the rectangle is inverted, and the clipboard round trip
// comes after the picture checks.
constexpr int kImage = 16;
const COLORREF kPalette[4] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
HWND g_client = nullptr;

struct Dib {
    BITMAPINFOHEADER h;
    RGBQUAD colours[4];
};

// The colour table follows the header directly, which is what lets child_proc pass this struct as
// a BITMAPINFO. biClrUsed must match the four entries: with 0 an 8-bit DIB means 256 colours, and
// a reader would run past the struct.
const Dib& image_info() {
    static Dib d = [] {
        Dib d{};
        d.h.biSize = sizeof d.h;
        d.h.biWidth = kImage;
        d.h.biHeight = kImage;  // bottom-up
        d.h.biPlanes = 1;
        d.h.biBitCount = 8;
        d.h.biClrUsed = 4;
        for (int i = 0; i < 4; ++i)
            d.colours[i] = RGBQUAD{GetBValue(kPalette[i]), GetGValue(kPalette[i]), GetRValue(kPalette[i]), 0};
        return d;
    }();
    return d;
}

// Index of image point (x, y), y from the top.
int index_at(int x, int y) { return ((x / 2) + (y / 2)) % 4; }

// Memory row 0 is the bottom of the picture, so the row is flipped before asking index_at: row 0,
// x 0 stores index_at(0, 15) = (0 + 7) % 4 = 3. The width of 16 is already a multiple of 4, so the
// rows need no padding.
const uint8_t* image_bits() {
    static uint8_t bits[kImage * kImage];
    for (int row = 0; row < kImage; ++row)
        for (int x = 0; x < kImage; ++x) bits[row * kImage + x] = static_cast<uint8_t>(index_at(x, kImage - 1 - row));
    return bits;
}

// COLORREF keeps red in the low byte, the captured pictures keep it in bits 16 to 23: RGB(255, 0,
// 0) is 0x0000FF and becomes 0xFF0000. The top byte is 0, and check_picture compares it too.
uint32_t pixel_of(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

// g_client is still null while the frame itself is being created, because the MDI client is made
// afterwards as its child.
LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(w, g_client, m, wp, lp); }

std::vector<MSG>& received() {
    static std::vector<MSG> r;
    return r;
}

LRESULT CALLBACK child_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONDOWN || m == WM_KEYDOWN || m == WM_CHAR) received().push_back(MSG{w, m, wp, lp, 0, {0, 0}});
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        int zoom = static_cast<int>(GetWindowLongPtrA(w, GWLP_USERDATA));
        // The user data is 0 until the test stores a zoom after creation, and a paint in between
        // draws at 100 %.
        if (zoom <= 0) zoom = 1;
        StretchDIBits(dc, 0, 0, kImage * zoom, kImage * zoom, 0, 0, kImage, kImage, image_bits(),
                      reinterpret_cast<const BITMAPINFO*>(&image_info()), DIB_RGB_COLORS, SRCCOPY);
        EndPaint(w, &ps);
        return 0;
    }
    return DefMDIChildProcA(w, m, wp, lp);
}

// Runs the loop until a short timer fires (so the loop has waited inside
// the display's event processing), then until the queue is empty.
void settle(HWND frame) {
    MSG m;
    // After the frame is destroyed the timer part is skipped and just the leftover messages are
    // drained.
    if (IsWindow(frame) && SetTimer(frame, 77, 30, nullptr)) {
        while (GetMessageA(&m, nullptr, 0, 0)) {
            bool marker = m.message == WM_TIMER && m.hwnd == frame && m.wParam == 77;
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (marker) break;
        }
        KillTimer(frame, 77);
    }
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    QlFlushWindows();
}

struct Expected {
    POINT origin;  // child client origin in the frame's picture
    int zoom;
};

// Walks the image in blocks of zoom x zoom pixels and wants one colour across each block. At zoom
// 4, block (12, 8) is image point (3, 2): index (1 + 1) % 4 = 2, blue, over 16 pixels. The first
// mismatch leaves this function, not the calling test.
void check_picture(const std::vector<uint32_t>& pic, int width, const Expected& e, const char* what) {
    for (int y = 0; y < kImage * e.zoom; y += e.zoom)
        for (int x = 0; x < kImage * e.zoom; x += e.zoom) {
            uint32_t want = pixel_of(kPalette[index_at(x / e.zoom, y / e.zoom)]);
            // The kept DC inverted client rectangle (2, 2)-(6, 6) of the first child.
            if (e.zoom == 1 && x >= 2 && x < 6 && y >= 2 && y < 6) want ^= 0xFFFFFFu;
            for (int dy = 0; dy < e.zoom; ++dy)
                for (int dx = 0; dx < e.zoom; ++dx) {
                    size_t at = static_cast<size_t>(e.origin.y + y + dy) * width + (e.origin.x + x + dx);
                    ASSERT_EQ(pic[at], want) << what << " at zoom " << e.zoom << " point " << x + dx << "," << y + dy;
                }
        }
}

// The system clipboard through Qt: an 8-bit DIB keeps its indexes and
// colours, text keeps its UTF-8.
void check_clipboard(HWND owner) {
    const int w = 3, h = 2, stride = 4;
    const RGBQUAD colours[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    const uint8_t rows[h][stride] = {{2, 1, 0, 0}, {0, 2, 1, 0}};  // bottom row first
    SIZE_T size = sizeof(BITMAPINFOHEADER) + sizeof colours + sizeof rows;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_TRUE(block);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER bh{};
    bh.biSize = sizeof bh;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = 8;
    bh.biClrUsed = 3;
    std::memcpy(bytes, &bh, sizeof bh);
    std::memcpy(bytes + sizeof bh, colours, sizeof colours);
    std::memcpy(bytes + sizeof bh + sizeof colours, rows, sizeof rows);
    GlobalUnlock(block);
    const char text[] = "\xc3\xa9t\xc3\xa9";
    HGLOBAL tblock = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    ASSERT_TRUE(tblock);
    std::memcpy(GlobalLock(tblock), text, sizeof text);
    GlobalUnlock(tblock);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // On success the clipboard owns the block, so it is not freed here.
    ASSERT_TRUE(SetClipboardData(CF_DIB, block));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    ASSERT_TRUE(OpenClipboard(owner));
    HGLOBAL got = GetClipboardData(CF_DIB);
    ASSERT_TRUE(got);
    auto* g = static_cast<const uint8_t*>(GlobalLock(got));
    BITMAPINFOHEADER gh;
    std::memcpy(&gh, g, sizeof gh);
    EXPECT_EQ(gh.biBitCount, 8);
    EXPECT_EQ(gh.biWidth, w);
    EXPECT_EQ(gh.biHeight, h);
    // The returned table may be longer than the three colours put in, so the count is bounded here
    // before it is used to find the pixels.
    ASSERT_GE(gh.biClrUsed, 3u);
    ASSERT_LE(gh.biClrUsed, 256u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(g + sizeof gh + 4 * i, &colours[i], 3), 0) << "colour " << i;
    // With 3 colours the rows start at byte 52, with 256 at byte 1064.
    const uint8_t* px = g + sizeof gh + 4 * gh.biClrUsed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(px[y * stride + x], rows[y][x]) << x << "," << y;
    GlobalUnlock(got);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, tblock);
    CloseClipboard();
    ASSERT_TRUE(OpenClipboard(owner));
    HGLOBAL t = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(t);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(t)), text);
    GlobalUnlock(t);
    CloseClipboard();
}

}  // namespace

TEST(WindowQt, FrameWithMdiChildrenShowsEightBitImages) {
    qltest::ScratchDir dir;
    setenv("QL_INSTANCE_SOCKET", dir.file("windows.sock").c_str(), 1);
    ASSERT_TRUE(qltest::start_application("window_qt_test"));
    ASSERT_TRUE(QlHaveDisplay());

    WNDCLASSA fc{};
    fc.lpfnWndProc = frame_proc;
    fc.lpszClassName = "WinQtFrame";
    fc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    ASSERT_TRUE(RegisterClassA(&fc));
    WNDCLASSA cc{};
    cc.lpfnWndProc = child_proc;
    cc.lpszClassName = "WinQtChild";
    cc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    cc.style = CS_OWNDC;
    ASSERT_TRUE(RegisterClassA(&cc));

    HWND frame = CreateWindowExA(0, "WinQtFrame", "Quillet test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame);
    CLIENTCREATESTRUCT ccs{nullptr, 100};
    g_client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 420, 300,
                               frame, nullptr, nullptr, &ccs);
    ASSERT_TRUE(g_client);
    // Any WM_SIZE sent during the frame's creation had no client to size, so one is sent by hand
    // for DefFrameProcA to fit the client.
    SendMessageA(frame, WM_SIZE, 0, MAKELPARAM(420, 300));
    // The children sit side by side, x 0 to 120 and 140 to 260, so neither hides pixels of the
    // other's image.
    MDICREATESTRUCTA a{"WinQtChild", "100 %", nullptr, 0, 0, 120, 100, 0, 0};
    HWND small = reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&a)));
    MDICREATESTRUCTA b{"WinQtChild", "400 %", nullptr, 140, 10, 120, 120, 0, 0};
    HWND big = reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&b)));
    ASSERT_TRUE(small && big);
    SetWindowLongPtrA(small, GWLP_USERDATA, 1);
    SetWindowLongPtrA(big, GWLP_USERDATA, 4);
    InvalidateRect(big, nullptr, TRUE);
    settle(frame);

    // A kept DC draws outside WM_PAINT.
    HDC kept = GetDC(small);
    ASSERT_TRUE(kept);
    RECT inv{2, 2, 6, 6};
    // The inversion exists in the drawn pixels alone: a later WM_PAINT of this child would copy
    // the plain image over it, so nothing may invalidate that area before the pictures are
    // checked.
    ASSERT_TRUE(InvertRect(kept, &inv));
    settle(frame);

    RECT fr;
    GetWindowRect(frame, &fr);
    // The picture covers the whole window, borders and caption included, so child origins are
    // taken relative to the window's corner and not the frame's client area.
    int width = fr.right - fr.left, height = fr.bottom - fr.top;
    auto origin = [&](HWND child) {
        POINT p{0, 0};
        ClientToScreen(child, &p);
        return POINT{p.x - fr.left, p.y - fr.top};
    };
    Expected small_e{origin(small), 1}, big_e{origin(big), 4};
    RECT big_client;
    GetClientRect(big, &big_client);
    ASSERT_GE(big_client.right, 64);  // the 400 % image fits

    std::vector<uint32_t> composed(static_cast<size_t>(width) * height);
    ASSERT_TRUE(QlCaptureWindow(frame, composed.data(), width, height));
    check_picture(composed, width, small_e, "composed");
    check_picture(composed, width, big_e, "composed");

    std::vector<uint32_t> shown(composed.size());
    ASSERT_TRUE(QlGrabPresented(frame, FALSE, shown.data(), width, height));
    check_picture(shown, width, small_e, "widget");
    check_picture(shown, width, big_e, "widget");
    EXPECT_TRUE(shown == composed);

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "xcb") {
        // The X server shows the window once it is mapped and exposed.
        std::vector<uint32_t> screen(composed.size());
        bool same = false;
        // Each try takes settle's 30 ms timer plus the 20 ms sleep, so the wait gives up after
        // roughly five seconds.
        for (int i = 0; i < 100 && !same; ++i) {
            settle(frame);
            Sleep(20);
            same = QlGrabPresented(frame, TRUE, screen.data(), width, height) && screen == composed;
        }
        // first starts at the picture's size as a mark for no difference, and the message below
        // checks it before indexing.
        size_t differ = 0, first = composed.size();
        for (size_t i = 0; i < composed.size(); ++i)
            if (screen[i] != composed[i]) {
                ++differ;
                if (first == composed.size()) first = i;
            }
        ASSERT_TRUE(same) << "the screen never showed the window's picture: " << differ << " pixels differ, first at "
                          << first % width << "," << first / width << " screen " << std::hex
                          << (first < screen.size() ? screen[first] : 0) << " window "
                          << (first < composed.size() ? composed[first] : 0);
        check_picture(screen, width, small_e, "screen");
        check_picture(screen, width, big_e, "screen");

        // Real input through the X server: a click and a key press.
        if (qltest::run_command("command -v xdotool >/dev/null") == 0) {
            POINT p{30, 30};
            ClientToScreen(small, &p);
            received().clear();
            std::string click = "xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                                " click 1 key a";
            ASSERT_EQ(qltest::run_command(click), 0);
            bool done = false;
            for (int i = 0; i < 100 && !done; ++i) {
                settle(frame);
                // WM_CHAR is made from WM_KEYDOWN by TranslateMessage, so once it is here the key
                // press and the earlier click should be too.
                for (const MSG& m : received()) done = done || m.message == WM_CHAR;
            }
            ASSERT_TRUE(done) << "no key reached the window";
            // These point into received(), so no messages may be pumped before the last check: a
            // push_back could move the elements.
            const MSG* press = nullptr;
            const MSG* key = nullptr;
            const MSG* ch = nullptr;
            for (const MSG& m : received()) {
                if (m.message == WM_LBUTTONDOWN && !press) press = &m;
                if (m.message == WM_KEYDOWN && !key) key = &m;
                if (m.message == WM_CHAR && !ch) ch = &m;
            }
            ASSERT_TRUE(press && key && ch);
            EXPECT_EQ(press->hwnd, small);
            EXPECT_EQ(GET_X_LPARAM(press->lParam), 30);
            EXPECT_EQ(GET_Y_LPARAM(press->lParam), 30);
            EXPECT_EQ(key->hwnd, small);
            EXPECT_EQ(key->wParam, static_cast<WPARAM>('A'));
            EXPECT_EQ(ch->wParam, static_cast<WPARAM>('a'));
        }

        // Small changes reach the screen as partial presents: squares drawn
        // through a DC, each presented alone, then the screen against a
        // whole compose.
        HDC big_dc = GetDC(big);
        for (int i = 0; i < 4; ++i) {
            // Squares of 8 x 8 stepping by 12 and 5, from (4, 6)-(12, 14) to (40, 21)-(48, 29):
            // they stay inside the 64 x 64 image and do not overlap.
            RECT square{4 + 12 * i, 6 + 5 * i, 12 + 12 * i, 14 + 5 * i};
            HBRUSH b = CreateSolidBrush(RGB(40 * i, 200, 90));
            FillRect(big_dc, &square, b);
            DeleteObject(b);
            // Settling inside the loop keeps the squares from being merged into one present.
            settle(frame);
        }
        ReleaseDC(big, big_dc);
        // The earlier capture lacks the squares. check_picture no longer fits the big child from
        // here on.
        ASSERT_TRUE(QlCaptureWindow(frame, composed.data(), width, height));
        same = false;
        for (int i = 0; i < 100 && !same; ++i) {
            settle(frame);
            Sleep(20);
            same = QlGrabPresented(frame, TRUE, screen.data(), width, height) && screen == composed;
        }
        EXPECT_TRUE(same) << "the screen did not show the squares as composed";
    }

    check_clipboard(frame);

    // The DC goes back while its window still exists; destroying the frame takes the client and
    // the children with it.
    ReleaseDC(small, kept);
    DestroyWindow(frame);
    settle(frame);
    QlExitApplication();
}

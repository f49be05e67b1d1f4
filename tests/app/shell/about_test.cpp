// The version window offscreen (the About box and the splash picture) and
// the plug-in list with test plug-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/about_resources.h"
#include "shell/about.h"
#include "state/globals.h"
#include "shell/plugin_host.h"
#include "shell_fixture.h"

namespace {

using shelltest::AppReady;

// Holds the whole window, frame included, in rows from the top, while at() takes client
// coordinates so that it matches PictureColour's (x, y).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    POINT client{};  // the client area's corner in the picture
    // With the client corner at (3, 3) and a width of 326, at(10, 10) reads element 13 * 326 + 13
    // = 4251. The mask drops the top byte, which PictureColour leaves at zero. Nothing checks the
    // range, so the point has to lie inside the captured window.
    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y + client.y) * width + x + client.x] & 0xFFFFFF;
    }
};

Picture Capture(HWND window) {
    QlFlushWindows();
    Picture p;
    RECT r{};
    GetWindowRect(window, &r);
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    p.client = POINT{origin.x - r.left, origin.y - r.top};
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
    // ASSERT cannot be used in a function that returns a value, so a failed capture is recorded
    // and the test carries on with the buffer as it stands.
    EXPECT_TRUE(QlCaptureWindow(window, p.pixels.data(), p.width, p.height));
    return p;
}

// The colour the version picture has at (x, y), from the resource itself.
uint32_t PictureColour(int x, int y) {
    // A 40-byte header and 256 four-byte colours come first, so the pixels begin at byte 1064.
    const unsigned char* rows = kVersionBitmap + 40 + 1024;
    // Rows are stored from the bottom, so y = 0 reads row kVersionHeight - 1. No row padding is
    // counted, which fits a DIB as long as the width is a multiple of four.
    const unsigned char index = rows[static_cast<size_t>(kVersionHeight - 1 - y) * kVersionWidth + x];
    // A colour entry holds blue, green, red and a spare byte; index 5 starts at byte 40 + 20 = 60.
    const unsigned char* q = kVersionBitmap + 40 + 4 * index;
    return (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
}

// Counts the picture's pixels that differ from the resource (a sample grid).
int PictureMismatches(const Picture& p) {
    int bad = 0;
    for (int y = 0; y < kVersionHeight; y += 3)
        for (int x = 0; x < kVersionWidth; x += 3) bad += p.at(x, y) != PictureColour(x, y);
    return bad;
}

class VersionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no display
        // check of their own.
        if (!AppReady()) GTEST_SKIP() << "no display backend";
        shelltest::RegisterClassesOnce();
    }
};

TEST_F(VersionWindowTest, AboutBoxShowsThePictureAndClosesOnAClick) {
    // Set before the window exists, because CreateWindowExA already sends messages such as
    // WM_CREATE to the window procedure.
    startup_done.store(1);
    HWND about = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_TOPMOST, "Quillet Version Info", nullptr,
                                 WS_POPUP | WS_VISIBLE | WS_DLGFRAME, 40, 40, 320, 240, nullptr, nullptr,
                                 program_instance, nullptr);
    ASSERT_NE(about, nullptr);
    UpdateWindow(about);
    RECT client{};
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, kVersionWidth);
    EXPECT_EQ(client.bottom, kVersionHeight);
    Picture p = Capture(about);
    EXPECT_EQ(PictureMismatches(p), 0);
    // SendMessageA returns once the click has been handled, so the window must be gone by the next
    // line, and the test has nothing left to destroy.
    SendMessageA(about, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(IsWindow(about));
}

// The splash's picture with the start-up line under it, painted by the same
// code in a window that starts no initialisation.
LRESULT CALLBACK SplashPainter(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        // Returning 0 without DefWindowProcA leaves it to PaintVersionWindow to validate the
        // update region.
        PaintVersionWindow(w, true);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(VersionWindowTest, SplashShowsThePictureAndTheStartUpLine) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SplashPainter;
    wc.lpszClassName = "Splash painter test";
    RegisterClassA(&wc);
    HWND splash = CreateWindowExA(0, "Splash painter test", nullptr, WS_POPUP | WS_VISIBLE, 60, 60, kVersionWidth,
                                  kSplashHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(splash, nullptr);
    UpdateWindow(splash);
    Picture p = Capture(splash);
    EXPECT_EQ(PictureMismatches(p), 0);
    int dark = 0, other = 0;
    for (int y = kVersionHeight; y < kSplashHeight; ++y)
        for (int x = 0; x < kVersionWidth; ++x) {
            const uint32_t c = p.at(x, y);
            if (c == 0xFFFFFF) continue;
            // Grey edges of letters count too, as anything but pure white does. The box spans x 20
            // to 259 and y 205 to 229, so a mark at (259, 229) is text and one at (260, 229) is a
            // stray.
            const bool in_line = y >= 205 && y < 230 && x >= 20 && x < 260;
            (in_line ? dark : other) += 1;
        }
    EXPECT_GT(dark, 50);  // the text is drawn
    EXPECT_EQ(other, 0);  // and nothing else below the picture
    DestroyWindow(splash);
}

// ---- The plug-in list ----

std::string Fixture(const char* name) { return std::string(QL_SHELL_FIXTURE_DIR) + "/" + name + ".so"; }

// Puts the given handles in the global plug-in list, lets the dialog fill its list box from them,
// reads the lines back and restores the global. The local copy of the handles must outlive the
// dialog, since the global points into it.
std::vector<std::string> ListedLines(const std::vector<HMODULE>& libraries) {
    std::vector<HMODULE> handles = libraries;
    const PluginLibraries saved = plugin_libraries;
    plugin_libraries.count = static_cast<int>(handles.size());
    plugin_libraries.handles = handles.empty() ? nullptr : handles.data();
    std::vector<std::string> lines;
    HWND dialog = CreateDialogParamA(program_instance, "ADDIN_ABOUT_DIALOG", nullptr, AddinAboutDlgProc, 0);
    EXPECT_NE(dialog, nullptr);
    // A missing dialog must not end the function early, or the global would keep pointing at the
    // local vector.
    if (dialog) {
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "A propos des Plug-Ins...");
        HWND list = GetDlgItem(dialog, 101);
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT is told no buffer size, so the buffer has to be longer than the longest
            // line.
            char text[512] = {};
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            lines.emplace_back(text);
        }
        DestroyWindow(dialog);
    }
    plugin_libraries = saved;
    return lines;
}

TEST_F(VersionWindowTest, PluginListIsSortedAndSkipsLibrariesWithoutInfo) {
    EXPECT_EQ(ListedLines({}), (std::vector<std::string>{"Pas de Plug-ins     "}));
    std::vector<HMODULE> libraries;
    // Loaded out of order on purpose of the sort check: five libraries give four lines, since
    // pen_no_get_info adds none, and '?' sorts before the letters.
    for (const char* name : {"saver_tim", "pen_no_get_info", "pen_plain", "pen_noname", "filter_plain"}) {
        HMODULE m = LoadLibraryA(Fixture(name).c_str());
        ASSERT_NE(m, nullptr) << name;
        libraries.push_back(m);
    }
    EXPECT_EQ(ListedLines(libraries), (std::vector<std::string>{
                                          "??? : fixture(1) [test plug-in]",
                                          "Echange : fixture(1) [test plug-in]",
                                          "Plume : fixture(1) [test plug-in]",
                                          "TIM saver : fixture(1) [test plug-in]",
                                      }));
    for (HMODULE m : libraries) FreeLibrary(m);
}

TEST(PluginListLine, PartsAppearOnlyWhenPresentAndLongLinesAreCutWhole) {
    const std::string long_name(250, 'n');
    // The text is 250 + 3 * 2 = 256 bytes. A cut at 255 would split the last 'é', so the whole
    // character goes and 254 bytes remain. Both strings must outlive the cases, which hold
    // pointers into them.
    const std::string accented = std::string(250, 'a') + "ééé";  // 'é' is two bytes
    struct Case {
        const char* name;
        PluginInfo info;
        std::string expected;
    };
    const Case cases[] = {
        {"everything", {0, 0, "Gomme", nullptr, nullptr, "Moi", "2.1", "efface"}, "Gomme : Moi(2.1) [efface]"},
        {"nothing", {0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, "??? : "},
        {"version only", {0, 0, "X", nullptr, nullptr, nullptr, "3", nullptr}, "X : (3) "},
        {"cut at 255 bytes", {0, 0, long_name.c_str(), nullptr, nullptr, "credit", nullptr, nullptr},
         (long_name + " : credit").substr(0, kPluginLineMax)},
        {"cut before a split character", {0, 0, accented.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr},
         std::string(250, 'a') + "éé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = PluginListLine(c.info);
        EXPECT_EQ(line, c.expected);
        EXPECT_LE(line.size(), kPluginLineMax);
    }
}

}  // namespace

// The clipboard shared with another program on a real X server: an image
// put there by xclip pastes as CF_DIB, and a CF_DIB put by the layer is read
// by xclip as a PNG with the same pixels. Runs from the Xvfb test entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "../platform/ctl_test_util.h"
#include "testutil.h"

namespace {

bool x11_ready(std::string* why) {
    const char* flag = std::getenv("QL_CLIPBOARD_X11");
    if (!flag || std::strcmp(flag, "1") != 0) return *why = "run by the Xvfb entry", false;
    if (qltest::run_command("command -v xclip >/dev/null") != 0) return *why = "xclip missing", false;
    if (qltest::python_with_pillow().empty()) return *why = "Pillow missing", false;
    if (!ctltest::app_ready()) return *why = "no display", false;
    return true;
}

// Runs a command while this thread keeps serving the display (the command
// may ask this process for the clipboard). Bounded by a number of rounds.
int run_serving(const std::string& command) {
    std::atomic<bool> done{false};
    int status = -1;
    std::thread t([&] {
        status = qltest::run_command(command);
        done = true;
    });
    MSG m;
    for (int round = 0; round < 30000 && !done; ++round) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        usleep(1000);
    }
    t.join();
    return status;
}

// The colours of the test image, row by row (top first): 3 x 2.
const uint32_t kPixels[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x102030, 0x000000}};

}  // namespace

TEST(ClipboardX11, ImageFromAnotherProgramPastesAsDib) {
    std::string why;
    if (!x11_ready(&why)) GTEST_SKIP() << why;
    qltest::ScratchDir dir;
    std::string png = dir.file("in.png");
    std::string script = "from PIL import Image\nim = Image.new('RGB', (3, 2))\n";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint32_t c = kPixels[y][x];
            script += "im.putpixel((" + std::to_string(x) + "," + std::to_string(y) + "), (" + std::to_string(c >> 16) +
                      "," + std::to_string((c >> 8) & 255) + "," + std::to_string(c & 255) + "))\n";
        }
    script += "im.save('" + png + "')\n";
    ASSERT_TRUE(qltest::write_file(dir.file("make.py"), std::vector<uint8_t>(script.begin(), script.end())));
    ASSERT_EQ(qltest::run_command(qltest::python_with_pillow() + " " + dir.file("make.py")), 0);
    // xclip stays in the background serving the selection.
    ASSERT_EQ(qltest::run_command("xclip -selection clipboard -t image/png -i '" + png + "' >/dev/null 2>&1"), 0);
    // xclip takes the selection after it has returned: wait until the server says it has.
    ASSERT_EQ(qltest::run_command("for i in $(seq 300); do xclip -selection clipboard -t TARGETS -o 2>/dev/null | "
                                  "grep -q image/png && exit 0; sleep 0.1; done; exit 1"),
              0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_GE(CountClipboardFormats(), 1);
    HGLOBAL block = GetClipboardData(CF_DIB);
    ASSERT_TRUE(block);
    auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    ASSERT_EQ(h.biWidth, 3);
    ASSERT_EQ(h.biHeight, 2);
    ASSERT_EQ(h.biBitCount, 24);
    const uint8_t* px = bytes + h.biSize;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = px + (1 - y) * 12 + x * 3;  // bottom-up rows of 12 bytes
            uint32_t got = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
            EXPECT_EQ(got, kPixels[y][x]) << x << "," << y;
        }
    GlobalUnlock(block);
    CloseClipboard();
}

TEST(ClipboardX11, DibFromTheLayerIsReadAsPngByAnotherProgram) {
    std::string why;
    if (!x11_ready(&why)) GTEST_SKIP() << why;
    qltest::ScratchDir dir;
    // An 8-bit DIB with its colour table: index = x + 3 * y.
    size_t size = sizeof(BITMAPINFOHEADER) + 6 * 4 + 2 * 4;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 6;
    std::memcpy(bytes, &h, sizeof h);
    uint8_t* table = bytes + sizeof h;
    for (int i = 0; i < 6; ++i) {
        uint32_t c = kPixels[i / 3][i % 3];
        table[i * 4] = c & 255;
        table[i * 4 + 1] = (c >> 8) & 255;
        table[i * 4 + 2] = c >> 16;
    }
    uint8_t* rows = table + 24;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) rows[(1 - y) * 4 + x] = static_cast<uint8_t>(x + 3 * y);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_DIB, block));
    CloseClipboard();

    std::string png = dir.file("out.png");
    ASSERT_EQ(run_serving("xclip -selection clipboard -t image/png -o > '" + png + "'"), 0);
    std::string script = "from PIL import Image\nim = Image.open('" + png + "').convert('RGB')\nprint(im.size[0], im.size[1])\n"
                         "for y in range(im.size[1]):\n    for x in range(im.size[0]):\n        r, g, b = im.getpixel((x, y))\n"
                         "        print((r << 16) | (g << 8) | b)\n";
    ASSERT_TRUE(qltest::write_file(dir.file("read.py"), std::vector<uint8_t>(script.begin(), script.end())));
    std::string out;
    ASSERT_EQ(qltest::run_command(qltest::python_with_pillow() + " " + dir.file("read.py"), &out), 0) << out;
    std::string want = "3 2\n";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) want += std::to_string(kPixels[y][x]) + "\n";
    EXPECT_EQ(out, want);
}

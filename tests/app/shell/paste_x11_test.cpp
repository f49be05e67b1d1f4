// Paste as a new image from another program on a real X server: a palette
// PNG and an 8-bit BMP put on the clipboard by xclip open as an image whose
// pixels are the ones Pillow reads from the same file. Runs from the Xvfb
// entry (paste_x11.cmake); skipped elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "core/ui/active_document.h"

namespace {

bool X11Ready(std::string* why) {
    const char* flag = std::getenv("QL_PASTE_X11");
    if (!flag || std::strcmp(flag, "1") != 0) return *why = "run by the Xvfb entry", false;
    if (qltest::run_command("command -v xclip >/dev/null") != 0) return *why = "xclip missing", false;
    if (qltest::python_with_pillow().empty()) return *why = "Pillow missing", false;
    return true;
}

// Makes a 7 x 5 palette image (index (3x + 5y) mod 11 of eleven colours),
// saves it in `format`, and writes the RGB Pillow reads back from that file,
// one "r g b" line per pixel, top row first.
const char kMake[] = R"(
import sys
from PIL import Image
path, fmt, out = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.new('P', (7, 5))
palette = []
for i in range(11):
    palette += [(i * 23) % 256, (i * 71 + 40) % 256, (255 - i * 19) % 256]
im.putpalette(palette + [0] * (768 - len(palette)))
for y in range(5):
    for x in range(7):
        im.putpixel((x, y), (3 * x + 5 * y) % 11)
im.save(path, fmt)
back = Image.open(path).convert('RGB')
with open(out, 'w') as f:
    for y in range(5):
        for x in range(7):
            f.write('%d %d %d\n' % back.getpixel((x, y)))
)";

using shelltest::FrameTest;

TEST_F(FrameTest, PasteX11PutsTheClipboardImageOfAnotherProgramIntoANewImage) {
    std::string why;
    if (!X11Ready(&why)) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* format;  // Pillow's
        const char* mime;
    };
    const Case cases[] = {{"palette PNG", "PNG", "image/png"}, {"8-bit BMP", "BMP", "image/bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string image = dir.file("in.img"), expected = dir.file("expected.txt");
        ASSERT_TRUE(qltest::write_file(dir.file("make.py"), std::vector<uint8_t>(kMake, kMake + sizeof kMake - 1)));
        ASSERT_EQ(qltest::run_command(qltest::python_with_pillow() + " " + dir.file("make.py") + " '" + image +
                                      "' " + c.format + " '" + expected + "'"),
                  0);
        // xclip stays in the background serving the selection.
        ASSERT_EQ(qltest::run_command(std::string("xclip -selection clipboard -t ") + c.mime + " -i '" + image +
                                      "' >/dev/null 2>&1"),
                  0);
        MakeFrame();
        SendMessageA(frame_window, WM_COMMAND, 155, 0);
        ImageDocument* document = GetImageDocument(GetActiveChild());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(DocumentWidth(document), 7);
        ASSERT_EQ(DocumentHeight(document), 5);
        const DibSurface* surface = document->current->layer->image;
        const auto* colours = reinterpret_cast<const RGBQUAD*>(surface->header + 1);
        std::vector<uint8_t> text = qltest::read_file(expected);
        std::istringstream in(std::string(text.begin(), text.end()));
        const int stride = (7 + 3) & ~3;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                int r = -1, g = -1, b = -1;
                in >> r >> g >> b;
                const uint8_t index = surface->bits[(4 - y) * stride + x];  // rows bottom-up
                const RGBQUAD q = colours[index];
                EXPECT_EQ((int(q.rgbRed) << 16) | (int(q.rgbGreen) << 8) | q.rgbBlue, (r << 16) | (g << 8) | b)
                    << "pixel " << x << "," << y;
            }
        }
        CloseFrame();
    }
}

// A BMP from another program whose header says 2000 x 2000 but whose rows
// stop after 100 bytes: nothing is pasted (the decoder would fill the rest
// with whatever its memory held).
TEST_F(FrameTest, PasteX11RefusesABmpCutShort) {
    std::string why;
    if (!X11Ready(&why)) GTEST_SKIP() << why;
    qltest::ScratchDir dir;
    std::vector<uint8_t> bmp = {'B', 'M'};
    auto le = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) bmp.push_back(uint8_t(v >> (8 * k)));
    };
    le(14 + 40 + 1024 + 100, 4), le(0, 4), le(14 + 40 + 1024, 4);
    le(40, 4), le(2000, 4), le(2000, 4), le(1, 2), le(8, 2), le(0, 4), le(2000 * 2000, 4), le(0, 4), le(0, 4);
    le(0, 4), le(0, 4);
    for (int i = 0; i < 256; ++i) le(uint32_t(i * 0x010101), 4);
    bmp.resize(bmp.size() + 100, 38);
    const std::string path = dir.file("cut.bmp");
    ASSERT_TRUE(qltest::write_file(path, bmp));
    ASSERT_EQ(qltest::run_command("xclip -selection clipboard -t image/bmp -i '" + path + "' >/dev/null 2>&1"), 0);
    // xclip takes the selection after it has returned: wait until the server says it has.
    ASSERT_EQ(qltest::run_command("for i in $(seq 300); do xclip -selection clipboard -t TARGETS -o 2>/dev/null | "
                                  "grep -q image/bmp && exit 0; sleep 0.1; done; exit 1"),
              0);
    MakeFrame();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
    SendMessageA(frame_window, WM_COMMAND, 155, 0);
    EXPECT_EQ(GetImageDocument(GetActiveChild()), nullptr);
    CloseFrame();
}

}  // namespace

// The loaders found by the program's plug-in scan and reached through the
// host's open command: the documents they make.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

#include "core/doc/layers.h"
#include "core/image/dib_image.h"
#include "files/file_commands.h"
#include "format_fixture.h"
#include "shell/plugin_host.h"

using namespace formattest;

namespace {

// Opens small picture files through OpenDocumentByType and checks the layer that results: its
// size, pixel indices, colours and background index. The fixture scans for plug-ins before each
// test and frees the tables after it, so each test looks up its own row with open_row and stops if
// there is none. A Doc owns an opened document and ends it through DocumentDelete; the layer
// pointers taken from it with layer_at are used only while that Doc lives. The icon tests also
// answer the image list dialog by script, and 32-bit icons are compared with a reference that
// DibImage reduces from Pillow's pixels.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// Takes y from the top although the surface stores its bottom row first: with a height of 2, y = 0
// reads stored row 1 and y = 1 reads stored row 0. Rows are SurfaceStride bytes apart, which can
// be more than the width. Nothing checks x and y, so callers must stay inside the picture.
int pixel_of(const LayerRecord* layer, int x, int y) {
    const DibSurface* s = layer->image;
    return s->bits[(SurfaceHeight(s) - 1 - y) * SurfaceStride(SurfaceWidth(s)) + x];
}
// The list starts with a head node that carries no counted layer, so k = 0 is the node after it.
// The walk has no end check: k must be below the document's layer count.
LayerRecord* layer_at(const ImageDocument* d, int k) {
    LayerNode* n = d->layers->next;
    while (k-- > 0) n = n->next;
    return n->layer;
}

class HostOpen : public ::testing::Test {
protected:
    void SetUp() override { ScanPluginsIn(qltest::bin_dir().c_str()); }
    void TearDown() override { FreeTables(); }
    // Searches only the rows after the built-in formats, so a built-in loader with the same
    // extension can't stand in for the plug-in under test. The comparison ignores case, and the
    // first match wins. The result is -1 when the scan found no such plug-in, which callers must
    // rule out before using it as a row.
    static int open_row(const char* extension) {
        for (int r = kBuiltinFormatCount; r < open_formats.count; ++r)
            if (strcasecmp(open_formats.extensions[r], extension) == 0) return r;
        return -1;
    }
    qltest::ScratchDir dir;
};

TEST_F(HostOpen, TimFileBecomesOneLayer) {
    const int row = open_row("tim");
    ASSERT_GE(row, 0);
    // All 16 colour entries are 0x7FFF, which is 31 in each 5-bit channel; the loader widens that
    // to 31 * 8 = 248, the red value expected below.
    std::vector<uint16_t> clut(16, 0x7FFF);
    std::vector<uint8_t> pixels(16, 0);
    // The low nibble is the left pixel, so 0x21 gives index 1 at x = 0 and index 2 at x = 1. The
    // width of 4 counts 16-bit units of four pixels each, hence a surface 16 pixels wide.
    pixels[0] = 0x21;
    ASSERT_TRUE(qltest::write_file(dir.file("a.tim"), make_tim(8, clut, 4, 2, pixels)));
    Doc d(OpenDocumentByType(dir.file("a.tim").c_str(), row));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->layer_count, 1);
    LayerRecord* layer = layer_at(d.get(), 0);
    EXPECT_EQ(SurfaceWidth(layer->image), 16);
    EXPECT_EQ(pixel_of(layer, 0, 0), 1);
    EXPECT_EQ(pixel_of(layer, 1, 0), 2);
    EXPECT_EQ(SurfaceColours(layer->image)[0].rgbRed, 248);

    // The recorder starts only now, so the single box counted below can come only from the second
    // file.
    qltest::MessageBoxRecorder boxes;
    // Twelve bytes that have the right first word and flags but stop after a block length of 4,
    // with no colour table or pixels behind it. The loader must refuse it with one message and no
    // document.
    ASSERT_TRUE(qltest::write_file(dir.file("b.tim"), {0x10, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(OpenDocumentByType(dir.file("b.tim").c_str(), row), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "TIMファイルではありません(泣)。");
}

TEST_F(HostOpen, IconMaskBecomesTheBackground) {
    const int row = open_row("ico");
    ASSERT_GE(row, 0);
    // One 4 x 1 4-bit image: pixels 1 2 3 4, the last one masked.
    Bytes b;
    // The directory takes 6 bytes and its one entry 16, so the image starts at offset 22. Its size
    // is 40 bytes of header, 64 of colours (16 * 4) and 8 of rows: one colour row and one mask
    // row, each padded to 4 bytes.
    b.u16(0).u16(1).u16(1).u8(4).u8(1).u8(16).u8(0).u16(1).u16(4).u32(40 + 64 + 8).u32(22);
    // The header's height is 2 for a picture one pixel high, because an icon counts the colour
    // rows and the mask rows together.
    b.u32(40).u32(4).u32(2).u16(1).u16(4).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < 16; ++i) b.u8(i).u8(i).u8(i).u8(0);
    b.u8(0x12).u8(0x34).u8(0).u8(0);     // colour row
    // Mask bits run from the high bit down: 0x10 is 0001 0000, so only x = 3 is set.
    b.u8(0x10).u8(0).u8(0).u8(0);        // mask row: the fourth pixel
    ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), b.v));
    Doc d(OpenDocumentByType(dir.file("a.ico").c_str(), row));
    ASSERT_TRUE(d);
    LayerRecord* layer = layer_at(d.get(), 0);
    EXPECT_EQ(layer->background, 255);
    EXPECT_EQ(pixel_of(layer, 0, 0), 1);
    EXPECT_EQ(pixel_of(layer, 2, 0), 3);
    // The colour row stores index 4 here; the mask replaces it with the background index 255. The
    // other pixels keep the indices they had in the file.
    EXPECT_EQ(pixel_of(layer, 3, 0), 255);
}

TEST_F(HostOpen, MagFileThroughTheViewerBecomesOneLayer) {
    const int row = open_row("mag");
    ASSERT_GE(row, 0);
    // 8 x 2 in 16 colours: the top row stores its two units, the bottom row
    // copies both from above; colour 3 is (30, 20, 10).
    Bytes b;
    for (char c : std::string("MAKI02  QUIL\x1A")) b.u8(uint8_t(c));
    // The last four words are the corners, both inclusive: left 0, top 0, right 7, bottom 1 make 8
    // x 2 pixels.
    b.u8(0).u8(0).u8(0).u8(0).u16(0).u16(0).u16(7).u16(1);
    // Offsets count from the zero byte after the 0x1A, not from the start of the file. The header
    // is 32 bytes and the palette 16 * 3 = 48, so the first flags lie at 80, the second flags at
    // 82 and the pixels at 84.
    b.u32(32 + 48).u32(32 + 48 + 2).u32(2).u32(32 + 48 + 4).u32(4);
    // Palette entries are stored green, red, blue, so writing 20, 30, 10 must come back as red 30,
    // green 20, blue 10.
    for (int i = 0; i < 16; ++i) b.u8(i == 3 ? 20 : 0).u8(i == 3 ? 30 : 0).u8(i == 3 ? 10 : 0);
    // In 0x40 the top row's flag bit is clear and the bottom row's is set, which brings in 0x44:
    // one code 4 for each of the two units, a copy from the row above. Only the top row's four
    // bytes, 1 to 8 as nibbles, are therefore stored, and both rows must read x + 1.
    b.u8(0x40).u8(0).u8(0x44).u8(0).u8(0x12).u8(0x34).u8(0x56).u8(0x78);
    ASSERT_TRUE(qltest::write_file(dir.file("a.mag"), b.v));
    Doc d(OpenDocumentByType(dir.file("a.mag").c_str(), row));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->layer_count, 1);
    LayerRecord* layer = layer_at(d.get(), 0);
    ASSERT_EQ(SurfaceWidth(layer->image), 8);
    ASSERT_EQ(SurfaceHeight(layer->image), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel_of(layer, x, y), x + 1) << x << "," << y;
    const RGBQUAD c = SurfaceColours(layer->image)[3];
    EXPECT_EQ(std::vector<int>({c.rgbRed, c.rgbGreen, c.rgbBlue}), std::vector<int>({30, 20, 10}));
}

// Pictures for the icon tools, and Pillow's reading of one image of an icon
// ("w h" then "r,g,b,a" per pixel, rows from the top).
const char kIconTools[] = R"PY(
import sys
from PIL import Image, IcoImagePlugin
what, out = sys.argv[1], sys.argv[2]
if what == 'make':
    # Full colour with see-through, half-transparent and opaque columns; and
    # a picture of 40 colours for the 8-bit icons.
    for name, size, colours in (('a', 20, 0), ('b', 12, 0), ('c', 16, 40)):
        im = Image.new('RGBA', (size, size))
        for y in range(size):
            for x in range(size):
                a = 0 if x < 3 else (100 if x < 5 else (200 if x < 7 else 255))
                if colours:
                    k = (x * 3 + y * 7) % colours
                    im.putpixel((x, y), ((k * 53) % 256, (k * 91) % 256, (k * 17) % 256, 0 if x + y < 4 else 255))
                else:
                    im.putpixel((x, y), ((x * 13) % 256, (y * 17) % 256, ((x + y) * 5) % 256, a))
        im.save(out + '/' + name + '.png')
else:
    w, h = int(sys.argv[3]), int(sys.argv[4])
    im = IcoImagePlugin.IcoFile(open(out, 'rb')).getimage((w, h)).convert('RGBA')
    print(im.size[0], im.size[1], ' '.join('%d,%d,%d,%d' % p for p in im.getdata()))
)PY";

// Icons made by icotool and ImageMagick, 32-bit and 8-bit, of one and of two
// images, opened through the program's scan (the list dialog answered for
// two): 8-bit images keep Pillow's colours exactly; 32-bit images equal
// Pillow's pixels put through the program's own reduction with the same
// rule (alpha below 128 see-through, index 255) and the same dither choice.
TEST_F(HostOpen, IconsOfEveryDepthFromOutsideTools) {
    const int row = open_row("ico");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(app_ready());
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    ASSERT_EQ(qltest::run_command("command -v icotool >/dev/null"), 0) << "icotool is needed (icoutils)";
    // The size is reduced by one to leave the string's closing zero byte out of the script.
    ASSERT_TRUE(qltest::write_file(dir.file("tools.py"), {kIconTools, kIconTools + sizeof kIconTools - 1}));
    ASSERT_EQ(qltest::run_command(python + " " + dir.file("tools.py") + " make " + dir.path()), 0);
    auto png = [&](const char* n) { return dir.file(std::string(n) + ".png"); };
    struct Image {
        int side, bits;
    };
    // The images are listed in the order the command puts them into the icon, since their position
    // here is also the entry picked in the list dialog. Within one case the sides must differ,
    // because Pillow is asked for an image by its size alone.
    struct Case {
        const char* name;
        std::string make;
        std::vector<Image> images;
    };
    const std::string magick = "/usr/bin/convert ";
    const Case cases[] = {
        {"icotool, 32 bits", "icotool -c -o OUT " + png("a"), {{20, 32}}},
        {"icotool, 32 bits, two images", "icotool -c -o OUT " + png("a") + " " + png("b"), {{20, 32}, {12, 32}}},
        {"icotool, 8 bits", "icotool -c -b 8 -o OUT " + png("c"), {{16, 8}}},
        {"icotool, 8 and 32 bits", "icotool -c -o OUT -b 8 " + png("c") + " -b 32 " + png("b"), {{16, 8}, {12, 32}}},
        {"ImageMagick, 32 bits, two images", magick + png("a") + " " + png("b") + " OUT", {{20, 32}, {12, 32}}},
        {"ImageMagick, 8 bits", magick + png("c") + " -type Palette OUT", {{16, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string icon = dir.file("made.ico");
        std::string make = c.make;
        // Each command holds OUT as a placeholder for the result, and all cases write the same
        // made.ico, one after the other.
        make.replace(make.find("OUT"), 3, icon);
        ASSERT_EQ(qltest::run_command(make + " 2>/dev/null"), 0) << make;
        for (size_t i = 0; i < c.images.size(); ++i) {
            const Image& im = c.images[i];
            SCOPED_TRACE("image " + std::to_string(i));
            std::string dump;
            ASSERT_EQ(qltest::run_command(python + " " + dir.file("tools.py") + " read " + icon + " " +
                                              std::to_string(im.side) + " " + std::to_string(im.side),
                                          &dump),
                      0);
            std::istringstream in(dump);
            int w = 0, h = 0;
            in >> w >> h;
            ASSERT_EQ(w, im.side);
            std::vector<std::array<int, 4>> rgba;
            for (std::string token; in >> token;) {
                std::array<int, 4> p{};
                ASSERT_EQ(std::sscanf(token.c_str(), "%d,%d,%d,%d", &p[0], &p[1], &p[2], &p[3]), 4);
                rgba.push_back(p);
            }
            ASSERT_EQ(rgba.size(), size_t(w * h));
            for (int method : {DITHER_NONE, DITHER_ORDERED, DITHER_DIFFUSION}) {
                SCOPED_TRACE("method " + std::to_string(method));
                if (im.bits <= 8 && method != DITHER_NONE) continue;  // no reduction: nothing to vary
                // Static, so that the lambda handed to SetQuantDitherMethodQuery can read it
                // without a capture.
                static int chosen;
                chosen = method;
                SetQuantDitherMethodQuery([] { return chosen; });
                DialogScript script;
                script.caption = "複数の ICON 画像を含んでいます。";
                script.close_id = 9486;
                // LB_SETCURSEL doesn't notify the parent by itself, so the selection message is
                // sent by hand; otherwise the dialog would not hear of the choice.
                script.act = [&](HWND d) {
                    HWND list = GetDlgItem(d, 9474);
                    SendMessageA(list, LB_SETCURSEL, i, 0);
                    SendMessageA(d, WM_COMMAND, MAKEWPARAM(9474, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                };
                Doc d;
                // Only an icon of several images is expected to bring up the list. An icon of one
                // image is opened without the script.
                if (c.images.size() > 1) {
                    run_scripted(script, [&] {
                        d.reset(OpenDocumentByType(icon.c_str(), row));
                        return 0;
                    });
                    EXPECT_TRUE(script.seen);
                } else {
                    d.reset(OpenDocumentByType(icon.c_str(), row));
                }
                SetQuantDitherMethodQuery(nullptr);
                ASSERT_TRUE(d);
                const LayerRecord* layer = layer_at(d.get(), 0);
                ASSERT_EQ(SurfaceWidth(layer->image), w);
                ASSERT_EQ(SurfaceHeight(layer->image), h);
                EXPECT_EQ(layer->background, 255);
                const RGBQUAD* table = SurfaceColours(layer->image);
                // The reference: Pillow's pixels through the same reduction.
                DibImage reference(8);
                if (im.bits > 8) {
                    BITMAPINFOHEADER source{};
                    source.biSize = 40;
                    source.biWidth = w;
                    // A negative height marks the rows as top-down, the order in which Pillow
                    // printed them. At 32 bits a row is a whole number of 4-byte units and needs
                    // no padding.
                    source.biHeight = -h;
                    source.biPlanes = 1;
                    source.biBitCount = 32;
                    std::vector<uint8_t> rows;
                    // Channels go in as blue, green, red, and alpha is forced to one of two values
                    // first: in the test pictures 100 becomes 0 and 200 becomes 255, so the
                    // columns x < 5 are see-through.
                    for (const auto& p : rgba)
                        rows.insert(rows.end(),
                                    {uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0]), uint8_t(p[3] < 128 ? 0 : 255)});
                    ASSERT_EQ(reference.Create(w, h), 1);
                    // The reference must be reduced with the same dither method as the opened
                    // icon, or the indices would differ without any loader error.
                    chosen = method;
                    SetQuantDitherMethodQuery([] { return chosen; });
                    ASSERT_EQ(reference.QuantizeKeyedTo8Bit(&source, rows.data()), 1);
                    SetQuantDitherMethodQuery(nullptr);
                }
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const auto& p = rgba[size_t(y * w + x)];
                        const int v = pixel_of(layer, x, y);
                        if (im.bits > 8) {
                            // The reference is stored bottom row first as well, so y is turned
                            // round as in pixel_of.
                            const int want = reference.pixels[size_t(h - 1 - y) * reference.Stride() + x];
                            const RGBQUAD& a = table[v];
                            const RGBQUAD& b = reference.colours[want];
                            // Both the index and its colour have to match. A pixel adds at most 1,
                            // however many of its channels differ.
                            wrong +=
                                v != want || a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue;
                        } else if (p[3] < 128) {
                            wrong += v != 255;
                        } else {
                            // Only colours are compared for 8-bit images: Pillow's output has no
                            // indices to compare with.
                            wrong += table[v].rgbRed != p[0] || table[v].rgbGreen != p[1] || table[v].rgbBlue != p[2];
                        }
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// An icon file of no image shows the list empty; cancelled, nothing opens.
TEST_F(HostOpen, AnEmptyIconFileShowsTheList) {
    const int row = open_row("ico");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(app_ready());
    // Just the 6-byte directory header: type 1 and an image count of 0.
    ASSERT_TRUE(qltest::write_file(dir.file("none.ico"), {0, 0, 1, 0, 0, 0}));
    qltest::MessageBoxRecorder boxes;
    DialogScript script;
    script.caption = "複数の ICON 画像を含んでいます。";
    script.close_id = 9487;
    // Starts as a non-null value, so the null found below must have come from the open call
    // itself. It is never followed as a pointer.
    ImageDocument* d = reinterpret_cast<ImageDocument*>(1);
    run_scripted(script, [&] {
        d = OpenDocumentByType(dir.file("none.ico").c_str(), row);
        return 0;
    });
    EXPECT_TRUE(script.seen);
    EXPECT_EQ(d, nullptr);
    // Cancelling is not an error, so no message may appear.
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace

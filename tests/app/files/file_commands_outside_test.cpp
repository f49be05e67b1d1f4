// Files written by the file commands read by outside decoders (Pillow,
// giftext), and files from outside encoders (Pillow, ImageMagick, netpbm)
// opened by them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "files/file_commands.h"
#include "files/side_files.h"
#include "shell/plugin_host.h"
#include "state/settings.h"
#include "testutil.h"

using namespace qltest;

namespace {

// Checks the save and open commands against programs outside this code base. Documents with
// computed pixels and colours are written by WriteDocumentByPreset and read with Pillow or
// giftext, and files made by Pillow, ImageMagick and netpbm go through OpenDocumentByType. The
// fixture holds the scratch folder and runs the Python scripts, whose printed text is compared
// with literals worked out from the fill formula. A test that needs a missing tool is skipped. The
// last test uses no outside program: it checks where a new image finds its default palette.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

class OutsideReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ScanPluginsIn(nullptr);
        // These settings are global and decide which keys a PNG gets, so a value left by an
        // earlier test would change what Pillow reports.
        pngInterlace = pngTransparent = pngBackground = 0;
    }
    void TearDown() override { FreeTables(); }

    // Runs a Python script with Pillow; its standard output.
    std::string Python(const std::string& text) {
        // The script goes through a file, so its quotes and newlines never meet the shell. A
        // second call in one test overwrites the first script.
        const std::string path = dir.file("check.py");
        write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
        std::string out;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. On
        // failure the caller still gets whatever was printed.
        EXPECT_EQ(run_command(python_with_pillow() + " " + path, &out), 0) << text;
        return out;
    }
    ScratchDir dir;
};

// Layer k: pixel (x, y) is (k * 40 + y * w + x) & 255; colour i is (i, 255 - i, 3i).
Doc PaintedDocument(int w, int h, int layers = 1) {
    Doc d(NewBlankDocument(w, h));
    // A new document already has one layer, so only layers - 1 are added.
    for (int k = 1; k < layers; ++k) DocumentAddLayer(d.get());
    int k = 0;
    // The layer list is a ring whose head node holds no layer of its own. The walk starts behind
    // the head and ends on reaching it again.
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next, ++k) {
        DibSurface* s = n->layer->image;
        RGBQUAD* c = SurfaceColours(s);
        // RGBQUAD stores blue first, so i * 3 is the blue value. It wraps at 256: colour 127 gets
        // 381 - 256 = 125.
        for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i), 0};
        SurfaceSyncPalette(s);
        // Rows are stored bottom-up: with h = 3 the top row, y = 0, starts two strides into bits.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s->bits[(h - 1 - y) * SurfaceStride(w) + x] = BYTE((k * 40 + y * w + x) & 255);
    }
    // Layer numbers count from 1 here, so this selects the bottom layer, the one with k = 0.
    DocumentSelectLayer(d.get(), 1);
    DocumentPaletteChanged(d.get(), 0);
    return d;
}

// For a palette image getpixel gives the index and not the colour, so renumbered indexes would
// show even if the picture looked the same. The palette line holds the first four colours, and an
// absent key prints None.
const char kPixelScript[] =
    "from PIL import Image\n"
    "im=Image.open(PATH)\n"
    "print(im.format, im.mode, im.size[0], im.size[1])\n"
    "print(' '.join(str(im.getpixel((x,y))) for y in range(im.size[1]) for x in range(im.size[0])))\n"
    "p=im.getpalette()\n"
    "print(' '.join(str(v) for v in p[:12]))\n"
    "print(im.info.get('transparency'), im.info.get('background'))\n";

// The path is placed between single quotes unescaped, so it must not contain a quote or a
// backslash.
std::string ScriptFor(const std::string& path, const char* body) {
    return "PATH='" + path + "'\n" + body;
}

TEST_F(OutsideReaders, PillowReadsOurIndexesAndPalette) {
    if (python_with_pillow().empty()) GTEST_SKIP() << "no Pillow";
    struct Case {
        const char* name;
        int preset, depth, png_switches;
        const char* head;
        const char* keys;
    } cases[] = {
        {"p8.bmp", kPresetBmp, 8, 0, "BMP P 4 3", "None None"},
        {"p4.bmp", kPresetBmp, 4, 0, "BMP P 4 3", "None None"},
        {"p.png", kPresetPng, 8, 0, "PNG P 4 3", "None None"},
        {"pk.png", kPresetPng, 8, 1, "PNG P 4 3", "250 None"},   // Pillow keeps no bKGD of a palette image
        {"p.gif", kPresetGif, 8, 0, "GIF P 4 3", "None 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = PaintedDocument(4, 3);
        LayerRecord* layer = DocumentGetCurrentLayer(d.get());
        // Neither 250 nor 7 is a default that could appear by chance in the expected text, and 250
        // lies outside the pixel values 0 to 11.
        layer->transparent = 250;
        layer->background = 7;
        // One value drives all three switches, so the keyed PNG case is also written interlaced.
        pngInterlace = pngTransparent = pngBackground = c.png_switches;
        const std::string path = dir.file(c.name);
        ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), c.preset, c.depth), 1);
        const std::string out = Python(ScriptFor(path, kPixelScript));
        // A 4 x 3 document holds the indexes 0 to 11 in reading order. The palette line is colours
        // 0 to 3, for example (2, 253, 6) for colour 2.
        std::string expect = std::string(c.head) + "\n0 1 2 3 4 5 6 7 8 9 10 11\n0 255 0 1 254 3 2 253 6 3 252 9\n" +
                             c.keys + "\n";
        EXPECT_EQ(out, expect);
        if (c.preset == kPresetPng) {
            // Both keys, as our reader finds them again.
            Doc back(OpenDocumentByType(path.c_str(), kOpenRowPng));
            ASSERT_TRUE(back);
            // With the switches off the file carries neither key, and the reader then leaves 255
            // in both fields and not the 250 and 7 of the saved layer.
            EXPECT_EQ(DocumentGetCurrentLayer(back.get())->transparent, c.png_switches ? 250 : 255);
            EXPECT_EQ(DocumentGetCurrentLayer(back.get())->background, c.png_switches ? 7 : 255);
        }
    }
}

TEST_F(OutsideReaders, AnimatedGifFramesAsGiftextAndPillowSeeThem) {
    if (python_with_pillow().empty() || run_command("which giftext >/dev/null") != 0) GTEST_SKIP();
    Doc d = PaintedDocument(8, 6, 3);
    d->gif_flags = GIF_ANIMATED;
    d->gif_loops = 3;
    std::snprintf(d->gif_comment, sizeof d->gif_comment, "bonjour");
    LayerRecord* second = DocumentGetCurrentLayer(d.get());
    // Behind the head comes layer 0, then layer 1, which is the second frame of the animation.
    second = d->layers->next->next->layer;
    second->frame_rect = BoxRect{2, 1, 3, 4};
    // GIF counts delays in hundredths of a second, so 70 ms must come out as 7.
    second->delay_ms = 70;
    second->disposal = 2;
    second->transparent = 5;
    second->flags |= LAYER_FRAME_TRANSPARENT | LAYER_WAIT_INPUT;
    const std::string path = dir.file("anim.gif");
    ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), kPresetGif, 8), 1);
    std::string text;
    ASSERT_EQ(run_command("giftext " + path, &text), 0);
    for (const char* line : {"Image Size - Left = 2, Top = 1, Width = 3, Height = 4.", "DelayTime: 7",
                             "Disposal Mode: 2", "User Input Flag: 1", "Transparent Index: 5",
                             "Screen Size - Width = 8, Height = 6."}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The comment extension: 0x21 0xFE, one sub-block of 7 bytes.
    const std::vector<uint8_t> bytes = read_file(path);
    const std::string raw(bytes.begin(), bytes.end());
    // The literal is split after \x07 because b is a hex digit and would be read as part of the
    // escape. The closing zero byte ends the chain of sub-blocks.
    EXPECT_NE(raw.find(std::string("\x21\xFE\x07", 3) + "bonjour" + std::string(1, '\0')), std::string::npos);
    // Pillow gives later frames in RGB: colour i is (i, 255 - i, 3i).
    const std::string out = Python(ScriptFor(path,
                                             "from PIL import Image\n"
                                             "im=Image.open(PATH)\n"
                                             "print(im.n_frames, im.info.get('loop'))\n"
                                             "im.seek(2)\n"
                                             "print(im.getpixel((0,0)), im.getpixel((7,5)))\n"));
    // Frame 2 starts at 80, giving (80, 175, 240). Its last pixel is 80 + 5 * 8 + 7 = 127, whose
    // blue is 381 - 256 = 125.
    EXPECT_EQ(out, "3 3\n(80, 175, 240) (127, 128, 125)\n");
}

TEST_F(OutsideReaders, FilesFromOutsideEncodersOpen) {
    if (python_with_pillow().empty()) GTEST_SKIP() << "no Pillow";
    // Pillow: an indexed PNG keeps its indexes and palette.
    const std::string png = dir.file("pil.png");
    Python("from PIL import Image\n"
           "im=Image.new('P',(3,2))\n"
           "im.putpalette([i for c in range(256) for i in (c, 0, 255-c)])\n"
           "im.putdata([9,8,7,6,5,4])\n"
           "im.save('" + png + "')\n");
    Doc p(OpenDocumentByType(png.c_str(), kOpenRowPng));
    ASSERT_TRUE(p);
    LayerRecord* layer = DocumentGetCurrentLayer(p.get());
    EXPECT_EQ(layer->image->bits[SurfaceStride(3) + 0], 9);   // top row, stored last
    EXPECT_EQ(SurfaceColours(layer->image)[9].rgbRed, 9);
    // The script's palette entry c is (c, 0, 255 - c), so entry 9 has blue 246. Red and blue
    // differ, which would expose swapped channels.
    EXPECT_EQ(SurfaceColours(layer->image)[9].rgbBlue, 246);

    // ImageMagick: an animation whose second frame has colours of its own.
    if (run_command("which convert >/dev/null") == 0) {
        const std::string gif = dir.file("im.gif");
        ASSERT_EQ(run_command("convert -size 4x2 xc:red -size 4x2 xc:blue -loop 2 " + gif), 0);
        Doc g(OpenDocumentByType(gif.c_str(), kOpenRowGif));
        ASSERT_TRUE(g);
        ASSERT_EQ(g->layer_count, 2);
        EXPECT_EQ(g->gif_loops, 1);   // ImageMagick stores "-loop 2" as one repetition
        const LayerRecord* blue = g->layers->next->next->layer;
        // The frame has one solid colour, so any pixel will do. The check goes through the table
        // because remapping may give the colour another index.
        const RGBQUAD c = SurfaceColours(blue->image)[blue->image->bits[0]];
        EXPECT_EQ(c.rgbBlue, 255);
        EXPECT_EQ(c.rgbRed, 0);
    }

    // netpbm: a 24-bit BMP becomes 8 bits with its colour.
    if (run_command("which ppmmake ppmtobmp >/dev/null") == 0) {
        const std::string bmp = dir.file("pbm.bmp");
        ASSERT_EQ(run_command("ppmmake rgb:ff/00/00 5 4 | ppmtobmp -bpp 24 > " + bmp + " 2>/dev/null"), 0);
        Doc b(OpenDocumentByType(bmp.c_str(), kOpenRowBmp));
        ASSERT_TRUE(b);
        EXPECT_EQ(DocumentWidth(b.get()), 5);
        LayerRecord* l = DocumentGetCurrentLayer(b.get());
        const RGBQUAD c = SurfaceColours(l->image)[l->image->bits[0]];
        // Going from 24 bits to a table of 256 colours may land on a near entry, hence the
        // tolerance of 2.
        EXPECT_NEAR(c.rgbRed, 255, 2);
        EXPECT_NEAR(c.rgbGreen, 0, 2);
        EXPECT_NEAR(c.rgbBlue, 0, 2);
    }
}

TEST_F(OutsideReaders, NewImagesTakeDefaultPaletteFromTheCurrentFolder) {
    RGBQUAD table[256];
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), 17, BYTE(255 - i), 0};
    ASSERT_EQ(WritePaletteFile(dir.file("default.qlf").c_str(), table), 1);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Doc d(NewBlankDocument(2, 2));
    // The current folder belongs to the whole process. It is restored before d is checked, so a
    // failed creation cannot leave later tests in the scratch folder.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(d);
    const RGBQUAD* colours = SurfaceColours(DocumentGetCurrentLayer(d.get())->image);
    EXPECT_EQ(colours[200].rgbGreen, 17);
    // The first RGBQUAD field is blue, so entry 200 has blue 200 and red 55.
    EXPECT_EQ(colours[200].rgbBlue, 200);
    EXPECT_EQ(SurfaceColours(DocumentGetComposite(d.get()))[200].rgbGreen, 17);
    Doc plain(NewBlankDocument(2, 2));
    // Made after the return to the old folder, this document must not show the green of 17: the
    // palette is looked up for each new image and not kept from the last one.
    EXPECT_NE(SurfaceColours(DocumentGetCurrentLayer(plain.get())->image)[200].rgbGreen, 17);
}

}  // namespace

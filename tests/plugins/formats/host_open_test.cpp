// The loaders found by the program's plug-in scan and reached through the
// host's open command: the documents they make.
#include <gtest/gtest.h>

#include <memory>

#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "format_fixture.h"
#include "shell/plugin_host.h"

using namespace formattest;

namespace {

struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

int pixel_of(const LayerRecord* layer, int x, int y) {
    const DibSurface* s = layer->image;
    return s->bits[(SurfaceHeight(s) - 1 - y) * SurfaceStride(SurfaceWidth(s)) + x];
}
LayerRecord* layer_at(const ImageDocument* d, int k) {
    LayerNode* n = d->layers->next;
    while (k-- > 0) n = n->next;
    return n->layer;
}

class HostOpen : public ::testing::Test {
protected:
    void SetUp() override { ScanPluginsIn(qltest::bin_dir().c_str()); }
    void TearDown() override { FreeTables(); }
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
    std::vector<uint16_t> clut(16, 0x7FFF);
    std::vector<uint8_t> pixels(16, 0);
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

    qltest::MessageBoxRecorder boxes;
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
    b.u16(0).u16(1).u16(1).u8(4).u8(1).u8(16).u8(0).u16(1).u16(4).u32(40 + 64 + 8).u32(22);
    b.u32(40).u32(4).u32(2).u16(1).u16(4).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < 16; ++i) b.u8(i).u8(i).u8(i).u8(0);
    b.u8(0x12).u8(0x34).u8(0).u8(0);     // colour row
    b.u8(0x10).u8(0).u8(0).u8(0);        // mask row: the fourth pixel
    ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), b.v));
    Doc d(OpenDocumentByType(dir.file("a.ico").c_str(), row));
    ASSERT_TRUE(d);
    LayerRecord* layer = layer_at(d.get(), 0);
    EXPECT_EQ(layer->background, 255);
    EXPECT_EQ(pixel_of(layer, 0, 0), 1);
    EXPECT_EQ(pixel_of(layer, 2, 0), 3);
    EXPECT_EQ(pixel_of(layer, 3, 0), 255);
}

TEST_F(HostOpen, MagFileThroughTheViewerBecomesOneLayer) {
    const int row = open_row("mag");
    ASSERT_GE(row, 0);
    // 8 x 2 in 16 colours: the top row stores its two units, the bottom row
    // copies both from above; colour 3 is (30, 20, 10).
    Bytes b;
    for (char c : std::string("MAKI02  QUIL\x1A")) b.u8(uint8_t(c));
    b.u8(0).u8(0).u8(0).u8(0).u16(0).u16(0).u16(7).u16(1);
    b.u32(32 + 48).u32(32 + 48 + 2).u32(2).u32(32 + 48 + 4).u32(4);
    for (int i = 0; i < 16; ++i) b.u8(i == 3 ? 20 : 0).u8(i == 3 ? 30 : 0).u8(i == 3 ? 10 : 0);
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

}  // namespace

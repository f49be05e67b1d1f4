// The image block: creation, BMP reading and writing, the clipboard, the
// virtual VRAM block and bitmap resources.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "dib_fixture.h"

using dibtest::BmpLayout;
using dibtest::Dib;

namespace {

// Boxes are compared with these two texts in full. In the cases below, files of 16 or 24 bits per
// pixel get kDepthRefused and the other malformed files get kReadFailed.
const char kReadFailed[] = "ＤＩＢの読み込みに失敗しました。";
const char kDepthRefused[] = "2色,16色,256色のDIB以外は読み込めません。";

// A 3 x 2 bitmap resource of this program: header, 256 entries, pixels.
struct ResourcePicture {
    // The pixels need 8 bytes because a row of 3 pixels is padded to 4 and there are 2 rows.
    BYTE bytes[kLumoHeaderBytes + 8];
    // Zeroing the whole array first makes every colour entry black except the one set below, and
    // gives zero to the header fields that are not assigned.
    ResourcePicture() : bytes{} {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = 3;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biClrUsed = 256;
        std::memcpy(bytes, &h, sizeof h);
        // Entry 5 starts at 40 + 5 * 4 = 60, and red is the third byte of an RGBQUAD, so the value
        // lands at byte 62.
        bytes[40 + 5 * 4 + 2] = 200;   // entry 5: red 200
        // The positive height stores the bottom row first: 1, 2, 3 is the lower row, 4, 5, 6 the
        // upper one, and each ends with one padding byte.
        const BYTE pixels[8] = {1, 2, 3, 0, 4, 5, 6, 0};
        std::memcpy(bytes + kLumoHeaderBytes, pixels, 8);
    }
};
const ResourcePicture kPicture;
// Both pictures share the same bytes and differ only in the size given. The short one ends after
// the first two pixels of the bottom row, while its header still describes 3 x 2.
QL_RESOURCE_TABLE{
    {RT_BITMAP, "eng1_resource_picture", kPicture.bytes, sizeof(kPicture.bytes)},
    // Claims 3 x 2 pixels but stops inside the pixels.
    {RT_BITMAP, "eng1_short_picture", kPicture.bytes, kLumoHeaderBytes + 2},
    {},
};

// An RGBQUAD is laid out blue, green, red, reserved, so the arguments are turned round here and
// callers can write red first.
RGBQUAD rgb(int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; }
// All four bytes are compared, so a reserved byte other than 0 makes colours differ even when red,
// green and blue agree.
bool same(const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, 4) == 0; }

// Expected pixels of a BmpLayout as the engine reads them (1-bit depths keep bit 0).
std::vector<std::vector<uint8_t>> expected_rows(const BmpLayout& layout) {
    // The sign of the height only tells the order of storage, so it is dropped for the row count.
    // pixel() counts y from the top for either sign. It does not look at the rle bytes: a
    // run-length layout must also fill pixels with the decoded image before it can be compared
    // through this function.
    const int32_t rows = layout.height < 0 ? -layout.height : layout.height;
    std::vector<std::vector<uint8_t>> out(rows);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < layout.width; ++x) out[y].push_back(layout.pixel(x, y));
    return out;
}

TEST(CreateDib, HeaderOnlyBlockHasFullHeaderAndStaticColours) {
    Dib dib(_LumoCreateDIB(0, 0));
    ASSERT_TRUE(dib);
    // 40 header bytes plus 256 entries of 4 bytes, with no pixel bytes after them.
    EXPECT_EQ(GlobalSize(dib.info()), 1064u);
    const BITMAPINFOHEADER& h = *dib.info();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 0);
    EXPECT_EQ(h.biHeight, 0);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 0u);
    const struct {
        int entry;
        RGBQUAD colour;
    } statics[] = {{0, rgb(0, 0, 0)},         {1, rgb(128, 0, 0)},       {2, rgb(0, 128, 0)},
                   {3, rgb(128, 128, 0)},     {4, rgb(0, 0, 128)},       {5, rgb(128, 0, 128)},
                   {6, rgb(0, 128, 128)},     {7, rgb(192, 192, 192)},   {8, rgb(192, 220, 192)},
                   {9, rgb(166, 202, 240)},   {246, rgb(255, 251, 240)}, {247, rgb(160, 160, 164)},
                   {248, rgb(128, 128, 128)}, {249, rgb(255, 0, 0)},     {250, rgb(0, 255, 0)},
                   {251, rgb(255, 255, 0)},   {252, rgb(0, 0, 255)},     {253, rgb(255, 0, 255)},
                   {254, rgb(0, 255, 255)},   {255, rgb(255, 255, 255)}};
    for (const auto& s : statics) EXPECT_TRUE(same(dib.colour(s.entry), s.colour)) << "entry " << s.entry;
    // A new block sets only the first ten and the last ten entries; those between must be black,
    // with the reserved byte 0 as well.
    for (int i = 10; i < 246; ++i) EXPECT_TRUE(same(dib.colour(i), rgb(0, 0, 0))) << "entry " << i;
}

TEST(CreateDib, RowsArePaddedToFourBytes) {
    Dib dib(_LumoCreateDIB(3, 2));
    ASSERT_TRUE(dib);
    // Three pixels fill a row of 4 bytes, so two rows add 8 to the 1064 bytes of header and
    // colours.
    EXPECT_EQ(GlobalSize(dib.info()), 1072u);
    // The loop covers the padding bytes too, so a new block must be zero over its whole pixel
    // area.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dib.bits()[i], 0);
}

TEST(CreateDib, ImpossibleSizeShowsAllocateError) {
    qltest::MessageBoxRecorder boxes;
    // The first size asks for 2^40 bytes of pixels. The second shows that a negative height is
    // refused at creation; a top-down block is made by changing the sign afterwards, as
    // TopDownImageKeepsItsSign does.
    EXPECT_EQ(_LumoCreateDIB(1 << 20, 1 << 20), nullptr);
    EXPECT_EQ(_LumoCreateDIB(4, -3), nullptr);
    // One box for each refused call. ASSERT stops the test here if the count is off, before the
    // texts are compared.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.text, "ＤＩＢの作成に失敗しました。");
        EXPECT_EQ(box.caption, "Allocate Error");
        // The type also carries button and other flags, so the mask leaves only the icon to
        // compare.
        EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONWARNING);
    }
}

TEST(CreateDib, VirtualVramTableHoldsIndexes) {
    Dib vram(_LumoCreateVirtualVRAM(4, 4));
    ASSERT_TRUE(vram);
    const BYTE* table = reinterpret_cast<const BYTE*>(vram.info()) + 40;
    // Each index is a 16-bit value, low byte first, in place of a 4-byte colour. The 256 indexes
    // fill 512 bytes, which is the room of colour entries 0 to 127.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[2 * i] | (table[2 * i + 1] << 8), i);
    // The second half keeps entries 128-255 of a new block.
    EXPECT_TRUE(same(vram.colour(255), rgb(255, 255, 255)));
    EXPECT_TRUE(same(vram.colour(249), rgb(255, 0, 0)));
    EXPECT_TRUE(same(vram.colour(200), rgb(0, 0, 0)));
}

TEST(CreateDib, VirtualVramDrawsThroughTheSelectedPalette) {
    // A 32-bit memory surface of 8 x 6 with a logical palette whose entry i
    // is (i, 255 - i, 3i).
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO surface{};
    surface.bmiHeader.biSize = 40;
    surface.bmiHeader.biWidth = 8;
    // The negative height makes the surface top-down, with its first row at the top.
    surface.bmiHeader.biHeight = -6;
    surface.bmiHeader.biPlanes = 1;
    surface.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &surface, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    // LOGPALETTE already contains one PALETTEENTRY, so room for 255 more gives the 256 that
    // palNumEntries announces.
    std::vector<uint8_t> log(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(log.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    // Blue wraps at 256: entry 100 gets 300 - 256 = 44. The check after drawing applies the same
    // wrap with & 0xFF.
    for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(3 * i), 0};
    HPALETTE palette = CreatePalette(lp);
    ASSERT_NE(palette, nullptr);
    HPALETTE old_palette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);

    Dib vram(_LumoCreateVirtualVRAM(4, 3));
    ASSERT_TRUE(vram);
    // The values run from 1 to 102 and are all different, so a swapped row or column would show up
    // as a wrong colour.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) vram.at(x, y) = BYTE(40 * y + 7 * x + 1);
    // The image goes to (2, 1) on the surface, and the expected result, 3, equals the number of
    // rows drawn.
    EXPECT_EQ(_LumoCopyVRAMtoDisplay(dc, 2, 1, 4, 3, vram.info(), 0, 0), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // This repeats the formula used to fill the block. For x = 1, y = 2 the index is 88,
            // so the surface must show red 88, green 167 and blue 264 - 256 = 8.
            const int i = 40 * y + 7 * x + 1;
            EXPECT_EQ(GetPixel(dc, 2 + x, 1 + y), RGB(i, 255 - i, (3 * i) & 0xFF)) << x << "," << y;
        }
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));   // outside the drawn rectangle

    // The old palette and bitmap go back into the device context first, because GDI objects should
    // not be deleted while they are still selected.
    SelectPalette(dc, old_palette, FALSE);
    SelectObject(dc, old_bitmap);
    DeleteObject(palette);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(CreateDib, PartCopiesRectangleAndColours) {
    Dib source(_LumoCreateDIB(5, 4));
    ASSERT_TRUE(source);
    // The tens digit is the row and the units digit the column, so a copied value tells where it
    // came from: 21 is row 2, column 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) source.at(x, y) = BYTE(10 * y + x);
    // No pixel uses entry 77, so finding it in the part shows that the colour table is copied
    // whole and not just the colours in use.
    source.colour(77) = rgb(1, 2, 3);
    // The rectangle starts at column 1, row 2 and is 3 wide and 2 high. Rows are counted from the
    // top, hence 21 to 23 above 31 to 33.
    Dib part(_LumoCreateDIBPart(source.info(), source.bits(), 1, 2, 3, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part.width(), 3);
    EXPECT_EQ(part.height(), 2);
    EXPECT_EQ(part.rows(), (std::vector<std::vector<uint8_t>>{{21, 22, 23}, {31, 32, 33}}));
    EXPECT_TRUE(same(part.colour(77), rgb(1, 2, 3)));
}

// ---------------------------------------------------------------- reading

TEST(ReadBmp, WellFormedAndUnusualFilesReadTheirPixelsAndColours) {
    struct Case {
        const char* name;
        BmpLayout layout;
        int colours_read;   // entries taken from the file; the rest must be black
    };
    // Each case starts from the default 4 x 2, 8-bit layout and changes only the fields that
    // matter to it.
    auto make = [](auto f) {
        BmpLayout s;
        f(s);
        return s;
    };
    // Where the colour count is too large for the depth, the file really stores that many entries.
    // With count 300 the pixels start at 14 + 40 + 1200 = 1254, so the reader must keep 256
    // colours and still find the pixels through the offset field. The last two cases give an
    // offset that cannot be used, and the pixels are then taken from right behind the table.
    const Case cases[] = {
        {"8-bit, no colour count", make([](BmpLayout& s) { s.width = 5; s.height = 3; }), 256},
        {"8-bit, 20 colours", make([](BmpLayout& s) { s.clr_used = 20; s.pixels = {{0, 19, 5, 7}, {3, 3, 1, 2}}; }), 20},
        {"8-bit, count 300 read as 256", make([](BmpLayout& s) { s.clr_used = 300; }), 256},
        {"4-bit, no colour count", make([](BmpLayout& s) { s.bits = 4; s.width = 7; s.height = 3; }), 16},
        {"4-bit, count 40 read as 16", make([](BmpLayout& s) { s.bits = 4; s.clr_used = 40; }), 16},
        {"4-bit, 5 colours", make([](BmpLayout& s) { s.bits = 4; s.clr_used = 5; s.pixels = {{0, 1, 2, 3}, {4, 4, 0, 1}}; }), 5},
        {"1-bit", make([](BmpLayout& s) { s.bits = 1; s.width = 13; s.height = 3; }), 2},
        {"1-bit, count 1", make([](BmpLayout& s) { s.bits = 1; s.clr_used = 1; }), 1},
        {"8-bit top-down", make([](BmpLayout& s) { s.width = 5; s.height = -3; }), 256},
        {"4-bit top-down", make([](BmpLayout& s) { s.bits = 4; s.width = 3; s.height = -4; }), 16},
        {"1-bit top-down", make([](BmpLayout& s) { s.bits = 1; s.width = 9; s.height = -2; }), 2},
        {"version 5 header", make([](BmpLayout& s) { s.header_size = 124; s.clr_used = 16; s.pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}}; }), 16},
        {"version 4 header, 4-bit", make([](BmpLayout& s) { s.header_size = 108; s.bits = 4; }), 16},
        {"gap before the pixels", make([](BmpLayout& s) { s.gap = 22; }), 256},
        {"offset inside the header: pixels follow the table", make([](BmpLayout& s) { s.off_bits = 20; }), 256},
        {"offset past the end: pixels follow the table", make([](BmpLayout& s) { s.off_bits = 1 << 20; }), 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::MessageBoxRecorder boxes;
        Dib image = dibtest::open_bytes(c.layout.bytes());
        ASSERT_TRUE(image);
        EXPECT_TRUE(boxes.boxes().empty());
        // A top-down file comes back as a bottom-up block: the height is positive after reading,
        // whatever the sign in the file.
        EXPECT_EQ(image.info()->biHeight, c.layout.height < 0 ? -c.layout.height : c.layout.height);
        EXPECT_EQ(image.info()->biClrUsed, 256u);
        EXPECT_EQ(image.info()->biBitCount, 8);
        EXPECT_EQ(image.rows(), expected_rows(c.layout));
        for (int i = 0; i < 256; ++i) {
            // Entries the file does not supply must be black, not the static colours of a new
            // block. After the file with 20 colours, entry 249 is black and not red.
            const RGBQUAD want = i < c.colours_read ? BmpLayout::entry(i) : RGBQUAD{0, 0, 0, 0};
            EXPECT_TRUE(same(image.colour(i), want)) << "entry " << i;
        }
    }
}

TEST(ReadBmp, RunLengthFilesAreDecoded) {
    struct Case {
        const char* name;
        int bits;
        int32_t width, height;
        std::vector<uint8_t> data;
        std::vector<std::vector<uint8_t>> rows;   // top first
    };
    // In the data a count and a value make a run; 0, 0 ends the row, 0, 1 ends the bitmap, 0, 2
    // moves right and up by the next two bytes, and 0 with a count from 3 up starts literal
    // pixels, padded to an even number of bytes. Decoding starts at the bottom row. In the second
    // case 0, 3, 5, 6, 8, 0 fills the bottom row, 0, 0 goes up one, 0, 2, 2, 1 moves to column 2
    // of the top row, and 2, 9 writes two nines there. Pixels never written stay 0.
    const Case cases[] = {
        {"RLE8 runs, absolute run and end of line", 8, 4, 2,
         {3, 7, 1, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
         {{1, 2, 3, 4}, {7, 7, 7, 9}}},
        {"RLE8 odd absolute run padded, delta", 8, 5, 3,
         {0, 3, 5, 6, 8, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1},
         {{0, 0, 9, 9, 0}, {0, 0, 0, 0, 0}, {5, 6, 8, 0, 0}}},
        {"RLE8 runs longer than the row are cut", 8, 3, 2, {9, 4, 0, 0, 2, 5, 0, 1}, {{5, 5, 0}, {4, 4, 4}}},
        {"RLE8 without rows left ends at the top", 8, 2, 1, {2, 3, 0, 0, 2, 8, 0, 1}, {{3, 3}}},
        {"RLE4 runs and absolute nibbles", 4, 4, 2,
         {4, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 1, 0xF0, 0, 1},
         {{10, 11, 12, 15}, {1, 2, 1, 2}}},
        {"RLE4 five nibbles padded", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1}, {{1, 2, 3, 4, 5, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.bits = c.bits;
        layout.width = c.width;
        layout.height = c.height;
        layout.compression = c.bits == 8 ? BI_RLE8 : BI_RLE4;
        // Once rle is not empty, bytes() stores it in place of the rows, so the default pixel
        // pattern does not reach the file.
        layout.rle = c.data;
        qltest::MessageBoxRecorder boxes;
        Dib image = dibtest::open_bytes(layout.bytes());
        ASSERT_TRUE(image);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(image.rows(), c.rows);
    }
}

TEST(ReadBmp, LongRunLengthStreamIsReadToTheEnd) {
    // 300 x 200 pixels, even rows as runs of one pixel, odd rows as absolute
    // runs of 150: about 90 KB of codes, read in several blocks.
    BmpLayout layout;
    layout.width = 300;
    layout.height = 200;
    layout.compression = BI_RLE8;
    // These pixels are the expected result only. The file gets the codes in rle, which are built
    // from them row by row.
    layout.pixels.assign(200, std::vector<uint8_t>(300));
    for (int32_t r = 0; r < 200; ++r) {
        const int32_t y = 199 - r;   // stored bottom row first
        for (int32_t x = 0; x < 300; ++x) layout.pixels[y][x] = uint8_t((x * 7 + y * 13) % 251);
        if (r % 2 == 0) {
            // Runs of one pixel are the longest way to code a row: 600 bytes for 300 pixels,
            // against 304 for the two absolute runs of an odd row.
            for (int32_t x = 0; x < 300; ++x) layout.rle.insert(layout.rle.end(), {1, layout.pixels[y][x]});
        } else {
            for (int32_t half = 0; half < 2; ++half) {
                // 150 is even, so no padding byte follows the absolute run.
                layout.rle.insert(layout.rle.end(), {0, 150});
                layout.rle.insert(layout.rle.end(), layout.pixels[y].begin() + half * 150, layout.pixels[y].begin() + half * 150 + 150);
            }
        }
        layout.rle.insert(layout.rle.end(), {0, 0});
    }
    layout.rle.insert(layout.rle.end(), {0, 1});
    // With 100 rows of 602 bytes, 100 of 306 and the end code, the stream is 90,802 bytes. The
    // check keeps it above 64 KB if the pattern or the size is ever changed.
    ASSERT_GT(layout.rle.size(), 65536u);
    Dib image = dibtest::open_bytes(layout.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(image.rows(), layout.pixels);
}

TEST(ReadBmp, MalformedFilesAreRefusedWithReadErrorBox) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    auto file = [](auto f) {
        BmpLayout s;
        f(s);
        return s.bytes();
    };
    // Keeps the first bytes of a file, while the size and offset fields inside still describe the
    // whole of it.
    auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // Overwrites 32 bits at a file offset. The info header starts at 14, so 14 is its length, 18
    // the width and 22 the height.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        dibtest::put32(bytes, at, value);
        return bytes;
    };
    const std::vector<uint8_t> plain = BmpLayout().bytes();
    // The 16-bit and 24-bit layouts set table_entries to 0 because entries() would otherwise give
    // 2^bits, over 16 million for 24 bits. The lowest int is a case of its own since it has no
    // positive counterpart in 32 bits. The cut colour table keeps 30 of its 64 bytes. The last
    // case claims 32767 x 32767 pixels, with 4 bytes of them present.
    const Case cases[] = {
        {"shorter than the file header", cut(plain, 10), kReadFailed},
        {"shorter than the info header", cut(plain, 30), kReadFailed},
        {"24-bit", file([](BmpLayout& s) { s.bits = 24; s.table_entries = 0; }), kDepthRefused},
        {"16-bit", file([](BmpLayout& s) { s.bits = 16; s.table_entries = 0; }), kDepthRefused},
        {"core header of 12 bytes", patched(plain, 14, 12), kReadFailed},
        {"width 0", patched(plain, 18, 0), kReadFailed},
        {"negative width", patched(plain, 18, uint32_t(-4)), kReadFailed},
        {"width 40000", patched(plain, 18, 40000), kReadFailed},
        {"height 0", patched(plain, 22, 0), kReadFailed},
        {"height -40000", patched(plain, 22, uint32_t(-40000)), kReadFailed},
        {"height of the lowest int", patched(plain, 22, 0x80000000u), kReadFailed},
        {"bit fields", file([](BmpLayout& s) { s.compression = BI_BITFIELDS; }), kReadFailed},
        {"JPEG inside", file([](BmpLayout& s) { s.compression = 4; }), kReadFailed},
        {"RLE8 on a 4-bit file", file([](BmpLayout& s) { s.bits = 4; s.compression = BI_RLE8; s.rle = {0, 1}; }), kReadFailed},
        {"RLE8 top-down", file([](BmpLayout& s) { s.height = -2; s.compression = BI_RLE8; s.rle = {0, 1}; }), kReadFailed},
        {"RLE8 without end of bitmap", file([](BmpLayout& s) { s.compression = BI_RLE8; s.rle = {4, 1, 0, 0}; }), kReadFailed},
        {"RLE8 absolute run past the end", file([](BmpLayout& s) { s.compression = BI_RLE8; s.rle = {0, 8, 1, 2}; }), kReadFailed},
        {"RLE4 delta past the end", file([](BmpLayout& s) { s.bits = 4; s.compression = BI_RLE4; s.rle = {0, 2, 1}; }), kReadFailed},
        {"pixels cut short", cut(plain, plain.size() - 3), kReadFailed},
        {"colour table cut short", cut(file([](BmpLayout& s) { s.bits = 4; }), 14 + 40 + 30), kReadFailed},
        {"info header length past the end", patched(plain, 14, 0x7FFFFFFF), kReadFailed},
        {"colour count past the end", file([](BmpLayout& s) { s.clr_used = 100000; s.table_entries = 2; s.off_bits = 0; }), kReadFailed},
        {"large image with four bytes of pixels",
         cut(patched(patched(plain, 18, 32767), 22, 32767), plain.size() - 4), kReadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::MessageBoxRecorder boxes;
        Dib image = dibtest::open_bytes(c.bytes);
        EXPECT_FALSE(image);
        // Exactly one box: a refusal must neither pass in silence nor be reported twice.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].caption, "Read Error");
        EXPECT_EQ(boxes.boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
    }
}

TEST(OpenDib, NameGetsBmpUnlessItHasAnExtension) {
    qltest::ScratchDir dir;
    BmpLayout layout;
    ASSERT_TRUE(qltest::write_file(dir.file("picture.bmp"), layout.bytes()));
    // The content is a BMP in spite of the name. The extension only decides whether .bmp is added,
    // not how the file is read.
    ASSERT_TRUE(qltest::write_file(dir.file("a.gif"), layout.bytes()));
    Dib by_stem(_LumoOpenDIB(nullptr, dir.file("picture").c_str()));
    ASSERT_TRUE(by_stem);
    EXPECT_EQ(by_stem.rows(), expected_rows(layout));
    Dib with_extension(_LumoOpenDIB(nullptr, dir.file("a.gif").c_str()));
    ASSERT_TRUE(with_extension);
    EXPECT_EQ(with_extension.rows(), expected_rows(layout));
    EXPECT_EQ(_LumoOpenDIB(nullptr, nullptr), nullptr);
}

TEST(OpenDib, FallsBackToTheBitmapResource) {
    qltest::MessageBoxRecorder boxes;
    // A null name gives the module of the running program, which is where the resource table near
    // the top of this file belongs.
    HMODULE program = GetModuleHandleA(nullptr);
    Dib image(_LumoOpenDIB(program, "eng1_resource_picture"));
    ASSERT_TRUE(image);
    EXPECT_EQ(GlobalSize(image.info()), sizeof(kPicture.bytes));
    EXPECT_EQ(image.rows(), (std::vector<std::vector<uint8_t>>{{4, 5, 6}, {1, 2, 3}}));
    EXPECT_EQ(image.colour(5).rgbRed, 200);

    // A resource shorter than its header says: copied as far as it goes.
    Dib short_one(_LumoOpenDIB(program, "eng1_short_picture"));
    ASSERT_TRUE(short_one);
    // Only pixels 1 and 2 of the bottom row are in the resource; the rest of the block stays 0 and
    // no box is shown.
    EXPECT_EQ(short_one.rows(), (std::vector<std::vector<uint8_t>>{{0, 0, 0}, {1, 2, 0}}));
    EXPECT_TRUE(boxes.boxes().empty());

    EXPECT_EQ(_LumoOpenDIB(program, "eng1_no_such_picture"), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "リソースがないよ");
    EXPECT_EQ(boxes.boxes()[0].caption, "DIB open error");
}

// ---------------------------------------------------------------- writing

Dib sample_image(int32_t width, int32_t height) {
    Dib dib(_LumoCreateDIB(width, height));
    // For the small images the high half of a pixel is its column and the low half its row: column
    // 1, row 2 gives 18. Larger sizes wrap at 256.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) dib.at(x, y) = BYTE(x * 16 + y);
    // Entry 100 is black in a new block, so this colour can be found again only if the table is
    // carried along.
    dib.colour(100) = rgb(10, 20, 30);
    // Dib cannot be copied, and its move constructor clears the source, so the block is destroyed
    // once, by the caller's object.
    return dib;
}

TEST(WriteBmp, EightBitFileHoldsHeaderTableAndRows) {
    qltest::ScratchDir dir;
    Dib image = sample_image(5, 3);
    const std::string path = dir.file("out.bmp");
    ASSERT_EQ(_LumoSaveDIB(path.c_str(), image.info(), image.bits()), 1);
    const auto bytes = qltest::read_file(path);
    // 14 bytes of file header and 1064 of info header and colours make 1078. The 3 rows of 5
    // pixels take 8 bytes each.
    ASSERT_EQ(bytes.size(), 1078u + 8 * 3);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(dibtest::get32(bytes, 2), 1078u + 24);
    EXPECT_EQ(dibtest::get32(bytes, 6), 0u);
    EXPECT_EQ(dibtest::get32(bytes, 10), 1078u);
    // The header and table of the block go into the file unchanged, directly after the 14 bytes of
    // file header.
    EXPECT_EQ(std::memcmp(bytes.data() + 14, image.info(), 1064), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 1078, image.bits(), 24), 0);

    Dib back = dibtest::open_file(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.rows(), image.rows());
    EXPECT_TRUE(same(back.colour(100), rgb(10, 20, 30)));
    // Only the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteBmp, TopDownImageKeepsItsSign) {
    Dib image = sample_image(3, 4);
    Dib top_down(_LumoCreateDIB(3, 4));
    // The bytes are written directly because biHeight is still positive here and at() would put
    // row 0 at the bottom. The sign is changed only once the rows are in place.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) top_down.bits()[y * 4 + x] = image.at(x, y);   // row 0 is the top
    top_down.info()->biHeight = -4;
    qltest::ScratchDir dir;
    const std::string path = dir.file("top.bmp");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The handle still belongs to the caller after the save, so the test closes it before reading
    // the file.
    EXPECT_EQ(_LumoSaveDIBHandle(file, top_down.info(), top_down.bits()), 1);
    CloseHandle(file);
    const auto bytes = qltest::read_file(path);
    ASSERT_EQ(bytes.size(), 1078u + 16);
    EXPECT_EQ(int32_t(dibtest::get32(bytes, 22)), -4);
    Dib back = dibtest::open_file(path);
    ASSERT_TRUE(back);
    // The file keeps -4 as its height, but the reader turns the rows round, so the image compares
    // equal to the bottom-up one.
    EXPECT_EQ(back.rows(), image.rows());
}

TEST(WriteBmp, SixteenColourFileMapsToNearestOfFirstSixteen) {
    Dib image(_LumoCreateDIB(3, 2));
    image.colour(200) = rgb(255, 0, 0);
    image.colour(201) = rgb(0, 0, 120);   // nearest: 4 (0, 0, 128)
    image.colour(202) = rgb(0, 0, 0);     // ties with black entries 0 and 10-15: 0
    // 200 is pure red and goes to entry 1, (128, 0, 0), the nearest of the first sixteen. Values
    // below 16 keep their number: 15 stays 15 although it is as black as entry 0.
    const BYTE values[2][3] = {{200, 201, 202}, {7, 15, 9}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.at(x, y) = values[y][x];
    qltest::ScratchDir dir;
    const std::string path = dir.file("16.bmp");
    ASSERT_EQ(_LumoSaveDIB4bit(path.c_str(), image.info(), image.bits()), 1);
    const auto bytes = qltest::read_file(path);
    // 14 + 40 + 16 * 4 = 118 bytes come before the pixels. Three pixels take 2 bytes at 4 bits and
    // are filled up to 4.
    ASSERT_EQ(bytes.size(), 118u + 2 * 4);
    EXPECT_EQ(dibtest::get32(bytes, 2), 126u);
    EXPECT_EQ(dibtest::get32(bytes, 10), 118u);
    EXPECT_EQ(bytes[28], 4);                       // biBitCount
    EXPECT_EQ(dibtest::get32(bytes, 46), 16u);     // biClrUsed
    // Bottom row first: 7, 15, 9 then 1, 4, 0; each row filled to 4 bytes.
    const std::vector<uint8_t> pixels(bytes.begin() + 118, bytes.end());
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0x7F, 0x90, 0, 0, 0x14, 0x00, 0, 0}));
    Dib back = dibtest::open_file(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.rows(), (std::vector<std::vector<uint8_t>>{{1, 4, 0}, {7, 15, 9}}));
    EXPECT_TRUE(same(back.colour(1), rgb(128, 0, 0)));
    EXPECT_TRUE(same(back.colour(16), rgb(0, 0, 0)));
}

TEST(WriteBmp, FailedWritesReportZero) {
    Dib image = sample_image(8, 8);
    // On Linux this device can be opened for writing, but each write fails for lack of space, so
    // the failure comes from the write and not from the open.
    HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_LumoSaveDIBHandle(full, image.info(), image.bits()), 0);
    EXPECT_EQ(_LumoSaveDIBHandle4bit(full, image.info(), image.bits()), 0);
    CloseHandle(full);
    qltest::ScratchDir dir;
    // The folder does not exist, so here the target file cannot even be created.
    EXPECT_EQ(_LumoSaveDIB(dir.file("missing/x.bmp").c_str(), image.info(), image.bits()), 0);
    EXPECT_EQ(_LumoSaveDIB4bit(dir.file("missing/x.bmp").c_str(), image.info(), image.bits()), 0);
}

TEST(WriteBmp, FailedSaveKeepsThePreviousFile) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("keep.bmp");
    const std::vector<uint8_t> previous(100, 0x5A);
    ASSERT_TRUE(qltest::write_file(path, previous));
    Dib image = sample_image(200, 200);   // 41,078 bytes, past the limit below

    // Files may not grow past 4 KB: the writes come up short.
    int32_t eight = -1, four = -1;
    // The 4-bit file would take 118 + 200 * 100 = 20,118 bytes, so both saves go past the limit.
    // The results are checked after the call, outside the limit.
    ASSERT_TRUE(qltest::with_file_size_limit(4096, [&] {
        eight = _LumoSaveDIB(path.c_str(), image.info(), image.bits());
        four = _LumoSaveDIB4bit(path.c_str(), image.info(), image.bits());
    }));

    EXPECT_EQ(eight, 0);
    EXPECT_EQ(four, 0);
    // A save must not touch the old file until the new one is complete; writing straight over it
    // would lose these 100 bytes.
    EXPECT_EQ(qltest::read_file(path), previous);
    // A failed save also leaves nothing half-written beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// ---------------------------------------------------------------- clipboard

// Puts a CF_DIB block with these bytes on the clipboard.
void put_on_clipboard(const std::vector<uint8_t>& dib) {
    // The clipboard takes movable global memory, which has to be locked to get a pointer and
    // unlocked before it is handed over. A failed ASSERT in this helper leaves only the helper,
    // not the calling test.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // From here the system owns the block, so it is not freed here.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
}

std::vector<uint8_t> clipboard_dib(const BmpLayout& layout) {
    const auto file = layout.bytes();
    // A CF_DIB block is a BMP file without its 14-byte file header. Offsets into it are therefore
    // 14 lower than in the file tests: width at 4, height at 8, colour count at 32.
    return std::vector<uint8_t>(file.begin() + 14, file.end());
}

TEST(Clipboard, CopyThenPasteGivesTheRectangle) {
    Dib image = sample_image(6, 5);
    ASSERT_EQ(_LumoCopyDIB(nullptr, image.info(), image.bits(), 1, 2, 3, 2), 1);

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(CF_DIB);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 1064u + 4 * 2);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 3);
    EXPECT_EQ(h->biHeight, 2);
    EXPECT_EQ(h->biBitCount, 8);
    // For 8 bits a count of 0 means the full 256 colours. The engine's own blocks write 256 there
    // instead.
    EXPECT_EQ(h->biClrUsed, 0u);
    GlobalUnlock(block);
    // The clipboard has to be closed before pasting, since _LumoPasteDIB opens it itself and
    // returns null when it cannot.
    CloseClipboard();

    Dib pasted(_LumoPasteDIB(nullptr));
    ASSERT_TRUE(pasted);
    // sample_image stores 16 * x + y, so the rectangle at column 1, row 2 starts with 16 + 2 = 18,
    // and the row below with 19.
    EXPECT_EQ(pasted.rows(), (std::vector<std::vector<uint8_t>>{{18, 34, 50}, {19, 35, 51}}));
    EXPECT_TRUE(same(pasted.colour(100), rgb(10, 20, 30)));
    EXPECT_TRUE(same(pasted.colour(249), rgb(255, 0, 0)));
}

TEST(Clipboard, CopyFailsWhenTheClipboardIsHeld) {
    Dib image = sample_image(4, 4);
    put_on_clipboard(clipboard_dib(BmpLayout()));
    // The test holds the clipboard itself, so the engine's own attempt to open it fails in both
    // calls below.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(_LumoCopyDIB(nullptr, image.info(), image.bits(), 0, 0, 4, 4), 0);
    EXPECT_EQ(_LumoPasteDIB(nullptr), nullptr);   // cannot open it either
    CloseClipboard();
    // What was there stays.
    Dib pasted(_LumoPasteDIB(nullptr));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted.rows(), expected_rows(BmpLayout()));
}

TEST(Clipboard, PasteReadsEveryDepthAndHeaderForm) {
    struct Case {
        const char* name;
        BmpLayout layout;
        int colours_read;
    };
    auto make = [](auto f) {
        BmpLayout s;
        f(s);
        return s;
    };
    const Case cases[] = {
        {"1-bit, two colours", make([](BmpLayout& s) { s.bits = 1; s.width = 11; s.height = 3; }), 2},
        {"4-bit", make([](BmpLayout& s) { s.bits = 4; s.width = 5; }), 16},
        {"4-bit, 6 colours", make([](BmpLayout& s) { s.bits = 4; s.clr_used = 6; s.pixels = {{0, 1, 2, 3}, {5, 4, 3, 2}}; }), 6},
        {"8-bit, count 300 read as 256", make([](BmpLayout& s) { s.clr_used = 300; }), 256},
        {"8-bit top-down", make([](BmpLayout& s) { s.height = -3; s.width = 6; }), 256},
        {"version 5 header", make([](BmpLayout& s) { s.header_size = 124; }), 256},
        {"RLE8", make([](BmpLayout& s) {
             // The codes and the pixels describe the same picture. expected_rows() reads only
             // pixels, so they must be kept in step with rle by hand.
             s.compression = BI_RLE8;
             s.width = 2;
             s.height = 1;
             s.rle = {2, 9, 0, 1};
             s.pixels = {{9, 9}};
         }), 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_on_clipboard(clipboard_dib(c.layout));
        qltest::MessageBoxRecorder boxes;
        Dib pasted(_LumoPasteDIB(nullptr));
        ASSERT_TRUE(pasted);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(pasted.rows(), expected_rows(c.layout));
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD want = i < c.colours_read ? BmpLayout::entry(i) : RGBQUAD{0, 0, 0, 0};
            EXPECT_TRUE(same(pasted.colour(i), want)) << "entry " << i;
        }
    }
}

TEST(Clipboard, MalformedBlocksPasteNothingQuietly) {
    auto dib = [](auto f) {
        BmpLayout s;
        f(s);
        return clipboard_dib(s);
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        dibtest::put32(bytes, at, value);
        return bytes;
    };
    const auto plain = clipboard_dib(BmpLayout());
    // The patched offsets count from the info header: 0 is its length and 32 the colour count.
    // Cutting a single byte off the pixels is already enough for a refusal.
    const struct {
        const char* name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"shorter than a header", cut(plain, 20)},
        {"header length past the block", patched(plain, 0, 5000)},
        {"24-bit", dib([](BmpLayout& s) { s.bits = 24; s.table_entries = 0; })},
        {"width 0", patched(plain, 4, 0)},
        {"width 100000", patched(plain, 4, 100000)},
        {"height -100000", patched(plain, 8, uint32_t(-100000))},
        {"pixels past the block", cut(plain, plain.size() - 1)},
        {"colour count past the block", patched(plain, 32, 0x10000000)},
        {"bit fields", dib([](BmpLayout& s) { s.compression = BI_BITFIELDS; })},
        {"RLE8 without end", dib([](BmpLayout& s) { s.compression = BI_RLE8; s.rle = {2, 1}; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_on_clipboard(c.block);
        qltest::MessageBoxRecorder boxes;
        EXPECT_EQ(_LumoPasteDIB(nullptr), nullptr);
        // Unlike the file reader, pasting reports bad data only through the null result and shows
        // no box.
        EXPECT_TRUE(boxes.boxes().empty());
    }
    // The clipboard was closed each time.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // With the clipboard emptied there is no CF_DIB block to read, and the result is null as well.
    EXPECT_EQ(_LumoPasteDIB(nullptr), nullptr);
}

}  // namespace

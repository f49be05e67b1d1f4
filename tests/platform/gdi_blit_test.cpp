// Blits: colour conversion through the tables, clipping against source and
// destination, nearest-neighbour stretching, packed DIBs drawn and read back.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

using gditest::Dib;
using gditest::test_table;

namespace {

// Packs a table entry as 0x00RRGGBB and leaves out rgbReserved, so it compares directly with a
// 32-bit pixel: pure red gives 0xFF0000.
uint32_t rgb_of(const RGBQUAD& q) { return (uint32_t)q.rgbRed << 16 | (uint32_t)q.rgbGreen << 8 | q.rgbBlue; }

// A packed 8-bit DIB (header, table, rows) whose pixel at column x, row y
// counted from the top is value(x, y).
struct Packed {
    // Owns header, table and pixels in one buffer. info() and bits() work out their pointers from
    // it on each call, so a copied Packed points into its own block.
    std::vector<uint8_t> block;
    int width, height;
    bool top_down;
    // The table must hold at least 256 entries, because 1024 bytes are copied from it whatever its
    // size.
    Packed(int w, int h, bool topdown, uint8_t (*value)(int, int), const std::vector<RGBQUAD>& table = test_table())
        : width(w), height(h), top_down(topdown) {
        // DIB rows are padded to a multiple of four bytes: a width of 3 or 4 gives a stride of 4,
        // a width of 5 gives 8.
        size_t stride = ((size_t)w + 3) & ~(size_t)3;
        // Zero filling matters: it leaves biCompression at BI_RGB and clears the row padding.
        block.assign(sizeof(BITMAPINFOHEADER) + 1024 + stride * h, 0);
        auto* bi = info();
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        bi->bmiHeader.biHeight = topdown ? -h : h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = 8;
        bi->bmiHeader.biClrUsed = 256;
        std::memcpy(bi->bmiColors, table.data(), 1024);
        // A bottom-up image stores its last row first. With h = 4, the top row (y = 0) goes to
        // memory row 3, while a top-down image keeps it at row 0.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bits()[stride * (size_t)(topdown ? y : h - 1 - y) + x] = value(x, y);
    }
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(block.data()); }
    // The offset assumes a full table of 256 four-byte entries, even when a test uses less of that
    // space.
    uint8_t* bits() { return block.data() + sizeof(BITMAPINFOHEADER) + 1024; }
};

// Gives each pixel of the small test images its own value while x stays below 16: (2, 1) gives 10
// + 16 + 2 = 28. A wrong row or column therefore shows up as a wrong number.
uint8_t coded(int x, int y) { return (uint8_t)(10 + y * 16 + x); }

TEST(GdiBlit, SameTablesCopyIndexesAsTheyAre) {
    std::vector<RGBQUAD> t = test_table();
    // Entries 1 and 7 now have the same colour, so a blit that looked up the nearest colour could
    // answer 1. Getting 7 back shows that equal tables bypass the lookup.
    t[7] = t[1];  // a second red
    Dib src(4, 4, 8, t), dst(4, 4, 8, t);
    src.fill8(7);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(7u, dst.at(2, 2));
}

TEST(GdiBlit, DifferentTablesMapColours) {
    std::vector<RGBQUAD> t = test_table();
    std::swap(t[1], t[3]);  // red now at 3, blue at 1
    Dib src(4, 4), dst(4, 4, 8, t);
    src.fill8(1);  // red
    // Index 4 has the same colour in both tables, so it must come out unchanged while index 1
    // becomes 3.
    src.set8(0, 0, 4);
    BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(3u, dst.at(1, 1));
    EXPECT_EQ(4u, dst.at(0, 0));
}

TEST(GdiBlit, EightBitsToTrueColourGoesThroughTheTable) {
    Dib src(3, 2), dst(3, 2, 32), dst24(3, 2, 24);
    // Fills the six pixels with indexes 0 to 5, so the first six table entries are each converted
    // once.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.set8(x, y, (uint8_t)(x + 3 * y));
    BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0, SRCCOPY);
    BitBlt(dst24.dc, 0, 0, 3, 2, src.dc, 0, 0, SRCCOPY);
    std::vector<RGBQUAD> t = test_table();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(rgb_of(t[x + 3 * y]), dst.at(x, y));
            EXPECT_EQ(rgb_of(t[x + 3 * y]), dst24.at(x, y));
        }
    // and back: true colour to 8 bits by nearest entry
    Dib back(3, 2);
    // The way back can only restore the indexes because the first six entries differ in colour; a
    // duplicate among them could not be told apart.
    BitBlt(back.dc, 0, 0, 3, 2, dst.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ((uint32_t)(x + 3 * y), back.at(x, y));
}

// Rectangles partly outside the source or the destination copy only the
// overlap and touch nothing else.
TEST(GdiBlit, ClipsAgainstSourceAndDestination) {
    struct Case {
        int dx, dy, w, h, sx, sy;
    };
    // In the first case the source starts at (-2, -1), so destination columns 2 to 5 and rows 1 to
    // 5 receive source columns 0 to 3 and rows 0 to 4. In the fourth only destination (0, 0) is
    // written, with source pixel (5, 5), value 95.
    const Case cases[] = {
        {0, 0, 6, 6, -2, -1},  // source starts outside
        {3, 2, 8, 8, 0, 0},    // destination runs out
        {-2, -3, 6, 6, 1, 1},  // destination starts outside
        {0, 0, 6, 6, 5, 5},    // one source pixel left
        {0, 0, 6, 6, 9, 0},    // nothing of the source
    };
    for (const Case& c : cases) {
        Dib src(6, 6), dst(6, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) src.set8(x, y, coded(x, y));
        // The source values run from 10 to 95, so 200 can only be a pixel the blit left alone.
        dst.fill8(200);
        BitBlt(dst.dc, c.dx, c.dy, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Works backwards from each destination pixel to the source pixel it should show.
                // In the third case x = 0 maps to 0 + 2 + 1 = 3. The pixel counts as copied only
                // if it lies in both the destination rectangle and the 6 x 6 source.
                int sx = x - c.dx + c.sx, sy = y - c.dy + c.sy;
                bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h && sx >= 0 && sx < 6 &&
                              sy >= 0 && sy < 6;
                EXPECT_EQ(inside ? coded(sx, sy) : 200u, dst.at(x, y)) << x << "," << y << " case " << c.dx;
            }
    }
}

TEST(GdiBlit, OverlappingCopyInOneBitmap) {
    Dib d(6, 1);
    for (int x = 0; x < 6; ++x) d.set8(x, 0, (uint8_t)(x + 1));
    // Source and destination overlap by four pixels. A plain left-to-right copy would read pixels
    // it had just written and spread the 1 over the whole row, so the source has to be preserved
    // while copying.
    BitBlt(d.dc, 1, 0, 5, 1, d.dc, 0, 0, SRCCOPY);
    const uint32_t want[] = {1, 1, 2, 3, 4, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(want[x], d.at(x, 0));
}

TEST(GdiBlit, RasterOperations) {
    struct Case {
        DWORD rop;
        uint8_t expect;  // source 0x0F over destination 0x35, green brush (index 2)
    };
    // On 8-bit surfaces with equal tables the operations combine the indexes bit by bit, not the
    // colours. For example 0x0F & 0x35 = 0x05, 0x0F ^ 0x35 = 0x3A, and MERGECOPY gives 0x0F & 0x02
    // = 0x02. SRCERASE inverts the destination first: 0x0F & 0xCA = 0x0A.
    const Case cases[] = {
        {SRCCOPY, 0x0F},   {SRCAND, 0x05},   {SRCPAINT, 0x3F},          {SRCINVERT, 0x3A},
        {NOTSRCCOPY, 0xF0}, {DSTINVERT, 0xCA}, {PATCOPY, 0x02},         {BLACKNESS, 0x00},
        {WHITENESS, 0xFF}, {MERGECOPY, 0x02}, {SRCERASE, (uint8_t)(0x0F & ~0x35)},
    };
    for (const Case& c : cases) {
        Dib src(2, 2), dst(2, 2);
        src.fill8(0x0F);
        dst.fill8(0x35);
        HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
        SelectObject(dst.dc, b);
        BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop);
        // Takes the brush out of the DC before deleting it, since a selected brush would live on
        // until the DC released it.
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(b);
        EXPECT_EQ(c.expect, dst.at(1, 1)) << std::hex << c.rop;
    }
}

TEST(GdiBlit, StretchEnlargesNearestNeighbour) {
    Dib src(2, 2), dst(8, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) src.set8(x, y, coded(x, y));
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel covers a 4 x 4 block, so integer division finds its origin: (5, 2) comes
    // from source (1, 0), value 11.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(coded(x / 4, y / 4), dst.at(x, y)) << x << "," << y;
}

// Sizes of opposite signs mirror.
TEST(GdiBlit, NegativeWidthMirrors) {
    Dib src(4, 1), dst(6, 1);
    for (int x = 0; x < 4; ++x) src.set8(x, 0, (uint8_t)(20 + x));
    dst.fill8(9);
    // A width of -4 from x = 5 covers columns 4 down to 1, with column 5 itself excluded. Source
    // pixel 0 (value 20) lands on column 4 and pixel 3 (value 23) on column 1, so both end columns
    // keep the 9.
    StretchBlt(dst.dc, 5, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
    const uint32_t want[] = {9, 23, 22, 21, 20, 9};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(want[x], dst.at(x, 0)) << x;
}

TEST(GdiBlit, StretchReducesByDeletingColumns) {
    Dib src(9, 1), dst(3, 1);
    for (int x = 0; x < 9; ++x) src.set8(x, 0, (uint8_t)(50 + x));
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 9, 1, SRCCOPY);
    // Each destination column stands for three source columns and takes the middle one: 0 to 2
    // gives column 1 (51), 3 to 5 gives column 4 (54), 6 to 8 gives column 7 (57).
    EXPECT_EQ(51u, dst.at(0, 0));
    EXPECT_EQ(54u, dst.at(1, 0));
    EXPECT_EQ(57u, dst.at(2, 0));
}

TEST(GdiBlit, HalftoneReductionAveragesOnTrueColour) {
    Dib src(2, 1), dst(1, 1, 32);
    src.set8(0, 0, 1);  // red
    src.set8(1, 0, 3);  // blue
    SetStretchBltMode(dst.dc, HALFTONE);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    // Red and blue each average to 255 / 2, rounded down to 127 (0x7F). The result is a colour
    // between the two, which is why the destination has to be true colour.
    EXPECT_EQ(0x7F007Fu, dst.at(0, 0));
}

// The source rectangle of a bottom-up DIB is measured from its bottom row.
TEST(GdiBlit, StretchDIBitsSourceRectangleOfBottomUpDib) {
    for (bool topdown : {false, true}) {
        Packed p(4, 4, topdown, coded);
        Dib dst(4, 2);
        int lines = StretchDIBits(dst.dc, 0, 0, 4, 2, 0, 0, 4, 2, p.bits(), p.info(), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(2, lines);
        // Source y = 0 with a height of 2 selects the two bottom rows of the bottom-up image, rows
        // 2 and 3 from the top, but rows 0 and 1 of the top-down one. In both cases the picture
        // arrives upright.
        int first_row = topdown ? 0 : 2;  // rows from the top of the image
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(coded(x, first_row + y), dst.at(x, y)) << topdown;
    }
}

TEST(GdiBlit, StretchDIBitsAtFourHundredPercent) {
    Packed p(3, 2, false, coded);
    Dib dst(12, 8, 32);
    StretchDIBits(dst.dc, 0, 0, 12, 8, 0, 0, 3, 2, p.bits(), p.info(), DIB_RGB_COLORS, SRCCOPY);
    std::vector<RGBQUAD> t = test_table();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(rgb_of(t[coded(x / 4, y / 4)]), dst.at(x, y));
}

// A destination far larger than the target (a canvas at a high zoom) works
// out only the columns that can be seen.
TEST(GdiBlit, HugeDestinationWorksOnTheVisiblePart) {
    Packed p(4, 1, false, coded);
    Dib dst(8, 2);
    // The target's eight columns lie in the middle of the stretched image: an offset of
    // 1,000,000,000 out of 2,000,000,000 over four source columns gives column 2. The product
    // 1,000,000,000 * 4 already exceeds a 32-bit int, so the mapping needs wider arithmetic.
    int n = StretchDIBits(dst.dc, -1000000000, 0, 2000000000, 2, 0, 0, 4, 1, p.bits(), p.info(), DIB_RGB_COLORS,
                          SRCCOPY);
    // The result counts source scans, of which there is one, not the two destination rows painted.
    EXPECT_EQ(1, n);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(coded(2, 0), dst.at(x, 1));
}

// DIB_PAL_COLORS: the table holds indexes into the DC's palette (the engine's
// VRAM blocks carry 0, 1, ..., 255).
TEST(GdiBlit, PaletteIndexesOfTheSelectedPalette) {
    // LOGPALETTE already contains one entry, so 255 more make room for 256.
    std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* pal = reinterpret_cast<LOGPALETTE*>(lp.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) pal->palPalEntry[i] = PALETTEENTRY{(BYTE)i, (BYTE)(255 - i), 7, 0};
    HPALETTE hp = CreatePalette(pal);
    ASSERT_NE(nullptr, hp);
    Packed p(2, 1, false, [](int x, int) { return (uint8_t)(x ? 200 : 9); });
    // The table is reinterpreted as 16-bit indexes. They fill only the first 512 of its 1024
    // bytes, and the pixels stay where p.bits() finds them.
    auto* words = reinterpret_cast<WORD*>(p.info()->bmiColors);
    for (int i = 0; i < 256; ++i) words[i] = (WORD)i;
    Dib dst(2, 1, 32);
    HPALETTE old = SelectPalette(dst.dc, hp, FALSE);
    RealizePalette(dst.dc);
    StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, p.bits(), p.info(), DIB_PAL_COLORS, SRCCOPY);
    // Pixel 9 selects palette entry 9: red 0x09, green 255 - 9 = 0xF6, blue 7. Pixel 200 gives
    // 0xC8, 0x37 and 7 in the same way.
    EXPECT_EQ(0x09F607u, dst.at(0, 0));
    EXPECT_EQ(0xC83707u, dst.at(1, 0));
    // Puts the previous palette back first, so that hp is no longer in use when it is deleted.
    SelectPalette(dst.dc, old, FALSE);
    DeleteObject(hp);
}

// Only the scans handed over are drawn, each at its place in the image.
TEST(GdiBlit, SetDIBitsToDeviceDrawsABandOfScans) {
    Packed full(3, 4, false, coded);
    // Scans 1 and 2 (counted from the bottom) are rows 2 and 1 from the top.
    size_t stride = 4;
    // Copies just the bytes of scans 1 and 2, so the buffer begins at the first scan handed over
    // and not at scan 0 of the image.
    std::vector<uint8_t> band(full.bits() + stride * 1, full.bits() + stride * 3);
    Dib dst(3, 4);
    dst.fill8(200);
    // The header still describes all four rows. Start scan 1 and count 2 tell the call which of
    // them the buffer holds, and rows 0 and 3 must keep their 200.
    int n = SetDIBitsToDevice(dst.dc, 0, 0, 3, 4, 0, 0, 1, 2, band.data(), full.info(), DIB_RGB_COLORS);
    EXPECT_EQ(2, n);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(200u, dst.at(x, 0));
        EXPECT_EQ(coded(x, 1), dst.at(x, 1));
        EXPECT_EQ(coded(x, 2), dst.at(x, 2));
        EXPECT_EQ(200u, dst.at(x, 3));
    }
}

TEST(GdiBlit, GetDIBitsReadsBackEveryDepth) {
    Dib src(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) src.set8(x, y, coded(x, y));
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 1024);
    auto* bi = reinterpret_cast<BITMAPINFO*>(block.data());
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // header only
    EXPECT_NE(0, GetDIBits(src.dc, src.bitmap, 0, 3, nullptr, bi, DIB_RGB_COLORS));
    EXPECT_EQ(5, bi->bmiHeader.biWidth);
    EXPECT_EQ(3, bi->bmiHeader.biHeight);
    EXPECT_EQ(8, bi->bmiHeader.biBitCount);
    // 8 bits: the same indexes and table
    std::vector<uint8_t> rows(8 * 3);
    EXPECT_EQ(3, GetDIBits(src.dc, src.bitmap, 0, 3, rows.data(), bi, DIB_RGB_COLORS));
    // The header came back with a positive height, so the rows are bottom-up, each padded from 5
    // to 8 bytes: image row 0 starts at byte 16.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(coded(x, y), rows[8 * (2 - y) + x]);
    EXPECT_EQ(0, std::memcmp(bi->bmiColors, test_table().data(), 1024));
    // 24 bits, bottom-up
    bi->bmiHeader.biBitCount = 24;
    // Five pixels of three bytes make 15, padded to 16 per row. Within a pixel the order is blue,
    // green, red.
    std::vector<uint8_t> rgb(16 * 3);
    EXPECT_EQ(3, GetDIBits(src.dc, src.bitmap, 0, 3, rgb.data(), bi, DIB_RGB_COLORS));
    std::vector<RGBQUAD> t = test_table();
    const uint8_t* px = &rgb[16 * 2 + 3 * 4];  // top row, x = 4
    EXPECT_EQ(t[coded(4, 0)].rgbBlue, px[0]);
    EXPECT_EQ(t[coded(4, 0)].rgbGreen, px[1]);
    EXPECT_EQ(t[coded(4, 0)].rgbRed, px[2]);
    // 32 bits, top-down, one scan
    bi->bmiHeader.biBitCount = 32;
    bi->bmiHeader.biHeight = -3;
    uint32_t one[5];
    // Scan 1 of three is the middle row whether counted from the top or the bottom. Five 32-bit
    // pixels need no padding, so the array holds exactly one scan.
    EXPECT_EQ(1, GetDIBits(src.dc, src.bitmap, 1, 1, one, bi, DIB_RGB_COLORS));
    EXPECT_EQ(rgb_of(t[coded(2, 1)]), one[2]);
    // scans past the end
    EXPECT_EQ(0, GetDIBits(src.dc, src.bitmap, 3, 1, one, bi, DIB_RGB_COLORS));
}

TEST(GdiBlit, SetDIBitsAndCreateDIBitmap) {
    Packed p(4, 3, false, coded);
    HBITMAP dev = CreateDIBitmap(nullptr, &p.info()->bmiHeader, CBM_INIT, p.bits(), p.info(), DIB_RGB_COLORS);
    ASSERT_NE(nullptr, dev);
    BITMAP bm{};
    ASSERT_EQ((int)sizeof(BITMAP), GetObjectA(dev, sizeof bm, &bm));
    EXPECT_EQ(4, bm.bmWidth);
    EXPECT_EQ(3, bm.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dev);
    std::vector<RGBQUAD> t = test_table();
    COLORREF c = GetPixel(dc, 1, 0);
    // COLORREF keeps red in its lowest byte, so the channels are reassembled in the order rgb_of
    // uses.
    EXPECT_EQ(rgb_of(t[coded(1, 0)]), (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dev);
}

// Headers that cannot be drawn are refused without reading the pixels.
TEST(GdiBlit, BadHeadersAreRefused) {
    Packed p(4, 4, false, coded);
    Dib dst(4, 4);
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(BITMAPINFOHEADER&);
    };
    const Case cases[] = {
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"odd depth", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
        {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"huge", [](BITMAPINFOHEADER& h) { h.biWidth = 32767; h.biHeight = 32767; h.biBitCount = 32; }},
    };
    for (const Case& c : cases) {
        // Every case spoils a fresh copy, so one bad field never carries over into the next case.
        Packed q = p;
        c.spoil(q.info()->bmiHeader);
        EXPECT_EQ(0, StretchDIBits(dst.dc, 0, 0, 4, 4, 0, 0, 4, 4, q.bits(), q.info(), DIB_RGB_COLORS, SRCCOPY))
            << c.name;
        // Starts as a non-null value so that the check below proves the failing call cleared it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(nullptr, CreateDIBSection(nullptr, q.info(), DIB_RGB_COLORS, &bits, nullptr, 0)) << c.name;
        EXPECT_EQ(nullptr, bits) << c.name;
    }
}

// 32-bit pixels with the plain bit fields, after a 40-byte header and inside
// a longer one.
TEST(GdiBlit, BitFieldDibs) {
    for (DWORD header : {40u, 108u}) {
        // Leaves room for three masks and two pixels after the header. The 108-byte header has its
        // masks inside, so there the last 12 bytes go unused.
        std::vector<uint8_t> block(header + 12 + 8, 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
        h->biSize = header;
        h->biWidth = 2;
        h->biHeight = 1;
        h->biPlanes = 1;
        h->biBitCount = 32;
        h->biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
        // The masks sit at offset 40 in both layouts: directly after the short header, or within
        // the long one.
        std::memcpy(block.data() + 40, masks, sizeof masks);
        const uint32_t px[2] = {0x00FF0000, 0x000000FF};  // red, blue
        // Pixels start at 40 + 12 = 52 for the short header and at 108 for the long one.
        uint8_t* bits = block.data() + header + (header == 40 ? 12 : 0);
        std::memcpy(bits, px, sizeof px);
        Dib dst(2, 1);
        EXPECT_EQ(1, StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(block.data()),
                                   DIB_RGB_COLORS, SRCCOPY))
            << header;
        EXPECT_EQ(1u, dst.at(0, 0)) << header;
        EXPECT_EQ(3u, dst.at(1, 0)) << header;
    }
}

// 16-bit sections: 5-5-5 by default, 5-6-5 with those bit fields.
TEST(GdiBlit, SixteenBitSections) {
    struct Case {
        bool fields565;
        uint16_t red, white;
    };
    // Red fills the top five colour bits: bits 10 to 14 in 5-5-5 (0x7C00), bits 11 to 15 in 5-6-5
    // (0xF800). White in 5-5-5 leaves bit 15 clear, hence 0x7FFF.
    for (const Case& c : {Case{false, 0x7C00, 0x7FFF}, Case{true, 0xF800, 0xFFFF}}) {
        std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 12, 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(block.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = 2;
        bi->bmiHeader.biHeight = 1;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = 16;
        if (c.fields565) {
            bi->bmiHeader.biCompression = BI_BITFIELDS;
            const DWORD m[3] = {0xF800, 0x7E0, 0x1F};
            std::memcpy(block.data() + sizeof(BITMAPINFOHEADER), m, sizeof m);
        }
        void* p = nullptr;
        HBITMAP bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
        ASSERT_NE(nullptr, bm);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        SetPixel(dc, 0, 0, RGB(255, 0, 0));
        SetPixel(dc, 1, 0, RGB(255, 255, 255));
        const uint16_t* px = static_cast<const uint16_t*>(p);
        EXPECT_EQ(c.red, px[0]);
        EXPECT_EQ(c.white, px[1]);
        // The five-bit maximum of 31 has to widen to 255 when read back; merely shifting it left
        // by three would give 248.
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 1, 0));
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

// Sections of 1 and 4 bits take drawing by nearest entry too.
TEST(GdiBlit, LowDepthSections) {
    std::vector<RGBQUAD> mono = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    Dib d1(10, 2, 1, mono);
    // Right and bottom edges are exclusive, so columns 3 to 8 of row 0 are filled. At one bit per
    // pixel that range crosses from the first byte of the row into the second.
    RECT r{3, 0, 9, 1};
    FillRect(d1.dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(x >= 3 && x < 9 ? 1u : 0u, d1.at(x, 0));
    Dib d4(5, 1, 4);
    SetPixel(d4.dc, 3, 0, RGB(0, 0, 255));
    SetPixel(d4.dc, 4, 0, RGB(0, 255, 0));
    EXPECT_EQ(3u, d4.at(3, 0));
    EXPECT_EQ(2u, d4.at(4, 0));
    // Pixels 2 and 3 share a byte at four bits each, so this checks that writing pixel 3 left its
    // neighbour alone.
    EXPECT_EQ(0u, d4.at(2, 0));
}

}  // namespace

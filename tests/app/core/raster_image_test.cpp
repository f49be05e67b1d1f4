// Raster images: kinds, row layout over the bottom-up DIB, pixel access,
// Copy with keys, Fill, and refused sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/image/raster_image.h"

namespace {

// The checks here are EXPECT because an ASSERT can't leave a function that returns a value. A
// caller may therefore get a null pointer, or an image whose Create failed and which has no
// pixels. The default key of -1 matches what the factory leaves in transparent_key.
std::unique_ptr<RasterImage> Make(int bits, int grey, int w, int h, int key = -1) {
    std::unique_ptr<RasterImage> image(NewRasterImage(bits, grey));
    EXPECT_NE(image, nullptr);
    if (image) {
        EXPECT_EQ(image->Create(w, h, key), 1);
    }
    return image;
}

}  // namespace

TEST(RasterImage, FactoryKinds) {
    struct Case {
        int bits, grey;
        bool made;
        int bytes_per_pixel;
    } cases[] = {{32, 0, true, 4}, {8, 1, true, 1}, {8, 0, true, 1}, {24, 0, false, 0}, {1, 0, false, 0}, {16, 1, false, 0}};
    for (const auto& c : cases) {
        std::unique_ptr<RasterImage> image(NewRasterImage(c.bits, c.grey));
        ASSERT_EQ(image != nullptr, c.made) << c.bits;
        if (!image) continue;
        // Before Create the image holds placeholders. Even the 32-bit kind reports 1 byte per
        // pixel, and the real value arrives with Create.
        EXPECT_EQ(image->transparent_key, -1);
        EXPECT_EQ(image->bytes_per_pixel, 1);
        EXPECT_EQ(image->width, 0);
        EXPECT_FALSE(image->HasPixels());
        ASSERT_EQ(image->Create(3, 2, 7), 1);
        EXPECT_EQ(image->bytes_per_pixel, c.bytes_per_pixel);
        // Create keeps the given key for the 8-bit kinds and leaves the 32-bit kind at -1, so a
        // 32-bit image gets a key by setting the field afterwards.
        EXPECT_EQ(image->transparent_key, c.bits == 32 ? -1 : 7);
    }
    std::unique_ptr<RasterImage> indexed(NewRasterImage(8, 0));
    // Both 8-bit kinds have the same bytes_per_pixel, so only the dynamic type shows which one the
    // grey flag chose.
    EXPECT_NE(dynamic_cast<IndexedImage*>(indexed.get()), nullptr);
    std::unique_ptr<RasterImage> grey(NewRasterImage(8, 1));
    EXPECT_NE(dynamic_cast<GreyImage*>(grey.get()), nullptr);
}

// Sizes of 0 or less, or beyond what a DIB may hold, are refused and leave
// no pixels; the row offsets of a large image are exact.
TEST(RasterImage, CreateRefusesBadSizes) {
    // 32768 is one more than the width of the large image accepted below. At 32 bits, 32767 x
    // 32767 would need 32767 x 4 x 32767 = 4294705156 bytes, more than a signed 32-bit count can
    // hold.
    struct Case {
        int bits, w, h;
    } bad[] = {{8, 0, 5}, {8, 5, 0}, {8, -1, 5}, {32, 5, -3}, {8, 32768, 1}, {32, 32767, 32767}, {32, 1, 40000}};
    for (const auto& c : bad) {
        std::unique_ptr<RasterImage> image(NewRasterImage(c.bits, 0));
        EXPECT_EQ(image->Create(c.w, c.h, -1), 0) << c.w << " x " << c.h;
        EXPECT_FALSE(image->HasPixels());
    }
    // A created image made again at a refused size has no pixels any more.
    auto image = Make(8, 0, 4, 4);
    EXPECT_EQ(image->Create(0, 4, -1), 0);
    EXPECT_FALSE(image->HasPixels());
    std::unique_ptr<RasterImage> empty(NewRasterImage(8, 0));
    delete empty->storage;
    // The pointer must be cleared after the delete, or Create would work on freed storage. With
    // null it has nowhere to put pixels and returns 0.
    empty->storage = nullptr;
    EXPECT_EQ(empty->Create(4, 4, -1), 0);

    // 32767 x 2049 x 1 byte: the last row lies 2048 x 32768 bytes below the first.
    auto big = Make(8, 0, 32767, 2049);
    ASSERT_TRUE(big->HasPixels());
    // Rows are padded to a multiple of 4 bytes, so 32767 becomes 32768. Offsets count from the top
    // row, which has the highest address, hence the minus sign.
    EXPECT_EQ(big->row_offsets[2048], -int64_t(2048) * 32768);
    big->SetIndex(32766, 2048, 9);
    big->SetIndex(0, 0, 8);
    auto* dib = static_cast<DibPixelStorage*>(big->storage)->dib;
    // The last image row is the first in DIB memory, and image row 0 starts 2048 strides further
    // on.
    EXPECT_EQ(dib->pixels[32766], 9);
    EXPECT_EQ(dib->pixels[size_t(2048) * 32768], 8);
}

TEST(RasterImage, RowsRunUpTheDib) {
    auto image = Make(8, 0, 4, 3);
    EXPECT_EQ(image->row_step, -4);
    auto* dib = static_cast<DibPixelStorage*>(image->storage)->dib;
    // Three rows of 4 bytes put the top row at 2 x 4 = 8 and the next at 4.
    EXPECT_EQ(image->PixelAddress(0, 0), dib->pixels + 8);
    EXPECT_EQ(image->PixelAddress(0, 1), dib->pixels + 4);
    // The base is the address of the top row rather than the start of the DIB's memory, because
    // the negative row_step counts down from it.
    EXPECT_EQ(image->locked_base, dib->pixels + 8);
    image->Unlock();

    auto rgba = Make(32, 0, 3, 2);
    EXPECT_EQ(rgba->row_step, -12);
    auto* dib32 = static_cast<DibPixelStorage*>(rgba->storage)->dib;
    // A row is 3 x 4 = 12 bytes. Row 0 is the upper of two, so it starts at 12, and column 2 adds
    // 8.
    EXPECT_EQ(rgba->PixelAddress(2, 0), dib32->pixels + 12 + 8);
}

TEST(RasterImage, GreyImageHasGreyRamp) {
    auto image = Make(8, 1, 5, 5);
    // With the grey ramp an index is its own brightness, so 77 reads back as (77, 77, 77).
    image->SetIndex(2, 3, 77);
    int r, g, b;
    image->GetRgb(2, 3, &r, &g, &b);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(g, 77);
    EXPECT_EQ(b, 77);
    EXPECT_EQ(image->GetIndex(2, 3), 77);
    auto* dib = static_cast<DibPixelStorage*>(image->storage)->dib;
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(dib->colours[k].rgbRed, k);
        EXPECT_EQ(dib->colours[k].rgbGreen, k);
        EXPECT_EQ(dib->colours[k].rgbBlue, k);
        EXPECT_EQ(dib->colours[k].rgbReserved, 0);
    }
    EXPECT_EQ(static_cast<GreyImage*>(image.get())->column_offsets[4], 4);
}

TEST(RasterImage, PixelOperationsByKind) {
    auto indexed = Make(8, 0, 4, 4);
    Palette palette;
    palette.entries[3] = {30, 20, 10, 0};   // blue, green, red, reserved
    ASSERT_EQ(indexed->SetPalette(palette), 1);
    indexed->SetIndex(1, 1, 3);
    EXPECT_EQ(indexed->GetAlpha(1, 1), 255);
    // An indexed pixel has room for its index only, so setting a colour or an alpha leaves the 3
    // in place.
    indexed->SetRgb(1, 1, 200, 200, 200);
    indexed->SetAlpha(1, 1, 0);
    EXPECT_EQ(indexed->GetIndex(1, 1), 3);
    int r, g, b;
    indexed->GetRgb(1, 1, &r, &g, &b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);

    auto rgba = Make(32, 0, 4, 4);
    ASSERT_EQ(rgba->SetPalette(palette), 1);
    rgba->SetAlpha(2, 2, 99);
    // On a 32-bit image SetIndex looks the colour up in the palette and stores its three bytes.
    // The fourth byte keeps the alpha of 99 set before, and the index itself is not stored, so
    // GetIndex gives 0.
    rgba->SetIndex(2, 2, 3);
    const uint8_t* p = rgba->PixelAddress(2, 2);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 99);
    EXPECT_EQ(rgba->GetIndex(2, 2), 0);
    rgba->SetRgb(0, 3, 1, 2, 3);
    rgba->GetRgb(0, 3, &r, &g, &b);
    EXPECT_EQ(r * 100 + g * 10 + b, 123);
    EXPECT_EQ(rgba->GetAlpha(0, 3), 0);
}

TEST(RasterImage, CopyHonoursSourceKeyAboveZero) {
    struct Case {
        int key;
        uint8_t expected_where_5, expected_where_0;
    } cases[] = {{0, 5, 0}, {-1, 5, 0}, {5, 9, 0}};
    // Key 0 acts like -1 and the zero pixel is copied too. With key 5 the first source pixel is
    // skipped and the 9 filled in beforehand shows through.
    for (const auto& c : cases) {
        auto src = Make(8, 0, 3, 1, c.key);
        src->SetIndex(0, 0, 5);
        src->SetIndex(1, 0, 0);
        src->SetIndex(2, 0, 4);
        auto dst = Make(8, 0, 4, 2);
        ASSERT_EQ(dst->Fill(0, 0, 4, 2, 9), 1);
        ASSERT_EQ(dst->Copy(1, 1, 3, 1, *src, 0, 0), 1);
        EXPECT_EQ(dst->GetIndex(1, 1), c.expected_where_5) << "key " << c.key;
        EXPECT_EQ(dst->GetIndex(2, 1), c.expected_where_0) << "key " << c.key;
        EXPECT_EQ(dst->GetIndex(3, 1), 4);
        EXPECT_EQ(dst->GetIndex(0, 1), 9);
        EXPECT_EQ(dst->GetIndex(1, 0), 9);
    }
    // 32-bit copies compare whole pixels.
    auto src = Make(32, 0, 2, 1);
    src->Fill(0, 0, 2, 1, 0x01020304);
    src->SetRgb(1, 0, 9, 9, 9);
    // Pixel 0 equals the key in all four bytes and is skipped. Pixel 1 had its colour changed by
    // SetRgb, so it differs and is copied.
    src->transparent_key = 0x01020304;
    auto dst = Make(32, 0, 2, 1);
    dst->Fill(0, 0, 2, 1, 0xAABBCCDD);
    ASSERT_EQ(dst->Copy(0, 0, 2, 1, *src, 0, 0), 1);
    uint32_t first;
    std::memcpy(&first, dst->PixelAddress(0, 0), 4);
    EXPECT_EQ(first, 0xAABBCCDDu);
    int r, g, b;
    dst->GetRgb(1, 0, &r, &g, &b);
    EXPECT_EQ(r, 9);
    // A 32-bit image does not copy from an 8-bit one.
    auto bytes = Make(8, 0, 2, 1);
    EXPECT_EQ(dst->Copy(0, 0, 2, 1, *bytes, 0, 0), 0);
}

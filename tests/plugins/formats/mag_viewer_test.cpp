// The MAG viewer plug-in beside the program ("ifmag.spi"), called directly:
// the pixel block GetPicture hands back holds exactly the picture's pixels,
// bottom-up, with nothing past the width (pad bytes and the spare nibble of
// an odd 16-colour row are 0), also when the picture starts inside a unit.
#include <gtest/gtest.h>

#include <vector>

#include "format_fixture.h"

using namespace formattest;

namespace {

using GetPictureProc = int (*)(const char*, long, unsigned, HLOCAL*, HLOCAL*, void*, long);

GetPictureProc get_picture() {
    static HMODULE viewer = LoadLibraryA("ifmag.spi");
    return reinterpret_cast<GetPictureProc>(reinterpret_cast<void*>(GetProcAddress(viewer, "GetPicture")));
}

// A MAG file whose every unit is stored (no copies): the units of row y are
// `units[y]`, two bytes each, as the decoder lays them out from the flag
// byte holding x0.
struct MagSpec {
    bool full;
    int x0, width, height;
};
std::vector<uint8_t> mag_file(const MagSpec& m, std::vector<std::vector<uint8_t>>& rows) {
    const int span = m.full ? 4 : 8, x1 = m.x0 + m.width - 1;
    const int flag_bytes = x1 / span - m.x0 / span + 1, units = 2 * flag_bytes, colours = m.full ? 256 : 16;
    rows.assign(size_t(m.height), std::vector<uint8_t>(size_t(2 * units)));
    Bytes pixels;
    for (int y = 0; y < m.height; ++y)
        for (int i = 0; i < 2 * units; ++i) {
            rows[size_t(y)][size_t(i)] = uint8_t(y * 37 + i * 11 + 0x5B);
            pixels.u8(rows[size_t(y)][size_t(i)]);
        }
    const uint32_t flag_a_bytes = uint32_t((flag_bytes * m.height + 7) / 8);
    const uint32_t flag_a_at = 32 + 3 * uint32_t(colours), pixels_at = flag_a_at + flag_a_bytes;
    Bytes b;
    for (char c : std::string("MAKI02  QUIL")) b.u8(uint8_t(c));
    b.u8(0x1A);
    b.u8(0).u8(0).u8(0).u8(m.full ? 0x80 : 0);
    b.u16(uint32_t(m.x0)).u16(0).u16(uint32_t(x1)).u16(uint32_t(m.height - 1));
    b.u32(flag_a_at).u32(pixels_at).u32(0).u32(pixels_at).u32(uint32_t(pixels.v.size()));
    for (int i = 0; i < colours; ++i) b.u8(i).u8(255 - i).u8(i / 2);   // green, red, blue
    for (uint32_t i = 0; i < flag_a_bytes; ++i) b.u8(0);
    b.raw(pixels.v);
    return b.v;
}

TEST(MagViewer, PixelBlockHoldsThePictureOnly) {
    ASSERT_TRUE(get_picture()) << "ifmag.spi is built beside the program";
    const MagSpec cases[] = {
        {true, 0, 8, 3},  {true, 0, 6, 3},  {true, 3, 6, 2},  {true, 5, 1, 2},
        {false, 0, 16, 2}, {false, 0, 9, 3}, {false, 3, 9, 2}, {false, 7, 2, 2},
    };
    for (const MagSpec& m : cases) {
        SCOPED_TRACE(std::string(m.full ? "256" : "16") + " colours, x0 " + std::to_string(m.x0) + ", width " +
                     std::to_string(m.width));
        std::vector<std::vector<uint8_t>> units;
        const std::vector<uint8_t> file = mag_file(m, units);
        HLOCAL info = nullptr, pixels = nullptr;
        ASSERT_EQ(get_picture()(reinterpret_cast<const char*>(file.data()), long(file.size()), 1, &info, &pixels,
                                nullptr, 0),
                  0);
        const int bits = m.full ? 8 : 4, span = m.full ? 4 : 8;
        const size_t stride = size_t((m.width * bits + 31) / 32 * 4);
        const auto* h = static_cast<const BITMAPINFOHEADER*>(LocalLock(info));
        EXPECT_EQ(h->biWidth, m.width);
        EXPECT_EQ(h->biHeight, m.height);
        EXPECT_EQ(h->biBitCount, bits);
        EXPECT_EQ(h->biSizeImage, stride * size_t(m.height));
        const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
        EXPECT_EQ(table[1].rgbGreen, 1);
        EXPECT_EQ(table[1].rgbRed, 254);
        EXPECT_EQ(table[1].rgbBlue, 0);
        LocalUnlock(info);

        // Pixel x of row y is the decoder's pixel x + (x0 mod span), counted from the unit start.
        const int skip = m.x0 % span;
        std::vector<uint8_t> want(stride * size_t(m.height), 0);
        for (int y = 0; y < m.height; ++y) {
            uint8_t* out = want.data() + size_t(m.height - 1 - y) * stride;
            const std::vector<uint8_t>& in = units[size_t(y)];
            for (int x = 0; x < m.width; ++x) {
                const int sx = x + skip;
                if (m.full) {
                    out[x] = in[size_t(sx)];
                } else {
                    const uint8_t v = (sx & 1) ? in[size_t(sx / 2)] & 15 : in[size_t(sx / 2)] >> 4;
                    out[x / 2] = uint8_t(out[x / 2] | ((x & 1) ? v : v << 4));
                }
            }
        }
        ASSERT_EQ(LocalSize(pixels), want.size());
        const auto* got = static_cast<const uint8_t*>(LocalLock(pixels));
        EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want);
        LocalUnlock(pixels);
        LocalFree(info);
        LocalFree(pixels);
    }
}

}  // namespace

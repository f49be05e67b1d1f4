// The run-length codes of the native file: exact bytes of known inputs,
// round trips, and bounded decoding of damaged blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "files/qlx_pack.h"

namespace {

// Planes, compression and colour count stay zero. A row of 8-bit pixels is padded to a multiple of
// four bytes, so a width of 255 takes 256; buffers for such widths are sized with QlxRawBytes, not
// with width times height.
BITMAPINFOHEADER header_of(int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 8;
    return h;
}

// A null block is a normal answer here: it means that runs would not make the data smaller. The
// caller therefore gets it through `packed` and not as a test failure. The bytes are copied out
// before the block is freed.
std::vector<BYTE> pack_pixels(const BITMAPINFOHEADER& h, const std::vector<BYTE>& pixels, bool* packed) {
    DWORD length = 0;
    HGLOBAL block = PackPixelRuns(&h, pixels.data(), &length);
    *packed = block != nullptr;
    if (!block) return {};
    auto* bytes = static_cast<BYTE*>(block);
    std::vector<BYTE> out(bytes, bytes + length);
    GlobalFree(block);
    return out;
}

// Unlike in pack_pixels, a null block counts as a failure. It is an EXPECT with an early return
// because a gtest ASSERT cannot be used in a function that returns a value.
std::vector<BYTE> pack_mask(const BITMAPINFOHEADER& h, const std::vector<BYTE>& mask) {
    DWORD length = 0;
    HGLOBAL block = PackMaskNibbles(&h, mask.data(), &length);
    EXPECT_NE(block, nullptr);
    if (!block) return {};
    auto* bytes = static_cast<BYTE*>(block);
    std::vector<BYTE> out(bytes, bytes + length);
    GlobalFree(block);
    return out;
}

// A lone byte stands for itself; two equal bytes are followed by the length of the whole run, the
// pair included. So 5 5 6 7 7 7 7 7 becomes 5 5 2 6 7 7 5, seven bytes for eight. A count is one
// byte, so 300 nines are split into runs of 255 and 45.
TEST(PixelRuns, KnownEncodings) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<BYTE> pixels;   // empty: filled with `fill`
        BYTE fill;
        bool packed;
        std::vector<BYTE> expected;
    } cases[] = {
        {"one colour 16 x 1", 16, 1, {}, 7, true, {7, 7, 16}},
        {"300 equal bytes", 300, 1, {}, 9, true, {9, 9, 255, 9, 9, 45}},
        {"no runs stays raw", 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 0, false, {}},
        {"a pair then change", 8, 1, {5, 5, 6, 7, 7, 7, 7, 7}, 0, true, {5, 5, 2, 6, 7, 7, 5}},
        {"exactly 255", 255, 1, {}, 3, false /* padded stride 256 */, {}},
    };
    for (auto& c : cases) {
        BITMAPINFOHEADER h = header_of(c.width, c.height);
        std::vector<BYTE> pixels = c.pixels;
        // The fill reaches into the row padding, which is packed along with the pixels.
        if (pixels.empty()) pixels.assign(QlxRawBytes(&h), c.fill);
        bool packed = false;
        std::vector<BYTE> out = pack_pixels(h, pixels, &packed);
        // The first run uses up the full count of 255, and the byte left over has no partner, so
        // it is written as a literal. This branch leaves before the table's `packed` and
        // `expected` are looked at.
        if (std::string(c.what) == "exactly 255") {
            // 255 equal bytes and one filler byte of the same value: 256 of 3.
            ASSERT_TRUE(packed) << c.what;
            EXPECT_EQ(out, (std::vector<BYTE>{3, 3, 255, 3})) << c.what;
            continue;
        }
        ASSERT_EQ(packed, c.packed) << c.what;
        if (c.packed) {
            EXPECT_EQ(out, c.expected) << c.what;
        }
    }
}

TEST(PixelRuns, RoundTripOfMixedContent) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        int width = 1 + static_cast<int>(rng() % 70), height = 1 + static_cast<int>(rng() % 9);
        BITMAPINFOHEADER h = header_of(width, height);
        std::vector<BYTE> pixels(QlxRawBytes(&h));
        for (size_t i = 0; i < pixels.size();) {
            // Odd trials draw runs of up to 600 bytes, past what one count can hold; even trials
            // stay at 1 to 4, where literals and short pairs mix.
            size_t run = 1 + rng() % (trial % 2 ? 600 : 4);
            BYTE value = static_cast<BYTE>(rng() % 4);
            for (size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = value;
        }
        bool packed = false;
        std::vector<BYTE> out = pack_pixels(h, pixels, &packed);
        if (!packed) continue;
        EXPECT_LT(out.size(), pixels.size());
        // The pixels are 0 to 3, so a byte the decoder skips stays 0xEE and shows up in the
        // comparison.
        std::vector<BYTE> back(pixels.size(), 0xEE);
        UnpackPixelRuns(&h, back.data(), out.data(), static_cast<DWORD>(out.size()));
        ASSERT_EQ(back, pixels) << "trial " << trial;
    }
}

// The expected bytes follow from how a pair is read: its first byte is written at once and the
// count adds count - 1 more. So 6 6 0 6 6 1 gives one 6 for each pair, and 1 2 2 with its count
// cut off gives 1 and 2.
TEST(PixelRuns, DamagedBlocksStayInBounds) {
    BITMAPINFOHEADER h = header_of(8, 2);   // 16 raw bytes
    struct Case {
        std::vector<BYTE> packed;
        std::vector<BYTE> expected;
    } cases[] = {
        // A count larger than what is left is cut at the raw size.
        {{4, 4, 250}, std::vector<BYTE>(16, 4)},
        // A block that ends after a pair leaves the rest as it was.
        {{1, 2, 2}, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        // Counts of 0 and 1 emit nothing more.
        {{6, 6, 0, 6, 6, 1}, {6, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        // More data than pixels: decoding stops at the raw size.
        {std::vector<BYTE>(40, 0) , {}},
    };
    for (auto& c : cases) {
        std::vector<BYTE> out(16, 0xEE);
        UnpackPixelRuns(&h, out.data(), c.packed.data(), static_cast<DWORD>(c.packed.size()));
        // An empty expectation skips the comparison; such a case just has to decode and return.
        if (!c.expected.empty()) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST(MaskNibbles, KnownEncodingsAndRoundTrip) {
    BITMAPINFOHEADER h = header_of(16, 4);
    std::vector<BYTE> editable(64, 255);
    // Four mask bytes form a group, one bit each, so 64 bytes are 16 groups of nibble F. The pair
    // F F is followed by the count in two nibbles, low one first: 0 then 1 is 16, which gives the
    // bytes FF 10.
    EXPECT_EQ(pack_mask(h, editable), (std::vector<BYTE>{0xFF, 0x10}));

    // Alternating groups: literal nibbles only, two to a byte, low first.
    BITMAPINFOHEADER small = header_of(8, 1);
    std::vector<BYTE> mixed = {255, 0, 0, 0, 0, 255, 255, 255};
    // The first pixel of a group is its lowest bit: 255 0 0 0 is nibble 1 and 0 255 255 255 is
    // nibble E.
    EXPECT_EQ(pack_mask(small, mixed), (std::vector<BYTE>{0xE1}));

    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        BITMAPINFOHEADER r = header_of(1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 12));
        std::vector<BYTE> mask(QlxRawBytes(&r));
        for (size_t i = 0; i < mask.size();) {
            // The largest mask is 92 x 12 = 1104 bytes or 276 groups, so a long run can pass the
            // 255 that two count nibbles hold.
            size_t run = 1 + rng() % (trial % 2 ? 2000 : 6);
            BYTE value = (rng() % 3) ? 255 : 0;
            for (size_t k = 0; k < run && i < mask.size(); ++k) mask[i++] = value;
        }
        std::vector<BYTE> packed = pack_mask(r, mask);
        EXPECT_LE(packed.size(), mask.size() / 4);
        // The mask holds just 0 and 255, so a 7 left behind marks a byte that was not decoded.
        std::vector<BYTE> back(mask.size(), 7);
        UnpackMaskNibbles(&r, back.data(), packed.data(), static_cast<DWORD>(packed.size()));
        ASSERT_EQ(back, mask) << "trial " << trial;
    }
}

TEST(MaskNibbles, WorstCaseFitsTheQuarterBlock) {
    // Pairs of equal groups then a change: every pair costs four nibbles.
    BITMAPINFOHEADER h = header_of(64, 1);
    std::vector<BYTE> mask(64);
    // Groups 0 and 1 give nibble 1, groups 2 and 3 nibble F, and so on. Eight pairs of four
    // nibbles make 32 nibbles, or 16 bytes: exactly a quarter of the 64 mask bytes.
    for (int g = 0; g < 16; ++g)
        for (int j = 0; j < 4; ++j) mask[g * 4 + j] = ((g / 2) % 2) ? 255 : (j == 0 ? 255 : 0);
    std::vector<BYTE> packed = pack_mask(h, mask);
    EXPECT_LE(packed.size(), 16u);
    std::vector<BYTE> back(64);
    UnpackMaskNibbles(&h, back.data(), packed.data(), static_cast<DWORD>(packed.size()));
    EXPECT_EQ(back, mask);
}

}  // namespace

#include "core/image/quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/image/dib_image.h"
#include "core/image/palette.h"
#include "testutil.h"

namespace {

// A 24- or 32-bit source whose pixel (x, y from the top) is rgb(x, y) = 0xRRGGBB.
struct Source {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> rows;
    Source(int bits, int w, int h, uint32_t (*rgb)(int, int, void*), void* ctx = nullptr) {
        header.biSize = 40;
        header.biWidth = w;
        header.biHeight = h;
        header.biPlanes = 1;
        header.biBitCount = WORD(bits);
        const uint32_t stride = DibImage::StrideOf(bits, w);
        rows.assign(size_t(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rows[size_t(h - 1 - y) * stride + size_t(x) * (bits / 8)];
                const uint32_t c = rgb(x, y, ctx);
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
            }
    }
};

// Indexes of an 8-bit image, top row first.
std::vector<int> Indexes(const DibImage& img) {
    std::vector<int> out;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) out.push_back(img.pixels[size_t(img.Height() - 1 - y) * img.Stride() + x]);
    return out;
}

// Indexes of a source reduced with a built table; the table when asked.
void OurResultFor(const Source& src, int method, std::vector<int>* indexes, RGBQUAD* table = nullptr) {
    DibImage img(8);
    ASSERT_EQ(img.Create(src.header.biWidth, src.header.biHeight), 1);
    ASSERT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 1, method), 1);
    *indexes = Indexes(img);
    if (table) std::memcpy(table, img.colours, 256 * sizeof(RGBQUAD));
}

TEST(Quantizer, OneColourImageGivesOneEntryAndBlackElsewhere) {
    for (int bits : {24, 32}) {
        Source src(bits, 2, 2, [](int, int, void*) { return 0xC86432u; });   // (200, 100, 50)
        DibImage img(8);
        ASSERT_EQ(img.Create(2, 2), 1);
        ASSERT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 1, DITHER_NONE), 1);
        std::vector<int> idx = Indexes(img);
        EXPECT_EQ(idx, std::vector<int>(4, idx[0]));
        const RGBQUAD e = img.colours[idx[0]];
        EXPECT_EQ(e.rgbRed, 206);   // cell (25, 25, 6)
        EXPECT_EQ(e.rgbGreen, 101);
        EXPECT_EQ(e.rgbBlue, 49);
        for (int i = 0; i < 256; ++i)
            if (i != idx[0]) {
                EXPECT_EQ(img.colours[i].rgbRed | img.colours[i].rgbGreen | img.colours[i].rgbBlue, 0) << i;
            }
    }
}

// Black and white only (entries 2 to 255 black too): the bottom-right pixel
// turns white only with 2/8 from its left, 2/8 from above and 1/8 from above-left.
// Colours that lie on one plane across (1, 2, 1) and across their own
// centroid (pure red and pure blue) still get entries of their own.
TEST(Quantizer, FewColoursKeepTheirOwnEntries) {
    struct Case {
        const char* what;
        std::vector<uint32_t> colours;
    } cases[] = {
        {"red, blue, green", {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFF0000u}},
        {"red and blue", {0xFF0000u, 0x0000FFu, 0x0000FFu, 0xFF0000u}},
        {"black, white, red, blue", {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x0000FFu}},
    };
    for (auto& c : cases) {
        Source src(24, 2, 2, [](int x, int y, void* ctx) {
            return static_cast<std::vector<uint32_t>*>(ctx)->at(size_t(y * 2 + x));
        }, &c.colours);
        DibImage img(8);
        ASSERT_EQ(img.Create(2, 2), 1);
        ASSERT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 1, DITHER_NONE), 1);
        std::vector<int> idx = Indexes(img);
        for (int i = 0; i < 4; ++i) {
            const RGBQUAD e = img.colours[idx[size_t(i)]];
            const uint32_t got = (uint32_t(e.rgbRed) << 16) | (uint32_t(e.rgbGreen) << 8) | e.rgbBlue;
            EXPECT_EQ(got, c.colours[size_t(i)]) << c.what << " pixel " << i;
        }
    }
}

// Pictures of a few flat colours and a gradient through every method: with
// "Rien" each flat colour keeps one index of its own; dithering and
// diffusion only ever land on entries that "Rien" uses, the entries built
// from the picture's own colours (never the black of an unused entry).
TEST(Quantizer, DitheredColoursStayColoursOfThePicture) {
    struct Case {
        const char* name;
        int width, height;
        uint32_t (*rgb)(int, int, void*);
        int flat_colours;  // 0: not flat
    } cases[] = {
        {"flat green", 16, 16, [](int, int, void*) { return 0x00C800u; }, 1},
        {"two flat colours", 16, 16, [](int x, int, void*) { return x < 8 ? 0x00C800u : 0xE0E0E0u; }, 2},
        {"four flat colours", 16, 32,
         [](int x, int y, void*) {
             const uint32_t c[4] = {0x00C800u, 0xC80000u, 0x3050F0u, 0xF0F080u};
             return c[(x >= 8) + 2 * (y >= 16)];
         },
         4},
        {"four colours in stripes", 33, 9,
         [](int x, int, void*) {
             const uint32_t c[4] = {0x102030u, 0x80FF40u, 0xFF00FFu, 0x7F7F7Fu};
             return c[x % 4];
         },
         4},
        {"grey gradient", 64, 8, [](int x, int, void*) { return uint32_t(40 + 3 * x) * 0x010101u; }, 0},
        {"colour gradient", 48, 40,
         [](int x, int y, void*) { return uint32_t(5 * x) << 16 | uint32_t(6 * y) << 8 | uint32_t(200 - 2 * x); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source src(24, c.width, c.height, c.rgb);
        std::vector<int> plain;
        OurResultFor(src, DITHER_NONE, &plain);
        const std::set<int> used(plain.begin(), plain.end());
        if (c.flat_colours) {
            EXPECT_EQ(used.size(), size_t(c.flat_colours));
            // One index for each colour, and each colour one index.
            std::map<uint32_t, std::set<int>> by_colour;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    by_colour[c.rgb(x, y, nullptr)].insert(plain[size_t(y * c.width + x)]);
            for (const auto& [colour, indexes] : by_colour) EXPECT_EQ(indexes.size(), 1u) << std::hex << colour;
        }
        for (int method : {DITHER_ORDERED, DITHER_DIFFUSION}) {
            SCOPED_TRACE(method);
            std::vector<int> got;
            RGBQUAD table[256];
            OurResultFor(src, method, &got, table);
            int strays = 0, black = 0;
            for (int i : got) {
                strays += used.count(i) == 0;
                black += (table[i].rgbRed | table[i].rgbGreen | table[i].rgbBlue) == 0;
            }
            EXPECT_EQ(strays, 0);
            EXPECT_EQ(black, 0);
        }
    }
}

// A 32-bit source keyed by its fourth byte: see-through pixels take 255,
// which the built table leaves black and unused even when the picture has
// more colours than the table.
TEST(Quantizer, KeyedSourceLeavesTheLastEntryToSeeThroughPixels) {
    Source src(32, 64, 64, [](int x, int y, void*) { return uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40u; });
    // Alpha: 0 on the diagonal, 255 elsewhere.
    const uint32_t stride = DibImage::StrideOf(32, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) src.rows[size_t(63 - y) * stride + size_t(x) * 4 + 3] = x == y ? 0 : 255;
    for (int method : {DITHER_NONE, DITHER_ORDERED, DITHER_DIFFUSION}) {
        SCOPED_TRACE(method);
        static int chosen;
        chosen = method;
        SetQuantDitherMethodQuery([] { return chosen; });
        DibImage img(8);
        ASSERT_EQ(img.Create(64, 64), 1);
        ASSERT_EQ(img.QuantizeKeyedTo8Bit(&src.header, src.rows.data()), 1);
        SetQuantDitherMethodQuery(nullptr);
        const std::vector<int> idx = Indexes(img);
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) wrong += (idx[size_t(y * 64 + x)] == 255) != (x == y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(img.colours[255].rgbRed | img.colours[255].rgbGreen | img.colours[255].rgbBlue, 0);
    }
    // Not for 24-bit sources: they have no key.
    Source flat(24, 2, 2, [](int, int, void*) { return 0x123456u; });
    DibImage img(8);
    ASSERT_EQ(img.Create(2, 2), 1);
    EXPECT_EQ(img.QuantizeKeyedTo8Bit(&flat.header, flat.rows.data()), 0);
}

TEST(Quantizer, ErrorDiffusionSharesOnTwoByTwo) {
    struct Case {
        int bottom_right;
        std::vector<int> expected;
    } cases[] = {
        {60, {0, 0, 0, 1}},   // 60 + 12 + 31 + 31 = 134: white
        {50, {0, 0, 0, 0}},   // 124: black
    };
    for (const Case& c : cases) {
        static int br;
        br = c.bottom_right;
        Source src(24, 2, 2, [](int x, int y, void*) {
            const uint32_t g = (x == 1 && y == 1) ? uint32_t(br) : 100u;
            return g * 0x010101u;
        });
        DibImage img(8);
        ASSERT_EQ(img.Create(2, 2), 1);
        img.colours[1] = RGBQUAD{255, 255, 255, 0};
        ASSERT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 0, DITHER_DIFFUSION), 1);
        EXPECT_EQ(Indexes(img), c.expected) << c.bottom_right;
        EXPECT_EQ(src.rows[0], 100);   // the source itself is not changed
    }
}

TEST(Quantizer, OrderedDitherAndMappingOntoAGivenTable) {
    Source src(24, 1, 1, [](int, int, void*) { return 0u; });
    struct Case {
        int method, expected;
    } cases[] = {{DITHER_ORDERED, 5}, {DITHER_NONE, 6}};
    for (const Case& c : cases) {
        DibImage img(8);
        ASSERT_EQ(img.Create(1, 1), 1);
        for (int i = 0; i < 256; ++i) img.colours[i] = RGBQUAD{200, 200, 200, uint8_t(i)};
        img.colours[5] = RGBQUAD{8, 4, 8, 0};   // the cell of (8, 4, 8)
        img.colours[6] = RGBQUAD{0, 0, 0, 0};
        RGBQUAD before[256];
        std::memcpy(before, img.colours, sizeof(before));
        ASSERT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 0, c.method), 1);
        EXPECT_EQ(img.pixels[0], c.expected);
        EXPECT_EQ(std::memcmp(before, img.colours, sizeof(before)), 0);   // the table is kept exactly
    }
}

TEST(Quantizer, RefusesOtherSources) {
    Source src(24, 2, 2, [](int, int, void*) { return 0x123456u; });
    DibImage img(8);
    ASSERT_EQ(img.Create(2, 2), 1);
    img.pixels[0] = 77;
    BITMAPINFOHEADER h = src.header;
    h.biBitCount = 16;
    EXPECT_EQ(img.QuantizeTo8Bit(&h, src.rows.data(), 1, DITHER_NONE), 0);
    h = src.header;
    h.biWidth = 3;   // another size
    EXPECT_EQ(img.QuantizeTo8Bit(&h, src.rows.data(), 1, DITHER_NONE), 0);
    EXPECT_EQ(img.pixels[0], 77);   // nothing written
    DibImage wide(32);
    ASSERT_EQ(wide.Create(2, 2), 1);
    EXPECT_EQ(wide.QuantizeTo8Bit(&src.header, src.rows.data(), 1, DITHER_NONE), 0);
}

// A node without weight splits without dividing by zero: its entries stay on
// the left and its planes stay finite.
TEST(Quantizer, SplittingANodeWithoutWeight) {
    QuantNode node;
    for (int i = 0; i < 3; ++i) {
        auto* e = new ColourEntry;
        e->red = uint8_t(10 * i);
        e->green = 7;
        ListInsertBefore(&node.entries, e);
    }
    QuantNodeComputeStats(&node);
    ASSERT_EQ(QuantNodeSplit(&node), 1);
    EXPECT_EQ(ListCount(&node.left->entries), 3u);
    EXPECT_EQ(ListCount(&node.right->entries), 0u);
    for (double v : {node.plane_red, node.plane_green, node.plane_blue, node.plane_offset}) EXPECT_TRUE(std::isfinite(v));
    ASSERT_EQ(QuantSplitTree(node.left, 1), 1);   // the rest of the tree below it too
    QuantNode* leaves[256];
    int count = 0;
    QuantCollectLeaves(&node, leaves, &count);
    EXPECT_EQ(count, 128 + 1);
    QuantFreeTree(node.left);
    QuantFreeTree(node.right);
}

// A smooth picture with texture, a stand-in for a photograph.
uint32_t Photo(int x, int y, void*) {
    const double fx = x / 255.0, fy = y / 191.0;
    auto ch = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    const double noise = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
    const double n = (noise - std::floor(noise) - 0.5) * 24;
    const double r = 255 * fx * (0.6 + 0.4 * std::sin(fy * 6.0)) + n;
    const double g = 128 + 100 * std::sin(fx * 5.0 + fy * 3.0) + n;
    const double b = 255 * fy * (1 - 0.5 * fx) + 40 * std::cos(fx * 9.0) + n;
    return ch(r) << 16 | ch(g) << 8 | ch(b);
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += double(a[i] - b[i]) * double(a[i] - b[i]);
    return 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

std::vector<uint8_t> OurResult(const Source& src, int method, std::vector<int>* indexes = nullptr) {
    DibImage img(8);
    EXPECT_EQ(img.Create(src.header.biWidth, src.header.biHeight), 1);
    EXPECT_EQ(img.QuantizeTo8Bit(&src.header, src.rows.data(), 1, method), 1);
    std::vector<uint8_t> rgb;
    for (int i : Indexes(img)) {
        rgb.push_back(img.colours[i].rgbRed);
        rgb.push_back(img.colours[i].rgbGreen);
        rgb.push_back(img.colours[i].rgbBlue);
    }
    if (indexes) *indexes = Indexes(img);
    return rgb;
}

TEST(Quantizer, DeterministicOnAPhotographicImage) {
    Source src(32, 256, 192, Photo);
    for (int method : {DITHER_NONE, DITHER_ORDERED, DITHER_DIFFUSION}) {
        std::vector<int> first, second;
        OurResult(src, method, &first);
        OurResult(src, method, &second);
        EXPECT_EQ(first, second) << method;
    }
}

// Reads a binary PPM as written by ImageMagick.
bool ReadPpm(const std::string& path, int w, int h, std::vector<uint8_t>* rgb) {
    std::vector<uint8_t> f = qltest::read_file(path);
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (f.size() != head.size() + size_t(w) * h * 3 || std::memcmp(f.data(), head.data(), head.size()) != 0) return false;
    rgb->assign(f.begin() + head.size(), f.end());
    return true;
}

// Against ImageMagick's "-colors 256" on the same picture (256 x 192), PSNR
// to the original. Measured: without dithering ours 28.69 dB, ImageMagick
// +dither 30.80 dB; with error diffusion ours 28.35 dB, ImageMagick's default
// dither 28.96 dB. Floors asserted: ours no more than 2.5 dB (plain) and
// 1.0 dB (diffusion) below ImageMagick, and not below 28.6 / 28.3 dB.
TEST(Quantizer, CloseToImageMagickOnAPhotographicImage) {
    qltest::ScratchDir dir;
    Source src(24, 256, 192, Photo);
    std::string ppm = "P6\n256 192\n255\n";
    std::vector<uint8_t> original;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t c = Photo(x, y, nullptr);
            for (int s : {16, 8, 0}) {
                original.push_back(uint8_t(c >> s));
                ppm.push_back(char(uint8_t(c >> s)));
            }
        }
    ASSERT_TRUE(qltest::write_file(dir.file("src.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end())));
    struct Case {
        int method;
        const char* magick_dither;
        double below_magick_db, floor_db;
    } cases[] = {{DITHER_NONE, "+dither", 2.5, 28.6}, {DITHER_DIFFUSION, "", 1.0, 28.3}};
    for (const Case& c : cases) {
        const std::string out = dir.file(std::string("im") + std::to_string(c.method) + ".ppm");
        ASSERT_EQ(qltest::run_command("/usr/bin/convert " + dir.file("src.ppm") + " " + c.magick_dither +
                                      " -colors 256 -depth 8 ppm:" + out + " 2>&1"),
                  0)
            << "ImageMagick's convert is needed (scripts/packages-test.txt)";
        std::vector<uint8_t> magick;
        ASSERT_TRUE(ReadPpm(out, 256, 192, &magick));
        const double theirs = Psnr(original, magick);
        const double ours = Psnr(original, OurResult(src, c.method));
        std::printf("method %d: ours %.2f dB, ImageMagick %.2f dB\n", c.method, ours, theirs);
        EXPECT_GE(ours, theirs - c.below_magick_db) << "method " << c.method;
        EXPECT_GE(ours, c.floor_db) << "method " << c.method;
    }
}

}  // namespace

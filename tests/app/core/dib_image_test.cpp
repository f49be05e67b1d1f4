/*
 * Tests the reading, writing, converting and drawing of bitmap images, using BMP files assembled
 * byte by byte in memory. A layout description is turned into file bytes, the bytes are read
 * through an in-memory stream, and pixels are compared by position from the top, although the
 * image keeps its rows bottom-up. Damaged variants are made by patching header fields of a good
 * file, and a refused read must leave no header or rows behind. Other tests cover ownership of
 * attached memory, size limits and images drawn through a device context.
 */
#include "core/image/dib_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core_support.h"
#include "memory_stream.h"


namespace {

// Stores the low byte first, as BMP fields are laid out: 0x1234 becomes 34 12. The vector must
// already reach past `at`, since nothing is appended.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A hand-made BMP file. `pixel(x, y)` (y from the top) gives a palette index
// for depths up to 8, else 0xRRGGBB.
struct BmpLayout {
    int bits = 8;
    int width = 4;
    int height = 3;   // negative: rows stored top-down
    uint32_t header_size = 40;
    uint32_t compression = BI_RGB;
    // Independent of table_entries, so a layout can store entries that the header doesn't
    // announce. By the BMP format 0 means the full table for the depth, 256 entries at 8 bits.
    uint32_t clr_used = 0;
    uint32_t table_entries = 256;   // entries actually stored
    uint32_t gap = 0;               // bytes between table and rows
    std::function<uint32_t(int, int)> pixel = [](int x, int y) { return uint32_t(x + 4 * y); };
    // RGBQUAD starts with blue, so these values are blue, green, red. Green falls as blue rises,
    // which makes a swapped channel visible.
    std::function<RGBQUAD(int)> colour = [](int i) { return RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0}; };
};

std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
    const int h = s.height < 0 ? -s.height : s.height;
    const uint32_t stride = DibImage::StrideOf(s.bits, s.width);
    // The defaults give 14 + 40 + 1024 = 1078, and with three rows of 4 bytes a file of 1090. The
    // patches in the tests below count on these numbers.
    const uint32_t off = 14 + s.header_size + 4 * s.table_entries + s.gap;
    // The zero fill supplies the gap, the row padding and the header fields not set below. It also
    // lets the 1-bit and 4-bit cases build their bytes with |=.
    std::vector<uint8_t> f(off + size_t(stride) * h, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, uint32_t(f.size()));
    Put32(f, 10, off);
    Put32(f, 14, s.header_size);
    Put32(f, 18, uint32_t(s.width));
    Put32(f, 22, uint32_t(s.height));
    Put16(f, 26, 1);
    Put16(f, 28, uint16_t(s.bits));
    Put32(f, 30, s.compression);
    Put32(f, 46, s.clr_used);
    for (uint32_t i = 0; i < s.table_entries; ++i) {
        RGBQUAD q = s.colour(int(i));
        std::memcpy(&f[14 + s.header_size + 4 * i], &q, 4);
    }
    for (int r = 0; r < h; ++r) {
        const int y = s.height < 0 ? r : h - 1 - r;   // file row r holds picture row y
        uint8_t* row = &f[off + size_t(r) * stride];
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel(x, y);
            switch (s.bits) {
            // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, bit 5.
            case 1: row[x >> 3] |= uint8_t((v & 1) << (7 - (x & 7))); break;
            // Even x takes the high half of the byte, so pixels 3 and 12 pack into 0x3C.
            case 4: row[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = uint8_t(v); break;
            default: {
                uint8_t* p = row + x * (s.bits / 8);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
                // The fourth byte lies outside the 0xRRGGBB value that the tests compare, so it
                // gets a value that is neither 0 nor 255.
                if (s.bits == 32) p[3] = 0x80;
            }
            }
        }
    }
    return f;
}

int Read(DibImage& img, const std::vector<uint8_t>& bytes) {
    StreamFilter f(new MemoryStream(bytes));
    return img.ReadBmp(f);
}

std::vector<uint8_t> Write(DibImage& img, int* result, int64_t capacity = -1) {
    auto* m = new MemoryStream();
    m->write_limit = capacity;
    StreamFilter f(m);
    *result = img.WriteBmp(f);
    // The bytes are copied into the return value before f is destroyed, so m is read while its
    // filter still exists. A negative capacity is the default; the short-write test passes limits
    // from 0 up.
    return m->data;
}

// Pixel (x, y from the top) of a read image as 0xRRGGBB.
uint32_t Rgb(const DibImage& img, int x, int y) {
    // Rows are stored bottom-up: with a height of 3, y = 0 is stored row 2. Depths 1 and 4 are not
    // handled here, as the default branch takes four bytes per pixel.
    const uint8_t* row = img.pixels + size_t(img.Height() - 1 - y) * img.Stride();
    const uint8_t* p;
    RGBQUAD q;
    switch (img.Depth()) {
    case 8: q = img.colours[row[x]]; return uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue;
    case 24: p = row + 3 * x; break;
    default: p = row + 4 * x; break;
    }
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

TEST(DibImage, FourBitFileReadAsEightBits) {
    BmpLayout s;
    s.bits = 4;
    s.width = 16;
    s.height = 1;
    s.table_entries = 16;
    s.pixel = [](int x, int) { return uint32_t(x); };
    DibImage img(8);
    ASSERT_EQ(Read(img, MakeBmp(s)), 1);
    EXPECT_EQ(img.Depth(), 8);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(img.pixels[x], x);
    for (int i = 0; i < 256; ++i) {
        // A 4-bit file has 16 colours, and the 8-bit image must have zeros in the other 240
        // entries instead of leftover memory.
        RGBQUAD want = i < 16 ? s.colour(i) : RGBQUAD{0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(&img.colours[i], &want, 4), 0) << i;
    }
}

TEST(DibImage, OneBitPixelsBecomeBytes) {
    BmpLayout s;
    s.bits = 1;
    s.width = 4;
    s.height = 1;
    s.table_entries = 2;
    // These pack into the single byte 0xB0, so the test fails if the reader starts from the low
    // bit.
    const int bits[] = {1, 0, 1, 1};
    s.pixel = [&](int x, int) { return uint32_t(bits[x]); };
    DibImage img(8);
    ASSERT_EQ(Read(img, MakeBmp(s)), 1);
    EXPECT_EQ(std::vector<uint8_t>(img.pixels, img.pixels + 4), (std::vector<uint8_t>{1, 0, 1, 1}));
}

TEST(DibImage, TwentyFourBitFileReadAsThirtyTwoGetsOpaqueFourthBytes) {
    BmpLayout s;
    s.bits = 24;
    s.table_entries = 0;
    // The largest value is 0x102030 * 4 + 2 = 0x4080C2, so no pixel overflows 24 bits and all
    // twelve differ.
    s.pixel = [](int x, int y) { return uint32_t(0x102030 * (x + 1) + y); };
    DibImage img(32);
    ASSERT_EQ(Read(img, MakeBmp(s)), 1);
    ASSERT_EQ(img.Depth(), 32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(Rgb(img, x, y), s.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(img.pixels[size_t(2 - y) * img.Stride() + 4 * x + 3], 255);
        }
}

// Layouts that a sound reader must follow: the table after a longer header,
// rows at bfOffBits, fewer or more entries than the depth, top-down rows.
TEST(DibImage, ReadsTheLayoutTheHeadersDescribe) {
    struct Case {
        const char* name;
        std::function<void(BmpLayout&)> edit;
    } cases[] = {
        {"plain", [](BmpLayout&) {}},
        {"v5 header", [](BmpLayout& s) { s.header_size = 124; }},
        {"gap before the rows", [](BmpLayout& s) { s.gap = 37; }},
        {"twelve entries", [](BmpLayout& s) { s.clr_used = 12; s.table_entries = 12; }},
        {"more entries than 256", [](BmpLayout& s) { s.clr_used = 300; s.table_entries = 300; }},
        {"top-down", [](BmpLayout& s) { s.height = -3; }},
        {"24-bit top-down with a v4 header", [](BmpLayout& s) {
             s.bits = 24;
             s.table_entries = 0;
             s.height = -3;
             s.header_size = 108;
             s.pixel = [](int x, int y) { return uint32_t(0x0A0B0C * (x + 2 * y + 1)); };
         }},
        {"32-bit with a stray table", [](BmpLayout& s) {
             s.bits = 32;
             s.table_entries = 5;
             s.pixel = [](int x, int y) { return uint32_t(0x030201 * (x + 5 * y + 3)); };
         }},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        c.edit(s);
        DibImage img(32);
        ASSERT_EQ(Read(img, MakeBmp(s)), 1) << c.name;
        const int h = s.height < 0 ? -s.height : s.height;
        // A top-down file must come back with a positive height and its rows turned over, because
        // Rgb counts from the bottom row.
        ASSERT_EQ(img.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < s.width; ++x) {
                uint32_t want = s.pixel(x, y);
                // The expected colour goes through the layout's own table, so the check holds
                // whether the reader keeps palette indexes or expands them to 32 bits.
                if (s.bits <= 8) {
                    RGBQUAD q = s.colour(int(want));
                    want = uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue;
                }
                EXPECT_EQ(Rgb(img, x, y), want & 0xFFFFFF) << c.name << " at " << x << "," << y;
            }
    }
}

// Files the reader must refuse cleanly, leaving an empty image.
TEST(DibImage, RefusesMalformedFiles) {
    const std::vector<uint8_t> good = MakeBmp(BmpLayout());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
    } cases[] = {
        {"BA signature", [](auto& f) { f[1] = 'A'; }},
        {"header size 12", [](auto& f) { Put32(f, 14, 12); }},
        {"header size beyond bfOffBits", [](auto& f) { Put32(f, 14, 5000); }},
        {"RLE4 on 8 bits", [](auto& f) { Put32(f, 30, BI_RLE4); }},
        {"RLE8 on 24 bits", [](auto& f) { Put16(f, 28, 24); Put32(f, 30, BI_RLE8); }},
        {"RLE8 top-down", [](auto& f) { Put32(f, 30, BI_RLE8); Put32(f, 22, uint32_t(-3)); }},
        {"RLE8 without an end mark", [](auto& f) {
             // Cuts the file right after the table, then adds run-length data: two pixels of 5 and
             // an end of line, but no 0, 1 to finish.
             f.resize(54 + 1024);
             for (uint8_t b : {2, 5, 0, 0}) f.push_back(b);
             Put32(f, 30, BI_RLE8);
         }},
        {"RLE8 cut in an absolute run", [](auto& f) {
             f.resize(54 + 1024);
             // 0, 9 announces nine literal bytes and only two follow.
             for (uint8_t b : {0, 9, 1, 2}) f.push_back(b);
             Put32(f, 30, BI_RLE8);
         }},
        {"bit fields", [](auto& f) { Put32(f, 30, BI_BITFIELDS); }},
        {"16 bits", [](auto& f) { Put16(f, 28, 16); }},
        {"2 bits", [](auto& f) { Put16(f, 28, 2); }},
        {"0 bits", [](auto& f) { Put16(f, 28, 0); }},
        {"width 0", [](auto& f) { Put32(f, 18, 0); }},
        {"width negative", [](auto& f) { Put32(f, 18, uint32_t(-4)); }},
        {"width 32768", [](auto& f) { Put32(f, 18, 32768); }},
        {"height 0", [](auto& f) { Put32(f, 22, 0); }},
        {"height 32768", [](auto& f) { Put32(f, 22, 32768); }},
        {"height most negative", [](auto& f) { Put32(f, 22, 0x80000000u); }},
        {"table beyond bfOffBits", [](auto& f) { Put32(f, 10, 54 + 4 * 100); }},
        {"bfOffBits inside the header", [](auto& f) { Put32(f, 10, 20); }},
        {"bfOffBits beyond the end", [](auto& f) { Put32(f, 10, 100000); }},
        {"bfOffBits at 4 GB", [](auto& f) { Put32(f, 10, 0xFFFFFFF0u); }},
        {"rows cut short", [](auto& f) { f.resize(f.size() - 1); }},
        {"huge image", [](auto& f) { Put32(f, 18, 32767); Put32(f, 22, 32767); }},
        {"2 GB of 32-bit rows", [](auto& f) {
             // Each row takes 32767 * 4 = 131068 bytes, and 16385 of them make 2147549180, just
             // over the signed 32-bit limit of 2147483647. One row fewer would fit.
             Put16(f, 28, 32);
             Put32(f, 18, 32767);
             Put32(f, 22, 16385);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.edit(f);
        // A refusal must not depend on the depth asked for, so each file is tried with the file's
        // own depth (0), 8 and 32.
        for (uint32_t flags : {0u, 8u, 32u}) {
            DibImage img(flags);
            EXPECT_EQ(Read(img, f), 0) << c.name << " flags " << flags;
            EXPECT_EQ(img.info, nullptr) << c.name;
            EXPECT_EQ(img.pixels, nullptr) << c.name;
        }
    }
    // Every prefix of a good file is a short read.
    for (size_t n = 0; n < good.size(); ++n) {
        DibImage img(8);
        EXPECT_EQ(Read(img, std::vector<uint8_t>(good.begin(), good.begin() + n)), 0) << n;
    }
}

// Run-length files: runs, stored runs with their padding, end of line,
// moves and the end mark; pixels past the row are dropped.
TEST(DibImage, ReadsRunLengthFiles) {
    // First case: 3, 7 writes 7 7 7; 0, 3 copies 1 2 3 and skips a padding byte; 0, 0 ends the
    // line; 0, 2, 2, 1 moves two right and one up; 2, 9 writes 9 9; 0, 1 ends the picture. Pixels
    // that were jumped over must read as 0.
    struct Case {
        int bits, width, height;
        // At 4 bits a run alternates the two halves of its byte: 5, 0x12 gives 1 2 1 2 1. Five
        // literal pixels fill three bytes, so a padding byte follows; three literal pixels fill
        // two and need none.
        std::vector<uint8_t> data;
        std::vector<uint8_t> bottom_up;   // one byte per pixel
    } cases[] = {
        {8, 6, 3,
         {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1},
         {7, 7, 7, 1, 2, 3, /**/ 0, 0, 0, 0, 0, 0, /**/ 0, 0, 9, 9, 0, 0}},
        {8, 2, 2, {5, 4, 0, 0, 1, 6, 0, 1}, {4, 4, 6, 0}},
        {4, 5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x6F, 0, 1}, {1, 2, 1, 2, 1, /**/ 3, 4, 5, 6, 15}},
        {4, 3, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        s.bits = c.bits;
        s.width = c.width;
        s.height = 0;   // no rows: the run-length data follows
        s.table_entries = 1u << c.bits;
        std::vector<uint8_t> f = MakeBmp(s);
        // The real height is patched in only now, because MakeBmp would otherwise have added
        // uncompressed rows ahead of the run-length data.
        Put32(f, 22, uint32_t(c.height));
        Put32(f, 30, c.bits == 8 ? BI_RLE8 : BI_RLE4);
        f.insert(f.end(), c.data.begin(), c.data.end());
        DibImage img(8);
        ASSERT_EQ(Read(img, f), 1) << c.bits;
        std::vector<uint8_t> got;
        for (int k = 0; k < c.height; ++k)
            for (int x = 0; x < c.width; ++x) got.push_back(img.pixels[size_t(k) * img.Stride() + x]);
        EXPECT_EQ(got, c.bottom_up) << c.bits << " bits, " << c.width << " wide";
    }
}

TEST(DibImage, WantedDepthsItCannotMakeAreRefused) {
    BmpLayout s;   // 8 bits
    // An 8-bit file can be kept as it is but not turned into these depths. A wanted depth of 0
    // accepts the file's own, which then shows in the flags.
    for (uint32_t wanted : {1u, 4u, 24u}) {
        DibImage img(wanted);
        EXPECT_EQ(Read(img, MakeBmp(s)), 0) << wanted;
        EXPECT_EQ(img.info, nullptr);
    }
    DibImage any(0);
    ASSERT_EQ(Read(any, MakeBmp(s)), 1);
    EXPECT_EQ(any.flags & DIB_DEPTH_MASK, 8u);
}

TEST(DibImage, WritesAndReadsBackEveryDepth) {
    for (int bits : {1, 4, 8, 24, 32}) {
        DibImage img{uint32_t(bits)};
        ASSERT_EQ(img.Create(7, 5), 1);
        // The pattern fills the row padding as well, and the memcmp for depths up to 8 covers
        // whole strides, so the padding must survive the round trip too.
        for (uint32_t i = 0; i < img.Stride() * 5; ++i) img.pixels[i] = uint8_t(i * 37 + 11);
        if (bits == 32)
            for (int k = 0; k < 5; ++k)
                for (int x = 0; x < 7; ++x) img.pixels[k * img.Stride() + 4 * x + 3] = 255;
        // Writes 256 entries whatever the depth, so it relies on Create giving even a 1-bit image
        // a table of that size.
        if (img.colours)
            for (int i = 0; i < 256; ++i) img.colours[i] = RGBQUAD{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i), 0};
        int ok = 0;
        std::vector<uint8_t> file = Write(img, &ok);
        ASSERT_EQ(ok, 1) << bits;
        // A 32-bit image goes to the file as 24 bits, so 32 must be asked for to get the same
        // depth back.
        DibImage back(bits == 32 ? 32u : 0u);
        ASSERT_EQ(Read(back, file), 1) << bits;
        ASSERT_EQ(back.Depth(), bits);
        if (bits > 8) {
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) EXPECT_EQ(Rgb(back, x, y), Rgb(img, x, y)) << bits;
        } else {
            EXPECT_EQ(std::memcmp(back.pixels, img.pixels, img.Stride() * 5), 0) << bits;
            // Compares only the entries that the depth can use: 8 bytes at 1 bit, 64 at 4 bits,
            // 1024 at 8 bits.
            EXPECT_EQ(std::memcmp(back.colours, img.colours, 4u << bits), 0) << bits;
        }
        // Every short write is reported.
        for (size_t cap = 0; cap < file.size(); cap += (cap < 80 ? 1 : 13)) {
            int r = -1;
            Write(img, &r, cap);
            EXPECT_EQ(r, 0) << bits << " capacity " << cap;
        }
    }
}

TEST(DibImage, ThirtyTwoBitsAreWrittenAsTwentyFour) {
    DibImage img(32);
    ASSERT_EQ(img.Create(3, 2), 1);
    for (int i = 0; i < 24; ++i) img.pixels[i] = uint8_t(i + 1);
    int ok = 0;
    std::vector<uint8_t> f = Write(img, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f[28], 24);
    EXPECT_EQ(f[2] | f[3] << 8, 54 + 24);
    const std::vector<uint8_t> row0(f.begin() + 54, f.begin() + 66);
    // Bytes 4, 8 and 12 are the dropped fourth bytes. The nine that remain are padded with zeros
    // to a stride of 12, which gives the file size of 54 + 2 * 12 = 78.
    EXPECT_EQ(row0, (std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0}));
}

TEST(DibImage, AttachOwnsAndNullDetaches) {
    // 1064 is a 40-byte header plus 256 entries of 4 bytes, and 8 is two rows of stride 4. GPTR
    // zeroes the memory, so the fields not set here are 0.
    auto make = [](BITMAPINFOHEADER** h, uint8_t** rows) {
        *h = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, 1064));
        (*h)->biSize = 40;
        (*h)->biWidth = 2;
        (*h)->biHeight = 2;
        (*h)->biBitCount = 8;
        *rows = static_cast<uint8_t*>(GlobalAlloc(GPTR, 8));
    };
    BITMAPINFOHEADER* h;
    uint8_t* rows;
    {
        make(&h, &rows);
        DibImage img(DIB_SECTION | 32);
        ASSERT_EQ(img.Attach(h, rows), 1);
        // The depth comes from the attached header instead of the 32 asked for, and the section
        // bit is dropped, as these rows are plain global memory.
        EXPECT_EQ(img.flags, 8u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(img.colours), reinterpret_cast<uint8_t*>(h) + 40);
    }   // freed with the image (the leak checker would see them otherwise)
    make(&h, &rows);
    {
        DibImage img;
        img.Attach(h, rows);
        // Detaching must not free the blocks, since the test still writes to them and then frees
        // both itself.
        EXPECT_EQ(img.Attach(nullptr, nullptr), 1);
        EXPECT_EQ(img.info, nullptr);
    }
    rows[7] = 1;   // still ours
    GlobalFree(rows);
    GlobalFree(h);
}

TEST(DibImage, CopyFromConvertsOrRefuses) {
    DibImage rgb(24);
    ASSERT_EQ(rgb.Create(5, 3), 1);
    for (uint32_t i = 0; i < rgb.Stride() * 3; ++i) rgb.pixels[i] = uint8_t(i * 13);
    DibImage wide(32);
    ASSERT_EQ(wide.CopyFrom(rgb), 1);
    EXPECT_EQ(wide.Width(), 5);
    EXPECT_EQ(wide.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Rgb(wide, x, y), Rgb(rgb, x, y));

    DibImage four(4);
    ASSERT_EQ(four.Create(5, 3), 1);
    for (int i = 0; i < 16; ++i) four.colours[i] = RGBQUAD{uint8_t(i * 16), 0, uint8_t(i), 0};
    four.pixels[0] = 0x3C;   // bottom row: pixels 3, 12
    DibImage eight(8);
    ASSERT_EQ(eight.CopyFrom(four), 1);
    EXPECT_EQ(eight.pixels[0], 3);
    EXPECT_EQ(eight.pixels[1], 12);
    // Blue is the first member, so entry 12 holds 12 * 16 = 192; the 4-bit table has to travel
    // with the pixels.
    EXPECT_EQ(eight.colours[12].rgbBlue, 192);

    DibImage same(8);
    ASSERT_EQ(same.CopyFrom(eight), 1);
    EXPECT_EQ(std::memcmp(same.pixels, eight.pixels, eight.Stride() * 3), 0);

    // Pairs without a conversion: refused, and no blank image left behind.
    struct Pair {
        uint32_t to;
        const DibImage* from;
    } pairs[] = {{4, &eight}, {1, &rgb}, {24, &eight}, {1, &four}};
    for (const Pair& p : pairs) {
        DibImage img(p.to);
        EXPECT_EQ(img.CopyFrom(*p.from), 0) << p.to << " from " << p.from->Depth();
        // The target must still be empty after a refusal, so a copy may not create its image and
        // then give up with blank rows.
        EXPECT_EQ(img.info, nullptr);
    }
    DibImage empty(8), target(8);
    EXPECT_EQ(target.CopyFrom(empty), 0);
}

// Sides run from 1 to 32767. The 32767 x 16385 case passes that check but fails on its total size,
// which exceeds 2 GB at 32 bits. Flags of 0 give an 8-bit image, and 16 bits is refused.
TEST(DibImage, CreateChecksSizes) {
    struct Case {
        uint32_t flags;
        int w, h, ok;
    } cases[] = {{8, 1, 1, 1}, {8, 0, 1, 0}, {8, 1, 0, 0}, {8, 32768, 1, 0}, {8, -1, 5, 0},
                 {32, 32767, 16385, 0}, {16, 4, 4, 0}, {0, 2, 2, 1}};
    for (const Case& c : cases) {
        DibImage img(c.flags);
        EXPECT_EQ(img.Create(c.w, c.h), c.ok) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(img.info != nullptr, c.ok == 1);
    }
    DibImage dflt(0);
    dflt.Create(2, 2);
    EXPECT_EQ(dflt.Depth(), 8);
}

// With the section bit the rows live in a DIB section selected into the
// holder's memory DC, which sees the pixels through the colour table.
TEST(DibImage, SectionImagesDrawThroughTheirDc) {
    BmpLayout s;
    s.width = 3;
    s.height = 2;
    DibImage img(DIB_SECTION | 8);
    ASSERT_EQ(Read(img, MakeBmp(s)), 1);
    ASSERT_NE(img.dc.dc, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const RGBQUAD q = s.colour(int(s.pixel(x, y)));
            // Device coordinates count from the top as the layout does, so no row is turned over
            // here.
            EXPECT_EQ(GetPixel(img.dc.dc, x, y), RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)) << x << "," << y;
        }
    Palette p;
    for (int i = 0; i < 256; ++i) p.entries[i] = RGBQUAD{0, 0, uint8_t(i), 0};
    img.SetColourTable(p);
    // Each entry's red equals its index, so the colour read back is the index itself: 1 at (1, 0),
    // and 2 + 4 = 6 at (2, 1) in the copy below. It fails if SetColourTable changes only the array
    // and not the table the DC draws with.
    EXPECT_EQ(GetPixel(img.dc.dc, 1, 0), RGB(s.pixel(1, 0), 0, 0));
    DibImage copy(DIB_SECTION | 32);
    ASSERT_EQ(copy.CopyFrom(img), 1);
    EXPECT_EQ(GetPixel(copy.dc.dc, 2, 1), RGB(s.pixel(2, 1), 0, 0));
    img.Free();
    EXPECT_EQ(img.dc.dc, nullptr);
    EXPECT_EQ(img.Create(5, 5), 1);   // and again after a free
    EXPECT_NE(img.dc.dc, nullptr);
}

TEST(DibImage, ColourTableCopies) {
    DibImage img(8);
    ASSERT_EQ(img.Create(1, 1), 1);
    Palette p, q;
    // The fourth bytes are 0, so comparing the tables whole also holds if a copy clears them.
    for (int i = 0; i < 256; ++i) p.entries[i] = RGBQUAD{uint8_t(i), 1, 2, 0};
    img.SetColourTable(p);
    img.GetColourTable(q);
    EXPECT_EQ(std::memcmp(p.entries, q.entries, sizeof(p.entries)), 0);
}

}  // namespace

// Palette and pen-shape files: counts, short and foreign files, saves that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/side_files.h"
#include "testutil.h"
#include "windows/pen_shapes.h"

namespace {

// Builds a file image in memory: a 144-byte header with two magic bytes and a count at offset 136,
// then body_bytes copies of fill. The count and the body length are independent, so a case can
// declare more entries than the file carries.
std::vector<uint8_t> side_file(const char* magic, uint32_t count, size_t body_bytes, uint8_t fill) {
    std::vector<uint8_t> f(144, 0);
    f[0] = static_cast<uint8_t>(magic[0]);
    f[1] = static_cast<uint8_t>(magic[1]);
    f[128] = 0;
    f[129] = 1;   // 256
    // The count goes in lowest byte first: 1000 is 0x3E8, so bytes 136 to 139 become E8 03 00 00.
    for (int i = 0; i < 4; ++i) f[136 + i] = static_cast<uint8_t>(count >> (8 * i));
    const std::vector<uint8_t> body(body_bytes, fill);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

TEST(PaletteFile, CountsDecideWhatIsReplaced) {
    qltest::ScratchDir dir;
    // An entry takes four bytes, so 16 entries need 64. A count of 1000 with all its 4000 bytes
    // succeeds but stops at the table's 256 entries, while a count of zero succeeds and replaces
    // nothing.
    struct Case {
        uint32_t count;
        size_t body;
        int replaced;  // entries replaced from the start; -1: refused
    } cases[] = {{16, 64, 16}, {1000, 4000, 256}, {256, 100, -1}, {16, 60, -1}, {0, 0, 0}};
    for (const auto& c : cases) {
        std::string path = dir.file("p.qlf");
        qltest::write_file(path, side_file("PF", c.count, c.body, 0x11));
        // Blue starts at 1 and the file's bytes are 0x11, so blue alone tells a kept entry from a
        // replaced one.
        std::vector<RGBQUAD> table(256, RGBQUAD{1, 2, 3, 4});
        qltest::MessageBoxRecorder boxes;
        if (c.replaced < 0) {
            // Shorter than its own count: refused, nothing made up.
            EXPECT_EQ(ReadPaletteFile(path.c_str(), table.data()), 0) << c.count;
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, "Failed to open palette");
            // The 100-byte body holds 25 whole entries, yet not even those may reach the table.
            for (const RGBQUAD& e : table) ASSERT_EQ(e.rgbBlue, 1);
            continue;
        }
        ASSERT_EQ(ReadPaletteFile(path.c_str(), table.data()), 1) << c.count;
        EXPECT_TRUE(boxes.boxes().empty());
        for (int i = 0; i < 256; ++i) {
            uint8_t expected = i < c.replaced ? 0x11 : 1;
            ASSERT_EQ(table[i].rgbBlue, expected) << c.count << " entry " << i;
        }
    }
}

TEST(SideFiles, ShortAndForeignFilesAreRefused) {
    qltest::ScratchDir dir;
    std::string path = dir.file("f");
    // 143 bytes is one short of the header. The foreign files have complete bodies for their own
    // kind, so only the magic can cause their refusal.
    struct Case {
        std::vector<uint8_t> bytes;
        bool pen;
        const char* text;
    } cases[] = {
        {std::vector<uint8_t>(143, 0), false, "Failed to open palette"},
        {std::vector<uint8_t>(143, 0), true, "Failed to open Pen-File"},
        {side_file("PN", 16, 16 * 1024, 0), false, "This file is not Quillet palette file"},
        {side_file("PF", 256, 1024, 0), true, "This file is not Quillet Pen-File"},
    };
    // The pen cases read into the global pen_shapes, so the shapes must exist before the loop and
    // are freed at the end.
    ASSERT_EQ(LoadDefaultPens(), 1);
    for (const auto& c : cases) {
        qltest::write_file(path, c.bytes);
        qltest::MessageBoxRecorder boxes;
        RGBQUAD table[256];
        int result = c.pen ? ReadPenFile(path.c_str(), pen_shapes, 16) : ReadPaletteFile(path.c_str(), table);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].caption, "Read Error");
        // Only the icon bits are compared; the button flags in the type are left open.
        EXPECT_EQ(boxes.boxes()[0].type & MB_ICONMASK, MB_ICONWARNING);
    }
    // A missing file fails without a message.
    qltest::MessageBoxRecorder boxes;
    RGBQUAD table[256];
    EXPECT_EQ(ReadPaletteFile(dir.file("missing.qlf").c_str(), table), 0);
    EXPECT_TRUE(boxes.boxes().empty());
    FreeDefaultPens();
}

TEST(PenFile, RoundTripAndCounts) {
    qltest::ScratchDir dir;
    ASSERT_EQ(LoadDefaultPens(), 1);
    std::string path = dir.file("pens.qln");
    ASSERT_EQ(WritePenFile(path.c_str(), pen_shapes, 16), 1);
    std::vector<uint8_t> bytes = qltest::read_file(path);
    // A shape is 32 x 32 pixels at one byte each, which gives the 1024.
    ASSERT_EQ(bytes.size(), 144u + 16 * 1024);
    EXPECT_EQ(bytes[0], 'P');
    EXPECT_EQ(bytes[1], 'N');
    EXPECT_EQ(bytes[136], 16);

    // Loading a file of four shapes replaces four and keeps the rest.
    std::vector<uint8_t> four = side_file("PN", 4, 4 * 1024, 0);
    std::string four_path = dir.file("four.qln");
    qltest::write_file(four_path, four);
    ASSERT_EQ(ReadPenFile(four_path.c_str(), pen_shapes, 16), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SurfaceRow(pen_shapes[i], 0)[0], 0) << i;
    EXPECT_EQ(SurfaceRow(pen_shapes[4], 0)[0], 255);   // a small disc stays as it was

    // A file of twenty loads sixteen; the stock file brings the stock shapes back.
    std::vector<uint8_t> twenty = side_file("PN", 20, 20 * 1024, 255);
    qltest::write_file(four_path, twenty);
    ASSERT_EQ(ReadPenFile(four_path.c_str(), pen_shapes, 16), 1);
    // Shape 13 holds 0 at this pixel in the stock set, so 255 proves the overwrite and the later 0
    // proves the restore.
    EXPECT_EQ(SurfaceRow(pen_shapes[13], 5)[5], 255);
    // This file was written before either load changed pen_shapes, so it still holds the stock
    // set.
    ASSERT_EQ(ReadPenFile(path.c_str(), pen_shapes, 16), 1);
    EXPECT_EQ(SurfaceRow(pen_shapes[13], 5)[5], 0);
    FreeDefaultPens();
}

TEST(PenFile, ShortFilesChangeNothingAndValuesBecomeInsideOrOutside) {
    qltest::ScratchDir dir;
    ASSERT_EQ(LoadDefaultPens(), 1);
    std::vector<std::vector<uint8_t>> before;
    // Copies are needed because the reads below overwrite the shapes' own pixels.
    for (DibSurface* s : pen_shapes) before.emplace_back(s->bits, s->bits + 32 * 32);
    struct Case {
        const char* name;
        uint32_t count;
        size_t body;
        uint8_t fill;
        int result;
        int value;   // what the first shapes hold afterwards; -1: unchanged
    } cases[] = {
        {"two and a half shapes of three", 3, 2 * 1024 + 512, 0, 0, -1},
        {"one byte short", 1, 1023, 0, 0, -1},
        {"grey becomes outside", 2, 2 * 1024, 7, 1, 255},
        {"zero stays inside", 2, 2 * 1024, 0, 1, 0},
    };
    std::string path = dir.file("p.qln");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the stock pixels, so that a shape changed by one case cannot
        // affect the next.
        for (int i = 0; i < 16; ++i) std::memcpy(pen_shapes[i]->bits, before[size_t(i)].data(), 32 * 32);
        qltest::write_file(path, side_file("PN", c.count, c.body, c.fill));
        EXPECT_EQ(ReadPenFile(path.c_str(), pen_shapes, 16), c.result);
        for (int i = 0; i < 16; ++i) {
            // With a count of 2, shapes 0 and 1 must hold the value and shapes 2 to 15 their old
            // pixels. A refused case expects old pixels in all sixteen, even where two whole
            // shapes were present.
            const bool replaced = c.value >= 0 && uint32_t(i) < c.count;
            for (int k = 0; k < 32 * 32; ++k) {
                const int expected = replaced ? c.value : before[size_t(i)][size_t(k)];
                ASSERT_EQ(pen_shapes[i]->bits[k], expected) << "shape " << i << " byte " << k;
            }
        }
    }
    FreeDefaultPens();
}

TEST(PaletteFile, WriteAndReadBack) {
    qltest::ScratchDir dir;
    std::string path = dir.file("p.qlf");
    std::vector<RGBQUAD> table(256);
    // The channels differ, so a swap or a shift would show: entry 10 has blue 10, green 245 and
    // red 5.
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    ASSERT_EQ(WritePaletteFile(path.c_str(), table.data()), 1);
    std::vector<uint8_t> bytes = qltest::read_file(path);
    ASSERT_EQ(bytes.size(), 144u + 1024);
    EXPECT_EQ(std::memcmp(bytes.data(), "PF", 2), 0);
    // Starts zeroed, so a match with the written table must come from the file.
    std::vector<RGBQUAD> back(256, RGBQUAD{});
    ASSERT_EQ(ReadPaletteFile(path.c_str(), back.data()), 1);
    EXPECT_EQ(std::memcmp(back.data(), table.data(), 1024), 0);
    // A folder that cannot hold the file: nothing written, 0.
    EXPECT_EQ(WritePaletteFile(dir.file("no/such/folder.qlf").c_str(), table.data()), 0);
}

}  // namespace

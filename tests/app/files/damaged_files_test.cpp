// Damaged and hostile files, each made here and opened through the file
// commands' open rows in a child process limited to 2 GB of address space
// (AddressSanitizer builds: 2 GB of resident memory, as its shadow takes
// terabytes of address space) and 10 seconds: each is refused with its
// reader's box, or opened whole, never opened black. Shapes far beyond the
// image open within 1 s and 100 MB.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "files/qlx_file.h"
#include "files/side_files.h"
#include "file_bytes.h"
#include "limited_child.h"
#include "testutil.h"

namespace {

using qltest::be32;
using qltest::Bytes;
using qltest::le16;

constexpr int32_t kFar = 16777216;  // the largest coordinate the shape reader takes

struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// A 200 x 140 native file holding one shape, saved by the program itself.
bool save_with_shape(const std::string& path, Shape* shape) {
    Doc d(DocumentCreate());
    if (!d || !DocumentInitBlank(d.get(), 200, 140)) return false;
    shape->number = 1;
    shape->fill_primary = shape->fill_secondary = 4;
    shape->border_primary = shape->border_secondary = 6;
    shape->border_width = 2;
    shape->UpdateBounds();
    ShapeLayerAppend(&d->shapes, shape);
    d->shapes.next_number = 2;
    d->flags |= DOC_SHAPES;
    return SaveQlxFile(path.c_str(), d.get()) == 1;
}

bool far_rectangle(const std::string& path) {
    auto* r = new RectShape;
    r->FitToRect({-kFar, -kFar, kFar, kFar});
    return save_with_shape(path, r);
}

bool far_round_rectangle(const std::string& path) {
    auto* r = new RectShape;
    r->FitToRect({-kFar, -kFar, kFar, kFar});
    r->radius = kFar / 2;
    return save_with_shape(path, r);
}

bool far_ellipse(const std::string& path) {
    auto* e = new EllipseShape;
    e->FitToRect({-kFar, -kFar, kFar, kFar});
    return save_with_shape(path, e);
}

bool far_polygon(const std::string& path) {
    auto* p = new PolygonShape;
    p->AddPoint(-kFar, -kFar);
    p->AddPoint(kFar, -kFar / 2);
    p->AddPoint(0, kFar);
    return save_with_shape(path, p);
}

// A palette PNG that declares 30000 x 30000 and holds 100 bytes of image data.
bool short_idat_png(const std::string& path) {
    Bytes b = qltest::png_signature();
    auto chunk = [&](const char* type, const Bytes& data) { qltest::png_chunk(b, type, data); };
    Bytes ihdr;
    be32(ihdr, 30000);
    be32(ihdr, 30000);
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("PLTE", {10, 20, 30, 200, 100, 50});
    // A stored block of zero rows, cut after 100 bytes.
    Bytes idat = {0x78, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    idat.resize(100, 0);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return qltest::write_file(path, b);
}

// A smaller one whose image data is all there: the refusal above is the data's.
bool whole_png(const std::string& path) {
    Bytes b = qltest::png_signature();
    auto chunk = [&](const char* type, const Bytes& data) { qltest::png_chunk(b, type, data); };
    Bytes ihdr;
    be32(ihdr, 2);
    be32(ihdr, 2);
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("PLTE", {10, 20, 30, 200, 100, 50});
    // Two rows of filter 0 and indexes 1, 1: one stored block of 6 bytes.
    chunk("IDAT", {0x78, 0x01, 0x01, 6, 0, 0xF9, 0xFF, 0, 1, 1, 0, 1, 1, 0x00, 0x12, 0x00, 0x05});
    chunk("IEND", {});
    return qltest::write_file(path, b);
}

// A native file of noise (so that its rows are stored raw), cut in the
// middle of its pixel rows.
bool cut_native(const std::string& path) {
    Doc d(DocumentCreate());
    if (!d || !DocumentInitBlank(d.get(), 64, 48)) return false;
    DibSurface* image = DocumentCurrentLayerReady(d.get())->image;
    uint32_t seed = 12345;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            seed = seed * 1103515245u + 12345u;
            SurfaceRow(image, y)[x] = uint8_t(seed >> 16);
        }
    if (SaveQlxFile(path.c_str(), d.get()) != 1) return false;
    Bytes b = qltest::read_file(path);
    const size_t rows_at = kImageFileHeaderBytes + 1024 + kLayerFileRecordBytes + 256;
    if (b.size() < rows_at + 64 * 48) return false;
    b.resize(rows_at + 64 * 20);
    return qltest::write_file(path, b);
}

// A GIF whose 10,000 frames each declare the whole 4000 x 4000 screen and
// hold a clear and an end code only.
bool many_frames_gif(const std::string& path) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, 4000);
    le16(b, 4000);
    b.insert(b.end(), {0x80, 0, 0});  // a global table of 2 entries
    b.insert(b.end(), {0, 0, 0, 255, 255, 255});
    for (int i = 0; i < 10000; ++i) {
        b.push_back(0x2C);
        le16(b, 0);
        le16(b, 0);
        le16(b, 4000);
        le16(b, 4000);
        b.push_back(0);
        b.insert(b.end(), {2, 1, 0x2C, 0});  // minimum code size 2: clear (4), end (5)
    }
    b.push_back(0x3B);
    return qltest::write_file(path, b);
}

// A palette file that says 256 entries and holds 100.
bool short_palette(const std::string& path) {
    Bytes b(144, 0);
    b[0] = 'P';
    b[1] = 'F';
    b[128] = 0, b[129] = 1;  // table size 256
    b[137] = 1;              // count 256
    for (int i = 0; i < 100; ++i) b.insert(b.end(), {uint8_t(i), 7, 9, 0});
    return qltest::write_file(path, b);
}

enum class Expect { Opened, Refused };

struct Case {
    const char* name;
    const char* file;
    bool (*make)(const std::string& path);
    int row;  // the open row, or -1 for the palette file
    Expect expect;
    const char* box;  // "caption|text" of the refusal
    bool quick;       // within 1 s and 100 MB
};

const Case kCases[] = {
    {"far rectangle", "rect.qlx", far_rectangle, kOpenRowQlx, Expect::Opened, nullptr, true},
    {"far round rectangle", "round.qlx", far_round_rectangle, kOpenRowQlx, Expect::Opened, nullptr, true},
    {"far ellipse", "ellipse.qlx", far_ellipse, kOpenRowQlx, Expect::Opened, nullptr, true},
    {"far polygon", "polygon.qlx", far_polygon, kOpenRowQlx, Expect::Opened, nullptr, true},
    {"whole PNG", "whole.png", whole_png, kOpenRowPng, Expect::Opened, nullptr, false},
    {"30000 x 30000 PNG with a short IDAT", "short.png", short_idat_png, kOpenRowPng, Expect::Refused,
     "Read Error|Failed to open file", false},
    {"native file cut in its rows", "cut.qlx", cut_native, kOpenRowQlx, Expect::Refused,
     "Read Error|Failed to open file", false},
    {"GIF of 10,000 full-size frames", "frames.gif", many_frames_gif, kOpenRowGif, Expect::Refused,
     "Read Error|\xEF\xBC\xA4\xEF\xBC\xA9\xEF\xBC\xA2\xE3\x81\xAE\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\xE3"
     "\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82",
     false},
    {"palette file shorter than its count", "short.qlf", short_palette, -1, Expect::Refused,
     "Read Error|Failed to open palette", false},
    // The icon and animated-cursor loaders' large files with a bad header
    // are opened by the format plug-ins' tests, under the same limits.
};

}  // namespace

TEST(DamagedFiles, EachIsRefusedWithItsMessageOrOpenedWholeWithinBoundedMemoryAndTime) {
    ASSERT_FALSE(qltest::self_path().empty());
    qltest::ScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(c.make(path));
        std::string output;
        const int status = qltest::run_limited_child(
            "DamagedFilesChild.DISABLED_OpensTheGivenFile",
            "QL_DAMAGED_FILE='" + path + "' QL_DAMAGED_ROW=" + std::to_string(c.row), &output);
        ASSERT_EQ(status, 0) << output;
        if (c.expect == Expect::Opened) {
            EXPECT_EQ(qltest::child_field(output, "result"), "opened whole") << output;
            EXPECT_EQ(qltest::child_field(output, "box"), "") << output;
        } else {
            EXPECT_EQ(qltest::child_field(output, "result"), "refused") << output;
            EXPECT_EQ(qltest::child_field(output, "box"), c.box) << output;
        }
        if (c.quick) {
            EXPECT_LT(std::stol(qltest::child_field(output, "ms")), 1000) << output;
            EXPECT_LT(std::stol(qltest::child_field(output, "grown_kb")), 100 * 1024) << output;
        }
    }
}

// Run only by the test above, in a child process under the limits.
TEST(DamagedFilesChild, DISABLED_OpensTheGivenFile) {
    const char* path = std::getenv("QL_DAMAGED_FILE");
    const char* row_text = std::getenv("QL_DAMAGED_ROW");
    ASSERT_TRUE(path && row_text);
    const int row = std::atoi(row_text);
    qltest::MessageBoxRecorder boxes;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::string result;
    if (row < 0) {
        RGBQUAD table[256];
        for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{1, 2, 3, 0};
        const int read = ReadPaletteFile(path, table);
        bool kept = true;
        for (const RGBQUAD& c : table) kept = kept && c.rgbBlue == 1 && c.rgbGreen == 2 && c.rgbRed == 3;
        result = read ? "opened whole" : kept ? "refused" : "refused, the table changed";
    } else {
        ImageDocument* document = OpenDocumentByType(path, row);
        if (!document) {
            result = "refused";
        } else {
            // Whole: every layer made; shapes drawn into their overlay where
            // they cover it (the middle of the image).
            result = "opened whole";
            if (document->layer_count < 1) result = "opened without layers";
            if (!ShapeLayerEmpty(&document->shapes)) {
                DibSurface* overlay = document->shapes.overlay;
                const int32_t x = DocumentWidth(document) / 2, y = DocumentHeight(document) / 2;
                if (!SurfaceReady(overlay) || SurfaceRow(overlay, y)[x] == uint8_t(document->shapes.key))
                    result = "opened without its shape drawn";
            }
            DocumentDelete(document, 1);
        }
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("result: %s\n", result.c_str());
    for (const auto& box : boxes.boxes()) std::printf("box: %s|%s\n", box.caption.c_str(), box.text.c_str());
    std::printf("ms: %lld\n", static_cast<long long>(ms));
    std::printf("grown_kb: %ld\n", after.ru_maxrss - before.ru_maxrss);
}

// Grid files and the grid chunk of the native file: golden bytes read by an
// independent Python reader, round trips through the native file, the grid
// row of the open command, damaged files and a failed export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "files/grid_file.h"
#include "files/qlx_file.h"
#include "lumo32.h"
#include "testutil.h"

namespace {

// Frees the document on each way out of a test, including the early return of a failed ASSERT.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// The list is a ring whose head is a marker, not a line: the walk starts behind it and stops on
// coming back to it, so an empty list gives an empty vector. The order is that of the list, which
// lets tests check sorting too.
std::vector<int32_t> positions(const GridLine& head)
{
    std::vector<int32_t> out;
    for (const ListNode* n = head.next; n != &head; n = n->next) out.push_back(static_cast<const GridLine*>(n)->position);
    return out;
}

// Clearing first removes any lines the document already has, so the grid holds exactly the given
// positions.
void set_lines(ImageDocument* d, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys)
{
    GridClear(&d->grid);
    for (int32_t x : xs) GridInsertLine(&d->grid.x_lines, x);
    for (int32_t y : ys) GridInsertLine(&d->grid.y_lines, y);
}

// A document that cannot be initialised is freed and null is returned, so callers check the result
// before use.
Doc blank(int32_t w, int32_t h)
{
    Doc d(DocumentCreate());
    if (d && !DocumentInitBlank(d.get(), w, h)) d.reset();
    return d;
}

// Builds a grid file by hand, without the program's own writer: a 152-byte head, then the x
// positions and the y positions as 16-bit numbers. Three x and one y make 152 + 2 * 4 = 160 bytes.
// The first 128 bytes stay zero, without the "QGR " tag that exported files carry, so the imports
// that succeed with it show that the tag is not required.
std::vector<uint8_t> grid_block(uint32_t width, uint32_t height, std::vector<uint16_t> xs, std::vector<uint16_t> ys,
                                uint32_t x_count, uint32_t y_count)
{
    std::vector<uint8_t> b(152, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // Low byte first: 70000 is stored as 70 11 01 00 in hex.
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put32(128, width);
    put32(132, height);
    put32(136, x_count);
    put32(140, y_count);
    for (uint16_t v : xs) b.push_back(v & 0xFF), b.push_back(v >> 8);
    for (uint16_t v : ys) b.push_back(v & 0xFF), b.push_back(v >> 8);
    return b;
}

// The block read by struct, as a reader of the format who never saw this
// program would: size, counts, then the positions.
const char kPythonReader[] = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
w, h, nx, ny, r0, r1 = struct.unpack_from('<6I', data, 128)
xs = struct.unpack_from('<%dH' % nx, data, 152)
ys = struct.unpack_from('<%dH' % ny, data, 152 + 2 * nx)
assert len(data) == 152 + 2 * (nx + ny) and r0 == 0 and r1 == 0 and data[:4] == b'QGR '
print(w, h, ' '.join(map(str, xs)), '|', ' '.join(map(str, ys)))
)";

// Five lines give a file of 152 + 2 * 5 = 162 bytes. Reading it with Python catches a mistake that
// the program's writer and reader might share and that a round trip would hide.
TEST(GridFile, ExportedFileReadsTheSameInPython)
{
    qltest::ScratchDir dir;
    Doc d = blank(64, 48);
    ASSERT_TRUE(d);
    set_lines(d.get(), {8, 16, 40}, {12, 30});
    const std::string path = dir.file("lines.QGR");
    ASSERT_EQ(ExportGridFile(d.get(), path.c_str()), 1);
    EXPECT_EQ(qltest::read_file(path).size(), 162u);

    const std::string script = dir.file("read.py");
    // strlen leaves out the closing zero byte, which does not belong in the script.
    ASSERT_TRUE(qltest::write_file(script, std::vector<uint8_t>(kPythonReader, kPythonReader + std::strlen(kPythonReader))));
    std::string out;
    // A failed assert in the script ends Python with a non-zero status, so this line also checks
    // the tag, the length and the two zero fields.
    ASSERT_EQ(qltest::run_command("/usr/bin/python3 " + script + " " + path, &out), 0);
    EXPECT_EQ(out, "64 48 8 16 40 | 12 30\n");
}

TEST(GridFile, AFailedExportKeepsTheOldFile)
{
    qltest::ScratchDir dir;
    Doc d = blank(64, 48);
    ASSERT_TRUE(d);
    const std::string path = dir.file("old.qgr");
    const std::vector<uint8_t> old(40, 7);
    ASSERT_TRUE(qltest::write_file(path, old));
    // Starts at -1, which differs from both success and failure, so the check below proves that
    // the export really returned 0.
    int result = -1;
    // A grid file has at least its 152-byte head, so a limit of 100 bytes makes the write fail
    // even with no lines. The 40 old bytes must still be there afterwards, which rules out
    // truncating the target before the new data is complete.
    ASSERT_TRUE(qltest::with_file_size_limit(100, [&] { result = ExportGridFile(d.get(), path.c_str()); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qltest::read_file(path), old);
    EXPECT_EQ(ExportGridFile(d.get(), dir.file("no/such/folder.qgr").c_str()), 0);
}

// The positions in the file are unsorted and partly unusable. 30 and 5 are put in order around the
// 10 already there, 99 lies beyond the width of 64 and is dropped, and so is the y line at 0, on
// the image's edge.
TEST(GridFile, ImportAddsToTheLinesThere)
{
    qltest::ScratchDir dir;
    const std::string path = dir.file("more.qgr");
    ASSERT_TRUE(qltest::write_file(path, grid_block(64, 64, {30, 5, 99}, {0}, 3, 1)));
    Doc d = blank(64, 64);
    ASSERT_TRUE(d);
    set_lines(d.get(), {10}, {20});
    ASSERT_EQ(ImportGridFile(d.get(), path.c_str()), 1);
    EXPECT_EQ(positions(d->grid.x_lines), (std::vector<int32_t>{5, 10, 30}));
    EXPECT_EQ(positions(d->grid.y_lines), (std::vector<int32_t>{20}));
    EXPECT_EQ(ImportGridFile(d.get(), dir.file("missing.qgr").c_str()), 0);
}

// Saves a grid, looks for its chunk in the raw bytes, then loads and saves again. One direction is
// enough for a chunk, but a grid with no lines must write none and leave its flag clear.
TEST(GridFile, NativeFileKeepsTheGridAsSaved)
{
    struct Case {
        const char* name;
        std::vector<int32_t> xs, ys;
        bool chunk;
    } cases[] = {
        {"3 + 2 lines", {8, 16, 40}, {12, 30}, true},
        {"vertical lines only", {8}, {}, true},
        {"no line", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        Doc d = blank(64, 48);
        ASSERT_TRUE(d);
        set_lines(d.get(), c.xs, c.ys);
        const std::string path = dir.file("image.qlx");
        ASSERT_EQ(SaveQlxFile(path.c_str(), d.get()), 1);
        const std::vector<uint8_t> bytes = qltest::read_file(path);
        ASSERT_GE(bytes.size(), 160u);
        EXPECT_EQ((bytes[132] & IMAGEFILE_HAS_GRID) != 0, c.chunk);
        if (c.chunk) {
            std::vector<uint8_t> block(GridFileSize(&d->grid));
            GridWriteBlock(&d->grid, block.data());
            // The chunk starts with its name and a 32-bit size, low byte first. The upper two size
            // bytes are fixed at 0, which holds for blocks below 65536 bytes; the largest here has
            // 162.
            const uint8_t tag[8] = {'G', 'R', 'I', 'D', uint8_t(block.size()), uint8_t(block.size() >> 8), 0, 0};
            std::vector<uint8_t> chunk(tag, tag + 8);
            chunk.insert(chunk.end(), block.begin(), block.end());
            // The chunk is searched for in the whole file, so the test does not depend on where
            // the saver puts it.
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()), bytes.end());
        }
        // Opened and saved twice: the grid stays as it was (no default grid added).
        for (int round = 0; round < 2; ++round) {
            // Each round overwrites the file it has read, so the second one loads what the first
            // one saved and would show a change that only a resave makes.
            Doc back(DocumentCreate());
            ASSERT_EQ(LoadQlxFile(path.c_str(), back.get()), 1);
            if (c.chunk) {
                EXPECT_EQ(positions(back->grid.x_lines), c.xs);
                EXPECT_EQ(positions(back->grid.y_lines), c.ys);
            }
            ASSERT_EQ(SaveQlxFile(path.c_str(), back.get()), 1);
        }
    }
}

// Uses a panel of four corners and one of three, so a chunk that assumed a fixed number of corners
// would not come back the same.
TEST(GridFile, NativeFileKeepsThePanels)
{
    qltest::ScratchDir dir;
    Doc d = blank(64, 48);
    ASSERT_TRUE(d);
    for (auto corners : {std::vector<std::pair<int, int>>{{1, 2}, {30, 2}, {30, 40}, {1, 40}},
                         std::vector<std::pair<int, int>>{{5, 6}, {7, 8}, {9, 10}}}) {
        auto* panel = new FramePanel;
        for (auto [x, y] : corners) FramePanelAddPoint(&panel->points, x, y);
        // The bounds depend on the corners, so they are updated after the last one is added and
        // before the panel is saved.
        FramePanelUpdateBounds(panel);
        // The test keeps no owner for the panel; once linked, it is left to the document.
        ListInsertBefore(&d->frames.panels, panel);
    }
    const std::string path = dir.file("panels.qlx");
    ASSERT_EQ(SaveQlxFile(path.c_str(), d.get()), 1);
    const std::vector<uint8_t> bytes = qltest::read_file(path);
    ASSERT_GE(bytes.size(), 160u);
    EXPECT_TRUE(bytes[132] & IMAGEFILE_HAS_FRAMES);
    std::vector<uint8_t> body(FrameChunkSize(&d->frames));
    // The tag below has 116 written in as its size, so a different length must stop the test here.
    ASSERT_EQ(body.size(), 116u);
    FrameWriteChunk(&d->frames, body.data());
    const uint8_t tag[8] = {'F', 'R', 'A', 'M', 116, 0, 0, 0};
    std::vector<uint8_t> chunk(tag, tag + 8);
    chunk.insert(chunk.end(), body.begin(), body.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()), bytes.end());

    Doc back(DocumentCreate());
    ASSERT_EQ(LoadQlxFile(path.c_str(), back.get()), 1);
    // Writing the loaded panels out again and comparing bytes covers everything the chunk holds,
    // without a check for each field.
    std::vector<uint8_t> again(FrameChunkSize(&back->frames));
    FrameWriteChunk(&back->frames, again.data());
    EXPECT_EQ(again, body);
}

// Each test gets its own folder and its own recorder, so neither a BMP nor a message box from one
// test can affect another.
class GridOpen : public ::testing::Test {
protected:
    Doc open(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir.file(name);
        // EXPECT is used because ASSERT works only in functions that return void. A refused file
        // comes back as a null Doc.
        EXPECT_TRUE(qltest::write_file(path, bytes));
        return Doc(OpenDocumentByType(path.c_str(), kOpenRowGrid));
    }
    qltest::ScratchDir dir;
    qltest::MessageBoxRecorder boxes;
};

// No alone.bmp lies beside the grid file, so a blank 40 x 30 image is made from the block. It is
// filled with 255, has its grid turned on and does not count as having a file, and no message is
// shown.
TEST_F(GridOpen, WithoutItsBmpTheImageTakesTheBlocksSizeAndKeepsTheLines)
{
    Doc d = open("alone.qgr", grid_block(40, 30, {10, 20}, {15}, 2, 1));
    ASSERT_TRUE(d);
    EXPECT_EQ(DocumentWidth(d.get()), 40);
    EXPECT_EQ(DocumentHeight(d.get()), 30);
    EXPECT_EQ(positions(d->grid.x_lines), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(positions(d->grid.y_lines), (std::vector<int32_t>{15}));
    EXPECT_TRUE(d->flags & DOC_GRID);
    EXPECT_FALSE(d->flags & DOC_HAS_FILE);
    EXPECT_EQ(SurfaceRow(d->current->layer->image, 0)[0], 255);
    EXPECT_TRUE(boxes.boxes().empty());
}

// map.bmp has the same base name and is opened as the image. Its 64 x 48 wins over the block's 20
// x 20, and the line at 50 is kept because it fits the image, though not the block's width. The
// empty y list shows that no default lines remain.
TEST_F(GridOpen, WithItsBmpTheGridReplacesTheDefaultOne)
{
    Doc image = blank(64, 48);
    ASSERT_TRUE(image);
    ASSERT_EQ(WriteDocumentByPreset(image.get(), dir.file("map.bmp").c_str(), 2, 8), 1);
    Doc d = open("map.qgr", grid_block(20, 20, {50}, {}, 1, 0));
    ASSERT_TRUE(d);
    EXPECT_EQ(DocumentWidth(d.get()), 64);
    EXPECT_EQ(positions(d->grid.x_lines), (std::vector<int32_t>{50}));
    EXPECT_TRUE(positions(d->grid.y_lines).empty());
    // The document is named after the BMP, not after the grid file that was opened.
    EXPECT_EQ(std::string(d->file_name), dir.file("map.bmp"));
}

// Covers a file shorter than the head and sizes outside the range. 70000 does not fit in 16 bits:
// cut to them it would be 4464 and look valid, so the full 32-bit value has to be checked.
TEST_F(GridOpen, BadFilesOpenNothingWithAReadError)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Long enough to hold a whole head, so it is not refused for its length; the size fields are
    // read from the 0xC7 filler.
    png.resize(400, 0xC7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", std::vector<uint8_t>(100, 0)},
        {"width 0", grid_block(0, 30, {}, {}, 0, 0)},
        {"width 70000", grid_block(70000, 30, {}, {}, 0, 0)},
        {"height 70000", grid_block(30, 70000, {}, {}, 0, 0)},
        {"PNG bytes", png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives through the whole loop, so it is emptied to count exactly one box for
        // each file.
        boxes.clear();
        EXPECT_EQ(open("bad.qgr", c.bytes), nullptr);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, "Read Error");
    }
}

}  // namespace

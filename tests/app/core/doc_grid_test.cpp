// The document grid: snapping, regular grids, ordered insertion, picks and
// the grid block, with the golden bytes of a small grid and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/doc/doc_extras.h"

namespace {

// A grid of its own, freed at the end of the test.
struct Grid {
    // The size is set first, then the lines are appended in the order given, without sorting. A
    // test can therefore start from a list that is out of order, as the sort test does with 30,
    // 10, 30, 20.
    Grid(int32_t width, int32_t height, std::vector<int32_t> xs = {}, std::vector<int32_t> ys = {})
    {
        DocumentGridInit(&g);
        GridSetSize(&g, width, height);
        for (int32_t x : xs) GridAddLine(&g.x_lines, x);
        for (int32_t y : ys) GridAddLine(&g.y_lines, y);
    }
    ~Grid() { DocumentGridDestroy(&g); }
    DocumentGrid g;
};

// The list is a ring closed by its head, so the walk starts at head.next and ends on returning to
// the address of head. Head must therefore come in by reference: the address of a copy would never
// be met. The head's own position is left out, since it holds the grid's size and not a line.
std::vector<int32_t> positions(const GridLine& head)
{
    std::vector<int32_t> out;
    for (const ListNode* n = head.next; n != &head; n = n->next) out.push_back(static_cast<const GridLine*>(n)->position);
    return out;
}

// Low byte first, cut to 16 bits: 300 (0x012C) is appended as 0x2C, 0x01.
void put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF); }
// Overwrites four bytes that must already exist, low byte first; it does not grow the vector as
// put16 does.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A block written by hand from the byte layout.
std::vector<uint8_t> block(uint32_t width, uint32_t height, uint32_t x_count, uint32_t y_count,
                           const std::vector<uint32_t>& values)
{
    // The header takes 152 bytes: text in 0 to 127, four 32-bit numbers in 128 to 143, and zeros
    // up to 151. The 16-bit positions follow, those of x before those of y.
    std::vector<uint8_t> b(152, 0);
    std::memcpy(b.data(), "QGR test", 8);
    put32(b, 128, width);
    put32(b, 132, height);
    // The counts go in as given and are not checked against the number of values, so a test can
    // state more or fewer lines than the block holds.
    put32(b, 136, x_count);
    put32(b, 140, y_count);
    for (uint32_t v : values) put16(b, v);
    return b;
}

TEST(DocGrid, SnapsToTheNearestLineOrTheBorder)
{
    // With lines at 10 and 20 the midpoint is 15, and a tie goes up to 20. Without lines only the
    // borders 0 and 40 are left, so the same rule turns at 20: 19 gives 0 and 20 gives 40.
    struct Case {
        const char* name;
        std::vector<int32_t> lines;
        int32_t value, expected;
    } cases[] = {
        {"nearer the lower line", {10, 20}, 14, 10},
        {"a tie goes to the greater", {10, 20}, 15, 20},
        {"nearer the upper line", {10, 20}, 16, 20},
        {"negative gives 0", {10, 20}, -3, 0},
        {"between the last line and the size", {10, 20}, 25, 20},
        {"at the size", {10, 20}, 40, 40},
        {"beyond the size", {10, 20}, 90, 40},
        {"on a line", {10, 20}, 20, 20},
        {"no line, nearer 0", {}, 19, 0},
        {"no line, tie to the size", {}, 20, 40},
        {"no line, nearer the size", {}, 21, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both axes get the same size and lines, so one table serves the x and the y snap.
        Grid grid(40, 40, c.lines, c.lines);
        EXPECT_EQ(GridSnapX(&grid.g, c.value), c.expected);
        EXPECT_EQ(GridSnapY(&grid.g, c.value), c.expected);
    }
}

TEST(DocGrid, RegularGridsLeaveOutTheBorders)
{
    // The case with limit 64 drops the line at 64 because that is the border of the 64-wide grid.
    // With limit 3 the line at 3 stays, as it equals the limit but lies inside the image.
    struct Case {
        const char* name;
        int32_t step, limit;
        std::vector<int32_t> expected;
    } cases[] = {
        {"spacing 16", 16, 64, {16, 32, 48}},
        {"spacing 64 gives no line", 64, 64, {}},
        {"spacing 1 on a small limit", 1, 3, {1, 2, 3}},
        {"a negative limit gives none", 8, -1, {}},
        {"a step of 0 gives none", 0, 64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(64, 64, {5, 7});
        GridMakeRegularX(&grid.g, c.step, c.limit);
        EXPECT_EQ(positions(grid.g.x_lines), c.expected);
    }
}

TEST(DocGrid, InsertsInPlaceAfterEqualPositions)
{
    Grid grid(64, 64, {10, 20, 40});
    GridLine* added = GridInsertLine(&grid.g.x_lines, 30);
    EXPECT_EQ(positions(grid.g.x_lines), (std::vector<int32_t>{10, 20, 30, 40}));
    GridLine* twin = GridInsertLine(&grid.g.x_lines, 30);
    ASSERT_TRUE(added && twin);
    EXPECT_EQ(added->next, twin) << "an equal position goes after the old line";

    // Moving the line 10 to 50, as the tool does on a drop.
    GridLine* first = static_cast<GridLine*>(grid.g.x_lines.next);
    // The node is changed while still linked, so for a moment the list reads 50, 20, 30, 30, 40.
    // GridPlaceLine has to follow at once to restore the ascending order.
    first->position = 50;
    GridPlaceLine(&grid.g.x_lines, first);
    EXPECT_EQ(positions(grid.g.x_lines), (std::vector<int32_t>{20, 30, 30, 40, 50}));
}

TEST(DocGrid, SortIsStable)
{
    Grid grid(64, 64, {30, 10, 30, 20});
    // The node's address is kept, since the two lines at 30 cannot be told apart by position after
    // the sort.
    GridLine* first30 = static_cast<GridLine*>(grid.g.x_lines.next);
    GridSortX(&grid.g);
    EXPECT_EQ(positions(grid.g.x_lines), (std::vector<int32_t>{10, 20, 30, 30}));
    // After sorting, the two 30s are the last nodes, so prev->prev is the earlier of them and must
    // be the one that was added first.
    EXPECT_EQ(grid.g.x_lines.prev->prev, first30);
}

TEST(DocGrid, HitsAndPicksWithinTheTolerance)
{
    // With tolerance 1 the line at 20 answers to 19, 20 and 21, but not to 22. Position 11 is one
    // away from both 10 and 12, and the pick settles on the lower line.
    struct Case {
        const char* name;
        int32_t position;
        int found;
        int32_t picked;  // position of the picked line
    } cases[] = {
        {"on the line", 20, 1, 20}, {"one before", 19, 1, 20},  {"one after", 21, 1, 20},
        {"two off", 22, 0, 0},      {"between two close lines", 11, 1, 10}, {"far away", 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(64, 64, {10, 12, 20}, {40});
        EXPECT_EQ(GridHitX(&grid.g, c.position, 1), c.found);
        grid.g.picked = reinterpret_cast<GridLine*>(&grid.g);  // stale pick: must be replaced
        EXPECT_EQ(GridPickX(&grid.g, c.position, 1), c.found);
        if (c.found) {
            ASSERT_NE(grid.g.picked, nullptr);
            EXPECT_EQ(grid.g.picked->position, c.picked);
            EXPECT_EQ(grid.g.picked_vertical, 1);
        } else {
            EXPECT_EQ(grid.g.picked, nullptr);
        }
    }
    // The axes are kept apart: 41 finds the horizontal line at 40, while 10 finds nothing on y
    // although a vertical line stands there.
    Grid grid(64, 64, {10}, {40});
    EXPECT_EQ(GridPickY(&grid.g, 41, 1), 1);
    EXPECT_EQ(grid.g.picked_vertical, 0);
    EXPECT_EQ(GridHitY(&grid.g, 10, 1), 0);
}

TEST(DocGrid, WritesTheGoldenBlock)
{
    Grid grid(64, 48, {8, 16, 40}, {12, 30});
    // 152 bytes of header and two for each of the five lines: 152 + 2 * 5 = 162.
    ASSERT_EQ(GridFileSize(&grid.g), 162u);
    // Filled with 0xEE so that a byte the writer leaves out shows up as a difference in the
    // comparison.
    std::vector<uint8_t> bytes(GridFileSize(&grid.g), 0xEE);
    GridWriteBlock(&grid.g, bytes.data());
    std::vector<uint8_t> expected = block(64, 48, 3, 2, {8, 16, 40, 12, 30});
    // Of the text field only the first four bytes and the closing zero are fixed; from byte 128 on
    // the block must match exactly.
    EXPECT_EQ(std::memcmp(bytes.data(), "QGR ", 4), 0);
    EXPECT_EQ(bytes[127], 0) << "the text field ends in zeros";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end()),
              std::vector<uint8_t>(expected.begin() + 128, expected.end()));

    // Read back into a grid without an image: the size comes from the block.
    Grid fresh(0, 0);
    ASSERT_EQ(GridReadBlock(&fresh.g, bytes.data(), static_cast<uint32_t>(bytes.size()), GridRead::add), 1);
    EXPECT_EQ(fresh.g.x_lines.position, 64);
    EXPECT_EQ(fresh.g.y_lines.position, 48);
    EXPECT_EQ(positions(fresh.g.x_lines), (std::vector<int32_t>{8, 16, 40}));
    EXPECT_EQ(positions(fresh.g.y_lines), (std::vector<int32_t>{12, 30}));
}

TEST(DocGrid, AddingKeepsOldLinesReplacingDropsThem)
{
    // The first four values belong to x and the last, 70, to y. On a 64-pixel image 0 and 64 are
    // borders and 70 lies beyond, which leaves 5 and 33 for x and nothing for y.
    const std::vector<uint8_t> b = block(64, 64, 4, 1, {5, 64, 0, 33, 70});
    struct Case {
        const char* name;
        GridRead how;
        std::vector<int32_t> xs, ys;
    } cases[] = {
        {"add", GridRead::add, {5, 10, 33}, {20}},  // 0, 64 and 70 lie outside the image
        {"replace", GridRead::replace, {5, 33}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(64, 64, {10}, {20});
        // The call reports success even though it leaves some of the positions out.
        ASSERT_EQ(GridReadBlock(&grid.g, b.data(), static_cast<uint32_t>(b.size()), c.how), 1);
        EXPECT_EQ(positions(grid.g.x_lines), c.xs);
        EXPECT_EQ(positions(grid.g.y_lines), c.ys);
    }
}

TEST(DocGrid, DamagedBlocksLoadWhatIsThereInBoundedTime)
{
    // A header one byte short is refused and the old lines stay, one on each axis. The other
    // blocks succeed and replace them with what the bytes provide. A count of 0xFFFFFFFF must stop
    // at the end of the data, and a single byte left over makes no position.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        size_t xs, ys;
    } cases[] = {
        {"short header", std::vector<uint8_t>(151, 0), 0, 1, 1},
        {"huge counts, no positions", block(64, 64, 0xFFFFFFFF, 0xFFFFFFFF, {}), 1, 0, 0},
        {"huge x count eats the rest", block(64, 64, 0xFFFFFFFF, 2, {3, 4, 5}), 1, 3, 0},
        {"counts shorter than the bytes", block(64, 64, 1, 1, {3, 4, 5, 6}), 1, 1, 1},
        {"odd trailing byte", [] {
             auto b = block(64, 64, 2, 0, {3});
             b.push_back(9);
             return b;
         }(), 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(64, 64, {10}, {20});
        EXPECT_EQ(GridReadBlock(&grid.g, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), GridRead::replace),
                  c.result);
        EXPECT_EQ(positions(grid.g.x_lines).size(), c.xs);
        EXPECT_EQ(positions(grid.g.y_lines).size(), c.ys);
    }
}

TEST(DocGrid, ManyDescendingLinesReadAndSortAtOnce)
{
    std::vector<uint32_t> values;
    // The values run downwards from 1536 to 1, then twice from 32000 to 1, so each lies inside the
    // image and occurs at least twice. Placing each line by a walk through the list could cost
    // about two billion steps.
    for (uint32_t v = 65535; v >= 1; --v) values.push_back(v % 32000 + 1);
    const std::vector<uint8_t> b = block(32767, 32767, 65535, 0, values);
    Grid grid(32767, 32767);
    ASSERT_EQ(GridReadBlock(&grid.g, b.data(), static_cast<uint32_t>(b.size()), GridRead::add), 1);
    const std::vector<int32_t> got = positions(grid.g.x_lines);
    // Equal positions are all kept; reading does not merge them.
    ASSERT_EQ(got.size(), 65535u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    // Written back, the block states the count it holds.
    EXPECT_EQ(GridFileSize(&grid.g), 152u + 2 * 65535);
    // The list now holds 65,536 lines, one more than the largest 16-bit number, yet the size stays
    // at 131,222 bytes.
    GridInsertLine(&grid.g.x_lines, 7);
    EXPECT_EQ(GridFileSize(&grid.g), 152u + 2 * 65535) << "a list writes at most 65,535 lines";
}

}  // namespace

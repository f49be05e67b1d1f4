// The document grid: ordered line lists, snapping, picks and the grid block.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/doc/doc_extras.h"
#include "qlrules/le_bytes.h"

namespace {

// Keeps the guide lines of an image in two rings, one per axis, whose head is itself a GridLine
// holding the image size on that axis as its position. Making, reading and snapping use that head
// position as the upper bound, so GridSetSize has to come before lines are made. GridAddLine
// appends without looking at order, while GridInsertLine and GridPlaceLine search for the sorted
// place; snapping depends on ascending order. The pick is a bare pointer into one of the rings.
// The block functions store both rings as little-endian bytes, x lines before y lines.
GridLine* line_of(ListNode* node) { return static_cast<GridLine*>(node); }
const GridLine* line_of(const ListNode* node) { return static_cast<const GridLine*>(node); }

// The first line after every line at or below `position`: walking back from
// the end keeps ascending input (files, regular grids) at one step a line.
ListNode* place_after_equal(GridLine* head, int32_t position)
{
    // An empty list gives the head back, and inserting before the head appends. With 10, 20, 20,
    // 30 and position 20 the walk passes 30, stops at the second 20 and returns 30.
    ListNode* n = head->prev;
    while (n != head && line_of(n)->position > position) n = n->prev;
    return n->next;
}

void sort_lines(GridLine* head)
{
    // The pointers are gathered first because relinking during the walk would change the path it
    // follows.
    std::vector<GridLine*> lines;
    for (ListNode* n = head->next; n != head; n = n->next) lines.push_back(line_of(n));
    if (lines.size() < 2) return;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const GridLine* a, const GridLine* b) { return a->position < b->position; });
    // Moving the lines to the end one by one in sorted order leaves the whole ring sorted. The
    // nodes themselves stay, so a pick still points at the same line.
    for (GridLine* line : lines) {
        ListUnlink(line);
        ListInsertBefore(head, line);
    }
}

// Replaces the lines by the multiples of step that lie strictly inside the image. Size 100, step
// 50 and limit 100 give only 50, since 0 and 100 are the edges. The counter is 64-bit so that
// adding step near the top of the int32 range cannot overflow.
void make_regular(GridLine* head, int32_t step, int32_t limit)
{
    ListDeleteAll(head);
    // Checked after the old lines are gone, so a bad step or limit leaves an empty list. A step of
    // 0 would loop without end.
    if (limit < 0 || step < 1) return;
    // Positions ascend, so appending keeps the list sorted.
    for (int64_t p = 0; p <= limit; p += step) {
        // When memory runs out, the lines made so far stay.
        if (p > 0 && p < head->position && !GridAddLine(head, static_cast<int32_t>(p))) return;
    }
}

int32_t snap(const GridLine* head, int32_t value)
{
    // 64-bit, so the two distances cannot overflow for extreme values.
    int64_t lower = 0;
    for (const ListNode* n = head->next;; n = n->next) {
        const int64_t at = line_of(n)->position;  // the head last, at the image size
        if (at > value) return value - lower < at - value ? static_cast<int32_t>(lower) : static_cast<int32_t>(at);
        lower = at;
        // Reached when the value is at or past the image size, which is then the answer.
        if (n == head) return head->position;
    }
}

const GridLine* hit(const GridLine* head, int32_t position, int32_t tolerance)
{
    for (const ListNode* n = head->next; n != head; n = n->next) {
        const int64_t d = int64_t(line_of(n)->position) - position;
        if ((d < 0 ? -d : d) <= tolerance) return line_of(n);
    }
    return nullptr;
}

// Uses the same cap as write_lines, so the counts in the header agree with the positions that
// follow it.
uint32_t written_count(const GridLine* head)
{
    return static_cast<uint32_t>(std::min<size_t>(ListCount(head), kGridMaxLinesPerList));
}

uint8_t* write_lines(const GridLine* head, uint8_t* out)
{
    uint32_t left = kGridMaxLinesPerList;
    for (const ListNode* n = head->next; n != head && left; n = n->next, --left, out += 2)
        qlrules::PutLE16(out, static_cast<uint16_t>(line_of(n)->position));
    return out;
}

// Reads up to `count` positions, as far as the bytes go; keeps those inside
// (0, size), in place of or beside the old lines.
const uint8_t* read_lines(GridLine* head, const uint8_t* at, const uint8_t* end, uint32_t count, GridRead how)
{
    // Counts whole two-byte entries only: with 7 bytes left and a count of 5, three are read and
    // the odd byte is ignored.
    const uint64_t there = static_cast<uint64_t>(end - at) / 2;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, there));
    // Fixed before the loop, so that stopping early on a failed allocation still hands back the
    // start of the next list.
    const uint8_t* next = at + 2 * size_t(n);
    if (how == GridRead::replace) ListDeleteAll(head);
    for (uint32_t i = 0; i < n; ++i, at += 2) {
        const int32_t v = qlrules::GetLE16(at);
        // Positions outside the image are dropped without ending the read; a failed allocation
        // ends it.
        if (v > 0 && v < head->position && !GridAddLine(head, v)) break;
    }
    // One stable sort: added lines go after old ones of equal position.
    sort_lines(head);
    return next;
}

}  // namespace

// Sizes of 0 on both axes are what GridReadBlock takes as "no size yet", letting it adopt the size
// in the block.
void DocumentGridInit(DocumentGrid* grid)
{
    ListDeleteAll(&grid->x_lines);
    ListDeleteAll(&grid->y_lines);
    grid->x_lines.position = 0;
    grid->y_lines.position = 0;
    grid->picked = nullptr;
    grid->picked_vertical = 0;
}

void DocumentGridDestroy(DocumentGrid* grid)
{
    ListDeleteAll(&grid->x_lines);
    ListDeleteAll(&grid->y_lines);
    grid->picked = nullptr;
}

// Appends whatever the position, so a caller must add in ascending order or sort afterwards, as
// read_lines does. Null leaves the list unchanged.
GridLine* GridAddLine(GridLine* head, int32_t position)
{
    GridLine* line = new (std::nothrow) GridLine(position);
    if (!line) return nullptr;
    ListInsertBefore(head, line);
    return line;
}

GridLine* GridInsertLine(GridLine* head, int32_t position)
{
    GridLine* line = new (std::nothrow) GridLine(position);
    if (!line) return nullptr;
    ListInsertBefore(place_after_equal(head, position), line);
    return line;
}

// Puts a line back in order after its position has changed. It is unlinked before the search, or
// the search could stop at the line itself: with 10, 30 and a line moved from 40 to 20, it would
// stay behind 30.
void GridPlaceLine(GridLine* head, GridLine* line)
{
    ListUnlink(line);
    ListInsertBefore(place_after_equal(head, line->position), line);
}

void GridSortX(DocumentGrid* grid) { sort_lines(&grid->x_lines); }
void GridSortY(DocumentGrid* grid) { sort_lines(&grid->y_lines); }
void GridMakeRegularX(DocumentGrid* grid, int32_t step, int32_t limit) { make_regular(&grid->x_lines, step, limit); }
void GridMakeRegularY(DocumentGrid* grid, int32_t step, int32_t limit) { make_regular(&grid->y_lines, step, limit); }

// The sizes stay, so snapping still works between 0 and the image edge.
void GridClear(DocumentGrid* grid)
{
    ListDeleteAll(&grid->x_lines);
    ListDeleteAll(&grid->y_lines);
    grid->picked = nullptr;
}

// Changes only the bounds held in the heads; existing lines are neither moved nor removed.
void GridSetSize(DocumentGrid* grid, int32_t width, int32_t height)
{
    grid->x_lines.position = width;
    grid->y_lines.position = height;
}

int32_t GridSnapX(const DocumentGrid* grid, int32_t x) { return snap(&grid->x_lines, x); }
int32_t GridSnapY(const DocumentGrid* grid, int32_t y) { return snap(&grid->y_lines, y); }

int GridHitX(const DocumentGrid* grid, int32_t position, int32_t tolerance)
{
    return hit(&grid->x_lines, position, tolerance) ? 1 : 0;
}

int GridHitY(const DocumentGrid* grid, int32_t position, int32_t tolerance)
{
    return hit(&grid->y_lines, position, tolerance) ? 1 : 0;
}

// A miss drops the earlier pick but leaves picked_vertical as it was, so that field has meaning
// only while picked is set.
int GridPickX(DocumentGrid* grid, int32_t position, int32_t tolerance)
{
    grid->picked = const_cast<GridLine*>(hit(&grid->x_lines, position, tolerance));
    if (!grid->picked) return 0;
    grid->picked_vertical = 1;
    return 1;
}

int GridPickY(DocumentGrid* grid, int32_t position, int32_t tolerance)
{
    grid->picked = const_cast<GridLine*>(hit(&grid->y_lines, position, tolerance));
    if (!grid->picked) return 0;
    grid->picked_vertical = 0;
    return 1;
}

// The buffer given to GridWriteBlock must have this many bytes: 3 x lines and 2 y lines take the
// header plus 10.
uint32_t GridFileSize(const DocumentGrid* grid)
{
    return kGridHeaderBytes + 2 * (written_count(&grid->x_lines) + written_count(&grid->y_lines));
}

void GridWriteBlock(const DocumentGrid* grid, uint8_t* out)
{
    static const char kText[] = "QGR Quillet grid\nguide lines of an image:\nwidth, height, line counts, positions\n";
    // Zeroing first gives the header bytes that neither the text nor the fields cover a fixed
    // value.
    std::memset(out, 0, kGridHeaderBytes);
    std::memcpy(out, kText, sizeof kText);
    qlrules::PutLE32(out + 128, static_cast<uint32_t>(grid->x_lines.position) & 0xFFFF);
    qlrules::PutLE32(out + 132, static_cast<uint32_t>(grid->y_lines.position) & 0xFFFF);
    qlrules::PutLE32(out + 136, written_count(&grid->x_lines));
    qlrules::PutLE32(out + 140, written_count(&grid->y_lines));
    out = write_lines(&grid->x_lines, out + kGridHeaderBytes);
    write_lines(&grid->y_lines, out);
}

// Gives the image size stored in the block, not its length in bytes; on false the outputs are
// untouched.
bool GridBlockSize(const uint8_t* bytes, uint32_t length, uint32_t* width, uint32_t* height)
{
    if (!bytes || length < kGridHeaderBytes) return false;
    *width = qlrules::GetLE32(bytes + 128);
    *height = qlrules::GetLE32(bytes + 132);
    return true;
}

int GridReadBlock(DocumentGrid* grid, const uint8_t* bytes, uint32_t length, GridRead how)
{
    uint32_t width = 0, height = 0;
    if (!GridBlockSize(bytes, length, &width, &height)) return 0;
    // A size already set wins over the one in the block, and the lines are then cut to it. The
    // stored values are capped so that the cast to int32 cannot turn negative.
    if (grid->x_lines.position == 0 && grid->y_lines.position == 0)
        GridSetSize(grid, static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX)),
                    static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX)));
    // Cleared before reading, since a replacing read removes the line it may point at.
    grid->picked = nullptr;
    const uint8_t* end = bytes + length;
    // The y positions start where the x entries end, so x has to be read first. A block cut short
    // still returns 1 with the lines it had.
    const uint8_t* at = read_lines(&grid->x_lines, bytes + kGridHeaderBytes, end, qlrules::GetLE32(bytes + 136), how);
    read_lines(&grid->y_lines, at, end, qlrules::GetLE32(bytes + 140), how);
    return 1;
}

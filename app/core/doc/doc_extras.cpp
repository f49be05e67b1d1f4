// The document's grid, frame list and shape layer containers.
#include "core/doc/doc_extras.h"

#include <new>

#include "lumo32.h"

// Also resets a grid already in use, but the two heads must be constructed, since their old lines
// are deleted first.
void DocumentGridInit(DocumentGrid* grid) {
    ListDeleteAll(&grid->x_lines);
    ListDeleteAll(&grid->y_lines);
    grid->x_lines.position = 0;
    grid->y_lines.position = 0;
    // The picked line may be one of those just deleted.
    grid->picked = nullptr;
    grid->picked_vertical = 0;
}

void DocumentGridDestroy(DocumentGrid* grid) {
    ListDeleteAll(&grid->x_lines);
    ListDeleteAll(&grid->y_lines);
    grid->picked = nullptr;
}

// Appends at the end whatever the position, so callers adding out of order must sort afterwards.
// Returns null when allocation fails.
GridLine* GridAddLine(GridLine* head, int32_t position) {
    GridLine* line = new (std::nothrow) GridLine(position);
    if (!line) return nullptr;
    ListInsertBefore(head, line);
    return line;
}

namespace {

// Neighbour swaps until ascending; a line only moves past a strictly greater one.
void sort_lines(GridLine* head) {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (ListNode* n = head->next; n != head && n->next != head;) {
            GridLine* a = static_cast<GridLine*>(n);
            GridLine* b = static_cast<GridLine*>(n->next);
            if (a->position > b->position) {
                ListSwap(a, b);
                swapped = true;
                n = a;  // a moved one place on
            } else {
                n = b;
            }
        }
    }
}

void make_regular(GridLine* head, int32_t step, int32_t limit) {
    ListDeleteAll(head);
    // The old lines are already gone here, so a step below 1 leaves the list empty.
    if (limit < 0 || step < 1) return;
    // Positions ascend, so appending keeps the list sorted.
    for (int64_t p = 0; p <= limit; p += step) {
        // Both image edges stay free: step 25 with limit and head position 100 gives 25, 50 and
        // 75. The 64-bit counter cannot wrap near the largest limit.
        if (p > 0 && p < head->position && !GridAddLine(head, static_cast<int32_t>(p))) return;
    }
}

}  // namespace

void GridSortX(DocumentGrid* grid) { sort_lines(&grid->x_lines); }
void GridSortY(DocumentGrid* grid) { sort_lines(&grid->y_lines); }
void GridMakeRegularX(DocumentGrid* grid, int32_t step, int32_t limit) { make_regular(&grid->x_lines, step, limit); }
void GridMakeRegularY(DocumentGrid* grid, int32_t step, int32_t limit) { make_regular(&grid->y_lines, step, limit); }

// The heads hold the image size in their position field. Set it before making regular lines,
// because a head at 0 accepts none.
void GridSetSize(DocumentGrid* grid, int32_t width, int32_t height) {
    grid->x_lines.position = width;
    grid->y_lines.position = height;
}

void FrameListInit(FrameList* frames) { ListDeleteAll(&frames->panels); }
void FrameListDestroy(FrameList* frames) { ListDeleteAll(&frames->panels); }
void FrameListDraw(FrameList*, ImageDocument*, int, int) {}

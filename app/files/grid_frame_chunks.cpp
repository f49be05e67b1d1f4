// The grid and frame chunks of the native file.
#include "files/grid_frame_chunks.h"

#include <vector>

bool GridChunkWanted(const ImageDocument* document)
{
    // Both lists are circular and their heads are part of the grid. An empty list's head points to
    // itself, so any other next pointer means a line.
    const DocumentGrid& grid = document->grid;
    return grid.x_lines.next != &grid.x_lines || grid.y_lines.next != &grid.y_lines;
}

uint32_t GridChunkSize(const ImageDocument* document) { return GridFileSize(&document->grid); }

bool GridChunkWrite(const ImageDocument* document, QlxChunkWriter& out)
{
    // GridChunkSize takes its number from the same GridFileSize call, so the size reported and the
    // bytes put agree as long as the grid does not change in between.
    std::vector<uint8_t> block(GridFileSize(&document->grid));
    GridWriteBlock(&document->grid, block.data());
    return out.put(block.data(), static_cast<uint32_t>(block.size()));
}

void GridChunkRead(ImageDocument* document, const uint8_t* body, uint32_t length)
{
    GridReadBlock(&document->grid, body, length, GridRead::replace);
}

bool FrameChunkWanted(const ImageDocument* document)
{
    // The same test as for the grid lines: a head that points to itself is an empty list.
    return document->frames.panels.next != &document->frames.panels;
}

uint32_t FrameChunkBytes(const ImageDocument* document) { return FrameChunkSize(&document->frames); }

bool FrameChunkWrite(const ImageDocument* document, QlxChunkWriter& out)
{
    // Sized by the function behind FrameChunkBytes, so the two must see the same frames.
    std::vector<uint8_t> body(FrameChunkSize(&document->frames));
    FrameWriteChunk(&document->frames, body.data());
    return out.put(body.data(), static_cast<uint32_t>(body.size()));
}

void FrameChunkRead(ImageDocument* document, const uint8_t* body, uint32_t length)
{
    FrameReadChunk(&document->frames, body, length);
}

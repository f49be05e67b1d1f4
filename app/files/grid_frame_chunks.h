// The "GRID" and "FRAM" rows of the native file's chunk table: the document
// grid and the comic-panel frames, written as their blocks and read back
// from exactly the chunk's bytes.
#pragma once

#include "files/qlx_file.h"

// Either line list holds a line.
bool GridChunkWanted(const ImageDocument* document);
uint32_t GridChunkSize(const ImageDocument* document);
bool GridChunkWrite(const ImageDocument* document, QlxChunkWriter& out);
// The lines read take the place of the document's default grid.
void GridChunkRead(ImageDocument* document, const uint8_t* body, uint32_t length);

// At least one panel.
bool FrameChunkWanted(const ImageDocument* document);
uint32_t FrameChunkBytes(const ImageDocument* document);
bool FrameChunkWrite(const ImageDocument* document, QlxChunkWriter& out);
// The panels read are added to the document's.
void FrameChunkRead(ImageDocument* document, const uint8_t* body, uint32_t length);

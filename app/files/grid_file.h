// Grid files (.qgr): the grid block alone, written and read through streams.
// Reading takes at most one whole block's bytes and never trusts a count
// beyond the bytes there are.
#pragma once

#include "core/doc/document.h"
#include "core/io/file_stream.h"

// Writes the grid block; 1 when every byte was taken by the stream.
int WriteGridFile(const DocumentGrid* grid, StreamFilter* stream);
// Reads a grid block from the stream (see GridReadBlock); 0 when the
// header is short.
int ReadGridFile(DocumentGrid* grid, StreamFilter* stream, GridRead how);
// Whole-file forms for the grid dialog. Export writes through a replacement
// file (the old file stays when anything fails) after taking the image size
// into the grid; both return 1 on success.
int ExportGridFile(ImageDocument* document, const char* path);
int ImportGridFile(ImageDocument* document, const char* path);
// The open command's grid row: the grid file's lines take the place of the
// document's grid. A document without its image first gets one layer of the
// block's size, filled with 255; a size outside 1-32767 or a short header is
// refused with a "Read Error" box. 1 read.
int ReadGridDocument(FileStream& stream, ImageDocument* document);

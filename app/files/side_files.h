// Palette files (.qlf) and pen-shape files (.qln): a 144-byte header, then
// 256 colour entries or the 32 x 32 pixels of each pen shape.
#pragma once
#include "core/image/surface.h"

constexpr uint32_t kSideFileHeaderBytes = 144;
constexpr uint32_t kPenShapeBytes = 32 * 32;

// Writes the 1,024-byte colour table; 1 written, 0 when the file cannot be
// created or a write failed (the previous file is then kept).
int WritePaletteFile(const char* path, const RGBQUAD* table);
// Reads the file's entries (up to 256) into the table, the rest kept; 1 read,
// 0 otherwise (a file shorter than its count: its message, the table kept).
int ReadPaletteFile(const char* path, RGBQUAD* table);
// Writes `count` pen shapes (32 x 32 surfaces) in slot order.
int WritePenFile(const char* path, DibSurface* const* shapes, int count);
// Reads up to `slots` shapes into the surfaces' pixel rows, in order.
int ReadPenFile(const char* path, DibSurface* const* shapes, int slots);

// Run-length packers of the native layered file: a byte code for layer
// pixels and a nibble code for masks (four mask bytes to a nibble).
#pragma once
#include "qlwin.h"

// Packs stride x height pixel bytes. Returns a GlobalAlloc block and its
// length, or null when the packed form would not be shorter than the raw one.
HGLOBAL PackPixelRuns(const BITMAPINFOHEADER* header, const BYTE* pixels, DWORD* out_length);
// Decodes a packed block into stride x height bytes; never reads past
// `packed_length` nor writes past the raw size. A short block leaves the
// rest. Returns the bytes produced.
uint64_t UnpackPixelRuns(const BITMAPINFOHEADER* header, BYTE* pixels, const BYTE* packed, DWORD packed_length);

// Packs a mask (always). The block holds raw / 4 bytes, enough for any input.
HGLOBAL PackMaskNibbles(const BITMAPINFOHEADER* header, const BYTE* mask, DWORD* out_length);
// Decodes a packed mask into bytes of 0 or 255, with the same bounds and
// result.
uint64_t UnpackMaskNibbles(const BITMAPINFOHEADER* header, BYTE* mask, const BYTE* packed, DWORD packed_length);

// Bytes of the raw pixel or mask block: stride x height, 0 when out of range.
uint64_t QlxRawBytes(const BITMAPINFOHEADER* header);

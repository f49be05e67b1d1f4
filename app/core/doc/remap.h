// Renumbering of palette indexes through one 256-entry map: the colour
// table entries move and every pixel is rewritten, so the picture looks
// the same with the new numbering.
#pragma once

#include <cstdint>

#include "core/doc/document.h"

// New entry map[i] := old entry i (the highest i wins a shared target);
// every pixel p := map[p]. Returns 1.
int RemapPaletteIndices(BITMAPINFOHEADER* header, BYTE* bits, const uint8_t map[256]);
// Renumbers the used indexes of all layers (and of the floating selection,
// and the layers' background indexes) to 0..n-1 and clears the rest.
int RemoveUnusedColours(ImageDocument* document);
// Merges indexes of equal colour into the lowest one, then compacts.
int RemoveDuplicateColours(ImageDocument* document);
// Carries every per-index holder of the document through a map: the
// floating selection, the drawing colours, each layer's transparent and
// background index and masked colours. Layer images are not touched.
void RemapDocumentIndexHolders(ImageDocument* document, const uint8_t map[256]);

// One-level undo (each layer's backup) and the palette edits that change
// the colour table of every layer at once.
#pragma once

#include "core/doc/document.h"

// backup := image; 0 when either is empty or their sizes differ.
int LayerSnapshot(LayerRecord* layer);
// The same for a caller that then rewrites every pixel of the image: image
// and backup are exchanged instead of copied, and the image gets the old
// header and colour table back; its pixels are left as the old backup's.
int LayerSnapshotForOverwrite(LayerRecord* layer);
void DocumentSnapshotOtherLayers(ImageDocument* document);
// Exchanges image and backup of every layer (a second call redoes).
void DocumentUndo(ImageDocument* document);
// Spreads the current layer's colour table to the composite, swatch, strip,
// shape overlay, the nearest-colour lookup and the view palette.
void DocumentPaletteChanged(ImageDocument* document, int force_background);
void DocumentSetPaletteEntry(ImageDocument* document, int32_t index, int32_t red, int32_t green, int32_t blue);
// Exchanges entries a and b and the pixel values a and b everywhere they
// are held: layers, floating selection, drawing colours, transparent and
// background indexes, masked colours.
void DocumentSwapColours(ImageDocument* document, int32_t a, int32_t b);
void DocumentCopyColour(ImageDocument* document, int32_t a, int32_t b);
void DocumentPaletteGradient(ImageDocument* document, int32_t a, int32_t b);

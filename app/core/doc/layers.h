// The operations on a document's layers that need no view: give a document
// its first layer, add, select and resize layers, frame rectangles and
// mask colours. Deleting a layer and resizing the document repaint or
// recompose, so they sit above the renderer (core/ops/layer_ops.h).
#pragma once

#include "core/doc/document.h"
#include "core/doc/layer_list.h"

// 1-based position of current from the bottom; 0 for the head, -1 when not listed.
int32_t DocumentCurrentLayerIndex(const ImageDocument* document);
// Makes layer n (1..layer_count) current; null, nothing changed, when n is
// out of range.
LayerNode* DocumentSelectLayer(ImageDocument* document, int32_t n);
// Gives a document without layers a blank first layer; 0 when it already has
// layers or memory runs out (the document is then left without layers).
int DocumentInitBlank(ImageDocument* document, int32_t width, int32_t height);
// The same with the first layer read from a BMP file.
int DocumentInitFromBmp(ImageDocument* document, const char* path);
// Adds a layer on top and makes it current; 0 when refused.
int DocumentAddLayer(ImageDocument* document);
// Gives the layer new surfaces of the new size; 0 (layer unchanged) when
// they cannot be made.
int LayerResize(LayerRecord* layer, int32_t width, int32_t height, int stretch);
// Resizes every layer and the image-sized members, all or nothing: 0 with
// the document unchanged when any surface cannot be made. The dirty
// rectangle becomes the whole image; the composite is left for the caller
// to rebuild.
int DocumentResizeLayers(ImageDocument* document, int32_t width, int32_t height, int stretch);
// The frame rectangle clamped into a width x height image: a corner left of
// or above the image moves onto it, one on or past the right or bottom edge
// onto the last column or row, and the size is cut at the edges and is at
// least one pixel each way, so a frame is never empty.
BoxRect ClampFrameRect(BoxRect rect, int32_t width, int32_t height);
// Clamps the rectangle into the layer image, stores it as the frame and
// writes the clamped values back.
void LayerSetFrameRect(LayerRecord* layer, BoxRect* rect);
void LayerClearMaskColours(LayerRecord* layer);
int LayerMaskFromColours(LayerRecord* layer);
void LayerSyncPalette(LayerRecord* layer);

// The layer list of a document (a circular list behind a sentinel head, the
// node after the head being the bottom layer) and the operations that give
// a document its first layer, add, delete, select and resize layers.
#pragma once

#include "core/document.h"

void LayerListInit(LayerNode* node);
LayerNode* LayerListInsertBefore(LayerNode* position, LayerNode* node);
// The node n steps after `node` along next (from the head, 1 is the bottom layer).
LayerNode* LayerListAt(LayerNode* node, int32_t n);
// Frees every node after the head with its layer, then the head.
void LayerListDestroy(LayerNode* head);
// Frees the layer's three surfaces (not the record).
void LayerDestroy(LayerRecord* layer);
// A new record with image, backup and mask of width x height (mask 255) and
// the defaults of a new layer; null when any part cannot be made.
LayerRecord* LayerNew(int32_t width, int32_t height);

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
// Deletes layer n (0: the current one); 0 when refused (one layer left, the
// bottom layer, n out of range).
int DocumentDeleteLayer(ImageDocument* document, int32_t n);
// Gives the layer new surfaces of the new size; 0 (layer unchanged) when
// they cannot be made.
int LayerResize(LayerRecord* layer, int32_t width, int32_t height, int stretch);
// Resizes every layer and the image-sized members, all or nothing: 0 with
// the document unchanged when any surface cannot be made.
int DocumentResize(ImageDocument* document, int32_t width, int32_t height, int stretch);
void LayerSetFrameRect(LayerRecord* layer, BoxRect* rect);
void LayerClearMaskColours(LayerRecord* layer);
int LayerMaskFromColours(LayerRecord* layer);
void LayerSyncPalette(LayerRecord* layer);

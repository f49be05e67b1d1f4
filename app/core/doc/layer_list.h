// The layer list of a document: a circular doubly linked list behind a
// sentinel head, the node after the head being the bottom layer; and the
// making and freeing of one layer record.
#pragma once

#include <mutex>

#include "core/doc/document.h"

// Held by every change of a layer list or of a layer's surfaces, and by the
// animation preview's playback thread while it draws a frame: that thread
// never reads a layer being unlinked, freed or resized.
std::recursive_mutex& LayerListMutex();

void LayerListInit(LayerNode* node);
LayerNode* LayerListInsertBefore(LayerNode* position, LayerNode* node);
// The node n steps after `node` along next (from the head, 1 is the bottom layer).
LayerNode* LayerListAt(LayerNode* node, int32_t n);
// Unlinks the node and frees it with its layer.
void LayerListRemove(LayerNode* node);
// Frees every node after the head with its layer, then the head.
void LayerListDestroy(LayerNode* head);
// Frees the layer's three surfaces (not the record).
void LayerDestroy(LayerRecord* layer);
// Frees the layer's surfaces and the record itself (null does nothing).
void LayerDelete(LayerRecord* layer);
// A new record with image, backup and mask of width x height (mask 255) and
// the defaults of a new layer; null when any part cannot be made.
LayerRecord* LayerNew(int32_t width, int32_t height);

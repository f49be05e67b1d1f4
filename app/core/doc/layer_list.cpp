// The layer list and the life of one layer record.
#include "core/doc/layer_list.h"

#include <new>

#include "lumo32.h"

// Links layer nodes into a ring and frees them, with one process-wide mutex held around the
// relinking. The mutex has to be recursive, because LayerListDestroy holds it while
// LayerListRemove locks it again. LayerNew gives a complete record or none, and freeing widens in
// steps: LayerDestroy takes the surfaces, LayerDelete also the record, LayerListRemove also the
// node.
std::recursive_mutex& LayerListMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// A node linked to itself is an empty ring, so a loop that runs until it meets the head ends at
// once.
void LayerListInit(LayerNode* node) {
    node->prev = node;
    node->next = node;
    node->reserved = 0;
    node->layer = nullptr;
}

// Inserting before the head puts the node on top of the stack.
LayerNode* LayerListInsertBefore(LayerNode* position, LayerNode* node) {
    std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
    node->prev = position->prev;
    node->next = position;
    position->prev->next = node;
    position->prev = node;
    return node;
}

// There is no range check: a large n wraps round through the head, and n below 1 returns the
// starting node.
LayerNode* LayerListAt(LayerNode* node, int32_t n) {
    for (int32_t i = 0; i < n; ++i) node = node->next;
    return node;
}

void LayerDestroy(LayerRecord* layer) {
    if (!layer) return;
    SurfaceDelete(layer->image, 1);
    SurfaceDelete(layer->backup, 1);
    SurfaceDelete(layer->mask, 1);
    layer->image = layer->backup = layer->mask = nullptr;
}

void LayerDelete(LayerRecord* layer) {
    LayerDestroy(layer);
    delete layer;
}

// Must not be given the head, which LayerListDestroy deletes itself.
void LayerListRemove(LayerNode* node) {
    std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
    node->prev->next = node->next;
    node->next->prev = node->prev;
    LayerDelete(node->layer);
    delete node;
}

void LayerListDestroy(LayerNode* head) {
    if (!head) return;
    std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
    while (head->next != head) LayerListRemove(head->next);
    delete head;
}

LayerRecord* LayerNew(int32_t width, int32_t height) {
    LayerRecord* layer = new (std::nothrow) LayerRecord();
    if (!layer) return nullptr;
    layer->image = SurfaceNewSized(width, height);
    layer->backup = SurfaceNewSized(width, height);
    layer->mask = SurfaceNewSized(width, height);
    // LayerDelete also frees a record that got only some of its surfaces.
    if (!layer->image || !layer->backup || !layer->mask) {
        LayerDelete(layer);
        return nullptr;
    }
    _LumoFillDIB(layer->mask->header, layer->mask->bits, 255);
    layer->flags = LAYER_VISIBLE | LAYER_RESERVED_NEW;
    layer->transparent = 255;
    layer->background = 255;
    layer->opacity = 16;
    layer->delay_ms = 50;
    layer->disposal = 0;
    layer->frame_rect = {0, 0, width, height};
    return layer;
}

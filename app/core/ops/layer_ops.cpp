// Layer operations that repaint or recompose.
#include "core/ops/layer_ops.h"

#include "core/render/compositor.h"
#include "core/render/renderer.h"

// Node and flag are checked before anything is unlinked, so a refusal leaves the list whole.
int DocumentDeleteLayer(ImageDocument* d, int32_t n) {
    d->flags |= DOC_MODIFIED;
    if (d->layer_count < 2 || !d->layers) return 0;
    // Numbers outside 1..layer_count would reach the head or wrap round.
    if (n < 0 || n > d->layer_count) return 0;
    LayerNode* node = n > 0 ? LayerListAt(d->layers, n) : d->current;
    if (!node || node == d->layers || !node->layer || !(node->layer->flags & LAYER_DELETABLE)) return 0;

    // Compared before the removal, after which node is no longer used.
    const bool was_current = node == d->current;
    LayerListRemove(node);
    if (was_current) {
        // The bottom layer takes over; it exists because at least two layers were counted above.
        d->current = d->layers->next;
        d->current->layer->flags |= LAYER_RESERVED_NEW;
    }
    --d->layer_count;
    RenderView(d);
    return 1;
}

int DocumentResize(ImageDocument* d, int32_t width, int32_t height, int stretch) {
    // A failed resize changed nothing, so there is nothing to recompose.
    if (!DocumentResizeLayers(d, width, height, stretch)) return 0;
    ComposeDirtyRect(d);
    return 1;
}

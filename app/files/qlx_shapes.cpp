/*
 * Moves the document's shapes to and from the body of their chunk, leaving the byte layout to the
 * shape functions it calls.
 */
#include "files/qlx_shapes.h"

#include <new>

#include "core/ops/shape_render.h"

bool QlxShapesWanted(const ImageDocument* document) { return !ShapeLayerEmpty(&document->shapes); }

uint32_t QlxShapesSize(const ImageDocument* document) { return ShapeChunkSize(&document->shapes); }

bool QlxShapesWrite(const ImageDocument* document, QlxChunkWriter& out) {
    const uint32_t size = ShapeChunkSize(&document->shapes);
    uint8_t* body = new (std::nothrow) uint8_t[size];
    if (!body) return false;
    // The body is built in memory first, so a failed build puts nothing in the file.
    const bool ok = WriteShapeChunk(&document->shapes, body, size) && out.put(body, size);
    delete[] body;
    return ok;
}

void QlxShapesRead(ImageDocument* document, const uint8_t* body, uint32_t length) {
    DocumentReadShapes(document, body, length);
}

// Feeds the SHAP chunk reader with arbitrary bytes; what it reads is drawn
// into a small overlay, written again and read back.
#include <cstdint>
#include <cmath>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ops/shape_render.h"

namespace {

// A file may rightly hold a shape millions of pixels wide, whose region
// takes memory by the row; the fuzzer draws only shapes near the image.
bool near_image(Shape* s) {
    s->UpdateBounds();
    const RECT& b = s->bounds;
    if (std::abs(b.left) > 4096 || std::abs(b.top) > 4096 || std::abs(b.right) > 4096 || std::abs(b.bottom) > 4096)
        return false;
    if (s->border_width > 64) return false;
    if (s->text) {
        if (RichTextLength(s->text) > 256) return false;
        for (ListNode* n = s->text->runs.next; n != &s->text->runs; n = n->next) {
            const TextRun* r = static_cast<TextRun*>(n);
            if (r->divisor == 0 || std::abs(static_cast<int64_t>(r->size) / r->divisor) > 128) return false;
        }
    }
    bool ok = true;
    ShapeForEachChild(s, [&](Shape* c) { ok = ok && near_image(c); });
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDocument* document = DocumentCreate();
    if (!document) return 0;
    if (DocumentInitBlank(document, 64, 48)) {
        ShapeLayer* shapes = &document->shapes;
        ReadShapeChunk(shapes, data, size);
        bool drawable = true;
        for (ListNode* n = shapes->next; n != shapes; n = n->next) drawable = drawable && near_image(static_cast<Shape*>(n));
        if (drawable) {
            ShapeLayerSetDirty(shapes, nullptr);
            ShapeLayerRender(shapes);
        }
        std::vector<uint8_t> out(ShapeChunkSize(shapes));
        if (WriteShapeChunk(shapes, out.data(), out.size())) {
            ShapeLayer again;
            ShapeLayerInit(&again);
            ReadShapeChunk(&again, out.data(), out.size());
            if (ShapeChunkSize(&again) != out.size()) __builtin_trap();
        }
    }
    DocumentDelete(document, 1);
    return 0;
}

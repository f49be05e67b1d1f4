// Feeds the SHAP chunk reader with arbitrary bytes; what it reads is drawn
// into a small overlay, written again and read back.
#include <cstdint>
#include <cmath>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ops/shape_render.h"

namespace {

// Shapes may reach millions of pixels beyond the image: they are drawn all
// the same, at the cost of their visible part. Only texts too large for the
// rich text layout to lay out quickly are left undrawn.
bool drawable(Shape* s) {
    if (s->text) {
        if (RichTextLength(s->text) > 256) return false;
        for (ListNode* n = s->text->runs.next; n != &s->text->runs; n = n->next) {
            const TextRun* r = static_cast<TextRun*>(n);
            if (r->divisor == 0 || std::abs(static_cast<int64_t>(r->size) / r->divisor) > 128) return false;
        }
    }
    bool ok = true;
    ShapeForEachChild(s, [&](Shape* c) { ok = ok && drawable(c); });
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDocument* document = DocumentCreate();
    if (!document) return 0;
    if (DocumentInitBlank(document, 64, 48)) {
        ShapeLayer* shapes = &document->shapes;
        ReadShapeChunk(shapes, data, size);
        bool all = true;
        for (ListNode* n = shapes->next; n != shapes; n = n->next) all = all && drawable(static_cast<Shape*>(n));
        if (all) {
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

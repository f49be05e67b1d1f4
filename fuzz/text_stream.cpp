// Feeds the shape text stream reader with arbitrary bytes; the text read is
// measured, laid out, drawn into a small image and written again, and the
// second reading must write the same bytes.
#include <cstdint>
#include <vector>

#include "core/doc/rich_text.h"
#include "core/image/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RichTextBlock block;
    if (ReadRichText(&block, data, size) == 0) return 0;
    RichTextUpdateBox(&block);
    std::vector<RichTextStretch> layout;
    RichTextLayout(&block, GdiTextMeasurer(), &layout);
    DibSurface* target = SurfaceNewSized(64, 32);
    DibSurface* coverage = SurfaceNewSized(64, 32);
    if (target && coverage && RichTextLength(&block) <= 256)
        RichTextRender(&block, target->header, target->bits, coverage->header, coverage->bits, SurfaceGetDC(coverage),
                       RECT{0, 0, 64, 32});
    SurfaceDelete(target, 1);
    SurfaceDelete(coverage, 1);

    std::vector<uint8_t> first(RichTextStreamSize(&block));
    if (!WriteRichText(&block, first.data(), first.size())) __builtin_trap();
    RichTextBlock again;
    if (ReadRichText(&again, first.data(), first.size()) != first.size()) __builtin_trap();
    std::vector<uint8_t> second(RichTextStreamSize(&again));
    if (!WriteRichText(&again, second.data(), second.size()) || second != first) __builtin_trap();
    return 0;
}

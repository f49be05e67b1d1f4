// The clipboard's packed DIB as outside input: paste as a new image reads
// it within its size only, and makes a whole 8-bit document of the size the
// header gives, or nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/doc/document.h"
#include "shell/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the clipboard's size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    ImageDocument* document = DocumentFromPackedDib(block.empty() ? nullptr : block.data(), block.size());
    if (!document) return 0;
    const int32_t width = DocumentWidth(document), height = DocumentHeight(document);
    if (width < 1 || width > 32767 || height < 1 || height > 32767) std::abort();
    if (!document->current || !document->current->layer || !document->current->layer->image) std::abort();
    DocumentDelete(document, 1);
    return 0;
}

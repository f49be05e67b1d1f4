// Feeds the PostPet room reader with arbitrary bytes.
#include <cstdint>

#include "core/doc/document.h"
#include "files/pac_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDocument* document = DocumentCreate();
    if (document) {
        PacReadRoom(document, data, size);
        DocumentDelete(document, 1);
    }
    return 0;
}

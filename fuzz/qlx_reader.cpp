// Feeds the native layered file reader with arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "core/doc/document.h"
#include "files/qlx_file.h"
#include "fuzz_file.h"

namespace {
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QlSetMessageBoxHandler(quiet_box, nullptr);
    static FuzzFile file("qlx");
    if (!file.fill(data, size)) return 0;
    ImageDocument* document = DocumentCreate();
    if (document) {
        LoadQlxFile(file.path.c_str(), document);
        DocumentDelete(document, 1);
    }
    return 0;
}

// Feeds the native layered file reader with arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "core/document.h"
#include "files/qlx_file.h"
#include "fuzz_file.h"

namespace {
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }
int32_t i32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QlSetMessageBoxHandler(quiet_box, nullptr);
    static FuzzFile file("qlx");
    // A few header bytes may rightly declare layers of a gigabyte each; keep
    // the fuzzer within its memory limit.
    if (size >= 144 && int64_t(i32(data + 136)) * i32(data + 140) > (int64_t(1) << 22)) return 0;
    if (!file.fill(data, size)) return 0;
    ImageDocument* document = DocumentCreate();
    if (document) {
        LoadQlxFile(file.path.c_str(), document);
        DocumentDelete(document, 1);
    }
    return 0;
}

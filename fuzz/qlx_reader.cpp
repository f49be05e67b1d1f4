// Feeds the native layered file reader with arbitrary bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "core/document.h"
#include "files/qlx_file.h"

namespace {
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QlSetMessageBoxHandler(quiet_box, nullptr);
    int fd = memfd_create("qlx", 0);
    if (fd < 0) return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ImageDocument* document = DocumentCreate();
    if (document) {
        LoadQlxFile(path.c_str(), document);
        DocumentDelete(document, 1);
    }
    close(fd);
    return 0;
}

// Feeds any bytes to the TIM loader as a file, answering its boxes, and
// frees what it hands over by the host's rules.
#include <cstddef>
#include <cstdint>

#include "../plugins/formats/Clutread/clutread.cpp"
#include "fuzz_file.h"

namespace {
int quiet(HWND, const char*, const char*, UINT, void*) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("clutread");
    QlSetMessageBoxHandler(quiet, nullptr);
    if (!file.fill(data, size)) return 0;
    PluginImageSet set{};
    set.size = sizeof set;
    if (_QLDecode(file.path.c_str(), &set)) {
        GlobalFree(set.headers[0]);
        GlobalFree(set.headers);
        GlobalFree(set.bits);
    }
    return 0;
}

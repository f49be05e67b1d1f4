// Feeds any bytes to the animated-cursor loader as a ".ani" file (a link to
// an in-memory file), answering its boxes, and frees what it hands over.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../plugins/formats/Spinframe/spinframe.cpp"
#include "fuzz_file.h"

namespace {
// The link, removed when the program ends.
struct Link {
    std::string name;
    ~Link() {
        if (!name.empty()) unlink(name.c_str());
    }
};
int quiet(HWND, const char*, const char*, UINT, void*) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("spinframe");
    static const Link made{[] {
        const std::string name = "/tmp/fuzz_spinframe_" + std::to_string(getpid()) + ".ani";
        unlink(name.c_str());
        return symlink(file.path.c_str(), name.c_str()) == 0 ? name : std::string();
    }()};
    const std::string& link = made.name;
    QlSetMessageBoxHandler(quiet, nullptr);
    if (link.empty() || !file.fill(data, size)) return 0;
    PluginImageSet set{};
    set.size = sizeof set;
    if (_QLDecode(link.c_str(), &set)) {
        for (uint32_t i = 0; i < set.count; ++i) GlobalFree(set.headers[i]);
        GlobalFree(set.headers);
        GlobalFree(set.bits);
    }
    return 0;
}

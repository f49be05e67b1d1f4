// The settings file as outside input: whatever it holds, loading it never
// crashes, every text setting stays terminated, positions stay in their
// bounds, and saving then loading again reaches a fixed point (the file
// written from loaded settings reads back to the same settings and text).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/builtin_tools.h"
#include "qlwin.h"
#include "state/settings.h"

namespace {

// A scratch folder of the run's own, removed at exit.
struct ScratchFolder {
    std::string folder, file;
    ScratchFolder() {
        char name[] = "/tmp/ql_fuzz_settings_XXXXXX";
        if (::mkdtemp(name)) folder = name;
        file = (folder.empty() ? std::string("/tmp") : folder) + "/registry";
    }
    ~ScratchFolder() {
        if (folder.empty()) return;
        std::remove(file.c_str());
        ::rmdir(folder.c_str());
    }
};

const std::string& scratch_file() {
    static ScratchFolder scratch;
    return scratch.file;
}

bool write_all(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::string read_all(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void check_loaded() {
    check(std::memchr(input_fontName, 0, sizeof input_fontName) != nullptr);
    check(std::memchr(exportAllName, 0, sizeof exportAllName) != nullptr);
    check(std::memchr(current_path, 0, sizeof current_path) != nullptr);
    for (int v : {pal_left, zoom_left, tool_left, mini_left}) check(v >= 0 && v <= 1024);
    for (int v : {pal_top, zoom_top, tool_top, mini_top}) check(v >= 0 && v <= 768);
    check((main_left == CW_USEDEFAULT) == (main_top == CW_USEDEFAULT));
    check(main_left <= 1024 && main_top <= 768);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_file();
    // The tools' values live in the same key, as at start-up.
    static const bool hooked = (HookToolSettings(), true);
    (void)hooked;
    ::setenv("QL_REGISTRY_FILE", path.c_str(), 1);
    if (!write_all(path, data, size)) return 0;
    LoadSettingsForScreen(1056, 800);
    check_loaded();
    SaveSettings();
    const std::string first = read_all(path);
    LoadSettingsForScreen(1056, 800);
    check_loaded();
    SaveSettings();
    check(read_all(path) == first);
    return 0;
}

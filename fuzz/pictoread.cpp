// Feeds any bytes to the icon loader as a file. The picking dialog is
// answered by a hook that picks an image named by the input's last byte and
// checks the file the removal would write for every image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qlwin.h"
#include "fuzz_file.h"

INT_PTR fuzz_dialog_box(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM);
#define DialogBoxParamA fuzz_dialog_box
#include "../plugins/formats/Pictoread/pictoread.cpp"
#undef DialogBoxParamA

namespace {
int quiet(HWND, const char*, const char*, UINT, void*) { return IDOK; }
uint8_t pick_byte = 0;
}  // namespace

INT_PTR fuzz_dialog_box(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM parameter) {
    auto* state = reinterpret_cast<DialogState*>(parameter);
    IconFile& file = *state->file;
    if (file.contiguous) {
        // What a removal would write: never more than the file, never a piece outside it.
        const int64_t size = file.source->size();
        for (const IconImage& image : file.images) {
            Removal plan;
            if (!plan_removal(file, image.entry, plan)) continue;
            int64_t total = static_cast<int64_t>(plan.head.size()) + 16;
            for (const auto& piece : plan.pieces) {
                if (piece[0] < 0 || piece[0] > piece[1] || piece[1] > size) std::abort();
                total += piece[1] - piece[0];
            }
            if (total > size) std::abort();
        }
    }
    if (pick_byte == 0xFF || file.images.empty()) return 0;  // cancelled
    state->picked = static_cast<int>(pick_byte % file.images.size());
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("pictoread");
    QlSetMessageBoxHandler(quiet, nullptr);
    pick_byte = size ? data[size - 1] : 0;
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

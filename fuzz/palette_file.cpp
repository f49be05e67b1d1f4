// Palette files as outside input: the reader takes what the file holds
// (refusing a file shorter than its own count, with the table kept), and the
// palette it gives is loaded into the layers of a small image over a range
// the input picks, remapping the pixels or not.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/side_files.h"
#include "fuzz_file.h"
#include "windows/palette_window.h"

namespace {
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QlSetMessageBoxHandler(quiet_box, nullptr);
    if (size < 4) return 0;
    // The first four bytes pick the range and the fitting; the rest is the file.
    const int from = data[0], to = data[1], placed_at = data[2], fit = data[3] & 1;
    static FuzzFile file("qlf");
    if (!file.fill(data + 4, size - 4)) return 0;
    ImageDocument* document = DocumentCreate();
    if (!document) return 0;
    if (DocumentInitBlank(document, 24, 16) && DocumentAddLayer(document)) {
        LayerRecord* layer = DocumentCurrentLayerReady(document);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 24; ++x) SurfaceRow(layer->image, y)[x] = uint8_t(x * 11 + y * 7);
        RGBQUAD table[256];
        std::memcpy(table, SurfaceColours(layer->image), sizeof table);
        RGBQUAD before[256];
        std::memcpy(before, table, sizeof table);
        if (ReadPaletteFile(file.path.c_str(), table)) {
            LoadPaletteRange(document, table, from, to, placed_at, fit);
        } else if (std::memcmp(before, table, sizeof table) != 0) {
            std::abort();  // a refused file leaves the table as it was
        }
    }
    DocumentDelete(document, 1);
    return 0;
}

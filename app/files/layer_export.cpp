// Export of all layers and the layer catalogue.
#include "files/layer_export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/image/dib_image.h"
#include "core/io/file_stream.h"
#include "files/file_commands.h"
#include "lumo32.h"
#include "qlrules/le_bytes.h"
#include "qlrules/image_limits.h"
#include "state/globals.h"
#include "state/settings.h"

// Set by OK in ExportAllDlgProc and read by ExportAllLayers once the dialog has closed. Non-zero
// sends WriteLayerFiles through its 32-bit conversion.
int export_full_colour = 0;

namespace {

// Ten digits hold the largest 32-bit int, so a number padded to this width still fits the 32-byte
// buffer in ExportFileNames.
constexpr int kMaxDigits = 10;

void SayWriteFailed() { MessageBoxA(nullptr, "Can't write file.", "Write Error", MB_OK | MB_ICONWARNING); }

// The layers from the bottom.
std::vector<const LayerRecord*> LayersOf(const ImageDocument* document) {
    std::vector<const LayerRecord*> layers;
    if (!document || !document->layers) return layers;
    // The list is circular and its head carries no layer to export. Nodes without a layer or a
    // ready image are left out, so an index into the result need not be the layer's number in the
    // document. ExportFileNames and WriteLayerFiles both go through here, which keeps names[k] and
    // layers[k] paired.
    for (LayerNode* node = document->layers->next; node && node != document->layers; node = node->next)
        if (node->layer && SurfaceReady(node->layer->image)) layers.push_back(node->layer);
    return layers;
}

// Writes an image through a replacement file; 1 when every byte reached the file.
int WriteDib(DibImage& image, const char* path) {
    FileStream* file = NewFileStream();
    if (!file) return 0;
    StreamFilter stream(file);
    if (!stream.Open(path, STREAM_WRITE)) return 0;
    if (!image.WriteBmp(stream)) {
        // Drops the replacement file, so a file already at this path stays as it was.
        stream.Abandon();
        return 0;
    }
    return stream.Close();
}

int NumberOf(HWND dialog, int id) {
    // Blank or non-numeric text gives 0, so the callers bring the result into their own range.
    char text[32] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::atoi(text);
}

int RunExportDialog(HWND owner) {
    // Only the 1 that OK passes to EndDialog counts as confirmed; a dialog that could not be
    // created gives 0 or -1 and is treated like a cancel.
    return DialogBoxParamA(program_instance, "EXPORTALL_DIALOG", owner, ExportAllDlgProc, 0) == 1;
}
int RunCatalogueDialog(HWND owner) {
    return DialogBoxParamA(program_instance, "ICHIRAN_DIALOG", owner, IchiranDlgProc, 0) == 1;
}

}  // namespace

// The setting is clamped where it is used as well as on OK, so a stored 0 acts as 1 and a stored
// 25 as 10.
int ExportDigits() { return std::clamp(exportAllKeta, 1, kMaxDigits); }
int CatalogueRows() { return std::max(ichiranRows, 1); }

std::string ExportFolder(const char* file_name) {
    if (!file_name) return {};
    const char* slash = std::strrchr(file_name, '/');
    return slash ? std::string(file_name, static_cast<size_t>(slash - file_name + 1)) : std::string();
}

// The counter advances for layers that use their own name too, so a number tells the layer's place
// in the export. With prefix "p" and 2 digits, layers named "sky", "" and "sky" give sky.bmp,
// p01.bmp and p02.bmp.
std::vector<std::string> ExportFileNames(const ImageDocument* document, const std::string& folder, bool by_layer_name,
                                         const char* prefix, int digits) {
    std::vector<std::string> names;
    std::set<std::string> used;
    digits = std::clamp(digits, 1, kMaxDigits);
    int counter = 0;
    for (const LayerRecord* layer : LayersOf(document)) {
        // The name may fill its field without a closing NUL, so the length is bounded by the
        // field.
        const std::string layer_name(layer->name, strnlen(layer->name, sizeof layer->name));
        std::string name;
        if (by_layer_name && !layer_name.empty() && layer_name.find('/') == std::string::npos) {
            name = folder + layer_name + ".bmp";
            if (used.count(name)) name.clear();
        }
        if (name.empty()) {
            char number[32];
            std::snprintf(number, sizeof number, "%0*d", digits, counter);
            name = folder + (prefix ? prefix : "") + number + ".bmp";
        }
        used.insert(name);
        names.push_back(name);
        ++counter;
    }
    return names;
}

int WriteLayerFiles(const ImageDocument* document, const std::vector<std::string>& names, bool full_colour) {
    const std::vector<const LayerRecord*> layers = LayersOf(document);
    int all = 1;
    // A failed file does not stop the loop: the remaining layers are still written, and the result
    // is 0 if one of them failed.
    for (size_t k = 0; k < layers.size() && k < names.size(); ++k) {
        DibSurface* image = layers[k]->image;
        if (!full_colour) {
            all &= _LumoSaveDIB(names[k].c_str(), image->header, image->bits) ? 1 : 0;
            continue;
        }
        // The surface is first copied into an 8-bit image with its colour table; CopyFrom then
        // makes the 32-bit image from that.
        DibImage indexed(8), colour(32);
        const int w = SurfaceWidth(image), h = SurfaceHeight(image);
        int ok = indexed.Create(w, h);
        if (ok) {
            std::memcpy(indexed.colours, SurfaceColours(image), kSurfaceTableBytes);
            // Surface rows count from the top and the image's rows from the bottom, so with h = 3
            // row 0 goes to row 2. Rows are copied one at a time, w bytes each, because the two
            // strides need not be equal.
            for (int y = 0; y < h; ++y)
                std::memcpy(indexed.pixels + static_cast<size_t>(h - 1 - y) * indexed.Stride(), SurfaceRow(image, y),
                            static_cast<size_t>(w));
            ok = colour.CopyFrom(indexed) && WriteDib(colour, names[k].c_str());
        }
        all &= ok ? 1 : 0;
    }
    return all;
}

// Rows are limited to the number of layers and columns are rounded up so that every layer has a
// cell. 7 layers in 3 rows give (7 + 2) / 3 = 3 columns; 7 layers with 20 rows wanted give 7 rows
// of 1 column. Taking at least 1 for both values keeps the division valid.
CatalogueGrid CatalogueLayout(int layers, int rows_wanted) {
    const int n = std::max(layers, 1);
    const int rows = std::max(std::min(rows_wanted, n), 1);
    return CatalogueGrid{rows, (n + rows - 1) / rows};
}

int WriteCatalogue(const ImageDocument* document, const char* path, int rows_wanted) {
    const std::vector<const LayerRecord*> layers = LayersOf(document);
    if (layers.empty() || !path) return 0;
    const CatalogueGrid grid = CatalogueLayout(static_cast<int>(layers.size()), rows_wanted);
    // The bottom layer sets the cell size for the whole sheet. A larger layer is cut to it and a
    // smaller one leaves index 0 around it.
    const int w = SurfaceWidth(layers[0]->image), h = SurfaceHeight(layers[0]->image);
    // Computed in 64 bits, so that many wide layers cannot overflow before the limit below is
    // checked.
    const int64_t width = int64_t(grid.columns) * w, height = int64_t(grid.rows) * h;
    // The width is capped first so that the cast cannot wrap. A stride from a capped width is
    // never used for writing, since the next check refuses that sheet.
    const int64_t stride = SurfaceStride(static_cast<int32_t>(std::min<int64_t>(width, qlrules::kMaxImageSide)));
    if (width > qlrules::kMaxImageSide || height > qlrules::kMaxImageSide || stride * height >= (int64_t(1) << 31)) {
        static_assert(qlrules::kMaxImageSide == 32767, "the message names the largest side");
        MessageBoxA(nullptr, "The catalogue would be larger than 32767 pixels.", "Catalogue", MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The sheet's rows are made and written one band at a time (bottom row
    // first), never the whole sheet in memory: index 0 where no layer lies.
    uint8_t header[54 + kSurfaceTableBytes] = {};
    // Builds the BMP file header and the 40-byte info header by hand, byte by byte in
    // little-endian order. Fields not set here stay 0 from the initialiser. The height is stored
    // positive, which means bottom-up rows, and the band loop must write them in that order.
    qlrules::PutLE16(header, 0x4D42);
    qlrules::PutLE32(header + 2, static_cast<uint32_t>(sizeof header + stride * height));
    qlrules::PutLE32(header + 10, sizeof header);
    qlrules::PutLE32(header + 14, 40);
    qlrules::PutLE32(header + 18, static_cast<uint32_t>(width));
    qlrules::PutLE32(header + 22, static_cast<uint32_t>(height));
    qlrules::PutLE16(header + 26, 1);
    qlrules::PutLE16(header + 28, 8);
    // The sheet has a single colour table, the bottom layer's. The other layers' indices are
    // copied without conversion, so they appear in its colours.
    std::memcpy(header + 54, SurfaceColours(layers[0]->image), kSurfaceTableBytes);
    constexpr int kBand = 64;
    std::vector<uint8_t> band;
    try {
        // Allocated before the file is opened, so running out of memory ends in a message with
        // nothing yet written.
        band.resize(static_cast<size_t>(stride) * kBand);
    } catch (...) {
        SayWriteFailed();
        return 0;
    }
    FileStream* file = NewFileStream();
    StreamFilter stream(file);
    bool ok = file && stream.Open(path, STREAM_WRITE) && stream.Write(header, sizeof header) == sizeof header;
    for (int64_t first = 0; ok && first < height; first += kBand) {
        // The last band may be shorter: a height of 150 is written as 64, 64 and 22 rows.
        const int rows = static_cast<int>(std::min<int64_t>(kBand, height - first));
        // The buffer is reused, so it must be cleared for each band. Otherwise empty cells and row
        // padding would repeat pixels of the band before.
        std::fill(band.begin(), band.end(), 0);
        for (int r = 0; r < rows; ++r) {
            const int64_t sheet_y = height - 1 - (first + r);  // from the top
            const int grid_row = static_cast<int>(sheet_y / h), y = static_cast<int>(sheet_y % h);
            uint8_t* out = band.data() + static_cast<size_t>(r) * stride;
            for (int column = 0; column < grid.columns; ++column) {
                const size_t k = static_cast<size_t>(grid_row) * grid.columns + column;
                // Cells are filled from left to right, then downwards, so once k passes the last
                // layer the rest of this row is empty too.
                if (k >= layers.size()) break;
                const DibSurface* image = layers[k]->image;
                // Goes on to the next column rather than ending the row, as a layer further right
                // may be taller.
                if (y >= SurfaceHeight(image)) continue;
                // Copying at most w bytes keeps a wider layer from running into the next cell or
                // past the end of the row.
                std::memcpy(out + static_cast<size_t>(column) * w, SurfaceRow(image, y),
                            static_cast<size_t>(std::min(SurfaceWidth(image), w)));
            }
        }
        const uint32_t bytes = static_cast<uint32_t>(stride * rows);
        ok = stream.Write(band.data(), bytes) == bytes;
    }
    if (!ok || !stream.Close()) {
        stream.Abandon();
        SayWriteFailed();
        return 0;
    }
    return 1;
}

INT_PTR CALLBACK ExportAllDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemInt(dialog, IDC_EXPORT_DIGITS, static_cast<UINT>(ExportDigits()), FALSE);
        SetDlgItemTextA(dialog, IDC_EXPORT_PREFIX, exportAllName);
        // Leaves room for the closing NUL in exportAllName.
        SendDlgItemMessageA(dialog, IDC_EXPORT_PREFIX, EM_LIMITTEXT, sizeof exportAllName - 1, 0);
        CheckRadioButton(dialog, IDC_EXPORT_BY_LAYER, IDC_EXPORT_BY_NUMBER,
                         exportAllLayer ? IDC_EXPORT_BY_LAYER : IDC_EXPORT_BY_NUMBER);
        CheckDlgButton(dialog, IDC_EXPORT_COLOUR, export_full_colour ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            // The settings change only on OK; cancelling leaves all of them as they were.
            exportAllKeta = std::clamp(NumberOf(dialog, IDC_EXPORT_DIGITS), 1, kMaxDigits);
            // The zeroed copy replaces the whole setting, so nothing of a longer old prefix
            // remains behind the new text.
            char prefix[sizeof exportAllName] = {};
            GetDlgItemTextA(dialog, IDC_EXPORT_PREFIX, prefix, sizeof prefix);
            std::memcpy(exportAllName, prefix, sizeof exportAllName);
            exportAllLayer = IsDlgButtonChecked(dialog, IDC_EXPORT_BY_LAYER) == BST_CHECKED;
            export_full_colour = IsDlgButtonChecked(dialog, IDC_EXPORT_COLOUR) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK IchiranDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemInt(dialog, IDC_CATALOGUE_ROWS, static_cast<UINT>(CatalogueRows()), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            ichiranRows = std::max(NumberOf(dialog, IDC_CATALOGUE_ROWS), 1);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

LayerExportUi DefaultLayerExportUi() { return LayerExportUi{RunExportDialog, RunCatalogueDialog}; }
LayerExportUi layer_export_ui = DefaultLayerExportUi();

int ExportAllLayers(ImageDocument* document) {
    // The files go into the folder of the document's own file, so a document without one has no
    // place to export to.
    if (!document || !(document->flags & DOC_HAS_FILE) || document->layer_count <= 0) return 0;
    if (!layer_export_ui.export_dialog(frame_window)) return 0;
    // Must follow the dialog, because its OK stores the naming choice, prefix and digits that are
    // read here.
    const std::vector<std::string> names = ExportFileNames(document, ExportFolder(document->file_name),
                                                           exportAllLayer != 0, exportAllName, ExportDigits());
    if (!WriteLayerFiles(document, names, export_full_colour != 0)) {
        SayWriteFailed();
        return 0;
    }
    return 1;
}

int CreateCatalogue(ImageDocument* document) {
    if (!document || document->layer_count <= 0) return 0;
    FileDialogRequest request;
    request.owner = frame_window;
    request.save = true;
    request.title = "Create Catalogue";
    // The filter is a list of NUL-separated strings ended by a double NUL: one is written out and
    // the literal adds the other.
    request.filter = "Bitmap(*.BMP)\0*.bmp\0";
    request.default_extension = "bmp";
    // The path is asked for before the number of rows. Cancelling either dialog returns before any
    // file is opened.
    if (!file_command_ui.choose_file || !file_command_ui.choose_file(&request)) return 0;
    if (!layer_export_ui.catalogue_dialog(frame_window)) return 0;
    return WriteCatalogue(document, request.name, CatalogueRows());
}

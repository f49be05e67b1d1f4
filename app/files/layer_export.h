// Export of all layers (one BMP file per layer beside the document's file)
// and the layer catalogue (all layers tiled into one BMP). Both use the
// layers' own pixels. File names made from layer names stay in the folder:
// a name holding '/', an empty name or a name used before takes the
// numbered name instead.
#pragma once

#include <string>
#include <vector>

#include "core/doc/document.h"
#include "qlwin.h"

// EXPORTALL_DIALOG and ICHIRAN_DIALOG controls.
constexpr int IDC_EXPORT_BY_LAYER = 1135, IDC_EXPORT_BY_NUMBER = 1136, IDC_EXPORT_PREFIX = 1137,
              IDC_EXPORT_DIGITS = 1138, IDC_EXPORT_COLOUR = 1150;
constexpr int IDC_CATALOGUE_ROWS = 1138;

// Digits of the running number, as used: 1 to 10.
int ExportDigits();
// Catalogue rows, as used: 1 or more.
int CatalogueRows();
// The process-wide "Couleur BMP" choice (not stored).
extern int export_full_colour;

// The folder part of a file name: up to and including its last '/'
// (empty when there is none).
std::string ExportFolder(const char* file_name);
// The file names of the export, one per layer from the bottom.
std::vector<std::string> ExportFileNames(const ImageDocument* document, const std::string& folder, bool by_layer_name,
                                         const char* prefix, int digits);
// Writes the files; 1 when every file was written.
int WriteLayerFiles(const ImageDocument* document, const std::vector<std::string>& names, bool full_colour);
// Catalogue layout: rows and columns for n layers.
struct CatalogueGrid {
    int rows, columns;
};
CatalogueGrid CatalogueLayout(int layers, int rows_wanted);
// Writes the catalogue; 0 when it cannot be made (too large) or written.
int WriteCatalogue(const ImageDocument* document, const char* path, int rows_wanted);

INT_PTR CALLBACK ExportAllDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK IchiranDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The dialogs as the commands run them; tests replace them. 1 confirmed.
struct LayerExportUi {
    int (*export_dialog)(HWND owner);
    int (*catalogue_dialog)(HWND owner);
};
LayerExportUi DefaultLayerExportUi();
extern LayerExportUi layer_export_ui;

// Frame commands 40022 and 40023. 1 done; 0 without a file, cancelled, or
// failed (said once in a message box).
int ExportAllLayers(ImageDocument* document);
int CreateCatalogue(ImageDocument* document);

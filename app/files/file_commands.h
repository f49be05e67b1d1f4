// The File menu's commands: new images, opening and saving by format row
// (six built-in rows, then the loader and saver plug-ins), templates, reading
// any image as one flat bitmap and writing the floating selection to a file.
#pragma once

#include <cstdint>
#include <string>

#include "core/doc/document.h"
#include "files/grid_file.h"
#include "core/image/surface.h"
#include "quillet_plugin.h"
#include "qlwin.h"

// Built-in open rows.
constexpr int kOpenRowQlx = 0, kOpenRowBmp = 1, kOpenRowPng = 2, kOpenRowGrid = 3, kOpenRowPac = 4, kOpenRowGif = 5;
// Save presets (a save row + 1), as kept in the document's save_format.
constexpr int kPresetQlx = 1, kPresetBmp = 2, kPresetPng = 3, kPresetRoom = 4, kPresetSnack = 5, kPresetGif = 6;
constexpr int kFirstPluginPreset = 7;
// gif_flags bits.
constexpr uint32_t GIF_INTERLACED = 0x1, GIF_TRANSPARENT = 0x2, GIF_ANIMATED = 0x4;
constexpr int kFileNameBytes = 1024;

// The transparent colour shared by the GIF dialog and its callers.
extern int gif_transparent_colour;

// ---- What the commands ask the user; tests replace these. ----
struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    const char* title = "";
    const char* filter = "";       // pairs of NUL-terminated texts, a final NUL
    const char* default_extension = nullptr;
    int filter_index = 1;          // in: the entry to start on; out: the one chosen
    char name[kFileNameBytes] = {};  // in: the initial name; out: the chosen path
};
struct FileCommandUi {
    // The common open or save dialog; false when cancelled.
    bool (*choose_file)(FileDialogRequest* request);
    int (*message_box)(HWND owner, const char* text, const char* caption, UINT type);
    // NEW_DIALOG: true with a size in 1..32767 each, false when cancelled.
    bool (*new_dialog)(HWND owner, int* width, int* height);
    // BMP_DIALOG: 4 or 8 bits, 0 when cancelled.
    int (*bmp_dialog)(HWND owner);
    // PNG_DIALOG: 1 with the png settings stored, 0 when cancelled.
    int (*png_dialog)(HWND owner);
    // GIF_DIALOG on the document: 1 with its GIF options and the shared
    // transparent colour stored, 0 when cancelled.
    int (*gif_dialog)(HWND owner, ImageDocument* document);
};
// The real dialogs.
FileCommandUi DefaultFileCommandUi();
extern FileCommandUi file_command_ui;

// ---- Rows that belong to other parts of the program; null: the row reads
// or writes nothing. ----
struct FileFormatHooks {
    // Reads a grid file into the document (which may already have its
    // layer); 1 read.
    int (*read_grid_file)(FileStream& stream, ImageDocument* document) = ReadGridDocument;
    // Reads a pet-mail file into an empty document; 1 read.
    int (*pac_import)(ImageDocument* document, const char* path) = nullptr;
    int (*pac_export_room)(ImageDocument* document, const char* path) = nullptr;
    int (*pac_export_snack)(ImageDocument* document, const char* path) = nullptr;
};
extern FileFormatHooks file_format_hooks;

// ---- Commands ----
ImageDocument* NewImageCommand(HWND owner);
// A document of one layer filled with 255 at that size, with "default.qlf"
// when found; the size is stored in the settings. Null, after a message
// box, when the layer cannot be made.
ImageDocument* NewBlankDocument(int width, int height);
ImageDocument* OpenDocumentDialog(HWND owner);
// Null when the file cannot be read by the row (the readers show their
// own messages).
ImageDocument* OpenDocumentByType(const char* path, int row);
ImageDocument* NewFromTemplate(HWND owner);
int SaveTemplate(HWND owner, ImageDocument* document);
DibSurface* OpenImageAsBitmap(HWND owner);
DibSurface* ReadImageAsBitmap(const char* path, int row);
// 1 saved, 0 otherwise. Name, preset and flags change only after a
// successful write.
int SaveDocument(ImageDocument* document, int quick);
int PasteToFile(DibSurface* selection);

// ---- Pieces of the commands, for their tests ----
// Writes the document to path by a 1-based save preset with the options
// already chosen (bmp_depth 4 or 8; PNG and GIF options from the settings
// and the document). 1 written; the document's name and flags unchanged.
int WriteDocumentByPreset(ImageDocument* document, const char* path, int preset, int bmp_depth);
int WriteAnimatedGif(ImageDocument* document, const char* path);
// Fills an empty document from a loader's set (layers, palettes, indexes);
// 1 done, 0 when the set cannot be used. The set is not freed.
int DocumentFromImageSet(ImageDocument* document, const PluginImageSet* set);
// Checks an image of a decoder's set: a usable header (1, 4, 8, 24 or 32
// bits, uncompressed, 1..32767 each way) and, for blocks the host frees,
// blocks large enough for it.
bool ImageSetImageUsable(const PluginImageSet* set, uint32_t index);
// Frees the set's blocks by its rules (nothing with IMAGESET_PLUGIN_OWNS).
void FreeImageSet(PluginImageSet* set);
// The name a save dialog chose, with the row's extension appended when the
// name does not end in '.' and that many characters; false when the result
// does not fit.
bool AppendSaveExtension(char* name, size_t size, const char* extension);
// Filter lists from table rows: description, "*." + extension pairs;
// `all` first adds an entry joining every pattern with ';'.
std::string FormatFilterList(int table, int first_row, const char* all);

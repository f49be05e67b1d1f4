// The backends of printing and of the common dialogs (the Qt layer).
#pragma once
#include "qlwin.h"

namespace ql {

struct PrintBackend {
    // Opens a document for a printer (or a PDF file); null on failure.
    void* (*begin)(const QlPrinterSetup* setup, const char* name, int width, int height);
    // One page of 0x00RRGGBB pixels, top-down.
    bool (*page)(void* doc, const uint32_t* pixels, int width, int height, bool first);
    bool (*end)(void* doc, bool abort);
    int (*printers)(char (*names)[CCHDEVICENAME], int max);
};
void set_print_backend(const PrintBackend* backend);

struct CommonDialogBackend {
    // `kind` as QlCommonDialogHandler; TRUE when the user chose.
    BOOL (*run)(int kind, void* structure);
};
void set_common_dialog_backend(const CommonDialogBackend* backend);

}  // namespace ql

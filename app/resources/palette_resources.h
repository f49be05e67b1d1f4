// The palette window's menu and its range dialog. The rows are spliced into
// the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlMenuItem kPaletteMenu[];
extern const unsigned kPaletteMenuSize;
extern const QlDialogTemplate kLoadPaletteDialog, kPaletteEditDialog;

#define QL_PALETTE_RESOURCES \
    {RT_MENU, "PALETTE_MENU", kPaletteMenu, kPaletteMenuSize}, \
    {RT_DIALOG, "LOADPAL_DIALOG", &kLoadPaletteDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "PAL_DIALOG", &kPaletteEditDialog, sizeof(QlDialogTemplate)},

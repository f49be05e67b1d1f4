// The option dialogs of the grid, comic-panel frame and soften, darken and
// lighten tools (GRID_DIALOG, FRAME_DIALOG, BOKASI_DIALOG). The rows are
// spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kGridDialog;
extern const QlDialogTemplate kFrameDialog;
extern const QlDialogTemplate kBokasiDialog;

#define QL_GRID_TOOLS_RESOURCES                                                 \
    {RT_DIALOG, "GRID_DIALOG", &kGridDialog, sizeof(QlDialogTemplate)},         \
    {RT_DIALOG, "FRAME_DIALOG", &kFrameDialog, sizeof(QlDialogTemplate)},       \
    {RT_DIALOG, "BOKASI_DIALOG", &kBokasiDialog, sizeof(QlDialogTemplate)},

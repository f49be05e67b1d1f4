// The option dialogs of the file commands (NEW_DIALOG, BMP_DIALOG,
// PNG_DIALOG, GIF_DIALOG). The rows are spliced into the program's
// resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kNewDialog;
extern const QlDialogTemplate kBmpDialog;
extern const QlDialogTemplate kPngDialog;
extern const QlDialogTemplate kGifDialog;

#define QL_FILE_RESOURCES                                                    \
    {RT_DIALOG, "NEW_DIALOG", &kNewDialog, sizeof(QlDialogTemplate)},        \
        {RT_DIALOG, "BMP_DIALOG", &kBmpDialog, sizeof(QlDialogTemplate)},    \
        {RT_DIALOG, "PNG_DIALOG", &kPngDialog, sizeof(QlDialogTemplate)},    \
        {RT_DIALOG, "GIF_DIALOG", &kGifDialog, sizeof(QlDialogTemplate)},

// The version picture of the splash and the About box (a packed 8-bit DIB,
// 320 x 200) and the plug-in list dialog ADDIN_ABOUT_DIALOG (list 101,
// sorted). The rows are spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const unsigned char kVersionBitmap[];
extern const unsigned kVersionBitmapSize;
extern const QlDialogTemplate kAddinAboutDialog;

#define QL_ABOUT_RESOURCES                                                                  \
    {RT_BITMAP, "QUILLET_VERSION_BITMAP", kVersionBitmap, kVersionBitmapSize},              \
        {RT_DIALOG, "ADDIN_ABOUT_DIALOG", &kAddinAboutDialog, sizeof(QlDialogTemplate)},

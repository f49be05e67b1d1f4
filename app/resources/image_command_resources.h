// The dialogs of the image window's commands: the album window and the
// colour chooser. The rows are spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kAlbumDialog, kSelectColourDialog;

#define QL_IMAGE_COMMAND_RESOURCES \
    {RT_DIALOG, "SCRAP_DIALOG", &kAlbumDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "SELECTCOLOR_DIALOG", &kSelectColourDialog, sizeof(QlDialogTemplate)},

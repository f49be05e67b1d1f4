// The shape tool's option dialog and its text editor. The rows are spliced
// into the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kShapeDialog, kShapeTextDialog;

#define QL_SHAPE_RESOURCES \
    {RT_DIALOG, "SHAPE_DIALOG", &kShapeDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "SHAPE_TEXT_DIALOG", &kShapeTextDialog, sizeof(QlDialogTemplate)},

// The dialogs of the image window's size, colour-count, colour separation
// and contour smoothing commands. The rows are spliced into the program's
// resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kStretchDialog, kResizeDialog, kDecreaseDialog, kBinaryDialog, kSmoothDialog;

#define QL_IMAGE_TOOL_RESOURCES                                                   \
    {RT_DIALOG, "STRETCH_DIALOG", &kStretchDialog, sizeof(QlDialogTemplate)},        \
    {RT_DIALOG, "RESIZE_DIALOG", &kResizeDialog, sizeof(QlDialogTemplate)},          \
    {RT_DIALOG, "DECREASE_DIALOG", &kDecreaseDialog, sizeof(QlDialogTemplate)},      \
    {RT_DIALOG, "BINARY_DIALOG", &kBinaryDialog, sizeof(QlDialogTemplate)},          \
    {RT_DIALOG, "AA_DIALOG", &kSmoothDialog, sizeof(QlDialogTemplate)},

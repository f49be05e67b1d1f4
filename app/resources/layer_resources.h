// The layer windows' dialogs and row icons. The rows are spliced into the
// program's resource table.
#pragma once

#include "qlwin.h"

// Declares the layer dialogs and the two row bitmaps, and lists them as resource rows that pair a
// type and a name with an address and a size.
extern const QlDialogTemplate kLayerManagerDialog, kLayerButtonDialog, kLayerPropDialog, kLayerDialog,
    kSelectLayerDialog;
// The array bound is unknown to includers, so sizeof cannot be used on it and the byte count
// travels in the companion constant.
extern const unsigned char kLayerEnableBitmap[];
extern const unsigned kLayerEnableBitmapSize;
extern const unsigned char kLayerDisableBitmap[];
extern const unsigned kLayerDisableBitmapSize;

// The last row keeps its comma so that another section can follow directly.
#define QL_LAYER_RESOURCES \
    {RT_DIALOG, "LAYERMAN_DIALOG", &kLayerManagerDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "LAYERBUTTON_DIALOG", &kLayerButtonDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "LAYER_PROP_DIALOG", &kLayerPropDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "LAYER_DIALOG", &kLayerDialog, sizeof(QlDialogTemplate)}, \
    {RT_DIALOG, "SELECTLAYER_DIALOG", &kSelectLayerDialog, sizeof(QlDialogTemplate)}, \
    {RT_BITMAP, "LAYER_ENABLE_BITMAP", kLayerEnableBitmap, kLayerEnableBitmapSize}, \
    {RT_BITMAP, "LAYER_DISABLE_BITMAP", kLayerDisableBitmap, kLayerDisableBitmapSize},

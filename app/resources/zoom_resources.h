// The zoom (tile) editor's and the sprite animation test's resources: the
// zoom window's menu, its toolbar bitmap (three 20 x 20 size-mode buttons),
// the dialog on its toolbar, and the animation test dialog. The rows are
// spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlMenuItem kZoomWindowMenu[];
extern const unsigned kZoomWindowMenuSize;
extern const QlDialogTemplate kZoomDialog, kAnimeDialog;
extern const unsigned char kZoomBitmap[];
extern const unsigned kZoomBitmapSize;

// The size-mode buttons' bitmap resource id.
constexpr int kZoomBitmapId = 101;

#define QL_ZOOM_RESOURCES                                                             \
    {RT_MENU, "ZOOM_WINDOW_MENU", kZoomWindowMenu, kZoomWindowMenuSize},              \
    {RT_DIALOG, "ZOOM_DIALOG", &kZoomDialog, sizeof(QlDialogTemplate)},               \
    {RT_DIALOG, "ANIME_DIALOG", &kAnimeDialog, sizeof(QlDialogTemplate)},             \
    {RT_BITMAP, MAKEINTRESOURCEA(kZoomBitmapId), kZoomBitmap, kZoomBitmapSize},

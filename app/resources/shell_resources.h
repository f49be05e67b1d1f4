// The frame window's resources: the main menu and its accelerators, the
// toolbar bitmap, the dialog bar's dialog and the strings of the menu help
// and the toolbar tips (a command's string has the command's id). The rows
// are spliced into the program's resource table. The string table row comes
// last: LoadString reads the RT_STRING rows that directly follow it too.
#pragma once

#include "qlwin.h"

extern const QlMenuItem kQuilletMenu[];
extern const unsigned kQuilletMenuSize;
extern const ACCEL kQuilletAccelerators[];
extern const unsigned kQuilletAcceleratorsSize;
extern const QlStringEntry kShellStrings[];
extern const unsigned kShellStringsSize;
extern const QlDialogTemplate kMainToolbarDialog;
extern const unsigned char kToolbarBitmap[];
extern const unsigned kToolbarBitmapSize;

// The toolbar bitmap's resource id.
constexpr int kToolbarBitmapId = 100;

#define QL_SHELL_RESOURCES                                                                      \
    {RT_MENU, "QUILLET_MENU", kQuilletMenu, kQuilletMenuSize},                                  \
    {RT_ACCELERATOR, "QUILLET_MENU", kQuilletAccelerators, kQuilletAcceleratorsSize},           \
    {RT_DIALOG, "MAIN_TOOLBAR_DIALOG", &kMainToolbarDialog, sizeof(QlDialogTemplate)},          \
    {RT_BITMAP, MAKEINTRESOURCEA(kToolbarBitmapId), kToolbarBitmap, kToolbarBitmapSize},        \
    {RT_STRING, MAKEINTRESOURCEA(1), kShellStrings, kShellStringsSize},

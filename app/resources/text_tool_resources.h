// FONT_DIALOG of the text tool. The row is spliced into the program's
// resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kFontDialog;

#define QL_TEXT_TOOL_RESOURCES {RT_DIALOG, "FONT_DIALOG", &kFontDialog, sizeof(QlDialogTemplate)},

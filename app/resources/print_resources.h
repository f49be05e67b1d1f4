// PRINT_DIALOG "Imprimer l'image": printer, orientation, placement buttons
// and the owner-drawn preview. Control ids are those of
// files/print_image.h. The row is spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const QlDialogTemplate kPrintDialog;

#define QL_PRINT_RESOURCES {RT_DIALOG, "PRINT_DIALOG", &kPrintDialog, sizeof(QlDialogTemplate)},

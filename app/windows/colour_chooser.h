// The colour chooser "Sélectionner une Couleur": one palette index, typed,
// stepped or picked from the active image with the eyedropper ("Pipette").
#pragma once

#include "qlwin.h"

// The chosen index 0..255, or -1 when the user cancels.
int SelectColourDialog(int start);
INT_PTR CALLBACK SelectColourDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

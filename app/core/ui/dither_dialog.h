// The dialog that asks how a full-colour image becomes 8 bits.
#pragma once

#include "qlwin.h"

// The method dialog (resource 101) and the call that shows it; a dialog
// that fails to open keeps `preset`. Results are the DITHER_ values.
INT_PTR CALLBACK DitherMethodDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int AskDitherMethod(HINSTANCE instance, HWND owner, int preset);

// NEW_DIALOG, BMP_DIALOG, PNG_DIALOG and GIF_DIALOG.
#include "files/format_dialogs.h"

bool NewDialog(HWND, int*, int*) { return false; }
int BmpDialog(HWND) { return 0; }
int PngDialog(HWND) { return 0; }
int GifDialog(HWND, ImageDocument*) { return 0; }

// The palette window's colour maths and palette commands. Every command
// changes all layers of the document the same way, taking each layer's
// undo copy first, and marks the document modified; the caller refreshes.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// Colour models of the editing dialog (integers, truncating division).
// Hue 0-360, saturation and value 0-100; a hue of 360 is taken as 0.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value);
void HsvToRgb(int hue, int saturation, int value, int* red, int* green, int* blue);
// Fields of the CMY model: (255 - blue, 255 - green, 255 - red).
void RgbToCmy(int red, int green, int blue, int* first, int* second, int* third);
void CmyToRgb(int first, int second, int third, int* red, int* green, int* blue);

// The web palette: 216 colours in steps of 51 (blue fastest), then 40 black.
void WebPaletteTable(RGBQUAD table[256]);
// Installs the web palette in every layer, each pixel remapped to its
// nearest new entry. 0 without layers.
int ApplyWebPalette(ImageDocument* document);
// Renumber every layer's indexes through m(i) = 255 - i, or through the
// 16 x 16 grid mirrored on its diagonal. Pixels, transparent and background
// indexes, mask-colour flags and the floating selection follow; the picture
// looks the same. The drawing colours keep their numbers.
int ReversePaletteIndices(ImageDocument* document);
int TransposePaletteIndices(ImageDocument* document);
// Every entry's components cut to 5 bits (green 6 for 16-bit) and widened
// back by repeating their top bits; pixels keep their indexes.
int ReducePaletteTo15Bit(ImageDocument* document);
int ReducePaletteTo16Bit(ImageDocument* document);
// Entries placed_at.. of every layer := source entries from..to (cut at
// 255). With `fit` the pixels are remapped to the nearest new entry. 0
// when the range is invalid (nothing changed).
int LoadPaletteRange(ImageDocument* document, const RGBQUAD* source, int from, int to, int placed_at, int fit);

// ---- Windows ----
LRESULT CALLBACK PaletteWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK PaletteViewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK LoadPaletteRangeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The pattern level one step up (delta > 0) or down through the trackbar,
// which moves and then notifies the window as a user's step would.
void PaletteStepPattern(int delta);
// The grid's index under a client point, -1 outside the 256 cells.
int PaletteGridIndexAt(int x, int y);
INT_PTR CALLBACK PaletteEditDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Opens PAL_DIALOG over the palette window when it is not open.
void OpenPaletteEditDialog();
HWND PaletteEditWindow();

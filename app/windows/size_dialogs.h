// "Agrandir l'image...", "Redimensionner l'image..." and "Diminuer le nombre
// de couleurs...": each asks in a modal dialog, then changes the image. Sizes
// are 1 to 32767 each way; a size whose surfaces cannot be made leaves the
// document as it was.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// The dialogs' last choices, kept for the run of the program.
extern int keep_ratio;       // "Garder la proportion", both size dialogs
extern int stretch_content;  // "Zoom sur l'image"
extern int decrease_depth;   // 1..7: 2^depth colours
extern int decrease_dither;
extern int decrease_use_clipboard;

// The size dialogs' parameter block: the starting size in, the new one out.
struct SizeDialogParams {
    int32_t width, height;
};

INT_PTR CALLBACK StretchDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ResizeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK DecreaseDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The rectangle StretchImage scales: the selection (or the whole image)
// intersected with the image; false when nothing of it lies inside.
bool StretchSource(const ImageDocument* document, SelectionRect* source);
// Scales `source` of the target layers to width x height in place at its
// corner and leaves the scaled pixels as a pasted floating selection. 0,
// the document unchanged, when the size is outside 1..32767 or the
// floating surface cannot be made.
int StretchImageTo(ImageDocument* document, const SelectionRect& source, int32_t width, int32_t height);
// Reduces every layer to 2^depth colours of `palette` (256 entries) or, when
// null, of its own table.
int DecreaseColorsTo(ImageDocument* document, int depth, const RGBQUAD* palette, int dither);

// The commands: 1 done, 0 cancelled, refused or failed (nothing changed).
int StretchImage(ImageDocument* document);
int ResizeCanvas(ImageDocument* document);
int DecreaseColors(ImageDocument* document);

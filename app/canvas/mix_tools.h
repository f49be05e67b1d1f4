// Soften, darken and lighten (slots 9 to 11): each covered pixel of the
// stroke is mixed with its four neighbours in RGB, optionally darkened or
// lightened, and replaced by the nearest palette index after the ordered
// dither of its position. Neighbours are read from the source rows (the
// layer as it was at the press), so passes within one stroke never
// compound. Images are bottom-up 8-bit DIBs; x and y count from the top.
#pragma once

#include "core/image/palette.h"
#include "qlwin.h"

enum MixMode { MIX_SOFTEN = 1, MIX_DARKEN = 2, MIX_LIGHTEN = 3 };

struct MixParams {
    int weight;    // neighbour weight, 0-100
    int mode;      // MixMode
    int strength;  // darken or lighten strength in percent, 0-100
    ColourTableTask* colours;  // the document's nearest-colour lookup
};

// One output pixel. `source` and `mask` (null: no mask) address pixel
// (x, y) in rows of `stride` bytes of an image of the target's size; the
// colours are the target's colour table.
void MixPixel(const BITMAPINFOHEADER* target, BYTE* out, int64_t stride, int x, int y, const BYTE* source,
              const BYTE* mask, const MixParams& params);
// Every pixel of the box (clipped to the target) whose work byte is 0 and,
// in the masked form, whose mask byte is not 0. One lookup lock for the
// whole box. Return the clipped row count.
int MixStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height, const BYTE* source,
              const BYTE* work, const MixParams& params);
int MixStrokeMasked(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                    const BYTE* source, const BYTE* work, const BYTE* mask, const MixParams& params);

int ToolBlur(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolDarken(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolLighten(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
// BOKASI_DIALOG; the creation parameter is the mode.
INT_PTR CALLBACK BokasiDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The dialogs while their tools are current (null otherwise).
extern HWND blur_dialog, darken_dialog, lighten_dialog;

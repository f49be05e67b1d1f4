// The text tool: one line of UTF-8 text typed at a click, previewed in the
// composite while it is typed and painted into the current layer in the two
// drawing colours through the tone pattern. FONT_DIALOG chooses the font.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

int ToolText(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The box (inclusive edges as the tool stores them) that a text of extent
// cx x cy covers when drawn at (0, 0) with the angle in degrees,
// counter-clockwise.
RECT RotatedTextBox(int cx, int cy, int angle);
// The same for `text` measured in the DC with its selected font and spacing.
void MeasureRotatedText(HDC dc, const char* text, int angle, RECT* box);

// Paints the text marked by the non-zero bytes of `mask` into target over
// the box (inclusive): primary, then secondary through the pattern level,
// leaving out a colour equal to the transparent index `key` (key < 0: none).
void PaintTextInto(DibSurface* target, const DibSurface* mask, const RECT& box, int primary, int secondary,
                   int pattern, int key);

// The font settings as the tool uses them: numbers clamped into their ranges,
// the face name ended within its buffer.
struct TextFont {
    char face[40];
    int size, type, space, angle;
};
TextFont CurrentTextFont();

// The text being typed (empty when none) and the tool's state counter:
// 0 no text, 1 started and empty, n >= 2 n - 1 bytes typed.
const char* TextToolText();
int TextToolState();
HWND TextToolDialog();

constexpr int kTextToolBytes = 1023;

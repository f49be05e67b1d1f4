// "Adoucir les contours...": pixels of the current layer that touch lines
// of one colour take a colour blended from themselves and their four
// neighbours, weighted by how far the line's next step lies; the blend goes
// back to an index through the document's dithered nearest-colour lookup.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// The command's settings, kept for the run of the program.
struct SmoothSettings {
    int32_t size = 1;        // farthest distance searched for the next step, at least 1
    int32_t line = 0;        // the lines' palette index
    int32_t all_layers = 1;  // read the composite instead of the layer
};
extern SmoothSettings smooth_settings;

// Smooths the current layer with `settings`. A floating selection is pasted
// first and its rectangle is the area, else the whole layer; then the
// layer's undo copy is taken, which is also the source unless the setting
// reads the composite. Recomposes and repaints the area; 1, or 0 without a
// layer.
int SmoothContours(ImageDocument* document, const SmoothSettings& settings);
INT_PTR CALLBACK SmoothContoursDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Runs AA_DIALOG; on OK marks the document modified and smooths. 1 when
// applied, 0 when cancelled (nothing changed, the undo copy kept).
int SmoothContoursCommand(ImageDocument* document);

// The comic-panel frame tool (slot 13): draws panels as polygons over the
// image, moves and deletes their corners, and generates the page from them
// ("Générer"). FRAME_DIALOG holds its options while it is the current tool.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

int ToolFrame(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
INT_PTR CALLBACK FrameDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// What "Générer" is asked to do.
struct FrameOptions {
    int border;      // stroke the outlines with the pen shape
    int edge;        // no outline along the image border
    int mask_layer;  // one layer per panel, masked to it
    int new_layer;   // generate into a new layer "Frame"
};
// Paints the current layer (or a new one): the ground pattern outside the
// panels, the layer's transparent index inside, the outlines in the outline
// pattern; optionally one masked layer per panel. Panels of fewer than three
// corners are left out. The swatches are 16 x 16 patterns. Takes the undo
// copy of the painted layer and marks the document modified. Tells the
// layer windows when layers were added.
void FrameGenerate(ImageDocument* document, const FrameOptions& options, const DibSurface* line_swatch,
                   const DibSurface* point_swatch);

// The seven values in the settings key.
void SaveFrameToolSettings(HKEY key);
void LoadFrameToolSettings(HKEY key);

// 0 move corners, 1 draw panels.
extern int frame_editmode;
extern int frame_creating;
extern int frame_border, frame_edge, frame_masklayer, frame_newlayer;
extern int frame_left, frame_top, frame_pos_known;
extern HWND frame_dialog;
// The outline ("Contour") and ground ("Point") patterns while the tool is current.
extern DibSurface* frame_line_swatch;
extern DibSurface* frame_point_swatch;

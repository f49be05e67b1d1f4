// The shape tool (slot 14): creates, selects, drags and edits the document's
// speech-bubble shapes, with SHAPE_DIALOG beside the frame while it is
// current and the modal SHAPE_TEXT_DIALOG for a shape's formatted text. Its
// options live in the program's settings key, bounded where they are read.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

int ToolShape(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
INT_PTR CALLBACK ShapeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ShapeTextDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

struct ShapeToolSettings {
    int32_t left = 0, top = 0;
    int32_t text_left = 0, text_top = 0;
    int32_t has_position = 0, text_has_position = 0;
    int32_t editmode = 0;  // 0 modify, 1 create
    int32_t size = 1;      // outline width of new shapes
    int32_t v = 12;        // points of polygons, stars and curves
    int32_t shape = 0;     // kind of new shapes, 0 to 5
    int32_t LC = 255, RC = 255, mix = 0;
    int32_t BLC = 0, BRC = 0, Bmix = 0;
    char font[64] = "MS UI Gothic";
    int32_t fontsize = 16;
    int32_t fontcolor = 0;
    int32_t bold = 0, italic = 0;
    int32_t vert = 1;
    int32_t spacing = 0;
    int32_t char_spacing = 0;
    int32_t align = 0;
};
ShapeToolSettings& GetShapeToolSettings();
// Reads every value when `shape_left` is there, bounding each to its range
// and the positions to the screen.
void LoadShapeToolSettings(HKEY key);
void SaveShapeToolSettings(HKEY key);

// The tool's state, for the tests.
HWND ShapeToolDialog();
Shape* ShapeToolPending();

// The list's entries: "Forme%d" plus the first 32 bytes of the text (cut
// at a character, line breaks as blanks); a group "Group%d", then its
// children indented.
void FillShapeList(HWND list, const ImageDocument* document);
Shape* ShapeAtListIndex(const ImageDocument* document, int index);
void SyncShapeListSelection(HWND list, const ImageDocument* document);
// Paints a shape and its texts into an image through the document's work
// surface.
void RenderShapeInto(DibSurface* target, ImageDocument* document, Shape* shape);
// The picker's kind at a point of the control: columns of 32, rows of 48.
int32_t ShapeKindAt(int32_t x, int32_t y);
// Groups the listed top-level shapes (in list order) into one; null when
// fewer than two.
Shape* GroupShapes(ShapeLayer* shapes, Shape** selected, int count);
void UngroupShape(ShapeLayer* shapes, Shape* group);
// Paints the chosen top-level shapes into a new layer named "ふきだし"; 0,
// nothing changed, when the layer cannot be added.
int ShapesToNewLayer(ImageDocument* document, Shape** chosen, int count);

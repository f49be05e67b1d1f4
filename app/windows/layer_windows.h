// The layer windows: the layer manager (owner-drawn list with thumbnails, a
// button bar and a properties dialog), the classic layer dialog and the
// modal layer picker. Both forms are views of one model below: every edit
// goes through these functions, which change the document, mark it
// modified and leave repainting to the caller.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// ---- Model ----
// Layer counted from the bottom (1-based) shown on list line `line` of
// `lines` (the lists show the top layer first).
inline int32_t LayerAtLine(int line, int lines) { return lines - line; }
// List line of the current layer, -1 without one.
int CurrentLayerLine(const ImageDocument* document);
// Moves the current layer one place up (towards the top) or down, keeping
// the bottom layer the only one without LAYER_DELETABLE. 0 when it is
// already at that end (nothing changed).
int LayerMoveUp(ImageDocument* document);
int LayerMoveDown(ImageDocument* document);
// Every layer with LAYER_ALWAYS becomes visible, every other one flips.
void LayerToggleAllVisibility(ImageDocument* document);
// Flips one layer's visibility.
void LayerToggleVisibility(ImageDocument* document, LayerRecord* layer);
// Draws the current layer over the one below and deletes it; 0 (nothing
// changed) on the bottom layer.
int LayerMergeDown(ImageDocument* document);

// The editable fields of a layer, as the dialogs show them.
enum LayerField {
    kFieldName = 102,
    kFieldVisible = 103,
    kFieldTransparent = 104,
    kFieldOpacity = 105,
    kFieldBackground = 106,
    kFieldOwnMask = 111,
    kFieldAlways = 112,
    kFieldDelay = 113,
    kFieldFrameX = 117,
    kFieldFrameY = 118,
    kFieldFrameWidth = 119,
    kFieldFrameHeight = 120,
    kFieldWaitInput = 123,
    kFieldFrameTransparent = 124,
    kFieldDisposal = 150,   // 150..153: disposal 0..3
};
// Writes a number into a field of the current layer; 0 (nothing changed,
// the document not marked) when the value is outside the field's range or
// is what the layer already holds. Frame values are clamped into the image.
// Checks take 0 or 1.
int LayerSetField(ImageDocument* document, int field, int32_t value);
int LayerSetName(ImageDocument* document, const char* name);

// ---- Windows ----
INT_PTR CALLBACK LayerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK LayerManagerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK LayerButtonDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK LayerPropDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK SelectLayerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Opens the layer window chosen by the setting (the frame's command).
HWND CreateLayerWindow(HWND frame, int manager);
// Lets the user pick a layer; null when cancelled or nothing picked.
LayerRecord* SelectLayerDialog(ImageDocument* document);
void FillLayerListBox(HWND list, const ImageDocument* document);
void FillLayerListView(HWND list, const ImageDocument* document);
void ShowLayerFields(HWND dialog, const LayerRecord* layer);
// The open properties dialog of the manager (null when closed).
HWND LayerPropWindow();
// The manager's cached thumbnail of a layer (80 pixels high, its palette
// the layer's), made on first use; `dirty` (image pixels, right and bottom
// excluded; null for all) is redrawn from the layer first. Null when it
// cannot be made.
const DibSurface* LayerThumbnail(LayerRecord* layer, const DirtyRect* dirty);
void LayerThumbnailForget(LayerRecord* layer);
void LayerThumbnailsClear();

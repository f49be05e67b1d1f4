// The image window's size, colour-count and line-art commands: each runs
// its operation on the document, then repaints and tells the tool windows.
#include "windows/image_tool_commands.h"

#include "canvas/image_window.h"
#include "core/doc/undo.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "state/frame_links.h"
#include "state/tables.h"
#include "windows/colour_separation.h"
#include "windows/contour_smoothing.h"
#include "windows/sharpening.h"
#include "windows/size_dialogs.h"

namespace {

void SendIfOpen(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window) SendMessageA(window, message, wparam, lparam);
}

void RepaintAll(ImageDocument* d) {
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
}

void ZoomNotice() { SendIfOpen(zoom_window, UM_PIXELS_CHANGED, 0, 0); }
void LayersNotice() { SendIfOpen(layer_window, UM_LAYERS_CHANGED, 0, 0); }

constexpr int kSelectionTool = 2;

HWND CanvasOf(HWND window) { return window ? GetWindow(window, GW_CHILD) : nullptr; }

// The selection tool takes over (the old tool pasting any floating
// selection as it leaves); the scaled pixels become its floating selection.
// Cancelled, the old tool is entered again.
void Stretch(HWND window, ImageDocument* d) {
    const int old_tool = current_tool;
    const bool switched = !d->floating || (d->flags & DOC_FLOAT_PASTED);
    if (switched) {
        SendIfOpen(CanvasOf(window), UM_TOOL_LEAVE, 0, 0);
        current_tool = kSelectionTool;
    }
    if (StretchImage(d)) {
        RenderView(d);
        ZoomNotice();
        SendIfOpen(tool_window, UM_TOOL_ENTER, kSelectionTool, 0);
        LayersNotice();
    } else if (switched) {
        current_tool = old_tool;
        SendIfOpen(CanvasOf(window), UM_TOOL_ENTER, static_cast<WPARAM>(old_tool), 0);
    }
}

// A shown selection is pasted by leaving the tool first; the tool is
// entered again afterwards, whatever the dialog's answer.
void Resize(HWND window, ImageDocument* d) {
    const bool had_selection = d->flags & DOC_SELECTION;
    HWND canvas = CanvasOf(window);
    if (had_selection) SendIfOpen(canvas, UM_TOOL_LEAVE, 0, 0);
    if (ResizeCanvas(d) && window) {
        RECT client{};
        GetClientRect(window, &client);
        LayoutView(d, &client, 0);
        UpdateImageScrollBars(window);
        if (canvas) MoveWindow(canvas, d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, TRUE);
        SendIfOpen(zoom_window, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(d));
        ShowWindow(window, SW_RESTORE);
        UpdateImageTitle(window);
        LayersNotice();
    }
    if (had_selection) SendIfOpen(canvas, UM_TOOL_ENTER, static_cast<WPARAM>(current_tool), 0);
}

void Decrease(ImageDocument* d) {
    if (!DecreaseColors(d)) return;
    SendIfOpen(palette_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    RepaintAll(d);
    ZoomNotice();
}

void Sharpen(ImageDocument* d) {
    d->flags |= DOC_MODIFIED;
    LayerSnapshot(DocumentGetCurrentLayer(d));
    SharpenCommand(d);
    RepaintAll(d);
    ZoomNotice();
    LayersNotice();
}

// The command takes every layer's undo copy itself on OK; only then is the
// image changed, so Cancel keeps the undo copy and the modified state.
void SeparateColours(ImageDocument* d) {
    if (ColourSeparationCommand(d)) d->flags |= DOC_MODIFIED;
    DocumentPaletteChanged(d, 0);
    SendIfOpen(palette_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    RepaintAll(d);
    ZoomNotice();
    LayersNotice();
}

}  // namespace

int RunImageToolCommand(HWND window, ImageDocument* document, int id) {
    const bool ready = document && DocumentCurrentLayerReady(document);
    switch (id) {
    case 158:
        if (ready) Stretch(window, document);
        return 1;
    case 163:
        if (ready) Decrease(document);
        return 1;
    case 192:
        if (ready) Resize(window, document);
        return 1;
    case 40012:
        // The dialog first: the undo copy and the modified mark follow OK.
        if (ready) {
            SmoothContoursCommand(document);
            LayersNotice();
        }
        return 1;
    case 40024:
        if (ready) Sharpen(document);
        return 1;
    case 40025:
        if (ready) SeparateColours(document);
        return 1;
    default: return 0;
    }
}

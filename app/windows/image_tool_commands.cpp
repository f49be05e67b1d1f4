// The image window's size, colour-count and line-art commands: each runs
// its operation on the document, then repaints and tells the tool windows.
#include "windows/image_tool_commands.h"

#include "core/doc/undo.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "shell/frame.h"
#include "windows/colour_separation.h"
#include "windows/contour_smoothing.h"
#include "windows/sharpening.h"

namespace {

void SendIfOpen(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window) SendMessageA(window, message, wparam, lparam);
}

void RepaintAll(ImageDocument* d)
{
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
}

void ZoomNotice() { SendIfOpen(zoom_window, UM_PIXELS_CHANGED, 0, 0); }
void LayersNotice() { SendIfOpen(layer_window, UM_LAYERS_CHANGED, 0, 0); }

void Sharpen(ImageDocument* d)
{
    d->flags |= DOC_MODIFIED;
    LayerSnapshot(DocumentGetCurrentLayer(d));
    SharpenCommand(d);
    RepaintAll(d);
    ZoomNotice();
    LayersNotice();
}

// The command takes every layer's undo copy itself on OK; only then is the
// image changed, so Cancel keeps the undo copy and the modified state.
void SeparateColours(ImageDocument* d)
{
    if (ColourSeparationCommand(d)) d->flags |= DOC_MODIFIED;
    DocumentPaletteChanged(d, 0);
    SendIfOpen(palette_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    RepaintAll(d);
    ZoomNotice();
    LayersNotice();
}

}  // namespace

int RunImageToolCommand(HWND window, ImageDocument* document, int id)
{
    (void)window;
    switch (id) {
    case 40012:
        // The dialog first: the undo copy and the modified mark follow OK.
        if (document && DocumentCurrentLayerReady(document)) {
            SmoothContoursCommand(document);
            LayersNotice();
        }
        return 1;
    case 40024:
        if (document && DocumentCurrentLayerReady(document)) Sharpen(document);
        return 1;
    case 40025:
        if (document && DocumentCurrentLayerReady(document)) SeparateColours(document);
        return 1;
    default: return 0;
    }
}

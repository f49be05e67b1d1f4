// Helpers the built-in tools share.
#include "canvas/tool_support.h"

#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "quillet_plugin.h"

namespace tools {

void status(HWND view, int part, const char* text)
{
    SendMessageA(view, UM_SET_STATUS, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text ? text : ""));
}

void compose_and_show_all(ImageDocument* document)
{
    DocumentSetDirtyRect(document, nullptr);
    ComposeDirtyRect(document);
    RenderView(document);
}

void remove_pen_preview(ImageDocument* document)
{
    const int32_t x = document->prev_x, y = document->prev_y;
    document->dirty = {x - 15, y - 15, x + 17, y + 17};
    ComposeDirtyRect(document);
    RenderViewDirtyRect(document);
}

}  // namespace tools

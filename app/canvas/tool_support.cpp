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
    // Composing comes first because the view is painted from the composed image.
    ComposeDirtyRect(document);
    RenderView(document);
}

void remove_pen_preview(ImageDocument* document)
{
    const int32_t x = document->prev_x, y = document->prev_y;
    // The box reaches 15 pixels before the point and 17 past it: a previous point of (100, 50)
    // gives 85, 35, 117, 67.
    document->dirty = {x - 15, y - 15, x + 17, y + 17};
    ComposeDirtyRect(document);
    RenderViewDirtyRect(document);
}

}  // namespace tools

bool ReadToolSetting(HKEY key, const char* name, int* value)
{
    DWORD v = 0, size = sizeof v, type = 0;
    // The query also succeeds for a short string or a binary value, so type and size are checked
    // before the caller's value is written.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof v)
        return false;
    *value = static_cast<int>(v);
    return true;
}

void WriteToolSetting(HKEY key, const char* name, int value)
{
    const DWORD v = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Helpers the built-in tools share: the document of a call, status texts,
// held keys and the whole-image repaint.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

namespace tools {

// The document a built-in tool was called with, or null when it has no
// current layer to work on.
inline ImageDocument* ready_document(void* context)
{
    auto* document = static_cast<ImageDocument*>(context);
    return DocumentCurrentLayerReady(document) ? document : nullptr;
}

// True while the key is down (high bit of its key state).
inline bool key_held(int virtual_key)
{
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

// The M key lends the mask while it is held (the canvas notes it in the
// document before every tool call).
inline bool mask_active(const ImageDocument* document)
{
    return (document->flags & DOC_MASK_ON) || document->mask_key_held;
}

// Status part `part` := text through the view (an empty text clears it).
void status(HWND view, int part, const char* text);

// Dirty := the whole image, compose it and repaint the whole view.
void compose_and_show_all(ImageDocument* document);

// Removes the pen-shape preview that the canvas drew around the previous point.
void remove_pen_preview(ImageDocument* document);

}  // namespace tools

// A tool's setting stored as a DWORD under `key`: false (value untouched)
// when it is missing, of another type or of another size.
bool ReadToolSetting(HKEY key, const char* name, int* value);
void WriteToolSetting(HKEY key, const char* name, int value);
